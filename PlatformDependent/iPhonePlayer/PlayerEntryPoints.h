#pragma once
// The player's entry points as the application shell calls them: start-up, one frame,
// pause, shut-down. Process exit statuses: 1 for a failed start-up, 0 after a quit.
#include <string>

class GfxDevice;

// Starts everything for the bundle folder; returns only on success (exits with 1 otherwise).
void PlayerInitApplication(const char* bundleFolder);
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundleFolder);
bool PlayerInitEngineGraphics();
void LoadFirstScene();

// The platform's device factory: window, GL context and surface, then the device of the
// context's API level. Null when no context can be created.
GfxDevice* CreateWindowAndGfxDevice();

// The shell's per-frame entry: nothing while paused; ends the process (status 0) after a
// frame in which a quit was requested.
void PlayerRunFrame();
bool PlayerLoop(bool batchMode, bool performRendering);

// Pause state: 0 running, 2 paused.
int GetPauseState();
void PlayerSetPauseState(int state);
void PlayerSetPaused(bool paused);

void PlayerShutdown();
void StopPlayer();
void PlayerNotifyQuit();

// True once PlayerInitApplication has completed.
bool IsPlayerInitialized();

// The application bundle's folder (the executable's folder).
std::string GetBundlePath();
// The data folder: "Data" in the bundle unless the command line named another.
std::string GetDataFolderForBundle(const std::string& bundleFolder);
void SetDataFolderOverride(const std::string& folder);
