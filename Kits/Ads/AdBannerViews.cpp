/*
 * Implements the two banner views on a shared base that registers each banner with the ad service
 * for its whole life and asks the service for pictures sized to its frame. The system banner loads
 * when its content size identifier changes or it lacks an ad, deferring the request to a tick once
 * it sits in a window. The network banner reloads on a timer while the network is started, its
 * refresh is not paused and it and its window are visible. Both forward the service's load results
 * and taps to their delegates.
 */
#include "Kits/Ads/AdBannerViews.h"
#include "Kits/Ads/AdService.h"
#include <cstdio>
#include <string>

const char kAdContentSizeIdentifierPortrait[] = "AdContentSizePortrait";
const char kAdContentSizeIdentifierLandscape[] = "AdContentSizeLandscape";
const AdNetworkBannerSize kAdNetworkPhoneBanner = {320, 50};
const AdNetworkBannerSize kAdNetworkTabletBanner = {468, 60};

AdBannerBase::AdBannerBase()
{
    // Registering here and removing in the destructor keeps the service's banner list holding only
    // live banners.
    AdService::Shared().AddBanner(this);
}

AdBannerBase::~AdBannerBase()
{
    AdService::Shared().RemoveBanner(this);
}

void AdBannerBase::RequestAd()
{
    // A non-zero ticket marks the banner as loading until the service delivers the matching
    // result; the frame size is truncated to whole pixels.
    m_LoadTicket = AdService::Shared().StartLoad(this, static_cast<int>(frame.width), static_cast<int>(frame.height));
}

// ---- The system framework's banner.

AdBannerSize AdBannerContentSize(int interfaceIdiom, const std::string& identifier)
{
    // Any identifier other than the landscape one, the empty one included, gets the portrait size.
    // For example, idiom 1 in landscape gives 1024 x 66, and a phone in portrait gives 320 x 50.
    const bool landscape = identifier == kAdContentSizeIdentifierLandscape;
    if (interfaceIdiom == 1)
        return landscape ? AdBannerSize{1024, 66} : AdBannerSize{768, 66};
    return landscape ? AdBannerSize{480, 32} : AdBannerSize{320, 50};
}

void AdBannerView::SetCurrentContentSizeIdentifier(const std::string& identifier)
{
    const AdBannerSize size = AdBannerContentSize(m_InterfaceIdiom, identifier);
    frame.width = size.width;
    frame.height = size.height;
    // Setting the same identifier again on a banner that already has an ad asks for nothing.
    if (identifier != m_Current || !HasAd())
        m_LoadWanted = true;
    m_Current = identifier;
}

void AdBannerView::Tick(double)
{
    // Loads start once the banner hangs in the window with its size, never during the layout calls.
    if (!m_LoadWanted || IsLoading() || !WindowAncestor() || frame.width < 1 || frame.height < 1)
        return;
    m_LoadWanted = false;
    RequestAd();
}

void AdBannerView::AdLoadFinished(std::shared_ptr<const AdImage> image, const std::string& error)
{
    if (image)
    {
        // A failed load leaves the previous picture in place and only tells the delegate.
        SetImage(std::move(image));
        if (m_Delegate)
            m_Delegate->BannerViewDidLoadAd(*this);
    }
    else if (m_Delegate)
        m_Delegate->BannerViewDidFailToReceiveAd(*this, error);
}

bool AdBannerView::ActionShouldBegin()
{
    // Without a delegate the ad always opens; the delegate is always told that the action does not
    // leave the application.
    return m_Delegate ? m_Delegate->BannerViewActionShouldBegin(*this, false) : true;
}

void AdBannerView::ActionDidFinish()
{
    if (m_Delegate)
        m_Delegate->BannerViewActionDidFinish(*this);
}

// ---- The ad network's banner.

namespace
{
bool gNetworkStarted = false;
}

AdNetworkBannerView::AdNetworkBannerView(AdNetworkBannerSize size)
{
    frame = {0, 0, size.width, size.height};
}

void AdNetworkBannerView::SetRefreshTime(float seconds)
{
    // For example, 0.5 becomes 1 and 45 stays 45.
    m_RefreshTime = seconds < 1.0f ? 1.0f : seconds;
    m_NextRefresh = -1;  // the new interval counts from the next tick
}

void AdNetworkBannerView::ResumeRefresh()
{
    if (m_RefreshPaused)
        m_NextRefresh = -1;
    m_RefreshPaused = false;
}

void AdNetworkBannerView::StartNetwork()
{
    gNetworkStarted = true;
}

bool AdNetworkBannerView::IsNetworkStarted()
{
    return gNetworkStarted;
}

void AdNetworkBannerView::LogEvent(int level, const char* processName, const char* eventName, const char* description,
                                   bool stop)
{
    // The network's analytics stay on this machine: one console line per event.
    std::printf("ad network event: level %d, process \"%s\", event \"%s\", description \"%s\"%s\n", level,
                processName ? processName : "", eventName ? eventName : "", description ? description : "",
                stop ? ", stop" : "");
    std::fflush(stdout);
}

void AdNetworkBannerView::Tick(double now)
{
    if (!gNetworkStarted || m_RefreshPaused || hidden || IsLoading() || !WindowAncestor())
        return;
    const AdView* container = WindowAncestor();
    if (container->hidden)
        return;
    // With a refresh interval of 30 and a banner that has an ad, a first tick at time 10 schedules
    // the load for 40. The tick at 40 requests it and sets the next one for 70, counting from the
    // request rather than from its arrival.
    if (m_NextRefresh < 0)
        m_NextRefresh = HasAd() ? now + m_RefreshTime : now;
    if (now < m_NextRefresh)
        return;
    m_NextRefresh = now + m_RefreshTime;
    // The network asks for the publisher's identifier with every request; it travels with the request
    // only and is never printed.
    if (m_Delegate)
        (void)m_Delegate->AdNetworkPublisherKey(*this, -750);
    // The delegate's answer is discarded; the request goes out either way.
    RequestAd();
}

void AdNetworkBannerView::AdLoadFinished(std::shared_ptr<const AdImage> image, const std::string&)
{
    // The network keeps showing its last ad when a refresh fails.
    if (image)
        SetImage(std::move(image));
}

bool AdNetworkBannerView::ActionShouldBegin()
{
    if (m_Delegate)
        m_Delegate->AdNetworkWillTouchThrough(*this);
    // A touch-through always proceeds; the delegate is only told that it starts.
    return true;
}

void AdNetworkBannerView::ActionDidFinish()
{
    if (m_Delegate)
        m_Delegate->AdNetworkDidFinishTouchThrough(*this);
}
