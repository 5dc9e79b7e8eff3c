/*
 * Tests the two banner managers against one shared AdService: where the banner's container sits
 * and how it is rotated for each device and orientation, what rotating, destroying and tapping do,
 * which events reach scripts, and how the script entry points and the ad network's log and
 * publisher-key callbacks behave. Every test runs in the AdsTest fixture, which reconfigures the
 * shared service and puts it back on a phone screen first, because AdService::Shared() keeps its
 * settings from one test to the next. Most tests drive the managers by calling their delegate
 * callbacks directly instead of waiting for real ads.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Game/NativePlugins/AdManager.h"
#include "Game/NativePlugins/AdNetworkManager.h"
#include "Kits/Ads/AdService.h"
#include "Kits/Host/HostInput.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Collects every script message as "object.method(text)", in the order sent; SetUp clears it, so
// each test sees only its own messages.
std::vector<std::string> gMessages;
void RecordMessage(const char* object, const char* method, const char* text)
{
    // Builds strings such as "AdManager.adViewDidShow(1)", the exact form the event test compares
    // against.
    gMessages.push_back(std::string(object) + "." + method + "(" + text + ")");
}

// Screens in points: a phone's and a tablet's portrait bounds.
struct Screen
{
    // 0 for the phone and 1 for the tablet; it is handed to the manager constructors and to
    // AdBannerSizeFor, and tests branch on it being 0.
    int idiom;
    float width, height;
};
const Screen kPhone = {0, 320, 480};
const Screen kTablet = {1, 768, 1024};

class AdsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gMessages.clear();
        // A default source and no decoder undo the folder source and slow decoder that the
        // fixed-clock test leaves on the shared service.
        AdService::Shared().Configure(AdSourceSetting(), nullptr);
        // Tests that build a phone manager without calling UseScreen rely on the service already
        // holding the 320x480 phone bounds.
        UseScreen(kPhone);
        // Some tests capture stdout and look for the managers' log lines there.
        SetConsoleOutputAvailable(true);
    }
    void TearDown() override
    {
        // A tap or touch-through test that fails midway can leave the player paused; resuming here
        // keeps that pause from leaking into later tests.
        if (GetPauseState() != 0)
            PlayerSetPauseState(0);
    }
    void UseScreen(const Screen& screen) { AdService::Shared().SetScreenSize(screen.width, screen.height); }

    // An opaque white image (every RGBA byte 0xFF) with a fresh overlay id; the size_t cast makes
    // the width*height*4 product in size_t arithmetic.
    static std::shared_ptr<const AdImage> Picture(int width, int height)
    {
        auto image = std::make_shared<AdImage>();
        image->id = HostNewOverlayImageId();
        image->width = width;
        image->height = height;
        image->rgba.assign(size_t(width) * height * 4, 0xFF);
        return image;
    }
};

// For the system banner, waiting is the container's frame before an ad loads or after one fails,
// and shown is its frame while an ad is up; the network banner tests leave shown empty and put
// their on-screen frame in waiting.
struct FrameCase
{
    const char* name;
    Screen screen;
    int orientation;
    bool bottom;
    AdTransform transform;
    AdRect waiting;  // just outside the edge
    AdRect shown;    // after an ad loaded
};

// Entries a, b, c, d of the container's 2x2 transform: kLeft goes with orientation 3 and kRight
// with orientation 4 in the cases below.
const AdTransform kIdentity = {1, 0, 0, 1};
const AdTransform kLeft = {0, 1, -1, 0};
const AdTransform kRight = {0, -1, 1, 0};

// Compares each entry within 1e-5 rather than exactly, so rounding in the computed rotation still
// matches.
void ExpectTransform(const AdTransform& actual, const AdTransform& expected)
{
    EXPECT_NEAR(actual.a, expected.a, 1e-5f);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    EXPECT_NEAR(actual.c, expected.c, 1e-5f);
    EXPECT_NEAR(actual.d, expected.d, 1e-5f);
}

TEST_F(AdsTest, SystemBannerWaitsOutsideItsEdgeAndSlidesInByItsThickness)
{
    const AdTransform upsideDown = {-1, 0, 0, -1};
    // The container moves along the banner's thickness only: phone portrait bottom waits at y 480
    // (the screen height) and shows at 480 - 50 = 430; phone landscape 4 bottom waits at x 320 and
    // shows at 320 - 32 = 288; tablet portrait bottom shows at 1024 - 66 = 958.
    const FrameCase cases[] = {
        {"phone portrait bottom", kPhone, 1, true, kIdentity, {0, 480, 320, 50}, {0, 430, 320, 50}},
        {"phone portrait top", kPhone, 1, false, kIdentity, {0, -50, 320, 50}, {0, 0, 320, 50}},
        {"phone upside down, bottom is the top", kPhone, 2, true, upsideDown, {0, -50, 320, 50}, {0, 0, 320, 50}},
        {"phone landscape 3, bottom is the left", kPhone, 3, true, kLeft, {-32, 0, 32, 480}, {0, 0, 32, 480}},
        {"phone landscape 4 bottom", kPhone, 4, true, kRight, {320, 0, 32, 480}, {288, 0, 32, 480}},
        {"phone landscape 4 top", kPhone, 4, false, kRight, {-32, 0, 32, 480}, {0, 0, 32, 480}},
        {"tablet portrait bottom", kTablet, 1, true, kIdentity, {0, 1024, 768, 66}, {0, 958, 768, 66}},
        {"tablet landscape 4 bottom", kTablet, 4, true, kRight, {768, 0, 66, 1024}, {702, 0, 66, 1024}},
    };
    for (const FrameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseScreen(c.screen);
        AdManager manager(c.screen.idiom, c.orientation);
        manager.CreateAdBanner();
        manager.SetBannerIsOnBottom(c.bottom);
        // The container carries the rotation and position, while the ad view and its wrapper
        // inside it stay at the origin with the unrotated banner size, e.g. 480x32 in landscape.
        AdView& container = manager.GetController()->view;
        ExpectTransform(container.transform, c.transform);
        EXPECT_EQ(container.frame, c.waiting);
        const AdBannerSize size = AdBannerSizeFor(c.screen.idiom, c.orientation);
        EXPECT_EQ(manager.GetAdView()->frame, (AdRect {0, 0, size.width, size.height}));
        EXPECT_EQ(manager.GetAdViewWrapper()->frame, (AdRect {0, 0, size.width, size.height}));

        // The delegate callbacks are called directly: a load moves the container to its shown
        // frame, and a failure sends it back to waiting.
        manager.BannerViewDidLoadAd(*manager.GetAdView());
        EXPECT_TRUE(manager.IsBannerVisible());
        EXPECT_EQ(container.frame, c.shown);
        manager.BannerViewDidFailToReceiveAd(*manager.GetAdView(), "gone");
        EXPECT_FALSE(manager.IsBannerVisible());
        EXPECT_EQ(container.frame, c.waiting);
    }
}

TEST_F(AdsTest, SystemBannerSizesFollowDeviceAndOrientation)
{
    // The phone's banner is 320x50 in portrait and 480x32 in landscape; the tablet's is always 66
    // high and as wide as the screen side it lies along, 768 or 1024.
    const struct { int idiom, orientation; float width, height; } cases[] = {
        {0, 1, 320, 50}, {0, 2, 320, 50}, {0, 3, 480, 32}, {0, 4, 480, 32},
        {1, 1, 768, 66}, {1, 2, 768, 66}, {1, 3, 1024, 66}, {1, 4, 1024, 66},
    };
    for (const auto& c : cases)
    {
        const AdBannerSize size = AdBannerSizeFor(c.idiom, c.orientation);
        EXPECT_EQ(size.width, c.width) << c.idiom << "/" << c.orientation;
        EXPECT_EQ(size.height, c.height) << c.idiom << "/" << c.orientation;
    }
}

TEST_F(AdsTest, PhoneTurningToLandscapeRecreatesTheBannerTabletOnlyLaysItOut)
{
    for (const Screen& screen : {kPhone, kTablet})
    {
        SCOPED_TRACE(screen.idiom);
        UseScreen(screen);
        AdManager manager(screen.idiom, 1);
        manager.CreateAdBanner();
        manager.SetBannerIsOnBottom(true);
        manager.BannerViewDidLoadAd(*manager.GetAdView());
        ASSERT_TRUE(manager.IsBannerVisible());
        const AdBannerView* before = manager.GetAdView();
        // Capturing only around RotateToOrientation means the recreation message can only come
        // from that call.
        testing::internal::CaptureStdout();
        manager.RotateToOrientation(4);
        const std::string out = testing::internal::GetCapturedStdout();
        const bool recreated =
            out.find("recreating adView because it was created in portrait and we are now in landscape") !=
            std::string::npos;
        ASSERT_NE(manager.GetAdView(), nullptr);
        // Both devices end up with landscape content, whether the banner was recreated or only
        // laid out again.
        EXPECT_EQ(manager.GetAdView()->GetCurrentContentSizeIdentifier(), kAdContentSizeIdentifierLandscape);
        const AdBannerSize size = AdBannerSizeFor(screen.idiom, 4);
        EXPECT_EQ(manager.GetAdView()->frame, (AdRect {0, 0, size.width, size.height}));
        if (screen.idiom == 0)
        {
            EXPECT_TRUE(recreated);
            // The new banner stays out of sight until its own ad loads.
            EXPECT_FALSE(manager.IsBannerVisible());
            EXPECT_FALSE(manager.WasCreatedInPortrait());
            // The new phone banner waits just past the right edge: x is the screen width, 320, and
            // the frame is 32 thick and 480 long.
            EXPECT_EQ(manager.GetController()->view.frame, (AdRect {screen.width, 0, 32, 480}));
        }
        else
        {
            EXPECT_FALSE(recreated);
            EXPECT_EQ(manager.GetAdView(), before);
            EXPECT_TRUE(manager.IsBannerVisible());
            // The tablet's banner stays on screen at x = 768 - 66 = 702.
            EXPECT_EQ(manager.GetController()->view.frame, (AdRect {screen.width - 66, 0, 66, 1024}));
        }
    }
}

// Destroying clears the view, wrapper and controller together; the next create must set the
// manager back as delegate and put the container in the window again.
TEST_F(AdsTest, DestroyClearsTheViewsSoTheNextCreateMakesNewOnes)
{
    AdManager manager(0, 1);
    manager.CreateAdBanner();
    manager.BannerViewDidLoadAd(*manager.GetAdView());
    manager.DestroyAdBanner();
    EXPECT_EQ(manager.GetAdView(), nullptr);
    EXPECT_EQ(manager.GetAdViewWrapper(), nullptr);
    EXPECT_EQ(manager.GetController(), nullptr);
    EXPECT_FALSE(manager.IsBannerVisible());
    manager.CreateAdBanner();
    ASSERT_NE(manager.GetAdView(), nullptr);
    EXPECT_EQ(manager.GetAdView()->GetDelegate(), &manager);
    EXPECT_TRUE(manager.GetController()->view.inWindow);
}

// Nothing is sent until fireHideShowEvents is set; after that a load sends show(1) only when the
// banner was hidden, while every failure sends show(0), even when already hidden, which gives
// exactly three messages.
TEST_F(AdsTest, ShowAndHideEventsReachTheScriptsOnlyWhenAskedFor)
{
    AdManager manager(0, 1);
    manager.SetMessageSender(RecordMessage);
    manager.CreateAdBanner();
    manager.BannerViewDidLoadAd(*manager.GetAdView());
    manager.BannerViewDidFailToReceiveAd(*manager.GetAdView(), "x");
    EXPECT_TRUE(gMessages.empty());

    manager.fireHideShowEvents = true;
    manager.BannerViewDidLoadAd(*manager.GetAdView());
    manager.BannerViewDidLoadAd(*manager.GetAdView());  // already visible: no second show
    manager.BannerViewDidFailToReceiveAd(*manager.GetAdView(), "x");
    manager.BannerViewDidFailToReceiveAd(*manager.GetAdView(), "x");  // hidden already: still "0"
    EXPECT_EQ(gMessages, (std::vector<std::string> {"AdManager.adViewDidShow(1)", "AdManager.adViewDidShow(0)",
                                                    "AdManager.adViewDidShow(0)"}));
}

TEST_F(AdsTest, TapOnTheBannerPausesUntilTheNextTapEndsTheOpenedAd)
{
    AdManager manager(0, 1);
    manager.CreateAdBanner();
    manager.SetBannerIsOnBottom(true);
    // Finishing the load with a 320x50 picture makes the banner visible, as a load callback would.
    manager.GetAdView()->AdLoadFinished(Picture(320, 50), "");
    ASSERT_TRUE(manager.IsBannerVisible());
    AdService& service = AdService::Shared();

    // Sends a began and then an ended touch with the same id at one point; the result is whether
    // the service took the touch, and both phases must agree.
    auto tap = [&](float x, float y) {
        HostTouch touch;
        touch.id = 3;
        touch.x = x;
        touch.y = y;
        touch.phase = kHostTouchBegan;
        const bool began = service.HandleTouch(touch);
        touch.phase = kHostTouchEnded;
        const bool ended = service.HandleTouch(touch);
        EXPECT_EQ(began, ended);
        return began;
    };
    // y 200 is above the bottom banner, which covers y 430 to 480, so the service leaves this tap
    // to the game; y 455 falls inside the banner.
    EXPECT_FALSE(tap(160, 200));  // the game's
    EXPECT_EQ(GetPauseState(), 0);
    EXPECT_TRUE(tap(160, 455));
    EXPECT_TRUE(service.IsActionRunning());
    // While the opened ad runs the player is in pause state 2 and the container is fully
    // transparent; closing it resumes play, restores alpha 1 and puts the banner back at its shown
    // frame.
    EXPECT_EQ(GetPauseState(), 2);
    EXPECT_EQ(manager.GetController()->view.alpha, 0.0f);
    EXPECT_TRUE(tap(160, 200));  // anywhere closes the full-screen ad
    EXPECT_FALSE(service.IsActionRunning());
    EXPECT_EQ(GetPauseState(), 0);
    EXPECT_EQ(manager.GetController()->view.alpha, 1.0f);
    EXPECT_EQ(manager.GetController()->view.frame, (AdRect {0, 430, 320, 50}));
}

// A folder's picture that takes a while to decode: under a fixed clock the update after the one that
// asked for it delivers it, however long the decoding takes; otherwise frames never wait for it.
bool SlowFolderPicture(const uint8_t*, size_t, AdImage& out)
{
    // The 300 ms sleep makes decoding outlast an update; the file bytes are ignored and a 320x50
    // picture is always produced.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    out.width = 320;
    out.height = 50;
    out.rgba.assign(320 * 50 * 4, 200);
    return true;
}

TEST_F(AdsTest, UnderAFixedClockAFoldersPictureArrivesInTheUpdateAfterItsRequest)
{
    // The process id in the folder name keeps test runs from sharing a folder; the file's text is
    // no PNG, which is fine because the test's decoder never reads it.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("quarn-ads-frame-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "banner-320x50.png") << "decoded by the test's decoder";
    AdSourceSetting source;
    source.kind = AdSourceSetting::kFolder;
    source.location = folder.string();
    AdService& service = AdService::Shared();
    service.Configure(source, SlowFolderPicture);
    // With a fixed clock the second update already delivers the picture; in real time it does not
    // wait, so HasAd is still false until WaitForLoads and one more update.
    for (const bool fixedClock : {true, false})
    {
        SCOPED_TRACE(fixedClock ? "fixed clock" : "real time");
        service.SetLocalLoadsWithinFrame(fixedClock);
        AdManager manager(0, 1);
        manager.CreateAdBanner();
        manager.SetBannerIsOnBottom(true);
        service.Update(0);  // the banner asks for its picture
        ASSERT_TRUE(manager.GetAdView()->IsLoading());
        service.Update(0);
        EXPECT_EQ(manager.GetAdView()->HasAd(), fixedClock);
        service.WaitForLoads();
        service.Update(0);
        EXPECT_TRUE(manager.GetAdView()->HasAd());
    }
    // Puts the shared service back into real-time loading; SetUp of the next test resets its
    // source.
    service.SetLocalLoadsWithinFrame(false);
    std::filesystem::remove_all(folder);
}

TEST_F(AdsTest, ScriptFunctionsTreatOrientationsOutsideOneToFourAsPortrait)
{
    // The shared manager is reset before and after, so no singleton state crosses into other
    // tests.
    AdManager::ResetSharedManager();
    _iAdCreateAdBanner(true);
    AdManager* manager = AdManager::SharedManager();
    ASSERT_NE(manager, nullptr);
    // Orientations 7 and 0 both come back as 1, while 4 is kept.
    _iAdRotateToOrientation(7);
    EXPECT_EQ(manager->GetOrientation(), 1);
    _iAdRotateToOrientation(4);
    EXPECT_EQ(manager->GetOrientation(), 4);
    _iAdRotateToOrientation(0);
    EXPECT_EQ(manager->GetOrientation(), 1);
    AdManager::ResetSharedManager();
}

TEST_F(AdsTest, WithoutTheAdFrameworkEveryFunctionDoesNothing)
{
    AdManager::ResetSharedManager();
    // With QUARN_AD_FRAMEWORK set to "0", none of the script functions creates a shared manager;
    // the variable is removed afterwards so later tests see the framework again.
    setenv("QUARN_AD_FRAMEWORK", "0", 1);
    _iAdCreateAdBanner(true);
    _iAdRotateToOrientation(3);
    _iAdFireHideShowEvents(true);
    _iAdDestroyAdBanner();
    EXPECT_EQ(AdManager::SharedManager(), nullptr);
    unsetenv("QUARN_AD_FRAMEWORK");
    AdManager::ResetSharedManager();
}

// ---- The ad network's manager.

TEST_F(AdsTest, NetworkBannerSitsOnScreenAlongItsEdge)
{
    // The network banner sits on screen at once and is centred along its edge: landscape 3 bottom
    // is 50x320 at y (480 - 320) / 2 = 80, landscape 4 bottom at x 320 - 50 = 270, tablet portrait
    // bottom 468x60 at x (768 - 468) / 2 = 150 and y 1024 - 60 = 964, tablet landscape 4 top at y
    // (1024 - 468) / 2 = 278.
    const FrameCase cases[] = {
        {"phone portrait bottom", kPhone, 1, true, kIdentity, {0, 430, 320, 50}, {}},
        {"phone portrait top", kPhone, 1, false, kIdentity, {0, 0, 320, 50}, {}},
        {"phone upside down bottom", kPhone, 2, true, {-1, 0, 0, -1}, {0, 0, 320, 50}, {}},
        {"phone landscape 3 bottom is left", kPhone, 3, true, kLeft, {0, 80, 50, 320}, {}},
        {"phone landscape 4 bottom", kPhone, 4, true, kRight, {270, 80, 50, 320}, {}},
        {"tablet portrait bottom", kTablet, 1, true, kIdentity, {150, 964, 468, 60}, {}},
        {"tablet landscape 4 top", kTablet, 4, false, kRight, {0, 278, 60, 468}, {}},
    };
    for (const FrameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseScreen(c.screen);
        // Built in portrait with an empty plist path and rotated afterwards; only phones get the
        // black background.
        AdNetworkManager manager(c.screen.idiom, 1, "");
        manager.RotateToOrientation(c.orientation);
        manager.SetBannerIsOnBottom(c.bottom);
        const AdView& container = manager.GetController()->view;
        ExpectTransform(container.transform, c.transform);
        EXPECT_EQ(container.frame, c.waiting);
        EXPECT_EQ(manager.GetAdView()->blackBackground, c.screen.idiom == 0);
    }
}

// Rotating while hidden still moves the frame to landscape (270, 80, 50, 320) but keeps the banner
// hidden and its refresh paused; once shown, rotating back leaves it visible with refresh running.
TEST_F(AdsTest, NetworkRotationWhileHiddenStaysHiddenWithRefreshPaused)
{
    AdNetworkManager manager(0, 1, "");
    manager.SetBannerIsOnBottom(true);
    manager.ShowBanner();
    EXPECT_FALSE(manager.GetAdView()->IsRefreshPaused());
    manager.HideBanner();
    manager.RotateToOrientation(4);
    EXPECT_TRUE(manager.GetController()->view.hidden);
    EXPECT_TRUE(manager.GetAdView()->IsRefreshPaused());
    EXPECT_EQ(manager.GetController()->view.frame, (AdRect {270, 80, 50, 320}));
    manager.ShowBanner();
    manager.RotateToOrientation(1);
    EXPECT_FALSE(manager.GetController()->view.hidden);
    EXPECT_FALSE(manager.GetAdView()->IsRefreshPaused());
}

// Touching through pauses the player (state 2) and hides the container by alpha; finishing
// restores both.
TEST_F(AdsTest, NetworkTouchThroughPausesAndRestores)
{
    AdNetworkManager manager(0, 1, "");
    manager.SetBannerIsOnBottom(true);
    manager.AdNetworkWillTouchThrough(*manager.GetAdView());
    EXPECT_EQ(GetPauseState(), 2);
    EXPECT_EQ(manager.GetController()->view.alpha, 0.0f);
    manager.AdNetworkDidFinishTouchThrough(*manager.GetAdView());
    EXPECT_EQ(GetPauseState(), 0);
    EXPECT_EQ(manager.GetController()->view.alpha, 1.0f);
}

TEST_F(AdsTest, NetworkLogLevelsMapToTheNetworksBits)
{
    // Levels 0 to 4 map to the bits 1, 2, 4, 8 and 16; any other level, negative included, maps to
    // 0.
    const int cases[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 0}, {7, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MapAdNetworkLogLevel(c[0]), c[1]) << c[0];
    testing::internal::CaptureStdout();
    // Level 7 is printed as level 0, the null event as an empty string, and true as "stop".
    _adNetworkLogEvent(7, "Game", nullptr, "tilt", true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("level 0, process \"Game\", event \"\", description \"tilt\", stop"), std::string::npos) << out;
}

// The plist's &amp; must come back as "&" in the key; only request -750 gets the key and 12 gets
// an empty string, both requests are logged as "suballocate: N", and no part of the key value
// shows up on stdout or stderr.
TEST_F(AdsTest, PublisherKeyOnlyForItsRequestAndNeverPrinted)
{
    const std::filesystem::path folder = std::filesystem::path(QUARN_BINARY_DIR) / "ads-tests";
    std::filesystem::create_directories(folder);
    const std::string plist = (folder / "Info.plist").string();
    std::ofstream(plist) << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n"
                            "<key>CFBundleName</key><string>player</string>\n"
                            "<key>AdNetworkPublisherID</key>\n  <string>pub&amp;secret-77</string>\n</dict></plist>\n";
    AdNetworkManager manager(0, 1, plist);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string answer = manager.AdNetworkPublisherKey(*manager.GetAdView(), -750);
    const std::string other = manager.AdNetworkPublisherKey(*manager.GetAdView(), 12);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, "pub&secret-77");
    EXPECT_EQ(other, "");
    EXPECT_NE(out.find("suballocate: -750"), std::string::npos);
    EXPECT_NE(out.find("suballocate: 12"), std::string::npos);
    EXPECT_EQ(out.find("secret"), std::string::npos);

    // A plist that does not exist gives an empty key.
    AdNetworkManager missing(0, 1, (folder / "absent.plist").string());
    EXPECT_EQ(missing.AdNetworkPublisherKey(*missing.GetAdView(), -750), "");
}
}
