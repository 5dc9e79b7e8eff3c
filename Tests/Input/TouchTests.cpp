/*
 * Tests how host touch lines become the touch list each frame reports. Replayed sequences in
 * kSequences mix host touch lines (Ev) with frames (Fr) that list the touches that frame must
 * report. Direct tests cover the slot limit, stale-touch cancellation, index checks, pausing,
 * acceleration and orientation. Host positions use a top-left origin and reported ones a
 * bottom-left origin, so in the expected values y flips against a screen 480 high, for example 200
 * becomes 280. After a whole sequence, s_Errors must hold exactly staleLines stale-touch messages.
 */
#include <cstring>
#include <vector>

#include "PlatformDependent/iPhonePlayer/HostInputBridge.h"
#include "Runtime/Misc/Player.h"
#include "Tests/Input/InputTestSupport.h"

namespace
{
struct Expected
{
    int fingerId;
    int phase;
    float x, y;     // bottom-left origin
    float dx, dy;
    float deltaTime = -1;  // < 0: not checked
};

// One line of a replayed session, or the frame that follows the lines before it.
struct Step
{
    // When true the step is a frame and only frame is read; otherwise the remaining fields form
    // one host touch line.
    bool isFrame;
    HostTouchPhase phase;
    int id;
    float x, y;     // as the host reports them: top-left origin
    double time;
    std::vector<Expected> frame;
};

Step Ev(HostTouchPhase phase, int id, float x, float y, double time)
{
    return {false, phase, id, x, y, time, {}};
}

Step Fr(std::vector<Expected> touches)
{
    // Phase, id, position and time are unused for a frame step; kHostTouchBegan only fills the
    // field.
    return {true, kHostTouchBegan, 0, 0, 0, 0, std::move(touches)};
}

struct Sequence
{
    const char* name;
    std::vector<Step> steps;
    size_t staleLines = 0;  // "Stale touch detected!" lines the whole sequence logs
};

// In the first sequence a touch that begins at x 100 and ends at 110 in one interval reports began
// at 110 with delta 10, then ended with delta 0. In the third, moves of 10 to 25 in x and host y
// 10 to 30 add up to a delta of (15, -20) over 0.3. In the fifth, a second Began for finger 0
// cancels its slot-0 touch, starts slot 1 and logs one stale line.
const Sequence kSequences[] = {
    {"tap within one interval shows began, then ended at the end position",
     {Ev(kHostTouchBegan, 0, 100, 200, 0.01), Ev(kHostTouchEnded, 0, 110, 200, 0.02),
      Fr({{0, kTouchBegan, 110, 280, 10, 0}}),
      Fr({{0, kTouchEnded, 110, 280, 0, 0}}),
      Fr({})}},
    {"a resting touch is stationary with zero delta and keeps its delta time",
     {Ev(kHostTouchBegan, 0, 50, 50, 1.0), Fr({{0, kTouchBegan, 50, 430, 0, 0}}),
      Ev(kHostTouchMoved, 0, 60, 40, 1.25), Fr({{0, kTouchMoved, 60, 440, 10, 10, 0.25f}}),
      Fr({{0, kTouchStationary, 60, 440, 0, 0, 0.25f}}),
      Ev(kHostTouchEnded, 0, 60, 40, 1.5), Fr({{0, kTouchEnded, 60, 440, 0, 0}}), Fr({})}},
    {"moved and stationary events in one interval give moved with summed deltas",
     {Ev(kHostTouchBegan, 0, 10, 10, 0.0), Fr({{0, kTouchBegan, 10, 470, 0, 0}}),
      Ev(kHostTouchMoved, 0, 20, 10, 0.1), Ev(kHostTouchStationary, 0, 20, 10, 0.2),
      Ev(kHostTouchMoved, 0, 25, 30, 0.3),
      Fr({{0, kTouchMoved, 25, 450, 15, -20, 0.3f}})}},
    {"fingers keep their slots; a freed slot goes to the next new finger",
     {Ev(kHostTouchBegan, 5, 0, 0, 0.0), Ev(kHostTouchBegan, 9, 100, 100, 0.0),
      Fr({{0, kTouchBegan, 0, 480, 0, 0}, {1, kTouchBegan, 100, 380, 0, 0}}),
      Ev(kHostTouchEnded, 5, 0, 0, 0.1),
      Fr({{0, kTouchEnded, 0, 480, 0, 0}, {1, kTouchStationary, 100, 380, 0, 0}}),
      Fr({{1, kTouchStationary, 100, 380, 0, 0}}),
      Ev(kHostTouchBegan, 7, 50, 0, 0.3),
      Fr({{0, kTouchBegan, 50, 480, 0, 0}, {1, kTouchStationary, 100, 380, 0, 0}})}},
    {"a finger that begins again without ending cancels its old touch",
     {Ev(kHostTouchBegan, 0, 10, 10, 0.0), Fr({{0, kTouchBegan, 10, 470, 0, 0}}),
      Ev(kHostTouchBegan, 0, 30, 10, 0.1),
      Fr({{0, kTouchCancelled, 10, 470, 0, 0}, {1, kTouchBegan, 30, 470, 0, 0}}),
      Fr({{1, kTouchStationary, 30, 470, 0, 0}})},
     1},
    {"events of a finger the host never began are ignored",
     {Ev(kHostTouchMoved, 3, 10, 10, 0.0), Ev(kHostTouchEnded, 3, 10, 10, 0.1), Fr({})}},
};

// Lets gtest print a sequence by its name in parameter and failure output.
void PrintTo(const Sequence& c, std::ostream* os)
{
    *os << c.name;
}

class TouchSequenceTest : public InputFixture, public ::testing::WithParamInterface<Sequence>
{
};

TEST_P(TouchSequenceTest, FrameTouchesMatch)
{
    const Sequence& seq = GetParam();
    int frame = 0;
    for (const Step& step : seq.steps)
    {
        if (!step.isFrame)
        {
            Touch(step.phase, step.id, step.x, step.y, step.time);
            continue;
        }
        Frame();
        ++frame;
        // The global ::Touch names the touch record type here, because Touch inside the fixture is
        // the helper called above.
        const std::vector<::Touch> got = FrameTouches();
        ASSERT_EQ(got.size(), step.frame.size()) << seq.name << ", frame " << frame;
        // The active count matches the reported list, which includes touches that ended or were
        // cancelled in this frame.
        EXPECT_EQ(GetActiveTouchCount(), int(step.frame.size()));
        for (size_t i = 0; i < got.size(); ++i)
        {
            const Expected& e = step.frame[i];
            SCOPED_TRACE(testing::Message() << seq.name << ", frame " << frame << ", touch " << i);
            EXPECT_EQ(got[i].fingerId, e.fingerId);
            EXPECT_EQ(got[i].phase, e.phase);
            EXPECT_FLOAT_EQ(got[i].positionX, e.x);
            EXPECT_FLOAT_EQ(got[i].positionY, e.y);
            EXPECT_FLOAT_EQ(got[i].deltaPositionX, e.dx);
            EXPECT_FLOAT_EQ(got[i].deltaPositionY, e.dy);
            // A tolerance is used because times are given as double and compared as float.
            if (e.deltaTime >= 0)
                EXPECT_NEAR(got[i].deltaTime, e.deltaTime, 1e-4f);
        }
    }
    // With the default staleLines of 0, s_Errors must be empty.
    EXPECT_EQ(s_Errors, std::vector<std::string>(seq.staleLines, "Stale touch detected!")) << seq.name;
}

// Each entry of kSequences becomes one test instance.
INSTANTIATE_TEST_SUITE_P(Replayed, TouchSequenceTest, ::testing::ValuesIn(kSequences));

// Seventeen touches begin in one interval, but only 16 slots exist: host ids 100 to 115 take slots
// 0 to 15 in order and id 116 is dropped.
TEST_F(InputFixture, SeventeenthTouchIsIgnoredUntilASlotFrees)
{
    for (int id = 0; id < 17; ++id)
        Touch(kHostTouchBegan, 100 + id, float(id), 0, 0.0);
    Frame();
    std::vector<::Touch> touches = FrameTouches();
    ASSERT_EQ(touches.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(touches[i].fingerId, i);
    EXPECT_EQ(GetLiveTouchCount(), 16);
    EXPECT_TRUE(s_Errors.empty()) << "an ignored touch is not an error";

    // Ending host id 103 frees slot 3. This frame still lists 16 touches, with slot 3 ended, while
    // the live count is already 15.
    Touch(kHostTouchEnded, 103, 3, 0, 0.1);
    Frame();
    touches = FrameTouches();
    ASSERT_EQ(touches.size(), 16u);
    EXPECT_EQ(touches[3].phase, kTouchEnded);
    EXPECT_EQ(GetLiveTouchCount(), 15);

    // One frame later the ended touch has left the active list. The next new finger, not the
    // dropped id 116, then takes the freed slot 3.
    Frame();
    EXPECT_EQ(GetActiveTouchCount(), 15);
    Touch(kHostTouchBegan, 200, 77, 0, 0.2);
    Frame();
    touches = FrameTouches();
    ASSERT_EQ(touches.size(), 16u);
    EXPECT_EQ(touches[3].fingerId, 3);
    EXPECT_EQ(touches[3].phase, kTouchBegan);
    EXPECT_FLOAT_EQ(touches[3].positionX, 77);
}

TEST_F(InputFixture, TouchesMissingFromTheEventAreCancelledAsStale)
{
    PlatformTouch a, b;
    a.phase = b.phase = kTouchBegan;
    b.x = b.previousX = 40;
    const PlatformTouch* onlyA[] = {&a};
    const PlatformTouch* both[] = {&a, &b};
    // Each call passes a span of touches to update and a span of all current ones. The second call
    // adds b while a stays among the current touches.
    UpdateTouches(std::span(onlyA), std::span(onlyA));
    UpdateTouches(std::span(both).subspan(1), std::span(both));
    ASSERT_EQ(GetLiveTouchCount(), 2);
    EXPECT_TRUE(s_Errors.empty());

    // An event that knows no touches at all.
    UpdateTouches({}, {});
    // Each live touch missing from the event logs one stale line and stops being live. The next
    // frame reports both as cancelled.
    EXPECT_EQ(s_Errors, (std::vector<std::string> {"Stale touch detected!", "Stale touch detected!"}));
    EXPECT_EQ(GetLiveTouchCount(), 0);
    Frame();
    const std::vector<::Touch> touches = FrameTouches();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].phase, kTouchCancelled);
    EXPECT_EQ(touches[1].phase, kTouchCancelled);

    // Cancelled once: the next event does not report them again.
    UpdateTouches({}, {});
    EXPECT_EQ(s_Errors.size(), 2u);
}

TEST_F(InputFixture, GetTouchOutOfRangeLeavesTheRecordAlone)
{
    Touch(kHostTouchBegan, 0, 1, 1, 0);
    Frame();
    ::Touch record;
    // Filling the record with 0x5A bytes makes any write by a failed GetTouch show up in the
    // memcmp.
    std::memset(&record, 0x5A, sizeof(record));
    const ::Touch before = record;
    EXPECT_FALSE(GetTouch(1, record));
    EXPECT_FALSE(GetTouch(-1, record));
    EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0);
    EXPECT_TRUE(GetTouch(0, record));

    std::string error;
    // The script variant also refuses indices 1 and -1 and sets the error text. Clearing error
    // between calls makes the second check see only its own message.
    EXPECT_FALSE(GetTouchForScript(1, record, error));
    EXPECT_EQ(error, "Index out of bounds.");
    error.clear();
    EXPECT_FALSE(GetTouchForScript(-1, record, error));
    EXPECT_EQ(error, "Index out of bounds.");
    EXPECT_TRUE(GetTouchForScript(0, record, error));
}

TEST_F(InputFixture, PausedFramesDoNotCommitTouches)
{
    Touch(kHostTouchBegan, 0, 1, 1, 0);
    // While the pause state is 2 the frame commits nothing; the queued touch is reported as began
    // on the first unpaused frame.
    SetPauseStateDirectly(2);
    Frame();
    EXPECT_EQ(GetActiveTouchCount(), 0);
    SetPauseStateDirectly(0);
    Frame();
    ASSERT_EQ(GetActiveTouchCount(), 1);
    EXPECT_EQ(FrameTouches()[0].phase, kTouchBegan);
}

TEST_F(InputFixture, AccelerationIsZeroUntilTheFirstSampleAndAfterRestart)
{
    // Starting from 1 makes a call that writes nothing fail the zero check.
    float x = 1, y = 1, z = 1;
    GetAcceleration(x, y, z);
    EXPECT_EQ((std::vector<float> {x, y, z}), (std::vector<float> {0, 0, 0}));
    HostInputBridgeAccelerometerSample(0.25f, -0.5f, -0.75f, 3.0);
    GetAcceleration(x, y, z);
    EXPECT_EQ((std::vector<float> {x, y, z}), (std::vector<float> {0.25f, -0.5f, -0.75f}));
    // InputInit clears the last sample back to zeros.
    InputInit();
    GetAcceleration(x, y, z);
    EXPECT_EQ((std::vector<float> {x, y, z}), (std::vector<float> {0, 0, 0}));
}

TEST_F(InputFixture, OrientationReadsTheDeviceAndStartsNotifications)
{
    // Setting the device orientation does not start notifications; the first GetDeviceOrientation
    // call starts them, and InputShutdown stops them.
    HostSetDeviceOrientation(3);
    EXPECT_FALSE(AreOrientationNotificationsRunning());
    EXPECT_EQ(GetDeviceOrientation(), 3);
    EXPECT_TRUE(AreOrientationNotificationsRunning());
    InputShutdown();
    EXPECT_FALSE(AreOrientationNotificationsRunning());
    HostSetDeviceOrientation(1);
}
}
