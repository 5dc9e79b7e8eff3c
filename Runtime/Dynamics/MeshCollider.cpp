/*
 * Turns the referenced mesh into a kit shape and keeps that shape in step with the settings. A
 * change to the mesh reference, convexity or smoothing rebuilds the shape only while one exists
 * or, for the mesh, while the collider is active and enabled. m_BuiltMesh remembers which mesh the
 * current build used, so loading can skip a rebuild and the user list of that mesh can still be
 * left after m_Mesh has changed.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(MeshCollider)

MeshCollider::MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_SmoothSphereCollisions(false), m_Convex(false), m_BuiltMesh(0)
{
}

MeshCollider::~MeshCollider()
{
    ReleaseShape();
    LeaveMeshUsers();
}

void MeshCollider::InitializeClass()
{
    REGISTER_MESSAGE_VOID(MeshCollider, kOnDidModifyMeshDelete, MeshDeleted);
}

void MeshCollider::MeshDeleted()
{
    // The shape goes before the mesh's data does.
    ReleaseShape();
    LeaveMeshUsers();
    // Cleared so that a later load sees a different id and builds again.
    m_BuiltMesh = 0;
}

void MeshCollider::LeaveMeshUsers()
{
    Mesh::RemoveObjectUserIfAlive(m_BuiltMesh, *this);
}

void MeshCollider::Reset()
{
    Super::Reset();
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

void MeshCollider::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Builds only when the mesh reference differs from the one already built, so re-awaking with
    // unchanged data keeps the shape.
    if (IsActive() && GetEnabled() && m_Mesh.GetInstanceID() != m_BuiltMesh)
        CreateShape(nullptr);
}

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    // Same mesh with a live shape is a no-op, but the same mesh with no shape still rebuilds.
    if (mesh.GetInstanceID() == m_BuiltMesh && GetShape())
        return;
    m_Mesh = mesh;
    if (IsActive() && GetEnabled())
        CreateShape(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    m_Convex = convex;
    if (GetShape())
        CreateShape(nullptr);
}

void MeshCollider::SetSmoothSphereCollisions(bool smooth)
{
    m_SmoothSphereCollisions = smooth;
    if (GetShape())
        CreateShape(nullptr);
}

void MeshCollider::CreateShape(Rigidbody* skip)
{
    ReleaseShape();
    LeaveMeshUsers();
    Mesh* mesh = m_Mesh;
    // Recorded before cooking is tried, so a mesh whose cooking fails still counts as built and a
    // plain reload will not retry it.
    m_BuiltMesh = mesh ? mesh->GetInstanceID() : 0;
    if (!mesh)
        return;
    Transform* t = QueryComponent<Transform>();
    const Matrix3x3 scale = t ? t->GetWorldScale() : Matrix3x3();
    PhysicsKit::ShapeDesc desc;
    desc.type = m_Convex ? PhysicsKit::kShapeConvexMesh : PhysicsKit::kShapeTriangleMesh;
    desc.mesh = mesh->GetPhysicsMeshForCollider(m_Convex, scale);
    if (!desc.mesh)
        return;
    // Registered only once a cooked mesh exists; LeaveMeshUsers undoes it on the next rebuild or
    // on deletion.
    mesh->AddObjectUser(*this);
    FinishShape(desc, skip);
}

void MeshCollider::UpdateShapeScale()
{
    // Another scale needs another cooked mesh.
    if (GetShape())
        CreateShape(nullptr);
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions", 0);
    transfer.Transfer(m_Convex, "m_Convex", 0);
    // Aligns after the two bools so that the mesh reference starts on a word boundary in the
    // stream.
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)
