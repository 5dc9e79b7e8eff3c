#include "Tools/BundleBuilder/GUISkinSources.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "Tools/BundleBuilder/TextureSources.h"

namespace BundleTools
{
namespace
{
bool Refuse(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

bool ReadColor(const Json& params, const char* key, uint8_t out[4], std::string* error)
{
    if (!params.contains(key))
        return Refuse(error, std::string("\"") + key + "\" must be given as four numbers 0..255");
    const Json& c = params[key];
    if (!c.is_array() || c.size() != 4)
        return Refuse(error, std::string("\"") + key + "\" must be four numbers 0..255");
    for (size_t i = 0; i < 4; ++i)
    {
        if (!c[i].is_number_integer() || c[i].get<int>() < 0 || c[i].get<int>() > 255)
            return Refuse(error, std::string("\"") + key + "\" must be four numbers 0..255");
        out[i] = uint8_t(c[i].get<int>());
    }
    return true;
}

// Signed distance from a pixel centre to the rounded square's outline (negative inside).
float RoundedDistance(float x, float y, float size, float radius)
{
    const float half = size * 0.5f;
    const float qx = std::fabs(x - half) - (half - radius), qy = std::fabs(y - half) - (half - radius);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Distance from a point to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}
} // namespace

bool GUISkinTexture(const Json& params, Json& fields, std::string* error)
{
    static const std::set<std::string> keys = {"name", "size", "box", "radius", "fill", "edge", "mark"};
    if (!params.is_object())
        return Refuse(error, "params must be an object");
    for (auto it = params.begin(); it != params.end(); ++it)
        if (!keys.count(it.key()))
            return Refuse(error, "unknown key \"" + it.key() + "\"");
    if (!params.contains("name") || !params["name"].is_string())
        return Refuse(error, "\"name\" must be the texture's name");
    const int size = params.value("size", 16);
    if (size < 4 || size > 128)
        return Refuse(error, "\"size\" must be from 4 to 128");
    // A style whose borders leave only a corner fixed (a toggle's box: left and top borders, the
    // rest stretched under its text) draws its square in that corner of a larger, otherwise clear
    // texture, so the stretched rows and columns are transparent instead of smeared edge pixels.
    const int box = params.value("box", size);
    if (box < 4 || box > size)
        return Refuse(error, "\"box\" must be from 4 to the size");
    const float radius = params.value("radius", 3.0f);
    if (radius < 0 || radius > box * 0.5f)
        return Refuse(error, "\"radius\" must be from 0 to half the box");
    const std::string mark = params.value("mark", std::string("none"));
    if (mark != "none" && mark != "check" && mark != "knob")
        return Refuse(error, "\"mark\" must be \"none\", \"check\" or \"knob\"");
    uint8_t fill[4], edge[4];
    if (!ReadColor(params, "fill", fill, error) || !ReadColor(params, "edge", edge, error))
        return false;

    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4, 0);
    // Rows are stored bottom first: the box takes the left columns of the top rows.
    const float s = float(box);
    const int firstRow = size - box;
    for (int y = firstRow; y < size; ++y)
        for (int x = 0; x < box; ++x)
        {
            const float px = x + 0.5f, py = (y - firstRow) + 0.5f;
            const float d = RoundedDistance(px, py, s, radius);
            const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
            // One pixel of edge colour inside the outline, the fill within.
            const float edgeWeight = std::clamp(d + 1.5f, 0.0f, 1.0f);
            float mix = edgeWeight;
            if (mark == "check")
            {
                const float c = std::min(SegmentDistance(px, py, s * 0.25f, s * 0.5f, s * 0.42f, s * 0.3f),
                                         SegmentDistance(px, py, s * 0.42f, s * 0.3f, s * 0.75f, s * 0.75f));
                mix = std::max(mix, std::clamp(1.5f - c, 0.0f, 1.0f));
            }
            else if (mark == "knob")
            {
                const float k = std::sqrt((px - s * 0.5f) * (px - s * 0.5f) + (py - s * 0.5f) * (py - s * 0.5f));
                mix = std::max(mix, std::clamp(s * 0.2f + 0.5f - k, 0.0f, 1.0f));
            }
            uint8_t* p = &pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            for (int i = 0; i < 4; ++i)
                p[i] = uint8_t(std::lround(fill[i] + (edge[i] - fill[i]) * mix));
            p[3] = uint8_t(std::lround(p[3] * coverage));
        }
    return TextureFromRGBA32(params["name"].get<std::string>(), size, size, pixels.data(), fields, error);
}

std::map<std::string, ContentGenerator> GUISkinContentGenerators()
{
    return {{"gui-skin-texture", &GUISkinTexture}};
}
} // namespace BundleTools
