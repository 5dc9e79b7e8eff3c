// The player's start-up and shut-down: script runtime, engine without graphics, screen settings,
// graphics device, engine graphics, input and the first scene, in that order; and the reverse at
// the end. Every start-up failure prints its line and ends the process with status 1.
#include "PlatformDependent/iPhonePlayer/PlayerStartup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "Classes/AppController.h"
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostOptions.h"
#include "PlatformDependent/iPhonePlayer/DriverEnvironment.h"
#include "Runtime/GfxDevice/opengles20/ProgramBinariesGLES20.h"
#include "PlatformDependent/iPhonePlayer/HostInputBridge.h"
#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/StartupTimes.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AsyncOperations.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/SubsystemInterfaces/AudioInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"
#include "Runtime/Mono/AssemblyDigestList.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
bool gPlayerInitialized = false;
// The global persistent manager the start-up created (deleted by StopPlayer).
PathNamePersistentManager* gPersistentManager = nullptr;

const char kMainData[] = "mainData";
const char kBuiltinResourcesName[] = "library/quarn default resources";

[[noreturn]] void FailStartup(const char* line)
{
    ConsolePrintf("%s", line);
    // Without the libraries' static destructors: the GL driver may still be loading and making its
    // context on its worker thread, and tearing the driver's code generator down under it crashes.
    EndPlayerProcess(1);
}

// Every connection the engine core calls must hold an implementation before anything starts.
void CheckSubsystemConnections()
{
    const std::vector<std::string> missing = FindMissingSubsystemConnections();
    for (const std::string& name : missing)
        ConsolePrintf("Subsystem connection '%s' has no implementation installed\n", name.c_str());
    if (!missing.empty())
        FailStartup("   subsystem connections missing\n");
    if (GetHostOptions().listConnections)
        for (const auto& [connection, implementation] : DescribeSubsystemConnections())
            PlatformLinePrintf("connection %s: %s\n", connection.c_str(), implementation.c_str());
}
}

int AllowedOrientationMaskFromSettings(const bool autorotationAllowed[4])
{
    // Settings index order: portrait, portrait upside down, landscape right, landscape left.
    static const int kBits[4] = {1, 2, 8, 4};
    int mask = 0;
    for (int i = 0; i < 4; ++i)
        if (autorotationAllowed[i])
            mask |= kBits[i];
    return mask;
}

int TargetOrientationFromSettings(int defaultScreenOrientation)
{
    switch (defaultScreenOrientation)
    {
        case 0: return 1;   // portrait
        case 1: return 2;   // portrait upside down
        case 2: return 4;   // landscape right
        case 3: return 3;   // landscape left
        case 4: return 5;   // automatic rotation
        default: return 0;
    }
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundleFolder)
{
    if (!IsFileCreated(AppendPathName(dataFolder, kMainData)))
    {
        ConsolePrintf("No mainData file was found, quitting player!\n");
        return false;
    }
    if (GetPersistentManagerPtr() == nullptr)
        gPersistentManager = new PathNamePersistentManager(2);
    SetCurrentDirectory(dataFolder);
    // The script host opens "Managed/<assembly>" relative to the process's own working folder.
    if (chdir(dataFolder.c_str()) != 0)
        ConsolePrintf("Could not enter the data folder '%s'\n", dataFolder.c_str());
    // The built-in resources live in the data folder actually used (which --data may move away from
    // the bundle), so the remap follows it.
    GetPersistentManager().SetPathRemap(kBuiltinResourcesName, AppendPathName(dataFolder, "quarn default resources"));
    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    const std::string error = PreloadSettingsManagers(kMainData);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool PlayerInitEngineGraphics()
{
    {
        StartupStep step("shaders and built-in resources");
        if (!InitializeEngineGraphics())
        {
            ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
            return false;
        }
        InitializeBuiltinTextures();
    }
    StartupStep step("global managers and script assemblies");
    const std::string error = PlayerLoadGlobalManagers(kMainData);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // No rendering pipeline yet: nothing to create the hidden transform for.
    return true;
}

void LoadFirstScene()
{
    ResetLevelState(0);
    AssignLoadedManagers(std::vector<InstanceID>());
    PreloadLevelOperation* operation =
        CreateLoadLevelOperation(kMainData, "sharedassets0.assets", 0, PreloadLevelOperation::kLoadFirstScene, true);
    GetPreloadManager().WaitForPendingLoads();
    if (operation)
        operation->Release();
    if (GetTimeManagerPtr())
        GetTimeManager().ResetTime();
}

GfxDevice* CreateWindowAndGfxDevice()
{
    int width = 0, height = 0, apiLevel = 0;
    if (!CreateWindowAndContext(nullptr, &width, &height, &apiLevel))
        return nullptr;
    SetPlatformScreenSize(width, height);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenSize(width, height);
    GetRendering().SetWindowRect(0, 0, (float)width, (float)height);
    GfxDevice* device = nullptr;
    if (apiLevel == 1)
        device = CreateGfxDeviceGLES();
    else if (apiLevel == 2)
        device = CreateGfxDeviceGLES20();
    if (device)
        device->GetFrameStats().SetScreenParams(width, height, GetGlesSurface().samples);
    return device;
}

void PlayerInitApplication(const char* bundleFolder)
{
    RecordMainThread();
    CheckSubsystemConnections();
    // Before the driver loads and before any thread starts: compiled shaders are kept from launch to
    // launch, which spares the driver's compiler at start and mid-play; paced frames are drawn on the
    // rendering thread alone.
    SetDriverShaderCacheFolder(GetCachesPath());
    SetProgramBinaryFolderGLES20(GetCachesPath() + "/ProgramBinaries");
    SetDriverDrawingThreads(!GetHostOptions().fixedClock || FixedClockPacing() > 0.0);
    // The script runtime's settings too, though it starts after the driver's and the sound's threads:
    // those threads read the environment as their libraries load.
    SetScriptRuntimeEnvironment();
    // The GL driver loads and the sound output is probed while the script runtime and the engine start.
    PrepareWindowAndContext();
    GetAudioManager().PrepareOutput();

    const std::string bundle = bundleFolder ? bundleFolder : "";
    // The script runtime resolves its folders on its own terms: give it absolute ones.
    std::error_code error;
    std::string data = GetDataFolderForBundle(bundle);
    const std::filesystem::path absolute = std::filesystem::absolute(data, error);
    if (!error)
        data = absolute.lexically_normal().string();
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    const std::string managed = AppendPathName(data, "Managed");

    {
        StartupStep step("script runtime");
        // The runtime's metadata reader trusts the assemblies it opens: a damaged one can crash it, so
        // each is checked against the bundle's list before the runtime starts.
        std::string damaged;
        {
            StartupStep digests("assembly digests");
            // Files hashed at an earlier launch and untouched since are not read again: hashing
            // the bundle's 13 MB of assemblies cost each launch 10-20 ms on the way to the first frame.
            damaged = VerifyAssemblyDigestList(managed, {AppendPathName(GetCachesPath(), "verified_assemblies"), 3.0});
        }
        if (!damaged.empty())
        {
            ConsolePrintf("%s\n", damaged.c_str());
            FailStartup("   mono intialization failed\n");
        }
        // Without its core library the runtime aborts the process on its own; refuse it here instead,
        // with the start-up's line and status.
        if (!IsFileCreated(AppendPathName(managed, "mscorlib.dll")) || !StartScriptRuntime({managed}, managed))
            FailStartup("   mono intialization failed\n");
        // The main thread waits for the GL driver after the engine's start; this work would
        // otherwise come after that wait, on the way to the first frame.
        PrepareScriptConsole();
    }

    {
        StartupStep step("engine without graphics");
        if (!PlayerInitEngineNoGraphics(data, bundle))
            FailStartup("   engine intialization failed\n");
    }

    PlayerSettings& settings = GetPlayerSettings();
    bool allowed[4];
    for (int i = 0; i < 4; ++i)
        allowed[i] = settings.GetAutorotationAllowed(i);
    const int mask = AllowedOrientationMaskFromSettings(allowed);
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        for (int bit : {1, 2, 4, 8})
            screen->SetAllowedOrientation(bit, (mask & bit) != 0);
        screen->SetTargetOrientation(TargetOrientationFromSettings(settings.GetDefaultScreenOrientation()));
    }
    {
        // The drawable is made in the shape the game will be shown in: the first frame fills it.
        const HostOptions& options = GetHostOptions();
        int width = options.width, height = options.height;
        if (!options.sizeGiven && settings.defaultScreenWidth > 0 && settings.defaultScreenHeight > 0)
        {
            width = settings.defaultScreenWidth;
            height = settings.defaultScreenHeight;
        }
        OrientDrawableSize(width, height, TargetOrientationFromSettings(settings.GetDefaultScreenOrientation()), mask,
                           &width, &height);
        SetRequestedDrawableSize(width, height);
    }

    {
        StartupStep step("graphics context and device");
        if (!InitializeGfxDevice())
            FailStartup("   gfx device intialization failed\n");
    }
    if (!PlayerInitEngineGraphics())
        FailStartup("   gfx intialization failed\n");

    // Touches, accelerometer, keyboard and the input manager's frame hooks, fed by the shell.
    InstallHostInputBridge();
    {
        StartupStep step("first level load");
        LoadFirstScene();
    }
    if (IsGfxDevice())
        GetGfxDevice().GetFrameStats().SetClientTiming(true);
    gPlayerInitialized = true;
}

bool IsPlayerInitialized()
{
    return gPlayerInitialized;
}

void PlayerNotifyQuit()
{
    // Nothing was loaded, so nobody is told.
    if (ManagerFromTable(kPlayerSettings) == nullptr)
        return;
    if (InputManager* input = GetManagerFromTableAs<InputManager>(kInputManager))
        input->SetQuitRequested(true);
    BroadcastMessageToActiveGameObjects(kOnApplicationQuit);
    for (int slot : {kNetworkManager, kMasterServerInterface})
        if (GameManager* manager = GetManagerFromTableAs<GameManager>(slot))
            manager->ResetOnQuit();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetLockCursor(false);
        screen->SetAllowCursorLock(false);
    }
    StopPreloadManager();
}

void StopPlayer()
{
    static bool stopped = false;
    // The shell's termination and a script's quit can both reach here; the engine goes once.
    if (stopped)
        return;
    stopped = true;

    SetPauseStateDirectly(kPlayerPaused);
    PlayerNotifyQuit();
    ReleasePreloadManager();
    PlayerPrefs::Sync();
    // Releases the script finalizers asked for while the objects they name still exist.
    DrainScriptFinalizerQueue();
    if (GetPersistentManagerPtr())
        CleanupEngine();
    // The script runtime is left to the end of the process (EndPlayerProcess): its own clean-up
    // waits seconds for its threads, and forever for a thread a script started in the foreground,
    // while nothing it holds needs saving - the preferences are stored above.
    // Stops the shell's input feed and the touch, accelerometer and orientation input.
    UninstallHostInputBridge();
    delete gPersistentManager;
    gPersistentManager = nullptr;

    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    DestroyGfxDevice();
    DestroyWindowAndContext();
    gPlayerInitialized = false;
}

void PlayerShutdown()
{
    StopPlayer();
}

void EndPlayerProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
