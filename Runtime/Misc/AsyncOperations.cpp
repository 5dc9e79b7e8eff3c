/*
 * Level loads run in two halves. Perform runs on the loading thread: it reads the preload list,
 * the shared assets and the level file, and stores the loaded instance IDs. IntegrateMainThread
 * later hands those IDs to the level-steps finishing call chosen by the load mode. Both halves
 * share the persistent manager, and Perform locks it while reading a file's object table. The
 * creation functions construct an operation and queue it on the preload manager.
 */
#include "Runtime/Misc/AsyncOperations.h"

#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace
{
// A level's shared-assets file keeps its preload list here.
const SInt32 kPreloadDataPathID = 1;

// Wakes what a finishing step left on the integration list (or all of it, without a finishing step).
void IntegrateRemainingObjects()
{
    // Checks first, so calling this when nothing is waiting is a no-op; IntegrateMainThread can
    // call it twice for an empty level path.
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr && manager->HasThreadLoadedObjects())
        manager->IntegrateAllThreadLoadedObjects();
}
} // namespace

// --- PreloadLevelOperation

PreloadLevelOperation::PreloadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex,
                                             int loadMode, bool mustFinish)
    : m_LevelIndex(levelIndex)
    , m_LevelPath(levelPath)
    , m_SharedAssetsPath(sharedAssetsPath)
    , m_LoadMode(loadMode)
    , m_MustFinish(mustFinish)
{
}

// Example: path IDs 10 (ordinary), 11 (level manager), 12 (global manager) and 13 (ordinary) give
// [11, 10, 13] with managerCount 1. In an additive load, a level manager other than lightmap
// settings is dropped entirely, giving [10, 13] and a count of 0.
std::vector<SInt32> PreloadLevelOperation::CollectLevelPathIDs(const std::vector<SInt32>& pathIDs, const std::vector<ClassID>& classIDs,
                                                               int loadMode, size_t* managerCount)
{
    // Level managers are taken wherever the file stores them: a level whose managers follow its
    // objects still runs on its own render settings, not on defaults.
    std::vector<SInt32> managers;
    std::vector<SInt32> others;
    others.reserve(pathIDs.size());
    for (size_t i = 0; i < pathIDs.size(); ++i)
    {
        const ClassID classID = classIDs[i];
        if (IsDerivedFromClassID(classID, CLASS_LevelGameManager))
        {
            // An added level keeps the scene's managers; only its lightmaps are merged in.
            if (loadMode != kLoadAdditive || IsDerivedFromClassID(classID, CLASS_LightmapSettings))
                managers.push_back(pathIDs[i]);
        }
        else if (!IsDerivedFromClassID(classID, CLASS_GlobalGameManager))
            others.push_back(pathIDs[i]);
    }
    *managerCount = managers.size();
    // Because managers lead, the first managerCount entries of the loaded IDs are the managers'
    // instance IDs.
    managers.insert(managers.end(), others.begin(), others.end());
    return managers;
}

void PreloadLevelOperation::Perform()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    // Without a persistent manager, the operation finishes at once with nothing loaded.
    if (manager == nullptr)
    {
        SetProgress(1.0f);
        SetDone();
        return;
    }

    if (!m_SharedAssetsPath.empty())
    {
        // The preload list is taken only from a PreloadData object at path ID 1. An object that is
        // already loaded is reused before anything is read from the file.
        const InstanceID id = manager->InstanceIDFromPathAndPathID(m_SharedAssetsPath, kPreloadDataPathID);
        Object* object = LookupObjectByInstanceIDLocked(id);
        if (object == nullptr)
            object = manager->ReadObjectOnLoadingThread(id);
        if (object != nullptr && object->IsDerivedFrom(CLASS_PreloadData))
            m_PreloadList = static_cast<PreloadData*>(object)->GetAssets();
    }

    manager->LoadObjectsOnLoadingThread(m_PreloadList.data(), int(m_PreloadList.size()));

    // With no level path, only the preload list is loaded. NeedsMainThreadStep is then false, so
    // this thread waits for integration and finishes the operation itself.
    if (m_LevelPath.empty())
    {
        manager->WaitUntilIntegrated();
        SetProgress(1.0f);
        SetDone();
        return;
    }

    // Shared assets are persistent objects, woken in slices by the main thread while this one waits.
    if (!m_SharedAssetsPath.empty())
        manager->LoadWholeFileOnLoadingThread(m_SharedAssetsPath, nullptr, nullptr, -1, false);
    manager->WaitUntilIntegrated();

    std::vector<SInt32> levelPathIDs;
    size_t managerCount = 0;
    {
        // The file's table must not change between collecting and classifying.
        manager->Lock();
        // If the manager does not know the level file, levelPathIDs stays empty, so nothing is
        // loaded and the level arrives empty.
        if (SerializedFile* file = manager->GetSerializedFile(m_LevelPath))
        {
            std::vector<SInt32> pathIDs;
            file->CollectPathIDs(pathIDs);
            std::vector<ClassID> classIDs;
            classIDs.reserve(pathIDs.size());
            for (SInt32 pathID : pathIDs)
                classIDs.push_back(file->GetClassIDOfObject(pathID));
            levelPathIDs = CollectLevelPathIDs(pathIDs, classIDs, m_LoadMode, &managerCount);
        }
        manager->Unlock();
    }

    // Sized before the load so that it has room for one instance ID per path ID.
    m_LoadedIDs.assign(levelPathIDs.size(), 0);
    if (!levelPathIDs.empty() &&
        !manager->LoadWholeFileOnLoadingThread(m_LevelPath, levelPathIDs.data(), m_LoadedIDs.data(), int(levelPathIDs.size()), true))
    {
        // A refused level loads as an empty one.
        m_LoadedIDs.clear();
        managerCount = 0;
    }
    // After a refused load, both the loaded IDs and managerCount are zero, so this copies nothing.
    m_LevelManagerIDs.assign(m_LoadedIDs.begin(), m_LoadedIDs.begin() + std::ptrdiff_t(managerCount));
    // 0.9 marks the loading-thread half as done; IntegrateMainThread sets 1.0.
    SetProgress(0.9f);
}

void PreloadLevelOperation::IntegrateMainThread()
{
    // Queued textures are uploaded before any finishing step wakes objects.
    GetRendering().UploadQueuedTextures();
    LevelStepsInterface& steps = GetLevelSteps();

    PersistentManager* manager = GetPersistentManagerPtr();
    if (m_LevelPath.empty())
        IntegrateRemainingObjects();
    else if (m_LoadMode == kLoadLevel)
    {
        steps.FinishSceneLoad(m_LevelIndex, m_LevelPath, m_LevelManagerIDs);
    }
    else if (m_LoadMode == kLoadAdditive)
    {
        // An additive load wakes its objects here, before FinishAdditiveLevelLoad receives all the
        // loaded IDs rather than only the managers.
        if (manager != nullptr)
            manager->IntegrateAllThreadLoadedObjects();
        steps.FinishAdditiveLevelLoad(m_LevelPath, m_LoadedIDs);
    }
    else if (m_LoadMode == kLoadFirstScene)
    {
        steps.FinishFirstSceneLoad(m_LevelManagerIDs);
    }
    // Runs for every load mode, including an unknown one, which gets no finishing step.
    IntegrateRemainingObjects();

    SetProgress(1.0f);
    SetDone();
}

// --- UnloadUnusedAssetsOperation

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    GetLevelSteps().GarbageCollectSharedAssets();
    SetProgress(1.0f);
    SetDone();
}

// --- Creation

PreloadLevelOperation* CreateLoadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex,
                                                int loadMode, bool mustFinish)
{
    PreloadLevelOperation* operation = new PreloadLevelOperation(levelPath, sharedAssetsPath, levelIndex, loadMode, mustFinish);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation()
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation();
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
