#pragma once
// Engine-wide start and stop, loading the global game managers of the main data file, and the steps
// that put managers and scene objects in place once a level file has been read.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"

// The start, level and stop sequences reach rendering, GUI, the platform side, the script runtime
// and the engine's level steps through their connections (Runtime/Misc/SubsystemInterfaces).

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

// Shut-down: leaves no engine object alive.
void CleanupEngine();
void DestroyAllObjects();

// Test support: lets InitializeEngineGraphics run its steps again.
void ResetEngineGraphicsInitializedForTests();
