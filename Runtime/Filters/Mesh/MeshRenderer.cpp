/*
 * Draws the mesh handed over by the mesh filter, one submesh at a time, and reports its bounds and
 * static-batch identity to the render loops. SetSharedMesh stores the reference, and
 * UpdateCachedMesh resolves it to m_CachedMesh, registering the renderer as a user of that mesh.
 * The message handlers registered at class start then react to bounds changes, edits and deletion
 * of that mesh. Transform and mesh changes only set the dirty flags. GetMeshUsedForRendering reads
 * the flags at draw time to decide whether to rebuild, reuse or drop the hidden scaled copy, which
 * is kept by instance ID and deleted with the renderer. The class also installs the hooks that
 * dynamic batching uses for every mesh renderer.
 */
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Mesh/MeshSubsetDrawing.h"

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_CLASS_FULL(MeshRenderer, nullptr, &MeshRenderer::InitializeClass, nullptr)

namespace
{
// The batcher hands over a plain array of 16 floats, which is copied into a matrix before setup.
void SetupBatchObjectMatrix(const float matrix[16], int transformType)
{
    Matrix4x4f world;
    std::memcpy(world.GetPtr(), matrix, sizeof(float) * 16);
    SetupObjectMatrix(world, transformType);
}
} // namespace

void MeshRenderer::InitializeClass()
{
    // The hooks are installed once for all mesh renderers, so batched draws go through
    // RenderMeshRendererBatch.
    DynamicBatchHooks hooks;
    hooks.setupObjectMatrix = &SetupBatchObjectMatrix;
    hooks.renderBatch = &RenderMeshRendererBatch;
    SetDynamicBatchHooks(hooks);
    REGISTER_MESSAGE(MeshRenderer, kOnTransformChanged, MeshTransformChanged, 0);
    REGISTER_MESSAGE_VOID(MeshRenderer, kOnDidModifyMeshBounds, MeshBoundsChanged);
    REGISTER_MESSAGE_VOID(MeshRenderer, kOnDidModifyMeshDelete, MeshDeleted);
    REGISTER_MESSAGE_VOID(MeshRenderer, kOnDidModifyMesh, MeshChanged);
}

MeshRenderer::MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode, kRendererMesh)
{
}

MeshRenderer::~MeshRenderer()
{
    // The scaled copy is deleted first, and then the renderer leaves the user list of the cached
    // mesh.
    DestroyScaledCopy();
    LeaveCachedMesh();
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

void MeshRenderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_SharedMesh = mesh;
    UpdateCachedMesh();
    // New bounds for the scene database.
    TransformChanged(0);
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_SharedMesh;
    // By instance ID: a mesh made where a deleted one was may have its address.
    const InstanceID meshID = mesh ? mesh->GetInstanceID() : 0;
    // Setting the mesh that is already cached changes nothing: the dirty flags and any scaled copy
    // are kept.
    if (meshID == m_CachedMeshID)
        return;
    // The old mesh is left first, so it stops sending its messages to this renderer.
    LeaveCachedMesh();
    m_CachedMesh = mesh;
    m_CachedMeshID = meshID;
    // A new mesh forces the next draw to decide afresh about a scaled copy.
    m_TransformDirty = m_MeshDirty = true;
    if (m_CachedMesh)
        m_CachedMesh->AddObjectUser(*this);
}

void MeshRenderer::LeaveCachedMesh()
{
    // The mesh is looked up by ID, so a mesh that has already been deleted is not touched.
    Mesh::RemoveObjectUserIfAlive(m_CachedMeshID, *this);
    m_CachedMesh = nullptr;
    m_CachedMeshID = 0;
}

void MeshRenderer::MeshTransformChanged(MessagePayload& payload)
{
    const int flags = payload.GetInt();
    TransformChanged(flags);
    // Only a scale change dirties the transform. A move or a rotation alone never rebuilds the
    // scaled copy.
    if (flags & kScaleChanged)
        m_TransformDirty = true;
}

void MeshRenderer::MeshBoundsChanged()
{
    TransformChanged(0);
}

void MeshRenderer::MeshDeleted()
{
    // The mesh is gone, so the fields are only cleared, without leaving its user list.
    m_CachedMesh = nullptr;
    m_CachedMeshID = 0;
}

void MeshRenderer::MeshChanged()
{
    // Both flags are set, so the next draw rebuilds the copy even when the scale is unchanged.
    m_MeshDirty = m_TransformDirty = true;
}

void MeshRenderer::DestroyScaledCopy()
{
    if (!m_Scaled)
        return;
    // The copy is found by instance ID. If it no longer exists, only the record is dropped.
    if (Object* copy = LookupObjectByInstanceID(m_Scaled->mesh))
        DeleteObject(copy);
    m_Scaled.reset();
}

Mesh* MeshRenderer::GetMeshUsedForRendering()
{
    if (!m_CachedMesh)
        return nullptr;
    Mesh* scaled = m_Scaled ? PPtr<Mesh>::FromInstanceID(m_Scaled->mesh).Dereference() : nullptr;
    // When nothing is dirty, or when subset indices are set (the statically batched case, see
    // GetStaticBatchIndex), nothing is rebuilt: any existing copy is drawn, else the cached mesh.
    if (!m_TransformDirty || !m_SubsetIndices.empty())
        return scaled ? scaled : m_CachedMesh;
    // The flag is cleared up front, so one transform change causes at most one rebuild.
    m_TransformDirty = false;
    Matrix4x4f scaleMatrix;
    const int type = GetTransform().GetWorldScaleMatrixIfNonUniform(scaleMatrix);
    // Without a non-uniform scale, the device scales the plain mesh, so any copy is dropped.
    if (!(type & kNonUniformScaleTransform))
    {
        DestroyScaledCopy();
        m_MeshDirty = false;
        return m_CachedMesh;
    }
    // The copy is reused when its scale matches within 0.00001 per element and the source mesh has
    // not changed.
    if (scaled && ApproximatelyEqual(scaleMatrix, m_Scaled->matrix, 0.00001f) && !m_MeshDirty)
        return scaled;
    if (!scaled)
    {
        scaled = CreateObject<Mesh>(&QuarnDefaultAllocator);
        scaled->Reset();
        scaled->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        scaled->SetHideFlags(13);
        // The record can outlive its mesh when the copy was deleted elsewhere. In that case the
        // record is kept and the new mesh's ID is stored in it.
        if (!m_Scaled)
            m_Scaled = std::make_unique<ScaledMesh>();
        m_Scaled->mesh = scaled->GetInstanceID();
    }
    m_MeshDirty = false;
    m_Scaled->matrix = scaleMatrix;
    // The copy is rebuilt from the cached mesh with the scale baked into its data.
    TransformMeshInto(*m_CachedMesh, scaleMatrix, *scaled);
    return scaled;
}

void MeshRenderer::Render(int subsetIndex, const VertexChannelBindings& bindings)
{
    if (Mesh* mesh = GetMeshUsedForRendering())
        DrawMeshSubset(bindings, *mesh, subsetIndex);
}

void MeshRenderer::GetLocalAABB(AABB& outBounds)
{
    Mesh* mesh = m_CachedMesh;
    // With no mesh, or a mesh without submeshes, the bounds are an empty box at the origin.
    if (!mesh || mesh->GetSubMeshCount() == 0)
    {
        outBounds = AABB(Vector3f::zero, Vector3f::zero);
        return;
    }
    if (m_SubsetIndices.empty())
    {
        outBounds = mesh->m_LocalAABB;
        return;
    }
    const int last = mesh->GetSubMeshCount() - 1;
    MinMaxAABB box;
    for (int i = 0; i < GetMaterialCount(); ++i)
    {
        // The index is compared as unsigned, so a negative or too-large index uses the last
        // submesh. With 3 submeshes, an index of 5 gives submesh 2.
        const int subset = std::min((unsigned)GetSubsetIndex(i), (unsigned)last);
        box.EncapsulateAABB(mesh->m_SubMeshes[subset].localAABB);
    }
    // With no materials, nothing is encapsulated, the box stays invalid, and the empty box is
    // reported.
    outBounds = box.IsValid() ? AABB(box) : AABB(Vector3f::zero, Vector3f::zero);
}

int MeshRenderer::GetStaticBatchIndex() const
{
    // 0 means not statically batched. Otherwise the value is the combined mesh's ID, so renderers
    // sharing that mesh report the same index.
    return !m_SubsetIndices.empty() && m_CachedMesh ? m_CachedMesh->GetInstanceID() : 0;
}

