// What a step skips must not change what it does: the actors it reports as moved, the pairs it
// collects contacts for after their notification classes change, the order poses are written back
// in and the contact records it reuses.
#include <gtest/gtest.h>

#include "Tests/Physics/PhysicsManagerTest.h"

#include <memory>
#include <utility>
#include <vector>

#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsMessages.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/GameObjects.h"

// Named inside, so that a jumbo build meeting the other physics tests' helpers sees no clash.
namespace
{
namespace stepwork
{
using namespace PhysicsKit;

const float kStep = 0.02f;

Pose At(float x, float y, float z)
{
    Pose p;
    p.position = Vec3 {x, y, z};
    return p;
}

struct RecordedPair
{
    uint32_t events;
    int pointCount;
};

struct ContactRecorder : ContactReport
{
    void OnContactNotify(const ContactPairReport& pair) override { pairs.push_back({pair.events, pair.pointCount}); }
    std::vector<RecordedPair> Take() { return std::exchange(pairs, {}); }
    std::vector<RecordedPair> pairs;
};

struct KitWorld
{
    KitWorld() : sdk(Sdk::Create()), scene(sdk->CreateScene())
    {
        ShapeDesc floor;
        floor.type = kShapeBox;
        floor.halfExtents = Vec3 {20, 0.5f, 20};
        scene->CreateActor(nullptr, At(0, -0.5f, 0), nullptr)->CreateShape(floor);
    }
    Actor* Ball(float x, float y, float z, bool kinematic = false)
    {
        BodyDesc body;
        body.kinematic = kinematic;
        Actor* a = scene->CreateActor(&body, At(x, y, z), nullptr);
        ShapeDesc sphere;
        sphere.radius = 0.5f;
        a->CreateShape(sphere);
        a->UpdateMassFromShapes(1.0f);
        bodies.push_back(a);
        return a;
    }
    // Every kinematic body and every awake one, in creation order: what a full walk would list.
    std::vector<Actor*> AwakeOrKinematic() const
    {
        std::vector<Actor*> result;
        for (Actor* a : bodies)
            if (a->IsKinematic() || !a->IsSleeping())
                result.push_back(a);
        return result;
    }
    void Release(Actor* a)
    {
        std::erase(bodies, a);
        scene->ReleaseActor(a);
    }
    std::unique_ptr<Sdk> sdk;
    std::unique_ptr<Scene> scene;
    std::vector<Actor*> bodies;
};

TEST(PhysicsStepWork, MovedActorsAreExactlyTheAwakeAndTheKinematicOnes)
{
    KitWorld w;
    Actor* resting = w.Ball(0, 0.5f, 0);
    Actor* thrown = w.Ball(6, 0.5f, 0);
    Actor* paddle = w.Ball(-6, 3, 0, true);
    // Falling asleep, then woken by a push, then the other one woken by being hit mid-step.
    bool restingSlept = false, restingWokeByHit = false;
    for (int i = 0; i < 400; ++i)
    {
        if (i == 200)
        {
            ASSERT_TRUE(resting->IsSleeping());
            ASSERT_TRUE(thrown->IsSleeping());
            thrown->SetLinearVelocity(Vec3 {-12, 0, 0});
        }
        paddle->MoveGlobalPosition(Vec3 {-6, 3, float(i % 10) * 0.1f});
        const bool wasSleeping = resting->IsSleeping();
        w.scene->Simulate(kStep);
        restingSlept |= resting->IsSleeping();
        restingWokeByHit |= wasSleeping && !resting->IsSleeping() && i > 200;
        ASSERT_EQ(w.scene->GetMovedActors(), w.AwakeOrKinematic()) << "step " << i;
    }
    EXPECT_TRUE(restingSlept);
    EXPECT_TRUE(restingWokeByHit);

    // A released actor leaves the list at once; with nothing awake and nothing kinematic the
    // list is empty, and a body woken between steps is back in it.
    w.Release(paddle);
    EXPECT_EQ(w.scene->GetMovedActors(), w.AwakeOrKinematic());
    for (Actor* ball : {resting, thrown})
    {
        ball->SetGlobalPosition(Vec3 {ball == resting ? 0.0f : 6.0f, 0.5f, 0});
        ball->SetLinearVelocity(Vec3 {});
        ball->SetAngularVelocity(Vec3 {});
    }
    for (int i = 0; i < 400 && !w.AwakeOrKinematic().empty(); ++i)
        w.scene->Simulate(kStep);
    ASSERT_TRUE(w.AwakeOrKinematic().empty());
    w.scene->Simulate(kStep);
    EXPECT_TRUE(w.scene->GetMovedActors().empty());
    resting->SetGlobalPosition(Vec3 {0, 2, 0});
    w.scene->Simulate(0.0f);
    EXPECT_EQ(w.scene->GetMovedActors(), std::vector<Actor*> {resting});
    w.scene->Simulate(kStep);
    EXPECT_EQ(w.scene->GetMovedActors(), std::vector<Actor*> {resting});
}

TEST(PhysicsStepWork, ContactReportsFollowNotificationClassesChangedWhileTouching)
{
    KitWorld w;
    ContactRecorder recorder;
    w.scene->SetContactReport(&recorder);
    Actor* ball = w.Ball(0, 0.5f, 0);
    Actor* other = w.Ball(4, 0.5f, 0);
    for (int i = 0; i < 5; ++i)
        w.scene->Simulate(kStep);
    EXPECT_TRUE(recorder.Take().empty());

    struct Case
    {
        int notifyClass;
        uint32_t firstStep, secondStep;
    };
    // Each class is set while the ball rests on the floor: a pair nobody listened to is new to
    // the reports, and one nobody listens to any more is silent.
    const Case cases[] = {
        {2, kNotifyStartTouch | kNotifyTouch, kNotifyTouch},
        {0, 0, 0},
        {1, kNotifyStartTouch, 0},
        {2, kNotifyTouch, kNotifyTouch},
    };
    for (const Case& c : cases)
    {
        ball->SetNotifyClass(c.notifyClass);
        for (uint32_t expected : {c.firstStep, c.secondStep})
        {
            w.scene->Simulate(kStep);
            const std::vector<RecordedPair> got = recorder.Take();
            if (expected == 0)
            {
                EXPECT_TRUE(got.empty()) << "class " << c.notifyClass;
                continue;
            }
            ASSERT_EQ(got.size(), 1u) << "class " << c.notifyClass;
            EXPECT_EQ(got[0].events, expected) << "class " << c.notifyClass;
            EXPECT_GE(got[0].pointCount, 1);
        }
    }

    // Lifted off and dropped again: the pair's contact goes and comes back, and so do its reports.
    ball->SetNotifyClass(1);
    ball->SetGlobalPosition(Vec3 {0, 3, 0});
    w.scene->Simulate(kStep);
    std::vector<RecordedPair> got = recorder.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].events, uint32_t(kNotifyEndTouch));
    bool startedAgain = false;
    for (int i = 0; i < 100 && !startedAgain; ++i)
    {
        w.scene->Simulate(kStep);
        for (const RecordedPair& p : recorder.Take())
            startedAgain |= (p.events & kNotifyStartTouch) != 0;
    }
    EXPECT_TRUE(startedAgain);
    // The other ball never asked.
    other->SetNotifyClass(0);
    w.scene->ReleaseActor(ball);
    w.scene->Simulate(kStep);
    EXPECT_TRUE(recorder.Take().empty());
    w.scene->SetContactReport(nullptr);
}

using PhysicsStepWorkEngineTest = PhysicsManagerTest;

TEST_F(PhysicsStepWorkEngineTest, ANestedBodyIsWrittenBackAfterItsParentWhateverTheirAge)
{
    GameObject& parent = TestSupport::NewGameObjectWithTransform("parent");
    GameObject& child = TestSupport::NewGameObjectWithTransform("child", &parent);
    parent.GetComponent<Transform>().SetPosition(Vector3f(0, 10, 0));
    child.GetComponent<Transform>().SetPosition(Vector3f(3, 10, 0));
    // The child's body is made first, so the kit lists it before its parent's.
    Rigidbody* childBody = static_cast<Rigidbody*>(AddComponent(child, ClassID(Rigidbody)));
    AddComponent(child, ClassID(SphereCollider));
    Rigidbody* parentBody = static_cast<Rigidbody*>(AddComponent(parent, ClassID(Rigidbody)));
    AddComponent(parent, ClassID(SphereCollider));
    ASSERT_TRUE(childBody->GetActor() && parentBody->GetActor());
    parentBody->SetVelocity(Vector3f(0, -10, 0));
    m_Manager->FixedUpdate();
    const std::vector<PhysicsKit::Actor*>& moved = GetMainKitScene()->GetMovedActors();
    ASSERT_EQ(moved, (std::vector<PhysicsKit::Actor*> {childBody->GetActor(), parentBody->GetActor()}));
    // Written parent first, the child's transform is where its own body is, not carried along by
    // its parent's later move.
    const PhysicsKit::Vec3 kitChild = childBody->GetActor()->GetGlobalPose().position;
    const Vector3f childPosition = child.GetComponent<Transform>().GetPosition();
    EXPECT_NEAR(childPosition.x, kitChild.x, 1e-4f);
    EXPECT_NEAR(childPosition.y, kitChild.y, 1e-4f);
    EXPECT_NEAR(parent.GetComponent<Transform>().GetPosition().y, parentBody->GetActor()->GetGlobalPose().position.y, 1e-4f);
    EXPECT_LT(parent.GetComponent<Transform>().GetPosition().y, 9.9f);
}

TEST(PhysicsContactRecords, AReusedRecordStartsEmpty)
{
    PhysicsEventQueues queues;
    ContactPairRecord& first = queues.contacts.Append();
    first.events = 8;
    first.swapped = true;
    first.rigidbody0 = 11;
    first.collider1 = 12;
    first.normalForce = Vector3f(1, 2, 3);
    first.relativeVelocity = Vector3f(4, 5, 6);
    first.points.push_back({11, 12, Vector3f(1, 1, 1), Vector3f(0, 1, 0)});
    first.points.push_back({11, 12, Vector3f(2, 2, 2), Vector3f(0, 1, 0)});
    queues.Clear();
    EXPECT_TRUE(queues.contacts.empty());
    const ContactPairRecord& again = queues.contacts.Append();
    EXPECT_EQ(queues.contacts.size(), 1u);
    EXPECT_EQ(again.events, 0u);
    EXPECT_FALSE(again.swapped);
    EXPECT_EQ(again.rigidbody0, 0);
    EXPECT_EQ(again.collider1, 0);
    EXPECT_EQ(again.normalForce, Vector3f(0, 0, 0));
    EXPECT_EQ(again.relativeVelocity, Vector3f(0, 0, 0));
    EXPECT_TRUE(again.points.empty());
    // A second record in the same step is a different one.
    EXPECT_NE(&queues.contacts.Append(), &queues.contacts[0]);
}
} // namespace stepwork
} // namespace
