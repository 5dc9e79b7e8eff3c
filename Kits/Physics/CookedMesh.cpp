/*
 * CookMesh checks the caller's points and indices, copies them into a new CookedMesh and, for a
 * non-convex mesh, builds the library's triangle array, tree and inner-edge map over those copies.
 * The library array points straight into mesh->points and mesh->indices, so those vectors must not
 * change or reallocate after cooking.
 */
#include "Kits/Physics/CookedMesh.h"

namespace PhysicsKit
{
std::shared_ptr<CookedMesh> CookMesh(const Vec3* points, size_t pointCount, const uint32_t* indices, size_t indexCount, bool convex)
{
    // Refused: null arrays, no points, index counts that are not whole triangles, and point counts
    // beyond int range, since indices are stored as int.
    if (!points || !indices || pointCount == 0 || indexCount < 3 || indexCount % 3 != 0 || pointCount > 0x7FFFFFFF)
        return nullptr;
    auto mesh = std::make_shared<CookedMesh>();
    mesh->convex = convex;
    mesh->points.reserve(pointCount);
    for (size_t i = 0; i < pointCount; ++i)
    {
        // One non-finite point rejects the whole mesh; the partly filled mesh is released with its
        // shared pointer.
        if (!Finite(points[i]))
            return nullptr;
        mesh->points.push_back(ToBt(points[i]));
    }
    mesh->indices.reserve(indexCount);
    for (size_t i = 0; i < indexCount; ++i)
    {
        // Every index must name an existing point, so the library never reads past the vertex
        // array.
        if (indices[i] >= pointCount)
            return nullptr;
        mesh->indices.push_back((int)indices[i]);
    }
    // A convex mesh keeps only its copied points and indices: no triangle array, tree or edge map.
    if (convex)
        return mesh;
    btIndexedMesh part;
    part.m_numTriangles = (int)(indexCount / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    part.m_triangleIndexStride = 3 * (int)sizeof(int);
    part.m_numVertices = (int)pointCount;
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->points.data());
    part.m_vertexStride = (int)sizeof(btVector3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    mesh->array = std::make_unique<btTriangleIndexVertexArray>();
    mesh->array->addIndexedMesh(part, PHY_INTEGER);
    mesh->triangles = std::make_unique<btBvhTriangleMeshShape>(mesh->array.get(), true, true);
    // The edge map is made after the tree and handed to the triangle shape, so edges must live as
    // long as triangles, which the shared CookedMesh ensures.
    btGenerateInternalEdgeInfo(mesh->triangles.get(), &mesh->edges);
    return mesh;
}

size_t GetCookedTriangleCount(const CookedMesh& mesh) { return mesh.indices.size() / 3; }
} // namespace PhysicsKit
