/*
 * Builds physics-kit cookings of a mesh's collision triangles and hands them out. Cook gathers
 * scaled points and triangles and passes them to the kit. GetShared keeps one unscaled cooking per
 * kind in m_Shared (index 0 triangles, 1 convex). GetForCollider picks the shared one, a matching
 * live scaled one or a fresh cooking. Scaled cookings are held only weakly in m_Scaled, so they
 * live as long as the colliders using them.
 */
#include "Runtime/Filters/Mesh/CookedMeshCache.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Filters/Mesh/LodMesh.h"

namespace
{
// A bytewise compare with a default-constructed matrix, the value the unscaled cookings use; an
// entry of -0.0 does not match 0.0 here.
bool IsIdentity(const Matrix3x3& m)
{
    static const Matrix3x3 identity;
    return std::memcmp(m.m_Data, identity.m_Data, sizeof(m.m_Data)) == 0;
}

// Element-wise ==, so here -0.0 and 0.0 do match.
bool SameScale(const Matrix3x3& a, const Matrix3x3& b)
{
    for (int i = 0; i < 9; ++i)
        if (!(a.m_Data[i] == b.m_Data[i]))
            return false;
    return true;
}

// A negative determinant means the scale mirrors the mesh.
float Determinant(const Matrix3x3& m)
{
    return m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
           m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
           m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
}
} // namespace

bool CookedMeshCache::GatherCookingData(const Mesh& mesh, const Matrix3x3& scale, std::vector<PhysicsKit::Vec3>& points,
                                        std::vector<uint32_t>& indices)
{
    const std::vector<UInt32>& triangles = mesh.m_CollisionTriangles;
    const size_t vertexCount = mesh.m_Vertices.size();
    // The stored counts come from files: they are checked, never trusted.
    if (triangles.size() <= 2 || vertexCount == 0 || mesh.m_CollisionVertexCount < 0 ||
        (size_t)mesh.m_CollisionVertexCount > vertexCount)
        return false;
    // A stored count of 0 means every vertex is a collision point. Example: 200 vertices with a
    // count of 120 keep points 0 to 119, and any index of 120 or more refuses the mesh.
    const size_t used = mesh.m_CollisionVertexCount > 0 ? (size_t)mesh.m_CollisionVertexCount : vertexCount;
    for (UInt32 index : triangles)
        if (index >= used)
            return false;
    points.clear();
    points.reserve(used);
    for (size_t i = 0; i < used; ++i)
    {
        const Vector3f p = scale.MultiplyVector3(mesh.m_Vertices[i]);
        points.push_back(PhysicsKit::Vec3 {p.x, p.y, p.z});
    }
    // A trailing partial triangle is dropped: 7 indices keep 6.
    indices.assign(triangles.begin(), triangles.end() - (std::ptrdiff_t)(triangles.size() % 3));
    // Swapping the second and third corners reverses the winding: (0, 1, 2) becomes (0, 2, 1).
    if (Determinant(scale) < 0.0f)
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            std::swap(indices[i + 1], indices[i + 2]);
    if (indices.size() == 3)
        indices.insert(indices.end(), {indices[0], indices[1], indices[2]});
    return !indices.empty();
}

CookedMeshCache::CookedMeshPtr CookedMeshCache::Cook(const Mesh& mesh, bool convex, const Matrix3x3& scale)
{
    std::vector<PhysicsKit::Vec3> points;
    std::vector<uint32_t> indices;
    if (!GatherCookingData(mesh, scale, points, indices))
        return nullptr;
    return PhysicsKit::CookMesh(points.data(), points.size(), indices.data(), indices.size(), convex);
}

CookedMeshCache::CookedMeshPtr CookedMeshCache::GetShared(const Mesh& mesh, bool convex)
{
    // A null slot, including one left by a failed cooking, is cooked again on the next request.
    CookedMeshPtr& slot = m_Shared[convex ? 1 : 0];
    if (!slot)
        slot = Cook(mesh, convex, Matrix3x3());
    return slot;
}

CookedMeshCache::CookedMeshPtr CookedMeshCache::GetForCollider(const Mesh& mesh, bool convex, const Matrix3x3& scale, bool stale)
{
    // A stale mesh's cooking is neither looked up nor stored, so each such collider gets its own.
    if (stale)
        return Cook(mesh, convex, scale);
    if (IsIdentity(scale))
        return GetShared(mesh, convex);
    // Entries whose colliders all went are dropped as the list is searched.
    CookedMeshPtr found;
    m_Scaled.erase(std::remove_if(m_Scaled.begin(), m_Scaled.end(),
                                  [&](const ScaledEntry& e) {
                                      CookedMeshPtr held = e.mesh.lock();
                                      if (held && !found && e.convex == convex && SameScale(e.scale, scale))
                                          found = held;
                                      return !held;
                                  }),
                   m_Scaled.end());
    if (found)
        return found;
    CookedMeshPtr cooked = Cook(mesh, convex, scale);
    // Only a weak reference is kept; a later search drops the entry once every holder has let go.
    if (cooked)
        m_Scaled.push_back(ScaledEntry {convex, scale, cooked});
    return cooked;
}

void CookedMeshCache::CookSharedWhileLoading(const Mesh& mesh, int usageFlags)
{
    if (usageFlags & 4)
        m_Shared[0] = Cook(mesh, false, Matrix3x3());
    if (usageFlags & 2)
        m_Shared[1] = Cook(mesh, true, Matrix3x3());
}

bool CookedMeshCache::AnyCooked() const
{
    if (m_Shared[0] || m_Shared[1])
        return true;
    return std::any_of(m_Scaled.begin(), m_Scaled.end(), [](const ScaledEntry& e) { return !e.mesh.expired(); });
}

void CookedMeshCache::Release()
{
    m_Shared[0].reset();
    m_Shared[1].reset();
    m_Scaled.clear();
}
