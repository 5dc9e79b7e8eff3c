/*
 * Turns mesh generator params into a mesh's stored fields. Each generator validates its keys with
 * CheckKeys, reads the shared options with ReadOptions, and reads its own values with
 * ReadPositive, ReadCount or ReadComponents. It then fills a ShapeBuilder with vertices and
 * triangles and passes it to ShapeToFields. ShapeToFields copies the chosen channels into a
 * scratch engine Mesh and adds an optional bone chain. It serialises the mesh through its own
 * transfer and decodes the bytes back into JSON, using a codec that refuses references.
 * MeshContentGenerators registers the generators by name.
 */
#include "Tools/BundleBuilder/MeshSources.h"
#include "Tools/BundleBuilder/MeshShape.h"
#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <tiny_obj_loader.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/TransformVertex.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeDescription.h"

namespace BundleTools
{
namespace
{
// This is the largest vertex count a 16-bit index can reach. It is both the hard limit in
// ShapeToFields and the highest "maxVertices" that ReadOptions accepts.
constexpr size_t kMaxVertices = 65535;

} // namespace

// keys is taken by value, so adding the shared option keys leaves the caller's set untouched.
bool CheckKeys(const Json& params, std::set<std::string> keys, std::string* error)
{
    if (!params.is_object())
        return Fail(error, "params must be an object");
    keys.insert({"channels", "compression", "name", "bones", "maxVertices"});
    for (auto it = params.begin(); it != params.end(); ++it)
        if (!keys.count(it.key()))
            return Fail(error, "unknown key \"" + it.key() + "\"");
    return true;
}

// Each option keeps its default when its key is absent. A given "channels" replaces the default
// set entirely, so [] leaves no optional channel, and repeated names collapse in the set.
bool ReadOptions(const Json& params, MeshOptions& options, std::string* error)
{
    if (params.contains("channels"))
    {
        static const std::set<std::string> known = {"normals", "uv", "uv2", "tangents", "colors"};
        const Json& list = params["channels"];
        if (!list.is_array())
            return Fail(error, "\"channels\" must be an array of channel names");
        options.channels.clear();
        for (const Json& channel : list)
        {
            if (!channel.is_string() || !known.count(channel.get<std::string>()))
                return Fail(error, "\"channels\" names an unknown channel " + channel.dump() +
                                       " (normals, uv, uv2, tangents, colors)");
            options.channels.insert(channel.get<std::string>());
        }
    }
    if (params.contains("compression"))
    {
        if (!params["compression"].is_number_integer() || params["compression"].get<int>() < 0 ||
            params["compression"].get<int>() > 3)
            return Fail(error, "\"compression\" must be an integer from 0 to 3");
        options.compression = params["compression"].get<int>();
    }
    if (params.contains("maxVertices"))
    {
        int budget = 0;
        if (!ReadCount(params, "maxVertices", 1, int(kMaxVertices), budget, error))
            return false;
        options.maxVertices = size_t(budget);
    }
    if (params.contains("name"))
    {
        if (!params["name"].is_string())
            return Fail(error, "\"name\" must be a string");
        options.name = params["name"].get<std::string>();
    }
    // Heights must rise strictly. For example, [0, 1, 1] fails at the third value, and [] fails as
    // empty.
    if (params.contains("bones"))
    {
        const Json& list = params["bones"];
        if (!list.is_array() || list.empty())
            return Fail(error, "\"bones\" must be a non-empty array of heights, lowest first");
        for (const Json& height : list)
        {
            if (!height.is_number() || (!options.boneHeights.empty() && height.get<float>() <= options.boneHeights.back()))
                return Fail(error, "\"bones\" must be a non-empty array of heights, lowest first");
            options.boneHeights.push_back(height.get<float>());
        }
    }
    return true;
}

// Each vertex between two bone heights follows both, weighted by how near it is to each; the bind
// pose of a bone standing at height h is the move by -h.
static void AddBoneChain(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<float>& heights)
{
    // One influence per vertex. below ends at the last height that is not above y, found by a
    // linear scan.
    std::vector<BoneInfluence> skin(positions.size());
    for (size_t v = 0; v < positions.size(); ++v)
    {
        const float y = positions[v].y;
        BoneInfluence& influence = skin[v];
        size_t below = 0;
        while (below + 1 < heights.size() && heights[below + 1] <= y)
            ++below;
        // With heights [0, 1, 2], y = 3 gives below = 2 and full weight on bone 2. y = -1 gives
        // full weight on bone 0. A single height always gives full weight on bone 0.
        if (below + 1 == heights.size() || y <= heights[0])
        {
            influence.weight[0] = 1;
            influence.boneIndex[0] = SInt32(y <= heights[0] ? 0 : below);
            continue;
        }
        // heights[below] <= y < heights[below + 1], so t lies in [0, 1), and the strictly rising
        // heights keep the divisor non-zero. For example, y = 1.5 between heights 1 and 2 gives t
        // = 0.5, so each of bones 1 and 2 gets weight 0.5.
        const float t = (y - heights[below]) / (heights[below + 1] - heights[below]);
        influence.weight[0] = 1 - t;
        influence.weight[1] = t;
        influence.boneIndex[0] = SInt32(below);
        influence.boneIndex[1] = SInt32(below + 1);
    }
    std::vector<Matrix4x4f> bindPoses(heights.size());
    for (size_t b = 0; b < heights.size(); ++b)
        bindPoses[b].SetTranslate(Vector3f(0, -heights[b], 0));
    mesh.SetBoneWeights(skin.data(), skin.size());
    mesh.SetBindposes(bindPoses.data(), bindPoses.size());
}

bool ReadPositive(const Json& params, const char* key, float& value, std::string* error)
{
    if (!params.contains(key))
        return true;
    // Checked as a double before narrowing to float. Zero, negatives and infinity fail, and NaN
    // fails because the > 0 comparison is false for it. An absent key leaves value at the caller's
    // default.
    if (!params[key].is_number() || !(params[key].get<double>() > 0) || !std::isfinite(params[key].get<double>()))
        return Fail(error, std::string("\"") + key + "\" must be a positive number");
    value = params[key].get<float>();
    return true;
}

bool ReadCount(const Json& params, const char* key, int minimum, int maximum, int& value, std::string* error)
{
    if (!params.contains(key))
        return true;
    // Compared as int64_t, so an integer outside int's range is rejected before get<int> narrows
    // it.
    if (!params[key].is_number_integer() || params[key].get<int64_t>() < minimum || params[key].get<int64_t>() > maximum)
        return Fail(error, std::string("\"") + key + "\" must be an integer from " + std::to_string(minimum) + " to " +
                               std::to_string(maximum));
    value = params[key].get<int>();
    return true;
}

// One number for every component, or an array of exactly `count` numbers.
template<class Read>
bool ReadComponents(const Json& params, const char* key, int count, Read read, std::string* error)
{
    if (!params.contains(key))
        return true;
    const Json& value = params[key];
    if (value.is_array() && int(value.size()) != count)
        return Fail(error, std::string("\"") + key + "\" must be one value or " + std::to_string(count) + " values");
    for (int c = 0; c < count; ++c)
    {
        // Each component is wrapped as {key: value} so the single-value readers can be reused, and
        // their messages name the key. For a cube, "size": 2 reads 2 three times, while "size":
        // [1, 2] fails the count check.
        Json single = {{key, value.is_array() ? value[c] : value}};
        if (!read(single, c))
            return false;
    }
    return true;
}

namespace
{
// Meshes serialise no object references, so decoding yields null and any attempt to encode one
// fails.
class NoReferences : public ReferenceCodec
{
public:
    Json DecodeReference(SInt32, SInt32) override { return nullptr; }
    bool EncodeReference(const Json&, const std::string&, SInt32&, SInt32&, std::string* error) override
    {
        return Fail(error, "meshes hold no references");
    }
};

// Deletes the scratch mesh however the generator leaves.
struct ScratchMesh
{
    // Created and reset on construction, and deleted in the destructor, so every return path of
    // ShapeToFields releases the mesh.
    Mesh* mesh = CreateObject<Mesh>();
    ScratchMesh() { mesh->Reset(); }
    ~ScratchMesh() { DeleteObject(mesh); }
};
} // namespace

// The shape as a mesh's stored fields, written through the mesh's own transfer (which also does
// the quantising of compressed levels).
bool ShapeToFields(const ShapeBuilder& shape, const MeshOptions& options, Json& fields, std::string* error)
{
    // The 65535 limit is checked first, then the smaller per-source budget, so the message names
    // whichever limit is crossed.
    if (shape.positions.size() > kMaxVertices)
        return Fail(error, "the mesh would have " + std::to_string(shape.positions.size()) +
                               " vertices; 16-bit indices reach 65535");
    if (shape.positions.size() > options.maxVertices)
        return Fail(error, "the mesh would have " + std::to_string(shape.positions.size()) + " vertices, over its budget of " +
                               std::to_string(options.maxVertices) + " (\"maxVertices\")");
    ScratchMesh scratch;
    Mesh& mesh = *scratch.mesh;
    mesh.SetName(options.name.c_str());
    // ShapeBuilder::Add fills positions, normals, uv and tangents together, so each channel set
    // below has one entry per vertex. The OBJ reader keeps the same rule.
    mesh.SetVertices(shape.positions.data(), shape.positions.size());
    const size_t count = shape.positions.size();
    if (options.channels.count("normals"))
        mesh.SetNormals(shape.normals.data(), shape.normals.size());
    if (options.channels.count("tangents"))
        mesh.SetTangents(shape.tangents.data(), shape.tangents.size());
    if (options.channels.count("uv"))
        mesh.SetUV(shape.uv.data(), shape.uv.size());
    // "uv2" reuses the same texture coordinates as "uv".
    if (options.channels.count("uv2"))
        mesh.SetUV2(shape.uv.data(), shape.uv.size());
    if (options.channels.count("colors"))
    {
        const std::vector<ColorRGBAf> white(count, ColorRGBAf(1, 1, 1, 1));
        mesh.SetColors(white.data(), white.size());
    }
    // The submesh count is set before any triangles are assigned to a submesh.
    mesh.SetSubMeshCount(shape.subMeshes.size());
    for (size_t s = 0; s < shape.subMeshes.size(); ++s)
        if (!mesh.SetTriangles(shape.subMeshes[s].data(), shape.subMeshes[s].size(), unsigned(s), false))
            return Fail(error, "submesh " + std::to_string(s) + " was refused by the mesh");
    // Bones are added after the triangles, and bounds are recomputed only once all vertex data is
    // in place.
    if (!options.boneHeights.empty())
        AddBoneChain(mesh, shape.positions, options.boneHeights);
    mesh.RecalculateBounds();
    mesh.m_MeshCompression = UInt8(options.compression);

    // The type tree and the bytes both come from the mesh's own transfer. The decoded fields
    // therefore carry exactly what the mesh writes, including the quantised data of a compression
    // level.
    TypeDescription tree;
    GenerateTypeDescription(mesh, tree, kReadWriteFromSerializedFile);
    const std::vector<UInt8> bytes = WriteObjectForMemory(mesh);
    NoReferences references;
    std::string decodeError;
    if (!DecodeObjectBytes(tree, bytes.data(), bytes.size(), references, fields, &decodeError))
        return Fail(error, "the mesh could not be written: " + decodeError);
    return true;
}

namespace
{
// Unit direction with y as the polar axis, where theta = 0 points to (0, 1, 0). At a pole the sine
// is forced to 0, so every vertex of that row lands on exactly the same point. Triangle can then
// drop the collapsed triangles by exact equality, which the floating-point sin(pi) alone would not
// allow.
Vector3f Polar(double theta, double phi, bool pole)
{
    const double s = pole ? 0.0 : std::sin(theta);
    return Vector3f(float(s * std::cos(phi)), float(std::cos(theta)), float(s * std::sin(phi)));
}

// One latitude row of a sphere-like surface: positions radius x direction, lifted by yOffset.
void AddLatitudeRow(ShapeBuilder& shape, double theta, bool pole, float radius, float yOffset, int segments,
                    float v)
{
    // Each row has segments + 1 vertices. u runs from 0 to 1 across them, while the last column's
    // position repeats the first.
    for (int j = 0; j <= segments; ++j)
    {
        // The seam's last column repeats the first exactly, so the surface has no crack there.
        const double phi = 2 * kPi * (j % segments) / segments;
        const Vector3f normal = Polar(theta, phi, pole);
        // around is the direction of growing phi, which is also the direction of growing u; up is
        // the direction towards the top pole, so v grows towards the top.
        const Vector3f around(float(-std::sin(phi)), 0, float(std::cos(phi)));
        // Up the surface, towards the top pole.
        const Vector3f up(float(-std::cos(theta) * std::cos(phi)), float(std::sin(theta)),
                          float(-std::cos(theta) * std::sin(phi)));
        shape.Add(normal * radius + Vector3f(0, yOffset, 0), normal, Vector2f(float(j) / segments, v), around, up);
    }
}

// Rows run from the top pole (theta 0, v = 1) to the bottom pole (v = 0). The defaults give 17 x
// 25 = 425 vertices and 768 grid triangles. Of those, 48 are dropped, one per quad in each of the
// two pole rows, leaving 720.
bool GenerateSphere(const Json& params, Json& fields, std::string* error)
{
    float radius = 0.5f;
    int segments = 24, rings = 16;
    MeshOptions options;
    if (!CheckKeys(params, {"radius", "segments", "rings"}, error) || !ReadOptions(params, options, error) ||
        !ReadPositive(params, "radius", radius, error) || !ReadCount(params, "segments", 3, 250, segments, error) ||
        !ReadCount(params, "rings", 2, 250, rings, error))
        return false;
    ShapeBuilder shape;
    for (int i = 0; i <= rings; ++i)
        AddLatitudeRow(shape, kPi * i / rings, i == 0 || i == rings, radius, 0, segments, 1.0f - float(i) / rings);
    shape.GridTriangles(0, rings + 1, segments);
    return ShapeToFields(shape, options, fields, error);
}

bool GenerateCapsule(const Json& params, Json& fields, std::string* error)
{
    float radius = 0.5f, height = 2.0f;
    int segments = 24, rings = 8;
    MeshOptions options;
    if (!CheckKeys(params, {"radius", "height", "segments", "rings"}, error) || !ReadOptions(params, options, error) ||
        !ReadPositive(params, "radius", radius, error) || !ReadPositive(params, "height", height, error) ||
        !ReadCount(params, "segments", 3, 250, segments, error) || !ReadCount(params, "rings", 1, 120, rings, error))
        return false;
    // The two hemispheres need at least the diameter. When height equals it, lift is 0, the two
    // equator rows coincide, and the middle quads are dropped as degenerate.
    if (height < 2 * radius)
        return Fail(error, "\"height\" must be at least twice the radius");
    // With the defaults, lift = 2 / 2 - 0.5 = 0.5, so the hemispheres' centres sit at y = 0.5 and
    // y = -0.5.
    const float lift = height / 2 - radius;
    ShapeBuilder shape;
    // The top cap's last row and the bottom cap's first row lie on the equator; the quads between
    // them are the straight middle.
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i <= rings; ++i)
        {
            const double theta = kPi / 2 * (half + double(i) / rings);
            const bool pole = (half == 0 && i == 0) || (half == 1 && i == rings);
            const float y = float(std::cos(theta)) * radius + (half == 0 ? lift : -lift);
            // v maps y from -height / 2 to height / 2 onto 0 to 1. The top pole, at y = 0.5 + 0.5
            // = 1 with the defaults, gets v = 1.
            AddLatitudeRow(shape, theta, pole, radius, half == 0 ? lift : -lift, segments, (y + height / 2) / height);
        }
    shape.GridTriangles(0, 2 * (rings + 1), segments);
    return ShapeToFields(shape, options, fields, error);
}

bool GenerateCylinder(const Json& params, Json& fields, std::string* error)
{
    float radius = 0.5f, height = 2.0f;
    int segments = 24;
    MeshOptions options;
    if (!CheckKeys(params, {"radius", "height", "segments"}, error) || !ReadOptions(params, options, error) ||
        !ReadPositive(params, "radius", radius, error) || !ReadPositive(params, "height", height, error) ||
        !ReadCount(params, "segments", 3, 1000, segments, error))
        return false;
    ShapeBuilder shape;
    // The side rows share no vertices with the caps, so the side keeps radial normals and the caps
    // keep flat ones. Row 0 is the top and has v = 1.
    for (int row = 0; row < 2; ++row)
    {
        const float y = row == 0 ? height / 2 : -height / 2;
        for (int j = 0; j <= segments; ++j)
        {
            const double phi = 2 * kPi * (j % segments) / segments;
            const Vector3f normal(float(std::cos(phi)), 0, float(std::sin(phi)));
            shape.Add(normal * radius + Vector3f(0, y, 0), normal, Vector2f(float(j) / segments, row == 0 ? 1.0f : 0.0f),
                      Vector3f(float(-std::sin(phi)), 0, float(std::cos(phi))), Vector3f(0, 1, 0));
        }
    }
    shape.GridTriangles(0, 2, segments);
    // Each cap is a centre vertex plus segments rim vertices. The rim wraps with (j + 1) %
    // segments, so it needs no repeated seam vertex, and Triangle fixes the winding from the cap's
    // normal.
    for (int cap = 0; cap < 2; ++cap)
    {
        const float y = cap == 0 ? height / 2 : -height / 2;
        const Vector3f normal(0, cap == 0 ? 1.0f : -1.0f, 0);
        const UInt32 centre = shape.Add(Vector3f(0, y, 0), normal, Vector2f(0.5f, 0.5f), Vector3f(1, 0, 0), Vector3f(0, 0, 1));
        for (int j = 0; j < segments; ++j)
        {
            const double phi = 2 * kPi * j / segments;
            const float c = float(std::cos(phi)), s = float(std::sin(phi));
            shape.Add(Vector3f(c * radius, y, s * radius), normal, Vector2f(0.5f + 0.5f * c, 0.5f + 0.5f * s),
                      Vector3f(1, 0, 0), Vector3f(0, 0, 1));
        }
        for (int j = 0; j < segments; ++j)
            shape.Triangle(centre, centre + 1 + UInt32(j), centre + 1 + UInt32((j + 1) % segments));
    }
    return ShapeToFields(shape, options, fields, error);
}

bool GenerateCube(const Json& params, Json& fields, std::string* error)
{
    float size[3] = {1, 1, 1};
    MeshOptions options;
    if (!CheckKeys(params, {"size"}, error) || !ReadOptions(params, options, error) ||
        !ReadComponents(params, "size", 3, [&](const Json& one, int c) { return ReadPositive(one, "size", size[c], error); },
                        error))
        return false;
    // There are 24 vertices, four per face, so each face carries its own normal and texture
    // coordinates.
    const Vector3f half(size[0] / 2, size[1] / 2, size[2] / 2);
    // Each face: its normal and the directions u and v of its texture coordinates.
    const Vector3f faces[6][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    ShapeBuilder shape;
    for (const auto& face : faces)
    {
        const Vector3f& n = face[0];
        const Vector3f& u = face[1];
        const Vector3f& v = face[2];
        UInt32 corner[4];
        for (int k = 0; k < 4; ++k)
        {
            // Bit 0 of k picks the sign along u and bit 1 the sign along v. On the first face, k =
            // 3 gives (n + u + v) x half = (half.x, half.y, -half.z), with uv (1, 1).
            const float su = (k & 1) ? 1.0f : -1.0f, sv = (k & 2) ? 1.0f : -1.0f;
            corner[k] = shape.Add(Scale(n + u * su + v * sv, half), n, Vector2f((su + 1) / 2, (sv + 1) / 2), u, v);
        }
        // Triangle reorders corners so each face winds towards its normal, whatever the order
        // given here.
        shape.Triangle(corner[0], corner[1], corner[2]);
        shape.Triangle(corner[1], corner[3], corner[2]);
    }
    return ShapeToFields(shape, options, fields, error);
}

bool GeneratePlane(const Json& params, Json& fields, std::string* error)
{
    float size[2] = {10, 10};
    int segments[2] = {10, 10};
    MeshOptions options;
    if (!CheckKeys(params, {"size", "segments"}, error) || !ReadOptions(params, options, error) ||
        !ReadComponents(params, "size", 2, [&](const Json& one, int c) { return ReadPositive(one, "size", size[c], error); },
                        error) ||
        !ReadComponents(params, "segments", 2,
                        [&](const Json& one, int c) { return ReadCount(one, "segments", 1, 250, segments[c], error); },
                        error))
        return false;
    ShapeBuilder shape;
    // The grid lies at y = 0, centred on the origin, with segments[0] columns along x and
    // segments[1] rows along z. The defaults give 11 x 11 = 121 vertices; the largest, 251 x 251 =
    // 63001, stays under 65535.
    for (int i = 0; i <= segments[1]; ++i)
        for (int j = 0; j <= segments[0]; ++j)
        {
            const float u = float(j) / segments[0], v = float(i) / segments[1];
            shape.Add(Vector3f((u - 0.5f) * size[0], 0, (v - 0.5f) * size[1]), Vector3f(0, 1, 0), Vector2f(u, v),
                      Vector3f(1, 0, 0), Vector3f(0, 0, 1));
        }
    shape.GridTriangles(0, segments[1] + 1, segments[0]);
    return ShapeToFields(shape, options, fields, error);
}
} // namespace

bool MeshFromObjFile(const std::string& contentFolder, const Json& params, Json& fields, std::string* error)
{
    MeshOptions options;
    // OBJ meshes default to normals and uv only. Tangents are refused because each vertex gets
    // only the placeholder (1, 0, 0, 1).
    options.channels = {"normals", "uv"};
    float scale = 1;
    if (!CheckKeys(params, {"file", "scale"}, error) || !ReadOptions(params, options, error) ||
        !ReadPositive(params, "scale", scale, error))
        return false;
    if (options.channels.count("tangents"))
        return Fail(error, "\"tangents\" are not made for OBJ files");
    if (!params.contains("file") || !params["file"].is_string() || params["file"].get<std::string>().empty())
        return Fail(error, "\"file\" must name an OBJ file below Content/");
    const std::string file = params["file"].get<std::string>();
    const std::filesystem::path relative(file);
    bool escapes = relative.is_absolute();
    for (const std::filesystem::path& part : relative)
        escapes = escapes || part == "..";
    if (escapes)
        return Fail(error, "\"file\" must stay inside Content/: " + file);
    const std::filesystem::path path = std::filesystem::path(contentFolder) / relative;

    tinyobj::ObjReaderConfig config;
    // The loader is asked to triangulate and to look for material files beside the OBJ. Any face
    // that still has other than three corners is rejected below.
    config.triangulate = true;
    config.vertex_color = false;
    config.mtl_search_path = path.parent_path().string();
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(path.string(), config))
        return Fail(error, "OBJ file \"" + file + "\" cannot be read: " + reader.Error());
    const tinyobj::attrib_t& attrib = reader.GetAttrib();

    // One output vertex per distinct (position, normal, texture coordinate) triple; one submesh per
    // material, in the order the materials first appear.
    ShapeBuilder shape;
    shape.subMeshes.clear();
    // A vertex is keyed by its position, normal and texcoord indices, with -1 for an absent one.
    // Corners that share all three indices reuse one output vertex.
    std::map<std::tuple<int, int, int>, UInt32> vertexOf;
    std::map<int, size_t> subMeshOf;
    bool missingNormals = false;
    for (const tinyobj::shape_t& part : reader.GetShapes())
    {
        const tinyobj::mesh_t& faces = part.mesh;
        size_t offset = 0;
        for (size_t f = 0; f < faces.num_face_vertices.size(); ++f)
        {
            const size_t corners = faces.num_face_vertices[f];
            if (corners != 3 || offset + 3 > faces.indices.size())
                return Fail(error, "OBJ file \"" + file + "\": face " + std::to_string(f) + " of \"" + part.name +
                                       "\" is not a triangle");
            // Faces without a material id are grouped under -1. Submesh order follows first
            // appearance, so materials seen as 2 then 0 become submeshes 0 and 1.
            const int material = f < faces.material_ids.size() ? faces.material_ids[f] : -1;
            auto group = subMeshOf.find(material);
            if (group == subMeshOf.end())
            {
                group = subMeshOf.emplace(material, shape.subMeshes.size()).first;
                shape.subMeshes.emplace_back();
            }
            UInt32 corner[3];
            for (int k = 0; k < 3; ++k)
            {
                const tinyobj::index_t& index = faces.indices[offset + k];
                const auto key = std::make_tuple(index.vertex_index, index.normal_index, index.texcoord_index);
                auto found = vertexOf.find(key);
                if (found == vertexOf.end())
                {
                    // Indices are bounds-checked against the loader's arrays before any element is
                    // read.
                    if (index.vertex_index < 0 || size_t(index.vertex_index) * 3 + 2 >= attrib.vertices.size() ||
                        (index.normal_index >= 0 && size_t(index.normal_index) * 3 + 2 >= attrib.normals.size()) ||
                        (index.texcoord_index >= 0 && size_t(index.texcoord_index) * 2 + 1 >= attrib.texcoords.size()))
                        return Fail(error, "OBJ file \"" + file + "\": face " + std::to_string(f) + " of \"" + part.name +
                                               "\" names a vertex the file does not have");
                    // The vertex limit is checked before adding, so the count never passes 65535.
                    if (shape.positions.size() >= kMaxVertices)
                        return Fail(error, "OBJ file \"" + file + "\" has more than 65535 distinct vertices");
                    const float* p = &attrib.vertices[size_t(index.vertex_index) * 3];
                    // Mirrored in x: the file is right-handed, the engine left-handed.
                    shape.positions.push_back(Vector3f(-p[0], p[1], p[2]) * scale);
                    if (index.normal_index >= 0)
                    {
                        const float* n = &attrib.normals[size_t(index.normal_index) * 3];
                        // Normals are mirrored like positions, and a zero-length normal stays zero
                        // instead of becoming non-finite.
                        shape.normals.push_back(NormalizeOrZero(Vector3f(-n[0], n[1], n[2])));
                    }
                    else
                    {
                        shape.normals.push_back(Vector3f(0, 0, 0));
                        missingNormals = true;
                    }
                    if (index.texcoord_index >= 0)
                    {
                        const float* t = &attrib.texcoords[size_t(index.texcoord_index) * 2];
                        shape.uv.push_back(Vector2f(t[0], t[1]));
                    }
                    else
                        shape.uv.push_back(Vector2f(0, 0));
                    shape.tangents.push_back(Vector4f(1, 0, 0, 1));
                    found = vertexOf.emplace(key, UInt32(shape.positions.size() - 1)).first;
                }
                corner[k] = found->second;
            }
            // The mirror turns the winding over; swapping two corners turns it back.
            shape.subMeshes[group->second].insert(shape.subMeshes[group->second].end(), {corner[0], corner[2], corner[1]});
            offset += 3;
        }
    }
    // A file with no faces adds no vertices, whatever positions it lists.
    if (shape.positions.empty())
        return Fail(error, "OBJ file \"" + file + "\" has no faces");
    // When any corner lacked a normal, the triangles of all submeshes are passed together so the
    // computed normals account for every face.
    if (missingNormals && options.channels.count("normals"))
    {
        std::vector<UInt32> all;
        for (const std::vector<UInt32>& subMesh : shape.subMeshes)
            all.insert(all.end(), subMesh.begin(), subMesh.end());
        CalculateNormals(shape.positions.data(), reinterpret_cast<const int32_t*>(all.data()),
                         int32_t(shape.positions.size()), int32_t(all.size() / 3), shape.normals.data());
    }
    return ShapeToFields(shape, options, fields, error);
}

// Builds a new map on each call. The OBJ entry looks up GeneratorContentFolder each time it runs,
// not when the map is built.
std::map<std::string, ContentGenerator> MeshContentGenerators()
{
    std::map<std::string, ContentGenerator> generators;
    generators["cube"] = &GenerateCube;
    generators["sphere"] = &GenerateSphere;
    generators["capsule"] = &GenerateCapsule;
    generators["cylinder"] = &GenerateCylinder;
    generators["plane"] = &GeneratePlane;
    generators["obj"] = [](const Json& params, Json& fields, std::string* error) {
        return MeshFromObjFile(GeneratorContentFolder(), params, fields, error);
    };
    return generators;
}
}
