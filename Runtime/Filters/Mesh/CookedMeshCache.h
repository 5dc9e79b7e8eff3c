#pragma once
// The physics kit's meshes cooked from one mesh's collision triangles. The unscaled triangle mesh
// and convex hull are kept for the mesh's whole life (cooked on first request, or on the loading
// thread for meshes marked for it); scaled cookings are shared by every collider of the same scale
// while any of them holds one. A cooked mesh lives as long as the last shape made from it.
#include <memory>
#include <vector>

#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/Math/Matrix3x3.h"

class Mesh;

class CookedMeshCache
{
public:
    using CookedMeshPtr = std::shared_ptr<PhysicsKit::CookedMesh>;

    // The mesh's points, scaled, and its collision triangles as the kit gets them; false when the
    // mesh cannot be cooked (fewer than one triangle, no points, counts or indices out of range).
    // A mirroring scale reverses each triangle so that its front stays the same side of the
    // surface, and a lone triangle is given twice.
    static bool GatherCookingData(const Mesh& mesh, const Matrix3x3& scale, std::vector<PhysicsKit::Vec3>& points,
                                  std::vector<uint32_t>& indices);
    // A new cooking owned by the caller; null when the mesh cannot be cooked. Touches no kit
    // state, so the loading thread may call it.
    static CookedMeshPtr Cook(const Mesh& mesh, bool convex, const Matrix3x3& scale);

    // The unscaled cooking kept for the mesh's life; a failed cooking is tried again next time.
    CookedMeshPtr GetShared(const Mesh& mesh, bool convex);
    bool HasShared(bool convex) const { return m_Shared[convex ? 1 : 0] != nullptr; }
    // What a collider of this scale uses: the shared cooking of that scale, or its own once the
    // mesh's geometry changed after something was cooked (stale).
    CookedMeshPtr GetForCollider(const Mesh& mesh, bool convex, const Matrix3x3& scale, bool stale);
    // Loading thread: the shared cookings the mesh's usage flags ask for (2 convex, 4 triangles).
    void CookSharedWhileLoading(const Mesh& mesh, int usageFlags);
    // Whether any cooking of this cache is still in use or kept.
    bool AnyCooked() const;
    // The mesh goes: the kept cookings are dropped (shapes still holding one keep it).
    void Release();

private:
    struct ScaledEntry
    {
        bool convex;
        Matrix3x3 scale;
        std::weak_ptr<PhysicsKit::CookedMesh> mesh;
    };
    CookedMeshPtr m_Shared[2];
    std::vector<ScaledEntry> m_Scaled;
};
