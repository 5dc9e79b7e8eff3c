#pragma once
// The engine's own steps around a level switch that the loader, the player loop and the level
// operations reach: switching or extending the scene, waking the loaded objects, unloading what
// nothing uses. The player installs the engine's steps (RegisterEngineLevelSteps); tests install
// recording stand-ins. Unset, a level load reads its objects and leaves them asleep.
#include <set>
#include <string>
#include <vector>

#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

class Object;
typedef int InstanceID;

class LevelStepsInterface
{
public:
    virtual ~LevelStepsInterface() = default;
    // InitializeEngine, first of its steps.
    virtual void RegisterDefaultTagsAndLayers() {}
    // Load mode 0: replace the current scene with the loaded one.
    virtual void FinishSceneLoad(int levelIndex, const std::string& levelPath, const std::vector<InstanceID>& levelManagerIDs) {}
    // Load mode 1, after the added objects were woken.
    virtual void FinishAdditiveLevelLoad(const std::string& levelPath, const std::vector<InstanceID>& loadedIDs) {}
    // Load mode 2: the first scene at start-up.
    virtual void FinishFirstSceneLoad(const std::vector<InstanceID>& levelManagerIDs) {}
    // The unloading of assets nothing references, scripts' references counted.
    virtual void GarbageCollectSharedAssets() {}
    // Destroys the old scene's objects; objects carrying hide-flag value 4 survive.
    virtual void UnloadLevelObjects() {}
    // Wakes the new scene's objects.
    virtual void FinishLevelLoad(const std::string& levelPath, const std::vector<InstanceID>& loadedObjects) {}
    // Adds the IDs of every object the object references, itself included. This one: the object,
    // and for a game object its components and its transform children's game objects, recursively.
    virtual void CollectReferencedIDs(Object& object, std::set<InstanceID>& ids);
};

LevelStepsInterface& GetLevelSteps();
// null uninstalls. The caller keeps ownership.
void SetLevelSteps(LevelStepsInterface* steps, const char* implementationName = "level steps");
SubsystemConnection<LevelStepsInterface>& LevelStepsConnection();
