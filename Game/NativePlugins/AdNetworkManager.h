#pragma once
// The ad network's banner, driven by the scripts through six plain functions: one shared manager owns
// the network's banner view inside a container on the key window, places it on screen along the
// chosen edge, shows or hides it whole (pausing its refresh while hidden), pauses the player while
// the user is in an opened ad, and answers the network's publisher-key question.
#include "Kits/Ads/AdBannerViews.h"
#include <memory>
#include <string>

class AdNetworkViewController
{
public:
    bool ShouldAutorotateToInterfaceOrientation(int) const { return true; }
    AdView view;
};

// The information-properties key of the publisher identifier; the constants class the builder reads
// names the same key ("InfoKeyAdNetworkPublisher").
extern const char kAdNetworkPublisherInfoKey[];

// The network's levels for the scripts' 0-4; anything else is 0.
int MapAdNetworkLogLevel(int level);

// The information-properties file's publisher identifier, or an empty text when the file or the key
// is missing or unreadable.
std::string ReadAdNetworkPublisherIdentifier(const std::string& infoPlistPath);

class AdNetworkManager : public AdNetworkBannerViewDelegate
{
public:
    static AdNetworkManager* SharedManager();
    static void ResetSharedManager();

    // infoPlistPath: the bundle's information-properties file, read on the first key request.
    AdNetworkManager(int interfaceIdiom, int statusBarOrientation, std::string infoPlistPath);
    ~AdNetworkManager() override;

    void Start();
    void SetRefreshTime(float seconds);
    void SetBannerIsOnBottom(bool bottom);
    void ShowBanner();
    void HideBanner();
    void RotateToOrientation(int orientation);

    void AdNetworkWillTouchThrough(AdNetworkBannerView& banner) override;
    void AdNetworkDidFinishTouchThrough(AdNetworkBannerView& banner) override;
    std::string AdNetworkPublisherKey(AdNetworkBannerView& banner, int requestCode) override;

    AdNetworkBannerView* GetAdView() const { return adView.get(); }
    AdNetworkViewController* GetController() const { return controller.get(); }
    int GetOrientation() const { return m_Orientation; }

private:
    std::unique_ptr<AdNetworkBannerView> adView;
    std::unique_ptr<AdNetworkViewController> controller;
    bool m_AdBannerOnBottom = true;
    int m_Orientation;
    float m_AdViewWidth = 0, m_AdViewHeight = 0;
    std::string m_InfoPlistPath;
    bool m_PublisherIdentifierRead = false;
    std::string m_PublisherIdentifier;
};

extern "C" {
__attribute__((visibility("default"))) void _adNetworkStart();
__attribute__((visibility("default"))) void _adNetworkSetRefreshTime(float seconds);
__attribute__((visibility("default"))) void _adNetworkShowBanner(bool bottom);
__attribute__((visibility("default"))) void _adNetworkHideBanner();
__attribute__((visibility("default"))) void _adNetworkRotateToOrientation(int orientation);
__attribute__((visibility("default"))) void _adNetworkLogEvent(int level, const char* processName, const char* eventName,
                                                              const char* description, bool stop);
}
