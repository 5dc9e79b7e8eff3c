#pragma once
// The operations the loading thread runs: level loads and the unloading of unused assets.
#include <string>
#include <vector>

#include "Runtime/Misc/PreloadManager.h"

// A level load's main-thread step finishes through the level-steps connection (LevelStepsInterface.h).
// Whatever a finishing step leaves on the persistent manager's integration list is woken after it,
// so no scene object is left asleep.

class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    enum LoadMode
    {
        kLoadLevel = 0,
        kLoadAdditive = 1,
        kLoadFirstScene = 2,
    };

    PreloadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex, int loadMode,
                          bool mustFinish);

    // Preload list, then the shared assets (woken in slices while this thread waits), then the level
    // file: its level managers first, the rest in file order, under one preallocated ID run.
    void Perform() override;
    // Switches or extends the scene, waking the level's objects in class order.
    void IntegrateMainThread() override;
    bool NeedsMainThreadStep() override { return !m_LevelPath.empty(); }
    bool MustFinishThisFrame() override { return m_MustFinish; }

    const std::vector<InstanceID>& GetPreloadList() const { return m_PreloadList; }
    const std::vector<InstanceID>& GetLevelManagerIDs() const { return m_LevelManagerIDs; }
    const std::vector<InstanceID>& GetLoadedIDs() const { return m_LoadedIDs; }
    int GetLoadMode() const { return m_LoadMode; }
    int GetLevelIndex() const { return m_LevelIndex; }
    const std::string& GetLevelPath() const { return m_LevelPath; }

    // The path IDs of a level file to read, managers first: the level managers found anywhere in
    // the file (only the lightmap settings in an additive load), then every other object in file
    // order; global managers are skipped. managerCount receives the number of managers taken.
    static std::vector<SInt32> CollectLevelPathIDs(const std::vector<SInt32>& pathIDs, const std::vector<ClassID>& classIDs,
                                                   int loadMode, size_t* managerCount);

private:
    std::vector<InstanceID> m_PreloadList;
    int m_LevelIndex;
    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    int m_LoadMode;
    bool m_MustFinish;
    std::vector<InstanceID> m_LevelManagerIDs;
    std::vector<InstanceID> m_LoadedIDs;
};

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    void Perform() override {}
    void IntegrateMainThread() override;
    bool NeedsMainThreadStep() override { return true; }
};

// Creates and queues the operations; the caller holds the creation reference.
PreloadLevelOperation* CreateLoadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex,
                                                int loadMode, bool mustFinish);
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation();
