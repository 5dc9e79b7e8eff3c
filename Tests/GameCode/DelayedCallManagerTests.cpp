/*
 * Tests DelayedCallManager, which schedules callbacks on a target object with a delay, an optional
 * repeat rate and a cleanup. It runs the due ones in passes filtered by a mode mask and lets them
 * be cancelled. The fixture puts a TimeManager and the call manager in the global manager table
 * and drives time with a FakeTimeSource. Frame moves the clock and updates the TimeManager, and
 * Pass runs one manager update and returns what ran. Each call's user data is a Probe kept in
 * m_Probes until after TearDown, so cleanups run when TearDown deletes the manager still find it.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Time/FakeTimeSource.h"

namespace
{
typedef DelayedCallManager DCM;

// One scheduled call's user data: what ran, in what order, and whether its clean-up ran.
struct Probe
{
    std::string name;
    std::vector<std::string>* log;
    int calls = 0;
    int cleanups = 0;
    // Runs after the call is logged, letting a test schedule or cancel from inside a pass.
    std::function<void()> onCall;
};

void RecordCall(Object*, void* userData)
{
    Probe* p = static_cast<Probe*>(userData);
    p->calls++;
    p->log->push_back(p->name);
    if (p->onCall)
        p->onCall();
}

// Does the same as RecordCall but has a different function address, so cancelling or querying by
// callback can single these calls out.
void OtherCall(Object* o, void* userData)
{
    RecordCall(o, userData);
}

void RecordCleanup(void* userData)
{
    static_cast<Probe*>(userData)->cleanups++;
}

class DelayedCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClasses();
        time = CreateObject<TimeManager>();
        calls = CreateObject<DelayedCallManager>();
        target = CreateObject<GameObject>();
        SetManagerInTable(kTimeManager, time);
        SetManagerInTable(kDelayedCallManager, calls);
        time->SetTimeSource(&clock);
        time->ResetTime();
        // The default-step frames are behind us: time 0.02 from here on advances with the clock.
        time->Update();
        time->Update();
    }
    void TearDown() override
    {
        DeleteObject(calls);
        time->SetTimeSource(nullptr);
        DeleteObject(time);
        if (target)
            DeleteObject(target);
    }

    // Each probe writes to the fixture's shared log, which Pass clears.
    Probe* NewProbe(const std::string& name)
    {
        m_Probes.push_back(std::make_unique<Probe>());
        Probe* p = m_Probes.back().get();
        p->name = name;
        p->log = &log;
        return p;
    }

    // Each call targets the fixture's game object and gets RecordCleanup. In these tests
    // repeatRate 0 runs the call once, a positive rate repeats it, and -1 polls every frame.
    Probe* Schedule(const std::string& name, float delay, int mode, float repeatRate = 0.0f, DelayedCall* call = &RecordCall)
    {
        Probe* p = NewProbe(name);
        calls->ScheduleDelayedCall(call, target, delay, p, repeatRate, &RecordCleanup, mode);
        return p;
    }

    void Frame(double seconds)
    {
        clock.now += seconds;
        time->Update();
    }

    std::vector<std::string> Pass(int mask)
    {
        log.clear();
        calls->Update(mask);
        return log;
    }

    FakeTimeSource clock;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    GameObject* target = nullptr;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Probe>> m_Probes;
};

typedef std::vector<std::string> Calls;

// All four calls are scheduled at the same time. After 0.1 s none is due. After 0.7 s the three
// 0.2 s calls run in scheduling order before 'late', although 'late' was scheduled first. One-shot
// calls then leave the manager.
TEST_F(DelayedCallTest, CallsRunInTimeOrderAndEqualTimesInSchedulingOrder)
{
    Schedule("late", 0.5f, DCM::kRunDynamicFrameRate);
    Schedule("a", 0.2f, DCM::kRunDynamicFrameRate);
    Schedule("b", 0.2f, DCM::kRunDynamicFrameRate);
    Schedule("c", 0.2f, DCM::kRunDynamicFrameRate);
    Frame(0.1);
    EXPECT_TRUE(Pass(DCM::kRunDynamicFrameRate).empty());
    Frame(0.3);
    Frame(0.3);
    EXPECT_EQ(Pass(DCM::kRunDynamicFrameRate), (Calls {"a", "b", "c", "late"}));
    EXPECT_EQ(calls->GetCallCount(), 0u);
}

// mode is the mask given when scheduling, and passMask is the one given to Update. In every case
// the call runs exactly when the two share a bit: mode 7 runs in passes 4 and 1, mode 6 not in
// pass 1, and mode 10 in pass 2 but not 16.
struct MaskCase
{
    const char* name;
    int mode;
    int passMask;
    bool runs;
};

class DelayedCallMaskTest : public DelayedCallTest, public ::testing::WithParamInterface<MaskCase>
{
};

TEST_P(DelayedCallMaskTest, DueCallRunsOnlyInPassesOfItsMode)
{
    const MaskCase& c = GetParam();
    // Zero delay plus a 0.05 s frame makes the call due before the pass, so only the mask decides.
    Probe* p = Schedule("x", 0.0f, c.mode);
    Frame(0.05);
    Pass(c.passMask);
    EXPECT_EQ(p->calls, c.runs ? 1 : 0);
    // A call that did not run stays scheduled.
    EXPECT_EQ(calls->GetCallCount(), c.runs ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, DelayedCallMaskTest,
    ::testing::Values(MaskCase {"EndOfFrameNotInUpdatePass", 32, 2, false},
                      MaskCase {"EndOfFrameInItsPass", 32, 32, true},
                      MaskCase {"FixedNotInUpdatePass", 1, 2, false},
                      MaskCase {"DeferredStartInStartupPass", 7, 4, true},
                      MaskCase {"DeferredStartInFixedPass", 7, 1, true},
                      MaskCase {"AudioStartNotInFixedPass", 6, 1, false},
                      MaskCase {"CoroutineNotInLoadPass", 10, 16, false},
                      MaskCase {"CoroutineInUpdatePass", 10, 2, true}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// Both calls are scheduled while 'outer' runs. Without kWaitForNextFrame, 'sameFrame' runs in the
// next pass even with no time advance, while 'nextFrame' waits until the clock has moved a frame.
TEST_F(DelayedCallTest, CallScheduledDuringAPassNeverRunsInThatPass)
{
    Probe* outer = Schedule("outer", 0.0f, DCM::kRunDynamicFrameRate);
    Probe* sameFrame = nullptr;
    Probe* nextFrame = nullptr;
    outer->onCall = [&] {
        sameFrame = Schedule("sameFrame", 0.0f, DCM::kRunDynamicFrameRate);
        nextFrame = Schedule("nextFrame", 0.0f, DCM::kRunDynamicFrameRate | DCM::kWaitForNextFrame);
    };
    EXPECT_EQ(Pass(DCM::kRunDynamicFrameRate), (Calls {"outer"}));
    // The pass after LateUpdate in the same frame.
    EXPECT_EQ(Pass(DCM::kRunDynamicFrameRate), (Calls {"sameFrame"}));
    Frame(0.02);
    EXPECT_EQ(Pass(DCM::kRunDynamicFrameRate), (Calls {"nextFrame"}));
}

// The call is first due at 1.0, then every 0.5. The loop passes and advances 0.1 until 2.3 s, so
// runs land at 1.05, 1.55 and 2.05. The repeating call is never cancelled, so its cleanup has not
// run.
TEST_F(DelayedCallTest, RepeatingCallRunsAtEachPeriodFromItsFirstTime)
{
    double start = time->GetCurTime();
    std::vector<double> ranAt;
    Probe* p = Schedule("r", 1.0f, DCM::kRunDynamicFrameRate, 0.5f);
    p->onCall = [&] { ranAt.push_back(time->GetCurTime() - start); };
    // Frames fall 0.05 s after each due time, so the period is counted from the due time, not
    // from the frame that ran the call.
    Frame(0.05);
    while (time->GetCurTime() - start < 2.3)
    {
        Pass(DCM::kRunDynamicFrameRate);
        Frame(0.1);
    }
    ASSERT_EQ(ranAt.size(), 3u);
    EXPECT_NEAR(ranAt[0], 1.05, 1e-5);
    EXPECT_NEAR(ranAt[1], 1.55, 1e-5);
    EXPECT_NEAR(ranAt[2], 2.05, 1e-5);
    EXPECT_EQ(p->cleanups, 0);
}

// A repeat rate of -1 with kWaitForNextFrame: skipped in its scheduling frame, then called once
// per frame however many passes run. Cancelling all of the target's calls runs the cleanup and
// stops further calls.
TEST_F(DelayedCallTest, PollingCallRunsOncePerFrameUntilCancelled)
{
    Probe* p = Schedule("poll", 0.0f, DCM::kRunDynamicFrameRate | DCM::kWaitForNextFrame, -1.0f);
    Pass(DCM::kRunDynamicFrameRate); // not in the frame it was scheduled in
    EXPECT_EQ(p->calls, 0);
    for (int frame = 1; frame <= 3; ++frame)
    {
        Frame(0.02);
        Pass(DCM::kRunDynamicFrameRate);
        Pass(DCM::kRunDynamicFrameRate);
        EXPECT_EQ(p->calls, frame);
    }
    calls->CancelAllDelayedCalls(target);
    EXPECT_EQ(p->cleanups, 1);
    Frame(0.02);
    Pass(DCM::kRunDynamicFrameRate);
    EXPECT_EQ(p->calls, 3);
}

TEST_F(DelayedCallTest, OverdueRepeatRunsOncePerPassAdvancingOnePeriod)
{
    // Raising the maximum timestep lets the 3 s frame through unclamped, so the repeat due at 0.5
    // is several periods behind. Each pass runs it once and moves its time on by one period, to
    // 1.0 and then 1.5, rather than catching up in one pass.
    time->SetMaximumTimestep(10.0f);
    Probe* repeat = Schedule("repeat", 0.5f, DCM::kRunDynamicFrameRate, 0.5f);
    Schedule("once", 0.6f, DCM::kRunDynamicFrameRate);
    Frame(3.0);
    // The repeat's next time (1.0) lies behind the one-shot call; it still waits for the next pass.
    EXPECT_EQ(Pass(DCM::kRunDynamicFrameRate), (Calls {"repeat", "once"}));
    EXPECT_EQ(Pass(DCM::kRunDynamicFrameRate), (Calls {"repeat"}));
    EXPECT_EQ(Pass(DCM::kRunDynamicFrameRate), (Calls {"repeat"}));
    EXPECT_EQ(repeat->calls, 3);
}

TEST_F(DelayedCallTest, FixedStepPassesMeasureDueTimesInFixedTime)
{
    // Runs the fixed steps still owed for the current time first, so the call is scheduled from a
    // caught-up fixed time.
    while (time->AdvanceFixedStep())
        calls->Update(DCM::kRunFixedFrameRate);
    double scheduledAt = time->GetCurTime();
    std::vector<double> ranAtFixedTime;
    Probe* p = Schedule("fixed", 0.05f, DCM::kRunFixedFrameRate);
    p->onCall = [&] { ranAtFixedTime.push_back(time->GetFixedTime()); };

    // One frame covers several fixed steps; the call waits for the step whose time reaches it.
    Frame(0.1);
    int steps = 0;
    while (time->AdvanceFixedStep())
    {
        ++steps;
        calls->Update(DCM::kRunFixedFrameRate);
    }
    // Four or more fixed steps run in the 0.1 s frame, but the call runs in exactly one of them.
    // That step's fixed time is no earlier than the due time and less than 0.02 s after it.
    ASSERT_GE(steps, 4);
    ASSERT_EQ(ranAtFixedTime.size(), 1u);
    EXPECT_GE(ranAtFixedTime[0], scheduledAt + 0.05 - 1e-6);
    EXPECT_LT(ranAtFixedTime[0], scheduledAt + 0.05 + 0.02);
}

// All three calls are due together. a cancels every OtherCall call on the target with no match
// function, so b, next in line, is removed with its cleanup and never called, while c still runs.
TEST_F(DelayedCallTest, CallbackCancellingTheNextCallPreventsIt)
{
    Probe* a = Schedule("a", 0.1f, DCM::kRunDynamicFrameRate);
    Probe* b = Schedule("b", 0.1f, DCM::kRunDynamicFrameRate, 0.0f, &OtherCall);
    Schedule("c", 0.1f, DCM::kRunDynamicFrameRate);
    a->onCall = [&] { calls->CancelDelayedCall(target, &OtherCall, nullptr, nullptr); };
    Frame(0.2);
    EXPECT_EQ(Pass(DCM::kRunDynamicFrameRate), (Calls {"a", "c"}));
    EXPECT_EQ(b->calls, 0);
    EXPECT_EQ(b->cleanups, 1);
}

// A third of a second covers several 0.1 s periods, yet the first pass runs the call once, and the
// call cancels itself, running its cleanup. The second pass finds nothing.
TEST_F(DelayedCallTest, RepeatingCallMayCancelItself)
{
    Probe* p = Schedule("r", 0.0f, DCM::kRunDynamicFrameRate, 0.1f);
    p->onCall = [&] { calls->CancelAllDelayedCalls(target); };
    Frame(1.0 / 3.0);
    Pass(DCM::kRunDynamicFrameRate);
    Pass(DCM::kRunDynamicFrameRate);
    EXPECT_EQ(p->calls, 1);
    EXPECT_EQ(p->cleanups, 1);
    EXPECT_EQ(calls->GetCallCount(), 0u);
}

// Before its due time, the call of a destroyed target stays queued with no cleanup. Once due at
// 0.5 s it is removed, its callback skipped and its cleanup run.
TEST_F(DelayedCallTest, DestroyedObjectsCallRunsItsCleanupOnly)
{
    Probe* p = Schedule("gone", 0.5f, DCM::kRunDynamicFrameRate);
    DeleteObject(target);
    target = nullptr;
    Frame(0.1);
    Pass(DCM::kRunDynamicFrameRate); // not yet due: kept
    EXPECT_EQ(p->cleanups, 0);
    Frame(0.3);
    Frame(0.3);
    Pass(DCM::kRunDynamicFrameRate);
    EXPECT_EQ(p->calls, 0);
    EXPECT_EQ(p->cleanups, 1);
    EXPECT_EQ(calls->GetCallCount(), 0u);
}

// Cancel match function: true only when the call's user data is the one the cancel was given.
int MatchUserData(void* callUserData, void* cancelUserData)
{
    return callUserData == cancelUserData;
}
// Cancel match function that matches nothing.
int MatchNothing(void*, void*)
{
    return 0;
}

// MatchNothing keeps every call although the callback matches, and MatchUserData removes only b.
// Cancelling by OtherCall removes 'other', while a and its RecordCall remain.
TEST_F(DelayedCallTest, CancellingRemovesExactlyTheMatchingCallsAndRunsTheirCleanups)
{
    Probe* a = Schedule("a", 1.0f, DCM::kRunDynamicFrameRate);
    Probe* b = Schedule("b", 1.0f, DCM::kRunDynamicFrameRate);
    Probe* other = Schedule("other", 1.0f, DCM::kRunDynamicFrameRate, 0.0f, &OtherCall);

    calls->CancelDelayedCall(target, &RecordCall, &MatchNothing, a);
    EXPECT_EQ(calls->GetCallCount(), 3u);

    calls->CancelDelayedCall(target, &RecordCall, &MatchUserData, b);
    EXPECT_EQ(calls->GetCallCount(), 2u);
    EXPECT_EQ(b->cleanups, 1);
    EXPECT_EQ(a->cleanups, 0);

    calls->CancelDelayedCallsByCallback(target, &OtherCall, nullptr);
    EXPECT_EQ(other->cleanups, 1);
    EXPECT_TRUE(calls->HasDelayedCall(target, &RecordCall));
    EXPECT_FALSE(calls->HasDelayedCall(target, &OtherCall));
}

// A NaN delay never becomes due and does not hold back a and b; ClearAll still runs its cleanup.
TEST_F(DelayedCallTest, CallWithNaNTimeNeverRunsAndBlocksNothing)
{
    Probe* bad = Schedule("nan", std::numeric_limits<float>::quiet_NaN(), DCM::kRunDynamicFrameRate);
    Schedule("a", 0.1f, DCM::kRunDynamicFrameRate);
    Schedule("b", 0.3f, DCM::kRunDynamicFrameRate);
    Frame(1.0 / 3.0);
    EXPECT_EQ(Pass(DCM::kRunDynamicFrameRate), (Calls {"a", "b"}));
    EXPECT_EQ(bad->calls, 0);
    calls->ClearAll();
    EXPECT_EQ(bad->cleanups, 1);
}

// Deleting the manager runs the cleanup of every pending call without calling it, the not-yet-due
// one and the end-of-frame repeat alike. A new manager is put in the table so TearDown has one to
// delete.
TEST_F(DelayedCallTest, DestroyingTheManagerRunsEveryCleanup)
{
    Probe* a = Schedule("a", 5.0f, DCM::kRunDynamicFrameRate);
    Probe* b = Schedule("b", 0.0f, DCM::kEndOfFrame, 1.0f);
    DeleteObject(calls);
    calls = CreateObject<DelayedCallManager>();
    SetManagerInTable(kDelayedCallManager, calls);
    EXPECT_EQ(a->cleanups, 1);
    EXPECT_EQ(b->cleanups, 1);
    EXPECT_EQ(a->calls + b->calls, 0);
}
} // namespace
