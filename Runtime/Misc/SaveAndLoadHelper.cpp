/*
 * Brings the engine up and down and keeps the manager table consistent across level loads.
 * Start-up runs InitializeEngine and then InitializeEngineGraphics once. Settings and global
 * managers are then loaded from the main data file by slot, using path ID slot + 1. A level load
 * destroys the current scene objects and level managers. It then picks one manager per slot from
 * those alive, preferring the ones just loaded and creating defaults for empty slots, and ends
 * with cleanup and delayed calls. Additive loads merge lightmaps into the current settings
 * instead. Shutdown destroys scene objects, deletes the remaining objects and managers, then tears
 * down the subsystems.
 */
#include "Runtime/Misc/SaveAndLoadHelper.h"

#include <algorithm>
#include <map>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/AsyncOperations.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/PlayerPlatformInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Guards InitializeEngineGraphics. CleanupEngine and the test reset clear it so the graphics
// start-up can run again.
bool gEngineGraphicsInitialized = false;

// Hide-flag value of objects kept across a scene switch.
const int kDontDestroyOnLoadHideFlag = 4;

// Objects with this flag bit are left out when a level is unloaded, and DestroyAllObjects removes
// them only in its later passes.
bool SurvivesLevelSwitch(const Object& object)
{
    return (object.GetHideFlags() & kDontDestroyOnLoadHideFlag) != 0;
}

void DestroyImmediately(Object* object)
{
    DestroyObjectImmediately(object);
}

void DestroyIDs(const std::vector<InstanceID>& ids)
{
    for (InstanceID id : ids)
    {
        // Children destroyed together with an earlier object are gone by now.
        if (Object* object = LookupObjectByInstanceID(id))
            DestroyImmediately(object);
    }
}

Object* DereferenceAs(InstanceID id, ClassID classID)
{
    Object* object = DereferenceInstanceID(id);
    return object && object->IsDerivedFrom(classID) ? object : nullptr;
}

void AwakePhysicsManager()
{
    if (Object* physics = ManagerFromTable(kPhysicsManager))
        physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void RunLevelLoadedDelayedCalls()
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(DelayedCallManager::kAfterLoadingCompleted);
}

void ApplyQualitySettings()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings();
}

// Streams registered as memory files are kept; any other stream for the path is unloaded.
void UnloadStreamUnlessInMemory(const std::string& path)
{
    PersistentManager& persistent = GetPersistentManager();
    if (!persistent.HasMemoryFile(path))
        persistent.UnloadStream(path);
}
}

// Records the calling thread as the main thread before any class registration. It returns true
// unconditionally.
bool InitializeEngine()
{
    RecordMainThread();
    // Class registration (matrix width, every class's callbacks), the built-in messages and the
    // manager table's class IDs, in that order.
    InitializeEngineClasses();
    GetLevelSteps().RegisterDefaultTagsAndLayers();
    GetRendering().CreateRenderBufferManager();
    GetPlayerPlatform().InitScreenManager();
    GetGUIEventManager().InitializeGUIClasses();
    return true;
}

// Runs its body only once until CleanupEngine. The built-in resource table is filled after classes
// are post-initialized and before the default shader is loaded.
bool InitializeEngineGraphics()
{
    if (gEngineGraphicsInitialized)
        return true;
    gEngineGraphicsInitialized = true;
    CreateJobScheduler();
    GetRendering().InitShaderSystem();
    PostInitializeEngineClasses();
    GetBuiltinResourceManager().InitializeResources();
    GetRendering().LoadDefaultShader();
    return true;
}

void ResetEngineGraphicsInitializedForTests()
{
    gEngineGraphicsInitialized = false;
}

// Loads the listed settings managers in order, each from path ID slot + 1 of the main data file.
// It stops at the first one that is missing or of the wrong class, and an empty string means all
// succeeded.
std::string PreloadSettingsManagers(const std::string& mainDataPath)
{
    static const int kSlots[] = {kPlayerSettings, kInputManager, kBuildSettings, kRenderManager, kQualitySettings};
    ManagerTable& table = GetManagerTableSlots();
    PersistentManager& persistent = GetPersistentManager();
    for (int slot : kSlots)
    {
        const ClassID expected = table.classIDs[slot];
        // A manager class this build does not have can never be loaded; its slot stays empty
        // instead of failing every start.
        if (expected == -1)
            continue;
        InstanceID id = persistent.InstanceIDFromPathAndPathID(mainDataPath, slot + 1);
        Object* manager = DereferenceAs(id, expected);
        if (manager == nullptr)
            return Format("Could not preload global game manager #%i", slot);
        table.managers[slot] = manager;
    }
    return std::string();
}

// The new manager is reset, awoken as if just loaded, and named after its class. Returns null when
// the class cannot be created.
Object* CreateDefaultManager(ClassID classID)
{
    Object* manager = CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault);
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    manager->SetName(GetClassName(classID).c_str());
    return manager;
}

// Each global slot is filled from the main data file. A slot whose stored object is absent or not
// a global manager gets a default instead of failing. A stored object that does not derive from
// the expected class fails the whole load. Reserved instance IDs are skipped only when
// RecheckManagerSlots then reports no error.
std::string PlayerLoadGlobalManagers(const std::string& mainDataPath)
{
    ManagerTable& table = GetManagerTableSlots();
    PersistentManager& persistent = GetPersistentManager();
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const ClassID expected = table.classIDs[slot];
        if (expected == -1)
        {
            table.managers[slot] = nullptr;
            continue;
        }
        const int storedClass = persistent.ClassIDFromPathAndPathID(mainDataPath, slot + 1);
        if (storedClass == -1 || !IsDerivedFromClassID(storedClass, CLASS_GlobalGameManager))
        {
            table.managers[slot] = CreateDefaultManager(expected);
            continue;
        }
        Object* manager = DereferenceAs(persistent.InstanceIDFromPathAndPathID(mainDataPath, slot + 1), expected);
        if (manager == nullptr)
            return Format("Could not load global game manager #%i\n", slot);
        table.managers[slot] = manager;
    }

    std::string errors = RecheckManagerSlots();
    if (!errors.empty())
        return Format("PlayerLoadGlobalManagers: %s\n", errors.c_str());
    persistent.SkipReservedInstanceIDs();
    return std::string();
}

// Rebuilds every slot from the live managers. Each slot is cleared, then set when exactly one live
// manager derives from its class. A level slot with several candidates keeps its previous manager
// if that manager is among them; otherwise it stays empty, as does a level slot with none. A
// global slot with none or several appends text such as " Missing X" to the result, which is empty
// when every global slot resolved.
std::string RecheckManagerSlots()
{
    std::vector<Object*> live;
    Object::CollectDerivedObjects(CLASS_GameManager, &live);
    ManagerTable& table = GetManagerTableSlots();
    std::string result;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        Object* const previous = table.managers[slot];
        table.managers[slot] = nullptr;
        const ClassID expected = table.classIDs[slot];
        if (expected == -1)
            continue;
        Object* found = nullptr;
        int count = 0;
        bool previousLive = false;
        for (Object* manager : live)
        {
            if (manager->IsDerivedFrom(expected))
            {
                found = manager;
                ++count;
                previousLive = previousLive || manager == previous;
            }
        }
        if (count == 1)
            table.managers[slot] = found;
        // While a level loads, the outgoing level's managers are still alive beside the ones just
        // loaded; the slot keeps the one the load chose instead of being left empty (an empty
        // scene slot, for one, keeps every renderer of the new level out of the culling scene).
        else if (count > 1 && previousLive && slot >= kGlobalManagerCount)
            table.managers[slot] = previous;
        else if (slot < kGlobalManagerCount)
            result += (count == 0 ? " Missing " : " Too many instances of ") + GetClassName(expected);
    }
    return result;
}

// Groups live managers by exact class ID, so here a derived-class manager never fills its base
// class's slot. A slot with no candidate gets a fresh default. A slot with several logs an error
// and takes the first candidate found among the managers just loaded, or else the first live one.
void AssignLoadedManagers(const std::vector<InstanceID>& managerIDs)
{
    std::vector<Object*> loaded;
    for (InstanceID id : managerIDs)
    {
        // IDs that do not resolve to a manager are logged and skipped. The rest only serve to
        // break ties below.
        Object* manager = DereferenceAs(id, CLASS_GameManager);
        if (manager == nullptr)
            ErrorString("manager == NULL");
        else
            loaded.push_back(manager);
    }

    std::vector<Object*> live;
    Object::CollectDerivedObjects(CLASS_GameManager, &live);
    std::map<ClassID, std::vector<Object*>> byClass;
    for (Object* manager : live)
        byClass[manager->GetClassID()].push_back(manager);

    ManagerTable& table = GetManagerTableSlots();
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        table.managers[slot] = nullptr;
        const ClassID expected = table.classIDs[slot];
        if (expected == -1)
            continue;
        auto it = byClass.find(expected);
        if (it == byClass.end() || it->second.empty())
        {
            table.managers[slot] = CreateDefaultManager(expected);
            continue;
        }
        std::vector<Object*>& candidates = it->second;
        Object* chosen = candidates.front();
        if (candidates.size() > 1)
        {
            ErrorString("Multiple managers are loaded of type: " + GetClassName(expected));
            // The one just loaded is the one the level expects.
            for (Object* manager : loaded)
            {
                if (std::find(candidates.begin(), candidates.end(), manager) != candidates.end())
                {
                    chosen = manager;
                    break;
                }
            }
        }
        table.managers[slot] = chosen;
    }
}

// Persistent objects and objects marked to survive a level switch are left out.
std::vector<InstanceID> CollectSceneGameObjects()
{
    std::vector<Object*> objects;
    Object::CollectDerivedObjects(CLASS_GameObject, &objects);
    std::vector<InstanceID> ids;
    for (Object* object : objects)
    {
        if (!object->IsPersistent() && !SurvivesLevelSwitch(*object))
            ids.push_back(object->GetInstanceID());
    }
    return ids;
}

std::vector<InstanceID> CollectLevelManagers()
{
    std::vector<InstanceID> ids;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        Object* manager = ManagerFromTable(slot);
        if (manager && manager->IsDerivedFrom(CLASS_LevelGameManager))
            ids.push_back(manager->GetInstanceID());
    }
    return ids;
}

// Culler caches are flushed first. Scene game objects are destroyed before the level managers, and
// the physics manager is notified only after both.
void UnloadLevelObjects()
{
    GetRendering().FlushCullerCaches();
    DestroyIDs(CollectSceneGameObjects());
    DestroyIDs(CollectLevelManagers());
    if (Object* physics = ManagerFromTable(kPhysicsManager))
        static_cast<GameManager*>(physics)->AfterLevelObjectsUnloaded();
}

void CleanupAfterLevelLoad()
{
    GetRendering().FlushTextMeshes();
    GetGUIEventManager().FlushTextMeshes();
    GetRendering().ReleaseGraphicsAfterLevelLoad();
    GetScriptRuntime().CollectGarbage();
    GetRendering().UpdateRenderersAfterLevelLoad();
    AwakePhysicsManager();
    RunLevelLoadedDelayedCalls();
}

// Managers are picked from the level's IDs before thread-loaded objects are integrated.
// RecheckManagerSlots then resolves the slots against everything now alive, and quality settings
// are applied after cleanup.
void FinishLevelLoad(const std::string& levelPath, const std::vector<InstanceID>& levelManagerIDs)
{
    AssignLoadedManagers(levelManagerIDs);
    PersistentManager& persistent = GetPersistentManager();
    persistent.IntegrateAllThreadLoadedObjects();
    UnloadStreamUnlessInMemory(levelPath);
    RecheckManagerSlots();
    GetLevelSteps().GarbageCollectSharedAssets();
    CleanupAfterLevelLoad();
    ApplyQualitySettings();
}

void FinishFirstSceneLoad(const std::vector<InstanceID>& levelManagerIDs)
{
    // The defaults start-up created before the scene was read make way for the scene's own.
    DestroyIDs(CollectLevelManagers());
    AssignLoadedManagers(levelManagerIDs);
    GetPersistentManager().IntegrateAllThreadLoadedObjects();
    // The first scene is read from the main data file, so that is the stream released.
    UnloadStreamUnlessInMemory("mainData");
    AwakePhysicsManager();
    RunLevelLoadedDelayedCalls();
    ApplyQualitySettings();
}

namespace
{
// Shifts the lightmap indices of the loaded renderers by the current settings' lightmap count.
// With 3 current lightmaps, the offset is 3. Behaviours running the built-in Terrain script
// receive the same offset through the script runtime. Nothing changes when the current settings
// have no lightmaps.
void ShiftLightmapIndices(const std::vector<InstanceID>& loadedIDs, Object* current)
{
    RenderingInterface& rendering = GetRendering();
    const int offset = rendering.GetLightmapCount(current);
    if (offset == 0)
        return;
    Object* terrainScript = GetBuiltinResourceManager().GetResource(CLASS_MonoScript, "Terrain");
    for (InstanceID id : loadedIDs)
    {
        Object* object = LookupObjectByInstanceID(id);
        if (object == nullptr)
            continue;
        if (rendering.IsLightmappedRenderer(object))
            rendering.ShiftRendererLightmapIndex(object, offset);
        else if (terrainScript && object->IsDerivedFrom(CLASS_MonoBehaviour) &&
                 GetScriptRuntime().GetBehaviourScriptID(object) == terrainScript->GetInstanceID())
            GetScriptRuntime().SendShiftLightmapIndex(object, offset);
    }
}

// Uses the first LightmapSettings among the loaded objects. If it has lightmaps and a separate
// current settings object exists, indices are shifted and its lightmaps are appended to the
// current ones. The loaded settings object is destroyed in every case. When it already occupies
// the slot itself, current is treated as absent, so nothing is shifted or appended.
void MergeAdditiveLightmaps(const std::vector<InstanceID>& loadedIDs)
{
    Object* added = nullptr;
    for (InstanceID id : loadedIDs)
    {
        Object* object = LookupObjectByInstanceID(id);
        if (object && object->IsDerivedFrom(CLASS_LightmapSettings))
        {
            added = object;
            break;
        }
    }
    if (added == nullptr)
        return;
    Object* current = ManagerFromTable(kLightmapSettings);
    if (current == added)
        current = nullptr;
    const int addedCount = GetRendering().GetLightmapCount(added);
    if (addedCount > 0 && current)
    {
        ShiftLightmapIndices(loadedIDs, current);
        GetRendering().AppendLightmaps(current, added);
    }
    DestroyImmediately(added);
    // Destroying the added settings may have emptied the slot it shared with the scene's own.
    if (current && ManagerFromTable(kLightmapSettings) == nullptr)
        SetManagerInTable(kLightmapSettings, current);
}
}

void FinishAdditiveLevelLoad(const std::string& levelPath, const std::vector<InstanceID>& loadedIDs)
{
    MergeAdditiveLightmaps(loadedIDs);
    UnloadStreamUnlessInMemory(levelPath);
}

// Game objects are destroyed in two passes: ordinary ones first, then the ones marked to survive
// level switches. Persistent game objects are left to the deletion passes below.
void DestroyAllObjects()
{
    // Scene objects first, through the usual destruction so components see their removal. Destroying
    // a game object destroys its children too, so the walk holds IDs and looks each one up again.
    const auto collectGameObjectIDs = []
    {
        std::vector<Object*> objects;
        Object::CollectDerivedObjects(CLASS_GameObject, &objects);
        std::vector<InstanceID> ids;
        ids.reserve(objects.size());
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        return ids;
    };
    for (InstanceID id : collectGameObjectIDs())
    {
        Object* live = LookupObjectByInstanceID(id);
        if (live && !live->IsPersistent() && !SurvivesLevelSwitch(*live))
            DestroyImmediately(live);
    }
    for (InstanceID id : collectGameObjectIDs())
    {
        Object* live = LookupObjectByInstanceID(id);
        if (live && !live->IsPersistent())
            DestroyImmediately(live);
    }

    GetRendering().DestroyHiddenTransform();
    // The object table lock is held until the function returns, across every deletion pass.
    ObjectTableLock lock;
    GetRendering().FlushTextMeshes();
    GetGUIEventManager().FlushTextMeshes();
    GetRendering().CleanupRenderBuffers();

    // Deleting one object can delete others of the same list (an asset that owns a script-made
    // companion): each is looked up again by its ID before it is touched.
    auto deleteWhere = [](auto predicate) {
        std::vector<Object*> all;
        Object::CollectDerivedObjects(CLASS_Object, &all);
        std::vector<InstanceID> ids;
        ids.reserve(all.size());
        for (Object* object : all)
            ids.push_back(object->GetInstanceID());
        for (InstanceID id : ids)
        {
            Object* object = LookupObjectByInstanceID(id);
            if (object != nullptr && predicate(*object))
                DeleteObjectThroughAllocator(object);
        }
    };
    // Non-manager objects that do not survive level switches are deleted before the surviving
    // ones, and both before any manager.
    deleteWhere([](const Object& o) { return !o.IsDerivedFrom(CLASS_GameManager) && !SurvivesLevelSwitch(o); });
    deleteWhere([](const Object& o) { return !o.IsDerivedFrom(CLASS_GameManager); });

    PersistentManager* persistent = GetPersistentManagerPtr();
    // Managers are deleted from the last slot to the first. Each is unlinked from its file and its
    // slot is cleared, so later lookups find the slot empty.
    for (int slot = kManagerCount - 1; slot >= 0; --slot)
    {
        Object* manager = ManagerFromTable(slot);
        if (manager == nullptr)
            continue;
        if (persistent)
            persistent->ClearObjectFileLink(manager->GetInstanceID(), 0);
        DeleteObjectThroughAllocator(manager);
        SetManagerInTable(slot, nullptr);
    }
    // Whatever remains after the managers are gone is deleted last.
    deleteWhere([](const Object&) { return true; });
}

// Text meshes are flushed before any object is destroyed. The graphics flag is cleared at the end
// so InitializeEngineGraphics runs its body again.
void CleanupEngine()
{
    GetRendering().FlushTextMeshes();
    GetGUIEventManager().FlushTextMeshes();
    DestroyAllObjects();
    CleanupEngineClasses();
    GetRendering().CleanupGraphicsClasses();
    GetGUIEventManager().CleanupGUIClasses();
    DestroyJobScheduler();
    GetPlayerPlatform().ReleaseScreenManager();
    gEngineGraphicsInitialized = false;
}
