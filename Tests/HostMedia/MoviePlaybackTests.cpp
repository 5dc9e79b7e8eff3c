#include "MediaTestSupport.h"
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostInput.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostOverlay.h"
#include "PlatformDependent/iPhonePlayer/MoviePlayer.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tests/Support/LogCapture.h"
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace
{
double gNow = 100.0;
double FakeClock()
{
    return gNow;
}

const RGB kRed = {255, 0, 0};
const RGB kBlue = {0, 0, 255};
const RGB kGreen = {0, 255, 0};

// What only a hang meets. The decoder's thread opens the movie (the first time, loading the decoding
// libraries) and decodes in real time, which a loaded machine has held back for seconds: the waits
// below end on what the player shows, never after a count of steps.
struct Deadline
{
    const std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool Passed() const { return std::chrono::steady_clock::now() >= end; }
};

class MoviePlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartHeadlessGL(320, 480));
        gNow = 100.0;
        SetMovieClock(FakeClock);
        ResetMovieState();
        PlayerSetPauseState(0);
        const std::filesystem::path folder = std::filesystem::path(QUARN_BINARY_DIR) / "host-media-tests";
        std::filesystem::create_directories(folder);
        m_Movie = (folder / "red-blue.mkv").string();
        // Half a second of red, then half a second of blue, at ten frames a second.
        ASSERT_TRUE(WriteTestMovie(m_Movie, 64, 48, 10, 10, {kRed, kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue, kBlue}));
    }
    void TearDown() override
    {
        ResetMovieState();
        HostUpdateOverlays(gNow);  // lets released players go
        SetMovieClock(nullptr);
        PlayerSetPauseState(0);
        StopHeadlessGL();
    }

    // One frame of the shell: the clock moves on, the overlays update. The decoder runs on its own
    // thread, so real time passes too.
    void Step(double seconds)
    {
        gNow += seconds;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        HostUpdateOverlays(gNow);
    }
    // Updates until the context's player exists and its first frame is on screen, the clock held.
    bool WaitForFirstFrame(MoviePlayerContext& context)
    {
        const Deadline deadline;
        while (!deadline.Passed())
        {
            if (context.GetMoviePlayer() && context.GetMoviePlayer()->FramesShown() > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            HostUpdateOverlays(gNow);
        }
        return false;
    }
    static void Tap()
    {
        HostTouch touch;
        touch.id = 1;
        touch.x = 100;
        touch.y = 100;
        touch.phase = kHostTouchBegan;
        HostOverlaysHandleTouch(touch);
        touch.phase = kHostTouchEnded;
        HostOverlaysHandleTouch(touch);
    }

    std::string m_Movie;
};
}

TEST_F(MoviePlayback, MovieShowsItsFramesOverTheBackgroundWhileThePlayerStaysPaused)
{
    const ColorRGBAf green(0, 1, 0, 1);
    MoviePlayerContext_OS_3_2 context(m_Movie, green, 0, kHostMovieScalingAspectFit, false);
    context.InitAndPlay();
    EXPECT_TRUE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(GetPauseState(), 2);
    ASSERT_TRUE(WaitForFirstFrame(context));
    bool sawRed = false, sawBlue = false;
    // The 64x48 picture fits the width: 320x240 in the middle, the background above and below. The
    // movie ends only once its last frame has been shown, however far the clock ran ahead of a slow
    // decoder.
    const Deadline deadline;
    for (int i = 0; MoviePlayerContext::IsPlaying() && !deadline.Passed(); ++i)
    {
        EXPECT_EQ(GetPauseState(), 2);
        const RGB centre = DrawOverlaysAndRead(160, 240);
        sawRed = sawRed || Near(centre, kRed);
        sawBlue = sawBlue || (sawRed && Near(centre, kBlue));
        EXPECT_TRUE(Near(DrawOverlaysAndRead(160, 60), kGreen)) << i;
        Step(0.05);
    }
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawBlue);
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(GetPauseState(), 0);
    EXPECT_EQ(GetLastMovieEndTime(), gNow);
    // Nothing is drawn over the game any more.
    HostUpdateOverlays(gNow);
    EXPECT_TRUE(Near(DrawOverlaysAndRead(160, 240), RGB {0, 0, 0}));
}

TEST_F(MoviePlayback, TouchesInTheFirstHalfSecondAreIgnoredALaterOneStops)
{
    MoviePlayerContext_OS_3_2 context(m_Movie, ColorRGBAf(0, 0, 0, 1), 0, kHostMovieScalingFill, true);
    context.InitAndPlay();
    ASSERT_NE(context.GetCancelView(), nullptr);
    Step(0.3);
    Tap();
    EXPECT_TRUE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(GetPauseState(), 2);
    Step(0.25);
    Tap();
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(GetPauseState(), 0);
    EXPECT_FALSE(context.GetCancelView()->IsInSuperview());
}

TEST_F(MoviePlayback, OlderPlayerMissingFileLogsAndResumesAndTheNextStartWaits)
{
    {
        TestSupport::LogCapture log;
        MoviePlayerContext missing((std::filesystem::path(QUARN_BINARY_DIR) / "no-such-movie.mkv").string(),
                                   ColorRGBAf(0, 0, 0, 1), 0, 1, false);
        missing.InitAndPlay();
        const Deadline deadline;
        while (MoviePlayerContext::IsPlaying() && !deadline.Passed())
            Step(0);
        EXPECT_FALSE(MoviePlayerContext::IsPlaying());
        EXPECT_EQ(GetPauseState(), 0);
        ASSERT_FALSE(log.Messages().empty());
        EXPECT_NE(log.Messages().front().find("No such file"), std::string::npos) << log.Messages().front();
    }
    const double ended = GetLastMovieEndTime();
    gNow = ended + 0.25;
    MoviePlayerContext next(m_Movie, ColorRGBAf(0, 0, 0, 1), 0, 1, true);
    next.InitAndPlay();
    EXPECT_EQ(GetPauseState(), 2);
    HostUpdateOverlays(gNow);
    gNow = ended + 0.25 + 0.59;
    HostUpdateOverlays(gNow);
    EXPECT_EQ(next.GetMoviePlayer(), nullptr);
    gNow = ended + 0.25 + 0.6;
    HostUpdateOverlays(gNow);
    ASSERT_NE(next.GetMoviePlayer(), nullptr);
    ASSERT_TRUE(WaitForFirstFrame(next));
    EXPECT_NE(next.GetCancelView(), nullptr);
    // Stopping the older player ends the movie through its finish notification.
    Step(0.6);
    Tap();
    EXPECT_TRUE(MoviePlayerContext::IsPlaying());
    Step(0);
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(GetPauseState(), 0);
}

TEST(MovieFrames, ScalingModesPlaceTheFrame)
{
    const struct { int mode; float rect[4]; } cases[] = {
        {kHostMovieScalingNone, {128, 216, 64, 48}},
        {kHostMovieScalingAspectFit, {0, 120, 320, 240}},
        {kHostMovieScalingAspectFill, {-160, 0, 640, 480}},
        {kHostMovieScalingFill, {0, 0, 320, 480}},
    };
    for (const auto& c : cases)
    {
        float rect[4];
        HostMoviePlayer::FrameRect(c.mode, 64, 48, 320, 480, rect);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rect[i], c.rect[i]) << c.mode << " " << i;
    }
}
