// The engine side over the real kit: the manager's step and write-back, bodies, colliders and
// their kit shapes, materials, settings and a player without physics.
#include <gtest/gtest.h>

#include "Tests/Physics/PhysicsManagerTest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"

namespace
{
// Fixture helpers that place game objects in the world, add components by class ID and advance the
// simulation by hand, bypassing the time manager.
class PhysicsEngineTest : public PhysicsManagerTest
{
protected:
    // Creates a game object with a transform, under parent when one is given, and sets its world
    // position rather than its local one.
    GameObject& Object(const char* name, const Vector3f& position, GameObject* parent = nullptr)
    {
        GameObject& go = TestSupport::NewGameObjectWithTransform(name, parent);
        go.GetComponent<Transform>().SetPosition(position);
        return go;
    }
    template<class T>
    T& Add(GameObject& go)
    {
        // Adds the component by T's static class ID and casts the result back to T. EXPECT_NE only
        // records a failure, so the cast and the dereference still run after it.
        Component* c = AddComponent(go, T::GetClassIDStatic());
        EXPECT_NE(c, nullptr);
        return *static_cast<T*>(c);
    }
    // Each FixedUpdate call is one fixed step of the manager, so the test's step count is exact
    // and does not depend on a clock. A count of zero or less steps nothing.
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            m_Manager->FixedUpdate();
    }

};

// Reads the half extents the kit shape actually holds. The collider must have a shape, since
// GetShape is dereferenced without a check.
Vector3f KitHalfExtents(const Collider& c)
{
    const PhysicsKit::Vec3 v = c.GetShape()->GetDesc().halfExtents;
    return Vector3f(v.x, v.y, v.z);
}
} // namespace

// The 10×1×10 floor centred at y = -0.5 has its top at y = 0. The ball is dropped from 3 and,
// after 300 steps, is expected to rest with its centre at 0.5, one default radius above the floor.
TEST_F(PhysicsEngineTest, SphereBodyFallsOntoABoxAndItsTransformFollows)
{
    GameObject& floor = Object("floor", Vector3f(0, -0.5f, 0));
    Add<BoxCollider>(floor).SetSize(Vector3f(10, 1, 10));
    GameObject& ball = Object("ball", Vector3f(0, 3, 0));
    Rigidbody& body = Add<Rigidbody>(ball);
    Add<SphereCollider>(ball);
    // The sphere on the same object as the body becomes a shape of the body's actor, not a
    // separate static actor.
    ASSERT_NE(body.GetActor(), nullptr);
    EXPECT_EQ(body.GetActor()->GetShapeCount(), 1);
    Step(300);
    // Both the written-back transform and the body's own position must agree on the resting
    // height.
    EXPECT_NEAR(ball.GetComponent<Transform>().GetPosition().y, 0.5f, 0.01f);
    EXPECT_NEAR(body.GetPosition().y, 0.5f, 0.01f);
}

TEST_F(PhysicsEngineTest, PrimitiveDimensionsReachTheKitScaled)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
        float radius, height;
        // Axis of the capsule, as passed to SetDirection; the third case uses 0 for X.
        int direction;
        float kitRadius, kitHeight;
    };
    {
        GameObject& go = Object("box", Vector3f::zero);
        go.GetComponent<Transform>().SetLocalScale(Vector3f(1, -0.5f, 2));
        BoxCollider& box = Add<BoxCollider>(go);
        box.SetSize(Vector3f(2, 4, 6));
        // Size (2, 4, 6) under scale (1, -0.5, 2) gives half extents of half of size times the
        // scale's magnitude: 2·1/2 = 1, 4·0.5/2 = 1, 6·2/2 = 6. The negative Y scale is taken by
        // its magnitude.
        EXPECT_EQ(KitHalfExtents(box), Vector3f(1, 1, 6));
    }
    {
        GameObject& go = Object("sphere", Vector3f::zero);
        go.GetComponent<Transform>().SetLocalScale(Vector3f(1, 3, 2));
        SphereCollider& sphere = Add<SphereCollider>(go);
        sphere.SetRadius(1.0f);
        // Radius 1 under scale (1, 3, 2) reaches the kit as 3, the largest of the three scale
        // factors.
        EXPECT_FLOAT_EQ(sphere.GetShape()->GetDesc().radius, 3.0f);
    }
    // The second case shows the kit height to be the height less both end caps: 3 − 2·0.5 = 2. In
    // the first case that would be 1 − 1 = 0, and the kit gets the small positive 0.00001 instead.
    for (const Case& c : {Case {"a sphere", Vector3f(1, 1, 1), 0.5f, 1.0f, 1, 0.5f, 0.00001f},
                          Case {"height 3", Vector3f(1, 1, 1), 0.5f, 3.0f, 1, 0.5f, 2.0f},
                          Case {"along X, scaled along X", Vector3f(4, 1, 1), 0.5f, 6.0f, 0, 2.0f, 2.0f}})
    {
        SCOPED_TRACE(c.name);
        GameObject& go = Object(c.name, Vector3f::zero);
        go.GetComponent<Transform>().SetLocalScale(c.scale);
        CapsuleCollider& capsule = Add<CapsuleCollider>(go);
        capsule.SetDirection(c.direction);
        capsule.SetRadius(c.radius);
        capsule.SetHeight(c.height);
        EXPECT_FLOAT_EQ(capsule.GetShape()->GetDesc().radius, c.kitRadius);
        EXPECT_FLOAT_EQ(capsule.GetShape()->GetDesc().height, c.kitHeight);
    }
}

// An infinite scale leaves the box without a kit shape and logs the illegal-parameters message at
// least once.
TEST_F(PhysicsEngineTest, IllegalSizesAndNonFinitePlacesLeaveNoShape)
{
    TestSupport::LogCapture log;
    GameObject& go = Object("bad", Vector3f::zero);
    go.GetComponent<Transform>().SetLocalScale(Vector3f(INFINITY, 1, 1));
    BoxCollider& box = Add<BoxCollider>(go);
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_GE(log.Count("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."), 1);

    // A size from a script that is not finite is refused and the old one kept.
    GameObject& other = Object("other", Vector3f::zero);
    BoxCollider& good = Add<BoxCollider>(other);
    // The NaN size is refused, so the default size (1, 1, 1) stays, with exactly one log line.
    good.SetSize(Vector3f(NAN, 1, 1));
    EXPECT_EQ(good.GetSize(), Vector3f(1, 1, 1));
    EXPECT_EQ(log.Count("Invalid parameter because it was infinity or nan."), 1);
}

// Checks whether a cleared entry in the 32-word layer matrix reaches the kit, depending on which
// word and which bit carry it.
TEST_F(PhysicsEngineTest, LayerMatrixReadsOnlyTheUpperTriangle)
{
    struct Case
    {
        const char* name;
        int word, bit;
        bool collide;
    };
    for (const Case& c : {Case {"bit 5 of word 3", 3, 5, false}, Case {"bit 3 of word 5", 5, 3, true}})
    {
        SCOPED_TRACE(c.name);
        // Every bit set means every pair of layers collides; each case then clears a single entry.
        std::vector<UInt32> matrix(32, 0xFFFFFFFFu);
        // Clearing bit 5 of word 3 turns the (3, 5) pair off in both directions. Clearing bit 3 of
        // word 5 changes nothing, so only the entry whose word is the lower layer is read.
        matrix[(size_t)c.word] &= ~(1u << c.bit);
        m_Manager->SetLayerCollisionMatrix(matrix);
        EXPECT_EQ(GetMainKitScene()->GetGroupCollisionFlag(3, 5), c.collide);
        EXPECT_EQ(GetMainKitScene()->GetGroupCollisionFlag(5, 3), c.collide);
    }
}

TEST_F(PhysicsEngineTest, StoredSettingsRoundTripAndClamp)
{
    struct Case
    {
        int stored, loaded;
    };
    // In these cases a stored 0 loads as 1, 500 loads as 100, and 12 is kept.
    for (const Case& c : {Case {0, 1}, Case {500, 100}, Case {12, 12}})
    {
        m_Manager->SetSolverIterationCount(50);
        PhysicsManager* source = CreateObject<PhysicsManager>();
        source->Reset();
        // The setter clamps too; write the stored value through a manager read from patched bytes.
        source->SetSolverIterationCount(7);
        source->SetGravity(Vector3f(0, -20, 0));
        source->SetBounceThreshold(1.5f);
        std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*source);
        // The count follows the five floats that follow gravity and the material reference.
        const size_t gravityAndMaterial = 12 + 4;
        // The offset counts back from the end of the written bytes, so it does not depend on the
        // length of what comes before gravity.
        const size_t countOffset = bytes.size() - 4 - 32 * 4 - 4 - 4;
        // Guards that the patch lands past the 12 bytes of gravity and the 4 of the material
        // reference.
        ASSERT_GT(countOffset, gravityAndMaterial);
        std::memcpy(&bytes[countOffset], &c.stored, 4);
        PhysicsManager* loaded = CreateObject<PhysicsManager>();
        TestSupport::ReadObjectBytes(*loaded, bytes);
        EXPECT_EQ(loaded->GetSolverIterationCount(), c.loaded);
        // The untouched gravity and bounce threshold must survive the patched read.
        EXPECT_EQ(loaded->GetGravity(), Vector3f(0, -20, 0));
        EXPECT_FLOAT_EQ(loaded->GetBounceThreshold(), 1.5f);
        DeleteObject(source);
        DeleteObject(loaded);
    }
}

// A kinematic body moved through its transform follows that transform on the next step, and the
// transform is not overwritten by write-back.
TEST_F(PhysicsEngineTest, KinematicBodyPlacedByAScriptIsNotWrittenBack)
{
    GameObject& paddle = Object("paddle", Vector3f::zero);
    Rigidbody& body = Add<Rigidbody>(paddle);
    body.SetIsKinematic(true);
    Add<BoxCollider>(paddle);
    Step(1);
    paddle.GetComponent<Transform>().SetPosition(Vector3f(2, 0, 0));
    Step(1);
    EXPECT_EQ(paddle.GetComponent<Transform>().GetPosition(), Vector3f(2, 0, 0));
    EXPECT_NEAR(body.GetPosition().x, 2.0f, 1e-5f);
    EXPECT_TRUE(body.IsMovedByTransform());
    // Placing the body directly through the Rigidbody clears the moved-by-transform state.
    body.SetPosition(Vector3f(3, 0, 0));
    EXPECT_FALSE(body.IsMovedByTransform());
}

// Gravity is off so the father stays put, and the child's local offsets can be compared with the
// shape's local pose on the father's actor.
TEST_F(PhysicsEngineTest, ChildColliderSitsOnTheFathersBodyAndMovesWithinIt)
{
    GameObject& father = Object("father", Vector3f(0, 5, 0));
    Rigidbody& body = Add<Rigidbody>(father);
    body.SetUseGravity(false);
    GameObject& child = Object("child", Vector3f::zero, &father);
    child.GetComponent<Transform>().SetLocalPosition(Vector3f(1, 0, 0));
    SphereCollider& sphere = Add<SphereCollider>(child);
    ASSERT_NE(sphere.GetShape(), nullptr);
    EXPECT_EQ(sphere.GetAttachedRigidbody(), &body);
    EXPECT_NEAR(sphere.GetShape()->GetLocalPose().position.x, 1.0f, 1e-5f);
    child.GetComponent<Transform>().SetLocalPosition(Vector3f(0, 0, 2));
    // Moving the child moves the shape within the actor without re-adding it. With the sphere as
    // its only shape, the centre of mass follows it to z = 2.
    EXPECT_NEAR(sphere.GetShape()->GetLocalPose().position.z, 2.0f, 1e-5f);
    EXPECT_NEAR(body.GetActor()->GetCenterOfMassLocal().z, 2.0f, 1e-5f);
}

// AwakeAfterLoad pushes the edited values to the kit. The material gets its own index above 0
// there.
TEST_F(PhysicsEngineTest, MaterialValuesAreClampedForTheKit)
{
    PhysicMaterial* bouncy = CreateObject<PhysicMaterial>();
    bouncy->Reset();
    bouncy->bounciness = 1.7f;
    bouncy->frictionDirection2 = Vector3f(0, 0.05f, 0);
    bouncy->AwakeAfterLoad(kDefaultAwakeFromLoad);
    const PhysicsKit::MaterialDesc desc = GetMainKitScene()->GetMaterial(bouncy->GetMaterialIndex());
    EXPECT_GT(bouncy->GetMaterialIndex(), 0);
    // Bounciness 1.7 reaches the kit as a restitution of exactly 1.
    EXPECT_EQ(desc.restitution, 1.0f);
    // A second friction direction of (0, 0.05, 0) does not make the material anisotropic in the
    // kit.
    EXPECT_FALSE(desc.anisotropic);
}

TEST_F(PhysicsEngineTest, ConstantForcePushesOnlyABody)
{
    GameObject& pushed = Object("pushed", Vector3f::zero);
    Rigidbody& body = Add<Rigidbody>(pushed);
    body.SetUseGravity(false);
    Add<SphereCollider>(pushed);
    ConstantForce& force = Add<ConstantForce>(pushed);
    force.m_Force = Vector3f(2, 0, 0);
    force.FixedUpdate();
    Step(1);
    // With the default mass of 1, a force of 2 over one 0.02 s step gives 2 × 0.02 = 0.04.
    EXPECT_NEAR(body.GetVelocity().x, 2.0f * 0.02f, 1e-5f);

    GameObject& alone = Object("alone", Vector3f::zero);
    ConstantForce& nothing = Add<ConstantForce>(alone);
    nothing.m_Force = Vector3f(2, 0, 0);
    nothing.FixedUpdate();   // no body: nothing happens, nothing crashes
}

// Four refused calls produce four log lines: the NaN velocity, the infinite position, the NaN
// force and the NaN mass. The finite velocity set first logs nothing and is what remains.
TEST_F(PhysicsEngineTest, ScriptValuesThatAreNotFiniteKeepTheBodyAsItWas)
{
    TestSupport::LogCapture log;
    GameObject& ball = Object("ball", Vector3f(0, 1, 0));
    Rigidbody& body = Add<Rigidbody>(ball);
    Add<SphereCollider>(ball);
    body.SetVelocity(Vector3f(1, 0, 0));
    body.SetVelocity(Vector3f(NAN, 0, 0));
    body.SetPosition(Vector3f(0, INFINITY, 0));
    body.AddForce(Vector3f(0, 0, NAN));
    body.SetMass(NAN);
    EXPECT_EQ(body.GetVelocity().x, 1.0f);
    EXPECT_EQ(body.GetPosition().y, 1.0f);
    EXPECT_EQ(body.GetMass(), 1.0f);
    EXPECT_EQ(log.Count("Invalid parameter because it was infinity or nan."), 4);
}

namespace
{
// Factory that yields no SDK, so physics initialisation finds no kit.
std::unique_ptr<PhysicsKit::Sdk> RefusingKit() { return nullptr; }
} // namespace

// Tears the fixture down, starts physics with the refusing factory, and rebuilds the manager by
// hand so that every hook runs without an SDK.
TEST_F(PhysicsEngineTest, WithoutAKitHooksIdleAndBodiesTakeScriptCalls)
{
    TestSupport::DeleteAllObjectsAndManagers();
    CleanupPhysics();
    SetPhysicsKitFactory(&RefusingKit);
    {
        TestSupport::LogCapture log;
        InitializePhysics();
        EXPECT_EQ(log.Count("Couldn't load physics"), 1);
    }
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    m_Manager = CreateObject<PhysicsManager>();
    m_Manager->Reset();
    SetManagerInTable(kPhysicsManager, m_Manager);
    m_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);

    GameObject& ball = Object("ball", Vector3f(0, 1, 0));
    Rigidbody& body = Add<Rigidbody>(ball);
    Add<SphereCollider>(ball);
    // Without a kit the body gets no actor. The mass is kept, the velocity reads as zero, and the
    // position comes from the transform.
    EXPECT_EQ(body.GetActor(), nullptr);
    body.SetMass(3.0f);
    body.SetVelocity(Vector3f(1, 2, 3));
    body.AddForce(Vector3f(1, 0, 0));
    body.AddRelativeTorque(Vector3f(1, 0, 0));
    EXPECT_EQ(body.GetMass(), 3.0f);
    EXPECT_EQ(body.GetVelocity(), Vector3f::zero);
    EXPECT_EQ(body.GetPosition(), Vector3f(0, 1, 0));
    m_Manager->BeginFixedUpdates();
    Step(3);
    m_Manager->AfterFixedUpdates();
    m_Manager->ZeroTimeStep();
    // The kit-held settings a file gave still come back out.
    m_Manager->SetSleepVelocity(0.3f);
    EXPECT_FLOAT_EQ(m_Manager->GetSleepVelocity(), 0.3f);
    // ...and a manager read from bytes writes them back unchanged: the five floats before the
    // solver count (the count follows them, then the flag, the alignment and the layer matrix).
    {
        PhysicsManager* source = CreateObject<PhysicsManager>();
        source->Reset();
        std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*source);
        const size_t countOffset = bytes.size() - 4 - 32 * 4 - 4 - 4;
        // Five floats written just before the solver count. The first is read back as the bounce
        // threshold.
        const float stored[5] = {1.25f, 0.375f, 0.625f, 9.5f, 0.0625f};
        const int count = 13;
        std::memcpy(&bytes[countOffset - sizeof(stored)], stored, sizeof(stored));
        std::memcpy(&bytes[countOffset], &count, 4);
        PhysicsManager* read = CreateObject<PhysicsManager>();
        TestSupport::ReadObjectBytes(*read, bytes);
        EXPECT_FLOAT_EQ(read->GetBounceThreshold(), 1.25f);
        // Values with no kit to hold them must still write out byte for byte as they were read.
        EXPECT_TRUE(TestSupport::WriteObjectBytes(*read) == bytes);
        DeleteObject(source);
        DeleteObject(read);
    }

    // Restores the default factory, starts physics again and reruns SetUp, so that TearDown finds
    // the usual state.
    TestSupport::DeleteAllObjectsAndManagers();
    SetPhysicsKitFactory(nullptr);
    InitializePhysics();
    ASSERT_NE(GetPhysicsSDK(), nullptr);
    SetUp();
}

namespace
{
// A clock that moves only when the test adds to now. Sleep advances it instead of blocking.
class SteppedClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 0.0;
};
} // namespace

// Frames on a hand-moved clock through the time manager's own fixed-step loop: the transform of an
// interpolating body is blended between the last two simulated poses, and a teleport is left alone.
TEST_F(PhysicsEngineTest, InterpolationBlendsTheLastTwoStepsAndSkipsATeleport)
{
    SteppedClock clock;
    TimeManager* time = CreateObject<TimeManager>();
    SetManagerInTable(kTimeManager, time);
    time->SetTimeSource(&clock);
    time->ResetTime();
    GameObject& ball = Object("ball", Vector3f::zero);
    Rigidbody& body = Add<Rigidbody>(ball);
    Add<SphereCollider>(ball);
    body.SetUseGravity(false);
    // Without gravity or drag the velocity stays at 1, so each 0.02 s step moves the body exactly
    // 0.02 along X.
    body.SetDrag(0.0f);
    body.SetInterpolation(1);
    body.SetVelocity(Vector3f(1, 0, 0));
    Transform& transform = ball.GetComponent<Transform>();

    // Mimics one frame: advance the clock, update time, and run as many fixed steps as are due.
    // BeginFixedUpdates is called only before a frame's first step. The hook runs before
    // AfterFixedUpdates, which does the blend.
    auto frame = [&](double advance, const std::function<void()>& beforeBlend) {
        clock.now += advance;
        time->Update();
        bool first = true;
        while (time->AdvanceFixedStep())
        {
            if (first)
                m_Manager->BeginFixedUpdates();
            first = false;
            m_Manager->FixedUpdate();
        }
        if (beforeBlend)
            beforeBlend();
        m_Manager->AfterFixedUpdates();
    };
    // Six frames of 0.03 s settle the fixed-step loop before anything is measured.
    for (int i = 0; i < 6; ++i)
        frame(0.03, nullptr);
    for (double advance : {0.03, 0.011, 0.02})
    {
        frame(advance, nullptr);
        // t is the fraction of a 0.02 s step by which frame time is past fixed time, clamped to
        // [0, 1]. The transform should lie t of the way from the previous pose (simulated − 0.02)
        // to the simulated one. For example, t = 0.5 expects 0.01 behind the body.
        const double t = std::clamp((time->GetFrameTime() - time->GetFixedTime()) / 0.02, 0.0, 1.0);
        const float simulated = body.GetPosition().x;
        SCOPED_TRACE(t);
        EXPECT_NEAR(transform.GetPosition().x, simulated - 0.02f * float(1.0 - t), 1e-4f);
    }
    // A transform set before the blend is kept as set, and the body is moved to it instead.
    frame(0.03, [&] { transform.SetPosition(Vector3f(5, 0, 0)); });
    EXPECT_EQ(transform.GetPosition(), Vector3f(5, 0, 0));
    EXPECT_NEAR(body.GetPosition().x, 5.0f, 1e-5f);
    // The clock is a local, so it is detached before the time manager outlives it.
    time->SetTimeSource(nullptr);
}

TEST_F(PhysicsEngineTest, TransformMessagesAreSwitchedPerColliderClass)
{
    MessageHandler& handler = GetMessageHandler();
    const int message = kOnTransformChanged.messageID;
    // Disabling removes the transform-changed callback from each of the three collider classes.
    m_Manager->SetTransformMessagesEnabled(false);
    for (ClassID collider : {ClassID(BoxCollider), ClassID(SphereCollider), ClassID(CapsuleCollider)})
        EXPECT_FALSE(handler.HasMessageCallback(collider, message)) << collider;
    // Bodies keep theirs: a sleeping or kinematic body still follows its transform.
    EXPECT_TRUE(handler.HasMessageCallback(ClassID(Rigidbody), message));
    m_Manager->SetTransformMessagesEnabled(true);
    for (ClassID collider : {ClassID(BoxCollider), ClassID(SphereCollider), ClassID(CapsuleCollider)})
        EXPECT_TRUE(handler.HasMessageCallback(collider, message)) << collider;
    // Enabling never gives a message to a class that has no handler for it.
    handler.SetMessageEnabled(ClassID(PhysicMaterial), message, true);
    EXPECT_FALSE(handler.HasMessageCallback(ClassID(PhysicMaterial), message));
}

// Deactivation keeps the actor but moves it into the idle scene and drops the collider's shape.
// Steps of the main scene do not touch it there.
TEST_F(PhysicsEngineTest, DeactivationParksTheBodyInTheIdleSceneWithItsVelocity)
{
    GameObject& ball = Object("ball", Vector3f(0, 5, 0));
    Rigidbody& body = Add<Rigidbody>(ball);
    SphereCollider& sphere = Add<SphereCollider>(ball);
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(0, 0, 3));
    ball.Deactivate();
    ASSERT_NE(body.GetActor(), nullptr);
    EXPECT_EQ(&body.GetActor()->GetScene(), GetIdleKitScene());
    EXPECT_EQ(sphere.GetShape(), nullptr);
    Step(5);
    ball.GetComponent<Transform>().SetPosition(Vector3f(1, 5, 0));
    // On reactivation the actor returns to the main scene, takes the transform's new position,
    // regains the sphere as its shape and keeps its velocity of 3.
    ball.Activate();
    ASSERT_NE(body.GetActor(), nullptr);
    EXPECT_EQ(&body.GetActor()->GetScene(), GetMainKitScene());
    ASSERT_NE(sphere.GetShape(), nullptr);
    EXPECT_EQ(sphere.GetAttachedRigidbody(), &body);
    EXPECT_NEAR(body.GetVelocity().z, 3.0f, 1e-5f);
    EXPECT_NEAR(body.GetPosition().x, 1.0f, 1e-5f);
}

TEST_F(PhysicsEngineTest, OnlyTheLiveManagerWritesTheWorldsSettings)
{
    struct Case
    {
        const char* name;
        bool inTheTable;   // the second manager has replaced the first as the global one
    } cases[] = {{"a manager loaded with a level", false}, {"the global manager", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts by resetting the live world values from the fixture's manager.
        m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
        m_Manager->SetBounceThreshold(2.0f);
        m_Manager->SetLayerCollisionMatrix(std::vector<UInt32>(32, 0xFFFFFFFFu));

        PhysicsManager* other = CreateObject<PhysicsManager>();
        other->Reset();
        if (c.inTheTable)
            SetManagerInTable(kPhysicsManager, other);
        other->SetGravity(Vector3f(0, -20, 0));
        other->SetBounceThreshold(5.0f);
        std::vector<UInt32> matrix(32, 0xFFFFFFFFu);
        matrix[3] &= ~(1u << 5);
        other->SetLayerCollisionMatrix(matrix);
        // AwakeAfterLoad writes gravity, bounce threshold and layer matrix to the world only when
        // this manager is the one in the table.
        other->AwakeAfterLoad(kDefaultAwakeFromLoad);

        EXPECT_FLOAT_EQ(GetMainKitScene()->GetGravity().y, c.inTheTable ? -20.0f : -9.81f);
        EXPECT_FLOAT_EQ(GetPhysicsSDK()->GetBounceThreshold(), c.inTheTable ? 5.0f : 2.0f);
        // The cleared bit 5 of word 3 turns the (3, 5) pair off only when the other manager is
        // live.
        EXPECT_EQ(GetMainKitScene()->GetGroupCollisionFlag(3, 5), !c.inTheTable);
        // Its own values are kept all the same.
        EXPECT_EQ(other->GetGravity(), Vector3f(0, -20, 0));
        // The fixture's manager goes back in the table before the other one is deleted.
        SetManagerInTable(kPhysicsManager, m_Manager);
        DeleteObject(other);
    }
}
