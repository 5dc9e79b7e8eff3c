/*
 * Writes the seed folder a game server imports: a limits file with the model and skin counts, the
 * built-in layouts found in the sources, the description's shared layouts, numbered JPEG image
 * pairs with a highest file counting them, and the music tracks with their list. WriteServerSeed
 * checks the constants and the description's keys, parses every source and derives the skin count.
 * It then writes in that order and stops at the first failure. Every file goes through WriteWhole,
 * which writes a temporary file beside the target and renames it over the target.
 */
#include "Tools/BundleBuilder/ServerSeedWriter.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Runtime/Graphics/ImageConversion.h"
#include "Tools/BundleBuilder/DrawnTextures.h"
#include "Tools/BundleBuilder/LayoutThumbnail.h"
#include "Tools/BundleBuilder/ModuleWriter.h"
#include "Tools/BundleBuilder/PartCatalog.h"
#include "Tools/BundleBuilder/ScriptFieldRules.h"
#include "Tools/BundleBuilder/SharedConstants.h"
#include "Tools/BundleBuilder/SourceParsing.h"

namespace BundleTools
{
namespace
{
namespace fs = std::filesystem;

// Through a temporary file renamed over the target: a reader never sees part of a file.
bool WriteWhole(const fs::path& path, const void* data, size_t size, std::string* error)
{
    // A failure to make the folders is not reported here; the write below then fails and names the
    // temporary file.
    std::error_code code;
    fs::create_directories(path.parent_path(), code);
    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system.
    const fs::path temporary = path.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, so the renamed file holds every
        // byte written.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), std::streamsize(size));
        if (!out)
            return Fail(error, temporary.string() + ": cannot be written");
    }
    fs::rename(temporary, path, code);
    if (code)
        return Fail(error, path.string() + ": " + code.message());
    return true;
}

bool WriteText(const fs::path& path, const std::string& text, std::string* error)
{
    return WriteWhole(path, text.data(), text.size(), error);
}

// params is taken by value because AddCatalogToLayoutParams adds the part catalog and footprints
// to it. The file is named after its "name" plus the layout extension.
bool WriteLayout(const fs::path& folder, Json params, const std::vector<std::string>& models, const Json& footprints,
                 const std::string& extension, std::string* error)
{
    AddCatalogToLayoutParams("layout", models, params, footprints);
    std::vector<uint8_t> bytes;
    if (!LayoutBytesFromDescription(params, bytes, error))
        return false;
    return WriteWhole(folder / (params["name"].get<std::string>() + extension), bytes.data(), bytes.size(), error);
}

// Accepts 1 to 100 letters, digits, '-' and '_', since the name becomes a file name. The unsigned
// char keeps std::isalnum defined for bytes above 0x7F.
bool IsPlainTrackName(const std::string& name)
{
    if (name.empty() || name.size() > 100)
        return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '_')
            return false;
    return true;
}

bool WriteImage(const fs::path& path, const Json& drawing, std::string* error)
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba, jpeg;
    if (!DrawPicture(drawing, width, height, rgba, error))
        return false;
    // The drawing's rows run bottom up, JPEG rows top down.
    const auto fillRow = [&](int y, uint8_t* row) {
        // JPEG row y comes from drawing row height-1-y: with height 4, row 0 reads row 3. Only the
        // first three of each pixel's four bytes are copied, so alpha is dropped; the size_t
        // products keep large offsets from overflowing int.
        const uint8_t* from = rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = from[size_t(x) * 4 + size_t(c)];
    };
    if (!EncodeRGBToJPEG(width, height, 90, fillRow, jpeg))
        return Fail(error, path.string() + ": the picture cannot be encoded");
    return WriteWhole(path, jpeg.data(), jpeg.size(), error);
}
} // namespace

bool WriteServerSeed(const std::vector<BundleSource>& sources, const Json& description,
                     const std::map<std::string, std::string>& constants, const std::string& folderName, std::string* error)
{
    const fs::path folder(folderName);
    const std::vector<std::string> models = PartModelNames(constants);
    const std::string extension = SharedConstant(constants, "LayoutExtension");
    if (models.empty() || extension.empty())
        return Fail(error, "the shared constants need PartModelList and LayoutExtension");
    if (!description.is_object())
        return Fail(error, "the seed description must be a JSON object");
    // Only skins, images, shared and music are accepted, so a misspelled key is reported rather
    // than ignored.
    for (auto it = description.begin(); it != description.end(); ++it)
        if (it.key() != "skins" && it.key() != "images" && it.key() != "shared" && it.key() != "music")
            return Fail(error, "seed description: unknown key \"" + it.key() + "\"");
    // The skin count is the levels' own: a count stated apart from them drifted from the play level's
    // and the server refused tables the editor saves. A description may still state it, then it must agree.
    std::vector<std::pair<std::string, Json>> parsedSources;
    // Every source is parsed before any file is written, so a parse error leaves the folder
    // untouched; FirstFieldLength and PartFootprints then see all sources.
    for (const BundleSource& source : sources)
    {
        Json parsed;
        if (!ParseSourceText(source.name, source.text, parsed, error))
            return false;
        parsedSources.emplace_back(source.name, std::move(parsed));
    }
    size_t levelSkins = 0;
    const bool hasLevelSkins = FirstFieldLength(parsedSources, "TableController", "skinMaterials", levelSkins);
    // With levels offering 3 skins, a stated 3 passes and a stated 4 fails. With no level field, a
    // stated count is used as is, and 1 is the default.
    int skins = hasLevelSkins ? int(levelSkins) : 1;
    if (description.contains("skins"))
    {
        const int stated = description.value("skins", 0);
        if (hasLevelSkins && stated != skins)
            return Fail(error, "seed description: \"skins\" is " + std::to_string(stated) + " but the levels offer " +
                                   std::to_string(skins));
        skins = stated;
    }
    // Catches a stated 0 or negative count, and a level field of length 0.
    if (skins < 1)
        return Fail(error, "seed description: \"skins\" must be at least 1");
    // For 12 models and 3 skins the limits file reads "models 12" and "skins 3" on two lines.
    if (!WriteText(folder / "limits", "models " + std::to_string(models.size()) + "\nskins " + std::to_string(skins) + "\n", error))
        return false;

    // The built-in layouts, as the bundle ships them (thumbnails included).
    const Json footprints = PartFootprints(parsedSources);
    size_t builtin = 0;
    for (const BundleSource& source : sources)
    {
        Json parsed;
        if (!ParseSourceText(source.name, source.text, parsed, error))
            return false;
        // Sources without an objects array hold no layouts and are skipped.
        if (!parsed.is_object() || !parsed.contains("objects") || !parsed["objects"].is_array())
            continue;
        for (const Json& object : parsed["objects"])
            if (object.is_object() && object.value("generator", "") == "layout")
            {
                // A layout object without params passes a null Json; the error gets the source's
                // name put in front.
                if (!WriteLayout(folder / "builtin", object.value("params", Json()), models, footprints, extension, error))
                    return Fail(error, source.name + ": " + *error);
                ++builtin;
            }
    }
    // At least one built-in layout is required; shared layouts do not count toward it.
    if (builtin == 0)
        return Fail(error, "the content has no built-in layout");

    const Json shared = description.value("shared", Json::array());
    for (size_t i = 0; i < shared.size(); ++i)
        if (!WriteLayout(folder / "shared", shared[i], models, footprints, extension, error))
            return Fail(error, "seed description: shared[" + std::to_string(i) + "]: " + *error);

    const Json images = description.value("images", Json::array());
    const std::string imageExtension = SharedConstant(constants, "ServerImageExtension");
    for (size_t i = 0; i < images.size(); ++i)
    {
        // %03zu pads the 1-based index to three digits: the first image is 001, the twelfth 012.
        char number[16];
        std::snprintf(number, sizeof number, "%03zu", i + 1);
        const Json& image = images[i];
        if (!image.is_object() || !image.contains("preview") || !image.contains("playfield"))
            return Fail(error, "seed description: images[" + std::to_string(i) + "] needs \"preview\" and \"playfield\"");
        // Each entry gives a preview and a playfield picture under the same number, told apart by
        // their prefixes.
        if (!WriteImage(folder / "images" / (SharedConstant(constants, "ServerImagePreviewPrefix") + number + imageExtension), image["preview"], error) ||
            !WriteImage(folder / "images" / (SharedConstant(constants, "ServerImageTexturePrefix") + number + imageExtension), image["playfield"], error))
            return Fail(error, "seed description: images[" + std::to_string(i) + "]: " + *error);
    }
    // highest holds the number of image pairs, 0 when the description has none.
    if (!WriteText(folder / "highest", std::to_string(images.size()) + "\n", error))
        return false;

    // A track is listed by its name; the game asks for the name plus the track extension, which is
    // the file's name here and in every player's music folder.
    const Json music = description.value("music", Json::array());
    const std::string entrySeparator = SharedConstant(constants, "ServerMusicEntrySeparator"),
                      fieldSeparator = SharedConstant(constants, "ServerMusicFieldSeparator");
    std::string list;
    for (size_t i = 0; i < music.size(); ++i)
    {
        const Json& track = music[i];
        const std::string where = "seed description: music[" + std::to_string(i) + "]";
        if (!track.is_object() || !track.contains("name") || !track["name"].is_string() || !track.contains("module"))
            return Fail(error, where + " needs \"name\" and \"module\"");
        // The title defaults to the name.
        const std::string name = track["name"].get<std::string>(), title = track.value("title", name);
        if (!IsPlainTrackName(name) || title.empty() || title.find(fieldSeparator) != std::string::npos ||
            title.find(entrySeparator) != std::string::npos)
            return Fail(error, where + ": a track needs a name of letters, digits, '-' and '_' and a title without separators");
        std::vector<uint8_t> bytes;
        ModuleSummary summary;
        if (!WriteModule(track["module"], bytes, &summary, error))
            return Fail(error, where + ": " + *error);
        // Each track file is written before its entry joins the list, and the list file is written
        // last.
        if (!WriteWhole(folder / "music" / (name + SharedConstant(constants, "ServerMusicTrackExtension")), bytes.data(),
                        bytes.size(), error))
            return false;
        if (!list.empty())
            list += entrySeparator;
        // Unlike the server-music list, the length is rounded to the nearest second: 61.2 s gives
        // 61, and 61.5 s gives 62.
        list += name + fieldSeparator + title + fieldSeparator + std::to_string(int(summary.seconds + 0.5));
    }
    // With no tracks, no list file is written.
    if (!music.empty() && !WriteText(folder / "music" / "list", list, error))
        return false;
    return true;
}
}
