/*
 * Draws a top-down picture of a pinball table layout and encodes it as a JPEG. PartFootprints
 * scans scene sources for part roots and takes the x and z size of each one's first BoxCollider.
 * DrawLayoutThumbnail looks those sizes up by the part kind taken from each layout entry's object
 * name. Canvas keeps RGB pixels, maps table units at kPixelsPerUnit with the table's centre at the
 * picture's centre and +z toward the top, and lets later shapes overwrite earlier ones. Drawing
 * order decides what shows: playfield, lane wall, flippers, parts, then the outer walls.
 */
#include "Tools/BundleBuilder/LayoutThumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/Graphics/ImageConversion.h"
#include "Tools/LayoutFile/LayoutFile.h"
#include "ContentNames.h"

namespace BundleTools
{
namespace
{
// The 24 by 48 unit table covers 72 by 144 pixels.
constexpr float kPixelsPerUnit = 3.0f;
// The JPEG quality passed to EncodeRGBToJPEG.
constexpr int kQuality = 75;

struct Rgb
{
    uint8_t r, g, b;
};

// The shipped table's fixed parts, as its level places them: the playfield, the lane wall beside
// the plunger and the flippers at rest. Parts are drawn over them.
constexpr float kHalfWidth = 12, kHalfLength = 24;
constexpr float kLaneWallX = 9.75f, kLaneWallTop = 16;
constexpr float kFlipperX = 4.5f, kFlipperZ = -17, kFlipperRestDegrees = 30, kBladeLength = 3.4f;

const Rgb kBackground = {24, 26, 34};
const Rgb kPlayfield = {34, 78, 58};
const Rgb kWall = {196, 200, 210};
const Rgb kFlipper = {236, 200, 64};
// One hue per part model, repeated past the list's end.
const Rgb kPartColours[] = {{220, 220, 228}, {176, 180, 196}, {230, 72, 64},  {72, 150, 236}, {236, 160, 48},
                            {164, 96, 220},  {250, 232, 96}, {96, 220, 200}, {240, 120, 180}, {140, 220, 96}};

class Canvas
{
public:
    // Row-major with the top row first, every pixel starting as the background colour.
    Canvas() : m_Pixels(size_t(kLayoutThumbnailWidth) * kLayoutThumbnailHeight, kBackground) {}

    // A rectangle of the table turned by `turn` degrees about y, as the engine turns a part; with
    // `onPlayfield`, only what lies on the playfield (corner fills reach under the outer walls).
    void Box(float x, float z, float width, float depth, float turn, Rgb colour, bool onPlayfield = false)
    {
        // Scanning a square of half-side `reach`, the half diagonal, covers the rectangle at any
        // turn; it is clamped to the canvas. For a 4 by 3 box, reach is 2.5, so 15 columns either
        // side of the centre at 3 px per unit.
        const float radians = turn * float(M_PI) / 180, c = std::cos(radians), s = std::sin(radians);
        const float reach = std::sqrt(width * width + depth * depth) / 2;
        const int left = std::max(0, int(std::floor(Column(x - reach)))), right = std::min(kLayoutThumbnailWidth - 1, int(std::ceil(Column(x + reach))));
        const int top = std::max(0, int(std::floor(Row(z + reach)))), bottom = std::min(kLayoutThumbnailHeight - 1, int(std::ceil(Row(z - reach))));
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
            {
                // The pixel's middle back in the part's own axes.
                const float dx = (column + 0.5f - kLayoutThumbnailWidth / 2.0f) / kPixelsPerUnit - x;
                // The sign flips because rows grow downward while z grows toward the far end.
                const float dz = (kLayoutThumbnailHeight / 2.0f - row - 0.5f) / kPixelsPerUnit - z;
                // Rotates the offset into the part's axes; the pixel is filled when it lies within
                // half the width along u and half the depth along v.
                const float u = c * dx - s * dz, v = s * dx + c * dz;
                // Clips to the playfield, where |x| is at most 12 and |z| at most 24.
                const bool shown = !onPlayfield || (std::fabs(x + dx) <= kHalfWidth && std::fabs(z + dz) <= kHalfLength);
                if (shown && std::fabs(u) <= width / 2 && std::fabs(v) <= depth / 2)
                    m_Pixels[size_t(row) * kLayoutThumbnailWidth + size_t(column)] = colour;
            }
    }

    // A bar from one point to another, `thickness` wide.
    void Bar(float x0, float z0, float x1, float z1, float thickness, Rgb colour, bool onPlayfield = false)
    {
        // The bar becomes a box at the segment's midpoint with its length along the segment. For
        // the lane wall from (9.75,-24) to (9.75,16), length is 40, turn is -90 and the centre is
        // (9.75,-4); Box then lays the 40 units along z.
        const float length = std::hypot(x1 - x0, z1 - z0);
        const float turn = std::atan2(-(z1 - z0), x1 - x0) * 180 / float(M_PI);
        Box((x0 + x1) / 2, (z0 + z1) / 2, length, thickness, turn, colour, onPlayfield);
    }

    bool Encode(std::vector<uint8_t>& jpeg) const
    {
        return EncodeRGBToJPEG(kLayoutThumbnailWidth, kLayoutThumbnailHeight, kQuality,
                               [&](int y, uint8_t* row) {
                                   for (int x = 0; x < kLayoutThumbnailWidth; ++x)
                                   {
                                       const Rgb& p = m_Pixels[size_t(y) * kLayoutThumbnailWidth + size_t(x)];
                                       // Called once per output row y; it fills three bytes per
                                       // pixel.
                                       row[x * 3] = p.r, row[x * 3 + 1] = p.g, row[x * 3 + 2] = p.b;
                                   }
                               },
                               jpeg);
    }

private:
    // The table's far end at the picture's top.
    static float Column(float x) { return kLayoutThumbnailWidth / 2.0f + x * kPixelsPerUnit; }
    // z = 24 gives row H/2 - 72, the top of the table.
    static float Row(float z) { return kLayoutThumbnailHeight / 2.0f - z * kPixelsPerUnit; }

    std::vector<Rgb> m_Pixels;
};

// "kind~model~serial[suffix]": the kind and the model number.
bool SplitPartName(const std::string& name, std::string& kind, int& model, std::string& rest)
{
    // Only the separator's first character is used. With the "~" of the comment above,
    // "ramp~2~5|1|0|3" gives kind "ramp", model 2 and rest "5|1|0|3".
    const char separator = ContentNames::PartFieldSeparator[0];
    const size_t first = name.find(separator);
    if (first == std::string::npos)
        return false;
    kind = name.substr(0, first);
    // atoi stops at the next separator; a non-numeric model reads as 0.
    model = std::atoi(name.c_str() + first + 1);
    const size_t second = name.find(separator, first + 1);
    rest = second == std::string::npos ? std::string() : name.substr(second + 1);
    return true;
}
} // namespace

Json PartFootprints(const std::vector<std::pair<std::string, Json>>& sources)
{
    Json footprints = Json::object();
    for (const auto& [sourceName, source] : sources)
    {
        // Malformed sources are skipped without error.
        if (!source.is_object() || !source.contains("scene") || !source["scene"].is_array())
            continue;
        for (const Json& root : source["scene"])
        {
            // Only roots whose id is "part" followed by their name count.
            if (!root.is_object() || !root.contains("name") || !root["name"].is_string() ||
                root.value("id", std::string()) != "part" + root["name"].get<std::string>() || !root.contains("components"))
                continue;
            for (const Json& component : root["components"])
                if (component.is_object() && component.value("class", std::string()) == "BoxCollider" &&
                    component.contains("fields") && component["fields"].contains("m_Size"))
                {
                    const Json& size = component["fields"]["m_Size"];
                    if (size.is_object() && size.contains("x") && size["x"].is_number() && size.contains("z") && size["z"].is_number())
                        footprints[root["name"].get<std::string>()] = Json::array({size["x"].get<float>(), size["z"].get<float>()});
                    // Stops at the first BoxCollider even when its size is unusable, which leaves
                    // that part without a footprint.
                    break;
                }
        }
    }
    return footprints;
}

bool DrawLayoutThumbnail(const LayoutFile::Layout& layout, const Json& footprints, std::vector<uint8_t>& jpeg)
{
    Canvas canvas;
    canvas.Box(0, 0, 2 * kHalfWidth, 2 * kHalfLength, 0, kPlayfield);
    canvas.Bar(kLaneWallX, -kHalfLength, kLaneWallX, kLaneWallTop, 0.5f, kWall);
    for (int side = -1; side <= 1; side += 2)
    {
        // Each blade points to the table's middle and down by its resting angle.
        const float radians = kFlipperRestDegrees * float(M_PI) / 180;
        // With cos 30 = 0.866 and sin 30 = 0.5, each tip sits at x = ±1.56 and z = -18.7, starting
        // from pivots at x = ±4.5.
        const float tipX = side * (kFlipperX - kBladeLength * std::cos(radians)), tipZ = kFlipperZ - kBladeLength * std::sin(radians);
        canvas.Bar(side * kFlipperX, kFlipperZ, tipX, tipZ, 0.8f, kFlipper);
    }
    // Parts first, then the outer walls over them, as the table shows them.
    for (const LayoutFile::LayoutEntry& entry : layout.entries)
    {
        std::string kind, rest;
        int model = 0;
        if (!SplitPartName(entry.objectName, kind, model, rest))
            continue;
        // Negative models use the first colour. Model 12 wraps to index 2 of the ten.
        const Rgb colour = kPartColours[size_t(std::max(model, 0)) % std::size(kPartColours)];
        // Kinds without a two-number footprint are drawn as a 1.6-unit square.
        float width = 1.6f, depth = 1.6f;
        if (footprints.is_object() && footprints.contains(kind) && footprints[kind].is_array() && footprints[kind].size() == 2)
        {
            width = footprints[kind][0].get<float>();
            depth = footprints[kind][1].get<float>();
        }
        // A track runs from this end to its partner, whose position leads the name's suffix.
        float endX = 0, endY = 0, endZ = 0;
        const size_t bar = rest.find('|');
        // The partner's position follows the first "|". A track ignores the entry's turn and uses
        // the smaller footprint side as its thickness.
        if (bar != std::string::npos && std::sscanf(rest.c_str() + bar, "|%f|%f|%f", &endX, &endY, &endZ) == 3)
            canvas.Bar(entry.position[0], entry.position[2], endX, endZ, std::min(width, depth), colour, true);
        else
            canvas.Box(entry.position[0], entry.position[2], width, depth, entry.eulerAngles[1], colour, true);
    }
    // The side and far walls are unclipped and 1 unit thick. No wall is drawn at the near end.
    canvas.Bar(-kHalfWidth, -kHalfLength, -kHalfWidth, kHalfLength, 1, kWall);
    canvas.Bar(kHalfWidth, -kHalfLength, kHalfWidth, kHalfLength, 1, kWall);
    canvas.Bar(-kHalfWidth, kHalfLength, kHalfWidth, kHalfLength, 1, kWall);
    return canvas.Encode(jpeg);
}
}
