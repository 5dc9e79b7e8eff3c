#pragma once
// A collider made from a mesh asset: the mesh's triangles, or their convex hull. The mesh is
// cooked for the kit with the transform's scale built in; the cooked mesh lives as long as the
// shape made from it.
#include "Runtime/Dynamics/Collider.h"

class Mesh;

class MeshCollider : public Collider
{
    REGISTER_DERIVED_CLASS(MeshCollider, Collider)
    DECLARE_OBJECT_SERIALIZE(MeshCollider)
public:
    MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MeshCollider() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    void CreateShape(Rigidbody* skip) override;
    void UpdateShapeScale() override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    void SetSmoothSphereCollisions(bool smooth);

    // The mesh's points and collision triangles as the kit gets them, scaled; false when the
    // mesh cannot be cooked (too few triangles, no points, counts or indices out of range).
    static bool GatherCookingData(const Mesh& mesh, const Matrix3x3& scale, std::vector<PhysicsKit::Vec3>& points,
                                  std::vector<uint32_t>& indices);

    void MeshDeleted();

private:
    void LeaveMeshUsers();

    bool m_SmoothSphereCollisions;
    bool m_Convex;
    PPtr<Mesh> m_Mesh;
    InstanceID m_BuiltMesh;
};
