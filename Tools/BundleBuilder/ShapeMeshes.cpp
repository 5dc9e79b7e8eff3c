/*
 * Turns JSON parameters into meshes for the generators listed in ShapeMeshGenerators. Each
 * Generate function first checks its keys and reads its values, failing with a message on the
 * first bad one. It then fills a ShapeBuilder with vertices and triangles and passes it to
 * ShapeToFields with the mesh options. Polygon outlines go through NormalizeOutline (no repeated
 * corners, an enclosed area, no self-crossing, counter-clockwise) before Cap ear-clips them with
 * Triangulate. Walls and Quad give each edge four vertices of its own, so neighbouring wall faces
 * keep separate, flat normals.
 */
#include "Tools/BundleBuilder/ShapeMeshes.h"
#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/MeshShape.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <algorithm>
#include <cmath>

namespace BundleTools
{
namespace
{
// Upper bound on the corners read for outlines, profiles and paths. Triangulate and CrossesItself
// grow quadratically or worse with the corner count, and longer arrays fail as usage errors.
constexpr size_t kMaxCorners = 4096;

// The key is required. Points are appended to `points` without clearing it, and the finiteness
// test is made on the double value before it is narrowed to float.
bool ReadPoints2(const Json& params, const char* key, size_t minimum, std::vector<Vector2f>& points, std::string* error)
{
    const std::string usage = std::string("\"") + key + "\" must be an array of at least " + std::to_string(minimum) +
                              " [x, y] pairs of finite numbers";
    if (!params.contains(key) || !params[key].is_array() || params[key].size() < minimum || params[key].size() > kMaxCorners)
        return Fail(error, usage);
    for (const Json& point : params[key])
    {
        if (!point.is_array() || point.size() != 2 || !point[0].is_number() || !point[1].is_number() ||
            !std::isfinite(point[0].get<double>()) || !std::isfinite(point[1].get<double>()))
            return Fail(error, usage);
        points.emplace_back(point[0].get<float>(), point[1].get<float>());
    }
    return true;
}

bool ReadNonNegative(const Json& params, const char* key, float& value, std::string* error)
{
    // An absent key keeps the caller's default and succeeds.
    if (!params.contains(key))
        return true;
    // Written as !(v >= 0) so that NaN fails too, along with negatives and infinities.
    if (!params[key].is_number() || !(params[key].get<double>() >= 0) || !std::isfinite(params[key].get<double>()))
        return Fail(error, std::string("\"") + key + "\" must be a number of at least 0");
    value = params[key].get<float>();
    return true;
}

// One number for every component, or an array of exactly `count` positive numbers.
bool ReadSizes(const Json& params, const char* key, int count, float* values, std::string* error)
{
    if (!params.contains(key))
        return true;
    const Json& value = params[key];
    for (int c = 0; c < count; ++c)
    {
        // A scalar is used for every component, while an array of the wrong length yields a null
        // Json that fails the number test on the first component. For example, "size": 2 with
        // count 3 gives {2, 2, 2}, while [1, 2] with count 3 fails.
        const Json one = value.is_array() ? (int(value.size()) == count ? value[size_t(c)] : Json()) : value;
        if (!one.is_number() || !(one.get<double>() > 0) || !std::isfinite(one.get<double>()))
            return Fail(error, std::string("\"") + key + "\" must be one positive number or " + std::to_string(count));
        values[c] = one.get<float>();
    }
    return true;
}

// Shoelace sum in double, positive for a counter-clockwise polygon. For (0,0), (1,0), (1,1), (0,1)
// the cross terms are 0, 1, 1 and 0, which halves to an area of 1.
float SignedArea(const std::vector<Vector2f>& polygon)
{
    double area = 0;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const Vector2f& a = polygon[i];
        const Vector2f& b = polygon[(i + 1) % polygon.size()];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return float(area / 2);
}

// Twice the signed area of triangle o-a-b: positive when going from a to b turns left about o, and
// zero when the three points are collinear.
float Cross2(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Ear clipping of a counter-clockwise simple polygon; false when no ear is left (it crosses itself).
bool Triangulate(const std::vector<Vector2f>& polygon, std::vector<UInt32>& triangles)
{
    // Indices of the corners not yet clipped; the triangles are written as indices into `polygon`.
    std::vector<UInt32> left(polygon.size());
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = UInt32(i);
    while (left.size() > 3)
    {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i)
        {
            const UInt32 a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
            // A corner that turns right, or is collinear with its neighbours, cannot be an ear.
            if (Cross2(polygon[a], polygon[b], polygon[c]) <= 0)
                continue;
            // The >= tests count a corner lying on the candidate's edges as inside, so such a
            // corner also blocks the ear.
            bool empty = true;
            for (UInt32 p : left)
                if (p != a && p != b && p != c && Cross2(polygon[a], polygon[b], polygon[p]) >= 0 &&
                    Cross2(polygon[b], polygon[c], polygon[p]) >= 0 && Cross2(polygon[c], polygon[a], polygon[p]) >= 0)
                    empty = false;
            if (!empty)
                continue;
            triangles.insert(triangles.end(), {a, b, c});
            // Only the ear's tip b is removed, and the scan restarts from the first corner after
            // each clip.
            left.erase(left.begin() + std::ptrdiff_t(i));
            clipped = true;
        }
        // A full pass without an ear returns false; triangles already written stay in the output.
        if (!clipped)
            return false;
    }
    // The three corners left form the last triangle. A polygon given with exactly three corners
    // goes straight here.
    triangles.insert(triangles.end(), left.begin(), left.end());
    return true;
}

// True when two edges that share no corner touch: ear clipping would otherwise make a surface that
// folds over itself without noticing.
bool CrossesItself(const std::vector<Vector2f>& polygon)
{
    const size_t n = polygon.size();
    const auto sign = [](float v) { return (v > 0) - (v < 0); };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j)
        {
            // Edges i and j share a corner when j is i + 1, which the loop start excludes, or when
            // i is the first edge and j the last, which share corner 0.
            if (i == 0 && j == n - 1)
                continue;
            const Vector2f &a = polygon[i], &b = polygon[(i + 1) % n], &c = polygon[j], &d = polygon[(j + 1) % n];
            const int d1 = sign(Cross2(a, b, c)), d2 = sign(Cross2(a, b, d)), d3 = sign(Cross2(c, d, a)), d4 = sign(Cross2(c, d, b));
            // Two edges touch when the ends of each lie on opposite sides of, or on, the other's
            // line. A pair lying on one line, with d1 and d2 both zero, is not counted by this
            // test.
            if (d1 * d2 <= 0 && d3 * d4 <= 0 && !(d1 == 0 && d2 == 0))
                return true;
        }
    return false;
}

// Counter-clockwise (seen from +y, x right and the second coordinate up), without repeated corners.
bool NormalizeOutline(std::vector<Vector2f>& outline, const char* key, std::string* error)
{
    // std::unique drops only consecutive exact repeats; a closing corner equal to the first is
    // dropped next.
    outline.erase(std::unique(outline.begin(), outline.end()), outline.end());
    if (outline.size() > 1 && outline.front() == outline.back())
        outline.pop_back();
    // The area test uses the absolute value, so either winding passes, and it catches outlines
    // whose corners all lie on one line.
    if (outline.size() < 3 || std::fabs(SignedArea(outline)) < 1e-6f)
        return Fail(error, std::string("\"") + key + "\" must enclose an area");
    if (CrossesItself(outline))
        return Fail(error, std::string("\"") + key + "\" crosses itself");
    // Reversing a clockwise outline makes SignedArea positive, which is the order Triangulate and
    // Inset work with.
    if (SignedArea(outline) < 0)
        std::reverse(outline.begin(), outline.end());
    return true;
}

// The outline moved inwards by `distance` (each corner along its mitre).
std::vector<Vector2f> Inset(const std::vector<Vector2f>& outline, float distance)
{
    std::vector<Vector2f> inset(outline.size());
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const Vector2f& prev = outline[(i + outline.size() - 1) % outline.size()];
        const Vector2f& here = outline[i];
        const Vector2f& next = outline[(i + 1) % outline.size()];
        Vector2f d1 = here - prev, d2 = next - here;
        d1 /= Magnitude(d1);
        d2 /= Magnitude(d2);
        const Vector2f n1(-d1.y, d1.x), n2(-d2.y, d2.x);   // left of the edge: inside
        Vector2f mitre = n1 + n2;
        const float length = Magnitude(mitre);
        // When the two edge normals cancel, the mitre has no direction, so the first edge's normal
        // is used instead.
        mitre = length > 1e-6f ? mitre / length : n1;
        // Dividing by the cosine between the mitre and the edge normal moves both edges exactly
        // `distance`. At a 90-degree corner Dot is about 0.707, so the corner moves 1.414 times
        // distance along the diagonal. The 0.2 floor caps sharp corners at 5 times distance, and a
        // negative distance moves the outline outwards.
        inset[i] = here + mitre * (distance / std::max(0.2f, Dot(mitre, n1)));
    }
    return inset;
}

Vector3f OnPlane(const Vector2f& p, float y)
{
    // Outline coordinates (x, second) become world (x, y, z = second) at the given height.
    return Vector3f(p.x, y, p.y);
}

// A flat quad a-b-c-d (in order round its edge) facing roughly `outside`.
void Quad(ShapeBuilder& shape, const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d,
          const Vector3f& outside, const Vector2f uv[4])
{
    // The normal comes from the cross product of the two diagonals and is only flipped to agree
    // with `outside`; the triangles are always a-b-c and a-c-d, whichever way the normal points.
    Vector3f normal = NormalizeOrZero(Cross(c - a, d - b));
    if (Dot(normal, outside) < 0)
        normal = -normal;
    // The tangent u runs from a to b, and v completes the frame from the normal and u.
    const Vector3f u = NormalizeOrZero(b - a), v = NormalizeOrZero(Cross(normal, u));
    // Each quad adds four vertices of its own, so its flat normal is never averaged with a
    // neighbour's.
    const UInt32 ia = shape.Add(a, normal, uv[0], u, v), ib = shape.Add(b, normal, uv[1], u, v);
    const UInt32 ic = shape.Add(c, normal, uv[2], u, v), id = shape.Add(d, normal, uv[3], u, v);
    shape.Triangle(ia, ib, ic);
    shape.Triangle(ia, ic, id);
}

// A flat polygon at height y facing up or down.
bool Cap(ShapeBuilder& shape, const std::vector<Vector2f>& polygon, float y, bool up, float uvScale, std::string* error)
{
    std::vector<UInt32> triangles;
    // Triangulate expects counter-clockwise corners, which is how the callers' outlines are
    // ordered.
    if (!Triangulate(polygon, triangles))
        return Fail(error, "\"outline\" crosses itself");
    const Vector3f normal(0, up ? 1.0f : -1.0f, 0);
    // Triangle indices are local to `polygon`, so they are offset by the number of vertices
    // already in the shape.
    const UInt32 first = UInt32(shape.positions.size());
    // Cap UVs are the outline coordinates times uvScale, which keeps the texture scale in step
    // with the walls.
    for (const Vector2f& p : polygon)
        shape.Add(OnPlane(p, y), normal, p * uvScale, Vector3f(1, 0, 0), Vector3f(0, 0, up ? 1.0f : -1.0f));
    for (size_t t = 0; t < triangles.size(); t += 3)
        shape.Triangle(first + triangles[t], first + triangles[t + 1], first + triangles[t + 2]);
    return true;
}

// Side walls between two rings of the same outline (lower first), each edge its own flat quad.
void Walls(ShapeBuilder& shape, const std::vector<Vector2f>& lower, float lowY, const std::vector<Vector2f>& upper,
           float highY, bool facingOut, float uvScale, float& along)
{
    for (size_t i = 0; i < lower.size(); ++i)
    {
        const size_t j = (i + 1) % lower.size();
        const Vector2f edge = lower[j] - lower[i];
        const float length = Magnitude(edge);
        // (edge.y, -edge.x) points to the right of the edge, which is outside for a
        // counter-clockwise ring. The 1e-6 floor avoids dividing by zero on a zero-length edge.
        const Vector2f out2 = Vector2f(edge.y, -edge.x) / std::max(length, 1e-6f);
        const Vector3f outside = Vector3f(out2.x, 0, out2.y) * (facingOut ? 1.0f : -1.0f);
        // u runs along the perimeter through `along`, which the caller carries across calls, and v
        // is the height. With uvScale 1 and edges of length 2 and 3, the quads span u from 0 to 2
        // and from 2 to 5.
        const Vector2f uv[4] = {{along * uvScale, lowY * uvScale}, {(along + length) * uvScale, lowY * uvScale},
                                {(along + length) * uvScale, highY * uvScale}, {along * uvScale, highY * uvScale}};
        // When the upper ring is inset above the lower one, an upward part is added to the hint,
        // so the sloped bevel quads face up and out. A corner that sits straight above its lower
        // corner gets no upward part.
        Quad(shape, OnPlane(lower[i], lowY), OnPlane(lower[j], lowY), OnPlane(upper[j], highY), OnPlane(upper[i], highY),
             outside + Vector3f(0, highY > lowY && upper[i] != lower[i] ? 1.0f : 0.0f, 0), uv);
        along += length;
    }
}

bool GenerateExtrude(const Json& params, Json& fields, std::string* error)
{
    std::vector<Vector2f> outline;
    float height = 1, bevel = 0, uvScale = 1;
    bool bottom = true;
    MeshOptions options;
    // Reading stops at the first failure. NormalizeOutline runs last, once every other value has
    // been read.
    if (!CheckKeys(params, {"outline", "height", "bevel", "bottom", "uvScale"}, error) || !ReadOptions(params, options, error) ||
        !ReadPoints2(params, "outline", 3, outline, error) || !ReadPositive(params, "height", height, error) ||
        !ReadNonNegative(params, "bevel", bevel, error) || !ReadOptionalFlag(params, "bottom", bottom, error) ||
        !ReadPositive(params, "uvScale", uvScale, error) || !NormalizeOutline(outline, "outline", error))
        return false;
    // The straight walls rise to height - bevel, so a bevel as tall as the part would leave no
    // straight wall.
    if (bevel >= height)
        return Fail(error, "\"bevel\" must be less than \"height\"");
    ShapeBuilder shape;
    // The bevel ring rises `bevel` over an inward run of `bevel`, which gives the 45-degree cut.
    const std::vector<Vector2f> top = bevel > 0 ? Inset(outline, bevel) : outline;
    // An inset wider than the outline folds the ring over; it is rejected when the inset ring's
    // area is zero or negative.
    if (bevel > 0 && SignedArea(top) <= 0)
        return Fail(error, "\"bevel\" is wider than the outline");
    float along = 0;
    Walls(shape, outline, 0, outline, height - bevel, true, uvScale, along);
    if (bevel > 0)
    {
        // The bevel walls start their texture at u = 0 again.
        along = 0;
        Walls(shape, outline, height - bevel, top, height, true, uvScale, along);
    }
    // The top cap closes the inset ring when there is a bevel. The bottom is closed only when
    // "bottom" is true.
    if (!Cap(shape, top, height, true, uvScale, error) || (bottom && !Cap(shape, outline, 0, false, uvScale, error)))
        return false;
    return ShapeToFields(shape, options, fields, error);
}

bool GenerateLathe(const Json& params, Json& fields, std::string* error)
{
    std::vector<Vector2f> profile;
    int segments = 24;
    MeshOptions options;
    if (!CheckKeys(params, {"profile", "segments"}, error) || !ReadOptions(params, options, error) ||
        !ReadPoints2(params, "profile", 2, profile, error) || !ReadCount(params, "segments", 3, 256, segments, error))
        return false;
    // Profile x is a radius and y a height, so a negative x is rejected.
    for (const Vector2f& p : profile)
        if (p.x < 0)
            return Fail(error, "\"profile\" radii must be at least 0");
    ShapeBuilder shape;
    float along = 0, total = 0;
    // The total profile length spreads v from 0 at the first profile point to 1 at the last.
    for (size_t k = 0; k + 1 < profile.size(); ++k)
        total += Magnitude(profile[k + 1] - profile[k]);
    for (size_t k = 0; k + 1 < profile.size(); ++k)
    {
        const Vector2f a = profile[k], b = profile[k + 1];
        const Vector2f d = b - a;
        const float length = Magnitude(d);
        // A zero-length step is skipped and adds nothing to `along`.
        if (length < 1e-6f)
            continue;
        // Outside is to the right of a profile running upwards.
        const Vector2f n2(d.y / length, -d.x / length);
        // Each profile segment gets its own two rings, so the normal changes sharply between
        // segments.
        const UInt32 first = UInt32(shape.positions.size());
        for (int row = 0; row < 2; ++row)
        {
            const Vector2f p = row == 0 ? a : b;
            const float v = (along + (row ? length : 0)) / std::max(total, 1e-6f);
            // Each ring has segments + 1 vertices, and the last repeats the first position with u
            // = 1 so the texture seam closes. With 4 segments the angles are 0, 90, 180, 270 and 0
            // degrees, with u at 0, 0.25, 0.5, 0.75 and 1.
            for (int j = 0; j <= segments; ++j)
            {
                const double phi = 2 * kPi * (j % segments) / segments;
                const float c = float(std::cos(phi)), s = float(std::sin(phi));
                // The 2D outside normal and the profile direction are rotated about the y axis by
                // the same angle as the position.
                shape.Add(Vector3f(p.x * c, p.y, p.x * s), Vector3f(n2.x * c, n2.y, n2.x * s),
                          Vector2f(float(j) / segments, v), Vector3f(-s, 0, c), NormalizeOrZero(Vector3f(d.x * c, d.y, d.x * s)));
            }
        }
        // The two rings of segments + 1 vertices just added, starting at `first`, are handed to
        // GridTriangles as a grid.
        shape.GridTriangles(first, 2, segments);
        along += length;
    }
    return ShapeToFields(shape, options, fields, error);
}

bool GenerateBox(const Json& params, Json& fields, std::string* error)
{
    float size[3] = {1, 1, 1}, uvScale = 1;
    MeshOptions options;
    if (!CheckKeys(params, {"size", "uvScale"}, error) || !ReadOptions(params, options, error) ||
        !ReadSizes(params, "size", 3, size, error) || !ReadPositive(params, "uvScale", uvScale, error))
        return false;
    // The outline is centred on the origin, and the walls and caps span y from -size/2 to size/2.
    const float hx = size[0] / 2, hz = size[2] / 2;
    const std::vector<Vector2f> outline = {{-hx, -hz}, {hx, -hz}, {hx, hz}, {-hx, hz}};
    ShapeBuilder shape;
    float along = 0;
    // UVs stay in world units times uvScale, so the tiling does not stretch with the box's size.
    Walls(shape, outline, -size[1] / 2, outline, size[1] / 2, true, uvScale, along);
    if (!Cap(shape, outline, size[1] / 2, true, uvScale, error) || !Cap(shape, outline, -size[1] / 2, false, uvScale, error))
        return false;
    return ShapeToFields(shape, options, fields, error);
}

bool GenerateTile(const Json& params, Json& fields, std::string* error)
{
    float size[2] = {1, 1}, repeat[2] = {1, 1};
    MeshOptions options;
    if (!CheckKeys(params, {"size", "repeat"}, error) || !ReadOptions(params, options, error) ||
        !ReadSizes(params, "size", 2, size, error) || !ReadSizes(params, "repeat", 2, repeat, error))
        return false;
    ShapeBuilder shape;
    // "repeat" sets how far the UVs run across the single quad; a value of 1 shows the texture
    // once.
    const Vector2f uv[4] = {{0, 0}, {repeat[0], 0}, {repeat[0], repeat[1]}, {0, repeat[1]}};
    const float hx = size[0] / 2, hz = size[1] / 2;
    Quad(shape, Vector3f(-hx, 0, -hz), Vector3f(hx, 0, -hz), Vector3f(hx, 0, hz), Vector3f(-hx, 0, hz), Vector3f(0, 1, 0), uv);
    return ShapeToFields(shape, options, fields, error);
}

bool GenerateTube(const Json& params, Json& fields, std::string* error)
{
    float radius = 0.1f;
    int segments = 12;
    bool caps = true;
    MeshOptions options;
    if (!CheckKeys(params, {"path", "radius", "segments", "caps"}, error) || !ReadOptions(params, options, error) ||
        !ReadPositive(params, "radius", radius, error) || !ReadCount(params, "segments", 3, 128, segments, error) ||
        !ReadOptionalFlag(params, "caps", caps, error))
        return false;
    const char* usage = "\"path\" must be an array of at least 2 distinct [x, y, z] points";
    // Path points are checked here rather than in ReadPoints2, which reads only pairs.
    if (!params.contains("path") || !params["path"].is_array() || params["path"].size() < 2 || params["path"].size() > kMaxCorners)
        return Fail(error, usage);
    std::vector<Vector3f> path;
    for (const Json& p : params["path"])
    {
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
            return Fail(error, usage);
        const Vector3f point(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
        // A point within 1e-6 of the last kept point is dropped. The size test after the loop
        // checks the count that remains.
        if (path.empty() || Magnitude(point - path.back()) > 1e-6f)
            path.push_back(point);
    }
    if (path.size() < 2)
        return Fail(error, usage);
    // Frames carried along the path without twisting (parallel transport).
    std::vector<Vector3f> tangents(path.size());
    // Interior tangents use the neighbours on both sides, and each end tangent uses the one
    // segment at that end.
    for (size_t i = 0; i < path.size(); ++i)
        tangents[i] = NormalizeOrZero(path[std::min(i + 1, path.size() - 1)] - path[i == 0 ? 0 : i - 1]);
    // The first frame's side is perpendicular to the tangent and to world up; for a nearly
    // vertical start it uses world x instead.
    Vector3f side = Cross(tangents[0], Vector3f(0, 1, 0));
    if (Magnitude(side) < 1e-3f)
        side = Cross(tangents[0], Vector3f(1, 0, 0));
    side = NormalizeOrZero(side);
    ShapeBuilder shape;
    float along = 0;
    std::vector<Vector3f> sides(path.size());
    // The rim of ring i at corner j: the cap rings repeat these positions exactly, so the tube is closed.
    const auto rim = [&](size_t i, int j) {
        const double phi = 2 * kPi * (j % segments) / segments;
        return sides[i] * float(std::cos(phi)) + Cross(tangents[i], sides[i]) * float(std::sin(phi));
    };
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (i > 0)
        {
            // Removing the side's part along the new tangent and renormalizing carries the frame
            // forward without spin about the path.
            side = NormalizeOrZero(side - tangents[i] * Dot(side, tangents[i]));
            along += Magnitude(path[i] - path[i - 1]);
        }
        sides[i] = side;
        for (int j = 0; j <= segments; ++j)
        {
            const Vector3f normal = rim(i, j);
            // u goes round the ring, and v is the distance along the path in world units, not
            // normalized.
            shape.Add(path[i] + normal * radius, normal, Vector2f(float(j) / segments, along), Cross(tangents[i], normal), tangents[i]);
        }
    }
    // There are path.size() rings of segments + 1 vertices, laid out in order from index 0.
    shape.GridTriangles(0, int(path.size()), segments);
    if (caps)
        for (int end = 0; end < 2; ++end)
        {
            const size_t i = end == 0 ? 0 : path.size() - 1;
            // The start cap faces back along the path, and the end cap faces forward.
            const Vector3f normal = tangents[i] * (end == 0 ? -1.0f : 1.0f);
            const Vector3f up = Cross(tangents[i], sides[i]);
            // Add returns the centre's index, and the rim vertices follow it from centre + 1
            // onwards. They repeat the ring positions but take the cap's flat normal and a planar
            // UV.
            const UInt32 centre = shape.Add(path[i], normal, Vector2f(0.5f, 0.5f), sides[i], up);
            for (int j = 0; j < segments; ++j)
            {
                const Vector3f out = rim(i, j);
                shape.Add(path[i] + out * radius, normal, Vector2f(0.5f + 0.5f * Dot(out, sides[i]), 0.5f + 0.5f * Dot(out, up)),
                          sides[i], up);
            }
            // A fan from the centre; the modulo closes it from the last rim vertex back to the
            // first.
            for (int j = 0; j < segments; ++j)
                shape.Triangle(centre, centre + 1 + UInt32(j), centre + 1 + UInt32((j + 1) % segments));
        }
    return ShapeToFields(shape, options, fields, error);
}

bool GenerateProfileMesh(const Json& params, Json& fields, std::string* error)
{
    std::vector<Vector2f> profile, uv;
    MeshOptions options;
    if (!CheckKeys(params, {"profile", "uv"}, error) || !ReadOptions(params, options, error) ||
        !ReadPoints2(params, "profile", 3, profile, error))
        return false;
    // Any failure here, including a wrong count, replaces ReadPoints2's message with this one.
    if (params.contains("uv") && (!ReadPoints2(params, "uv", 3, uv, error) || uv.size() != profile.size()))
        return Fail(error, "\"uv\" must give one [u, v] for every corner of \"profile\"");
    Vector2f low = profile[0], high = profile[0];
    for (const Vector2f& p : profile)
    {
        low = Vector2f(std::min(low.x, p.x), std::min(low.y, p.y));
        high = Vector2f(std::max(high.x, p.x), std::max(high.y, p.y));
    }
    // Default UVs place each corner within the profile's bounds, so (0, 0), (2, 0), (2, 1) give
    // (0, 0), (1, 0), (1, 1).
    if (uv.empty())
        for (const Vector2f& p : profile)
            uv.emplace_back((p.x - low.x) / std::max(high.x - low.x, 1e-6f), (p.y - low.y) / std::max(high.y - low.y, 1e-6f));
    // Normalization works on a copy, so the vertices keep the input order and stay paired with
    // their UVs.
    std::vector<Vector2f> ordered = profile;
    if (!NormalizeOutline(ordered, "profile", error))
        return false;
    // Dropping a repeat would shift the indices away from their UVs, so any shrinking is an error.
    if (ordered.size() != profile.size())
        return Fail(error, "\"profile\" repeats a corner");
    // For a clockwise input, NormalizeOutline reversed the copy, so ordered[k] is profile[last -
    // k], and the loop below maps each index back that way. With four corners, ordered[0] is
    // profile[3].
    const bool reversed = SignedArea(profile) < 0;
    std::vector<UInt32> triangles;
    if (!Triangulate(ordered, triangles))
        return Fail(error, "\"profile\" crosses itself");
    ShapeBuilder shape;
    for (size_t i = 0; i < profile.size(); ++i)
        shape.Add(Vector3f(profile[i].x, profile[i].y, 0), Vector3f(0, 0, -1), uv[i], Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    // Triangle winds each to face -z, the way the normals point.
    const UInt32 last = UInt32(profile.size() - 1);
    for (size_t t = 0; t < triangles.size(); t += 3)
    {
        UInt32 corner[3];
        for (int k = 0; k < 3; ++k)
            corner[k] = reversed ? last - triangles[t + size_t(k)] : triangles[t + size_t(k)];
        shape.Triangle(corner[0], corner[1], corner[2]);
    }
    return ShapeToFields(shape, options, fields, error);
}

bool GenerateTableOutline(const Json& params, Json& fields, std::string* error)
{
    float height = 1, thickness = 0.5f;
    int segments = 32;
    MeshOptions options;
    if (!CheckKeys(params, {"height", "thickness", "segments"}, error) || !ReadOptions(params, options, error) ||
        !ReadPositive(params, "height", height, error) || !ReadPositive(params, "thickness", thickness, error) ||
        !ReadCount(params, "segments", 4, 256, segments, error))
        return false;
    // The inner ring has the playfield outline's corners, `segments` per arc.
    const std::vector<Vector2f> inner = TableOutline(segments);
    // A negative distance makes Inset move the ring outwards by `thickness`.
    const std::vector<Vector2f> outer = Inset(inner, -thickness);
    ShapeBuilder shape;
    float along = 0;
    // The inner face looks into the playfield, the outer face away from it; the top joins them.
    Walls(shape, inner, 0, inner, height, false, 1, along);
    along = 0;
    Walls(shape, outer, 0, outer, height, true, 1, along);
    // Each edge gets a top quad and a bottom quad joining the two rings, facing +y and -y, with
    // UVs from 0 to 1 on each.
    for (size_t i = 0; i < inner.size(); ++i)
    {
        const size_t j = (i + 1) % inner.size();
        const Vector2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        Quad(shape, OnPlane(inner[i], height), OnPlane(inner[j], height), OnPlane(outer[j], height), OnPlane(outer[i], height),
             Vector3f(0, 1, 0), uv);
        Quad(shape, OnPlane(inner[i], 0), OnPlane(inner[j], 0), OnPlane(outer[j], 0), OnPlane(outer[i], 0), Vector3f(0, -1, 0), uv);
    }
    return ShapeToFields(shape, options, fields, error);
}
} // namespace

std::vector<Vector2f> TableOutline(int segmentsPerArc)
{
    const Vector2f topCentre(0, 12), bottomCentre(-1, -3);
    const float topRadius = 11, bottomRadius = 17, band = 11;
    std::vector<Vector2f> points;
    // The bottom arc meets the sides where x = +-11.
    const double rightAngle = std::atan2(-std::sqrt(bottomRadius * bottomRadius - (band + 1) * (band + 1)), band + 1);
    // Relative to the bottom centre at x = -1, the right side at x = 11 is 12 across and the left
    // side at x = -11 is 10 across, hence band + 1 and band - 1. Both angles take the negative
    // root, on the lower half of the circle.
    const double leftAngle = std::atan2(-std::sqrt(bottomRadius * bottomRadius - (band - 1) * (band - 1)), -(band - 1));
    // Right side up to the top arc, which it meets at its widest.
    points.emplace_back(band, bottomCentre.y + bottomRadius * float(std::sin(rightAngle)));
    // The first point is about (11, -15.04), since sqrt(289 - 144) is about 12.04. The top arc
    // then runs from angle 0 at (11, 12) to pi at (-11, 12) in segmentsPerArc + 1 points, so the
    // right side is the straight step between them.
    for (int i = 0; i <= segmentsPerArc; ++i)
    {
        const double a = kPi * i / segmentsPerArc;
        points.push_back(topCentre + Vector2f(float(std::cos(a)), float(std::sin(a))) * topRadius);
    }
    // Left side down to the bottom arc, then along its lowest part back to the right side.
    for (int i = 0; i < segmentsPerArc; ++i)
    {
        // The bottom arc goes from leftAngle up to rightAngle but stops one step short, since its
        // end is the first point. The outline has 2 * segmentsPerArc + 2 corners in all.
        const double a = leftAngle + (rightAngle - leftAngle) * i / segmentsPerArc;
        points.push_back(bottomCentre + Vector2f(float(std::cos(a)), float(std::sin(a))) * bottomRadius);
    }
    return points;
}

std::map<std::string, ContentGenerator> ShapeMeshGenerators()
{
    std::map<std::string, ContentGenerator> generators = {
        {"extrude", &GenerateExtrude}, {"lathe", &GenerateLathe}, {"box", &GenerateBox}, {"tile", &GenerateTile},
        {"tube", &GenerateTube}, {"profile-mesh", &GenerateProfileMesh}, {"table-outline", &GenerateTableOutline}};
    // Every name is passed to MarkGeneratorCached each time the map is built.
    for (const auto& entry : generators)
        MarkGeneratorCached(entry.first);
    return generators;
}
}
