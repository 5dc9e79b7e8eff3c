#include "Classes/RegistrationLists.h"
#include "Game/NativePlugins/FileAttributePlugin.h"

void RegisterScriptModules()
{
}

static const NativePluginFunction kNativePluginFunctions[] = {
    {"_iAdCreateAdBanner", nullptr},
    {"_iAdDestroyAdBanner", nullptr},
    {"_iAdRotateToOrientation", nullptr},
    {"_iAdFireHideShowEvents", nullptr},
    {"AddAppleAttribute", reinterpret_cast<void*>(&AddAppleAttribute)},
    {"HasModifiedAttribute", reinterpret_cast<void*>(&HasModifiedAttribute)},
    {"_adNetworkStart", nullptr},
    {"_adNetworkSetRefreshTime", nullptr},
    {"_adNetworkShowBanner", nullptr},
    {"_adNetworkHideBanner", nullptr},
    {"_adNetworkRotateToOrientation", nullptr},
    {"_adNetworkLogEvent", nullptr},
};

const NativePluginFunction* GetNativePluginFunctions(int* outCount)
{
    if (outCount)
        *outCount = static_cast<int>(sizeof kNativePluginFunctions / sizeof kNativePluginFunctions[0]);
    return kNativePluginFunctions;
}
