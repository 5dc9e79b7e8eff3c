/*
 * Reads a seed folder into a SeedContent and refuses it whole at the first problem, with a message
 * naming the file. ReadServerSeed resets the seed, reads the optional limits and highest files,
 * then reads layouts through ReadLayouts, images through ReadImages, and music. FilesIn lists each
 * folder in sorted order, and ReadFile reads every file under one size cap.
 */
#include "Tools/GameServer/ServerSeed.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ContentNames.h"
#include "Tools/GameServer/GameRequests.h"
#include "Tools/LayoutFile/LayoutCheck.h"

namespace GameServer
{
namespace
{
namespace CN = ContentNames;
namespace fs = std::filesystem;

// No seed file is anywhere near this; a bigger one is a mistake, not content.
constexpr uintmax_t kMaxSeedFile = 16u << 20;

// The size is asked for first, so a missing file or one over the cap fails without being opened;
// the message gives either the system's reason or the size rule.
bool ReadFile(const fs::path& path, std::string& bytes, std::string& error)
{
    std::error_code code;
    const uintmax_t size = fs::file_size(path, code);
    if (code || size > kMaxSeedFile)
    {
        error = path.string() + (code ? ": " + code.message() : ": larger than a seed file may be");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
    {
        error = path.string() + ": cannot be read";
        return false;
    }
    bytes = text.str();
    return true;
}

// The regular files of a folder, sorted by name; an absent folder holds none.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code code;
    if (!fs::is_directory(folder, code))
        return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Sorting makes the reading order, and so the order of shared layouts and images in the seed,
    // independent of how the directory lists its entries.
    std::sort(files.begin(), files.end());
    return files;
}

// Trailing newlines, carriage returns and spaces are cut, then only plain digits are accepted.
// Nine digits at most keeps the value at or below 999,999,999, so std::stoi cannot overflow an
// int32_t. Signs, leading spaces and empty text are refused.
bool ParseNumber(std::string text, int32_t& value)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return true;
}

// Reads key and value pairs separated by whitespace. Both keys must appear with a value of at
// least 1, a repeated key keeps its last value, and any other key refuses the file.
bool ReadLimits(const fs::path& path, LayoutFile::LayoutLimits& limits, std::string& error)
{
    std::string text;
    if (!ReadFile(path, text, error))
        return false;
    std::istringstream lines(text);
    std::string key, value;
    bool models = false, skins = false;
    while (lines >> key >> value)
    {
        int32_t number = 0;
        if (!ParseNumber(value, number) || number < 1 || (key != "models" && key != "skins"))
        {
            error = path.string() + ": expected \"models N\" and \"skins N\"";
            return false;
        }
        (key == "models" ? limits.modelCount : limits.skinCount) = number;
        (key == "models" ? models : skins) = true;
    }
    if (!models || !skins)
    {
        error = path.string() + ": expected \"models N\" and \"skins N\"";
        return false;
    }
    return true;
}

bool ReadLayouts(const fs::path& folder, const LayoutFile::LayoutLimits& limits, std::vector<SeedContent::Layout>& out,
                 std::string& error)
{
    for (const fs::path& path : FilesIn(folder))
    {
        const std::string file = path.filename().string();
        // "alpha.layt" gives the name "alpha". A file that does not end in the extension, or is
        // nothing but the extension, gets an empty name, which must still pass IsServerName.
        const std::string name = file.size() > CN::LayoutExtension.size() && file.ends_with(CN::LayoutExtension)
                                     ? file.substr(0, file.size() - CN::LayoutExtension.size())
                                     : std::string();
        SeedContent::Layout layout;
        LayoutFile::Layout read;
        std::string why;
        if (!IsServerName(name))
            why = "not a layout file with a plain name";
        else
        {
            // A read failure returns at once with ReadFile's own message; every other refusal is
            // collected in why and given the path below.
            if (!ReadFile(path, layout.bytes, error))
                return false;
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(layout.bytes.data()), layout.bytes.size());
            // The markers are searched in the raw bytes before parsing. ReadLayout and CheckLayout
            // report only through why, so an empty why after them means the file passed.
            if (layout.bytes.find(CN::ServerErrorMarker) != std::string::npos ||
                layout.bytes.find(CN::ServerMissingMarker) != std::string::npos)
                why = "holds an error marker";
            else if (LayoutFile::ReadLayout(bytes, name, read, why, LayoutFile::ReadMode::Whole))
                LayoutFile::CheckLayout(read, limits, why);
        }
        if (!why.empty())
        {
            error = path.string() + ": " + why;
            return false;
        }
        layout.name = name;
        layout.infoText = read.infoText;
        out.push_back(std::move(layout));
    }
    return true;
}

bool ReadImages(const fs::path& folder, SeedContent& seed, std::string& error)
{
    // have[0] marks previews and have[1] playfields, each indexed by image number; index 0 is
    // never set, because numbers start at 1.
    std::vector<bool> have[2] = {std::vector<bool>(seed.highestImage + 1), std::vector<bool>(seed.highestImage + 1)};
    for (const fs::path& path : FilesIn(folder))
    {
        const std::string file = path.filename().string();
        const bool preview = file.starts_with(CN::ServerImagePreviewPrefix);
        const std::string_view prefix = preview ? CN::ServerImagePreviewPrefix : CN::ServerImageTexturePrefix;
        int32_t number = 0;
        // digits is the length between prefix and extension; std::min stops the subtraction from
        // wrapping when a name is shorter than both together.
        const size_t digits = file.size() - std::min(file.size(), prefix.size() + CN::ServerImageExtension.size());
        // Numbers below 1000 take exactly three digits: pv007.jpg gives 7 and is accepted,
        // pv0007.jpg has four digits for 7 and is refused, and pv1234.jpg gives 1234. Each number
        // must lie from 1 to highestImage, so with highestImage 0 no file is accepted.
        const bool named = (preview || file.starts_with(CN::ServerImageTexturePrefix)) && file.ends_with(CN::ServerImageExtension) &&
                           digits >= 3 && ParseNumber(file.substr(prefix.size(), digits), number) && number >= 1 &&
                           number <= seed.highestImage && (digits == 3 || number >= 1000);
        if (!named)
        {
            error = path.string() + ": not an image named by a number from 1 to the highest";
            return false;
        }
        SeedContent::Image image{preview ? ImageKind::Preview : ImageKind::Texture, number, {}};
        if (!ReadFile(path, image.bytes, error))
            return false;
        // A file shorter than three bytes is refused before the compare.
        if (image.bytes.size() < 3 || image.bytes.compare(0, 3, "\xFF\xD8\xFF") != 0)
        {
            error = path.string() + ": not a JPEG image";
            return false;
        }
        have[preview ? 0 : 1][number] = true;
        seed.images.push_back(std::move(image));
    }
    // Every number from 1 to highestImage needs both kinds; the first number missing either one
    // refuses the folder.
    for (int32_t number = 1; number <= seed.highestImage; ++number)
        if (!have[0][number] || !have[1][number])
        {
            error = folder.string() + ": image " + std::to_string(number) + " lacks its preview or playfield";
            return false;
        }
    return true;
}
}

// The seed is reset only after the folder check, so a missing folder leaves the caller's seed as
// it was.
bool ReadServerSeed(const std::string& folderName, SeedContent& seed, std::string& error)
{
    const fs::path folder(folderName);
    std::error_code code;
    if (!fs::is_directory(folder, code))
    {
        error = folderName + ": no seed folder";
        return false;
    }
    seed = SeedContent();
    // Layouts are checked against kDefaultLayoutLimits unless a limits file exists, and
    // seed.limits is set only in that case.
    LayoutFile::LayoutLimits limits = kDefaultLayoutLimits;
    if (fs::exists(folder / "limits", code))
    {
        if (!ReadLimits(folder / "limits", limits, error))
            return false;
        seed.limits = limits;
    }
    // With no highest file the highest image number is 0, and ReadImages then accepts no image
    // files.
    std::string highest = "0";
    if (fs::exists(folder / "highest", code) && !ReadFile(folder / "highest", highest, error))
        return false;
    if (!ParseNumber(highest, seed.highestImage))
    {
        error = (folder / "highest").string() + ": not a number";
        return false;
    }
    // Built-in layouts get the full checks, but only their names are kept. ReadImages must run
    // after highestImage is parsed, because it sizes its tables and checks numbers by that value.
    std::vector<SeedContent::Layout> builtin;
    if (!ReadLayouts(folder / "builtin", limits, builtin, error) ||
        !ReadLayouts(folder / "shared", limits, seed.sharedLayouts, error) || !ReadImages(folder / "images", seed, error))
        return false;
    for (SeedContent::Layout& layout : builtin)
        seed.builtinNames.push_back(std::move(layout.name));
    for (const fs::path& path : FilesIn(folder / "music"))
    {
        const std::string file = path.filename().string();
        std::string bytes;
        if (!ReadFile(path, bytes, error))
            return false;
        // A file named exactly "list" becomes the music list, and tracks must pass IsServerName
        // and carry the track extension. Each file is read before it is classified, so an
        // unreadable file fails first.
        if (file == "list")
            seed.musicList = std::move(bytes);
        else if (IsServerName(file) && file.ends_with(CN::ServerMusicTrackExtension))
            seed.tracks.push_back({file, std::move(bytes)});
        else
        {
            error = path.string() + ": neither the list nor a track";
            return false;
        }
    }
    return true;
}
}
