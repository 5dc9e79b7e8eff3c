#include "Runtime/Filters/Deformation/SkinnedMeshFilter.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/BlockArena.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr size_t kSourceAlignment = 16;  // the vector routines' aligned loads

// Never destroyed: a renderer may unlink itself after static destruction has begun.
List<ListNode<SkinnedRendererSkinning>>& SkinnedRenderers()
{
    static auto* list = new List<ListNode<SkinnedRendererSkinning>>();
    return *list;
}

// Reused from frame to frame so that only a new maximum of renderers allocates.
std::vector<SkinningJob>& SkinningJobs()
{
    static std::vector<SkinningJob> jobs;
    return jobs;
}

const AABB kZeroBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

}  // namespace

SkinnedRendererSkinning::SkinnedRendererSkinning() : m_ListNode(this) {}

SkinnedRendererSkinning::~SkinnedRendererSkinning()
{
    m_ListNode.RemoveFromList();
    std::free(m_SourceCopy);
}

void SkinnedRendererSkinning::SetMesh(PPtr<Mesh> mesh)
{
    if (mesh == m_Mesh)
        return;
    m_Mesh = mesh;
    m_VertexDataDirty = true;
}

Mesh* SkinnedRendererSkinning::GetMesh() const
{
    return m_Mesh.Dereference();
}

void SkinnedRendererSkinning::SetDeviceBuffer(VBO* buffer)
{
    m_DeviceBuffer = buffer;
    m_VertexDataDirty = true;
}

int SkinnedRendererSkinning::GetBonesPerVertex() const
{
    if (m_BonesPerVertex != 0)
        return m_BonesPerVertex;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality ? quality->GetCurrent().blendWeights : 1;
}

void SkinnedRendererSkinning::UpdateListMembership(bool active)
{
    const bool want = active && IsSkinningEnabled() && (m_AlwaysUpdateBounds || m_SkinRequested || m_BoundsOutdated);
    if (want == m_ListNode.IsInList())
        return;
    if (want)
        SkinnedRenderers().push_back(m_ListNode);
    else
        m_ListNode.RemoveFromList();
}

bool SkinnedRendererSkinning::FailPreparation()
{
    m_SkinnedBounds = kZeroBounds;
    return false;
}

// Refills the device buffer and the interleaved source copy when the channel set grew, the data
// was marked dirty or the device lost the buffer's contents.
bool SkinnedRendererSkinning::RefreshVertexData(uint32_t requested)
{
    const uint32_t merged = requested | m_ChannelMask;
    if (merged == 0)
        return true;
    const bool lost = m_DeviceBuffer && m_DeviceBuffer->NeedsRestore();
    if (!m_VertexDataDirty && merged == m_ChannelMask && !lost)
        return true;

    Mesh& mesh = *GetMesh();
    m_VertexDataDirty = false;
    m_CheckedSkin = nullptr;
    m_ChannelMask = merged;
    VBOSourceData source;
    // The mesh's own description: a skinned mesh gets the same stand-ins as a plain one (opaque
    // white colours, the first UV set as the second), so a shader reading them looks alike on both.
    mesh.GetVertexStreams(source, m_ChannelMask, m_MissingMask);
    if (m_DeviceBuffer)
    {
        m_DeviceBuffer->SetVertexData(source);
        m_DeviceBuffer->SetIndexData(source);
    }
    const size_t size = GetInterleavedVertexSize(source);
    if (size > m_SourceCapacity)
    {
        std::free(m_SourceCopy);
        const size_t rounded = (size + kSourceAlignment - 1) / kSourceAlignment * kSourceAlignment;
        m_SourceCopy = static_cast<uint8_t*>(std::aligned_alloc(kSourceAlignment, rounded));
        m_SourceCapacity = m_SourceCopy ? size : 0;
    }
    m_SourceStride = m_SourceCopy ? CopyVertexChannelsInterleaved(source, m_SourceCopy) : 0;
    m_SourceVertexCount = m_SourceCopy ? source.vertexCount : 0;
    return m_SourceCopy != nullptr;
}

// Scanned again only when the skin records move or change length, or the vertex data was refreshed.
bool SkinnedRendererSkinning::SkinHasNegativeBoneIndex(const Mesh& mesh)
{
    if (mesh.m_Skin.data() != m_CheckedSkin || mesh.m_Skin.size() != m_CheckedSkinSize)
    {
        m_CheckedSkin = mesh.m_Skin.data();
        m_CheckedSkinSize = mesh.m_Skin.size();
        m_SkinHasNegativeIndex = false;
        for (const BoneInfluence& influence : mesh.m_Skin)
            for (SInt32 bone : influence.boneIndex)
                m_SkinHasNegativeIndex = m_SkinHasNegativeIndex || bone < 0;
    }
    return m_SkinHasNegativeIndex;
}

bool SkinnedRendererSkinning::PrepareSkinningJob(uint32_t requestedChannels, SkinningJob& job, int options)
{
    Mesh* mesh = GetMesh();
    // A skin of another length than the vertices would be read past its end.
    if (!mesh || mesh->m_Skin.empty() || mesh->GetVertexCount() == 0 || mesh->m_Skin.size() != mesh->m_Vertices.size())
        return FailPreparation();
    if (!RefreshVertexData(requestedChannels))
        return FailPreparation();

    const int boneCount = int(m_Bones.size());
    if (boneCount == 0)
        return FailPreparation();
    // Bone matrices and temporary outputs live from preparation to finishing, inside one frame.
    Matrix4x4f* boneMatrices = static_cast<Matrix4x4f*>(GetFrameArena().Allocate(sizeof(Matrix4x4f) * boneCount, 16));
    bool anyBone = false;
    for (int i = 0; i < boneCount; ++i)
    {
        if (Transform* bone = m_Bones[i].Dereference())
        {
            boneMatrices[i] = bone->GetLocalToWorldMatrix();
            anyBone = true;
        }
        else
            boneMatrices[i].SetIdentity();
    }
    if (!anyBone)
        return FailPreparation();

    Transform* root = GetRootTransform();
    job = SkinningJob();
    job.bonesPerVertex = GetBonesPerVertex();
    const bool worldSpace = m_WorldSpaceSkinning && IsSimulationRunning() && !(options & kPrepareNoWorldSpace);
    if (!root)
        job.baseMatrix.SetIdentity();
    else if (worldSpace)
        job.baseMatrix.SetTranslate(-root->GetPosition());
    else
        job.baseMatrix = root->GetPositionAndRotationMatrix();
    job.boneMatrices = boneMatrices;
    job.bindPoses = mesh->m_BindPose.empty() ? nullptr : mesh->m_BindPose.data();

    // Every bone index must fall inside the bone list; a negative one would read before it.
    const bool indicesInRange = mesh->GetMaxBoneIndex() < boneCount && !SkinHasNegativeBoneIndex(*mesh);
    if (size_t(boneCount) != mesh->m_BindPose.size() || !indicesInRange)
    {
        ErrorStringObject("Number of bind poses doesn't match number of bones in skinned mesh.", GetContextInstanceID());
        job = SkinningJob();
        return FailPreparation();
    }

    job.boneCount = boneCount;
    job.vertexCount = mesh->GetVertexCount();
    const uint32_t present = m_ChannelMask & ~m_MissingMask;
    if (present != 0)
    {
        VBOSourceData locked;
        // The buffer must hold this source copy's layout, or its bytes would be misread.
        if (!m_DeviceBuffer || m_SourceVertexCount != job.vertexCount || m_DeviceBuffer->GetStride() != m_SourceStride ||
            !m_DeviceBuffer->LockForWrite(locked) ||
            !locked.channels[kVertexChannelVertex] || locked.vertexCount != job.vertexCount)
        {
            if (m_DeviceBuffer && m_DeviceBuffer->IsLocked())
                m_DeviceBuffer->Unlock();
            job = SkinningJob();
            return FailPreparation();
        }
        job.outputIsDeviceBuffer = true;
        job.input = m_SourceCopy;
        job.inputStride = job.outputStride = m_SourceStride;
        job.output = locked.channels[kVertexChannelVertex];

        int offset = 0;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if (c == kVertexChannelNormal)
                job.normalOffset = offset;
            if (c == kVertexChannelTangent)
                job.tangentOffset = offset;
            if (present & (1u << c))
                offset += GetVertexChannelSize(c);
        }
        job.skinNormals = (present & kVertexChannelMaskNormal) != 0;
        job.skinTangents = (present & kVertexChannelMaskTangent) != 0;
        job.copyOffset = job.normalOffset + (job.skinNormals ? 12 : 0);
        job.copySize = offset - job.normalOffset - (job.skinNormals ? 12 : 0) - (job.skinTangents ? 16 : 0);
    }
    else
    {
        // Nothing requested yet: only positions (and with them the bounds) are wanted.
        job.outputIsDeviceBuffer = false;
        job.input = mesh->m_Vertices.data();
        job.inputStride = job.outputStride = 12;
        job.output = GetFrameArena().Allocate(size_t(job.vertexCount) * 12, 16);
    }
    job.skin = mesh->GetSkinInfluences(job.bonesPerVertex);

    if (m_AlwaysUpdateBounds || m_BoundsOutdated)
    {
        job.bounds = &m_SkinnedBounds;
        m_BoundsOutdated = false;
        UpdateListMembership(IsSkinningActive());
    }
    job.renderer = this;
    return true;
}

void SkinnedRendererSkinning::FinishSkinningJob(SkinningJob& job)
{
    if (job.outputIsDeviceBuffer && m_DeviceBuffer && m_DeviceBuffer->IsLocked())
        m_DeviceBuffer->Unlock();
    if (!job.bounds)
        return;

    Transform* root = GetRootTransform();
    if (root)
    {
        if (m_WorldSpaceSkinning && IsSimulationRunning())
        {
            Matrix3x3 inverseRotation;
            QuaternionToMatrix3x3(Conjugate(root->GetRotation()), inverseRotation);
            TransformAABBByMatrix3x3(m_SkinnedBounds, inverseRotation, m_SkinnedBounds);
        }
        else
        {
            // From the root's unscaled frame into its local frame, scale included.
            Matrix4x4f localToWorld, worldToLocal;
            root->CalculateLocalToWorldMatrix(localToWorld);
            Matrix4x4f::Invert(localToWorld, worldToLocal);
            const AABB unscaled = m_SkinnedBounds;
            TransformAABB(unscaled, worldToLocal * root->GetPositionAndRotationMatrixTR(), m_SkinnedBounds);
        }
    }
    OnSkinnedBoundsChanged();
}

void* SkinningJobCallback(void* job)
{
    SkinMesh(*static_cast<SkinningJob*>(job));
    return nullptr;
}

// The frame arena takes the memory back at the end of the frame; the job only lets go of it.
void ReleaseSkinningJob(SkinningJob& job)
{
    job.boneMatrices = nullptr;
    job.output = nullptr;
}

void PrepareAndRunSkinningJobs(bool skip)
{
    if (skip)
        return;
    std::vector<SkinningJob>& jobs = SkinningJobs();
    jobs.clear();
    jobs.reserve(8);

    // The next node is taken first: a renderer may leave the list while it is prepared.
    size_t prepared = 0;
    auto& renderers = SkinnedRenderers();
    for (auto it = renderers.begin(); it != renderers.end();)
    {
        SkinnedRendererSkinning* renderer = it->GetData();
        ++it;
        // A renderer disabled or deactivated since it joined leaves here rather than being skinned.
        if (!renderer->IsSkinningActive() || !renderer->IsSkinningEnabled())
        {
            renderer->UpdateListMembership(renderer->IsSkinningActive());
            continue;
        }
        if (renderer->m_WorldSpaceSkinning && IsSimulationRunning())
            continue;
        if (jobs.size() == prepared)
            jobs.emplace_back();
        if (renderer->PrepareSkinningJob(renderer->m_ChannelMask, jobs[prepared], 0))
            ++prepared;
    }
    jobs.resize(prepared);
    if (jobs.empty())
        return;

    JobScheduler* scheduler = GetJobSchedulerPtr();
    const int group = scheduler ? scheduler->CheckJobGroups() : -1;
    for (SkinningJob& job : jobs)
        if (group < 0 || !scheduler->SubmitJob(group, &SkinningJobCallback, &job, nullptr))
            SkinMesh(job);
    if (group >= 0)
        scheduler->WaitForGroup(group);
}

void FinishSkinnedMeshJobs(bool skip)
{
    if (skip)
        return;
    for (SkinningJob& job : SkinningJobs())
    {
        if (job.renderer)
            job.renderer->FinishSkinningJob(job);
        ReleaseSkinningJob(job);
    }
    // Released jobs must not be released again by a second finish without a preparation between.
    SkinningJobs().clear();
}

void UpdateAllSkinnedMeshes()
{
    PrepareAndRunSkinningJobs(false);
    FinishSkinnedMeshJobs(false);
}
