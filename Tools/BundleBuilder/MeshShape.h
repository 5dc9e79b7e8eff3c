#pragma once
// The shape a mesh generator builds and the shared readers of mesh generator parameters.
#include <set>
#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Filters/Mesh/TransformVertex.h"
#include "Tools/BundleBuilder/TypeTreeJson.h"

namespace BundleTools
{
constexpr double kPi = 3.14159265358979323846;

// Positions, directions and texture coordinates of a shape, with its triangles per submesh.
struct ShapeBuilder
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv;
    std::vector<Vector4f> tangents;
    std::vector<std::vector<UInt32>> subMeshes = std::vector<std::vector<UInt32>>(1);

    // The tangent runs along +u; its w makes normal x tangent x w run along +v.
    UInt32 Add(const Vector3f& position, const Vector3f& normal, const Vector2f& texCoord, const Vector3f& uDirection,
               const Vector3f& vDirection)
    {
        positions.push_back(position);
        normals.push_back(normal);
        uv.push_back(texCoord);
        const float w = Dot(Cross(normal, uDirection), vDirection) < 0 ? -1.0f : 1.0f;
        tangents.push_back(Vector4f(uDirection.x, uDirection.y, uDirection.z, w));
        return UInt32(positions.size() - 1);
    }

    // Wound so that TriangleNormal points the way the corners' normals do; triangles with two
    // corners in one place (the poles) are left out.
    void Triangle(UInt32 a, UInt32 b, UInt32 c, size_t subMesh = 0)
    {
        const Vector3f& pa = positions[a];
        const Vector3f& pb = positions[b];
        const Vector3f& pc = positions[c];
        if (pa == pb || pa == pc || pb == pc)
            return;
        if (Dot(TriangleNormal(pa, pb, pc), normals[a] + normals[b] + normals[c]) < 0)
            std::swap(b, c);
        subMeshes[subMesh].insert(subMeshes[subMesh].end(), {a, b, c});
    }

    // Rows of columns + 1 vertices each, added in order from `first`, joined into quads.
    void GridTriangles(UInt32 first, int rows, int columns)
    {
        const UInt32 stride = UInt32(columns + 1);
        for (int i = 0; i + 1 < rows; ++i)
            for (int j = 0; j < columns; ++j)
            {
                const UInt32 a = first + UInt32(i) * stride + UInt32(j);
                Triangle(a, a + 1, a + stride);
                Triangle(a + 1, a + stride + 1, a + stride);
            }
    }
};

struct MeshOptions
{
    std::set<std::string> channels = {"normals", "uv", "tangents"};
    int compression = 0;
    std::string name;
    // Heights along y of a chain of bones, lowest first: each vertex follows the two bones around
    // its height, blended linearly (one bone below the first or above the last).
    std::vector<float> boneHeights;
    // "maxVertices": the budget a part's mesh must stay within (a table of a hundred parts combined
    // still fits 16-bit indices only if each stays small).
    size_t maxVertices = 65535;
};

// The keys every mesh generator takes besides its own (`keys`); false for any other.
bool CheckKeys(const Json& params, std::set<std::string> keys, std::string* error);
bool ReadOptions(const Json& params, MeshOptions& options, std::string* error);
bool ReadPositive(const Json& params, const char* key, float& value, std::string* error);
bool ReadCount(const Json& params, const char* key, int minimum, int maximum, int& value, std::string* error);
// The shape as a mesh's stored fields, through the mesh's own transfer.
bool ShapeToFields(const ShapeBuilder& shape, const MeshOptions& options, Json& fields, std::string* error);
}
