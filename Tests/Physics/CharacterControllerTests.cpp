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
