/*
 * Bakes an ASCII character range from a TrueType file into a glyph atlas, then into the fields of
 * a font object or its Alpha8 texture. ParseParams checks the params and finds the font file.
 * BakeFont renders each glyph with FreeType and shelf-packs the bitmaps with Pack into a
 * power-of-two texture. It then copies the bitmaps in bottom row first and gathers UV and vertex
 * rectangles and kerning pairs. FontFromTTF keeps the metrics and kerning, and FontTextureFromTTF
 * keeps the image. Each runs the whole parse and bake, so the font's UVs match the texture only
 * when both get the same params.
 */
#include "Tools/BundleBuilder/FontSources.h"
#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Graphics/TextureFormat.h"

namespace BundleTools
{
namespace
{
const int kMaxPixelSize = 512;
const int kMaxTextureSide = 4096;
// One empty pixel follows each glyph to the right and below it in the atlas.
const int kGlyphPadding = 1;

// Returns the smallest power of two at or above value, and 1 for value 1 or less. For example, 100
// gives 128.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// Frees the face before the library it came from, on every return path of BakeFont.
struct FreeTypeLibrary
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeLibrary()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// Sizes are in pixels. left and top place the bitmap relative to the pen on the baseline, and
// advance is converted from FreeType's 1/64 units.
struct Rendered
{
    int code;
    int width, height, left, top;
    float advance;
    std::vector<uint8_t> pixels;  // top row first, as FreeType gives them
};

// Shelf packing of the glyph bitmaps into a square-ish power-of-two texture.
bool Pack(std::vector<Rendered>& glyphs, BakedFont& out, std::vector<std::pair<int, int>>& positions)
{
    // Tries widths 64, 128 ... 4096. The first width whose packed height, rounded up to a power of
    // two, is no larger than the width wins, so the atlas is never taller than wide.
    for (int width = 64; width <= kMaxTextureSide; width *= 2)
    {
        positions.clear();
        int x = 0, y = 0, shelf = 0;
        bool fits = true;
        // Glyphs go onto shelves in character-code order, not sorted by height.
        for (const Rendered& glyph : glyphs)
        {
            const int w = glyph.width + kGlyphPadding, h = glyph.height + kGlyphPadding;
            // A glyph wider than the whole row cannot fit at this width.
            if (w > width)
            {
                fits = false;
                break;
            }
            // Starts a new shelf below the tallest glyph of the current one.
            if (x + w > width)
            {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            positions.emplace_back(x, y);
            x += w;
            shelf = std::max(shelf, h);
        }
        // For example, at width 64, shelves reaching row 70 round up to 128, which is taller than
        // 64, so width 128 is tried next.
        const int height = NextPowerOfTwo(std::max(y + shelf, 1));
        if (fits && height <= width)
        {
            out.textureWidth = width;
            out.textureHeight = height;
            return true;
        }
    }
    return false;
}

bool ParseParams(const std::string& contentFolder, const Json& params, std::string& path, int& size, int& first,
                 int& last, std::string* error)
{
    // "size" is only checked for being an integer here; BakeFont enforces its range.
    static const std::set<std::string> keys = {"ttf", "size", "characters"};
    if (!params.is_object())
        return Fail(error, "params must be an object");
    for (auto it = params.begin(); it != params.end(); ++it)
        if (!keys.count(it.key()))
            return Fail(error, "unknown key \"" + it.key() + "\"");
    if (!params.contains("ttf") || !params["ttf"].is_string())
        return Fail(error, "\"ttf\" must name a TrueType font file");
    if (!params.contains("size") || !params["size"].is_number_integer())
        return Fail(error, "\"size\" must be a whole number of pixels");
    size = params["size"].get<int>();
    // By default the range runs from space to '~', which is codes 32 to 126, 95 characters.
    first = ' ';
    last = '~';
    if (params.contains("characters"))
    {
        if (!params["characters"].is_string() || params["characters"].get<std::string>().size() != 2)
            return Fail(error, "\"characters\" must be two ASCII characters: the first and last of the range");
        const std::string range = params["characters"].get<std::string>();
        // Read as unsigned char, so a byte of a multi-byte character is above 127 and fails the
        // range check instead of turning negative.
        first = (unsigned char)range[0];
        last = (unsigned char)range[1];
        if (first > last || last > 127)
            return Fail(error, "\"characters\" must be an ASCII range from its first to its last character");
    }
    return ResolveFontFile(params["ttf"].get<std::string>(), contentFolder, path, error);
}
}

bool ResolveFontFile(const std::string& name, const std::string& contentFolder, std::string& outPath,
                     std::string* error)
{
    namespace fs = std::filesystem;
    if (name.empty())
        return Fail(error, "\"ttf\" is empty");
    // A name with a slash is a path under contentFolder, and any ".." part or absolute path is
    // refused. A bare file name is searched for in the system font folders.
    if (name.find('/') != std::string::npos)
    {
        const fs::path relative(name);
        for (const fs::path& part : relative)
            if (part == "..")
                return Fail(error, "font \"" + name + "\" must be a path below Content/");
        if (relative.is_absolute())
            return Fail(error, "font \"" + name + "\" must be a path below Content/");
        const fs::path full = fs::path(contentFolder) / relative;
        if (!fs::is_regular_file(full))
            return Fail(error, "font \"" + name + "\" cannot be read");
        outPath = full.string();
        return true;
    }
    // Folders are searched in this order, and the first file whose name matches exactly wins.
    std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME"))
        folders.push_back(fs::path(home) / ".local/share/fonts");
    for (const fs::path& folder : folders)
    {
        // The error_code overloads make missing or unreadable folders get skipped instead of
        // throwing.
        std::error_code code;
        if (!fs::is_directory(folder, code))
            continue;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, code), end;
             it != end; it.increment(code))
        {
            // An iteration error ends the search of this folder only; the next folder is still
            // searched.
            if (code)
                break;
            if (it->is_regular_file(code) && it->path().filename() == name)
            {
                outPath = it->path().string();
                return true;
            }
        }
    }
    return Fail(error, "font \"" + name + "\" is not in the system font folders");
}

bool BakeFont(const std::string& ttfPath, int pixelSize, int firstCode, int lastCode, BakedFont& out, std::string* error)
{
    // The size is checked here, so FontFromTTF and FontTextureFromTTF reject the same sizes.
    if (pixelSize <= 0 || pixelSize > kMaxPixelSize)
        return Fail(error, "font \"" + ttfPath + "\": size " + std::to_string(pixelSize) + " must be 1 to " +
                               std::to_string(kMaxPixelSize) + " pixels");
    FreeTypeLibrary ft;
    if (FT_Init_FreeType(&ft.library) != 0)
        return Fail(error, "font \"" + ttfPath + "\": the font library cannot start");
    if (FT_New_Face(ft.library, ttfPath.c_str(), 0, &ft.face) != 0)
        return Fail(error, "font \"" + ttfPath + "\" is not a font that can be read");
    if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixelSize)) != 0)
        return Fail(error, "font \"" + ttfPath + "\" cannot be set to " + std::to_string(pixelSize) + " pixels");

    // Resetting out means a reused BakedFont does not collect glyphs or kerning from an earlier
    // bake.
    out = BakedFont();
    out.pixelSize = pixelSize;
    // FreeType size metrics are 26.6 fixed point, so dividing by 64 gives pixels. For example, an
    // ascender of 832 is 13 pixels.
    out.ascent = float(ft.face->size->metrics.ascender) / 64.0f;
    // Line spacing is rounded up to whole pixels.
    out.lineSpacing = std::ceil(float(ft.face->size->metrics.height) / 64.0f);

    // A character without a glyph would be drawn as nothing (or the font's empty box): asking for one
    // is a mistake in the source, so the bake stops and names every such character. A font without a
    // space glyph still spaces its words by the empty glyph's advance.
    std::string missing;
    int missingCount = 0;
    for (int code = firstCode; code <= lastCode; ++code)
        if (code != ' ' && FT_Get_Char_Index(ft.face, FT_ULong(code)) == 0 && ++missingCount <= 16)
        {
            char name[16];
            // Printable characters are shown quoted and others as U+ and four hex digits, so
            // control codes never land in the message.
            if (code > ' ' && code < 127)
                std::snprintf(name, sizeof(name), "'%c'", code);
            else
                std::snprintf(name, sizeof(name), "U+%04X", unsigned(code));
            missing += (missing.empty() ? "" : ", ") + std::string(name);
        }
    if (missingCount > 0)
        return Fail(error, "font \"" + ttfPath + "\" has no glyph for " + std::to_string(missingCount) + " of the characters asked for: " +
                               missing + (missingCount > 16 ? ", ..." : ""));

    std::vector<Rendered> rendered;
    for (int code = firstCode; code <= lastCode; ++code)
    {
        const FT_UInt index = FT_Get_Char_Index(ft.face, FT_ULong(code));
        if (FT_Load_Glyph(ft.face, index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return Fail(error, "font \"" + ttfPath + "\": character " + std::to_string(code) + " cannot be drawn");
        const FT_GlyphSlot slot = ft.face->glyph;
        Rendered glyph;
        glyph.code = code;
        glyph.width = int(slot->bitmap.width);
        glyph.height = int(slot->bitmap.rows);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.advance = float(slot->advance.x) / 64.0f;
        // Copied row by row because FreeType's pitch can be wider than the bitmap.
        glyph.pixels.resize(size_t(glyph.width) * glyph.height);
        for (int row = 0; row < glyph.height; ++row)
            std::copy_n(slot->bitmap.buffer + std::ptrdiff_t(row) * slot->bitmap.pitch, glyph.width,
                        glyph.pixels.begin() + std::ptrdiff_t(row) * glyph.width);
        rendered.push_back(std::move(glyph));
    }

    std::vector<std::pair<int, int>> positions;
    if (!Pack(rendered, out, positions))
        return Fail(error, "font \"" + ttfPath + "\": the glyphs do not fit a " + std::to_string(kMaxTextureSide) +
                               " pixel texture");
    // Starts all zero, so padding and unused atlas space stay transparent.
    out.alpha.assign(size_t(out.textureWidth) * out.textureHeight, 0);
    const float w = float(out.textureWidth), h = float(out.textureHeight);
    for (size_t g = 0; g < rendered.size(); ++g)
    {
        const Rendered& glyph = rendered[g];
        const int px = positions[g].first, py = positions[g].second;
        // GL rows count from the bottom: the glyph's top row goes to its highest row.
        for (int row = 0; row < glyph.height; ++row)
            std::copy_n(glyph.pixels.begin() + std::ptrdiff_t(row) * glyph.width, glyph.width,
                        out.alpha.begin() + std::ptrdiff_t(py + glyph.height - 1 - row) * out.textureWidth + px);
        BakedGlyph baked;
        baked.code = glyph.code;
        baked.uvX = px / w;
        // In the bottom-up atlas, uvY is the glyph's bottom edge, and uvHeight runs up to its top.
        baked.uvY = py / h;
        baked.uvWidth = glyph.width / w;
        baked.uvHeight = glyph.height / h;
        baked.vertX = float(glyph.left);
        // For example, with ascent 13 a glyph whose top is 10 above the baseline gets -3.
        // vertHeight is negative so the quad extends downwards from there.
        baked.vertY = float(glyph.top) - out.ascent;  // 0 at the line top, negative below it
        baked.vertWidth = float(glyph.width);
        baked.vertHeight = -float(glyph.height);
        baked.advance = glyph.advance;
        out.glyphs.push_back(baked);
    }

    // Every ordered pair is queried, 9025 queries for the default 95 characters. Only nonzero
    // adjustments are kept, in pixels.
    if (FT_HAS_KERNING(ft.face))
    {
        for (const Rendered& previous : rendered)
            for (const Rendered& next : rendered)
            {
                FT_Vector delta;
                if (FT_Get_Kerning(ft.face, FT_Get_Char_Index(ft.face, FT_ULong(previous.code)),
                                   FT_Get_Char_Index(ft.face, FT_ULong(next.code)), FT_KERNING_DEFAULT, &delta) == 0 &&
                    delta.x != 0)
                    out.kerning[{previous.code, next.code}] = float(delta.x) / 64.0f;
            }
    }
    return true;
}

bool FontFromTTF(const std::string& contentFolder, const Json& params, Json& fields, std::string* error)
{
    std::string path;
    int size = 0, first = 0, last = 0;
    if (!ParseParams(contentFolder, params, path, size, first, last, error))
        return false;
    BakedFont baked;
    if (!BakeFont(path, size, first, last, baked, error))
        return false;
    // Each rect's "index" is the character code itself, which matches the start offset of 0
    // written below.
    Json rects = Json::array();
    for (const BakedGlyph& g : baked.glyphs)
        rects.push_back({{"index", g.code},
                         {"uv", {{"x", g.uvX}, {"y", g.uvY}, {"width", g.uvWidth}, {"height", g.uvHeight}}},
                         {"vert", {{"x", g.vertX}, {"y", g.vertY}, {"width", g.vertWidth}, {"height", g.vertHeight}}},
                         {"width", g.advance}});
    Json kerning = Json::array();
    for (const auto& [pair, value] : baked.kerning)
        kerning.push_back({{"first", {{"first", pair.first}, {"second", pair.second}}}, {"second", value}});
    fields["m_AsciiStartOffset"] = 0;
    fields["m_Kerning"] = 1.0;
    fields["m_LineSpacing"] = baked.lineSpacing;
    fields["m_ConvertCase"] = 0;
    fields["m_CharacterRects"] = rects;
    fields["m_KerningValues"] = kerning;
    fields["m_GridFont"] = false;
    fields["m_FontSize"] = float(baked.pixelSize);
    fields["m_Ascent"] = baked.ascent;
    return true;
}

bool FontTextureFromTTF(const std::string& contentFolder, const Json& params, Json& fields, std::string* error)
{
    std::string path;
    int size = 0, first = 0, last = 0;
    if (!ParseParams(contentFolder, params, path, size, first, last, error))
        return false;
    BakedFont baked;
    if (!BakeFont(path, size, first, last, baked, error))
        return false;
    fields["m_Width"] = baked.textureWidth;
    fields["m_Height"] = baked.textureHeight;
    // One byte per pixel for Alpha8. For example, a 256 x 128 atlas is 32768 bytes, given as hex
    // in "image data".
    fields["m_CompleteImageSize"] = int(baked.alpha.size());
    fields["m_TextureFormat"] = int(kTexFormatAlpha8);
    fields["m_MipMap"] = false;
    fields["m_IsReadable"] = false;
    fields["m_ImageCount"] = 1;
    fields["m_TextureDimension"] = 2;
    fields["m_TextureSettings"] = {{"m_FilterMode", 1}, {"m_Aniso", 1}, {"m_MipBias", 0.0}, {"m_WrapMode", 1}};
    fields["image data"] = HexBytes(baked.alpha.data(), baked.alpha.size());
    return true;
}

std::map<std::string, ContentGenerator> FontContentGenerators()
{
    return {
        {"font", [](const Json& params, Json& fields,
                    std::string* error) { return FontFromTTF(GeneratorContentFolder(), params, fields, error); }},
        {"font-texture", [](const Json& params, Json& fields,
                            std::string* error) { return FontTextureFromTTF(GeneratorContentFolder(), params, fields, error); }},
    };
}
}
