/*
 * Drives the host application shell and the player's app controller, checking them through the
 * callbacks and log lines they produce. A replay parsed from lines of a time and an event is fed
 * to HostApplication::Run. A delegate records each callback as a string, and the test compares
 * that list to an expected sequence. Further tests cover timing by a frame clock and display link,
 * a quit waiting for a screenshot, Stop called from another thread, and SIGTERM. AppController
 * tests check the pause state, its stdout lines, and the accelerometer registration watchdog,
 * followed by pure orientation helpers.
 */
#include "Classes/AppController.h"
#include "Kits/Host/HostApplication.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <thread>

namespace
{
// Records each life-cycle callback by a short name, in the order it arrives.
class RecordingDelegate : public HostApplicationDelegate
{
public:
    std::vector<std::string> calls;
    void ApplicationDidFinishLaunching(HostApplication&) override { calls.push_back("launch"); }
    void ApplicationWillResignActive(HostApplication&) override { calls.push_back("resign"); }
    void ApplicationDidBecomeActive(HostApplication&) override { calls.push_back("active"); }
    void ApplicationDidEnterBackground(HostApplication&) override { calls.push_back("background"); }
    void ApplicationWillEnterForeground(HostApplication&) override { calls.push_back("foreground"); }
    void ApplicationDidReceiveMemoryWarning(HostApplication&) override { calls.push_back("memory"); }
    void ApplicationWillTerminate(HostApplication&) override { calls.push_back("terminate"); }
};

// On a parse failure the test fails with the parser's error and gets whatever events were
// collected.
std::vector<HostReplayEvent> Replay(const std::string& text)
{
    std::vector<HostReplayEvent> events;
    std::string error;
    EXPECT_TRUE(ParseHostReplay(text, events, error)) << error;
    return events;
}
}

TEST(HostApplication, ReplayedLifeCycleReachesTheDelegateLikeAPerson)
{
    // A person cannot lose focus twice or come back without having left: repeats are
    // dropped, and minimising passes through resigning.
    HostApplication application;
    // Trace: the first focus lost gives resign; its repeat is dropped; focus gained gives active;
    // its repeat is dropped. Minimise gives resign and then background. Focus gained while
    // minimised gives nothing, and restore gives foreground then active. Memorywarning gives
    // memory, quit gives terminate, and the focus lost after the quit gives nothing.
    application.SetReplay(Replay("0 focus lost\n"
                                 "0 focus lost\n"
                                 "0 focus gained\n"
                                 "0 focus gained\n"
                                 "0 minimise\n"
                                 "0 focus gained\n"
                                 "0 restore\n"
                                 "0 memorywarning\n"
                                 "0 quit\n"
                                 "0 focus lost\n"));
    RecordingDelegate delegate;
    EXPECT_EQ(application.Run(delegate), 0);
    const std::vector<std::string> expected = {"launch",     "resign", "active",     "resign",    "background",
                                               "foreground", "active", "memory",     "terminate"};
    EXPECT_EQ(delegate.calls, expected);
}

// Under a frame clock the replay is timed in frames: an event is delivered before the first frame
// that starts at or after its time (frame n starts at n/30 s), however long frames take on the wall.
TEST(HostApplication, AFrameClockTimesTheReplayInFrames)
{
    // At launch, installs a frame clock reading frames / 30 seconds and a display link at 60 that
    // adds one frame per tick.
    struct FrameDelegate : HostApplicationDelegate
    {
        HostApplication* application = nullptr;
        std::unique_ptr<HostDisplayLink> link;
        int frames = 0;  // the frame clock: frames run so far
        std::vector<std::string> calls;
        void ApplicationDidFinishLaunching(HostApplication& app) override
        {
            application = &app;
            app.SetFrameClock([this] { return frames / 30.0; }, 0);
            link = std::make_unique<HostDisplayLink>([this] { ++frames; }, 60.0);
            app.SetDisplayLink(link.get());
        }
        void ApplicationWillResignActive(HostApplication&) override { calls.push_back("resign@" + std::to_string(frames)); }
        void ApplicationDidBecomeActive(HostApplication&) override { calls.push_back("active@" + std::to_string(frames)); }
        void ApplicationWantsScreenshot(HostApplication&, const std::string& path) override
        {
            calls.push_back(std::filesystem::path(path).filename().string() + "@" + std::to_string(frames));
        }
        void ApplicationWillTerminate(HostApplication&) override { calls.push_back("quit@" + std::to_string(frames)); }
    };
    HostApplication application;
    application.SetReplay(Replay("0 screenshot a.png\n"
                                 "1.0 focus lost\n"
                                 "1.01 focus gained\n"
                                 "1.01 screenshot b.png\n"
                                 "100 quit\n"));
    FrameDelegate delegate;
    EXPECT_EQ(application.Run(delegate), 0);
    // Traces: 1.0 s is exactly frame 30; 1.01 s is 30.3 frames, so the first frame starting at or
    // after it is 31; 100 s is frame 3000; the time-0 screenshot comes before any frame.
    const std::vector<std::string> expected = {"a.png@0", "resign@30", "active@31", "b.png@31", "quit@3000"};
    EXPECT_EQ(delegate.calls, expected);
}

// A picture and a quit due together (a slow first frame): the quit waits until the frame the
// picture needs is drawn, so the picture is not lost.
TEST(HostApplication, AReplaysQuitWaitsForThePictureBeforeIt)
{
    // A screenshot request sets waiting; the next display-link tick logs drawn and clears it.
    // ApplicationHasScreenshotWaiting reports the flag, which is what lets the application hold
    // the quit.
    struct PictureDelegate : HostApplicationDelegate
    {
        std::unique_ptr<HostDisplayLink> link;
        bool waiting = false;
        std::vector<std::string> calls;
        void ApplicationDidFinishLaunching(HostApplication& app) override
        {
            link = std::make_unique<HostDisplayLink>([this] {
                if (waiting)
                    calls.push_back("drawn");
                waiting = false;
            }, 60.0);
            app.SetDisplayLink(link.get());
        }
        void ApplicationWantsScreenshot(HostApplication&, const std::string&) override
        {
            calls.push_back("picture");
            waiting = true;
        }
        bool ApplicationHasScreenshotWaiting(HostApplication&) override { return waiting; }
        void ApplicationWillTerminate(HostApplication&) override { calls.push_back("quit"); }
    };
    HostApplication application;
    application.SetReplay(Replay("0 screenshot a.png\n0 quit\n"));
    PictureDelegate delegate;
    EXPECT_EQ(application.Run(delegate), 0);
    const std::vector<std::string> expected = {"picture", "drawn", "quit"};
    EXPECT_EQ(delegate.calls, expected);
}

TEST(HostApplication, StopEndsTheLoopWithItsStatusAndRefusesLaterWork)
{
    struct StoppingDelegate : HostApplicationDelegate
    {
        void ApplicationDidFinishLaunching(HostApplication& app) override
        {
            // The worker thread posts three tasks to the main thread and waits on each: one
            // records the main thread's id, one stops the run with status 3, and one is posted
            // after the stop.
            worker = std::thread([&app, this] {
                ranOnMain = app.PerformOnMainThreadAndWait([&] { mainThread = std::this_thread::get_id(); });
                app.PerformOnMainThreadAndWait([&] { app.Stop(3); });
                acceptedAfterStop = app.PerformOnMainThreadAndWait([] {});
            });
        }
        std::thread worker;
        std::thread::id mainThread;
        bool ranOnMain = false;
        // Starts true, so false afterwards can only come from the refused call.
        bool acceptedAfterStop = true;
    } delegate;
    HostApplication application;
    EXPECT_EQ(application.Run(delegate), 3);
    // Joined only after Run returns, since the worker's second task is what ends the run.
    delegate.worker.join();
    EXPECT_TRUE(delegate.ranOnMain);
    EXPECT_EQ(delegate.mainThread, std::this_thread::get_id());
    EXPECT_FALSE(delegate.acceptedAfterStop);
}

TEST(HostApplication, TerminationSignalEndsTheRunLikeAQuit)
{
    struct SignallingDelegate : RecordingDelegate
    {
        void ApplicationDidFinishLaunching(HostApplication& app) override
        {
            RecordingDelegate::ApplicationDidFinishLaunching(app);
            // The signal is raised during launch, so the run goes straight from launch to
            // terminate and still returns 0.
            raise(SIGTERM);
        }
    } delegate;
    HostApplication application;
    EXPECT_EQ(application.Run(delegate), 0);
    const std::vector<std::string> expected = {"launch", "terminate"};
    EXPECT_EQ(delegate.calls, expected);
}

class AppControllerTest : public ::testing::Test
{
protected:
    // The pause state is reset before and after each test, so no pause carries over between tests.
    void SetUp() override { PlayerSetPauseState(0); }
    void TearDown() override { PlayerSetPauseState(0); }
    HostApplication application;
    AppController controller;
};

TEST_F(AppControllerTest, ResignPausesAndBecomingActiveResumes)
{
    testing::internal::CaptureStdout();
    controller.ApplicationWillResignActive(application);
    // Resigning sets the pause state to 2, and becoming active sets it back to 0; each step logs
    // its line.
    EXPECT_EQ(GetPauseState(), 2);
    controller.ApplicationDidBecomeActive(application);
    EXPECT_EQ(GetPauseState(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-> applicationDidResignActive()\n-> applicationDidBecomeActive()\n");
}

TEST_F(AppControllerTest, BecomingActiveWithoutResignLeavesThePauseAlone)
{
    PlayerSetPauseState(2);  // paused by someone else (an ad banner, a movie)
    testing::internal::CaptureStdout();
    controller.ApplicationDidBecomeActive(application);
    // The output is captured only to keep it off the console; its text is not checked.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetPauseState(), 2);
}

TEST_F(AppControllerTest, OtherLifeCycleLines)
{
    testing::internal::CaptureStdout();
    controller.ApplicationDidEnterBackground(application);
    controller.ApplicationWillEnterForeground(application);
    // The memory warning's line differs from the others by its WARNING prefix.
    controller.ApplicationDidReceiveMemoryWarning(application);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-> applicationDidEnterBackground()\n-> applicationWillEnterForeground()\n"
              "WARNING -> applicationDidReceiveMemoryWarning()\n");
}

namespace
{
int CountRegistrationLines(const std::string& text)
{
    const std::string line = "-> force accelerometer registration\n";
    int count = 0;
    // Each search restarts one character past the last match, so every occurrence is counted.
    for (size_t pos = text.find(line); pos != std::string::npos; pos = text.find(line, pos + 1))
        ++count;
    return count;
}

// Accepts samples and discards them, standing in for an earlier listener.
struct IgnoringDelegate : HostAccelerometerDelegate
{
    void AccelerometerDidAccelerate(double, double, double, double) override {}
};
}

// Without a sensor, the keyboard's tilt device answers the registration made at launch with a
// resting sample in the first frame: the watchdog never has to force a registration.
TEST_F(AppControllerTest, TheKeyboardTiltDeviceAnswersTheFirstRegistration)
{
    HostAccelerometer::Shared().ForgetSamples();
    controller.RegisterAccelerometer();
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 200; ++frame)
        controller.Repaint();
    EXPECT_EQ(CountRegistrationLines(testing::internal::GetCapturedStdout()), 0);
    EXPECT_TRUE(controller.HasAccelerometerData());
    // The delegate is cleared so the shared accelerometer keeps no pointer to the controller,
    // which is destroyed with the fixture.
    HostAccelerometer::Shared().SetDelegate(nullptr);
}

TEST_F(AppControllerTest, AccelerometerIsRegisteredAgainEvery90FramesUntilASampleArrives)
{
    // A short local name for the counting helper.
    auto countLines = CountRegistrationLines;
    // A sensor that answered once (someone else) and is silent since: the keyboard's stand-in stays
    // quiet too, so only the watchdog acts.
    IgnoringDelegate earlier;
    // Registering, delivering one sample and unregistering leaves the sensor as having answered
    // once before with no listener now.
    HostAccelerometer::Shared().SetDelegate(&earlier);
    HostAccelerometer::Shared().Deliver(0, 0, -1, 0);
    HostAccelerometer::Shared().SetDelegate(nullptr);
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 181; ++frame)
        controller.Repaint();
    // Frames 1, 91 and 181.
    EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 3);
    EXPECT_EQ(HostAccelerometer::Shared().GetDelegate(), &controller);
    EXPECT_DOUBLE_EQ(HostAccelerometer::Shared().GetUpdateInterval(), 1.0 / 60.0);

    // The sample reaches the controller as delegate, and the watchdog then stays quiet for 200
    // frames.
    HostAccelerometer::Shared().Deliver(0, -1, 0, 0);
    EXPECT_TRUE(controller.HasAccelerometerData());
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 200; ++frame)
        controller.Repaint();
    EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 0);

    // A lost registration is repaired when the running watchdog (89 frames left) runs out.
    HostAccelerometer::Shared().SetDelegate(nullptr);
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 89; ++frame)
        controller.Repaint();
    EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 0);
    testing::internal::CaptureStdout();
    // The ninetieth frame after the listener was removed forces one registration, and the
    // controller is the delegate again.
    controller.Repaint();
    EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1);
    EXPECT_EQ(HostAccelerometer::Shared().GetDelegate(), &controller);
}

TEST(ShellOrientation, RotationAndBoundsExistOnlyForOrientationsOneToFour)
{
    float radians = 0, width = 0, height = 0;
    // Orientations 0 and 5 are out of range; orientation 3 turns a 320 x 480 bound into 480 x 320.
    EXPECT_FALSE(OrientationRotation(0, &radians));
    EXPECT_FALSE(OrientationRotation(5, &radians));
    EXPECT_FALSE(OrientationBounds(5, 320, 480, &width, &height));
    ASSERT_TRUE(OrientationBounds(3, 320, 480, &width, &height));
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 320);
}

TEST(ShellOrientation, ADrawableShapeTheGameDoesNotAllowIsTurned)
{
    struct Case
    {
        int width, height, target, mask;
        int expectedWidth, expectedHeight;
    };
    // Target 5 is automatic rotation, and the mask says which orientations are allowed; targets 0
    // and 7 leave the size as given.
    const Case cases[] = {
        {320, 480, 3, 15, 480, 320},    // a portrait size for a landscape game
        {1024, 768, 4, 15, 1024, 768},  // already landscape
        {1024, 768, 1, 15, 768, 1024},  // a landscape size for a portrait game
        {480, 320, 2, 15, 320, 480},
        {320, 480, 5, 12, 480, 320},    // automatic rotation, landscape only
        {480, 320, 5, 3, 320, 480},     // automatic rotation, portrait only
        {320, 480, 5, 15, 320, 480},    // automatic rotation, both allowed: as given
        {480, 320, 5, 5, 480, 320},
        {500, 500, 3, 15, 500, 500},    // a square has no shape to turn
        {320, 480, 0, 15, 320, 480},    // no wish
        {320, 480, 7, 15, 320, 480},    // not an orientation
    };
    for (const Case& c : cases)
    {
        int width = 0, height = 0;
        OrientDrawableSize(c.width, c.height, c.target, c.mask, &width, &height);
        EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height << " target " << c.target << " mask " << c.mask;
        EXPECT_EQ(height, c.expectedHeight) << c.width << "x" << c.height << " target " << c.target << " mask " << c.mask;
    }
}

TEST(ShellOrientation, AutomaticRotationStartsInAnAllowedOrientation)
{
    // Each row is a current orientation, a mask and the expected result. In these cases an allowed
    // orientation is kept, otherwise the lowest allowed one is taken, and an empty mask gives 0.
    const int cases[][3] = {{1, 15, 1}, {1, 12, 3}, {1, 8, 4}, {3, 12, 3}, {4, 3, 1}, {1, 2, 2}, {1, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(InitialAutorotationOrientation(c[0], c[1]), c[2]) << c[0] << " mask " << c[1];
}

TEST(ShellOrientation, PlatformValuesMapToScreenOrientationsAndMasks)
{
    // Values 1 to 4 map to themselves with mask 1, 2, 4 and 8, one bit each; 5, 0 and -3 all fall
    // back to orientation 1 with mask 1.
    const int cases[][3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 4}, {4, 4, 8}, {5, 1, 1}, {0, 1, 1}, {-3, 1, 1}};
    for (const auto& c : cases)
    {
        int mask = 0;
        EXPECT_EQ(InterfaceToScreenOrientation(c[0], &mask), c[1]) << c[0];
        EXPECT_EQ(mask, c[2]) << c[0];
    }
}
