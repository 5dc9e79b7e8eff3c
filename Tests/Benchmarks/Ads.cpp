// What the ad banner costs a frame on a headless ES 2.0 context: a frame (clear, overlay update and
// draw, finish) with the banner on screen beside one with it hidden (goal: at most 1.1x), and a frame
// while a two-second ad load is in flight beside an idle one (goal: at most 1.1x; loads never run on
// the main thread).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/GlesSupport.h"
#include "Game/NativePlugins/AdManager.h"
#include "Kits/Ads/AdService.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostInput.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostOverlay.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
bool SlowDecoder(const uint8_t*, size_t, AdImage& out)
{
    std::this_thread::sleep_for(std::chrono::seconds(2));
    out.width = 320;
    out.height = 50;
    out.rgba.assign(320 * 50 * 4, 200);
    return true;
}

struct Scene
{
    std::unique_ptr<AdManager> manager;

    Scene()
    {
        HostOptions options;
        options.headless = true;
        SetHostOptions(options);
        InitializeGfxDevice();
        AdService::Shared().SetScreenSize(320, 480);
        manager = std::make_unique<AdManager>(0, 1);
        manager->CreateAdBanner();
        manager->SetBannerIsOnBottom(true);
        auto image = std::make_shared<AdImage>();
        image->id = HostNewOverlayImageId();
        image->width = 320;
        image->height = 50;
        image->rgba.assign(320 * 50 * 4, 180);
        manager->GetAdView()->AdLoadFinished(image, "");
    }
    ~Scene()
    {
        manager.reset();
        DestroyGfxDevice();
        DestroyWindowAndContext();
    }
};

void Frame()
{
    static const float kClear[4] = {0.1f, 0.2f, 0.3f, 1};
    GetGfxDevice().Clear(kClearColor, kClear, 1.0f, 0);
    HostUpdateOverlays(HostTimeSinceStartup());
    HostDrawOverlays(*HostGLContext::Shared(), 0);
    HostGLContext::Shared()->GL().Finish();
}

void BM_FrameBannerHidden(benchmark::State& state)
{
    Scene scene;
    scene.manager->GetController()->view.hidden = true;
    for (auto _ : state)
        Frame();
}
BENCHMARK(BM_FrameBannerHidden);

void BM_FrameBannerVisible(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        Frame();
}
BENCHMARK(BM_FrameBannerVisible);

void BM_FrameIdle(benchmark::State& state)
{
    Scene scene;
    AdService::Shared().Configure(AdSourceSetting(), nullptr);
    for (auto _ : state)
        Frame();
}
BENCHMARK(BM_FrameIdle);

void BM_FrameWhileAdLoadInFlight(benchmark::State& state)
{
    Scene scene;
    // A folder source whose every picture takes two seconds to decode: the worker is always busy.
    AdSourceSetting source;
    source.kind = AdSourceSetting::kFolder;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quarn-ads-benchmark";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "banner-320x50.png") << "not decoded for real";
    source.location = folder.string();
    AdService::Shared().Configure(source, SlowDecoder);
    AdBannerView& banner = *scene.manager->GetAdView();
    bool portrait = true;
    for (auto _ : state)
    {
        if (!banner.IsLoading())
        {
            portrait = !portrait;
            banner.SetCurrentContentSizeIdentifier(portrait ? kAdContentSizeIdentifierPortrait
                                                            : kAdContentSizeIdentifierLandscape);
        }
        Frame();
    }
    AdService::Shared().WaitForLoads();
}
BENCHMARK(BM_FrameWhileAdLoadInFlight)->Unit(benchmark::kMicrosecond);
}
