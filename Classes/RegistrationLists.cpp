#include "Classes/RegistrationLists.h"
#include "Game/NativePlugins/AdManager.h"
#include "Game/NativePlugins/AdNetworkManager.h"
#include "Game/NativePlugins/FileAttributePlugin.h"
#include "Runtime/Audio/AudioManager.h"
#include "PlatformDependent/iPhonePlayer/PlayerPlatform.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Camera/RenderingPipeline.h"
#include "Runtime/Camera/RenderExtras.h"
#include "Runtime/GUI/GUIModule.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/EngineLevelSteps.h"
#include "Runtime/Misc/SubsystemInterfaces/AnimationInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/AudioInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptRuntimeSubsystem.h"
#include "Runtime/Network/NetworkManager.h"

void RegisterScriptModules()
{
    // No ahead-of-time modules here: scripts are compiled when loaded. The per-frame calls still go
    // through compiled entries cached per method rather than the runtime's generic invoke.
    SetDirectCompiledCallsEnabled(true);
}

void RegisterPlayerSubsystems()
{
    RegisterScriptRuntimeSubsystem();   // collection, loading-thread attach, native messages
    RegisterEngineLevelSteps();         // scene switch, waking loaded objects, unloading unused assets
    RegisterPlayerPlatform();           // screen manager, on-screen keyboard, quit
    InstallInputManagerPlayerInput();   // input manager and touches
    RegisterRenderingPipeline();        // cameras, culling, render loops; texture uploads and the render-texture pool
    RegisterRenderExtras();             // GUI layers, lens flares, halos, image filters
    RegisterGUIModule();                // OnGUI dispatch, GUI clip, text meshes; the mouse emulation's event target
    RegisterAudioModule();              // the audio manager in its slot, over OpenAL Soft
    RegisterAnimationModule();          // animation manager, clip sampling for scripts
    RegisterPhysicsModule();            // the rigid-body kit behind the physics manager
    RegisterNetworkModule();            // sessions, RPCs and views over the networking kit (manager slots 15, 16)
    // Physics and networking answer the player loop from their manager-table slots (PhysicsInterface.h).
}

static const NativePluginFunction kNativePluginFunctions[] = {
    {"_iAdCreateAdBanner", reinterpret_cast<void*>(&_iAdCreateAdBanner)},
    {"_iAdDestroyAdBanner", reinterpret_cast<void*>(&_iAdDestroyAdBanner)},
    {"_iAdRotateToOrientation", reinterpret_cast<void*>(&_iAdRotateToOrientation)},
    {"_iAdFireHideShowEvents", reinterpret_cast<void*>(&_iAdFireHideShowEvents)},
    {"AddAppleAttribute", reinterpret_cast<void*>(&AddAppleAttribute)},
    {"HasModifiedAttribute", reinterpret_cast<void*>(&HasModifiedAttribute)},
    {"_adNetworkStart", reinterpret_cast<void*>(&_adNetworkStart)},
    {"_adNetworkSetRefreshTime", reinterpret_cast<void*>(&_adNetworkSetRefreshTime)},
    {"_adNetworkShowBanner", reinterpret_cast<void*>(&_adNetworkShowBanner)},
    {"_adNetworkHideBanner", reinterpret_cast<void*>(&_adNetworkHideBanner)},
    {"_adNetworkRotateToOrientation", reinterpret_cast<void*>(&_adNetworkRotateToOrientation)},
    {"_adNetworkLogEvent", reinterpret_cast<void*>(&_adNetworkLogEvent)},
};

const NativePluginFunction* GetNativePluginFunctions(int* outCount)
{
    if (outCount)
        *outCount = static_cast<int>(sizeof kNativePluginFunctions / sizeof kNativePluginFunctions[0]);
    return kNativePluginFunctions;
}
