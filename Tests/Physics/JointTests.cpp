// Joints over the kit: their descriptors (axis defaults, limit swaps, frames), breaking, the
// stiffness of a flipper's hinge and the soft limit of a plunger.
#include <gtest/gtest.h>

#include "Tests/Physics/PhysicsManagerTest.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/GameObjects.h"

// Writes down the break impulses its game object hears.
class JointBreakProbe : public Quarn::Component
{
    // Registers the probe as a component class with a static class ID, which the fixture's Add
    // helper needs to create it on a game object.
    REGISTER_DERIVED_CLASS_WITH_ID(JointBreakProbe, Quarn::Component, 193)
public:
    JointBreakProbe(BaseAllocator* a, ObjectCreationMode m) : Quarn::Component(a, m) {}
    ~JointBreakProbe() override {}
    // Maps the kOnJointBreak message with its float payload to Broke, so each break heard on the
    // game object lands in impulses.
    static void PostInitialize() { REGISTER_MESSAGE(JointBreakProbe, kOnJointBreak, Broke, kPayloadFloat); }
    // Appends one entry per message, so the break test can count breaks as well as read the
    // impulse.
    void Broke(MessagePayload& p) { impulses.push_back(p.GetFloat()); }
    // Break impulses in the order they arrived; empty means no break was heard.
    std::vector<float> impulses;
};

// Hands PostInitialize to the class implementation, which is how the message mapping above gets
// installed.
IMPLEMENT_CLASS_FULL(JointBreakProbe, nullptr, &JointBreakProbe::PostInitialize, nullptr)

namespace
{
// Used to turn degrees into radians in the expectations, as degrees / 360 * 2 * kPi or degrees *
// kPi / 180.
const float kPi = 3.1415927f;

// Fixture helpers that build bodies in the physics manager's scene and step it.
class JointTest : public PhysicsManagerTest
{
protected:
    GameObject& Make(const char* name, const Vector3f& position)
    {
        GameObject& go = TestSupport::NewGameObjectWithTransform(name);
        go.GetComponent<Transform>().SetPosition(position);
        return go;
    }
    template<class T>
    T& Add(GameObject& go)
    {
        // Creates the component by T's class ID and casts it back to T; the ID and the cast come
        // from the same T, so they match.
        Component* c = AddComponent(go, T::GetClassIDStatic());
        EXPECT_NE(c, nullptr);
        return *static_cast<T*>(c);
    }
    // A body of mass 1 with a unit box, held by a joint of the given kind.
    template<class T>
    T& JointedBody(const char* name, const Vector3f& position, bool gravity = true)
    {
        GameObject& go = Make(name, position);
        // Tests that pass false keep gravity off, so only the torques and forces they apply move
        // the body.
        Add<Rigidbody>(go).SetUseGravity(gravity);
        Add<BoxCollider>(go);
        return Add<T>(go);
    }
    // Each step is one FixedUpdate of the manager, so Step(50) at the default 0.02 s is one
    // simulated second.
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            m_Manager->FixedUpdate();
    }

};

// Checks each component against an absolute tolerance rather than comparing the vectors as a
// whole.
void ExpectVec(const PhysicsKit::Vec3& v, const Vector3f& e, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}
} // namespace

TEST_F(JointTest, AZeroAxisStandsForX)
{
    Quarn::HingeJoint& hinge = JointedBody<Quarn::HingeJoint>("door", Vector3f(0, 0, 0));
    // The zero vector has no direction, so the descriptor has to choose one.
    hinge.SetAxis(Vector3f(0, 0, 0));
    hinge.CreateKitJoint();
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    ExpectVec(hinge.GetKitJoint()->GetDesc().localAxis[0], Vector3f(1, 0, 0));
    // The fallback is written into both local axes, not only the first body's.
    ExpectVec(hinge.GetKitJoint()->GetDesc().localAxis[1], Vector3f(1, 0, 0));
}

TEST_F(JointTest, LimitsGivenTheWrongWayRoundChangePlacesWithTheirOwnSettings)
{
    Quarn::HingeJoint& hinge = JointedBody<Quarn::HingeJoint>("hinge", Vector3f(0, 0, 0));
    // min 30 is above max -30, so FillHingeDesc must swap them, each value keeping its own bounce.
    hinge.m_UseLimits = true;
    hinge.m_Limits.min = 30.0f;
    hinge.m_Limits.minBounce = 0.25f;
    hinge.m_Limits.max = -30.0f;
    hinge.m_Limits.maxBounce = 0.75f;
    PhysicsKit::JointDesc h;
    hinge.FillHingeDesc(h);
    // -30 / 360 * 2π ≈ -0.5236 rad. It came from max, so the low limit carries maxBounce 0.75
    // rather than minBounce.
    EXPECT_FLOAT_EQ(h.twistLimitLow.value, -30.0f / 360.0f * 2.0f * kPi);
    EXPECT_FLOAT_EQ(h.twistLimitLow.restitution, 0.75f);
    EXPECT_FLOAT_EQ(h.twistLimitHigh.value, 30.0f / 360.0f * 2.0f * kPi);
    EXPECT_FLOAT_EQ(h.twistLimitHigh.restitution, 0.25f);
    // Using limits makes the twist limited, while the linear X axis of a hinge stays locked.
    EXPECT_EQ(h.twistMotion, PhysicsKit::kMotionLimited);
    EXPECT_EQ(h.xMotion, PhysicsKit::kMotionLocked);

    // Placed 5 units along x so its unit box stays apart from the first body's.
    Quarn::ConfigurableJoint& joint = JointedBody<Quarn::ConfigurableJoint>("twist", Vector3f(5, 0, 0));
    joint.Reset();
    // The fields read as limit, bounce, spring, damping, since spring and damping are checked as
    // the third and fourth.
    joint.m_LowAngularXLimit = SoftJointLimit {40.0f, 0.1f, 2.0f, 3.0f};
    joint.m_HighAngularXLimit = SoftJointLimit {10.0f, 0.4f, 5.0f, 6.0f};
    PhysicsKit::JointDesc c;
    joint.FillD6Desc(c);
    // The low limit of 40 is above the high limit of 10, so they swap: low takes 10° with the high
    // limit's spring 5, and high takes 40° with the low limit's damping 3.
    EXPECT_FLOAT_EQ(c.twistLimitLow.value, JointRadians(10.0f));
    EXPECT_FLOAT_EQ(c.twistLimitLow.spring, 5.0f);
    EXPECT_FLOAT_EQ(c.twistLimitHigh.value, JointRadians(40.0f));
    EXPECT_FLOAT_EQ(c.twistLimitHigh.damping, 3.0f);
}

TEST_F(JointTest, TheSecondFrameIsTheWorldsOrTheConnectedBodysWithoutScale)
{
    Quarn::HingeJoint& alone = JointedBody<Quarn::HingeJoint>("alone", Vector3f(1, 2, 3));
    // Without a connected body, the second frame is the world.
    alone.SetAnchor(Vector3f(0, 1, 0));
    alone.CreateKitJoint();
    ASSERT_NE(alone.GetKitJoint(), nullptr);
    ExpectVec(alone.GetKitJoint()->GetDesc().localAnchor[0], Vector3f(0, 1, 0));
    // Body at (1, 2, 3) with unit scale plus anchor (0, 1, 0) gives the world anchor (1, 3, 3).
    ExpectVec(alone.GetKitJoint()->GetDesc().localAnchor[1], Vector3f(1, 3, 3));

    GameObject& base = Make("base", Vector3f(10, 0, 0));
    // With a scale of 2 baked into the frame, the connected anchor below would read (0, 2, 0)
    // instead of (0, 4, 0).
    base.GetComponent<Transform>().SetLocalScale(Vector3f(2, 2, 2));
    Rigidbody& baseBody = Add<Rigidbody>(base);
    Add<BoxCollider>(base);
    Quarn::HingeJoint& tied = JointedBody<Quarn::HingeJoint>("tied", Vector3f(10, 4, 0));
    tied.SetConnectedBody(&baseBody);
    tied.CreateKitJoint();
    ASSERT_NE(tied.GetKitJoint(), nullptr);
    // Slot 1 of the descriptor is the connected body's actor.
    EXPECT_EQ(tied.GetKitJoint()->GetDesc().actor[1], baseBody.GetActor());
    // The anchor at the tied body's origin is 4 above the base's, whatever the base's scale.
    ExpectVec(tied.GetKitJoint()->GetDesc().localAnchor[1], Vector3f(0, 4, 0));

    // Another body: a new kit joint.
    GameObject& other = Make("other", Vector3f(10, 8, 0));
    Rigidbody& otherBody = Add<Rigidbody>(other);
    Add<BoxCollider>(other);
    // Changing the connected body and creating again must swap the kit joint rather than add one.
    tied.SetConnectedBody(&otherBody);
    tied.CreateKitJoint();
    ASSERT_NE(tied.GetKitJoint(), nullptr);
    EXPECT_EQ(tied.GetKitJoint()->GetDesc().actor[1], otherBody.GetActor());
    // The tied origin at y 4 is 4 below the other body at y 8, giving (0, -4, 0).
    ExpectVec(tied.GetKitJoint()->GetDesc().localAnchor[1], Vector3f(0, -4, 0));
    // Two joints, alone's and tied's current one, so tied's earlier kit joint was released.
    EXPECT_EQ(GetMainKitScene()->GetJointCount(), 2);

    // Tied to itself: the consistency hook cuts it.
    tied.SetConnectedBody(tied.QueryComponent<Rigidbody>());
    tied.CheckConsistency();
    EXPECT_EQ(tied.GetConnectedBody(), nullptr);
}

TEST_F(JointTest, AFiniteBreakForceBreaksWithAMessageAndTheJointGoesInTheSameStep)
{
    struct Case
    {
        const char* name;
        float breakForce;
        bool breaks;
    } cases[] = {
        {"weaker than the weight", 5.0f, true},
        {"unbreakable", std::numeric_limits<float>::infinity(), false},
        {"stronger than the weight", 1000.0f, false},
    };
    // Advanced by 5 for each case, so the three bodies stand at x = 5, 10 and 15 and do not touch.
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::HingeJoint& hinge = JointedBody<Quarn::HingeJoint>(c.name, Vector3f(x += 5.0f, 0, 0));
        GameObject& go = hinge.GetGameObject();
        JointBreakProbe& probe = Add<JointBreakProbe>(go);
        // The body hangs under gravity from an anchor 1 above it; the case names place 5 below its
        // load and 1000 above it.
        hinge.SetAnchor(Vector3f(0, 1, 0));
        hinge.SetBreakForce(c.breakForce);
        hinge.CreateKitJoint();
        ASSERT_NE(hinge.GetKitJoint(), nullptr);
        // Taken before stepping because a broken joint object is destroyed; its lookup by ID then
        // returns null.
        const InstanceID id = hinge.GetInstanceID();
        Step(50);
        // A joint breaks once, so it gets exactly one message or none.
        EXPECT_EQ(probe.impulses.size(), c.breaks ? 1u : 0u);
        if (c.breaks)
        {
            EXPECT_GT(probe.impulses[0], 0.0f);
            EXPECT_EQ(LookupObjectByInstanceID(id), nullptr);
            // Freed from the joint, the body falls more than one unit within the second.
            EXPECT_LT(go.GetComponent<Transform>().GetPosition().y, -1.0f);
        }
        else
        {
            EXPECT_NE(LookupObjectByInstanceID(id), nullptr);
            // A joint that holds keeps the body within 0.05 of where it started.
            EXPECT_NEAR(go.GetComponent<Transform>().GetPosition().y, 0.0f, 0.05f);
        }
    }
}

TEST_F(JointTest, AFlippersHingeHoldsItsLimitsUnderFullTorque)
{
    Quarn::HingeJoint& hinge = JointedBody<Quarn::HingeJoint>("flipper", Vector3f(0, 0, 0), false);
    // A box 2 long, with its anchor at the end (x = -1) and turning about y, like a flipper.
    hinge.GetGameObject().GetComponent<BoxCollider>().SetSize(Vector3f(2, 0.3f, 0.3f));
    hinge.SetAnchor(Vector3f(-1, 0, 0));
    hinge.SetAxis(Vector3f(0, 1, 0));
    hinge.m_UseLimits = true;
    hinge.m_Limits.min = -30.0f;
    hinge.m_Limits.max = 30.0f;
    hinge.CreateKitJoint();
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    Rigidbody& body = *hinge.QueryComponent<Rigidbody>();
    // Full torque each way, so both the min and max stops are hit.
    for (float torque : {10000.0f, -10000.0f})
    {
        SCOPED_TRACE(torque);
        float widest = 0.0f;
        for (int i = 0; i < 25; ++i)
        {
            body.AddTorque(Vector3f(0, torque, 0));
            Step();
            // Records the largest twist seen, to catch an overshoot in any single step, not just
            // where the body ends up.
            widest = std::max(widest, std::fabs(hinge.GetKitJoint()->GetTwistAngle()));
            // The pivot stays where it is, within a few centimetres in the steps the stop is hit.
            EXPECT_NEAR(Magnitude(body.GetPosition() - Vector3f(-1, 0, 0)), 1.0f, 0.05f);
        }
        // At most 2 degrees past the 30-degree stop in any step.
        EXPECT_LT(widest, JointRadians(32.0f));
        // After 25 steps of torque the flipper rests at its stop, within 2 degrees.
        EXPECT_NEAR(std::fabs(hinge.GetKitJoint()->GetTwistAngle()), JointRadians(30.0f), JointRadians(2.0f));
    }
}

// Kicked from rest by the full torque of a flipper, the hinged body turns no faster than its top
// turning speed in any step, the step the torque acts in included, and its pivot stays put.
TEST_F(JointTest, AFlipperKickedFromRestTurnsNoFasterThanItsTopSpeed)
{
    Quarn::HingeJoint& hinge = JointedBody<Quarn::HingeJoint>("flipper", Vector3f(0, 0, 0), false);
    hinge.GetGameObject().GetComponent<BoxCollider>().SetSize(Vector3f(3.4f, 0.8f, 0.6f));
    hinge.SetAnchor(Vector3f(-1.7f, 0, 0));
    hinge.SetAxis(Vector3f(0, 1, 0));
    hinge.m_UseLimits = true;
    hinge.m_Limits.min = -60.0f;
    hinge.m_Limits.max = 60.0f;
    hinge.CreateKitJoint();
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    Rigidbody& body = *hinge.QueryComponent<Rigidbody>();
    // The mass is set after the kit joint exists, so the test also covers a body whose mass
    // changes under its joint.
    body.SetMass(5.0f);
    // The fixture has no time manager: the step is the default 0.02 s.
    const float top = 7.0f, step = 0.02f;
    float angle = hinge.GetKitJoint()->GetTwistAngle();
    for (int i = 0; i < 8; ++i)
    {
        // Kicks on steps 0 and 4: once from rest, and once while the flipper is already turning.
        if (i % 4 == 0)
            body.AddTorque(Vector3f(0, 10000, 0));
        Step();
        const float now = hinge.GetKitJoint()->GetTwistAngle();
        EXPECT_LE(std::fabs(now - angle), top * step * 1.01f) << "step " << i;
        // The centre stays 1.7, half of the 3.4 length, from the pivot at x = -1.7.
        EXPECT_NEAR(Magnitude(body.GetPosition() - Vector3f(-1.7f, 0, 0)), 1.7f, 0.05f) << "step " << i;
        angle = now;
    }
}

TEST_F(JointTest, APlungersSoftLinearLimitGivesWayAndSpringsBack)
{
    Quarn::ConfigurableJoint& plunger = JointedBody<Quarn::ConfigurableJoint>("plunger", Vector3f(0, 0, 0), false);
    plunger.Reset();
    // Every axis except linear X gets 0, the value SetXMotion(0) later uses to lock an axis.
    plunger.m_YMotion = plunger.m_ZMotion = 0;
    plunger.m_AngularXMotion = plunger.m_AngularYMotion = plunger.m_AngularZMotion = 0;
    plunger.m_XMotion = 1;
    // Setting values without a kit joint only stores them; the next creation takes them.
    plunger.ReleaseKitJoint();
    // Limit 0.1, no bounce, spring 500, damping 20.
    const SoftJointLimit soft {0.1f, 0.0f, 500.0f, 20.0f};
    plunger.SetLinearLimit(soft);
    // Setting the limit did not create a kit joint.
    EXPECT_EQ(plunger.GetKitJoint(), nullptr);
    EXPECT_FLOAT_EQ(plunger.GetLinearLimit().spring, 500.0f);
    plunger.CreateKitJoint();
    ASSERT_NE(plunger.GetKitJoint(), nullptr);
    EXPECT_FLOAT_EQ(plunger.GetKitJoint()->GetDesc().linearLimit.spring, 500.0f);

    Rigidbody& body = *plunger.QueryComponent<Rigidbody>();
    // Pulled back with 50 N: about 50 / 500 beyond the limit.
    for (int i = 0; i < 150; ++i)
    {
        body.AddForce(Vector3f(-50, 0, 0));
        Step();
    }
    // 50 N against a spring of 500 is 0.1 past the 0.1 limit, so x ≈ -0.2, within 0.04.
    EXPECT_NEAR(body.GetPosition().x, -0.2f, 0.04f);
    // Let go: back within the limit.
    Step(150);
    // Back within the 0.1 limit, with 0.01 slack.
    EXPECT_GT(body.GetPosition().x, -0.11f);
    // Y is locked, so pulling along x never moves the body sideways.
    EXPECT_NEAR(body.GetPosition().y, 0.0f, 0.01f);

    // A hard limit does not give way.
    plunger.SetLinearLimit(SoftJointLimit {0.1f, 0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 100; ++i)
    {
        body.AddForce(Vector3f(-50, 0, 0));
        Step();
    }
    EXPECT_NEAR(body.GetPosition().x, -0.1f, 0.02f);
    // Locking the axis holds it at the anchor.
    plunger.SetXMotion(0);
    // Once X is locked, the body is pulled from the limit back to the anchor at x = 0.
    Step(100);
    EXPECT_NEAR(body.GetPosition().x, 0.0f, 0.02f);
}

TEST_F(JointTest, ReleasingABodysActorReleasesItsJointFirstAndItComesBack)
{
    Quarn::HingeJoint& hinge = JointedBody<Quarn::HingeJoint>("hinge", Vector3f(0, 0, 0));
    hinge.SetAnchor(Vector3f(0, 1, 0));
    hinge.CreateKitJoint();
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    Rigidbody& body = *hinge.QueryComponent<Rigidbody>();
    body.ReleaseActor(false);
    // The joint is released together with the body's actor, and the scene has no joint left.
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(GetMainKitScene()->GetJointCount(), 0);
    body.CreateActor(true);
    // Re-creating the actor re-creates the joint as well.
    EXPECT_NE(hinge.GetKitJoint(), nullptr);
    Step(20);
    // With gravity on, the body still hangs at y 0 after 20 steps, so the joint really holds
    // again.
    EXPECT_NEAR(body.GetPosition().y, 0.0f, 0.05f);
}

// Switching the connected body's object off releases the joint with its actor; switched on again,
// the body is held by the joint of the other object as before, not left to fall.
TEST_F(JointTest, AConnectedBodySwitchedOffAndOnIsHeldAgain)
{
    Quarn::HingeJoint& hinge = JointedBody<Quarn::HingeJoint>("holder", Vector3f(0, 0, 0), false);
    // A kinematic holder with gravity off stays put, so only the weight can move.
    hinge.QueryComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject& weight = Make("weight", Vector3f(0, -1, 0));
    Rigidbody& weightBody = Add<Rigidbody>(weight);
    Add<BoxCollider>(weight);
    hinge.SetConnectedBody(&weightBody);
    hinge.CreateKitJoint();
    ASSERT_NE(hinge.GetKitJoint(), nullptr);

    weight.Deactivate();
    // Deactivating the connected object releases the holder's kit joint.
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    weight.Activate();
    EXPECT_NE(hinge.GetKitJoint(), nullptr);
    // A second of simulation: a free body would have fallen about five units.
    Step(50);
    // Held, the weight stays at y -1; a free one would have fallen about five units in 50 steps.
    EXPECT_NEAR(weightBody.GetPosition().y, -1.0f, 0.05f);
    EXPECT_NEAR(weightBody.GetPosition().x, 0.0f, 0.05f);
}

TEST_F(JointTest, AProjectedJointPulledApartSnapsBackWithinTheProjectionDistanceAndAngle)
{
    struct Case
    {
        int projectionMode;
        bool withinProjection;
    } cases[] = {{0, false}, {1, true}};
    const float distance = 0.01f, angleDegrees = 2.0f;
    float lane = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.projectionMode);
        // Each case runs 10 units further along z, so the bodies never meet.
        lane += 10.0f;
        Quarn::ConfigurableJoint& joint = JointedBody<Quarn::ConfigurableJoint>("held", Vector3f(0, 0, lane), false);
        joint.Reset();
        // Every axis is locked, so any offset or turn is pure error for the solver or projection
        // to remove.
        joint.m_XMotion = joint.m_YMotion = joint.m_ZMotion = 0;
        joint.m_AngularXMotion = joint.m_AngularYMotion = joint.m_AngularZMotion = 0;
        joint.m_ProjectionMode = c.projectionMode;
        joint.m_ProjectionDistance = distance;
        joint.m_ProjectionAngle = angleDegrees;
        joint.SetAnchor(Vector3f(-0.5f, 0, 0));
        joint.CreateKitJoint();
        ASSERT_NE(joint.GetKitJoint(), nullptr);
        Rigidbody& body = *joint.QueryComponent<Rigidbody>();
        // Pulled half a unit off the anchor and turned by 30 degrees, then one step.
        body.SetPosition(Vector3f(0, 0.5f, lane));
        body.SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 30.0f * kPi / 180.0f));
        Step();
        const PhysicsKit::Vec3 o = joint.GetKitJoint()->GetLinearOffset();
        const float worstOffset = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
        const Quaternionf q = body.GetRotation();
        // The rotation angle is 2·acos(|w|) in degrees; |w| picks the shorter of q and -q, and min
        // guards against rounding above 1. At 30°, w = cos 15° ≈ 0.966.
        const float worstAngle = 2.0f * std::acos(std::min(1.0f, std::fabs(q.w))) * 180.0f / kPi;
        if (c.withinProjection)
        {
            // 5% slack over the projection distance and angle.
            EXPECT_LE(worstOffset, distance * 1.05f);
            EXPECT_LE(worstAngle, angleDegrees * 1.05f);
        }
        else
        {
            // The solver alone closes only part of the gap in a step.
            EXPECT_GT(worstOffset, distance * 2.0f);
            // Twice the bounds shows projection is actually off, not merely that the solver was
            // close.
            EXPECT_GT(worstAngle, angleDegrees * 2.0f);
        }
    }
}

TEST_F(JointTest, AFreeSpinningMotorDrivesUpToSpeedButLetsAFasterHingeCoast)
{
    struct Case
    {
        int freeSpin;
        bool coasts;
    } cases[] = {{0, false}, {1, true}};
    float lane = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.freeSpin);
        lane += 10.0f;
        Quarn::HingeJoint& hinge = JointedBody<Quarn::HingeJoint>("wheel", Vector3f(0, 0, lane), false);
        hinge.SetAnchor(Vector3f(0, 0, 0));
        hinge.SetAxis(Vector3f(0, 1, 0));
        hinge.m_UseMotor = true;
        // A target of 90 degrees per second with a motor force of 50.
        hinge.m_Motor.targetVelocity = 90.0f;
        hinge.m_Motor.force = 50.0f;
        hinge.m_Motor.freeSpin = c.freeSpin;
        hinge.CreateKitJoint();
        ASSERT_NE(hinge.GetKitJoint(), nullptr);
        Rigidbody& body = *hinge.QueryComponent<Rigidbody>();
        // 90°/s = π/2 ≈ 1.571 rad/s, the units of the angular velocity checked below.
        const float target = 90.0f * kPi / 180.0f;
        // From rest the motor brings it up to speed either way.
        Step(50);
        EXPECT_NEAR(body.GetAngularVelocity().y, target, 0.05f);
        // Spun three times as fast the same way: a free-spinning motor lets it coast on.
        body.SetAngularVelocity(Vector3f(0, 3 * target, 0));
        Step(25);
        if (c.coasts)
            EXPECT_GT(body.GetAngularVelocity().y, 2.5f * target);
        else
            EXPECT_NEAR(body.GetAngularVelocity().y, target, 0.05f);
    }
}
