/*
 * Tests the screen manager on a 320 by 480 platform screen. The tests cover orientation requests
 * and their effect on size, saved preferences and window rect, and the shell's per-frame
 * orientation change. They also cover pending resolution requests, allowed orientations, cursor
 * flags, the sleep timeout, and cursor tracking during a PlayerLoop frame. ScreenManagerTest gives
 * each test a fresh preferences file and a recording RenderingInterface, and brings the screen
 * manager up and down around each test. SavedPrefs reads the three stored keys with -1 as the
 * default, so an unsaved value shows as "-1".
 */
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Classes/AppController.h"
#include "Kits/Host/HostUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Tests/PlayerLoop/PlayerLoopTestSupport.h"

namespace
{
typedef std::vector<std::string> Entries;

class ScreenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process ID gives each run its own file, and TearDown removes it.
        prefsPath = "/tmp/playerloop-screen-prefs-" + std::to_string(getpid());
        prefs = new HostUserDefaults(prefsPath);
        // PlayerPrefs writes through this store, and SavedPrefs reads it back.
        PlayerPrefs::SetStore(prefs);
        SetRendering(&rendering);
        // The size is set before InitScreenManager, so tests start at 320 by 480.
        SetPlatformScreenSize(320, 480);
        InitScreenManager();
        // Drops anything noted during initialisation, so tests see only their own window rects.
        Journal().clear();
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp, and the store is detached before it is deleted.
        ReleaseScreenManager();
        SetRendering(nullptr);
        PlayerPrefs::SetStore(nullptr);
        delete prefs;
        std::remove(prefsPath.c_str());
    }
    Entries SavedPrefs()
    {
        return {std::to_string(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1)),
                std::to_string(PlayerPrefs::GetInt("Screenmanager Resolution Height", -1)),
                std::to_string(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1))};
    }

    RecordingRendering rendering;
    HostUserDefaults* prefs = nullptr;
    std::string prefsPath;
};

struct TurnCase
{
    // from is requested first and its entries are cleared from the journal; to is the request
    // under test.
    int from;
    int to;
    int width;
    int height;
    bool applied;
};

class ScreenTurnTest : public ScreenManagerTest, public ::testing::WithParamInterface<TurnCase>
{
};

TEST_P(ScreenTurnTest, RequestOrientation)
{
    const TurnCase& c = GetParam();
    ScreenManager& screen = GetScreenManager();
    screen.RequestOrientation(c.from);
    Journal().clear();
    screen.RequestOrientation(c.to);
    EXPECT_EQ(screen.GetWidth(), c.width);
    EXPECT_EQ(screen.GetHeight(), c.height);
    // A refused request leaves the earlier orientation in place.
    EXPECT_EQ(screen.GetRequestedOrientation(), c.applied ? c.to : c.from);
    if (c.applied)
    {
        EXPECT_EQ(Journal(), (Entries {"windowRect(0,0," + std::to_string(c.width) + "," + std::to_string(c.height) + ")"}));
        EXPECT_EQ(SavedPrefs(), (Entries {std::to_string(c.width), std::to_string(c.height), "0"}));
    }
    else
        EXPECT_TRUE(Journal().empty());
}

// From 1, requests 3 and 4 turn to 480 by 320; 3 to 2 returns to 320 by 480; 1 to 1 changes
// nothing; 0, 6 and -3 are refused; 5 is accepted but keeps 320 by 480.
INSTANTIATE_TEST_SUITE_P(Turns, ScreenTurnTest,
                         ::testing::Values(TurnCase {1, 3, 480, 320, true}, TurnCase {1, 4, 480, 320, true},
                                           TurnCase {3, 2, 320, 480, true}, TurnCase {1, 1, 320, 480, false},
                                           TurnCase {1, 6, 320, 480, false}, TurnCase {1, 0, 320, 480, false},
                                           TurnCase {1, -3, 320, 480, false}, TurnCase {1, 5, 320, 480, true}));

// The shell turns once per frame to the screen manager's wish; only 1-4 name an orientation, and
// with automatic rotation (5) it follows the device among the allowed orientations.
TEST_F(ScreenManagerTest, TheShellTurnsToTheWishAndTheScreenFollows)
{
    ScreenManager& screen = GetScreenManager();
    // Only the bits 4 and 8 are allowed, and the steps below rely on that.
    screen.SetAllowedOrientation(4 | 8, true);
    struct Step
    {
        int wish;        // -1: none written this step
        int device;      // platform orientation reported, 0: none
        int current;     // the shell's orientation after the frame
        int width, height;
    } steps[] = {
        {0, 0, 1, 320, 480},   {7, 0, 1, 320, 480},  {-9, 0, 1, 320, 480}, {3, 0, 3, 480, 320},
        {2, 0, 2, 320, 480},   {5, 0, 2, 320, 480},  {-1, 1, 2, 320, 480},  // portrait is not allowed
        {-1, 4, 4, 480, 320},  {-1, 3, 3, 480, 320}, {1, 3, 1, 320, 480},   // a fixed wish ignores the device
    };
    // The steps run in sequence, and each depends on the state the previous one left.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "wish " << step.wish << " device " << step.device);
        // The wish and the device report are written before ApplyOrientationChange, which stands
        // for the shell's once-per-frame turn.
        if (step.wish != -1)
            screen.SetTargetOrientationFromScript(step.wish);
        if (step.device)
            ShouldAutorotateToInterfaceOrientation(step.device);
        ApplyOrientationChange();
        EXPECT_EQ(GetCurrentShellOrientation(), step.current);
        EXPECT_EQ(screen.GetRequestedOrientation(), step.current);
        EXPECT_EQ(screen.GetWidth(), step.width);
        EXPECT_EQ(screen.GetHeight(), step.height);
    }
    // A landscape turn stores the turned size.
    EXPECT_EQ(SavedPrefs(), (Entries {"320", "480", "0"}));
}

TEST_F(ScreenManagerTest, PendingResolutionIsAppliedOnceByTheFrameUpdate)
{
    ScreenManager& screen = GetScreenManager();
    // The request changes nothing yet: the width stays 320 until Update runs.
    screen.SetRequestedResolution(960, 640, true, 30);
    EXPECT_EQ(screen.GetWidth(), 320);
    // The first Update applies and saves the resolution.
    screen.Update();
    // Portrait keeps the narrow side as the width.
    EXPECT_EQ(screen.GetWidth(), 640);
    EXPECT_EQ(screen.GetHeight(), 960);
    EXPECT_EQ(SavedPrefs(), (Entries {"640", "960", "0"}));
    // The window rect appears only once in the journal, and the test expects a refresh rate of 60
    // although 30 was requested.
    screen.Update();
    EXPECT_EQ(Journal(), (Entries {"windowRect(0,0,640,960)"}));
    EXPECT_EQ(screen.GetCurrentResolution().refreshRate, 60);
}

TEST_F(ScreenManagerTest, TargetOrientationOutsideTheRangeIsIgnoredAndTheShellReadsTheLastOne)
{
    ScreenManager& screen = GetScreenManager();
    // 9, -1 and 6 are expected to be ignored, leaving 4 as the last accepted target.
    for (int target : {3, 9, -1, 4, 6})
        screen.SetTargetOrientation(target);
    EXPECT_EQ(screen.GetTargetOrientation(), 4);
    // The shell reads the target once per frame and turns to it.
    int orientation = 0;
    // Returns true and writes the target through the pointer.
    EXPECT_TRUE(CheckOrientationChange(&orientation));
    EXPECT_EQ(orientation, 4);
    screen.SetTargetOrientation(5);
    EXPECT_EQ(screen.GetTargetOrientation(), 5);
    // Reading back gives the orientation in effect, not the wish.
    EXPECT_EQ(screen.GetRequestedOrientation(), 1);
}

TEST_F(ScreenManagerTest, AllowedOrientationsAndCursorState)
{
    ScreenManager& screen = GetScreenManager();
    // Passing false clears bits, so allowing portrait and landscape-left and then clearing
    // portrait leaves landscape-left alone.
    screen.SetAllowedOrientation(ScreenManager::kAllowPortrait | ScreenManager::kAllowLandscapeLeft, true);
    screen.SetAllowedOrientation(ScreenManager::kAllowPortrait, false);
    EXPECT_EQ(screen.GetAllowedOrientationMask(), ScreenManager::kAllowLandscapeLeft);
    // True when at least one bit in the argument is allowed, as this mask with one allowed bit
    // shows.
    EXPECT_TRUE(screen.IsOrientationAllowed(ScreenManager::kAllowLandscapeLeft | ScreenManager::kAllowLandscapeRight));
    EXPECT_FALSE(screen.IsOrientationAllowed(ScreenManager::kAllowPortrait));

    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    // Disallowing cursor lock leaves the lock off.
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_FALSE(screen.GetLockCursor());
}

TEST_F(ScreenManagerTest, SleepTimeoutFollowsTheIdleTimer)
{
    ScreenManager& screen = GetScreenManager();
    // 0 reads back as given, while 30 is expected to read back as 15.
    screen.SetSleepTimeout(0.0f);
    EXPECT_EQ(screen.GetSleepTimeout(), 0.0f);
    screen.SetSleepTimeout(30.0f);
    EXPECT_EQ(screen.GetSleepTimeout(), 15.0f);
}

TEST_F(PlayerLoopTest, FrameTracksTheCursorAndAppliesScreenRequests)
{
    // Extends the fixture's recording input with a settable mouse position; it replaces the
    // fixture's input for this test and is swapped back at the end.
    struct MouseAt : RecordingInput
    {
        void GetMousePosition(float& x, float& y) override { x = mx; y = my; }
        float mx = 0.0f, my = 0.0f;
    } mouse;
    SetPlayerInput(&mouse);
    // This test uses the PlayerLoopTest fixture, so it starts the screen manager itself and
    // releases it before returning.
    SetPlatformScreenSize(320, 480);
    InitScreenManager();
    ScreenManager& screen = GetScreenManager();
    struct Point { float x, y; bool inside; };
    // The edge point (320,480) and the origin count as inside, while 320.5 in x or -1 in y count
    // as outside.
    for (Point p : {Point {320.0f, 480.0f, true}, Point {0.0f, 0.0f, true}, Point {320.5f, 10.0f, false}, Point {10.0f, -1.0f, false}})
    {
        mouse.mx = p.x;
        mouse.my = p.y;
        Frame(0.05);
        EXPECT_EQ(screen.GetCursorInsideWindow(), p.inside) << p.x << "," << p.y;
    }
    // After the frame the height reads 480, so the frame is what applies the pending request.
    screen.SetRequestedResolution(480, 320, false, 60);
    Frame(0.05);
    EXPECT_EQ(screen.GetHeight(), 480);
    ReleaseScreenManager();
    SetPlayerInput(&input);
}
} // namespace
