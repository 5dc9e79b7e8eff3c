#pragma once
// The banner of the system ad framework, driven by the scripts through four plain functions: one
// shared manager owns the banner, lays it out along the top or bottom edge in the current interface
// orientation, slides it in when an ad has loaded and out when loading fails, pauses the player while
// an opened ad covers the screen, and tells the scripts when the banner shows or hides.
#include "Kits/Ads/AdBannerViews.h"
#include <memory>

// The controller whose view is the container on the key window; it allows every orientation.
class AdViewController
{
public:
    bool ShouldAutorotateToInterfaceOrientation(int) const { return true; }
    AdView view;
};

// Banner size by interface idiom (1 tablet) and interface orientation.
AdBannerSize AdBannerSizeFor(int interfaceIdiom, int orientation);

class AdManager : public AdBannerViewDelegate
{
public:
    // The stored instance, created on first use; null when the device has no ad framework.
    static AdManager* SharedManager();
    // Forgets the shared instance (tests).
    static void ResetSharedManager();

    AdManager(int interfaceIdiom, int statusBarOrientation);
    ~AdManager() override;

    void CreateAdBanner();
    void DestroyAdBanner();
    void SetBannerIsOnBottom(bool bottom);
    void RotateToOrientation(int orientation);
    void AdjustRequestedAdTypesBasedOnOrientation();
    void AdjustAdViewFrameToShowAdView(bool animated);

    void BannerViewDidLoadAd(AdBannerView& banner) override;
    void BannerViewDidFailToReceiveAd(AdBannerView& banner, const std::string& description) override;
    bool BannerViewActionShouldBegin(AdBannerView& banner, bool willLeaveApplication) override;
    void BannerViewActionDidFinish(AdBannerView& banner) override;

    AdBannerView* GetAdView() const { return adView.get(); }
    AdView* GetAdViewWrapper() const { return adViewWrapper.get(); }
    AdViewController* GetController() const { return controller.get(); }
    bool IsBannerVisible() const { return m_BannerIsVisible; }
    bool IsBannerOnBottom() const { return m_AdBannerOnBottom; }
    int GetOrientation() const { return m_Orientation; }
    bool WasCreatedInPortrait() const { return m_BannerCreatedInPortrait; }

    bool fireHideShowEvents = false;

    // Script messages go through this (the player's native-to-script queue unless a test replaces it).
    using MessageSender = void (*)(const char* objectName, const char* methodName, const char* text);
    void SetMessageSender(MessageSender sender) { m_SendMessage = sender; }

private:
    bool IsPortrait() const { return m_Orientation == 1 || m_Orientation == 2; }

    std::unique_ptr<AdBannerView> adView;
    std::unique_ptr<AdView> adViewWrapper;
    std::unique_ptr<AdViewController> controller;
    int m_InterfaceIdiom;
    bool m_AdBannerOnBottom = true;
    int m_Orientation;
    bool m_BannerIsVisible = false;
    bool m_BannerCreatedInPortrait = false;
    MessageSender m_SendMessage;
};

extern "C" {
__attribute__((visibility("default"))) void _iAdCreateAdBanner(bool bottom);
__attribute__((visibility("default"))) void _iAdDestroyAdBanner();
__attribute__((visibility("default"))) void _iAdRotateToOrientation(int orientation);
__attribute__((visibility("default"))) void _iAdFireHideShowEvents(bool fire);
}
