#pragma once
// The per-frame skinning of skinned mesh renderers: each renderer in the skinned list gets one
// SkinningJob, prepared on the main thread, run with all the others in one job group on the job
// scheduler, then finished on the main thread (device buffer handed back, bounds published).
//
// SkinnedRendererSkinning is the skinning state a skinned mesh renderer carries: its mesh, bones,
// device buffer, interleaved source copy and skinned bounds. The renderer supplies what only it
// knows (its root transform, whether it is enabled and active, what to do when bounds change) by
// overriding the hooks, and owns the device buffer it hands in with SetDeviceBuffer.
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Filters/Deformation/SkinMesh.h"
#include "Runtime/Math/AABB.h"

class Mesh;
class Transform;
class VBO;

class SkinnedRendererSkinning
{
public:
    SkinnedRendererSkinning();
    virtual ~SkinnedRendererSkinning();
    SkinnedRendererSkinning(const SkinnedRendererSkinning&) = delete;
    SkinnedRendererSkinning& operator=(const SkinnedRendererSkinning&) = delete;

    // The renderer's side.
    virtual Transform* GetRootTransform() const = 0;
    virtual bool IsSkinningEnabled() const = 0;  // the renderer's enabled flag
    virtual bool IsSkinningActive() const = 0;   // the renderer's component is active
    virtual int GetContextInstanceID() const { return 0; }
    virtual void OnSkinnedBoundsChanged() {}

    // Fills job when this renderer must be skinned this frame. Option bit 0 turns world-space
    // skinning off for this preparation. On failure the skinned bounds are zeroed.
    enum { kPrepareNoWorldSpace = 1 };
    bool PrepareSkinningJob(uint32_t requestedChannels, SkinningJob& job, int options);
    void FinishSkinningJob(SkinningJob& job);
    // Joins or leaves the skinned list: members are active, enabled and want skinning or bounds.
    void UpdateListMembership(bool active);
    bool IsInSkinnedList() const { return m_ListNode.IsInList(); }
    int GetBonesPerVertex() const;

    void SetMesh(PPtr<Mesh> mesh);
    Mesh* GetMesh() const;
    void SetBones(std::vector<PPtr<Transform>> bones) { m_Bones = std::move(bones); }
    const std::vector<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetDeviceBuffer(VBO* buffer);
    VBO* GetDeviceBuffer() const { return m_DeviceBuffer; }
    // Bounds of the deformed vertices in the root's local frame (see FinishSkinningJob).
    const AABB& GetSkinnedBounds() const { return m_SkinnedBounds; }

    // 1, 2 or 4; 0 follows the quality level's "blendWeights".
    int m_BonesPerVertex = 0;
    bool m_AlwaysUpdateBounds = false;
    bool m_BoundsOutdated = false;
    bool m_SkinRequested = false;
    bool m_WorldSpaceSkinning = false;
    // Refills the device buffer and the source copy at the next preparation.
    bool m_VertexDataDirty = true;
    uint32_t m_ChannelMask = 0;
    uint32_t m_MissingMask = 0;

    const uint8_t* GetSourceCopy() const { return m_SourceCopy; }
    int GetSourceStride() const { return m_SourceStride; }

private:
    bool RefreshVertexData(uint32_t channels);
    bool FailPreparation();
    bool SkinHasNegativeBoneIndex(const Mesh& mesh);

    PPtr<Mesh> m_Mesh;
    std::vector<PPtr<Transform>> m_Bones;
    AABB m_SkinnedBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    VBO* m_DeviceBuffer = nullptr;
    uint8_t* m_SourceCopy = nullptr;
    size_t m_SourceCapacity = 0;
    int m_SourceStride = 0;
    int m_SourceVertexCount = 0;
    const void* m_CheckedSkin = nullptr;
    size_t m_CheckedSkinSize = 0;
    bool m_SkinHasNegativeIndex = false;
    ListNode<SkinnedRendererSkinning> m_ListNode;
};

// Prepares, runs and finishes the frame's skinning jobs. The player loop calls it once per frame,
// after the changed renderers were updated, while the graphics device is in a valid state.
void UpdateAllSkinnedMeshes();
// Nothing when skip is set (the hook before rendering asks for nothing more).
void PrepareAndRunSkinningJobs(bool skip);
void FinishSkinnedMeshJobs(bool skip);
// The job-scheduler entry: runs SkinMesh on the job passed as user data.
void* SkinningJobCallback(void* job);
// Lets go of the job's bone matrices and temporary output (frame memory, taken back with the frame).
void ReleaseSkinningJob(SkinningJob& job);
