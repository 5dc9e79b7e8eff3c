#pragma once
// A small hierarchy Root / Arm / Hand with an Animation component on Root, clips built in code,
// and the managers animation needs in their table slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"

namespace AnimationTest
{
template<class T>
KeyframeTpl<T> Key(float time, const T& value)
{
    return KeyframeTpl<T>(time, value);
}

// A straight line between two keys: slopes set so the curve is linear.
template<class T>
void AddLinear(AnimationCurveTpl<T>& curve, float t0, const T& v0, float t1, const T& v1)
{
    KeyframeTpl<T> a(t0, v0), b(t1, v1);
    const T slope = (v1 - v0) * (1.0f / (t1 - t0));
    a.outSlope = a.inSlope = slope;
    b.inSlope = b.outSlope = slope;
    curve.AddKey(a);
    curve.AddKey(b);
}

// A linear position curve on the path from (x0, 0, 0) at t0 to (x1, 0, 0) at t1.
inline void AddPositionCurve(AnimationClip& clip, const std::string& path, float t0, float x0, float t1, float x1)
{
    Vector3Curve record;
    record.path = path;
    KeyframeTpl<Vector3f> a(t0, Vector3f(x0, 0, 0)), b(t1, Vector3f(x1, 0, 0));
    const Vector3f slope((x1 - x0) / (t1 - t0), 0, 0);
    a.inSlope = a.outSlope = b.inSlope = b.outSlope = slope;
    std::vector<KeyframeTpl<Vector3f>> keys = {a, b};
    record.curve.AssignKeys(keys.data(), keys.data() + keys.size());
    clip.GetPositionCurves().push_back(record);
}

class ManualClock final : public TimeSource
{
public:
    double now = 0.0;
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
};

class AnimationFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // What the Animation class installs at engine start-up.
        AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
        time = CreateObject<TimeManager>();
        time->SetTimeSource(&clock);
        SetManagerInTable(kTimeManager, time);
        manager = CreateObject<AnimationManager>();
        SetManagerInTable(kAnimationManager, manager);
        notifications = CreateObject<NotificationManager>();
        SetManagerInTable(kNotificationManager, notifications);

        root = &TestSupport::NewGameObjectWithTransform("Root");
        arm = &TestSupport::NewGameObjectWithTransform("Arm", root);
        hand = &TestSupport::NewGameObjectWithTransform("Hand", arm);
        animation = CreateObject<Animation>();
        root->AddComponentInternal(animation);
        animation->SetPlayAutomatically(false);
    }
    void TearDown() override
    {
        AnimationState::SetEventDispatcher(nullptr);
        time->SetTimeSource(nullptr);
        TestSupport::DeleteAllObjectsAndManagers();
    }

    AnimationClip& NewClip(const std::string& name, int wrapMode = 0)
    {
        AnimationClip* clip = CreateObject<AnimationClip>();
        clip->SetName(name.c_str());
        clip->SetWrapMode(wrapMode);
        return *clip;
    }
    // Finishes the clips (their range) and gives them to the component, the first as default.
    void Attach(std::initializer_list<AnimationClip*> clips)
    {
        for (AnimationClip* clip : clips)
        {
            clip->AwakeAfterLoad(0);
            animation->GetClips().push_back(clip);
        }
        animation->SetClip(*clips.begin());
        animation->BuildAnimationStates();
    }
    AnimationState& State(const std::string& name) { return *animation->FindStateByName(name); }
    Transform& TransformOf(Quarn::GameObject* go) { return *go->QueryComponent<Transform>(); }
    void AdvanceClockTo(double seconds)
    {
        clock.now = seconds;
        time->Update();
    }

    ManualClock clock;
    TimeManager* time = nullptr;
    AnimationManager* manager = nullptr;
    NotificationManager* notifications = nullptr;
    Quarn::GameObject* root = nullptr;
    Quarn::GameObject* arm = nullptr;
    Quarn::GameObject* hand = nullptr;
    Animation* animation = nullptr;
};
} // namespace AnimationTest
