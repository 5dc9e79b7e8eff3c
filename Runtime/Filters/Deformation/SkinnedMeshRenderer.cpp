#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshSubsetDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS_FULL(SkinnedMeshRenderer, nullptr, &SkinnedMeshRenderer::InitializeClass, nullptr)

void SkinnedMeshRenderer::InitializeClass()
{
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kOnDidModifyMesh, MeshChanged);
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kOnDidModifyMeshBounds, MeshBoundsChanged);
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kOnDidModifyMeshDelete, MeshDeleted);
}

SkinnedMeshRenderer::SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode, kRendererSkinnedMesh)
{
    // The first preparation computes the bounds culling starts from.
    m_BoundsOutdated = true;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    DetachMesh();
    if (VBO* buffer = GetDeviceBuffer())
    {
        SetDeviceBuffer(nullptr);
        if (IsGfxDevice())
            GetGfxDevice().DeleteVBO(buffer);
    }
}

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Quality, "m_Quality", 0);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 0);
    transfer.Align();
    transfer.Transfer(m_SharedMesh, "m_Mesh", 0);
    transfer.Transfer(m_BoneList, "m_Bones", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

void SkinnedMeshRenderer::AwakeAfterLoad(int awakeMode)
{
    ApplySettings();
    SetBones(m_BoneList);
    AttachMesh();
    Super::AwakeAfterLoad(awakeMode);
}

void SkinnedMeshRenderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    UpdateListMembership(false);
}

// Joining the scene (or coming back to it) is also when the renderer starts being skinned.
void SkinnedMeshRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    UpdateListMembership(IsActive());
}

void SkinnedMeshRenderer::ApplySettings()
{
    m_BonesPerVertex = m_Quality == 1 || m_Quality == 2 || m_Quality == 4 ? m_Quality : 0;
    m_AlwaysUpdateBounds = m_UpdateWhenOffscreen;
    // Every enabled renderer is skinned each frame: its buffer is what the cameras draw.
    m_SkinRequested = true;
}

void SkinnedMeshRenderer::DetachMesh()
{
    Mesh::RemoveObjectUserIfAlive(m_AttachedMeshID, *this);
    m_AttachedMesh = nullptr;
    m_AttachedMeshID = 0;
}

void SkinnedMeshRenderer::AttachMesh()
{
    Mesh* mesh = m_SharedMesh;
    // By instance ID: a mesh made where a deleted one was may have its address.
    if ((mesh ? mesh->GetInstanceID() : 0) != m_AttachedMeshID)
    {
        DetachMesh();
        m_AttachedMesh = mesh;
        if (m_AttachedMesh)
        {
            m_AttachedMeshID = m_AttachedMesh->GetInstanceID();
            m_AttachedMesh->AddObjectUser(*this);
        }
    }
    SetMesh(m_SharedMesh);
    m_VertexDataDirty = true;
    m_BoundsOutdated = true;
    UpdateListMembership(IsActive());
}

void SkinnedMeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_SharedMesh = mesh;
    AttachMesh();
    TransformChanged(0);
}

void SkinnedMeshRenderer::SetBoneTransforms(const std::vector<PPtr<Transform>>& bones)
{
    m_BoneList = bones;
    SetBones(bones);
    m_BoundsOutdated = true;
    UpdateListMembership(IsActive());
}

void SkinnedMeshRenderer::SetQuality(int quality)
{
    m_Quality = quality;
    ApplySettings();
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    ApplySettings();
    UpdateListMembership(IsActive());
}

// The mesh is going and drops its users itself: no later call may reach it through the raw pointer.
void SkinnedMeshRenderer::MeshDeleted()
{
    m_AttachedMesh = nullptr;
    m_AttachedMeshID = 0;
    MeshChanged();
}

void SkinnedMeshRenderer::MeshChanged()
{
    m_VertexDataDirty = true;
    m_BoundsOutdated = true;
    UpdateListMembership(IsActive());
}

void SkinnedMeshRenderer::MeshBoundsChanged()
{
    if (!m_HasSkinnedBounds)
        TransformChanged(0);
}

Transform* SkinnedMeshRenderer::GetRootTransform() const
{
    return GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
}

void SkinnedMeshRenderer::OnSkinnedBoundsChanged()
{
    m_HasSkinnedBounds = true;
    TransformChanged(0);
}

void SkinnedMeshRenderer::GetLocalAABB(AABB& outBounds)
{
    Mesh* mesh = GetMesh();
    if (m_HasSkinnedBounds)
        outBounds = GetSkinnedBounds();
    else if (mesh && mesh->GetSubMeshCount() > 0)
        outBounds = mesh->m_LocalAABB;
    else
        outBounds = AABB(Vector3f::zero, Vector3f::zero);
}

void SkinnedMeshRenderer::UpdateTransformInfo(SceneNode& node, int flags)
{
    Transform* root = GetRootTransform();
    if (!root)
        return Super::UpdateTransformInfo(node, flags);
    Super::UpdateTransformInfo(node, flags & ~(kSceneNodeMatrixDirty | kSceneNodeBoundsDirty));
    if (flags & kSceneNodeMatrixDirty)
    {
        node.matrix = root->GetPositionAndRotationMatrixTR();
        node.inverseScale = 1.0f;
        node.transformType = kNoScaleTransform;
    }
    if (flags & kSceneNodeBoundsDirty)
    {
        // The node's bounds are in the frame it is drawn with: the root's scale goes into them.
        Matrix4x4f localToWorld, scaleOnly;
        root->CalculateLocalToWorldMatrix(localToWorld);
        scaleOnly = root->GetPositionAndRotationMatrix() * localToWorld;
        AABB local;
        GetLocalAABB(local);
        TransformAABB(local, scaleOnly, node.localBounds);
    }
}

// Skins at once when a pass asks for channels the frame's skinning did not produce (the first draw,
// a new shader) or the device dropped the buffer's contents; otherwise the buffer already holds
// this frame's vertices.
bool SkinnedMeshRenderer::EnsureSkinnedFor(uint32_t channels)
{
    if (!GetDeviceBuffer())
    {
        if (!IsGfxDevice())
            return false;
        SetDeviceBuffer(GetGfxDevice().CreateVBO());
    }
    channels |= kVertexChannelMaskVertex;
    VBO& buffer = *GetDeviceBuffer();
    if ((channels & ~m_ChannelMask) == 0 && !m_VertexDataDirty && !buffer.NeedsRestore())
        return true;
    SkinningJob job;
    if (!PrepareSkinningJob(channels, job, 0))
        return false;
    SkinMesh(job);
    FinishSkinningJob(job);
    ReleaseSkinningJob(job);
    return true;
}

void SkinnedMeshRenderer::Render(int subsetIndex, const VertexChannelBindings& bindings)
{
    Mesh* mesh = GetMesh();
    if (!mesh || !EnsureSkinnedFor(bindings.GetSourceMask()))
        return;
    DrawMeshSubsetVBO(*GetDeviceBuffer(), *mesh, bindings, subsetIndex, m_MissingMask & bindings.GetSourceMask());
}
