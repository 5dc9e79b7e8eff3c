#include "PlatformDependent/iPhonePlayer/PlayerPlatform.h"

#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerStartup.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Misc/SubsystemInterfaces/PlayerPlatformInterface.h"

namespace
{
class DevicePlayerPlatform final : public PlayerPlatformInterface
{
public:
    // The screen manager is created before the window; CreateWindowAndGfxDevice hands it the
    // surface's size once that exists.
    void InitScreenManager() override { ::InitScreenManager(); }
    void ReleaseScreenManager() override { ::ReleaseScreenManager(); }
    void KeyboardHideIfCreated() override { ::KeyboardHideIfCreated(); }
    // Streamed bundles of downloads record their completed levels once per frame.
    void UpdateWebStreams() override { UpdateQuarnWebStreams(); }
    void Quit() override
    {
        PlayerShutdown();
        EndPlayerProcess(0);
    }
};

DevicePlayerPlatform gDevicePlayerPlatform;
}

void RegisterPlayerPlatform()
{
    SetPlayerPlatform(&gDevicePlayerPlatform, "device player platform");
}
