#pragma once
// Fonts baked from a TrueType file at one pixel size into a rectangle font: an Alpha8 glyph
// texture (power-of-two sides) and per-character records, kerning, line spacing and ascent.
//   {"class": "Font", "generator": "font",
//    "params": {"ttf": "DejaVuSans.ttf", "size": 16, "characters": " ~"}}
//   {"class": "Texture2D", "generator": "font-texture", "params": <the same>}
// "ttf" is a file name looked up in the system font folders, or a path below Content/ (with a
// slash); "characters" is an inclusive code range "first last" written as two characters
// (default: printable ASCII). The font's texture and material references are given as fields.
#include <map>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
struct BakedGlyph
{
    int code;
    float uvX, uvY, uvWidth, uvHeight;      // GL texture space (v up from the bottom row)
    float vertX, vertY, vertWidth, vertHeight;  // from the pen and the line top, y up
    float advance;
};

struct BakedFont
{
    int pixelSize = 0;
    float lineSpacing = 0;
    float ascent = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    std::vector<uint8_t> alpha;  // textureWidth * textureHeight, bottom row first
    std::vector<BakedGlyph> glyphs;
    std::map<std::pair<int, int>, float> kerning;
};

// Reads and rasterises the font. On failure returns false with *error naming the source.
bool BakeFont(const std::string& ttfPath, int pixelSize, int firstCode, int lastCode, BakedFont& out,
              std::string* error);
// Where a "ttf" parameter points: a bare name in the system font folders, else below Content/.
bool ResolveFontFile(const std::string& name, const std::string& contentFolder, std::string& outPath,
                     std::string* error);

bool FontFromTTF(const std::string& contentFolder, const Json& params, Json& fields, std::string* error);
bool FontTextureFromTTF(const std::string& contentFolder, const Json& params, Json& fields, std::string* error);
std::map<std::string, ContentGenerator> FontContentGenerators();
}
