/*
 * Gives a game object's mesh filter its mesh reference and keeps the object's mesh renderer
 * pointed at the same mesh. It also makes meshes owned by a particular object. InstantiateMesh
 * tags each mesh it makes with the owner's instance ID, and GetMeshOwner reads that tag back, so a
 * second request from the same owner gets the existing copy. GetMesh relies on this: the first
 * call swaps the filter's shared reference for its own copy through SetSharedMesh, which also
 * updates the renderer. The renderer is synced again after a load and whenever a component is
 * added.
 */
#include "Runtime/Filters/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// Makes a reset mesh tagged with the owner's instance ID, or 0 when there is no owner. Callers
// still run AwakeAfterLoad on it themselves.
Mesh* NewOwnedMesh(Object* owner)
{
    Mesh* mesh = CreateObject<Mesh>(&QuarnDefaultAllocator);
    mesh->Reset();
    mesh->SetInstantiatedFor(owner ? owner->GetInstanceID() : 0);
    return mesh;
}

// Field by field, so a compressed source does not make a quantised copy.
void CopyMeshData(const Mesh& source, Mesh& destination)
{
    destination.m_MeshUsageFlags = source.m_MeshUsageFlags;
    destination.m_Use16BitIndices = source.m_Use16BitIndices;
    destination.m_IndexBuffer = source.m_IndexBuffer;
    destination.m_SubMeshes = source.m_SubMeshes;
    destination.m_BindPose = source.m_BindPose;
    destination.m_Vertices = source.m_Vertices;
    destination.m_Skin = source.m_Skin;
    destination.m_UV = source.m_UV;
    destination.m_UV1 = source.m_UV1;
    destination.m_Colors = source.m_Colors;
    destination.m_Normals = source.m_Normals;
    destination.m_Tangents = source.m_Tangents;
    destination.m_LocalAABB = source.m_LocalAABB;
    destination.m_CollisionVertexCount = source.m_CollisionVertexCount;
    destination.m_CollisionTriangles = source.m_CollisionTriangles;
    // The copy holds the source arrays exactly as they are, so it records no compression, whatever
    // the source had.
    destination.m_MeshCompression = 0;
}
} // namespace

InstanceID GetMeshOwner(const Mesh& mesh) { return mesh.GetInstantiatedFor(); }

Mesh* InstantiateMesh(Mesh* mesh, Object* owner)
{
    // A null owner gives ID 0, the same tag an untagged mesh reports. So with no owner, an
    // existing untagged mesh counts as already owned and comes back unchanged.
    const InstanceID ownerID = owner ? owner->GetInstanceID() : 0;
    if (!mesh)
    {
        Mesh* created = NewOwnedMesh(owner);
        if (owner)
            created->SetName(owner->GetName());
        created->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return created;
    }
    // The mesh is already this owner's copy. It is returned as is, so repeated requests do not
    // copy again.
    if (GetMeshOwner(*mesh) == ownerID)
        return mesh;
    Mesh* copy = NewOwnedMesh(owner);
    CopyMeshData(*mesh, *copy);
    // A source named "Rock" gives a copy named "Rock Instance".
    copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
    copy->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Both channel groups of the copy are flagged as changed after its awake.
    copy->SetChannelsDirty(Mesh::kVerticesDirty | Mesh::kIndicesDirty);
    return copy;
}

IMPLEMENT_CLASS_FULL(MeshFilter, nullptr, &MeshFilter::InitializeClass, nullptr)

void MeshFilter::InitializeClass()
{
    // A renderer added after the filter is handed the filter's mesh when the component arrives.
    REGISTER_MESSAGE_VOID(MeshFilter, kOnDidAddComponent, UpdateRendererMesh);
}

MeshFilter::MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

MeshFilter::~MeshFilter() = default;

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", 0x802);
}
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

void MeshFilter::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateRendererMesh();
}

Mesh* MeshFilter::GetSharedMesh() const
{
    return m_Mesh;
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    // Without a game object, only the reference changes.
    if (Quarn::GameObject* go = GetGameObjectPtr())
    {
        if (MeshRenderer* renderer = static_cast<MeshRenderer*>(go->GetComponentByClassID(ClassID(MeshRenderer))))
            renderer->SetSharedMesh(m_Mesh);
    }
}

void MeshFilter::SetMesh(Mesh* mesh)
{
    SetSharedMesh(PPtr<Mesh>(mesh));
}

Mesh* MeshFilter::GetMesh()
{
    Mesh* shared = m_Mesh;
    // With the filter as owner, this gives one of three results: the shared mesh when it is
    // already this filter's copy, a new copy of it otherwise, or a new empty mesh named after the
    // filter when there is no shared mesh.
    Mesh* own = InstantiateMesh(shared, this);
    // The reference is swapped only when a different mesh came back, so the renderer is not reset
    // on every call.
    if (own && m_Mesh.GetInstanceID() != own->GetInstanceID())
        SetSharedMesh(PPtr<Mesh>(own));
    return own;
}

void MeshFilter::UpdateRendererMesh()
{
    Quarn::GameObject* go = GetGameObjectPtr();
    if (!go)
        return;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(go->GetComponentByClassID(ClassID(MeshRenderer)));
    // The renderer is skipped when it already has the mesh, because its SetSharedMesh also
    // recomputes the bounds through TransformChanged.
    if (renderer && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
}
