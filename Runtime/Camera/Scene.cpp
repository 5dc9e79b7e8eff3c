/*
 * Keeps a SceneEntry for each renderer on one of two intrusive lists. The static list holds
 * renderers named in the decoded visibility data, reachable by their index through
 * m_StaticByIndex; the dynamic list holds all others. CullRenderers tests animation records, then
 * static entries (from the camera cell's list when a cell is found, otherwise all of them),
 * dynamic entries and intermediate renderers against the layer mask, the frustum and the cell. It
 * hands each survivor to the caller's callback. SceneNodes from one pool are made per entry by
 * GetOrCreateSceneNode and released by EndFrame when a frame did not touch them. Making or
 * releasing a node only queues a visibility message; DeliverVisibilityMessages sends the queue
 * later and holds node frees while scripts run.
 */
#include "Runtime/Camera/Scene.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace Quarn
{
IMPLEMENT_CLASS(Scene)

Scene::Scene(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Intermediate(std::make_unique<IntermediateRenderers>())
{
}

// Statics go back to the dynamic list first, so one loop over both lists handles every entry.
// Nodes are released with the being-removed flag set, so no OnBecameInvisible is queued. Owners
// that are Renderers are marked queued.
Scene::~Scene()
{
    m_Intermediate->Clear();
    ClearVisibilityState();
    // Renderers kept across a level switch join the next level's scene at the next update pass.
    for (SceneEntryList* list : {&m_Dynamic, &m_Static})
    {
        while (!list->empty())
        {
            SceneEntry& entry = *list->front();
            if (entry.node)
            {
                entry.node->flags |= kSceneNodeBeingRemoved;
                ReleaseSceneNode(entry);
            }
            // Unlinking the entry is what empties the list and ends the while loop.
            entry.sceneLink.RemoveFromList();
            entry.visibilityIndex = -1;
            Object* owner = entry.renderer ? entry.renderer->GetOwnerObject() : nullptr;
            if (owner && owner->IsDerivedFrom(ClassID(Renderer)))
                static_cast<Renderer*>(owner)->SetQueued(true);
        }
    }
    m_CulledAnimations.clear();
}

template<class TransferFunction>
void Scene::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PVSData, "m_PVSData", 0);
    transfer.Align();
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(Scene)

void Scene::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Any earlier visibility state is dropped first. If decoding fails, m_PVS stays empty and
    // every renderer stays dynamic. On success the static lists are rebuilt later, on the next
    // CullRenderers call.
    ClearVisibilityState();
    if (!m_PVSData.empty())
    {
        std::unique_ptr<PVSData> data = std::make_unique<PVSData>();
        if (data->Decode(m_PVSData.data(), m_PVSData.size(), m_PVSObjectsArray.size()))
        {
            m_PVS = std::move(data);
            m_StaticListsNeedRebuilding = true;
        }
    }
}

// Copies both arrays and runs the load path again, so the new data is decoded exactly as loaded
// data would be.
void Scene::SetVisibilityData(const std::vector<UInt8>& data, const std::vector<PPtr<Renderer>>& objects)
{
    m_PVSData = data;
    m_PVSObjectsArray = objects;
    AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void Scene::ClearVisibilityState()
{
    m_PVS.reset();
    // The loop ends only because pushing the link onto m_Dynamic takes it off m_Static.
    while (!m_Static.empty())
    {
        SceneEntry& entry = *m_Static.front();
        entry.visibilityIndex = -1;
        m_Dynamic.push_back(entry.sceneLink);
    }
    m_StaticByIndex.clear();
    m_StaticListsNeedRebuilding = false;
}

// One slot per listed renderer; a missing renderer, or one not in the scene, leaves a null slot.
// For example, an array of three whose second renderer was destroyed gives slots {e0, null, e2},
// with visibilityIndex 0 and 2 on the two entries.
void Scene::RebuildStaticLists()
{
    m_StaticByIndex.assign(m_PVSObjectsArray.size(), nullptr);
    for (size_t i = 0; i < m_PVSObjectsArray.size(); ++i)
    {
        Renderer* renderer = m_PVSObjectsArray[i];
        if (!renderer || !renderer->IsInScene())
            continue;
        SceneEntry& entry = renderer->GetSceneEntry();
        m_Static.push_back(entry.sceneLink);
        entry.visibilityIndex = int(i);
        m_StaticByIndex[i] = &entry;
    }
}

// Bounds and layer are cached on the entry; culling reads only these cached values.
void Scene::AddRenderer(SceneEntry& entry)
{
    BaseRenderer* renderer = entry.renderer;
    renderer->GetWorldAABB(entry.worldBounds);
    entry.node = nullptr;
    entry.layer = renderer->GetLayer();
    m_Dynamic.push_back(entry.sceneLink);
    // A renderer the visibility data lists becomes static at the next cull.
    if (m_PVS)
        m_StaticListsNeedRebuilding = true;
}

// The being-removed flag keeps the release from queuing OnBecameInvisible. The static slot is
// cleared only when the index is inside the table, because the table may have been rebuilt
// smaller.
void Scene::RemoveRenderer(SceneEntry& entry)
{
    if (entry.node)
    {
        entry.node->flags |= kSceneNodeBeingRemoved;
        ReleaseSceneNode(entry);
    }
    entry.sceneLink.RemoveFromList();
    if (entry.visibilityIndex != -1)
    {
        if (size_t(entry.visibilityIndex) < m_StaticByIndex.size())
            m_StaticByIndex[entry.visibilityIndex] = nullptr;
        entry.visibilityIndex = -1;
    }
}

void Scene::UpdateRendererBounds(SceneEntry& entry)
{
    entry.renderer->GetWorldAABB(entry.worldBounds);
    // The dirty flags make the next GetOrCreateSceneNode refresh the node's matrix and bounds.
    if (entry.node)
        entry.node->flags |= kSceneNodeMatrixDirty | kSceneNodeBoundsDirty;
}

void Scene::UpdateRendererLayer(SceneEntry& entry)
{
    entry.layer = entry.renderer->GetLayer();
}

void Scene::RegisterCulledAnimation(AnimationCullingRecord& record)
{
    m_CulledAnimations.push_back(record.link);
}

int Scene::FindPVSCell(const Vector3f& position) const
{
    // Gives -1 when no visibility data is loaded.
    return m_PVS ? m_PVS->FindCell(position) : -1;
}

// The layer must be 0..31 and set in the mask: layer 5 passes mask 0x20 and fails mask 0x10.
// Entries taken from the cell's own list skip the cell test, since the cell list already vouches
// for them.
void Scene::ConsiderCandidate(SceneEntry& entry, bool fromCellList, bool intermediate)
{
    if (entry.layer < 0 || entry.layer > 31 || !(m_Cull.mask & (1u << entry.layer)))
        return;
    if (!IntersectAABBFrustum(entry.worldBounds, m_Cull.planes))
        return;
    if (m_Cull.cell != -1 && !fromCellList)
    {
        const Vector3f minimum = entry.worldBounds.GetMin(), maximum = entry.worldBounds.GetMax();
        if (!m_PVS->IsAABBVisible(m_Cull.cell, minimum, maximum))
            return;
    }
    m_Cull.callback(entry, intermediate, m_Cull.userData);
}

void Scene::CullRenderers(const Vector3f& position, CullCallback callback, void* userData,
                          const Plane planes[kPlaneCount], uint32_t cullingMask,
                          IntermediateRenderers* cameraIntermediate, bool useVisibilityData, uint16_t frame)
{
    // The static lists are rebuilt here, lazily, after a load or after a renderer was added while
    // visibility data exists.
    if (m_StaticListsNeedRebuilding)
    {
        m_StaticListsNeedRebuilding = false;
        RebuildStaticLists();
    }
    m_Cull.planes = planes;
    m_Cull.mask = cullingMask;
    m_Cull.callback = callback;
    m_Cull.userData = userData;
    // A cell of -1 turns off every cell test below; this happens when visibility data is not
    // wanted or not loaded.
    m_Cull.cell = useVisibilityData && m_PVS ? m_PVS->FindCell(position) : -1;

    for (ListNode<AnimationCullingRecord>& node : m_CulledAnimations)
    {
        AnimationCullingRecord& record = *node;
        const int layer = record.GetLayer();
        // `seenThisFrame` lets a record become visible at most once per frame across all cameras;
        // EndFrame resets it.
        if (record.seenThisFrame || layer < 0 || layer > 31 || !(cullingMask & (1u << layer)))
            continue;
        const AABB bounds = record.GetCullingWorldBounds();
        if (!IntersectAABBFrustum(bounds, planes))
            continue;
        if (m_Cull.cell != -1 && !m_PVS->IsAABBVisible(m_Cull.cell, bounds.GetMin(), bounds.GetMax()))
            continue;
        record.SetVisible(true);
        record.seenThisFrame = true;
    }

    if (m_Cull.cell != -1)
    {
        // The scratch buffer is sized to the cell's count before it is filled. Indices outside the
        // table, or whose slot is null, are skipped below.
        m_VisibleScratch.resize(size_t(m_PVS->CountVisibleObjects(m_Cull.cell)));
        m_PVS->ListVisibleObjects(m_Cull.cell, m_VisibleScratch.data());
        for (int index : m_VisibleScratch)
        {
            if (size_t(index) < m_StaticByIndex.size() && m_StaticByIndex[index])
                ConsiderCandidate(*m_StaticByIndex[index], true, false);
        }
    }
    else
    {
        for (SceneEntryList::iterator it = m_Static.begin(); it != m_Static.end();)
        {
            SceneEntry& entry = **it;
            // The iterator moves on before the callback, so the entry can leave the list during
            // the callback without breaking the walk.
            ++it;
            ConsiderCandidate(entry, false, false);
        }
    }
    for (SceneEntryList::iterator it = m_Dynamic.begin(); it != m_Dynamic.end();)
    {
        SceneEntry& entry = **it;
        ++it;
        ConsiderCandidate(entry, false, false);
    }
    // Both the scene's and the camera's intermediate renderers go through the same tests, with
    // `intermediate` set to true for the callback.
    for (size_t i = 0; i < m_Intermediate->Size(); ++i)
        ConsiderCandidate(m_Intermediate->At(i).GetSceneEntry(), false, true);
    if (cameraIntermediate)
    {
        for (size_t i = 0; i < cameraIntermediate->Size(); ++i)
            ConsiderCandidate(cameraIntermediate->At(i).GetSceneEntry(), false, true);
    }
    (void)frame;
}

// A node whose lastFrame differs from `frame` was not culled in by any camera this frame;
// releasing it queues OnBecameInvisible. Animation records not seen this frame are set invisible.
// All queued messages are sent at the end.
void Scene::EndFrame(uint16_t frame)
{
    for (SceneEntryList* list : {&m_Static, &m_Dynamic})
    {
        for (SceneEntryList::iterator it = list->begin(); it != list->end();)
        {
            SceneEntry& entry = **it;
            ++it;
            if (entry.node && entry.node->lastFrame != frame)
                ReleaseSceneNode(entry);
        }
    }
    for (List<ListNode<AnimationCullingRecord>>::iterator it = m_CulledAnimations.begin();
         it != m_CulledAnimations.end();)
    {
        AnimationCullingRecord& record = **it;
        ++it;
        if (!record.seenThisFrame)
            record.SetVisible(false);
        record.seenThisFrame = false;
    }
    DeliverVisibilityMessages();
}

void Scene::ClearIntermediateRenderers()
{
    m_Intermediate->Clear();
}

void Scene::ReleaseAllNodes()
{
    // Releases nodes without the being-removed flag, so every released renderer queues
    // OnBecameInvisible before the messages are delivered.
    for (SceneEntryList* list : {&m_Static, &m_Dynamic})
    {
        for (SceneEntryList::iterator it = list->begin(); it != list->end();)
        {
            SceneEntry& entry = **it;
            ++it;
            if (entry.node)
                ReleaseSceneNode(entry);
        }
    }
    DeliverVisibilityMessages();
}
} // namespace Quarn

Quarn::Scene* GetScenePtr()
{
    return GetManagerFromTableAs<Quarn::Scene>(kScene);
}

namespace
{
// The ID and the pointer are both kept, so delivery can tell whether the owner was destroyed
// before its message was sent.
struct VisibilityMessage
{
    InstanceID ownerID;
    Object* owner;
    BaseRenderer* renderer;
    bool visible;
};
std::vector<VisibilityMessage> gPendingVisibility;
int gNodeReleaseHolds = 0;
std::vector<SceneNode*> gHeldNodes;

void QueueVisibilityMessage(BaseRenderer* renderer, bool visible)
{
    // Renderers without an owner object (drawn for one frame) have no scripts to tell.
    if (Object* owner = renderer ? renderer->GetOwnerObject() : nullptr)
        gPendingVisibility.push_back({owner->GetInstanceID(), owner, renderer, visible});
}

// Destroys the node explicitly before returning its memory, to match the placement new in
// GetOrCreateSceneNode.
void FreeSceneNode(SceneNode* node)
{
    node->~SceneNode();
    GetSceneNodePool().Deallocate(node);
}
} // namespace

void DeliverVisibilityMessages()
{
    if (gPendingVisibility.empty())
        return;
    // The hold keeps nodes released by scripts from being freed until every message has been sent.
    HoldSceneNodeRelease();
    // By index: the scripts may queue more while this runs.
    for (size_t i = 0; i < gPendingVisibility.size(); ++i)
    {
        // Copied out, because a script pushing more messages can reallocate the vector and
        // invalidate a reference into it.
        const VisibilityMessage message = gPendingVisibility[i];
        // A renderer destroyed by an earlier message's script is not in the table any more.
        if (LookupObjectByInstanceID(message.ownerID) != message.owner)
            continue;
        if (message.visible)
            message.renderer->RendererBecameVisible();
        else
            message.renderer->RendererBecameInvisible();
    }
    gPendingVisibility.clear();
    EndSceneNodeReleaseHold();
}

void HoldSceneNodeRelease()
{
    ++gNodeReleaseHolds;
}

void EndSceneNodeReleaseHold()
{
    // Holds nest: only the closing of the last open hold frees the held nodes.
    if (--gNodeReleaseHolds > 0)
        return;
    for (SceneNode* node : gHeldNodes)
        FreeSceneNode(node);
    gHeldNodes.clear();
}

MemoryPool& GetSceneNodePool()
{
    static MemoryPool pool(false, "SceneSlot", sizeof(SceneNode), 65536);
    return pool;
}

// Returns null if the pool cannot allocate. A new node gets a full transform update and queues
// OnBecameVisible. An existing node is stamped with `frame` and refreshes only its dirty parts:
// with only the bounds flag (8) set, it updates with 8 and clears 8.
SceneNode* GetOrCreateSceneNode(SceneEntry& entry, uint16_t frame)
{
    if (entry.node == nullptr)
    {
        void* memory = GetSceneNodePool().Allocate();
        if (!memory)
            return nullptr;
        SceneNode* node = new (memory) SceneNode();
        node->inverseScale = 1.0f;
        node->lastFrame = frame;
        node->entry = &entry;
        entry.node = node;
        entry.renderer->UpdateTransformInfo(*node, kSceneNodeMatrixDirty | kSceneNodeBoundsDirty);
        QueueVisibilityMessage(entry.renderer, true);
        return node;
    }
    SceneNode* node = entry.node;
    node->lastFrame = frame;
    const int dirty = node->flags & (kSceneNodeMatrixDirty | kSceneNodeBoundsDirty);
    if (dirty)
    {
        entry.renderer->UpdateTransformInfo(*node, dirty);
        node->flags &= ~dirty;
    }
    return node;
}

// Both links are cut before the node is freed or held, so a held node shows a null `entry`.
// Release queues OnBecameInvisible only when the node is not being removed.
void ReleaseSceneNode(SceneEntry& entry)
{
    SceneNode* node = entry.node;
    if (!node)
        return;
    const bool removing = (node->flags & kSceneNodeBeingRemoved) != 0;
    entry.node = nullptr;
    node->entry = nullptr;
    if (gNodeReleaseHolds > 0)
        gHeldNodes.push_back(node);
    else
        FreeSceneNode(node);
    if (!removing)
        QueueVisibilityMessage(entry.renderer, false);
}
