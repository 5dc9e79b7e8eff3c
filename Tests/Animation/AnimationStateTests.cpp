/*
 * Drives AnimationState objects by hand and checks time wrapping, event firing, weight fades,
 * enabling and clip deletion. SetUp points gFired at the test's fired vector and installs
 * RecordEvent as the dispatcher, so each dispatched event appends its time to fired in firing
 * order. TearDown clears gFired before the fixture's TearDown removes the dispatcher and deletes
 * every object.
 */
#include "Tests/Animation/AnimationTestSupport.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>

using namespace AnimationTest;

namespace
{
// Null outside a test, so a dispatch then records nothing.
std::vector<float>* gFired = nullptr;

// Records only the event's time and returns true for every event.
bool RecordEvent(AnimationEvent& event, AnimationState&, Animation&)
{
    if (gFired)
        gFired->push_back(event.time);
    return true;
}

AnimationEvent EventAt(float time)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = "OnEvent";
    return event;
}

class AnimationStateTest : public AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        gFired = &fired;
        AnimationState::SetEventDispatcher(&RecordEvent);
    }
    void TearDown() override
    {
        gFired = nullptr;
        AnimationFixture::TearDown();
    }
    // A clip over (begin, end) carried by events at its ends and at the given times.
    AnimationClip& ClipWithEvents(float begin, float end, std::vector<float> times)
    {
        AnimationClip& clip = NewClip("events");
        AddPositionCurve(clip, "", begin, 0, end, 1);
        for (float t : times)
            clip.GetEvents().push_back(EventAt(t));
        // Runs after the curve and events are in place, since it finishes the clip's range from
        // the keys.
        clip.AwakeAfterLoad(0);
        return clip;
    }
    std::vector<float> fired;
};
} // namespace

TEST_F(AnimationStateTest, LoopWrapsAndFiresThePassedEventsInOrder)
{
    AnimationClip& clip = ClipWithEvents(0, 2, {0.2f, 1.8f});
    AnimationState state;
    state.Init("loop", &clip, 0.0, kWrapLoop, false);
    state.SetEnabled(true);
    state.SetTime(1.5);
    // From 1.5, a step of 1.0 reaches 2.5, which the 2-long loop wraps to 0.5. The step passes 1.8
    // before the wrap and 0.2 after it, so they fire in that order, and the loop reports no stop.
    EXPECT_FALSE(state.UpdateAnimationState(1.0, *animation));
    EXPECT_FLOAT_EQ(0.5f, state.GetWrappedTime());
    EXPECT_EQ((std::vector<float>{1.8f, 0.2f}), fired);
    // The next lap fires nothing before 1.8.
    fired.clear();
    // The step runs from 2.5 to 3.5, wrapped 0.5 to 1.5, a span that holds neither event.
    state.UpdateAnimationState(2.0, *animation);
    EXPECT_FLOAT_EQ(1.5f, state.GetWrappedTime());
    EXPECT_TRUE(fired.empty());
}

TEST_F(AnimationStateTest, EventsAtTheStartTimeFireOnceAfterSetTime)
{
    AnimationClip& clip = ClipWithEvents(0, 4, {0.5f, 1.0f, 3.0f});
    AnimationState state;
    state.Init("once", &clip, 0.0, kWrapOnce, false);
    state.SetTime(1.0);
    // The state is never enabled. Across both updates only the event at the start time 1.0 fires,
    // and only once, while 0.5 lies behind the start.
    state.UpdateAnimationState(0.5, *animation);
    state.UpdateAnimationState(1.0, *animation);
    EXPECT_EQ((std::vector<float>{1.0f}), fired);
}

TEST_F(AnimationStateTest, OnceStopsAtTheEndAndKeepsItsStopTime)
{
    AnimationClip& clip = ClipWithEvents(0, 1, {});
    AnimationState state;
    state.Init("once", &clip, 0.0, kWrapOnce, false);
    state.SetEnabled(true);
    state.SetWeight(1.0f);
    EXPECT_FALSE(state.UpdateAnimationState(0.5, *animation));
    // Passing the end at 1 stops the once-state: the update returns true, disables it, resets its
    // time to 0 and keeps the end, 1, as its stopped wrapped time.
    EXPECT_TRUE(state.UpdateAnimationState(1.5, *animation));
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(0.0, state.GetTime());
    EXPECT_EQ(0.0f, state.GetWrappedTime());
    EXPECT_EQ(1.0f, state.GetStoppedWrappedTime());

    // Clamp-forever never stops and holds the end.
    AnimationState forever;
    forever.Init("forever", &clip, 0.0, kWrapClampForever, false);
    forever.SetEnabled(true);
    forever.SetWeight(1.0f);
    EXPECT_FALSE(forever.UpdateAnimationState(5.0, *animation));
    EXPECT_TRUE(forever.IsEnabled());
    EXPECT_EQ(1.0f, forever.GetWrappedTime());
}

TEST(AnimationStateWrap, WrapTimeByScriptCode)
{
    struct Case
    {
        float t;
        int wrap;
        float expected;
    };
    const std::pair<float, float> range(0.0f, 1.0f);
    // With range 0..1, ping-pong reflects 1.25 back to 0.75 and runs 2.25 forward again to 0.25.
    // Loop keeps the fraction, 0.25. Once clamps 1.25 to the end, 1, and clamp-forever clamps -1
    // to the start, 0. The default code returns 7 unchanged.
    const Case cases[] = {
        {1.25f, kWrapPingPong, 0.75f}, {2.25f, kWrapPingPong, 0.25f}, {1.25f, kWrapLoop, 0.25f},
        {1.25f, kWrapOnce, 1.0f},      {-1.0f, kWrapClampForever, 0.0f}, {0.5f, kWrapLoop, 0.5f},
        {7.0f, kWrapDefault, 7.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, AnimationState::WrapTime(c.t, range, c.wrap)) << c.t << " code " << c.wrap;
    // A clip of length zero must not wrap into NaN.
    EXPECT_EQ(3.0f, AnimationState::WrapTime(5.0f, {3.0f, 3.0f}, kWrapLoop));
    EXPECT_EQ(3.0f, AnimationState::WrapTime(5.0f, {3.0f, 3.0f}, kWrapPingPong));
}

TEST_F(AnimationStateTest, ALoopOfZeroLengthDoesNotFireForever)
{
    // No curve is added, so the clip has no span of keys. The test asks only for a finite wrapped
    // time and at most four fired events over two updates.
    AnimationClip& clip = NewClip("point");
    clip.GetEvents().push_back(EventAt(1.0f));
    clip.AwakeAfterLoad(0);
    AnimationState state;
    state.Init("point", &clip, 0.0, kWrapLoop, false);
    state.SetEnabled(true);
    state.UpdateAnimationState(0.5, *animation);
    state.UpdateAnimationState(1.5, *animation);
    EXPECT_FALSE(std::isnan(state.GetWrappedTime()));
    EXPECT_LE(fired.size(), 4u);
}

TEST_F(AnimationStateTest, FadesKeepTheFasterRateAndFinishAtTheTarget)
{
    AnimationClip& clip = ClipWithEvents(0, 10, {});
    AnimationState state;
    state.Init("fade", &clip, 0.0, kWrapLoop, false);
    state.SetEnabled(true);
    state.FadeTo(1.0f, 0.5f, false);
    // Going from weight 0 to 1 in 0.5 s is a rate of 2 per second. The slower fade asked next, 1
    // per second, leaves that rate.
    EXPECT_FLOAT_EQ(2.0f, state.GetWeightDelta());
    state.FadeTo(1.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(2.0f, state.GetWeightDelta());
    state.UpdateAnimationState(0.25, *animation);
    // 0.25 s at 2 per second gives 0.5. The next 0.75 s would reach 2, so the weight stops at the
    // target 1 and the fade ends.
    EXPECT_FLOAT_EQ(0.5f, state.GetWeight());
    state.UpdateAnimationState(1.0, *animation);
    EXPECT_FLOAT_EQ(1.0f, state.GetWeight());
    EXPECT_FALSE(state.IsFading());
    // A fade to the weight it has completes at the next update.
    state.FadeTo(1.0f, 3.0f, false);
    state.UpdateAnimationState(1.01, *animation);
    EXPECT_FALSE(state.IsFading());
}

TEST_F(AnimationStateTest, EnablingTakesTheCurrentTimeSoTheSameFrameAdvancesNothing)
{
    AnimationClip& clip = ClipWithEvents(0, 10, {});
    AnimationState state;
    state.Init("late", &clip, 0.0, kWrapLoop, false);
    AdvanceClockTo(3.0);
    // The clock is at 3.0 when the state is enabled, so an update at that same time adds nothing
    // to its time.
    state.SetEnabled(true);
    state.UpdateAnimationState(time->GetCurTime(), *animation);
    EXPECT_EQ(0.0, state.GetTime());
}

TEST_F(AnimationStateTest, DestroyingTheClipLeavesItsStatesWithoutAClip)
{
    AnimationClip& clip = ClipWithEvents(0, 2, {1.0f});
    AnimationState a, b;
    a.Init("a", &clip, 0.0, kWrapLoop, false);
    b.Init("b", &clip, 0.0, kWrapLoop, false);
    // Clearing a's mask first shows that the deletion sets exactly kDirtyRebind.
    a.ClearDirtyMask();
    DeleteObject(&clip);
    EXPECT_EQ(nullptr, a.GetClip());
    EXPECT_EQ(nullptr, b.GetClip());
    EXPECT_EQ(AnimationState::kDirtyRebind, a.GetDirtyMask());
    EXPECT_FALSE(a.GetFlag(AnimationState::kHasEvents));
}
