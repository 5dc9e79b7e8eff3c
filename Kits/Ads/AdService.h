#pragma once
// The ad kit's service: where banners come from, the loads in flight, and the overlay that draws the
// live banners over the game and takes the taps meant for them.
//
// Settings (environment, read when the service starts):
//   QUARN_AD_SOURCE     a folder of banner pictures, an http(s) URL answering a PNG, or "none";
//                       default: the "Ads" folder of the bundle's data folder
//   QUARN_AD_FRAMEWORK  "0" makes the system ad framework absent, as on a device without it
#include "Kits/Ads/AdViews.h"
#include "Kits/Host/HostOverlay.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AdBannerBase;
class HostOverlayCanvas;
struct HostTouch;

// A decoded banner picture: RGBA, 8 bits per channel, top row first.
struct AdImage
{
    uint64_t id = 0;  // names the picture's texture in the overlay canvas
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes a banner reply (PNG); false when the bytes are no picture. Set by the engine, which owns
// the image decoders.
using AdImageDecoder = bool (*)(const uint8_t* data, size_t size, AdImage& out);

struct AdSourceSetting
{
    enum Kind
    {
        kFolder,
        kURL,
        kNone,
    };
    Kind kind = kNone;
    std::string location;  // folder path or URL
};

// "none" (or empty) is no source; http:// and https:// are URLs; anything else a folder.
AdSourceSetting ParseAdSourceSetting(const std::string& text);

// Fetches one picture for a banner of the given size from the source, on the calling thread (the
// service's worker). Empty error on success.
struct AdFetchResult
{
    std::shared_ptr<const AdImage> image;
    std::string error;
};
AdFetchResult FetchAdImage(const AdSourceSetting& source, int width, int height, AdImageDecoder decoder);
// The folder source's choice: the file named for the size ("<name>-<W>x<H>.png"), else the first PNG
// by name; empty when the folder has none.
std::string ChooseAdImageFile(const std::string& folder, int width, int height);

class AdService : public HostOverlay
{
public:
    static AdService& Shared();

    // Configuration (main thread, before banners load).
    void Configure(const AdSourceSetting& source, AdImageDecoder decoder);
    const AdSourceSetting& GetSource() const { return m_Source; }
    bool IsConfigured() const { return m_Configured; }
    // Under a fixed clock a frame's outcome may not depend on how fast the machine is: a load that
    // needs no network (a folder's picture, a fetched reply's decoding) is then waited for by the
    // next update instead of arriving in whichever frame it happens to finish by.
    void SetLocalLoadsWithinFrame(bool wait) { m_LocalLoadsWithinFrame = wait; }
    // Screen size in points (the main screen's portrait bounds).
    void SetScreenSize(float width, float height);
    void GetScreenSize(float& width, float& height) const;

    // The overlay's part (HostOverlay.h).
    void OverlayUpdate(double now) override { Update(now); }
    bool OverlayWantsDraw() const override { return IsActionRunning() || HasVisibleBanner(); }
    void OverlayDraw(HostOverlayCanvas& canvas) override { Draw(canvas); }
    bool OverlayHandleTouch(const HostTouch& touch) override { return HandleTouch(touch); }
    bool OverlayNeedsFramesWhilePaused() const override { return IsActionRunning(); }

    // Banner registry (AdBannerBase does this itself).
    void AddBanner(AdBannerBase* banner);
    void RemoveBanner(AdBannerBase* banner);

    // Queues a load for the banner; returns the ticket the result comes back with.
    unsigned StartLoad(AdBannerBase* banner, int width, int height);

    // Main thread, once per frame (also while the player is paused): finished loads reach their
    // banners, banner timers run.
    void Update(double now);
    // Draws every visible banner in its window view's frame, or the full-screen ad while an action
    // runs. The canvas restores the GL state it touched.
    void Draw(HostOverlayCanvas& canvas);
    // True when the touch was for a banner (or the full-screen ad): the engine must not see it.
    bool HandleTouch(const HostTouch& touch);
    // A full-screen ad is open: frames must be presented although the player is paused.
    bool IsActionRunning() const { return m_ActionBanner != nullptr; }
    bool HasVisibleBanner() const;
    // Waits until no load is in flight (tests and shut-down).
    void WaitForLoads();

    // The quad of a banner in screen points: corners top-left, top-right, bottom-right, bottom-left of
    // the picture, where it is drawn at `now` (during a slide), or where its frame puts it when `now`
    // is negative (taps go by the frame). False when the banner is not shown (hidden, transparent, no
    // ad, not in the window).
    static bool BannerQuad(const AdBannerBase& banner, float corners[8], double now = -1);

    ~AdService() override;

private:
    AdService() = default;
    void StartURLFetch(unsigned ticket, int width, int height);
    struct Impl;
    Impl& GetImpl();
    void EndAction();

    AdSourceSetting m_Source;
    AdImageDecoder m_Decoder = nullptr;
    bool m_Configured = false;
    bool m_LocalLoadsWithinFrame = false;
    float m_ScreenWidth = 320, m_ScreenHeight = 480;
    std::vector<AdBannerBase*> m_Banners;
    AdBannerBase* m_ActionBanner = nullptr;
    // Fingers whose touches belong to the ads from their beginning to their end.
    std::vector<int> m_CapturedFingers;
    std::unique_ptr<Impl> m_Impl;
};

// Whether the system ad framework exists (QUARN_AD_FRAMEWORK is not "0").
bool IsAdFrameworkAvailable();
// QUARN_AD_SOURCE, else the given default folder.
AdSourceSetting AdSourceSettingFromEnvironment(const std::string& defaultFolder);
