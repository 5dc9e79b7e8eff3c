// The character controller's capsule: the sizes and slope the kit is given, following the
// transform, the once-a-frame write-back, and its presence to bodies and rays.
#include <gtest/gtest.h>

#include "Tests/Physics/PhysicsManagerTest.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/GameObjects.h"

namespace
{
class CharacterControllerTest : public PhysicsManagerTest
{
protected:
    CharacterController& Controller(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject& go = TestSupport::NewGameObjectWithTransform("hero");
        go.GetComponent<Transform>().SetPosition(position);
        go.GetComponent<Transform>().SetLocalScale(scale);
        return *static_cast<CharacterController*>(AddComponent(go, ClassID(CharacterController)));
    }

};
} // namespace

TEST_F(CharacterControllerTest, TheKitGetsTheSlopesCosineAndTheScaledCapsule)
{
    struct Case
    {
        float slope;
        float kitSlope;
    } slopes[] = {{45.0f, std::cos(3.1415927f / 4.0f)}, {0.0f, 1.0f}, {100.0f, 0.0f}};
    CharacterController& c = Controller(Vector3f(0, 0, 0));
    for (const Case& s : slopes)
    {
        c.SetSlopeLimit(s.slope);
        EXPECT_NEAR(c.GetKitSlopeLimit(), s.kitSlope, 1e-6f) << s.slope;
    }
    ASSERT_NE(c.GetShape(), nullptr);
    EXPECT_FLOAT_EQ(c.GetShape()->GetDesc().radius, 0.3f);
    EXPECT_FLOAT_EQ(c.GetShape()->GetDesc().height, 1.4f);

    // Twice as wide and three times as tall: the radius from X and Z, the cylinder from Y.
    CharacterController& big = Controller(Vector3f(10, 0, 0), Vector3f(2, 3, 2));
    ASSERT_NE(big.GetShape(), nullptr);
    EXPECT_FLOAT_EQ(big.GetShape()->GetDesc().radius, 0.6f);
    EXPECT_FLOAT_EQ(big.GetShape()->GetDesc().height, 4.8f);
    big.GetGameObject().GetComponent<Transform>().SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(big.GetShape()->GetDesc().radius, 0.3f);
    EXPECT_FLOAT_EQ(big.GetShape()->GetDesc().height, 1.4f);
}

TEST_F(CharacterControllerTest, AMovedTransformPlacesTheCapsuleAtOnceAndTheWriteBackKeepsIt)
{
    CharacterController& c = Controller(Vector3f(0, 1, 0));
    ASSERT_NE(c.GetShape(), nullptr);
    Transform& t = c.GetGameObject().GetComponent<Transform>();
    t.SetPosition(Vector3f(5, 2, 0));
    const PhysicsKit::Pose pose = c.GetShape()->GetGlobalPose();
    EXPECT_FLOAT_EQ(pose.position.x, 5.0f);
    EXPECT_FLOAT_EQ(pose.position.y, 2.0f);
    m_Manager->FixedUpdate();
    m_Manager->UpdateBeforeLateUpdate();
    EXPECT_EQ(t.GetPosition(), Vector3f(5, 2, 0));
    // Turned over, the capsule still stands upright.
    t.SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
    EXPECT_NEAR(c.GetShape()->GetGlobalPose().rotation.w, 1.0f, 1e-6f);
}

TEST_F(CharacterControllerTest, BodiesLandOnItAndRaysHitIt)
{
    Controller(Vector3f(0, 0, 0));
    GameObject& ball = TestSupport::NewGameObjectWithTransform("ball");
    ball.GetComponent<Transform>().SetPosition(Vector3f(0, 3, 0));
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(ball, ClassID(Rigidbody)));
    AddComponent(ball, ClassID(SphereCollider));
    for (int i = 0; i < 150; ++i)
        m_Manager->FixedUpdate();
    // On top of the 2-high capsule, whose top is at 1.
    EXPECT_NEAR(body.GetPosition().y, 1.5f, 0.02f);
    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(Vector3f(5, 0, 0), Vector3f(-1, 0, 0), 10.0f, hit, 0xFFFFFFFFu));
    EXPECT_NEAR(hit.distance, 4.7f, 0.01f);
    EXPECT_EQ(hit.collider->GetClassID(), ClassID(CharacterController));
}

namespace
{
// A floor whose top is at y = 0 and boxes placed on it, each in a lane of its own along Z.
class ControllerMoveTest : public CharacterControllerTest
{
protected:
    void SetUp() override
    {
        CharacterControllerTest::SetUp();
        Box(Vector3f(0, -0.5f, 0), Vector3f(200, 1, 200));
    }

    void Box(const Vector3f& center, const Vector3f& size, float degreesAboutZ = 0.0f)
    {
        GameObject& go = TestSupport::NewGameObjectWithTransform("box");
        Transform& t = go.GetComponent<Transform>();
        t.SetPosition(center);
        t.SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), degreesAboutZ * kDegrees));
        static_cast<BoxCollider*>(AddComponent(go, ClassID(BoxCollider)))->SetSize(size);
    }

    // A ramp rising towards +X whose surface leaves the floor at x = foot.
    void Ramp(float foot, float degrees, float z)
    {
        const float a = degrees * kDegrees, hx = 3.0f, hy = 0.5f;
        // The box's top left edge, at local (-hx, hy), sits on the floor at the foot.
        const Vector3f center(foot + hx * std::cos(a) + hy * std::sin(a), hx * std::sin(a) - hy * std::cos(a), z);
        Box(center, Vector3f(2 * hx, 2 * hy, 2), degrees);
    }

    static constexpr float kDegrees = 3.1415927f / 180.0f;
    // The default capsule (radius 0.3, height 2) standing on the floor keeps its skin (0.08) clear.
    static constexpr float kStandingY = 1.0f + 0.08f;
    // The radius the sweeps keep from a surface: the capsule's and its skin.
    static constexpr float kReach = 0.3f + 0.08f;
};
} // namespace

TEST_F(ControllerMoveTest, MovesSlideClimbAndReportWhatTheyTouched)
{
    enum Obstacle { kNone, kWall, kStep, kRamp };
    struct Case
    {
        const char* name;
        Obstacle obstacle;
        float size;   // the step's height or the ramp's angle
        Vector3f motion;
        float minMoveDistance;
        Vector3f expected;   // where the capsule ends; NAN in y: on the ramp's surface
        int flags;
        float tolerance;
    };
    // Stopped short of an edge or a slope: where the lower end's sphere (centre 0.7 below the
    // capsule's, radius kReach) first touches the step's top edge at 0.5 (0.364 short of it) or the
    // 60 degree surface (0.586 on X).
    const int kSides = CharacterController::kCollidedSides, kBelow = CharacterController::kCollidedBelow;
    const float start = kStandingY + 0.01f;
    const Case cases[] = {
        {"flat", kNone, 0, Vector3f(1, -0.05f, 0), 0, Vector3f(1, kStandingY, 0), kBelow, 0.005f},
        {"flat, hovering without a fall", kNone, 0, Vector3f(1, 0, 0), 0, Vector3f(1, start, 0), 0, 1e-4f},
        {"into a wall", kWall, 0, Vector3f(1, -0.05f, 0), 0, Vector3f(0.8f - kReach, kStandingY, 0), kSides | kBelow, 0.005f},
        {"along a wall", kWall, 0, Vector3f(1, -0.05f, 1), 0, Vector3f(0.8f - kReach, kStandingY, 1), kSides | kBelow, 0.005f},
        {"up a step below the step offset", kStep, 0.2f, Vector3f(1, -0.05f, 0), 0, Vector3f(1, kStandingY + 0.2f, 0), kBelow, 0.005f},
        {"up a step above the step offset", kStep, 0.5f, Vector3f(1, -0.05f, 0), 0, Vector3f(0.6f - 0.364f, kStandingY, 0), kSides | kBelow, 0.02f},
        {"up a slope below the limit", kRamp, 30.0f, Vector3f(2, -0.05f, 0), 0, Vector3f(NAN, NAN, 0), kBelow, 0.01f},
        {"up a slope above the limit", kRamp, 60.0f, Vector3f(2, -0.05f, 0), 0, Vector3f(0.586f, kStandingY, 0), kSides | kBelow, 0.01f},
        {"shorter than the minimum", kNone, 0, Vector3f(0.05f, 0, 0), 0.1f, Vector3f(0, start, 0), 0, 1e-5f},
    };
    float lane = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        lane += 10.0f;
        if (c.obstacle == kWall)
            Box(Vector3f(1.3f, 1.5f, lane), Vector3f(1, 3, 6));
        else if (c.obstacle == kStep)
            Box(Vector3f(2.6f, c.size * 0.5f, lane), Vector3f(4, c.size, 2));
        else if (c.obstacle == kRamp)
            Ramp(0.8f, c.size, lane);
        CharacterController& controller = Controller(Vector3f(0, start, lane));
        controller.SetMinMoveDistance(c.minMoveDistance);

        EXPECT_EQ(controller.Move(c.motion), c.flags);
        EXPECT_EQ(controller.GetCollisionFlags(), c.flags);
        const Vector3f p = controller.GetGameObject().GetComponent<Transform>().GetPosition();
        EXPECT_NEAR(p.z - lane, c.expected.z, c.tolerance);
        if (std::isnan(c.expected.y))
        {
            // Climbed well past the foot and stands on the surface, its skin clear of it.
            const float a = c.size * kDegrees;
            EXPECT_GT(p.x, 1.5f);
            EXPECT_LT(p.x, 2.0f);
            EXPECT_NEAR(p.y, (p.x - 0.8f) * std::tan(a) + kReach / std::cos(a) + 0.7f, c.tolerance);
            continue;
        }
        EXPECT_NEAR(p.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(p.y, c.expected.y, c.tolerance) << p.x;
        // The kit's capsule is where the transform says.
        EXPECT_NEAR(controller.GetShape()->GetGlobalPose().position.x, p.x, 1e-5f);
    }
}

TEST_F(ControllerMoveTest, SimpleMoveFallsUnderGravityThenWalksAndIgnoresUpwardSpeed)
{
    CharacterController& controller = Controller(Vector3f(0, 3, 0));
    bool grounded = false;
    int framesInTheAir = 0;
    for (int i = 0; i < 60 && !grounded; ++i, ++framesInTheAir)
        grounded = controller.SimpleMove(Vector3f(0, 5, 0), 1.0f / 60.0f);
    EXPECT_TRUE(grounded);
    // From 3 down to 1.08 under 9.81: about 0.63 s.
    EXPECT_NEAR(framesInTheAir, 38, 2);
    Transform& t = controller.GetGameObject().GetComponent<Transform>();
    EXPECT_NEAR(t.GetPosition().y, kStandingY, 0.005f);
    EXPECT_NEAR(t.GetPosition().x, 0.0f, 1e-5f);

    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(controller.SimpleMove(Vector3f(2, 5, 0), 1.0f / 60.0f)) << i;
    EXPECT_NEAR(t.GetPosition().x, 2.0f, 0.01f);
    EXPECT_NEAR(t.GetPosition().y, kStandingY, 0.005f);
    EXPECT_NEAR(controller.GetVelocity().x, 2.0f, 0.01f);
}

TEST_F(ControllerMoveTest, WithCollisionOffNothingStopsItAndBodiesFallThrough)
{
    Box(Vector3f(1.3f, 1.5f, 0), Vector3f(1, 3, 6));
    CharacterController& controller = Controller(Vector3f(0, kStandingY, 0));
    controller.SetDetectCollisions(false);
    EXPECT_EQ(controller.Move(Vector3f(3, 0, 0)), 0);
    EXPECT_NEAR(controller.GetGameObject().GetComponent<Transform>().GetPosition().x, 3.0f, 1e-5f);

    GameObject& ball = TestSupport::NewGameObjectWithTransform("ball");
    ball.GetComponent<Transform>().SetPosition(Vector3f(3, 3, 0));
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(ball, ClassID(Rigidbody)));
    AddComponent(ball, ClassID(SphereCollider));
    for (int i = 0; i < 100; ++i)
        m_Manager->FixedUpdate();
    // Through the capsule (top at 2.08) onto the floor.
    EXPECT_NEAR(body.GetPosition().y, 0.5f, 0.02f);

    // Back on, the ball on the floor is in the way again.
    controller.SetDetectCollisions(true);
    EXPECT_NE(controller.Move(Vector3f(0, -0.05f, 0)) & CharacterController::kCollidedBelow, 0);
}
