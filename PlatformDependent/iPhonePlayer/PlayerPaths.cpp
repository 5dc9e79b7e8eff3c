/*
 * Caches the bundle folder, looked up from the executable's folder on first use, and chooses the
 * data folder: a set override, else "Data" inside the bundle.
 */
#include "Kits/Host/HostFiles.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"

static std::string gBundlePath;
static std::string gDataFolderOverride;

std::string GetBundlePath()
{
    if (gBundlePath.empty())
        gBundlePath = HostExecutableFolder();
    return gBundlePath;
}

std::string GetDataFolderForBundle(const std::string& bundleFolder)
{
    if (!gDataFolderOverride.empty())
        return gDataFolderOverride;
    if (bundleFolder.empty() || bundleFolder.back() == '/')
        return bundleFolder + "Data";
    return bundleFolder + "/Data";
}

void SetDataFolderOverride(const std::string& folder)
{
    gDataFolderOverride = folder;
    // Stops at size 1, so "/" stays "/" rather than becoming empty.
    while (gDataFolderOverride.size() > 1 && gDataFolderOverride.back() == '/')
        gDataFolderOverride.pop_back();
}
