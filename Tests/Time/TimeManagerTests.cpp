/*
 * Drives TimeManager through a hand-moved fake clock and checks how it turns clock readings into
 * game time. The first frames and pauses take the default step, frames are scaled and clamped,
 * fixed steps catch up with frame time, loaded limits and time scales are checked, and the
 * frame-rate limiter sleeps. A last fixture swaps in a whole-frame clock, under which frame time
 * is exactly frames over thirty. Every fixture attaches its clock before ResetTime and detaches it
 * before deleting the manager.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Time/FakeTimeSource.h"

namespace
{
// Messages captured by RecordLog while the callback is installed.
std::vector<std::string> gLogged;
void RecordLog(const std::string& message, const std::string&, LogType)
{
    gLogged.push_back(message);
}

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClasses();
        time = CreateObject<TimeManager>();
        ASSERT_NE(time, nullptr);
        // The clock is attached before ResetTime, so the reset reads the fake clock.
        time->SetTimeSource(&clock);
        time->ResetTime();
    }
    void TearDown() override
    {
        // Detached first, so the manager does not keep a pointer to the fixture's clock.
        time->SetTimeSource(nullptr);
        DeleteObject(time);
    }

    // The first frame after a reset keeps time 0, the second takes the default step.
    void RunFirstTwoFrames()
    {
        time->Update();
        time->Update();
    }
    // Moves the fake clock by the frame's length, then runs one frame.
    void Frame(double seconds)
    {
        clock.now += seconds;
        time->Update();
    }

    FakeTimeSource clock;
    TimeManager* time = nullptr;
};

TEST_F(TimeManagerTest, FirstFrameKeepsTimeZeroThenDefaultStepThenRealTime)
{
    // The first frame after a reset stays at time 0 but already reports the default step of 0.02.
    time->Update();
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetFrameCount(), 1);

    clock.now += 5.0; // however long the first frame took
    // The second frame takes the default step however much real time passed.
    time->Update();
    EXPECT_DOUBLE_EQ(time->GetCurTime(), 0.02);
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);

    Frame(0.05);
    EXPECT_NEAR(time->GetCurTime(), 0.07, 1e-9);
    EXPECT_NEAR(time->GetDeltaTime(), 0.05f, 1e-6);
    // The inverse of a 0.05 s step is 20.
    EXPECT_NEAR(time->GetInvDeltaTime(), 20.0f, 1e-3);
    EXPECT_EQ(time->GetFrameCount(), 3);
    EXPECT_EQ(time->GetRenderFrameCount(), 3);
}

struct FrameCase
{
    const char* name;
    float timeScale;
    double frameSeconds;
    double expectedStep;
};

class TimeManagerFrameTest : public TimeManagerTest, public ::testing::WithParamInterface<FrameCase>
{
};

// Two equal frames in a row: each must advance by the expected step, so a scaled or clamped
// frame does not leave real time behind that the next frame would pick up.
TEST_P(TimeManagerFrameTest, EachFrameAdvancesByTheExpectedStep)
{
    const FrameCase& c = GetParam();
    // start is the default step of the second frame, times the scale. At scale 0.5 that is 0.01.
    time->SetTimeScale(c.timeScale);
    RunFirstTwoFrames();
    double start = time->GetCurTime();
    EXPECT_NEAR(start, 0.02 * c.timeScale, 1e-9);

    Frame(c.frameSeconds);
    EXPECT_NEAR(time->GetCurTime() - start, c.expectedStep, 1e-7);
    EXPECT_NEAR(time->GetDeltaTime(), c.expectedStep, 1e-7);

    Frame(c.frameSeconds);
    EXPECT_NEAR(time->GetCurTime() - start, 2 * c.expectedStep, 2e-7);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TimeManagerFrameTest,
    ::testing::Values(FrameCase {"RealTime", 1.0f, 0.05, 0.05},
                      FrameCase {"StallIsCutToMaximumStep", 1.0f, 2.0, double(1.0f / 3.0f)},
                      FrameCase {"StallAtDoubleSpeed", 2.0f, 2.0, 2.0 * double(1.0f / 3.0f)},
                      FrameCase {"HalfSpeed", 0.5f, 0.04, 0.02},
                      FrameCase {"TinyFramesTakeMinimumStep", 1.0f, 0.000005, double(0.00001f)},
                      FrameCase {"TinyFramesIgnoreScale", 0.5f, 0.000005, double(0.00001f)}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST_F(TimeManagerTest, ZeroScaleFreezesTimeWithSafeInverseDelta)
{
    RunFirstTwoFrames();
    Frame(0.05);
    double frozen = time->GetCurTime();
    time->SetTimeScale(0.0f);
    Frame(0.05);
    Frame(0.05);
    EXPECT_EQ(time->GetCurTime(), frozen);
    EXPECT_EQ(time->GetDeltaTime(), 0.0f);
    // A zero step gives an inverse delta of 1, not infinity, matching SafeReciprocal below.
    EXPECT_EQ(time->GetInvDeltaTime(), 1.0f);
}

TEST_F(TimeManagerTest, FrameAfterPauseTakesDefaultStep)
{
    RunFirstTwoFrames();
    Frame(0.05);
    double before = time->GetCurTime();

    // Marks the next frame as a first frame, so it takes the default step of 0.02 instead of the
    // 30 s spent paused.
    time->SetFirstFrameFlag();
    Frame(30.0); // the time spent paused
    EXPECT_NEAR(time->GetCurTime() - before, 0.02, 1e-9);

    Frame(0.05);
    EXPECT_NEAR(time->GetCurTime() - before, 0.07, 1e-7);
}

TEST_F(TimeManagerTest, FixedStepsCatchUpWithFrameTime)
{
    // The first call after a reset always runs one step, at fixed time 0.
    EXPECT_TRUE(time->AdvanceFixedStep());
    // The single step runs at fixed time 0 and is reported as a fixed step while it runs.
    EXPECT_EQ(time->GetFixedTime(), 0.0);
    EXPECT_TRUE(time->IsUsingFixedTimeStep());
    EXPECT_FALSE(time->AdvanceFixedStep());

    RunFirstTwoFrames();
    // Frame time goes 0, then 0.02, then 0.1. Fixed steps of 0.02 from 0 reach 0.02, 0.04, 0.06,
    // 0.08 and 0.10, which makes five.
    Frame(0.08); // frame time 0.1
    ASSERT_NEAR(time->GetCurTime(), 0.1, 1e-9);
    int steps = 0;
    while (time->AdvanceFixedStep())
        ++steps;
    EXPECT_EQ(steps, 5);

    Frame(0.05); // frame time 0.15
    std::vector<double> fixedTimes;
    // At frame time 0.15 only 0.12 and 0.14 fit. The next step, 0.16, would pass the frame time.
    while (time->AdvanceFixedStep())
    {
        // Readers see the fixed time and step while a step runs.
        EXPECT_EQ(time->GetCurTime(), time->GetFixedTime());
        EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
        EXPECT_TRUE(time->IsUsingFixedTimeStep());
        fixedTimes.push_back(time->GetFixedTime());
    }
    ASSERT_EQ(fixedTimes.size(), 2u);
    EXPECT_NEAR(fixedTimes[0], 0.12, 1e-6);
    EXPECT_NEAR(fixedTimes[1], 0.14, 1e-6);
    // After the loop the frame values are back.
    EXPECT_FALSE(time->IsUsingFixedTimeStep());
    EXPECT_NEAR(time->GetCurTime(), 0.15, 1e-9);
}

// A fixed step and a maximum to set, and the values the manager is expected to keep.
struct LimitCase
{
    const char* name;
    float fixedDelta;
    float maximumStep;
    float expectedFixedDelta;
    float expectedMaximumStep;
};

class TimeManagerLimitsTest : public TimeManagerTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(TimeManagerLimitsTest, LoadedStepsAreClamped)
{
    const LimitCase& c = GetParam();
    // The maximum is set before the step, so the MaximumBelowStep case sees a maximum of 0.01
    // raised to the step of 0.02.
    time->SetMaximumTimestep(c.maximumStep);
    time->SetFixedDeltaTime(c.fixedDelta);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), c.expectedFixedDelta);
    EXPECT_FLOAT_EQ(time->GetMaximumTimestep(), c.expectedMaximumStep);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TimeManagerLimitsTest,
    ::testing::Values(LimitCase {"ZeroStep", 0.0f, 1.0f / 3.0f, 0.0001f, 1.0f / 3.0f},
                      LimitCase {"HugeStep", 50.0f, 1.0f / 3.0f, 10.0f, 10.0f},
                      LimitCase {"NaNStep", std::numeric_limits<float>::quiet_NaN(), 1.0f / 3.0f, 0.0001f, 1.0f / 3.0f},
                      LimitCase {"MaximumBelowStep", 0.02f, 0.01f, 0.02f, 0.02f},
                      LimitCase {"Unchanged", 0.02f, 0.25f, 0.02f, 0.25f}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

struct ScaleCase
{
    const char* name;
    float scale;
    bool stored;
};

class TimeScaleTest : public TimeManagerTest, public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P(TimeScaleTest, OutOfRangeScaleIsRefusedWithError)
{
    const ScaleCase& c = GetParam();
    // Set before the log is captured: it is the value a refused scale must leave in place.
    time->SetTimeScale(0.75f);
    gLogged.clear();
    // Installed only around the call, so gLogged holds just that call's messages.
    SetLogCallback(&RecordLog, false);
    time->SetTimeScale(c.scale);
    SetLogCallback(nullptr, false);

    if (c.stored)
    {
        EXPECT_EQ(time->GetTimeScale(), c.scale);
        EXPECT_TRUE(gLogged.empty());
    }
    else
    {
        EXPECT_EQ(time->GetTimeScale(), 0.75f);
        ASSERT_EQ(gLogged.size(), 1u);
        EXPECT_NE(gLogged[0].find("Time.timeScale is out of range. Needs to be between 0.01 and 100."),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, TimeScaleTest,
    ::testing::Values(ScaleCase {"Hundred", 100.0f, false}, ScaleCase {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
                      ScaleCase {"JustBelowHundred", 99.9f, true}, ScaleCase {"Zero", 0.0f, true},
                      ScaleCase {"Negative", -1.0f, true}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// The clock starts at 100 in the fake source, but real time counts only from the last ResetTime.
TEST_F(TimeManagerTest, RealTimeIsMeasuredFromTheLastReset)
{
    clock.now += 3.0;
    EXPECT_DOUBLE_EQ(time->GetRealTimeSeconds(), 3.0);
    time->ResetTime();
    EXPECT_DOUBLE_EQ(time->GetRealTimeSeconds(), 0.0);
}

// One frame at 30 per second, less 0.0001 s: 0.0332333 s.
const double kPeriod30 = 1.0 / 30.0 - 0.0001;

TEST_F(TimeManagerTest, LimiterSleepsTheRestOfThePeriodAndAdvancesByWholePeriods)
{
    // The first call takes no sleep, because there is no earlier mark to measure from.
    time->LimitFrameRate(30); // no earlier mark: only records the clock
    EXPECT_TRUE(clock.sleeps.empty());
    const double mark = time->GetLastFrameMark();
    EXPECT_EQ(mark, clock.now);

    time->LimitFrameRate(30);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    // No clock time passed since the mark, so the whole period is slept.
    EXPECT_NEAR(clock.sleeps[0], 0.0332333, 1e-6);
    // The mark moves on by exactly one period, not to the clock's reading, so frames stay on a
    // fixed rhythm.
    EXPECT_DOUBLE_EQ(time->GetLastFrameMark(), mark + kPeriod30);

    // A frame that already took longer than the period is not held, and the mark restarts there.
    clock.now += 0.1;
    // 0.1 s is past the period, so there is no sleep.
    time->LimitFrameRate(30);
    EXPECT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(time->GetLastFrameMark(), clock.now);
}

TEST_F(TimeManagerTest, LimiterFinishesAnEarlyWakeOnTheClock)
{
    time->LimitFrameRate(30);
    const double mark = time->GetLastFrameMark();
    // Only half of each sleep passes, and every reading moves the clock 0.0001 s. The limiter must
    // keep checking until the period is reached.
    clock.sleepFraction = 0.5;
    clock.advancePerReading = 0.0001;
    time->LimitFrameRate(30);
    EXPECT_GE(clock.now - mark, kPeriod30);
    EXPECT_DOUBLE_EQ(time->GetLastFrameMark(), mark + kPeriod30);
}

TEST_F(TimeManagerTest, LimiterGivesUpOnAClockThatStandsStill)
{
    // Neither sleeping nor reading moves this clock, so the period is never reached.
    clock.sleepFraction = 0.0;
    time->LimitFrameRate(30);
    for (int frame = 0; frame < 5; ++frame)
    {
        long before = clock.readings;
        time->LimitFrameRate(30);
        // A bounded number of readings, and never a sleep longer than one frame.
        EXPECT_LE(clock.readings - before, 3000);
        ASSERT_FALSE(clock.sleeps.empty());
        EXPECT_LE(clock.sleeps.back(), kPeriod30 + 1e-12);
        EXPECT_LE(time->GetLastFrameMark(), clock.now);
    }
}

// A rate of 0 never sleeps, and each call sets the mark to the current clock.
TEST_F(TimeManagerTest, LimiterWithRateZeroOnlyRecordsTheMark)
{
    clock.now += 7.0;
    time->LimitFrameRate(0);
    time->LimitFrameRate(0);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(time->GetLastFrameMark(), clock.now);
}

TEST(TimeSinceStartup, NeverGoesBackwards)
{
    // This reads the real clock, not the fake one. It must be non-negative and never decrease
    // between two reads.
    double a = GetTimeSinceStartup();
    double b = GetTimeSinceStartup();
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, a);
}

TEST(SafeReciprocal, SmallAndNonPositiveValuesGiveOne)
{
    EXPECT_FLOAT_EQ(SafeReciprocal(0.02f), 50.0f);
    // 0.00001 would give 100000. Values this small give 1, as do zero and negative ones.
    EXPECT_EQ(SafeReciprocal(0.00001f), 1.0f);
    EXPECT_EQ(SafeReciprocal(0.0f), 1.0f);
    EXPECT_EQ(SafeReciprocal(-2.0f), 1.0f);
}
} // namespace

namespace
{
// Under a whole-frame clock: whatever the wall clock does (long frames, pauses, the limiter), frame
// k after a reset reads exactly k / 30 at scale 1, and each frame's step is the scale's share.
class FixedFrameClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClasses();
        time = CreateObject<TimeManager>();
        // The frame clock is attached before the reset, just as in TimeManagerTest.
        time->SetTimeSource(&clock);
        time->ResetTime();
    }
    void TearDown() override
    {
        time->SetTimeSource(nullptr);
        DeleteObject(time);
    }
    void Frame()
    {
        // With this clock the limiter may neither sleep nor shift the clock, so exactly one clock
        // tick happens per frame.
        time->LimitFrameRate(30.0f);  // must neither sleep nor shift the clock
        time->Update();
    }
    FixedFrameClock clock;
    TimeManager* time = nullptr;
};

TEST_F(FixedFrameClockTest, FrameTimeIsTheFrameIndexOverThirtyExactly)
{
    // Frame 0. Its Update also moves the clock, giving the 3001 ticks counted below.
    time->Update();  // frame 0: time 0
    EXPECT_EQ(time->GetCurTime(), 0.0);
    for (int k = 1; k <= 3000; ++k)
    {
        // Under this clock the flag changes nothing: frame 100 still reads 100 / 30.
        if (k == 100)
            time->SetFirstFrameFlag();  // a pause: no default step under this clock
        Frame();
        ASSERT_EQ(float(time->GetCurTime()), float(k / 30.0)) << "frame " << k;
        ASSERT_EQ(time->GetDeltaTime(), float(1 / 30.0)) << "frame " << k;
    }
    // The clock moved once a frame (the first one included), so real time follows frames too.
    EXPECT_EQ(clock.GetFrames(), 3001);
    // 3001 ticks of 1/30 s each.
    EXPECT_EQ(time->GetRealTimeSeconds(), 3001 / 30.0);
}

TEST_F(FixedFrameClockTest, TimeScaleMultipliesEachStepAndFixedStepsFollow)
{
    time->Update();
    for (int k = 1; k <= 30; ++k)
        Frame();
    // From here each frame advances by 4/30 of game time.
    time->SetTimeScale(4.0f);
    int fixedSteps = 0;
    for (int k = 1; k <= 30; ++k)
    {
        Frame();
        ASSERT_EQ(time->GetDeltaTime(), float(4 / 30.0)) << "frame " << k;
        while (time->AdvanceFixedStep())
            ++fixedSteps;
    }
    // One second at scale 1, then four game seconds in one second of frames.
    EXPECT_EQ(float(time->GetCurTime()), 5.0f);
    // Five game seconds at 0.02 per step is about 250 steps, checked to within one.
    EXPECT_NEAR(fixedSteps, 5.0 / 0.02, 1.0);
    // Scale 0 stops game time, even though the clock still ticks.
    time->SetTimeScale(0.0f);
    const double frozen = time->GetCurTime();
    Frame();
    EXPECT_EQ(time->GetCurTime(), frozen);
}
} // namespace
