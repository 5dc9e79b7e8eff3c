#pragma once
// Engine-wide start and stop, loading the global game managers of the main data file, and the steps
// that put managers and scene objects in place once a level file has been read.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"

// Subsystems the start, level and stop sequences reach that are owned elsewhere. Each owner installs
// its entries at start-up; a missing entry is skipped.
struct EngineLifecycleHooks
{
    // InitializeEngine, after the manager class IDs are resolved, in this order.
    void (*registerDefaultTagsAndLayers)() = nullptr;
    void (*createRenderBufferManager)() = nullptr;
    void (*initScreenManager)() = nullptr;
    void (*initializeGUIClasses)() = nullptr;          // GUI event manager, then GUI clip
    // InitializeEngineGraphics.
    void (*initShaderSystem)() = nullptr;              // before the classes' post-initialise callbacks
    void (*loadDefaultShader)() = nullptr;             // after the built-in resources are known
    // Level loads.
    void (*flushCullerCaches)() = nullptr;
    // Immediate destruction with the component-removal check (the game-object utility's). Without it
    // objects are deleted directly.
    void (*destroyObjectImmediately)(Object* object) = nullptr;
    // Graphics and text caches dropped after a level load (text meshes, render textures, device
    // state), and the renderers brought up to date (particle systems, then changed renderers).
    void (*flushTextMeshes)() = nullptr;
    void (*releaseGraphicsAfterLevelLoad)() = nullptr;
    void (*updateRenderersAfterLevelLoad)() = nullptr;
    // A full collection of the script runtime.
    void (*collectScriptGarbage)() = nullptr;
    // Additive loads: lightmaps of the added scene (see FinishAdditiveLevelLoad).
    int (*getLightmapCount)(Object* lightmapSettings) = nullptr;
    void (*appendLightmaps)(Object* currentLightmapSettings, Object* addedLightmapSettings) = nullptr;
    bool (*isLightmappedRenderer)(Object* object) = nullptr;
    void (*shiftRendererLightmapIndex)(Object* renderer, int offset) = nullptr;
    // The script component's script object (instance ID), for the terrain's lightmap message.
    InstanceID (*getBehaviourScriptID)(Object* behaviour) = nullptr;
    void (*sendShiftLightmapIndex)(Object* behaviour, int offset) = nullptr;
    // CleanupEngine.
    void (*destroyHiddenTransform)() = nullptr;
    void (*cleanupRenderBuffers)() = nullptr;          // render buffer cleanup, pending image-effect textures
    void (*cleanupGraphicsClasses)() = nullptr;        // error shader, render buffer manager
    void (*cleanupGUIClasses)() = nullptr;
    void (*releaseScreenManager)() = nullptr;
};
void SetEngineLifecycleHooks(const EngineLifecycleHooks& hooks);
const EngineLifecycleHooks& GetEngineLifecycleHooks();

// Both always answer true; the graphics half does its work on the first call only.
bool InitializeEngine();
bool InitializeEngineGraphics();

// The five managers needed before a window exists (player settings, input, build settings, render
// manager, quality settings). Empty text on success.
std::string PreloadSettingsManagers(const std::string& mainDataPath);
// All seventeen global managers, in slot order; a manager the file does not hold is created with
// default values, a stored object of the wrong class fails the load. Empty text on success.
std::string PlayerLoadGlobalManagers(const std::string& mainDataPath);

Object* CreateDefaultManager(ClassID classID);
// Puts exactly one live manager in every slot; the text names global slots with none or several.
std::string RecheckManagerSlots();
void AssignLoadedManagers(const std::vector<InstanceID>& managerIDs);

// Every game object that is neither an asset nor marked to survive the switch (hide-flag value 4).
std::vector<InstanceID> CollectSceneGameObjects();
// The manager slots holding level managers.
std::vector<InstanceID> CollectLevelManagers();
void UnloadLevelObjects();
void FinishLevelLoad(const std::string& levelPath, const std::vector<InstanceID>& levelManagerIDs);
void FinishAdditiveLevelLoad(const std::string& levelPath, const std::vector<InstanceID>& loadedIDs);
void FinishFirstSceneLoad(const std::vector<InstanceID>& levelManagerIDs);
void CleanupAfterLevelLoad();

// Installs the first-scene and additive finishing steps into the level loader's hooks.
void InstallLevelFinishingHooks();

// Shut-down: leaves no engine object alive.
void CleanupEngine();
void DestroyAllObjects();

// Test support: lets InitializeEngineGraphics run its steps again.
void ResetEngineGraphicsInitializedForTests();
