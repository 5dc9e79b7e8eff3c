/*
 * Tests for the Animation component: playing, queueing and cross-fading states, culling, the
 * manager's frame and fixed passes, binding clip curves to targets, and blending. Each test builds
 * clips with the helpers below, attaches them to the fixture's component, then plays or samples
 * and checks the transforms or fields the curves reach. UpdateAnimation is driven with rising
 * times, and Sample writes the enabled states' current blend without advancing them. WakeProbe
 * snapshots its fields each time it is told they changed, so the last test can check when, and how
 * often, notification follows the writes.
 */
#include "Tests/Animation/AnimationTestSupport.h"
#include "Tests/Support/LogCapture.h"

#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Dynamics/ConstantForce.h"

#include <algorithm>
#include <map>
#include <tuple>

using namespace AnimationTest;

namespace
{
// True when any captured message contains text as a substring; an empty list gives false.
bool Contains(const std::vector<std::string>& messages, const std::string& text)
{
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

// A float curve on a field of the Animation component itself, from v0 at t0 to v1 at t1.
void AddFieldCurve(AnimationClip& clip, const std::string& attribute, float t0, float v0, float t1, float v1, int classID = 111)
{
    FloatCurve record;
    record.attribute = attribute;
    record.classID = classID;
    AddLinear(record.curve, t0, v0, t1, v1);
    // The curve lands in the clip's float list and is bound when the clip is attached and its
    // states are built.
    clip.GetFloatCurves().push_back(record);
}

// Two keys with the same rotation at times 0 and 1, so the curve is meant to hold q wherever it is
// sampled; the negation test relies on that.
void AddRotationCurve(AnimationClip& clip, const std::string& path, const Quaternionf& q)
{
    QuaternionCurve record;
    record.path = path;
    record.curve.AddKey(KeyframeTpl<Quaternionf>(0, q));
    record.curve.AddKey(KeyframeTpl<Quaternionf>(1, q));
    clip.GetRotationCurves().push_back(record);
}

using AnimationComponentTest = AnimationFixture;
} // namespace

// Three animatable floats, and what they held each time the component was told its fields changed.
class WakeProbe : public Quarn::Component
{
    // Registered as its own class so curves can name it through WakeProbe::GetClassIDStatic().
    REGISTER_DERIVED_CLASS_WITH_ID(WakeProbe, Component, 195)
    DECLARE_OBJECT_SERIALIZE(WakeProbe)
public:
    WakeProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    ~WakeProbe() override = default;
    void AwakeAfterLoad(int awakeMode) override
    {
        // The base class runs first, so the snapshot holds the fields as they stand when the
        // component is told of them.
        Super::AwakeAfterLoad(awakeMode);
        seen.push_back({a, b, c});
    }
    float a = 0.0f, b = 0.0f, c = 0.0f;
    // One entry per AwakeAfterLoad call, in call order; tests clear it before the sampling they
    // check.
    std::vector<std::vector<float>> seen;
};

// The serialized names "a", "b" and "c" are the attributes the last test's curves bind to.
template<class TransferFunction>
void WakeProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(a, "a", 0);
    transfer.Transfer(b, "b", 0);
    transfer.Transfer(c, "c", 0);
}
IMPLEMENT_CLASS(WakeProbe)
IMPLEMENT_OBJECT_SERIALIZE(WakeProbe)

TEST_F(AnimationComponentTest, AOnceClipStopsAndLeavesItsFinalPose)
{
    AnimationClip& clip = NewClip("move", kWrapOnce);
    AddPositionCurve(clip, "Arm", 0, 0, 1, 4);
    Attach({&clip});
    ASSERT_TRUE(animation->PlayDefault(Animation::kStopAll));
    // Half way along a 0-to-4 line over one second gives x = 2.
    animation->UpdateAnimation(0.5);
    EXPECT_FLOAT_EQ(2.0f, TransformOf(arm).GetLocalPosition().x);
    // Past the one-second end with a once wrap, the state stops and the pose stays at the last
    // key, x = 4.
    animation->UpdateAnimation(1.7);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_FLOAT_EQ(4.0f, TransformOf(arm).GetLocalPosition().x);
    // Nothing is sampled once it has stopped.
    TransformOf(arm).SetLocalPosition(Vector3f(9, 0, 0));
    animation->UpdateAnimation(2.0);
    EXPECT_FLOAT_EQ(9.0f, TransformOf(arm).GetLocalPosition().x);
}

// The first clip lasts 2 s and the fade is 0.5 s, so the clone should start at 2 - 0.5 = 1.5 and
// be fully in when the first ends.
TEST_F(AnimationComponentTest, AQueuedCloneStartsSoItsFadeEndsWithTheStateBeforeIt)
{
    AnimationClip& first = NewClip("first", kWrapOnce);
    AddPositionCurve(first, "", 0, 0, 2, 1);
    AnimationClip& second = NewClip("second", kWrapOnce);
    AddPositionCurve(second, "", 0, 5, 2, 6);
    Attach({&first, &second});
    animation->Play(State("first"), Animation::kStopSameLayer);
    AnimationState* clone = animation->QueueCrossFade(State("second"), 0.5f, false, Animation::kStopSameLayer);
    ASSERT_NE(nullptr, clone);
    // A queued cross-fade plays a clone of the state, named after it with " - Queued Clone"
    // appended, not the state itself.
    EXPECT_EQ("second - Queued Clone", clone->GetName());
    // At 1.25 the start time of 1.5 has not come: the clone is still queued and disabled.
    animation->UpdateAnimation(1.25);
    EXPECT_EQ(1u, animation->GetQueue().size());
    EXPECT_FALSE(clone->IsEnabled());
    // At 1.5 the clone leaves the queue and is enabled.
    animation->UpdateAnimation(1.5);
    EXPECT_TRUE(animation->GetQueue().empty());
    EXPECT_TRUE(clone->IsEnabled());
}

TEST_F(AnimationComponentTest, StoppingAllAlsoCleansUpQueuedClones)
{
    AnimationClip& loop = NewClip("loop", kWrapLoop);
    AddPositionCurve(loop, "", 0, 0, 1, 1);
    Attach({&loop});
    animation->Play(State("loop"), Animation::kStopAll);
    // Each cycle queues a clone and stops everything; if StopAll left clones behind, five would
    // pile up beside the original state.
    for (int cycle = 0; cycle < 5; ++cycle)
    {
        animation->QueueCrossFade(State("loop"), 0.2f, false, Animation::kStopSameLayer);
        animation->StopAll();
        animation->UpdateAnimation(cycle + 1.0);
    }
    // Only the state built from the attached clip remains.
    EXPECT_EQ(1u, animation->GetAnimationStates().size());
}

TEST_F(AnimationComponentTest, CrossFadeStopsTheOtherStatesOfTheLayer)
{
    AnimationClip& a = NewClip("a", kWrapLoop);
    AddPositionCurve(a, "", 0, 0, 1, 1);
    AnimationClip& b = NewClip("b", kWrapLoop);
    AddPositionCurve(b, "", 0, 0, 1, 1);
    Attach({&a, &b});
    animation->Play(State("a"), Animation::kStopSameLayer);
    animation->CrossFade(State("b"), 0.3f, Animation::kStopSameLayer, true);
    // Half of the 0.3 s fade has passed, so the weights meet at 0.5 each.
    animation->UpdateAnimation(0.15);
    EXPECT_NEAR(0.5f, State("a").GetWeight(), 1e-5f);
    EXPECT_NEAR(0.5f, State("b").GetWeight(), 1e-5f);
    // Past the fade's end the faded-out state is disabled rather than left at weight 0.
    animation->UpdateAnimation(0.31);
    EXPECT_FALSE(State("a").IsEnabled());
    EXPECT_FLOAT_EQ(1.0f, State("b").GetWeight());
    // Length 0: at once.
    animation->CrossFade(State("a"), 0.0f, Animation::kStopSameLayer, true);
    EXPECT_FALSE(State("b").IsEnabled());
    EXPECT_EQ(1.0f, State("a").GetWeight());
}

TEST_F(AnimationComponentTest, PlayingErrors)
{
    AnimationClip& listed = NewClip("listed");
    AnimationClip& missing = NewClip("missing");
    Attach({&listed});
    // The default clip is set but not in the attached list, so PlayDefault has no state to play.
    animation->SetClip(&missing);
    TestSupport::LogCapture log;
    EXPECT_FALSE(animation->PlayDefault(Animation::kStopAll));
    EXPECT_TRUE(Contains(log.Messages(), "Default clip could not be found in attached animations list."));

    // A state initialised on its own, outside the component's state list, must be refused by both
    // CrossFade and QueueCrossFade.
    AnimationState foreign;
    foreign.Init("foreign", &listed, 0.0, 0, false);
    animation->CrossFade(foreign, 0.0f, Animation::kStopAll, true);
    // QueueCrossFade signals the refusal by returning null; both calls log the same not-attached
    // error.
    EXPECT_EQ(nullptr, animation->QueueCrossFade(foreign, 0.0f, false, 0));
    EXPECT_TRUE(Contains(log.ErrorMessages(), "The animation state foreign could not be played because it is not attached"));
}

TEST_F(AnimationComponentTest, DeactivationStopsEverythingButALevelUnloadDoesNot)
{
    AnimationClip& loop = NewClip("loop", kWrapLoop);
    AddPositionCurve(loop, "", 0, 0, 1, 1);
    Attach({&loop});
    animation->Play(State("loop"), Animation::kStopAll);
    // The non-zero mode leaves playback running; mode 0 stops it.
    animation->Deactivate(1);
    EXPECT_TRUE(animation->IsPlaying());
    animation->Deactivate(0);
    EXPECT_FALSE(animation->IsPlaying());
}

TEST_F(AnimationComponentTest, ACulledComponentCatchesUpWhenSeenAgain)
{
    AnimationClip& loop = NewClip("loop", kWrapLoop);
    AddPositionCurve(loop, "", 0, 0, 10, 10);
    Attach({&loop});
    // With user-bounds culling an invisible component stays out of the manager's update list even
    // while playing.
    animation->SetCullingType(Animation::kCulling_BasedOnUserBounds);
    animation->Play(State("loop"), Animation::kStopAll);
    EXPECT_FALSE(animation->GetManagerNode().IsInList());
    // The clock advances in 0.25 s steps to 3.0 while the component is culled, so nothing is
    // sampled meanwhile.
    for (double t = 0.25; t <= 3.0; t += 0.25)
        AdvanceClockTo(t);
    const double now = time->GetCurTime();
    ASSERT_GT(now, 0.0);
    // Becoming visible puts it back in the list and brings the state's time up to the clock; with
    // x = t over 0..10 the position equals the current time.
    animation->SetVisible(true);
    EXPECT_TRUE(animation->GetManagerNode().IsInList());
    EXPECT_NEAR(now, State("loop").GetTime(), 1e-6);
    EXPECT_NEAR(now, TransformOf(root).GetLocalPosition().x, 1e-4);
    // Becoming invisible takes it out of the list again.
    animation->SetVisible(false);
    EXPECT_FALSE(animation->GetManagerNode().IsInList());
}

TEST_F(AnimationComponentTest, TheManagerRunsFrameAndFixedListsInTheirPasses)
{
    AnimationClip& loop = NewClip("loop", kWrapLoop);
    AddPositionCurve(loop, "", 0, 0, 100, 100);
    Attach({&loop});
    animation->Play(State("loop"), Animation::kStopAll);
    ASSERT_TRUE(animation->GetManagerNode().IsInList());

    Quarn::GameObject& other = TestSupport::NewGameObjectWithTransform("Physics");
    Animation* physics = CreateObject<Animation>();
    other.AddComponentInternal(physics);
    // A component set to animate physics is expected in the fixed-step list, not the frame list.
    physics->SetAnimatePhysics(true);
    // The clip is pushed and set directly instead of through Attach, so both components play the
    // same loop clip.
    physics->GetClips().push_back(&loop);
    physics->SetClip(&loop);
    physics->PlayDefault(Animation::kStopAll);
    ASSERT_TRUE(physics->GetManagerNode().IsInList());

    AdvanceClockTo(0.25);
    AdvanceClockTo(0.5);
    // Outside a fixed step the manager updates only the frame list: root moves to the current
    // time, the physics object stays at 0.
    manager->Update();
    const float frameX = TransformOf(root).GetLocalPosition().x;
    EXPECT_NEAR(time->GetCurTime(), frameX, 1e-4);
    EXPECT_EQ(0.0f, other.QueryComponent<Transform>()->GetLocalPosition().x);
    int steps = 0;
    // Inside each fixed step the manager updates only the physics component, which follows the
    // clock, while root keeps its frame value.
    while (time->AdvanceFixedStep())
    {
        manager->Update();
        ++steps;
        EXPECT_NEAR(time->GetCurTime(), other.QueryComponent<Transform>()->GetLocalPosition().x, 1e-4);
    }
    EXPECT_GT(steps, 0);
    EXPECT_EQ(frameX, TransformOf(root).GetLocalPosition().x);
}

// --- Binding.

TEST(AnimationBinding, MaterialAttributes)
{
    struct Case
    {
        const char* attribute;
        bool bound;
        int code, component, material;
        const char* property;
    };
    // Each case gives an attribute string, whether it binds, and the expected bind code, colour
    // component, material index and shader property; a leading bracket must be followed by a dot,
    // the index must not be negative, and only known component letters bind.
    const Case cases[] = {
        {"_Color.a", true, kBindMaterialColor, 3, 0, "_Color"},
        {"_Color.r", true, kBindMaterialColor, 0, 0, "_Color"},
        {"[1]._MainTex.offset.y", true, kBindMaterialTextureScaleOffset, 3, 1, "_MainTex"},
        {"_MainTex.scale.x", true, kBindMaterialTextureScaleOffset, 0, 0, "_MainTex"},
        {"_MainTex.rotation", true, kBindMaterialTextureRotation, 0, 0, "_MainTex"},
        {"_Shininess", true, kBindMaterialFloat, 0, 0, "_Shininess"},
        {"[1]_Color", false, 0, 0, 0, ""},
        {"[-1]._Color.a", false, 0, 0, 0, ""},
        {"_Color.q", false, 0, 0, 0, ""},
    };
    // Material binding is expected to depend only on the attribute string, so any object serves as
    // the target argument.
    Object* anyObject = CreateObject<AnimationClip>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        BoundCurve bound;
        ASSERT_EQ(c.bound, BindAttribute(GetGenericAnimationBindingCache(), kMaterialClassID, *anyObject, c.attribute, bound));
        if (!c.bound)
            continue;
        EXPECT_EQ(c.code, MaterialBindCode(bound.targetType));
        EXPECT_EQ(c.component, MaterialBindComponent(bound.targetType));
        // For material bindings the target pointer carries the material index, not an address.
        EXPECT_EQ(c.material, (int)(intptr_t)bound.target);
        EXPECT_EQ(InternShaderPropertyName(c.property), bound.propertyID);
        // The property ID's low 20 bits are also packed into targetType starting at bit 4, beside
        // the bind code.
        EXPECT_EQ((uint32_t)bound.propertyID & 0xFFFFFu, ((uint32_t)bound.targetType >> 4) & 0xFFFFFu);
    }
    DeleteObject(anyObject);
}

TEST_F(AnimationComponentTest, FieldsBindByTypeThroughTheirDescription)
{
    struct Case
    {
        const char* attribute;
        int code;
    };
    // Fields are looked up by name through the component's own type description: a float binds as
    // a float, bool fields bind through a float-to-bool conversion, and m_WrapMode is refused just
    // like a field that does not exist.
    const Case cases[] = {
        {"m_UserAABB.m_Center.x", kBindFloat}, {"m_AnimatePhysics", kBindFloatToBool}, {"m_Enabled", kBindFloatToBool},
        {"m_WrapMode", kBindNone},            {"m_NoSuchField", kBindNone},
    };
    for (const Case& c : cases)
    {
        BoundCurve bound;
        // The class argument is the one AddFieldCurve uses by default for curves on the Animation
        // component's own fields.
        const bool ok = BindAttribute(GetGenericAnimationBindingCache(), 111, *animation, c.attribute, bound);
        EXPECT_EQ(c.code != kBindNone, ok) << c.attribute;
        if (ok)
            EXPECT_EQ(c.code, bound.targetType) << c.attribute;
    }
}

TEST_F(AnimationComponentTest, DroppedTargetsRenumberAndOnlyTopmostTransformsAreNotified)
{
    AnimationClip& clip = NewClip("clip", kWrapLoop);
    // "Nowhere" names no child, so its curve is dropped at binding and the other three curves are
    // renumbered from 0.
    AddPositionCurve(clip, "Nowhere", 0, 0, 1, 1);
    AddPositionCurve(clip, "Arm", 0, 0, 1, 1);
    AddPositionCurve(clip, "Arm/Hand", 0, 0, 1, 1);
    Vector3Curve oneKey;
    oneKey.path = "Arm/Hand";
    oneKey.curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(7, 7, 7)));
    clip.GetScaleCurves().push_back(oneKey);
    Attach({&clip});
    animation->Play(State("clip"), Animation::kStopAll);
    animation->UpdateAnimation(0.5);

    // Four curves minus the unresolved one leave three bindings: arm position, hand position and
    // hand scale.
    ASSERT_EQ(3u, animation->GetBoundCurves().size());
    EXPECT_EQ(&TransformOf(arm), animation->GetBoundCurves()[0].targetObject);
    EXPECT_EQ(&TransformOf(hand), animation->GetBoundCurves()[1].targetObject);
    // Hand is a child of Arm, so only Arm, the topmost animated transform, is in the list of
    // transforms to notify.
    EXPECT_EQ((std::vector<Transform*>{&TransformOf(arm)}), animation->GetAnimatedTransforms());
    // The mask holds every kind of change any binding makes, here position and scale.
    EXPECT_EQ(kPositionChanged | kScaleChanged, animation->GetTransformChangedMask());
    // The one-key curve has an index and a binding but no state writes it.
    EXPECT_EQ(nullptr, State("clip").GetCurves()[2]);
    // The one-key scale curve is never written, so the hand keeps its unit scale.
    EXPECT_EQ(Vector3f(1, 1, 1), TransformOf(hand).GetLocalScale());
    // The hand is still written, x = 0.5, even though only the arm is notified.
    EXPECT_FLOAT_EQ(0.5f, TransformOf(hand).GetLocalPosition().x);
}

TEST_F(AnimationComponentTest, DestroyingABoundTargetDropsTheBindings)
{
    ConstantForce* force = CreateObject<ConstantForce>();
    force->SetEnabled(false); // no behaviour manager here: only its fields matter
    arm->AddComponentInternal(force);
    AnimationClip& clip = NewClip("clip", kWrapLoop);
    FloatCurve record;
    record.path = "Arm";
    // The curve targets the ConstantForce on Arm through its class ID and the m_Force.x field.
    record.classID = force->GetClassID();
    record.attribute = "m_Force.x";
    AddLinear(record.curve, 0.0f, 0.0f, 1.0f, 10.0f);
    clip.GetFloatCurves().push_back(record);
    AddPositionCurve(clip, "Arm", 0, 0, 1, 1);
    Attach({&clip});
    animation->Play(State("clip"), Animation::kStopAll);
    animation->UpdateAnimation(0.5);
    ASSERT_EQ(2u, animation->GetBoundCurves().size());
    // Half way along 0-to-10 gives a force of 5.
    EXPECT_FLOAT_EQ(5.0f, force->m_Force.x);

    // The force is detached from the game object before it is deleted; deleting it is what should
    // clear the component's bindings.
    for (int i = 0; i < arm->GetComponentCount(); ++i)
        if (&arm->GetComponentAtIndex(i) == force)
            arm->RemoveComponentAtIndex(i);
    DeleteObject(force);
    // All bindings are dropped, not just the force's.
    EXPECT_TRUE(animation->GetBoundCurves().empty());
    // The next update binds again and finds only the arm's position curve: one binding, and x =
    // 0.75 on the 0-to-1 line.
    animation->UpdateAnimation(0.75);
    EXPECT_EQ(1u, animation->GetBoundCurves().size());
    EXPECT_FLOAT_EQ(0.75f, TransformOf(arm).GetLocalPosition().x);
}

// --- Blending.

TEST(AnimationBlendWeights, LayersTakeWeightFirst)
{
    struct Case
    {
        std::vector<std::pair<int, float>> layerAndWeight;
        std::vector<float> expected;
    };
    // Higher layers take their weight first and lower layers share the remainder: a full layer 1
    // leaves nothing for layer 0, and 0.25 on layer 1 leaves 0.75. Within one layer weights are
    // scaled to fill what is left, so two 0.2 states get 0.5 each and one 0.5 state gets 1.
    const Case cases[] = {
        {{{1, 1.0f}, {0, 1.0f}}, {1.0f, 0.0f}},
        {{{1, 0.25f}, {0, 1.0f}}, {0.25f, 0.75f}},
        {{{0, 0.2f}, {0, 0.2f}}, {0.5f, 0.5f}},
        {{{0, 0.5f}}, {1.0f}},
    };
    for (const Case& c : cases)
    {
        // The states are owned here and passed to the static blend function as raw pointers; no
        // component is involved.
        std::vector<std::unique_ptr<AnimationState>> owned;
        std::vector<AnimationState*> states;
        for (auto [layer, weight] : c.layerAndWeight)
        {
            owned.push_back(std::make_unique<AnimationState>());
            owned.back()->SetLayer(layer);
            owned.back()->SetWeight(weight);
            states.push_back(owned.back().get());
        }
        std::vector<float> weights(states.size());
        Animation::CalculateBlendWeights(states.data(), (int)states.size(), weights.data(), 0xFFFFFFFFu);
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(c.expected[i], weights[i], 1e-6f) << i;
    }
}

TEST_F(AnimationComponentTest, ARotationBlendedWithItsNegationKeepsTheRotation)
{
    // q and -q are the same rotation; blended naively at half weight each, they would cancel to a
    // zero quaternion.
    const Quaternionf q = NormalizeQuaternion(Quaternionf(0.3f, 0.2f, 0.1f, 0.9f));
    AnimationClip& a = NewClip("a", kWrapLoop);
    AddRotationCurve(a, "Arm", q);
    AnimationClip& b = NewClip("b", kWrapLoop);
    AddRotationCurve(b, "Arm", -q);
    Attach({&a, &b});
    for (const char* name : {"a", "b"})
    {
        State(name).SetEnabled(true);
        State(name).SetWeight(0.5f);
    }
    animation->Sample();
    // Either sign is accepted, as long as the result is the rotation and of unit length.
    EXPECT_TRUE(CompareApproximately(q, TransformOf(arm).GetLocalRotation(), 1e-5f) ||
                CompareApproximately(-q, TransformOf(arm).GetLocalRotation(), 1e-5f));
    EXPECT_NEAR(1.0f, Magnitude(TransformOf(arm).GetLocalRotation()), 1e-5f);
}

TEST_F(AnimationComponentTest, ThirtyThreeStatesTakeTheManyStatesPath)
{
    std::vector<AnimationClip*> clips;
    float sum = 0.0f;
    // Thirty-three states, each holding the centre's x constant at its own index 0 to 32.
    for (int i = 0; i < 33; ++i)
    {
        AnimationClip& clip = NewClip("clip" + std::to_string(100 + i), kWrapLoop);
        AddFieldCurve(clip, "m_UserAABB.m_Center.x", 0, (float)i, 1, (float)i);
        sum += (float)i;
        clips.push_back(&clip);
    }
    for (AnimationClip* clip : clips)
    {
        // The clips are awakened and pushed directly, and the states built by hand, instead of
        // going through Attach.
        clip->AwakeAfterLoad(0);
        animation->GetClips().push_back(clip);
    }
    animation->BuildAnimationStates();
    for (AnimationState* state : animation->GetAnimationStates())
    {
        state->SetEnabled(true);
        state->SetWeight(1.0f);
    }
    animation->Sample();
    // Equal full weights average the values: (0 + 1 + ... + 32) / 33 = 528 / 33 = 16.
    EXPECT_NEAR(sum / 33.0f, animation->GetUserAABB().m_Center.x, 1e-4f);
}

TEST_F(AnimationComponentTest, AnAdditiveStateAddsItsChangeSinceTheFirstKey)
{
    // The base holds x at 3; the additive clip moves from 0 to 2.
    AnimationClip& base = NewClip("base", kWrapClampForever);
    AddPositionCurve(base, "Arm", 0, 3, 1, 3);
    AnimationClip& add = NewClip("add", kWrapClampForever);
    AddPositionCurve(add, "Arm", 0, 0, 1, 2);
    Attach({&base, &add});
    State("base").SetEnabled(true);
    State("base").SetWeight(1.0f);
    State("add").SetEnabled(true);
    State("add").SetWeight(0.5f);
    State("add").SetBlendMode(AnimationState::kAdditive);
    State("add").SetTime(1.0);
    animation->Sample();
    // At time 1 the additive change since its first key is 2 - 0 = 2, at weight 0.5 it adds 1, so
    // x = 3 + 1 = 4.
    EXPECT_FLOAT_EQ(4.0f, TransformOf(arm).GetLocalPosition().x);
}

TEST_F(AnimationComponentTest, BoolFieldsTakeTheBlendedValueThroughAThreshold)
{
    // A value of 0.0015 reads as true and 0.0005 as false, so the threshold lies between them.
    for (auto [value, expected] : {std::pair<float, bool>{0.0015f, true}, {0.0005f, false}})
    {
        AnimationClip& clip = NewClip("flag", kWrapLoop);
        AddFieldCurve(clip, "m_AnimatePhysics", 0, value, 1, value);
        // Each round clears the old states and clips before attaching a new clip of the same name.
        animation->DestroyStates();
        animation->GetClips().clear();
        Attach({&clip});
        State("flag").SetEnabled(true);
        State("flag").SetWeight(1.0f);
        animation->Sample();
        EXPECT_EQ(expected, animation->GetAnimatePhysics()) << value;
    }
}

// Float targets that one state animates alone are sampled from copies of their curves' segments,
// four at a time. Their values must be exactly the curves' own whatever the fields' order, count
// and owners, while segments change under them and while states stop and start.
TEST_F(AnimationComponentTest, FloatTargetsFollowTheirCurvesExactlyAcrossSegments)
{
    ConstantForce* force = CreateObject<ConstantForce>();
    force->SetEnabled(false); // no behaviour manager here: only its fields matter
    root->AddComponentInternal(force);
    struct Field
    {
        bool onForce;
        const char* attribute;
    };
    // Six floats of one field of the component's own bounds, and three of the force, so fields can
    // be adjacent, reversed or interleaved across owners.
    const Field box[] = {{false, "m_UserAABB.m_Center.x"}, {false, "m_UserAABB.m_Center.y"},
                         {false, "m_UserAABB.m_Center.z"}, {false, "m_UserAABB.m_Extent.x"},
                         {false, "m_UserAABB.m_Extent.y"}, {false, "m_UserAABB.m_Extent.z"}};
    const Field push[] = {{true, "m_Force.x"}, {true, "m_Force.y"}, {true, "m_Force.z"}};
    struct Case
    {
        const char* name;
        std::vector<Field> a, b;
    };
    const Case cases[] = {
        {"neighbouring fields: a full block and a part", {box[0], box[1], box[2], box[3], box[4], box[5]}, {}},
        {"fields in reverse order", {box[5], box[4], box[3], box[2], box[1], box[0]}, {}},
        {"owners alternating", {box[0], push[0], box[1], push[1], box[2], push[2]}, {}},
        {"two states sharing one field", {box[0], box[1], box[2], push[0]}, {push[0], push[1], push[2], box[3]}},
    };
    // Binds a field only to learn its address, which keys the maps of expected curves and is read
    // back after sampling.
    auto addressOf = [&](const Field& field) {
        BoundCurve bound;
        Object& owner = field.onForce ? static_cast<Object&>(*force) : static_cast<Object&>(*animation);
        EXPECT_TRUE(BindAttribute(GetGenericAnimationBindingCache(), owner.GetClassID(), owner, field.attribute, bound));
        return static_cast<float*>(bound.target);
    };
    // Keys at times that differ per field, so lanes of one block leave their segments at
    // different moments.
    auto makeCurve = [](int seed) {
        AnimationCurve curve;
        // Seed 0 gives key times 0, 0.4, 2.0 and 3.5; other seeds move the two middle times.
        const float times[] = {0.0f, 0.4f + 0.35f * (float)(seed % 5), 2.0f + 0.2f * (float)(seed % 4), 3.5f};
        for (int k = 0; k < 4; ++k)
        {
            // Values and slopes cycle with the seed and key index through small whole numbers.
            Keyframe key(times[k], (float)((seed * 5 + k * 3) % 7) - 3.0f);
            key.inSlope = key.outSlope = (float)((seed + k) % 5) - 2.0f;
            curve.AddKey(key);
        }
        return curve;
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        animation->DestroyStates();
        animation->GetClips().clear();
        std::map<float*, AnimationCurve> expectedA, expectedB;
        AnimationClip& clipA = NewClip("a", kWrapClampForever);
        AnimationClip& clipB = NewClip("b", kWrapClampForever);
        // Clip b's seeds start at 50, so its curves differ from a's even on a shared field; seed
        // is a copy in each tuple, counting up per field.
        for (auto [clip, fields, expected, seed] : {std::tuple{&clipA, &c.a, &expectedA, 0}, {&clipB, &c.b, &expectedB, 50}})
            for (const Field& field : *fields)
            {
                FloatCurve record;
                record.classID = field.onForce ? force->GetClassID() : animation->GetClassID();
                record.attribute = field.attribute;
                record.curve = makeCurve(seed++);
                clip->GetFloatCurves().push_back(record);
                expected->emplace(addressOf(field), record.curve);
            }
        Attach({&clipA, &clipB});
        State("a").SetEnabled(true);
        State("a").SetWeight(0.25f);
        // The second state is enabled only when its case gives it fields.
        State("b").SetEnabled(!c.b.empty());
        State("b").SetWeight(0.75f);

        // Thirty-one steps of 0.13 s run to 3.9, beyond the last key at 3.5, so the clamped end is
        // also checked.
        for (int step = 0; step <= 30; ++step)
        {
            const float t = 0.13f * (float)step;
            // Half way, the second state stops: its fields keep their values, a shared one is the
            // first state's alone.
            const bool bPlays = !c.b.empty() && step < 15;
            State("b").SetEnabled(bPlays);
            State("a").SetTime(t);
            State("b").SetTime(t);
            // The second state's targets are read before sampling, to check that a stopped state
            // leaves them untouched.
            std::map<float*, float> before;
            for (auto& [target, curve] : expectedB)
                before[target] = *target;
            animation->Sample();
            // Wrapped times are what the states actually sampled at, so the expected values are
            // evaluated at those times.
            const float ta = State("a").GetWrappedTime(), tb = State("b").GetWrappedTime();
            for (auto& [target, curve] : expectedA)
            {
                auto shared = expectedB.find(target);
                // A shared field is the weighted sum with weights 0.25 and 0.75; it is compared
                // within a tolerance because blending rounds.
                if (bPlays && shared != expectedB.end())
                    EXPECT_NEAR(0.25f * curve.EvaluateClamp(ta) + 0.75f * shared->second.EvaluateClamp(tb), *target, 1e-5f)
                        << "shared field at " << t;
                else
                    EXPECT_EQ(curve.EvaluateClamp(ta), *target) << "at " << t;
            }
            for (auto& [target, curve] : expectedB)
                if (expectedA.count(target) == 0)
                    EXPECT_EQ(bPlays ? curve.EvaluateClamp(tb) : before[target], *target) << "at " << t;
        }
    }
}

// A component whose fields an animation wrote is told so once after each run of curves on it, when
// that run's values are in place, also when its curves sit among another component's; one nothing
// animates is left alone.
TEST_F(AnimationComponentTest, AnimatedComponentsAreToldAfterTheirFieldsAreWritten)
{
    WakeProbe* onRoot = CreateObject<WakeProbe>();
    root->AddComponentInternal(onRoot);
    WakeProbe* onArm = CreateObject<WakeProbe>();
    arm->AddComponentInternal(onArm);
    WakeProbe* onHand = CreateObject<WakeProbe>();
    hand->AddComponentInternal(onHand);
    AnimationClip& clip = NewClip("clip", kWrapClampForever);
    // Curves, in this order, on root "a" and "b", on Arm "a" and "b", then root "c", so root's
    // curves come in two separate runs with Arm's between them.
    const std::pair<const char*, const char*> targets[] = {{"", "a"}, {"", "b"}, {"Arm", "a"}, {"Arm", "b"}, {"", "c"}};
    float value = 1.0f;
    for (auto [path, attribute] : targets)
    {
        FloatCurve record;
        record.path = path;
        record.classID = WakeProbe::GetClassIDStatic();
        record.attribute = attribute;
        // Each curve runs from 0 to its own end value, 1 to 5, so at time 0.5 the fields get 0.5,
        // 1.0, 1.5, 2.0 and 2.5.
        AddLinear(record.curve, 0.0f, 0.0f, 1.0f, value);
        clip.GetFloatCurves().push_back(record);
        value += 1.0f;
    }
    Attach({&clip});
    State("clip").SetEnabled(true);
    State("clip").SetWeight(1.0f);
    State("clip").SetTime(0.5);
    // Drops whatever setup recorded, so only the notifications caused by this Sample are checked.
    for (WakeProbe* probe : {onRoot, onArm, onHand})
        probe->seen.clear();
    animation->Sample();

    EXPECT_EQ((std::vector<float>{0.5f, 1.0f, 2.5f}), std::vector<float>({onRoot->a, onRoot->b, onRoot->c}));
    EXPECT_EQ((std::vector<float>{1.5f, 2.0f, 0.0f}), std::vector<float>({onArm->a, onArm->b, onArm->c}));
    // Root's curves come in two runs ("a", "b" then "c"), the arm's in one.
    EXPECT_EQ((std::vector<std::vector<float>>{{0.5f, 1.0f, 0.0f}, {0.5f, 1.0f, 2.5f}}), onRoot->seen);
    EXPECT_EQ((std::vector<std::vector<float>>{{1.5f, 2.0f, 0.0f}}), onArm->seen);
    // The hand's probe has no curves and must not be notified.
    EXPECT_TRUE(onHand->seen.empty());
}
