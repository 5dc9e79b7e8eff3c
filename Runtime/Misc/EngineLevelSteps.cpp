/*
 * Connects level loading to the engine. One EngineLevelSteps object implements LevelStepsInterface
 * by forwarding each step to the engine's free function for that step, and
 * RegisterEngineLevelSteps hands it to SetLevelSteps.
 */
#include "Runtime/Misc/EngineLevelSteps.h"

#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
class EngineLevelSteps final : public LevelStepsInterface
{
public:
    void RegisterDefaultTagsAndLayers() override { TagManager::RegisterDefaultTagsAndLayers(); }
    void FinishSceneLoad(int levelIndex, const std::string& levelPath, const std::vector<InstanceID>& levelManagerIDs) override
    {
        LoadSceneByIndex(levelIndex, levelPath, levelManagerIDs);
    }
    void FinishAdditiveLevelLoad(const std::string& levelPath, const std::vector<InstanceID>& loadedIDs) override
    {
        ::FinishAdditiveLevelLoad(levelPath, loadedIDs);
    }
    void FinishFirstSceneLoad(const std::vector<InstanceID>& levelManagerIDs) override { ::FinishFirstSceneLoad(levelManagerIDs); }
    void GarbageCollectSharedAssets() override { GarbageCollectSharedAssetsCountingScripts(); }
    void UnloadLevelObjects() override { ::UnloadLevelObjects(); }
    void FinishLevelLoad(const std::string& levelPath, const std::vector<InstanceID>& loadedObjects) override
    {
        ::FinishLevelLoad(levelPath, loadedObjects);
    }
    void CollectReferencedIDs(Object& object, std::set<InstanceID>& ids) override
    {
        // The object's own ID is inserted before the IDs it references, so the set always contains
        // the object itself.
        ids.insert(object.GetInstanceID());
        ::CollectReferencedIDs(object, ids);
    }
};

// A file-scope static object, so the pointer given to SetLevelSteps stays valid for the program's
// life.
EngineLevelSteps gEngineLevelSteps;
}

void RegisterEngineLevelSteps()
{
    SetLevelSteps(&gEngineLevelSteps, "engine level steps");
}
