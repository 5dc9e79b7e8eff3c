/*
 * Runs the one shared ad banner behind the four script-callable entry points, each of which does
 * nothing when SharedManager returns null. Creating a banner builds a chain of banner, wrapper and
 * controller view and adds it to the window. SetBannerIsOnBottom then places the container just
 * outside the chosen screen edge. The banner's delegate callbacks drive what follows: a loaded ad
 * slides the container in by one banner height, a failure slides it out, and an opened ad hides
 * the container and pauses the player until it finishes. Rotation may rebuild the banner, then
 * lays it out again.
 */
#include "Game/NativePlugins/AdManager.h"
#include "Game/NativePlugins/AdPluginSupport.h"
#include "Kits/Ads/AdService.h"
#include "Kits/Host/HostInput.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/ScriptMessageQueue.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::unique_ptr<AdManager> gSharedAdManager;
// Set once the availability check has run, so a missing framework is not checked again until
// ResetSharedManager.
bool gSharedAdManagerTried = false;
const double kSlideSeconds = 0.3;
}

AdBannerSize AdBannerSizeFor(int interfaceIdiom, int orientation)
{
    return AdBannerContentSize(interfaceIdiom, IsLandscapeOrientation(orientation) ? kAdContentSizeIdentifierLandscape
                                                                                   : kAdContentSizeIdentifierPortrait);
}

AdManager* AdManager::SharedManager()
{
    if (!gSharedAdManagerTried)
    {
        // Set before the check so that a failed check is not repeated.
        gSharedAdManagerTried = true;
        // Without the framework's banner class there is no manager, and every call does nothing.
        if (IsAdFrameworkAvailable())
        {
            PrepareAdService();
            gSharedAdManager = std::make_unique<AdManager>(GetUserInterfaceIdiom(), GetStatusBarOrientation());
        }
    }
    return gSharedAdManager.get();
}

void AdManager::ResetSharedManager()
{
    gSharedAdManager.reset();
    gSharedAdManagerTried = false;
}

AdManager::AdManager(int interfaceIdiom, int statusBarOrientation)
    : m_InterfaceIdiom(interfaceIdiom), m_Orientation(SanitizeOrientation(statusBarOrientation)),
      m_SendMessage(QueueScriptMessage)
{
}

AdManager::~AdManager()
{
    DestroyAdBanner();
}

void AdManager::CreateAdBanner()
{
    // Calling it again while a banner exists does nothing.
    if (adView)
        return;
    // Recorded for RotateToOrientation, which rebuilds a banner made in portrait once the
    // orientation is landscape.
    m_BannerCreatedInPortrait = IsPortrait();
    adView = std::make_unique<AdBannerView>(m_InterfaceIdiom);
    adView->autoresizingMask = 18;
    adView->SetDelegate(this);
    adViewWrapper = std::make_unique<AdView>();
    adViewWrapper->AddSubview(*adView);
    controller = std::make_unique<AdViewController>();
    controller->view.userInteractionEnabled = true;
    controller->view.AddSubview(*adViewWrapper);
    controller->view.AddToWindow();
    // Parents the banner according to the orientation, so the hierarchy built above is final only
    // after this call.
    AdjustRequestedAdTypesBasedOnOrientation();
}

void AdManager::AdjustRequestedAdTypesBasedOnOrientation()
{
    if (!adView)
        return;
    std::string identifier;
    // In portrait the banner sits directly in the container. In landscape it sits in the wrapper,
    // which is brought to front. Only one size identifier is required, so the banner requests just
    // that size.
    if (IsPortrait())
    {
        controller->view.AddSubview(*adView);
        identifier = kAdContentSizeIdentifierPortrait;
    }
    else
    {
        adViewWrapper->BringToFront();
        adViewWrapper->AddSubview(*adView);
        identifier = kAdContentSizeIdentifierLandscape;
    }
    adView->SetRequiredContentSizeIdentifiers({identifier});
    adView->SetCurrentContentSizeIdentifier(identifier);
}

void AdManager::SetBannerIsOnBottom(bool bottom)
{
    // Stored even without a banner, so RotateToOrientation and BannerViewActionDidFinish reuse it.
    m_AdBannerOnBottom = bottom;
    if (!adView)
        return;
    const AdBannerSize size = AdBannerSizeFor(m_InterfaceIdiom, m_Orientation);
    float screenWidth = 0, screenHeight = 0;
    AdService::Shared().GetScreenSize(screenWidth, screenHeight);
    const float bannerWidth = adView->frame.width, bannerHeight = adView->frame.height;
    const bool onBottom = EffectiveBannerOnBottom(bottom, m_Orientation);
    AdView& container = controller->view;
    container.transform = ContainerTransformForOrientation(m_Orientation);
    // The container starts just outside the chosen edge, as adjusted for the orientation by
    // EffectiveBannerOnBottom. For example, in portrait with a 320×480 screen and a 320×50 banner,
    // the bottom gives (0, 480, 320, 50) and the top gives (0, -50, 320, 50). In landscape the
    // width and height are swapped and the banner is centred vertically.
    if (IsLandscapeOrientation(m_Orientation))
        container.frame = {onBottom ? screenWidth : -bannerHeight, (screenHeight - bannerWidth) / 2, bannerHeight,
                           bannerWidth};
    else
        container.frame = {(screenWidth - bannerWidth) / 2, onBottom ? screenHeight : -bannerHeight, bannerWidth,
                           bannerHeight};
    adViewWrapper->frame = {0, 0, size.width, size.height};
    adView->frame = {0, 0, size.width, size.height};
}

void AdManager::AdjustAdViewFrameToShowAdView(bool animated)
{
    if (!adView)
        return;
    AdView& container = controller->view;
    const AdRect from = container.PresentationFrame(HostTimeSinceStartup());
    AdRect frame = container.frame;
    const bool onBottom = EffectiveBannerOnBottom(m_AdBannerOnBottom, m_Orientation);
    // In: down from the top edge, up from the bottom one; out: the other way.
    const float direction = (m_BannerIsVisible ? 1.0f : -1.0f) * (onBottom ? -1.0f : 1.0f);
    // The shift is taken from the current frame, so RotateToOrientation and
    // BannerViewActionDidFinish first lay the container out again with SetBannerIsOnBottom.
    if (IsLandscapeOrientation(m_Orientation))
        frame.x += direction * adView->frame.height;
    else
        frame.y += direction * adView->frame.height;
    container.frame = frame;
    if (animated)
        container.AnimateFrom(from, HostTimeSinceStartup(), kSlideSeconds);
    else
        container.animationStart = -1;
    container.hidden = false;
}

void AdManager::RotateToOrientation(int orientation)
{
    m_Orientation = orientation;
    // Skipped for idiom 1. A rebuild clears the visibility flag, so the new banner slides in only
    // once it loads an ad.
    if (m_InterfaceIdiom != 1 && adView && m_BannerCreatedInPortrait && !IsPortrait())
    {
        ConsolePrintf("recreating adView because it was created in portrait and we are now in landscape\n");
        DestroyAdBanner();
        CreateAdBanner();
    }
    AdjustRequestedAdTypesBasedOnOrientation();
    SetBannerIsOnBottom(m_AdBannerOnBottom);
    if (m_BannerIsVisible)
        AdjustAdViewFrameToShowAdView(false);
}

void AdManager::DestroyAdBanner()
{
    // The references are cleared with the views, so a later create (after a rotation) makes a new
    // banner instead of finding a released one.
    if (adView)
    {
        // The delegate is cleared first so the released banner cannot call back into the manager.
        adView->SetDelegate(nullptr);
        adView->RemoveFromSuperview();
    }
    if (adViewWrapper)
        adViewWrapper->RemoveFromSuperview();
    if (controller)
        controller->view.RemoveFromSuperview();
    adView.reset();
    adViewWrapper.reset();
    controller.reset();
    m_BannerIsVisible = false;
}

void AdManager::BannerViewDidLoadAd(AdBannerView&)
{
    // Repeated loads while visible cause no second slide and no duplicate message.
    if (m_BannerIsVisible)
        return;
    m_BannerIsVisible = true;
    AdjustAdViewFrameToShowAdView(true);
    if (fireHideShowEvents)
        m_SendMessage("AdManager", "adViewDidShow", "1");
}

void AdManager::BannerViewDidFailToReceiveAd(AdBannerView&, const std::string& description)
{
    ConsolePrintf("------ bannerView:didFailToReceiveAdWithError: %s\n", description.c_str());
    if (m_BannerIsVisible)
    {
        m_BannerIsVisible = false;
        AdjustAdViewFrameToShowAdView(true);
    }
    // "0" is sent on every failure, even when the banner was already hidden.
    if (fireHideShowEvents)
        m_SendMessage("AdManager", "adViewDidShow", "0");
}

bool AdManager::BannerViewActionShouldBegin(AdBannerView&, bool)
{
    // Hides the container while the opened ad covers the screen; the action is always allowed.
    if (controller)
        controller->view.alpha = 0.0f;
    PlayerSetPaused(true);
    return true;
}

void AdManager::BannerViewActionDidFinish(AdBannerView&)
{
    // Lays the container out off-screen again, then applies the current visibility without
    // animation.
    SetBannerIsOnBottom(m_AdBannerOnBottom);
    AdjustAdViewFrameToShowAdView(false);
    if (controller)
        controller->view.alpha = 1.0f;
    PlayerSetPaused(false);
}

extern "C" void _iAdCreateAdBanner(bool bottom)
{
    // The banner is created, then placed on the requested edge.
    if (AdManager* manager = AdManager::SharedManager())
    {
        manager->CreateAdBanner();
        manager->SetBannerIsOnBottom(bottom);
    }
}

extern "C" void _iAdDestroyAdBanner()
{
    if (AdManager* manager = AdManager::SharedManager())
        manager->DestroyAdBanner();
}

extern "C" void _iAdRotateToOrientation(int orientation)
{
    if (AdManager* manager = AdManager::SharedManager())
        manager->RotateToOrientation(SanitizeOrientation(orientation));
}

extern "C" void _iAdFireHideShowEvents(bool fire)
{
    if (AdManager* manager = AdManager::SharedManager())
        manager->fireHideShowEvents = fire;
}
