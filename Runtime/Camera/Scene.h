#pragma once
// The scene database: every renderer that can be seen, split into renderers the level's visibility
// data knows (static) and all others (dynamic), and the animations that stop when unseen. Cameras
// ask it which renderers their frustum, layers and cell can see.
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/PVSData.h"
#include "Runtime/Camera/SceneNode.h"

class Renderer;
class IntermediateRenderers;
class MemoryPool;

// An animation that culls itself registers one of these with the scene.
struct AnimationCullingRecord
{
    AnimationCullingRecord() : link(this) {}
    virtual ~AnimationCullingRecord() = default;
    virtual int GetLayer() const = 0;
    virtual AABB GetCullingWorldBounds() const = 0;
    virtual void SetVisible(bool visible) = 0;
    ListNode<AnimationCullingRecord> link;
    bool seenThisFrame = false;
};

namespace Quarn
{
class Scene : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(Scene, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE(Scene)
public:
    Scene(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Scene() override;

    void AwakeAfterLoad(int awakeMode) override;

    void AddRenderer(SceneEntry& entry);
    void RemoveRenderer(SceneEntry& entry);
    void UpdateRendererBounds(SceneEntry& entry);
    void UpdateRendererLayer(SceneEntry& entry);
    void RegisterCulledAnimation(AnimationCullingRecord& record);

    typedef void (*CullCallback)(SceneEntry& entry, bool intermediate, void* userData);
    void CullRenderers(const Vector3f& position, CullCallback callback, void* userData, const Plane planes[kPlaneCount],
                       uint32_t cullingMask, IntermediateRenderers* cameraIntermediate, bool useVisibilityData,
                       uint16_t frame);
    int FindPVSCell(const Vector3f& position) const;
    void EndFrame(uint16_t frame);
    void ClearIntermediateRenderers();
    IntermediateRenderers& GetIntermediateRenderers() { return *m_Intermediate; }
    // Releases every node (the caches of all cameras go at level unloads).
    void ReleaseAllNodes();

    // Loads visibility data directly (the level's stream and its renderers).
    void SetVisibilityData(const std::vector<UInt8>& data, const std::vector<PPtr<Renderer>>& objects);
    const PVSData* GetPVSData() const { return m_PVS.get(); }

    std::vector<UInt8> m_PVSData;
    std::vector<PPtr<Renderer>> m_PVSObjectsArray;

private:
    void ClearVisibilityState();
    void RebuildStaticLists();
    void ConsiderCandidate(SceneEntry& entry, bool fromCellList, bool intermediate);

    std::unique_ptr<IntermediateRenderers> m_Intermediate;
    std::vector<SceneEntry*> m_StaticByIndex;
    SceneEntryList m_Dynamic;
    SceneEntryList m_Static;
    List<ListNode<AnimationCullingRecord>> m_CulledAnimations;
    std::unique_ptr<PVSData> m_PVS;
    std::vector<int> m_VisibleScratch;
    bool m_StaticListsNeedRebuilding = false;

    // State of the running CullRenderers.
    struct CullState
    {
        const Plane* planes;
        uint32_t mask;
        int cell;
        CullCallback callback;
        void* userData;
    } m_Cull = {};
};
} // namespace Quarn

Quarn::Scene* GetScenePtr();

// Scene nodes come from one pool for the whole run.
MemoryPool& GetSceneNodePool();
// A node made for an entry queues its renderer's OnBecameVisible, a released one (not being removed)
// its OnBecameInvisible: walks over the scene lists never run scripts.
SceneNode* GetOrCreateSceneNode(SceneEntry& entry, uint16_t frame);
void ReleaseSceneNode(SceneEntry& entry);

// Sends the queued visibility messages, by instance ID, until none is left; messages queued by the
// scripts meanwhile are sent too. Nodes released meanwhile are held (see below).
void DeliverVisibilityMessages();

// While a hold is open, released nodes keep their memory with a null `entry`, so that a list of
// visible nodes built before scripts ran can drop them; the last hold to close frees them.
void HoldSceneNodeRelease();
void EndSceneNodeReleaseHold();
