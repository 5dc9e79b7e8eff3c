/*
 * Deletes every engine object that nothing reachable refers to. The collection runs as two marking
 * passes around a full script-runtime collection, then a sweep. A GarbageCollector keeps a stack
 * of pending objects. Mark sets kVisited and pushes an object. MarkFromRoots pops each object and
 * walks its serialized references with a ReferenceRemapTransfer whose ID callback is the collector
 * itself, so each referenced ID comes back through GenerateInstanceID and is marked in turn. The
 * sweep deletes unreached game objects first, then ownerless script components, then everything
 * else unreached; it also reloads script components that lost their instance, closes unused files
 * and trims the heap.
 */
#include "Runtime/Misc/GarbageCollectSharedAssets.h"

#include <malloc.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/AsyncOperations.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Hide-flag bit of objects kept across level loads.
const int kKeepAcrossLevelLoadsHideFlag = 4;
// Remapping options of the collector's walk.
const UInt32 kCollectorTransferOptions = 0x2002000;

bool IsKeptAcrossLevelLoads(const Object& object)
{
    return (object.GetHideFlags() & kKeepAcrossLevelLoadsHideFlag) != 0;
}

bool IsScriptComponent(const Object& object)
{
    return object.GetClassID() == CLASS_MonoBehaviour;
}

// Whether a remembered wrapper takes part in the script-reference check: every wrapper except those
// of script components that are reachable anyway (their instances stay strongly held throughout).
bool TakesPartInScriptCheck(const Object& object)
{
    return !IsScriptComponent(object) || !GarbageCollector::HasMark(object, GarbageCollector::kReachable);
}

// A pointer paired with the instance ID it had when remembered, so that StillAlive can later tell
// whether the pointer still names the same object.
struct RememberedObject
{
    Object* object;
    InstanceID instanceID;
};

Object* StillAlive(const RememberedObject& r)
{
    // Null when the ID is gone or now maps to another object, such as a new object at a reused
    // address. Only the pointers are compared, so r.object itself is never dereferenced.
    Object* live = LookupObjectByInstanceID(r.instanceID);
    return live == r.object ? live : nullptr;
}
} // namespace

// --- GarbageCollector

InstanceID GarbageCollector::GenerateInstanceID(InstanceID id, TransferMetaFlags)
{
    // Zero is the null reference and is handed back without a lookup.
    if (id == 0)
        return id;
    Object* object = LookupObjectByInstanceID(id);
    // Only the first sighting marks, so each object is queued at most once per collection however
    // many references lead to it.
    if (object != nullptr && !HasMark(*object, kVisited))
        Mark(*object);
    // The ID comes back as it was, so the walk leaves each reference unchanged.
    return id;
}

void GarbageCollector::Mark(Object& object)
{
    // These objects are settled at once and never queued, so their own references are never
    // followed.
    if (object.IgnoreReferencesWhenCollecting())
    {
        AddMark(object, kVisited | kReachable);
        return;
    }
    AddMark(object, kVisited);
    // Reachable is set only once MarkFromRoots has walked this object's references.
    m_Pending.push_back(&object);
}

void GarbageCollector::MarkFromRoots(const std::vector<Object*>& roots, bool expandGameObjects)
{
    for (Object* root : roots)
    {
        // Persistent game objects and all other roots go through Mark like any referenced object.
        if (expandGameObjects && root->GetClassID() == CLASS_GameObject && !root->IsPersistent())
        {
            GameObject& gameObject = *static_cast<GameObject*>(root);
            AddMark(gameObject, kVisited | kReachable);
            // Each component is settled directly, so the scene game object itself is never walked.
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                Component* component = gameObject.GetComponentPtrAtIndex(i);
                if (component == nullptr || HasMark(*component, kVisited))
                    continue;
                // A scene transform's references are its hierarchy, which the scene roots cover.
                if (component->GetClassID() == CLASS_Transform)
                    AddMark(*component, kVisited | kReachable);
                else
                    Mark(*component);
            }
        }
        else if (!HasMark(*root, kVisited))
            Mark(*root);
    }

    // Runs depth-first. Objects reached during a walk are pushed by GenerateInstanceID and handled
    // by this same loop until the stack is empty.
    while (!m_Pending.empty())
    {
        Object* object = m_Pending.back();
        m_Pending.pop_back();
        // A fresh transfer for each object, with this collector as its ID callback.
        ReferenceRemapTransfer transfer(kCollectorTransferOptions, false);
        transfer.SetGenerateIDFunctor(this);
        object->VirtualRedirectTransfer(transfer);
        AddMark(*object, kVisited | kReachable);
    }
}

// --- The collection

void GarbageCollectSharedAssets(bool countScriptReferences)
{
    // The object count before the collection, kept for the report at the end.
    const int before = (int)GetInstanceIDMapSize();

    std::vector<Object*> objects;
    Object::CollectDerivedObjects(CLASS_Object, &objects);
    std::vector<Object*> roots;
    std::vector<RememberedObject> withWrapper;
    std::vector<RememberedObject> gameObjects;
    for (Object* object : objects)
    {
        // Clears the previous collection's marks on every object before any new mark is set.
        object->SetTemporaryFlags(0);
        // A nonzero GC handle means a managed wrapper exists, so the object is remembered for the
        // script check.
        if (object->GetGCHandle() != 0)
            withWrapper.push_back(RememberedObject {object, object->GetInstanceID()});
        const ClassID classID = object->GetClassID();
        if (classID == CLASS_GameObject)
        {
            gameObjects.push_back(RememberedObject {object, object->GetInstanceID()});
            // Scene game objects, which do not come from a file, are always roots; a game object
            // from a file is a root only when it is kept across loads.
            if (!object->IsPersistent() || IsKeptAcrossLevelLoads(*object))
                roots.push_back(object);
        }
        else if (classID == CLASS_AssetBundle || IsKeptAcrossLevelLoads(*object))
            roots.push_back(object);
    }
    for (int i = 0; i < kManagerCount; ++i)
    {
        if (Object* manager = ManagerFromTable(i))
            roots.push_back(manager);
    }

    GarbageCollector collector;
    // First pass: engine references only. The script check below may queue more objects before the
    // second pass.
    collector.MarkFromRoots(roots, true);

    // What scripts still hold: during a full collection of the script runtime, every wrapper in
    // question is held weakly by the engine, so only the wrappers scripts reference survive it.
    // Other wrappers are weak already; script components not reached hold their instances strongly
    // and let go of them for the collection.
    for (const RememberedObject& r : withWrapper)
    {
        if (IsScriptComponent(*r.object) && TakesPartInScriptCheck(*r.object))
            r.object->MakeScriptingObjectWeak();
    }
    GetScriptRuntime().CollectGarbage();
    for (const RememberedObject& r : withWrapper)
    {
        Object* object = StillAlive(r);
        if (object == nullptr || !TakesPartInScriptCheck(*object))
            continue;
        // The weak handle reports whether the wrapper survived the script collection. A surviving
        // script component is then held strongly again.
        const bool alive = object->MakeScriptingObjectWeak();
        if (alive && IsScriptComponent(*object))
            object->MakeScriptingObjectStrong();
        // With countScriptReferences, a wrapper that scripts still hold keeps its object, and
        // through the walk everything that object references.
        if (alive && countScriptReferences && !GarbageCollector::HasMark(*object, GarbageCollector::kVisited))
            collector.Mark(*object);
        // A script component left with no GC handle has lost its managed instance, so it is
        // recorded for reload.
        if (IsScriptComponent(*object) && object->GetGCHandle() == 0)
            GarbageCollector::AddMark(*object, GarbageCollector::kReload);
    }
    // Second pass with no new roots: it only drains what the script check queued.
    collector.MarkFromRoots(std::vector<Object*>(), false);

    // The object table stays locked for all the deletions and reloads below.
    ObjectTableLock lock;

    // Game objects go first, taking their components with them.
    for (const RememberedObject& r : gameObjects)
    {
        Object* object = StillAlive(r);
        if (object != nullptr && !GarbageCollector::HasMark(*object, GarbageCollector::kReachable))
            DeleteGameObjectAndComponents(static_cast<GameObject*>(object));
    }

    objects.clear();
    // Gathered anew, because deleting the game objects removed their components too.
    Object::CollectDerivedObjects(CLASS_Object, &objects);
    std::vector<RememberedObject> deleteList;
    std::vector<RememberedObject> behaviourList;
    std::vector<InstanceID> reloadList;
    for (Object* object : objects)
    {
        const bool reachable = GarbageCollector::HasMark(*object, GarbageCollector::kReachable);
        if (!IsScriptComponent(*object))
        {
            if (reachable)
                continue;
            // Unreached game objects were already deleted above, so one found here is logged
            // instead of listed for deletion.
            if (object->GetClassID() == CLASS_GameObject)
                LogMessage("Marking game object for unloading BUG", 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError);
            else
                deleteList.push_back(RememberedObject {object, object->GetInstanceID()});
            continue;
        }
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        // A script component with no game object that nothing reached is unloaded. Otherwise a
        // component marked kReload gets a new managed instance when it is attached and is listed
        // for reload either way.
        if (behaviour->GetGameObjectPtr() == nullptr && !reachable)
            behaviourList.push_back(RememberedObject {object, object->GetInstanceID()});
        else if (GarbageCollector::HasMark(*object, GarbageCollector::kReload))
        {
            if (behaviour->GetGameObjectPtr() != nullptr)
                behaviour->RecreateManagedInstance();
            reloadList.push_back(object->GetInstanceID());
        }
    }

    for (const RememberedObject& r : behaviourList)
    {
        Object* object = StillAlive(r);
        // Deleted only when DisableBeforeUnload agrees.
        if (object != nullptr && static_cast<MonoBehaviour*>(object)->DisableBeforeUnload())
            DeleteObjectThroughAllocator(object);
    }

    for (InstanceID id : reloadList)
    {
        // Looked up by ID, because the deletions above may already have freed the object.
        Object* object = PPtr<Object>::FromInstanceID(id).Dereference();
        if (object == nullptr)
            continue;
        Component* component = object->IsDerivedFrom(CLASS_Component) ? static_cast<Component*>(object) : nullptr;
        // A detached component is deleted instead of being reloaded from disk.
        if (component != nullptr && component->GetGameObjectPtr() == nullptr)
            DeleteObjectThroughAllocator(object);
        else if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReloadFromDisk(*object);
    }

    for (const RememberedObject& r : deleteList)
    {
        Object* object = StillAlive(r);
        // Marks and the keep flag are checked again just before deleting.
        if (object != nullptr && !GarbageCollector::HasMark(*object, GarbageCollector::kReachable) && !IsKeptAcrossLevelLoads(*object))
            DeleteObjectThroughAllocator(object);
    }

    const int now = (int)GetInstanceIDMapSize();
    // For example, 5000 before and 4200 now reports 800 unloaded and 4200 loaded.
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", before - now, now);

    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->UnloadUnusedStreams();
    // What the unloaded level and the driver's shader compiles freed sits between blocks still in
    // use, where the allocator keeps it resident: hand those pages back to the system.
    malloc_trim(0);
}

void GarbageCollectSharedAssetsCountingScripts()
{
    GarbageCollectSharedAssets(true);
}
