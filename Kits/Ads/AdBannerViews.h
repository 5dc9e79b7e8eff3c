#pragma once
// The two banner views that stand in for the ad frameworks: the system framework's banner and the ad
// network's. Both fetch their picture from the configured ad source (AdService.h) off the main thread
// and report back on the main thread, are drawn over the game by the ad overlay, and open a
// full-screen view of the ad when tapped. Main thread only.
#include "Kits/Ads/AdViews.h"
#include <memory>
#include <string>
#include <vector>

struct AdImage;

// Content size identifiers of the system framework's banner.
extern const char kAdContentSizeIdentifierPortrait[];
extern const char kAdContentSizeIdentifierLandscape[];

class AdBannerView;
class AdBannerViewDelegate
{
public:
    virtual ~AdBannerViewDelegate() = default;
    virtual void BannerViewDidLoadAd(AdBannerView& banner) = 0;
    virtual void BannerViewDidFailToReceiveAd(AdBannerView& banner, const std::string& description) = 0;
    // Answer true to let the action (the full-screen ad) begin.
    virtual bool BannerViewActionShouldBegin(AdBannerView& banner, bool willLeaveApplication) = 0;
    virtual void BannerViewActionDidFinish(AdBannerView& banner) = 0;
};

// What both banners share: the picture, the load in flight and the tap that opens the ad.
class AdBannerBase : public AdView
{
public:
    AdBannerBase();
    ~AdBannerBase() override;
    AdBannerBase(const AdBannerBase&) = delete;
    AdBannerBase& operator=(const AdBannerBase&) = delete;

    bool HasAd() const { return m_Image != nullptr; }
    const std::shared_ptr<const AdImage>& GetImage() const { return m_Image; }
    bool IsLoading() const { return m_LoadTicket != 0; }
    // Drawn on a black ground behind the picture (the network's phone banner).
    bool blackBackground = false;

    // Called by the ad service.
    virtual void AdLoadFinished(std::shared_ptr<const AdImage> image, const std::string& error) = 0;
    virtual bool ActionShouldBegin() = 0;
    virtual void ActionDidFinish() = 0;
    // Per-frame step on the main thread (timers, deferred loads).
    virtual void Tick(double now) {}

protected:
    // Asks the service for a picture of the banner's frame size; the answer arrives in AdLoadFinished.
    void RequestAd();
    void SetImage(std::shared_ptr<const AdImage> image) { m_Image = std::move(image); }

private:
    friend class AdService;
    std::shared_ptr<const AdImage> m_Image;
    unsigned m_LoadTicket = 0;
};

// The banner's size for a content size identifier on a device of the interface idiom (1 tablet).
struct AdBannerSize
{
    float width, height;
};
AdBannerSize AdBannerContentSize(int interfaceIdiom, const std::string& identifier);

class AdBannerView : public AdBannerBase
{
public:
    explicit AdBannerView(int interfaceIdiom) : m_InterfaceIdiom(interfaceIdiom) {}
    void SetDelegate(AdBannerViewDelegate* delegate) { m_Delegate = delegate; }
    AdBannerViewDelegate* GetDelegate() const { return m_Delegate; }
    void SetRequiredContentSizeIdentifiers(std::vector<std::string> identifiers) { m_Required = std::move(identifiers); }
    const std::vector<std::string>& GetRequiredContentSizeIdentifiers() const { return m_Required; }
    // Resizes the banner to the identifier's size; a new size asks for a new ad once the banner is on
    // screen.
    void SetCurrentContentSizeIdentifier(const std::string& identifier);
    const std::string& GetCurrentContentSizeIdentifier() const { return m_Current; }
    int autoresizingMask = 0;

    void AdLoadFinished(std::shared_ptr<const AdImage> image, const std::string& error) override;
    bool ActionShouldBegin() override;
    void ActionDidFinish() override;
    void Tick(double now) override;

private:
    int m_InterfaceIdiom;
    AdBannerViewDelegate* m_Delegate = nullptr;
    std::vector<std::string> m_Required;
    std::string m_Current;
    bool m_LoadWanted = false;
};

class AdNetworkBannerView;
class AdNetworkBannerViewDelegate
{
public:
    virtual ~AdNetworkBannerViewDelegate() = default;
    virtual void AdNetworkWillTouchThrough(AdNetworkBannerView& banner) = 0;
    virtual void AdNetworkDidFinishTouchThrough(AdNetworkBannerView& banner) = 0;
    // The publisher key for a suballocation request (-750 asks for the publisher identifier).
    virtual std::string AdNetworkPublisherKey(AdNetworkBannerView& banner, int requestCode) = 0;
};

// The network's banner sizes.
struct AdNetworkBannerSize
{
    float width, height;
};
extern const AdNetworkBannerSize kAdNetworkPhoneBanner;   // 320 x 50
extern const AdNetworkBannerSize kAdNetworkTabletBanner;  // 468 x 60

class AdNetworkBannerView : public AdBannerBase
{
public:
    explicit AdNetworkBannerView(AdNetworkBannerSize size);
    void SetDelegate(AdNetworkBannerViewDelegate* delegate) { m_Delegate = delegate; }
    // Seconds between ads while refreshing; values below one second count as one.
    void SetRefreshTime(float seconds);
    float GetRefreshTime() const { return m_RefreshTime; }
    void PauseRefresh() { m_RefreshPaused = true; }
    void ResumeRefresh();
    bool IsRefreshPaused() const { return m_RefreshPaused; }

    // The network's process-wide start and its analytics events (one console line each).
    static void StartNetwork();
    static bool IsNetworkStarted();
    static void LogEvent(int level, const char* processName, const char* eventName, const char* description, bool stop);

    void AdLoadFinished(std::shared_ptr<const AdImage> image, const std::string& error) override;
    bool ActionShouldBegin() override;
    void ActionDidFinish() override;
    void Tick(double now) override;

private:
    AdNetworkBannerViewDelegate* m_Delegate = nullptr;
    float m_RefreshTime = 30.0f;
    bool m_RefreshPaused = false;
    double m_NextRefresh = -1;
};
