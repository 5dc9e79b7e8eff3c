/*
 * Sets up the ad service from the player before any banner loads: the screen size, whether local
 * loads finish within the frame, and the ad source together with the PNG decoder. The other
 * functions hand device facts to the banner managers.
 */
#include "Game/NativePlugins/AdPluginSupport.h"
#include "Classes/AppController.h"
#include "Kits/Ads/AdService.h"
#include "Kits/Host/HostOptions.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/Graphics/ImageConversion.h"
#include <filesystem>

void PrepareAdService()
{
    AdService& service = AdService::Shared();
    int width = 0, height = 0;
    GetPlatformScreenSize(width, height);
    // A zero or negative size from the platform leaves the service's earlier size in place.
    if (width > 0 && height > 0)
        service.SetScreenSize(static_cast<float>(width), static_cast<float>(height));
    service.SetLocalLoadsWithinFrame(GetHostOptions().fixedClock);
    // Configuration happens once; later calls refresh only the screen size and the in-frame load
    // setting.
    if (service.IsConfigured())
        return;
    const std::string ads = (std::filesystem::path(GetDataFolderForBundle(GetBundlePath())) / "Ads").string();
    service.Configure(AdSourceSettingFromEnvironment(ads), DecodeAdPicture);
}

bool DecodeAdPicture(const uint8_t* data, size_t size, AdImage& out)
{
    return DecodePNGToRGBA(data, size, out.width, out.height, out.rgba);
}

int GetUserInterfaceIdiom()
{
    return UserInterfaceIdiomFromGeneration(GetDeviceGeneration());
}

int GetStatusBarOrientation()
{
    return GetCurrentShellOrientation();
}
