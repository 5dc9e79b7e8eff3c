#pragma once
// The player's frame and run state: PlayerLoop runs one whole frame in a fixed phase order, the
// pause state stops and resumes the game with the application, and the level state switches scenes
// keeping the objects marked to survive. The entry points the shell calls (PlayerRunFrame,
// PlayerLoop, the pause functions) are declared in PlayerEntryPoints.h.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/BaseClasses/BaseObject.h"

class PreloadLevelOperation;

// --- Frame.
// The frame rate given to the limiter: the scripts' wish, or the display's rate over the quality
// level's vSyncCount; at most 1000, and 1000 for "no wish".
int CalculateTargetFrameRate();
void UpdateCursorInsideWindow();
void PresentPreviousFrame(bool batchMode);
void RunEndOfFrameDelayedCalls();

// The graphics device as the frame sees it. The default forwards to the global device and, while
// there is none, reports an invalid state (nothing can be drawn).
class PlayerFrameDevice
{
public:
    virtual ~PlayerFrameDevice() = default;
    virtual void BeginFrame();
    virtual void EndFrame();
    virtual void PresentFrame();
    virtual bool IsValidState();
    virtual void ResetFrameStats();
};
// null goes back to the global device. The caller keeps ownership.
void SetPlayerFrameDevice(PlayerFrameDevice* device);

// The loop and the level switch reach the platform side and the engine's level steps through
// GetPlayerPlatform() and GetLevelSteps() (Runtime/Misc/SubsystemInterfaces).

// Test and start-up support: the first-loop and recursion flags back to their start values.
void ResetPlayerLoopState();

// --- Pause and run state.
enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPaused = 2,
};
// Stores the state without any of the pause steps (the player's stop).
void SetPauseStateDirectly(int state);
bool GetRunInBackground();
void SetRunInBackground(bool run);
int GetTargetFrameRate();
// Stored unchanged; CalculateTargetFrameRate makes sense of it.
void SetTargetFrameRate(int rate);

// --- Level state.
int GetLoadedLevelIndex();
std::string GetLoadedLevelName();
int GetLevelCount();
bool IsLoadingLevel();
void DontDestroyOnLoad(Object& object);
bool IsKeptOnLoad(InstanceID id);
void ResetLevelState(int levelIndex);
bool StreamedLevelExists(const std::string& levelName);
// The file of a level by index, or by name when index is -1 (a streamed level first); logs the
// build-settings refusal and answers false when there is none.
bool GetLevelFilePaths(const std::string& levelName, int levelIndex, std::string& outLevelPath,
                       std::string& outSharedAssetsPath, int& outIndex);
// Application.LoadLevel / LoadLevelAsync: queues the switch to the level (by name when index is -1).
// Null, with the refusal logged, when the level is not in the build. The caller owns one reference.
PreloadLevelOperation* PlayerLoadLevel(const std::string& levelName, int levelIndex, bool mustFinish);
// The scene switch of a non-additive level load, on the main thread.
void LoadSceneByIndex(int levelIndex, const std::string& levelPath, const std::vector<InstanceID>& loadedObjects);
// Between main-thread steps while the preload manager waits for the loading thread.
void PreloadSleepStep();
