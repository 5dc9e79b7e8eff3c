#pragma once
// The files of a bundle beside its serialized data that the ad plug-ins read: the "Ads" folder with
// our own banner pictures in every size the banner views ask for, and the information-properties
// file "Info.plist" (with the ad network's publisher identifier when the constants give one).
#include <map>
#include <string>
#include <vector>

namespace BundleTools
{
struct BannerSize
{
    int width, height;
};
// Phone and tablet banners of the system framework (portrait and landscape) and of the ad network.
const std::vector<BannerSize>& BundleBannerSizes();

// Writes <outputFolder>/Ads/banner-<W>x<H>.png for every size and <outputFolder>/Info.plist, each
// atomically. The plist key and value come from the constants "InfoKeyAdNetworkPublisher" and
// "AdNetworkPublisherID". Errors are appended. The banners depend on nothing but their size:
// keepBanners leaves those already in the folder as they are (an incremental build).
void WriteAdResources(const std::string& outputFolder, const std::map<std::string, std::string>& constants,
                      std::vector<std::string>& errors, bool keepBanners = false);
}
