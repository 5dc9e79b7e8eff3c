/*
 * Turns the module AudioClips of the server-music source into the seed's music folder. The three
 * list constants are read and checked first. Each object of that source is then checked, encoded
 * by WriteModule and added to an in-memory list and track set, so nothing touches the disk until
 * every track has passed. The files then go to a sibling folder, which takes the music folder's
 * place by one rename.
 */
#include "Tools/BundleBuilder/ServerMusic.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Tools/BundleBuilder/ModuleWriter.h"

namespace BundleTools
{
namespace
{
namespace fs = std::filesystem;

// A track's name ends up a file name on the server and in every player's music folder, and its
// description a field of the list: neither may hold a path or a separator.
struct ListFormat
{
    std::string entrySeparator, fieldSeparator, trackExtension;
};

// Refuses empty text, text over 200 bytes, control bytes (below 0x20, and 0x7F) and either
// separator. With fileName set it also refuses ".", any "..", and both slash kinds, so a name
// cannot leave the music folder.
bool IsPlainField(const std::string& text, bool fileName, const ListFormat& format)
{
    if (text.empty() || text.size() > 200 || (fileName && (text == "." || text.find("..") != std::string::npos)))
        return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F || (fileName && (c == '/' || c == '\\')))
            return false;
    // A field holding a separator would split its entry when the list is read back.
    return text.find(format.fieldSeparator) == std::string::npos && text.find(format.entrySeparator) == std::string::npos;
}

bool WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}
}

bool WriteServerMusic(const std::vector<std::pair<std::string, Json>>& sources,
                      const std::map<std::string, std::string>& constants, const std::string& seedFolder,
                      std::string* error)
{
    ListFormat format;
    // An empty constant is refused here because std::string::find of an empty string returns 0,
    // not npos, which would make IsPlainField refuse every text.
    for (auto [name, value] : {std::pair{"ServerMusicEntrySeparator", &format.entrySeparator},
                               std::pair{"ServerMusicFieldSeparator", &format.fieldSeparator},
                               std::pair{"ServerMusicTrackExtension", &format.trackExtension}})
    {
        const auto found = constants.find(name);
        if (found == constants.end() || found->second.empty())
            return Fail(error, std::string("the shared constants lack ") + name);
        *value = found->second;
    }
    std::vector<std::pair<std::string, std::string>> tracks;  // file name, bytes
    std::string list;
    for (const auto& [sourceName, source] : sources)
    {
        // Other sources, and a music source without objects, are passed over rather than refused.
        if (source.value("file", "") != kServerMusicFile || !source.contains("objects"))
            continue;
        for (const Json& object : source["objects"])
        {
            const std::string where = sourceName + ": " + object.value("id", "(no id)");
            const Json* module = object.contains("params") ? &object["params"] : nullptr;
            // Inside the music source every object must be an AudioClip with params.module; any
            // other object fails the whole write.
            if (object.value("class", "") != "AudioClip" || !module || !module->contains("module"))
                return Fail(error, where + ": the server's music holds module clips only");
            // A missing m_Name leaves the name empty, which IsPlainField then refuses.
            const std::string name = object.contains("fields") ? object["fields"].value("m_Name", "") : "";
            const std::string title = (*module)["module"].value("title", "");
            if (!IsPlainField(name, true, format) || !IsPlainField(title, false, format))
                return Fail(error, where + ": a track needs a plain name and title");
            std::vector<uint8_t> bytes;
            ModuleSummary summary;
            std::string why;
            if (!WriteModule((*module)["module"], bytes, &summary, &why))
                return Fail(error, where + ": " + why);
            // Separators go between entries only, none before the first or after the last.
            if (!list.empty())
                list += format.entrySeparator;
            // The length is rounded up to whole seconds: a 61.2 s module is listed with 62.
            list += name + format.fieldSeparator + title + format.fieldSeparator +
                    std::to_string(static_cast<long>(std::ceil(summary.seconds)));
            tracks.emplace_back(name + format.trackExtension,
                                std::string(bytes.begin(), bytes.end()));
        }
    }
    if (tracks.empty())
        return Fail(error, std::string("no music: no source writes \"") + kServerMusicFile + "\"");

    // Written beside the old folder and swapped in, so the seed never holds half a list.
    std::error_code code;
    const fs::path music = fs::path(seedFolder) / "music", fresh = fs::path(seedFolder) / ".music-new";
    fs::remove_all(fresh, code);
    if (!fs::create_directories(fresh, code))
        return Fail(error, fresh.string() + ": cannot be made");
    // The && short-circuits, so no file is written after the first one that fails.
    bool written = WriteBytes(fresh / "list", list);
    for (const auto& [file, bytes] : tracks)
        written = written && WriteBytes(fresh / file, bytes);
    if (!written)
    {
        fs::remove_all(fresh, code);
        return Fail(error, fresh.string() + ": cannot be written");
    }
    // Each call resets the error_code, so the check below reports the rename's outcome, not the
    // removal's.
    fs::remove_all(music, code);
    fs::rename(fresh, music, code);
    if (code)
        return Fail(error, music.string() + ": " + code.message());
    return true;
}
}
