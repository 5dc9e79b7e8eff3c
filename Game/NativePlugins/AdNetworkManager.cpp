/*
 * Runs the ad network's banner for the scripts. Each exported C function goes through one lazily
 * built shared manager, which owns the network banner view inside a container view added to the
 * window. The manager recomputes placement from the stored edge choice and the current orientation
 * whenever the edge or the orientation changes, or a touch-through ends. Showing and hiding toggle
 * the container and the banner's refresh together. The manager is also the banner's delegate: the
 * banner calls back into it to pause the player around an opened ad and to fetch the publisher
 * identifier, which is read from the bundle's Info.plist at most once.
 */
#include "Game/NativePlugins/AdNetworkManager.h"
#include "Game/NativePlugins/AdPluginSupport.h"
#include "Kits/Ads/AdService.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/Utilities/LogAssert.h"
#include <filesystem>
#include <fstream>
#include <cctype>
#include <cstring>
#include <sstream>

const char kAdNetworkPublisherInfoKey[] = "AdNetworkPublisherID";

namespace
{
std::unique_ptr<AdNetworkManager> gSharedAdNetworkManager;

// Replaces the five named XML entities and the numeric "&#39;" with their characters in one
// left-to-right pass. An ampersand that starts none of them is kept, so "a&amp;b" becomes "a&b"
// and "R&D" stays "R&D".
std::string UnescapeXml(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '&')
        {
            out += text[i];
            continue;
        }
        static const struct { const char* entity; char c; } kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
        bool matched = false;
        for (const auto& e : kEntities)
            if (text.compare(i, std::strlen(e.entity), e.entity) == 0)
            {
                out += e.c;
                // Skips the rest of the entity; the loop's own ++i steps past its last character.
                i += std::strlen(e.entity) - 1;
                matched = true;
                break;
            }
        if (!matched)
            out += '&';
    }
    return out;
}
}

// Indexes a power-of-two table: script level 0 gives 1, 3 gives 8 and 4 gives 16, while -1 or 5
// fall outside 0..4 and give 0.
int MapAdNetworkLogLevel(int level)
{
    static const int kLevels[] = {1, 2, 4, 8, 16};
    return level >= 0 && level <= 4 ? kLevels[level] : 0;
}

// Reads the whole file as text and uses only the first occurrence of the key tag. Only whitespace
// may sit between that tag and the opening string tag, so a newline, spaces and
// <string>x&amp;y</string> after it yield "x&y". A value written as an empty element, or with
// attributes on its tag, yields an empty text.
std::string ReadAdNetworkPublisherIdentifier(const std::string& infoPlistPath)
{
    std::ifstream in(infoPlistPath, std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // The dictionary is flat: <key>NAME</key> followed by <string>VALUE</string>.
    const std::string keyTag = std::string("<key>") + kAdNetworkPublisherInfoKey + "</key>";
    size_t at = text.find(keyTag);
    if (at == std::string::npos)
        return std::string();
    at += keyTag.size();
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    static const char kOpen[] = "<string>";
    static const char kClose[] = "</string>";
    // At the very end of the text compare reports a mismatch, so a key tag with nothing after it
    // gives an empty result.
    if (text.compare(at, sizeof kOpen - 1, kOpen) != 0)
        return std::string();
    at += sizeof kOpen - 1;
    const size_t end = text.find(kClose, at);
    if (end == std::string::npos)
        return std::string();
    return UnescapeXml(text.substr(at, end - at));
}

AdNetworkManager* AdNetworkManager::SharedManager()
{
    if (!gSharedAdNetworkManager)
    {
        // The ad service is prepared before the banner exists, so the screen size used by
        // SetBannerIsOnBottom and the source used by the first load are both set first.
        PrepareAdService();
        const std::string plist =
            (std::filesystem::path(GetDataFolderForBundle(GetBundlePath())) / "Info.plist").string();
        gSharedAdNetworkManager =
            std::make_unique<AdNetworkManager>(GetUserInterfaceIdiom(), GetStatusBarOrientation(), plist);
    }
    return gSharedAdNetworkManager.get();
}

void AdNetworkManager::ResetSharedManager()
{
    gSharedAdNetworkManager.reset();
}

AdNetworkManager::AdNetworkManager(int interfaceIdiom, int statusBarOrientation, std::string infoPlistPath)
    : m_Orientation(SanitizeOrientation(statusBarOrientation)), m_InfoPlistPath(std::move(infoPlistPath))
{
    // Idiom 1 picks the 468 x 60 tablet banner; every other value gets the 320 x 50 phone banner
    // on a black ground.
    const bool tablet = interfaceIdiom == 1;
    adView = std::make_unique<AdNetworkBannerView>(tablet ? kAdNetworkTabletBanner : kAdNetworkPhoneBanner);
    adView->SetDelegate(this);
    if (!tablet)
        adView->blackBackground = true;
    // The unrotated banner size is cached because the container's frame swaps width and height in
    // landscape.
    m_AdViewWidth = adView->frame.width;
    m_AdViewHeight = adView->frame.height;
    controller = std::make_unique<AdNetworkViewController>();
    controller->view.AddSubview(*adView);
    controller->view.AddToWindow();
    // The container starts with a default rectangle and gets its real place only when
    // SetBannerIsOnBottom runs.
    controller->view.frame = AdRect();
}

AdNetworkManager::~AdNetworkManager()
{
    adView->SetDelegate(nullptr);
}

void AdNetworkManager::Start()
{
    AdNetworkBannerView::StartNetwork();
}

void AdNetworkManager::SetRefreshTime(float seconds)
{
    adView->SetRefreshTime(seconds);
}

void AdNetworkManager::SetBannerIsOnBottom(bool bottom)
{
    m_AdBannerOnBottom = bottom;
    float screenWidth = 0, screenHeight = 0;
    AdService::Shared().GetScreenSize(screenWidth, screenHeight);
    const bool onBottom = EffectiveBannerOnBottom(bottom, m_Orientation);
    AdView& container = controller->view;
    container.transform = ContainerTransformForOrientation(m_Orientation);
    // Example with a 320 x 480 screen, the phone banner and onBottom true: in portrait the frame
    // is {0, 430, 320, 50}; in landscape it is {270, 80, 50, 320}, a strip 50 wide along the
    // screen's edge that the container's transform turns.
    if (IsLandscapeOrientation(m_Orientation))
        container.frame = {onBottom ? screenWidth - m_AdViewHeight : 0, (screenHeight - m_AdViewWidth) / 2,
                           m_AdViewHeight, m_AdViewWidth};
    else
        container.frame = {(screenWidth - m_AdViewWidth) / 2, onBottom ? screenHeight - m_AdViewHeight : 0,
                           m_AdViewWidth, m_AdViewHeight};
}

void AdNetworkManager::ShowBanner()
{
    controller->view.hidden = false;
    // After a pause the next tick schedules afresh: a banner that already has an ad waits a full
    // refresh interval, while one without an ad loads at once.
    adView->ResumeRefresh();
}

void AdNetworkManager::HideBanner()
{
    controller->view.hidden = true;
    adView->PauseRefresh();
}

void AdNetworkManager::RotateToOrientation(int orientation)
{
    m_Orientation = orientation;
    SetBannerIsOnBottom(m_AdBannerOnBottom);
    if (!controller->view.hidden)
        ShowBanner();
}

void AdNetworkManager::AdNetworkWillTouchThrough(AdNetworkBannerView&)
{
    // While the ad is open the player is paused and the container is made fully transparent. At
    // alpha 0 the service's placement of the small banner fails, so it is neither drawn nor hit.
    PlayerSetPaused(true);
    controller->view.alpha = 0.0f;
}

void AdNetworkManager::AdNetworkDidFinishTouchThrough(AdNetworkBannerView&)
{
    PlayerSetPaused(false);
    SetBannerIsOnBottom(m_AdBannerOnBottom);
    controller->view.alpha = 1.0f;
}

std::string AdNetworkManager::AdNetworkPublisherKey(AdNetworkBannerView&, int requestCode)
{
    // The file is read on the first request only, and the result, even an empty one, is kept for
    // the manager's life.
    if (!m_PublisherIdentifierRead)
    {
        m_PublisherIdentifier = ReadAdNetworkPublisherIdentifier(m_InfoPlistPath);
        m_PublisherIdentifierRead = true;
    }
    ConsolePrintf("suballocate: %i\n", requestCode);
    // Only request code -750 is answered, and only when an identifier was found; every other code,
    // and a missing identifier, gets an empty text.
    if (requestCode == -750 && !m_PublisherIdentifier.empty())
        return m_PublisherIdentifier;
    return std::string();
}

extern "C" void _adNetworkStart()
{
    AdNetworkManager::SharedManager()->Start();
}

extern "C" void _adNetworkSetRefreshTime(float seconds)
{
    AdNetworkManager::SharedManager()->SetRefreshTime(seconds);
}

extern "C" void _adNetworkShowBanner(bool bottom)
{
    AdNetworkManager* manager = AdNetworkManager::SharedManager();
    manager->SetBannerIsOnBottom(bottom);
    manager->ShowBanner();
}

extern "C" void _adNetworkHideBanner()
{
    AdNetworkManager::SharedManager()->HideBanner();
}

extern "C" void _adNetworkRotateToOrientation(int orientation)
{
    AdNetworkManager::SharedManager()->RotateToOrientation(SanitizeOrientation(orientation));
}

extern "C" void _adNetworkLogEvent(int level, const char* processName, const char* eventName, const char* description,
                                   bool stop)
{
    AdNetworkBannerView::LogEvent(MapAdNetworkLogLevel(level), processName ? processName : "",
                                  eventName ? eventName : "", description ? description : "", stop);
}
