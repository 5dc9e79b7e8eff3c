#pragma once
// A collider made from a mesh asset: the mesh's triangles, or their convex hull, cooked for the
// kit with the transform's scale built in. Colliders of one mesh and one scale share a cooking,
// which the mesh keeps; it lives as long as the last shape made from it.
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

    void MeshDeleted();

private:
    void LeaveMeshUsers();

    bool m_SmoothSphereCollisions;
    bool m_Convex;
    PPtr<Mesh> m_Mesh;
    InstanceID m_BuiltMesh;
};
