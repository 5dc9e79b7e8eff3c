/*
 * Runs the player's frame and keeps the run state that the shell and scripts change. PlayerLoop is
 * guarded against re-entry by gRecursion. Each call first presents what the previous call drew,
 * then steps time, streaming, input, fixed updates, updates, late updates, audio and particles,
 * renders on a valid device, and finishes with the input end of frame and the frame-arena reset.
 * The pause state in gPauseState changes through PlayerSetPauseState, which tells audio, time and
 * scripts. LoadSceneByIndex briefly sets the keep-on-unload hide flag on everything the
 * DontDestroyOnLoad objects reference, so the unload spares those objects, and then removes the
 * flag again.
 */
#include "Runtime/Misc/Player.h"

#include <cmath>
#include <cstdlib>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/ScriptMessageQueue.h"
#include "Runtime/Allocator/BlockArena.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AsyncOperations.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/SubsystemInterfaces/AnimationInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/AudioInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/InputInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/NetworkingInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/PhysicsInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/PlayerPlatformInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Delayed-call passes of the frame (bits of DelayedCallManager::Update's mask).
enum
{
    kFixedStepCalls = DelayedCallManager::kRunFixedFrameRate,
    kUpdateCalls = DelayedCallManager::kRunDynamicFrameRate,
    kStartOfFrameCalls = DelayedCallManager::kRunStartupFrame,
    kEndOfFrameCalls = DelayedCallManager::kEndOfFrame,
};

// Objects with this hide-flag value survive the unloading of a scene.
static const int kKeepOnUnloadHideFlag = 4;

namespace
{
// The lines these messages report, as the rest of the tree's logs report theirs.
const int kLevelNotInBuildLine = 238;
const int kRecursionLine = 1137;
const int kDeviceLostLine = 1466;

// Set while PlayerLoop runs; a nested call is refused while it is set.
bool gRecursion = false;
// True until the first PlayerLoop, which presents nothing and creates the behaviour managers
// instead.
bool gFirstLoop = true;
int gPauseState = kPlayerRunning;
// -1 means scripts asked for no rate; CalculateTargetFrameRate turns any negative value into 1000.
int gTargetFrameRate = -1;
int gLoadedLevelIndex = -1;
// Instance IDs passed to DontDestroyOnLoad; only ResetLevelState empties the set.
std::set<InstanceID> gKeepOnLoad;
PlayerFrameDevice gGlobalDevice;
// PlayerLoop draws only through this pointer, which SetPlayerFrameDevice can redirect.
PlayerFrameDevice* gDevice = &gGlobalDevice;

void RunDelayedCalls(int mask)
{
    // Nothing runs while the delayed-call manager does not exist.
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(mask);
}

}

// --- The frame device.

void PlayerFrameDevice::BeginFrame()
{
    // Each forwarder acts only when a global device exists, so a player without graphics runs its
    // frames with no-ops.
    if (IsGfxDevice())
        GetGfxDevice().BeginFrame();
}

void PlayerFrameDevice::EndFrame()
{
    if (IsGfxDevice())
        GetGfxDevice().EndFrame();
}

void PlayerFrameDevice::PresentFrame()
{
    if (IsGfxDevice())
        GetGfxDevice().PresentFrame();
}

bool PlayerFrameDevice::IsValidState()
{
    // False without a device, which PlayerLoop treats like a lost device: nothing is rendered.
    return IsGfxDevice() && GetGfxDevice().IsValidState();
}

void PlayerFrameDevice::ResetFrameStats()
{
    if (IsGfxDevice())
        GetGfxDevice().GetFrameStats().ResetFrame();
}

void SetPlayerFrameDevice(PlayerFrameDevice* device)
{
    gDevice = device ? device : &gGlobalDevice;
}


void ResetPlayerLoopState()
{
    gRecursion = false;
    gFirstLoop = true;
}

// --- The frame.

int CalculateTargetFrameRate()
{
    // With vSyncCount above zero, the display rate replaces the scripts' wish: at 60 Hz and
    // vSyncCount 2 the rate is 30. An unknown or zero refresh rate counts as 60.
    int rate = gTargetFrameRate;
    if (QualitySettings* quality = GetQualitySettingsPtr())
    {
        const int vSyncCount = quality->GetCurrent().vSyncCount;
        if (vSyncCount > 0)
        {
            int refresh = GetScreenManagerPtr() ? GetScreenManager().GetCurrentResolution().refreshRate : 0;
            if (refresh <= 0)
                refresh = 60;
            rate = refresh / vSyncCount;
        }
    }
    // For example, -1 gives 1000 and 2000 is capped at 1000, while 0 passes through unchanged.
    if (rate < 0)
        return 1000;
    return rate < 1000 ? rate : 1000;
}

void UpdateCursorInsideWindow()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    float x = 0.0f, y = 0.0f;
    GetPlayerInput().GetMousePosition(x, y);
    // The edges count as inside: any point from (0,0) to (width,height) inclusive.
    const bool inside = x >= 0.0f && x <= (float)screen->GetWidth() && y >= 0.0f && y <= (float)screen->GetHeight();
    screen->SetCursorInsideWindow(inside);
}

void PresentPreviousFrame(bool batchMode)
{
    // Batch mode draws nothing to present, but the frame statistics are still reset.
    if (!batchMode)
        gDevice->PresentFrame();
    gDevice->ResetFrameStats();
}

void RunEndOfFrameDelayedCalls()
{
    RunDelayedCalls(kEndOfFrameCalls);
}

bool PlayerLoop(bool batchMode, bool performRendering)
{
    if (gRecursion)
    {
        // The nested call returns true without running any part of the frame.
        LogMessage("PlayerLoop called recursively!", 0, QUARN_LOG_SOURCE, kRecursionLine, kLogModeError);
        return true;
    }
    gRecursion = true;

    if (!batchMode)
        UpdateCursorInsideWindow();
    // What the previous call drew is shown now, so the first call has nothing to show.
    if (!gFirstLoop)
        PresentPreviousFrame(batchMode);
    else
    {
        // The update lists normally come with the engine's graphics start; a loop run without them
        // (a player that loaded no engine) works on empty ones instead of null lists.
        CreateBehaviourManagers();
    }
    gFirstLoop = false;

    gDevice->BeginFrame();

    TimeManager* time = GetTimeManagerPtr();
    if (time)
    {
        // The limit is recomputed every frame, so a change of quality level or resolution takes
        // effect on the next time update.
        time->LimitFrameRate((float)CalculateTargetFrameRate());
        time->Update();
    }

    GetPlayerPlatform().UpdateWebStreams();
    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->StepPreloadQueue();

    RenderingInterface& rendering = GetRendering();
    if (time)
    {
        // The culling index is passed truncated to 16 bits, then advanced for the next frame.
        rendering.SceneEndFrame((int16_t)time->GetCullingFrameIndex());
        time->IncreaseCullingFrameIndex();
    }
    rendering.GarbageCollectRenderBuffers();
    GUIEventManagerInterface& gui = GetGUIEventManager();
    gui.GarbageCollectTextMeshes();

    PlayerInputInterface& input = GetPlayerInput();
    input.ProcessInput();

    // Start-of-frame delayed calls run after input, so they see this frame's input.
    RunDelayedCalls(kStartOfFrameCalls);

    GameManager* physics = GetPhysicsManagerPtr();
    // A time scale within 0.000001 of zero counts as zero.
    if (time && std::fabs(time->GetTimeScale()) < 0.000001f && physics)
        physics->ZeroTimeStep();

    AudioManagerInterface& audio = GetAudioManager();
    AnimationManagerInterface& animation = GetAnimationManager();
    if (time)
    {
        // The body runs once for each fixed step that is due and may not run at all;
        // AfterFixedUpdates runs either way.
        for (int step = 0; time->AdvanceFixedStep(); ++step)
        {
            // Interpolated bodies restart from their current pose before the first step.
            if (step == 0 && physics)
                physics->BeginFixedUpdates();
            audio.FixedUpdate();
            GetFixedBehaviourManager().Update();
            animation.Update();
            if (physics)
                physics->FixedUpdate();
            RunDelayedCalls(kFixedStepCalls);
        }
    }
    if (physics)
        physics->AfterFixedUpdates();

    // Text-field input is read before the GUI events, then compared with its value at the end of
    // the frame.
    const bool textFieldInputBefore = input.GetTextFieldInput();
    gui.DoGUIEvents();

    GetBehaviourManager().Update();
    // Update-pass delayed calls run twice: after the behaviours' Update and again after
    // LateUpdate.
    RunDelayedCalls(kUpdateCalls);
    animation.Update();
    if (physics)
        physics->UpdateBeforeLateUpdate();
    if (GameManager* network = GetNetworkManagerPtr())
        network->NetworkUpdate();
    if (GameManager* masterServer = GetMasterServerInterfacePtr())
        masterServer->NetworkUpdate();
    GetLateBehaviourManager().Update();
    RunDelayedCalls(kUpdateCalls);

    audio.Update();
    rendering.UpdateAllParticleSystems();

    // Physics and skinned-mesh preparation run only when this frame can be drawn, while renderer
    // changes are applied every frame.
    if (performRendering && gDevice->IsValidState() && physics)
        physics->BeforeRendering();
    rendering.UpdateChangedRenderers();
    if (performRendering && gDevice->IsValidState())
        animation.UpdateAllSkinnedMeshes();

    GetScriptMessageQueue().FlushScriptMessages();
    GetUpdateManager().Update();

    // Read once, so all the branches below see the same answer.
    const bool validState = gDevice->IsValidState();
    if (!batchMode && performRendering && validState)
    {
        rendering.RenderTextureTargetCameras();
        rendering.RenderAllCameras();
        gui.Repaint();
        RunEndOfFrameDelayedCalls();
        rendering.SceneReleaseFrameRecords();
    }
    else if (!validState)
    {
        LogMessage("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, QUARN_LOG_SOURCE,
                   kDeviceLostLine, kLogModeLog);
    }
    else if (batchMode && performRendering)
    {
        // Batch mode still runs the end-of-frame calls, even though nothing is drawn.
        RunEndOfFrameDelayedCalls();
    }

    gDevice->EndFrame();
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->Update();
    input.InputEndFrame();
    // A text field that took the keyboard in this frame releases every key and axis of the game.
    if (input.GetTextFieldInput() && !textFieldInputBefore)
        input.ResetInputAxes();

    // Releases the scripts' finalizers asked for during the frame, while the records still exist.
    DrainScriptFinalizerQueue();
    // The frame arena is reset last, after everything the frame allocated has been used.
    ResetFrameArena();
    gRecursion = false;
    return true;
}

void PlayerRunFrame()
{
    // Any state other than running skips the whole frame.
    if (gPauseState != kPlayerRunning)
    {
        // The finalizer thread keeps collecting while the player is paused.
        DrainScriptFinalizerQueue();
        return;
    }
    PlayerLoop(false, true);
    // A quit requested during the frame is passed to the platform after the frame has finished.
    if (GetPlayerInput().IsQuitRequested())
    {
        GetPlayerPlatform().Quit();
    }
}

// --- Pause and run state.

int GetPauseState()
{
    return gPauseState;
}

void SetPauseStateDirectly(int state)
{
    gPauseState = state;
}

void PlayerSetPauseState(int state)
{
    // Setting the current state again sends no notifications.
    if (state == gPauseState)
        return;
    // Before the engine is loaded there is nobody to tell, but the state is still kept: an
    // application that resigns during start-up must not go on drawing frames in the background.
    if (ManagerFromTable(kBuildSettings) == nullptr)
    {
        gPauseState = state;
        return;
    }
    // Audio pauses for any state other than running.
    GetAudioManager().SetPause(state != kPlayerRunning);
    // The first frame afterwards advances by the default step, not by the time spent paused.
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetFirstFrameFlag();
    if (state == kPlayerPaused)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetAllowCursorLock(false);
        }
        gPauseState = kPlayerPaused;
        // Scripts receive OnApplicationPause(true) only after the state has been stored.
        BroadcastMessageToActiveGameObjects(kOnApplicationPause, MessagePayload::FromBool(true));
    }
    else
    {
        GetPlayerInput().InputOnResume();
        gPauseState = kPlayerRunning;
        BroadcastMessageToActiveGameObjects(kOnApplicationPause, MessagePayload::FromBool(false));
    }
}

void PlayerSetPaused(bool paused)
{
    PlayerSetPauseState(paused ? kPlayerPaused : kPlayerRunning);
    // Saved preferences are written out on every pause and resume.
    PlayerPrefs::Sync();
}

bool GetRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->GetRunInBackground();
}

void SetRunInBackground(bool run)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    // Only a real change is applied; turning it on also resumes a paused player.
    if (settings == nullptr || settings->GetRunInBackground() == run)
        return;
    settings->SetRunInBackground(run);
    if (run)
        PlayerSetPauseState(kPlayerRunning);
}

int GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int rate)
{
    gTargetFrameRate = rate;
}

// --- Level state.

int GetLoadedLevelIndex()
{
    return gLoadedLevelIndex;
}

std::string GetLoadedLevelName()
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build ? build->GetLevelName(gLoadedLevelIndex) : std::string();
}

int GetLevelCount()
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build ? build->GetLevelCount() : 0;
}

bool IsLoadingLevel()
{
    PreloadManager* preload = GetPreloadManagerIfExists();
    return preload && preload->IsLoadingOrQueued();
}

void DontDestroyOnLoad(Object& object)
{
    // A set, so calling it twice for the same object changes nothing.
    gKeepOnLoad.insert(object.GetInstanceID());
}

bool IsKeptOnLoad(InstanceID id)
{
    return gKeepOnLoad.count(id) != 0;
}

void ResetLevelState(int levelIndex)
{
    gKeepOnLoad.clear();
    gLoadedLevelIndex = levelIndex;
}

bool StreamedLevelExists(const std::string& levelName)
{
    PersistentManager* persistent = GetPersistentManagerPtr();
    // A streamed level is a memory file named BuildPlayer-<name>.
    return persistent && persistent->HasMemoryFile(Format("BuildPlayer-%s", levelName.c_str()));
}

bool GetLevelFilePaths(const std::string& levelName, int levelIndex, std::string& outLevelPath,
                       std::string& outSharedAssetsPath, int& outIndex)
{
    // The outputs are cleared first, so a false answer leaves both paths empty and the index at
    // -1.
    outLevelPath.clear();
    outSharedAssetsPath.clear();
    outIndex = -1;
    BuildSettings* build = GetBuildSettingsPtr();
    // By name, a streamed level wins over a build level: "Menu" with a memory file
    // BuildPlayer-Menu gives that path, BuildPlayer-Menu.sharedAssets and index -1.
    if (levelIndex == -1)
    {
        if (StreamedLevelExists(levelName))
        {
            outLevelPath = Format("BuildPlayer-%s", levelName.c_str());
            outSharedAssetsPath = Format("BuildPlayer-%s.sharedAssets", levelName.c_str());
            return true;
        }
        // A name that is not in the build settings falls through to the refusal below.
        levelIndex = build ? build->GetLevelIndexByName(levelName) : -1;
    }
    const std::string path = build ? build->GetLevelFileName(levelIndex) : std::string();
    if (!path.empty() && IsFileCreated(path))
    {
        outLevelPath = path;
        outIndex = levelIndex;
        // For example, level 3 uses sharedassets3.assets.
        outSharedAssetsPath = Format("sharedassets%d.assets", levelIndex);
        return true;
    }
    LogMessageString(Format("Level '%s' (%d) couldn't be loaded because it has not been added to the build settings.\n"
                            "To add a level to the build settings use the menu File->Build Settings...",
                            levelName.c_str(), levelIndex),
                     0, QUARN_LOG_SOURCE, kLevelNotInBuildLine, kLogModeError);
    return false;
}

PreloadLevelOperation* PlayerLoadLevel(const std::string& levelName, int levelIndex, bool mustFinish)
{
    std::string levelPath, sharedAssetsPath;
    int index = -1;
    if (!GetLevelFilePaths(levelName, levelIndex, levelPath, sharedAssetsPath, index))
        return nullptr;
    return CreateLoadLevelOperation(levelPath, sharedAssetsPath, index, PreloadLevelOperation::kLoadLevel, mustFinish);
}

void LoadSceneByIndex(int levelIndex, const std::string& levelPath, const std::vector<InstanceID>& loadedObjects)
{
    GetPlayerPlatform().KeyboardHideIfCreated();

    std::set<InstanceID> keep;
    // Every ID reached from each kept object is gathered before anything is unloaded.
    for (InstanceID id : gKeepOnLoad)
    {
        Object* o = PPtr<Object>::FromInstanceID(id).Dereference();
        if (o == nullptr)
            continue;
        GetLevelSteps().CollectReferencedIDs(*o, keep);
    }

    std::vector<InstanceID> marked, reactivate;
    for (InstanceID id : keep)
    {
        Object* o = LookupObjectByInstanceID(id);
        if (o == nullptr)
            continue;
        // A kept object that already carried the mark keeps it afterwards.
        if ((o->GetHideFlags() & kKeepOnUnloadHideFlag) == 0)
        {
            marked.push_back(id);
            // The flag spares the object from the unload below.
            o->SetHideFlags(o->GetHideFlags() | kKeepOnUnloadHideFlag);
        }
        if (o->IsDerivedFrom(ClassID(GameObject)) && static_cast<GameObject*>(o)->IsActive())
        {
            reactivate.push_back(id);
            // Mode 1, the level-unload deactivation: a kept object's coroutines and animations go
            // on in the new level (a persistent music player waits in a coroutine across switches).
            static_cast<GameObject*>(o)->Deactivate(1);
        }
    }

    // Every object without the flag is unloaded here.
    GetLevelSteps().UnloadLevelObjects();

    // The flag comes off only the objects that received it above.
    for (InstanceID id : marked)
        if (Object* o = LookupObjectByInstanceID(id))
            o->SetHideFlags(o->GetHideFlags() & ~kKeepOnUnloadHideFlag);

    // Set before FinishLevelLoad, so code that FinishLevelLoad runs sees the new index.
    gLoadedLevelIndex = levelIndex;
    GetLevelSteps().FinishLevelLoad(levelPath, loadedObjects);

    // Game objects that were active before the switch are reactivated once the new level's objects
    // are in, unless something already activated them.
    for (InstanceID id : reactivate)
    {
        Object* o = LookupObjectByInstanceID(id);
        if (o && o->IsDerivedFrom(ClassID(GameObject)) && !static_cast<GameObject*>(o)->IsActive())
            static_cast<GameObject*>(o)->Activate();
    }

    // Scripts hear OnLevelWasLoaded only after the kept objects are active again.
    BroadcastMessageToActiveGameObjects(kOnLevelWasLoaded, MessagePayload::FromInt(levelIndex));
    GetRendering().ResetParticleRandomSeeds();
}

void PreloadSleepStep()
{
    // 0.02 seconds, so each wait lasts 20 ms.
    ThreadSleep(0.02);
}
