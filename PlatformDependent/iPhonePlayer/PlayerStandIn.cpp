// Stand-in player: start-up checks the bundle, creates the window and the graphics
// device, and every frame clears and presents. The real start-up (script runtime,
// engine, managers, first scene) replaces this file.
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/HostInputBridge.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerStandIn.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cstdlib>
#include <sys/stat.h>

// Set only as the last step of PlayerInitApplication and cleared by StopPlayer;
// IsPlayerInitialized reports it.
static bool gPlayerInitialized = false;
// Set once the mainData check passes; PlayerNotifyQuit returns early while it is false, and
// StopPlayer clears it.
static bool gEngineInitialized = false;
// Counts RenderAllCameras calls; nothing here resets it, so it keeps counting across a stop and a
// later start-up.
static int gFrameCount = 0;
// RGBA used by every RenderAllCameras clear; SetStandInClearColor replaces all four components.
static float gClearColor[4] = {0.19f, 0.30f, 0.47f, 1.0f};

void SetStandInClearColor(float r, float g, float b, float a)
{
    gClearColor[0] = r;
    gClearColor[1] = g;
    gClearColor[2] = b;
    gClearColor[3] = a;
}

int GetStandInFrameCount()
{
    return gFrameCount;
}

// True only for an existing regular file: a directory named like the path, or a failed stat,
// counts as absent.
static bool IsFileCreated(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The bundle folder is ignored; success needs only a regular mainData file in the data folder,
// e.g. bundle "/app" gives data "/app/Data" and checks "/app/Data/mainData".
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string&)
{
    if (!IsFileCreated(dataFolder + "/mainData"))
    {
        ConsolePrintf("No mainData file was found, quitting player!\n");
        return false;
    }
    // Loading the settings managers is what opens the console.
    SetConsoleOutputAvailable(true);
    gEngineInitialized = true;
    return true;
}

bool PlayerInitEngineGraphics()
{
    return true;
}

void LoadFirstScene()
{
}

// The context reports the drawable's width, height and API level; level 1 picks the GLES device,
// level 2 the GLES 2.0 one, and any other level returns null.
GfxDevice* CreateWindowAndGfxDevice()
{
    int width = 0, height = 0, apiLevel = 0;
    if (!CreateWindowAndContext(nullptr, &width, &height, &apiLevel))
        return nullptr;
    // Set as soon as the context exists, even when no device follows.
    SetPlatformScreenSize(width, height);
    GfxDevice* device = nullptr;
    if (apiLevel == 1)
        device = CreateGfxDeviceGLES();
    else if (apiLevel == 2)
        device = CreateGfxDeviceGLES20();
    if (device)
        device->GetFrameStats().SetScreenParams(width, height, GetGlesSurface().samples);
    return device;
}

// A null bundle folder becomes empty, so the data folder resolves to the relative "Data"; each
// failing step prints its line and exits with status 1 before later steps run.
void PlayerInitApplication(const char* bundleFolder)
{
    const std::string bundle = bundleFolder ? bundleFolder : "";
    const std::string data = GetDataFolderForBundle(bundle);
    if (!PlayerInitEngineNoGraphics(data, bundle))
    {
        ConsolePrintf("   engine intialization failed\n");
        std::exit(1);
    }
    if (!InitializeGfxDevice())
    {
        ConsolePrintf("   gfx device intialization failed\n");
        std::exit(1);
    }
    if (!PlayerInitEngineGraphics())
    {
        ConsolePrintf("   gfx intialization failed\n");
        std::exit(1);
    }
    InstallHostInputBridge();
    LoadFirstScene();
    GetGfxDevice().GetFrameStats().SetClientTiming(true);
    gPlayerInitialized = true;
}

bool IsPlayerInitialized()
{
    return gPlayerInitialized;
}

// The frame itself is the engine's PlayerLoop (Runtime/Misc/Player.cpp); the stand-in only draws
// what its cameras would: a cleared screen.
namespace
{
// The global instance registers itself through SetRendering at static initialization; each frame
// clears colour, depth to 1 and stencil to 0, and is counted even without a device.
class StandInRendering : public RenderingInterface
{
public:
    StandInRendering() { SetRendering(this); }
    void RenderAllCameras() override
    {
        if (IsGfxDevice())
            GetGfxDevice().Clear(kClearAll, gClearColor, 1.0f, 0);
        ++gFrameCount;
    }
};
StandInRendering gStandInRendering;
}

void PlayerNotifyQuit()
{
    // Nothing was loaded, so nobody is told.
    if (!gEngineInitialized)
        return;
}

// Pauses (state 2) and flushes the standard user defaults before the input bridge goes; the device
// is finished and destroyed before the window and context it was made on.
void StopPlayer()
{
    SetPauseStateDirectly(2);
    PlayerNotifyQuit();
    HostUserDefaults::Standard().Synchronize();
    UninstallHostInputBridge();
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    DestroyGfxDevice();
    DestroyWindowAndContext();
    gEngineInitialized = false;
    gPlayerInitialized = false;
}

// Same as StopPlayer; the platform's Quit calls this before ending the process with status 0.
void PlayerShutdown()
{
    StopPlayer();
}
