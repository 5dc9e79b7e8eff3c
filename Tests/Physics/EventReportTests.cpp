// Contact and trigger reports from a stepped scene to the game objects' message handlers, and
// the ray and sphere queries of the physics manager.
#include <gtest/gtest.h>

#include "Tests/Physics/PhysicsManagerTest.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/LogCapture.h"

// Writes down every physics message its game object receives, as "<object> <message> <what>".
class PhysicsMessageProbe : public Quarn::Component
{
    REGISTER_DERIVED_CLASS_WITH_ID(PhysicsMessageProbe, Quarn::Component, 192)
public:
    PhysicsMessageProbe(BaseAllocator* a, ObjectCreationMode m) : Quarn::Component(a, m) {}
    ~PhysicsMessageProbe() override {}
    static void PostInitialize();

    // Which collision messages the object's colliders and bodies should ask the kit for:
    // 2 enter and exit, 1 stay too.
    uint32_t GetMessageInterestMask() const override { return 3; }

    void CollisionEnter(MessagePayload& p) { Collision("OnCollisionEnter", p); }
    void CollisionExit(MessagePayload& p) { Collision("OnCollisionExit", p); }
    void CollisionStay(MessagePayload& p) { Collision("OnCollisionStay", p); }
    void TriggerEnter(MessagePayload& p) { Trigger("OnTriggerEnter", p); }
    void TriggerExit(MessagePayload& p) { Trigger("OnTriggerExit", p); }
    void TriggerStay(MessagePayload& p) { Trigger("OnTriggerStay", p); }

    static std::vector<std::string>& Received()
    {
        static std::vector<std::string> received;
        return received;
    }
    static std::vector<ContactPairRecord>& Records()
    {
        static std::vector<ContactPairRecord> records;
        return records;
    }
    // Run inside the next collision message this probe receives.
    std::function<void()> onCollision;

private:
    std::string Owner() const { return GetGameObjectPtr() ? GetGameObject().GetName() : "?"; }
    static std::string NameOf(Object* o)
    {
        Quarn::Component* c = o && o->IsDerivedFrom(ClassID(Component)) ? static_cast<Quarn::Component*>(o) : nullptr;
        return c && c->GetGameObjectPtr() ? c->GetGameObject().GetName() : "null";
    }
    void Collision(const char* message, MessagePayload& p)
    {
        const ContactPairRecord& r = *p.GetPointer<ContactPairRecord>();
        Records().push_back(r);
        const InstanceID otherBody = r.swapped ? r.rigidbody0 : r.rigidbody1;
        const InstanceID otherCollider = r.swapped ? r.collider0 : r.collider1;
        Received().push_back(Owner() + " " + message + " " + NameOf(ResolveRigidbody(otherBody)) + "/" +
                             NameOf(ResolveCollider(otherCollider)));
        if (onCollision)
        {
            auto run = std::move(onCollision);
            onCollision = nullptr;
            run();
        }
    }
    void Trigger(const char* message, MessagePayload& p) { Received().push_back(Owner() + " " + message + " " + NameOf(p.GetObject())); }
};

IMPLEMENT_CLASS_FULL(PhysicsMessageProbe, nullptr, &PhysicsMessageProbe::PostInitialize, nullptr)

void PhysicsMessageProbe::PostInitialize()
{
    REGISTER_MESSAGE(PhysicsMessageProbe, kOnCollisionEnter, CollisionEnter, kPayloadCollision);
    REGISTER_MESSAGE(PhysicsMessageProbe, kOnCollisionExit, CollisionExit, kPayloadCollision);
    REGISTER_MESSAGE(PhysicsMessageProbe, kOnCollisionStay, CollisionStay, kPayloadCollision);
    REGISTER_MESSAGE(PhysicsMessageProbe, kOnTriggerEnter, TriggerEnter, ClassID(Collider));
    REGISTER_MESSAGE(PhysicsMessageProbe, kOnTriggerExit, TriggerExit, ClassID(Collider));
    REGISTER_MESSAGE(PhysicsMessageProbe, kOnTriggerStay, TriggerStay, ClassID(Collider));
}

namespace
{
class PhysicsEventsTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        PhysicsMessageProbe::Received().clear();
        PhysicsMessageProbe::Records().clear();
    }

    GameObject& Make(const char* name, const Vector3f& position, GameObject* parent = nullptr)
    {
        GameObject& go = TestSupport::NewGameObjectWithTransform(name, parent);
        go.GetComponent<Transform>().SetPosition(position);
        return go;
    }
    template<class T>
    T& Add(GameObject& go)
    {
        Component* c = AddComponent(go, T::GetClassIDStatic());
        EXPECT_NE(c, nullptr);
        return *static_cast<T*>(c);
    }
    // A static floor whose top is at y = 0, listening.
    GameObject& Floor()
    {
        GameObject& floor = Make("floor", Vector3f(0, -0.5f, 0));
        Add<PhysicsMessageProbe>(floor);
        Add<BoxCollider>(floor).SetSize(Vector3f(10, 1, 10));
        return floor;
    }
    GameObject& Ball(const char* name, const Vector3f& position)
    {
        GameObject& ball = Make(name, position);
        Add<PhysicsMessageProbe>(ball);
        Add<Rigidbody>(ball);
        Add<SphereCollider>(ball);
        return ball;
    }
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            m_Manager->FixedUpdate();
    }
    // Steps until something is received (at most two seconds).
    void StepUntilReceived()
    {
        for (int i = 0; i < 100 && PhysicsMessageProbe::Received().empty(); ++i)
            Step();
    }
    static std::vector<std::string> TakeReceived()
    {
        std::vector<std::string> r;
        r.swap(PhysicsMessageProbe::Received());
        return r;
    }

};
} // namespace

TEST_F(PhysicsEventsTest, ContactStartedAndContinuingInOneStepGivesEnterThenStayToSideZeroFirst)
{
    GameObject& floor = Floor();
    GameObject& ball = Ball("ball", Vector3f(0, 0.6f, 0));
    StepUntilReceived();
    // The floor was made first: it is side 0. Each side sees the other.
    const std::vector<std::string> first = {
        "floor OnCollisionEnter ball/ball", "ball OnCollisionEnter null/floor",
        "floor OnCollisionStay ball/ball", "ball OnCollisionStay null/floor"};
    EXPECT_EQ(TakeReceived(), first);
    Step();
    EXPECT_EQ(TakeReceived(), (std::vector<std::string> {"floor OnCollisionStay ball/ball", "ball OnCollisionStay null/floor"}));

    // Lifted away: the pair ends.
    ball.GetComponent<Rigidbody>().SetPosition(Vector3f(0, 5, 0));
    Step();
    EXPECT_EQ(TakeReceived(), (std::vector<std::string> {"floor OnCollisionExit ball/ball", "ball OnCollisionExit null/floor"}));
    Step();
    EXPECT_TRUE(TakeReceived().empty());
    (void)floor;
}

TEST_F(PhysicsEventsTest, ContactRecordFacesSideZeroAndCarriesTheImpactSpeed)
{
    Floor();
    GameObject& ball = Ball("ball", Vector3f(0, 3, 0));
    StepUntilReceived();
    ASSERT_FALSE(PhysicsMessageProbe::Records().empty());
    const ContactPairRecord& r = PhysicsMessageProbe::Records().front();
    EXPECT_EQ(r.rigidbody0, 0);
    EXPECT_EQ(r.rigidbody1, ball.GetComponent<Rigidbody>().GetInstanceID());
    // Side 0 (the floor) minus side 1 (the ball falling at about 7 m/s after 2.5 m).
    EXPECT_NEAR(r.relativeVelocity.y, 7.0f, 0.2f);
    EXPECT_NEAR(r.relativeVelocity.x, 0.0f, 1e-4f);
    ASSERT_FALSE(r.points.empty());
    for (const ContactPointRecord& p : r.points)
    {
        // From side 1 (the ball) towards side 0 (the floor): down.
        EXPECT_NEAR(p.normal.y, -1.0f, 1e-3f);
        // Half way into the floor by as far as the ball sank in the first substep that touched.
        EXPECT_NEAR(p.point.y, 0.0f, 0.1f);
        EXPECT_EQ(p.collider1, ball.GetComponent<SphereCollider>().GetInstanceID());
    }
    // Holding the ball up against gravity: about m g, pushing side 0 down.
    Step(50);
    const ContactPairRecord& resting = PhysicsMessageProbe::Records().back();
    EXPECT_NEAR(resting.normalForce.y, -9.81f, 0.5f);
}

TEST_F(PhysicsEventsTest, TriggerMessagesGoToTheTriggerFirstThenToTheBodyOfTheOther)
{
    GameObject& gate = Make("gate", Vector3f(0, 2, 0));
    Add<PhysicsMessageProbe>(gate);
    BoxCollider& gateBox = Add<BoxCollider>(gate);
    gateBox.SetSize(Vector3f(2, 0.2f, 2));
    gateBox.SetIsTrigger(true);
    // The ball's collider sits on a child: the ball's own object hears it, with its body.
    GameObject& ball = Make("ball", Vector3f(0, 3, 0));
    Add<PhysicsMessageProbe>(ball);
    Add<Rigidbody>(ball);
    GameObject& shell = Make("shell", Vector3f(0, 3, 0), &ball);
    Add<SphereCollider>(shell);
    Step(60);
    const std::vector<std::string> expected = {
        "gate OnTriggerEnter shell", "ball OnTriggerEnter gate",
        "gate OnTriggerStay shell", "ball OnTriggerStay gate",
    };
    std::vector<std::string> received = TakeReceived();
    ASSERT_GE(received.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(received.begin(), received.begin() + 4), expected);
    EXPECT_EQ(std::vector<std::string>(received.end() - 2, received.end()),
              (std::vector<std::string> {"gate OnTriggerExit shell", "ball OnTriggerExit gate"}));
}

TEST_F(PhysicsEventsTest, ATriggerOnABodyHearsOnItsOwnObject)
{
    GameObject& carrier = Make("carrier", Vector3f(0, 0.5f, 0));
    Add<PhysicsMessageProbe>(carrier);
    Rigidbody& body = Add<Rigidbody>(carrier);
    body.SetUseGravity(false);
    GameObject& sensor = Make("sensor", Vector3f(0, 0.5f, 0), &carrier);
    Add<PhysicsMessageProbe>(sensor);
    SphereCollider& sensorSphere = Add<SphereCollider>(sensor);
    sensorSphere.SetIsTrigger(true);
    sensorSphere.SetRadius(2.0f);
    GameObject& crate = Make("crate", Vector3f(1, 0.5f, 0));
    Add<Rigidbody>(crate).SetUseGravity(false);
    Add<BoxCollider>(crate);
    Step();
    const std::vector<std::string> received = TakeReceived();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), "sensor OnTriggerEnter crate");
    for (const std::string& line : received)
        EXPECT_NE(line.rfind("carrier ", 0), 0u) << line;
}

// A trigger lying on the floor overlaps it all the time; only a pair in which something moves is
// ever reported, whichever side the trigger is on.
TEST_F(PhysicsEventsTest, TriggersOverlappingStillCollidersReportOnlyPairsThatCanMove)
{
    struct Case
    {
        const char* name;
        bool triggerOnABody;
        bool ballDropped;
        std::vector<std::string> expectedFirst;
    };
    const Case cases[] = {
        {"still trigger on the floor, ball dropped in", false, true, {"sensor OnTriggerEnter ball", "ball OnTriggerEnter sensor"}},
        {"still trigger on the floor, nothing moving", false, false, {}},
        {"trigger carried by a body, resting in the floor", true, false, {"sensor OnTriggerEnter floor"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Floor();
        GameObject* carrier = nullptr;
        if (c.triggerOnABody)
        {
            carrier = &Make("carrier", Vector3f(0, 0, 0));
            Add<Rigidbody>(*carrier).SetUseGravity(false);
        }
        GameObject& sensor = Make("sensor", Vector3f(0, 0, 0), carrier);
        Add<PhysicsMessageProbe>(sensor);
        BoxCollider& box = Add<BoxCollider>(sensor);
        box.SetSize(Vector3f(4, 0.6f, 4));
        box.SetIsTrigger(true);
        if (c.ballDropped)
            Ball("ball", Vector3f(0, 1.5f, 0));
        Step(30);
        // The ball landing on the floor is a collision, not a trigger message.
        std::vector<std::string> received;
        for (const std::string& line : TakeReceived())
            if (line.find(" OnTrigger") != std::string::npos)
                received.push_back(line);
        for (const std::string& line : received)
        {
            if (!c.triggerOnABody)
                EXPECT_EQ(line.find("floor"), std::string::npos) << line;
        }
        if (c.expectedFirst.empty())
        {
            EXPECT_TRUE(received.empty()) << received.front();
            continue;
        }
        ASSERT_GE(received.size(), c.expectedFirst.size());
        EXPECT_EQ(std::vector<std::string>(received.begin(), received.begin() + std::ptrdiff_t(c.expectedFirst.size())),
                  c.expectedFirst);
    }
}

// Bodies that forces do not move make no collision messages between them, even driven right
// through each other: a kinematic paddle against a static collider or another kinematic body is
// silent; against a dynamic body both sides hear the contact.
TEST_F(PhysicsEventsTest, AKinematicBodyIsHeardOnlyAgainstADynamicOne)
{
    enum Other { kStill, kKinematic, kDynamic };
    struct Case
    {
        const char* name;
        Other other;
        std::vector<std::string> expectedFirst;
    };
    const Case cases[] = {
        {"a static collider", kStill, {}},
        {"another kinematic body", kKinematic, {}},
        {"a dynamic body", kDynamic, {"paddle OnCollisionEnter other/other", "other OnCollisionEnter paddle/paddle"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        GameObject& paddle = Make("paddle", Vector3f(0, 1, 0));
        Add<PhysicsMessageProbe>(paddle);
        Add<Rigidbody>(paddle).SetIsKinematic(true);
        Add<BoxCollider>(paddle).SetSize(Vector3f(2, 0.2f, 2));
        // The dynamic one falls onto the paddle; the others lie in its way down.
        GameObject& other = Make("other", Vector3f(0, c.other == kDynamic ? 1.7f : 0.0f, 0));
        Add<PhysicsMessageProbe>(other);
        if (c.other != kStill)
            Add<Rigidbody>(other).SetIsKinematic(c.other == kKinematic);
        Add<BoxCollider>(other).SetSize(Vector3f(1, 0.2f, 1));
        for (int i = 0; i < 40; ++i)
        {
            if (c.other != kDynamic)
                paddle.GetComponent<Transform>().SetPosition(Vector3f(0, 1.0f - 0.05f * float(i), 0));
            Step();
        }
        const std::vector<std::string> received = TakeReceived();
        if (c.expectedFirst.empty())
        {
            EXPECT_TRUE(received.empty()) << received.size() << " messages, the first: " << received.front();
            continue;
        }
        ASSERT_GE(received.size(), c.expectedFirst.size());
        EXPECT_EQ(std::vector<std::string>(received.begin(), received.begin() + std::ptrdiff_t(c.expectedFirst.size())),
                  c.expectedFirst);
    }
}

TEST_F(PhysicsEventsTest, TwoCollidersOfOneBodyGiveOneRecordWhosePointsNameTheToucher)
{
    Floor();
    GameObject& body = Make("body", Vector3f(0, 0.5f, 0));
    Add<PhysicsMessageProbe>(body);
    Add<Rigidbody>(body);
    BoxCollider& high = Add<BoxCollider>(body);
    high.SetCenter(Vector3f(0, 2, 0));
    GameObject& foot = Make("foot", Vector3f(0, 0.5f, 0), &body);
    SphereCollider& footSphere = Add<SphereCollider>(foot);
    StepUntilReceived();
    ASSERT_FALSE(PhysicsMessageProbe::Records().empty());
    const ContactPairRecord& r = PhysicsMessageProbe::Records().front();
    // One record for the pair of actors, naming the body's first collider...
    EXPECT_EQ(r.collider1, high.GetInstanceID());
    // ...with points naming the collider that touched.
    ASSERT_FALSE(r.points.empty());
    for (const ContactPointRecord& p : r.points)
        EXPECT_EQ(p.collider1, footSphere.GetInstanceID());
    EXPECT_EQ(TakeReceived().front(), "floor OnCollisionEnter body/body");
}

TEST_F(PhysicsEventsTest, ImmediateDestructionIsRefusedInsideCollisionMessagesAndDeferredIsNot)
{
    Floor();
    GameObject& ball = Ball("ball", Vector3f(0, 0.6f, 0));
    GameObject& bystander = Make("bystander", Vector3f(20, 0, 0));
    // Deferred destruction runs through the delayed calls, which read the clock.
    TimeManager* time = CreateObject<TimeManager>();
    SetManagerInTable(kTimeManager, time);
    time->Update();
    DelayedCallManager* calls = CreateObject<DelayedCallManager>();
    SetManagerInTable(kDelayedCallManager, calls);
    TestSupport::LogCapture log;
    ball.GetComponent<PhysicsMessageProbe>().onCollision = [&] {
        DestroyObjectImmediately(&bystander);
        DestroyObjectDelayed(&bystander, 0.0f);
    };
    StepUntilReceived();
    EXPECT_EQ(log.Count("Destroying object immediately is not permitted during physics trigger and contact callbacks. "
                        "You must use Destroy instead."),
              1)
        << log.All();
    EXPECT_EQ(log.ErrorMessages().size(), 1u) << log.All();
    const InstanceID bystanderID = bystander.GetInstanceID();
    EXPECT_NE(LookupObjectByInstanceID(bystanderID), nullptr);
    EXPECT_FALSE(IsDestroyImmediateBlocked());
    // The deferred destruction was taken and happens at the next pass of delayed calls.
    calls->Update(DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(LookupObjectByInstanceID(bystanderID), nullptr);
}

TEST_F(PhysicsEventsTest, ZeroStepRecordsMergeAndSkipWhatDiedBeforeTheNextStep)
{
    Floor();
    GameObject& ball = Ball("ball", Vector3f(0, 0.6f, 0));
    StepUntilReceived();
    TakeReceived();
    // Paused: every zero step reports the resting pair again, merged into one record.
    for (int i = 0; i < 20; ++i)
        m_Manager->ZeroTimeStep();
    EXPECT_EQ(m_Manager->GetEventQueues().contacts.size(), 1u);
    // The ball goes while the record waits: the next step must not touch it.
    DestroyGameObjectImmediately(ball);
    Step();
    EXPECT_EQ(TakeReceived(), (std::vector<std::string> {"floor OnCollisionStay null/null"}));
}

TEST_F(PhysicsEventsTest, ALevelUnloadDropsWhatWasQueued)
{
    Floor();
    Ball("ball", Vector3f(0, 0.6f, 0));
    StepUntilReceived();
    TakeReceived();
    m_Manager->ZeroTimeStep();
    ASSERT_FALSE(m_Manager->GetEventQueues().contacts.empty());
    m_Manager->AfterLevelObjectsUnloaded();
    EXPECT_TRUE(m_Manager->GetEventQueues().contacts.empty());
}

// --- Queries

namespace
{
class PhysicsQueryTest : public PhysicsEventsTest
{
protected:
    // Three boxes along the ray, nearest first: on layer 2, a trigger, and plain.
    void SetUp() override
    {
        PhysicsEventsTest::SetUp();
        GameObject& ignored = Make("ignored", Vector3f(0, 0, 2));
        ignored.SetLayer(2);
        Add<BoxCollider>(ignored);
        GameObject& trigger = Make("trigger", Vector3f(0, 0, 4));
        Add<BoxCollider>(trigger).SetIsTrigger(true);
        Add<BoxCollider>(Make("wall", Vector3f(0, 0, 6)));
    }
    std::string Hit(UInt32 mask, float distance = 100.0f, const Vector3f& direction = Vector3f(0, 0, 1))
    {
        RaycastHit hit;
        if (!m_Manager->Raycast(Vector3f(0, 0, 0), direction, distance, hit, mask))
            return "none";
        return std::string(hit.collider->GetGameObject().GetName()) + " at " + std::to_string((int)std::lround(hit.distance * 10));
    }
};
} // namespace

TEST_F(PhysicsQueryTest, RaysSelectLayersAndHideTriggersWhenAsked)
{
    struct Case
    {
        const char* name;
        UInt32 mask;
        bool hitTriggers;
        float distance;
        std::string expected;
    } cases[] = {
        {"everything", 0xFFFFFFFFu, true, 100.0f, "ignored at 15"},
        {"the scripts' default skips layer 2", 0xFFFFFFFBu, true, 100.0f, "trigger at 35"},
        {"triggers hidden", 0xFFFFFFFBu, false, 100.0f, "wall at 55"},
        {"only layer 2", 1u << 2, true, 100.0f, "ignored at 15"},
        {"mask 0", 0u, true, 100.0f, "none"},
        {"too short", 0xFFFFFFFBu, false, 5.0f, "none"},
        {"endless", 0xFFFFFFFBu, false, std::numeric_limits<float>::infinity(), "wall at 55"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Manager->SetRaycastsHitTriggers(c.hitTriggers);
        EXPECT_EQ(Hit(c.mask, c.distance), c.expected);
        EXPECT_EQ(m_Manager->RaycastAny(Vector3f(0, 0, 0), Vector3f(0, 0, 1), c.distance, c.mask), c.expected != "none");
    }
}

TEST_F(PhysicsQueryTest, BadRaysHitNothing)
{
    TestSupport::LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Hit(0xFFFFFFFFu, 0.0f), "none");
    EXPECT_EQ(log.Count("The maximum distance must be greater than zero!"), 1) << log.All();
    EXPECT_EQ(Hit(0xFFFFFFFFu, nan), "none");
    EXPECT_EQ(Hit(0xFFFFFFFFu, 100.0f, Vector3f(nan, 0, 1)), "none");
    EXPECT_FALSE(m_Manager->RaycastAny(Vector3f(nan, 0, 0), Vector3f(0, 0, 1), 100.0f, 0xFFFFFFFFu));
}

TEST_F(PhysicsEventsTest, SphereOverlapUsesTheShapesNotTheirBounds)
{
    GameObject& turned = Make("turned", Vector3f(0, 0, 0));
    turned.GetComponent<Transform>().SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.7853982f));
    Add<BoxCollider>(turned).SetSize(Vector3f(2, 2, 2));
    GameObject& far = Make("far", Vector3f(10, 0, 0));
    Add<BoxCollider>(far);
    // The turned box reaches 1.414 along X and Y, its bounds to (1.414, 1.414): a small sphere
    // in that corner touches the bounds only.
    EXPECT_TRUE(m_Manager->OverlapSphere(Vector3f(1.3f, 1.3f, 0), 0.1f, 0xFFFFFFFFu).empty());
    const std::vector<Collider*>& near = m_Manager->OverlapSphere(Vector3f(1.3f, 0, 0), 0.1f, 0xFFFFFFFFu);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0], turned.QueryComponent<BoxCollider>());
    EXPECT_TRUE(m_Manager->OverlapSphere(Vector3f(1.3f, 0, 0), 0.1f, 0u).empty());
    EXPECT_TRUE(m_Manager->OverlapSphere(Vector3f(5, 5, 5), 1.0f, 0xFFFFFFFFu).empty());
}

// A hard hit on a thin post or rail, stopped by the ball's sweep, still reaches both sides as an
// enter: the hit sound and the ball's rules hang on it. Start points vary where within
// a step the ball arrives; each case has its own lane, away from the balls before it.
TEST_F(PhysicsEventsTest, ThinCollidersHitFastByASweptBallHearTheEnter)
{
    float lane = 0.0f;
    for (const bool rail : {false, true})
        for (const float speed : {8.0f, 15.0f, 25.0f})
            for (const float start : {-3.0f, -2.9f, -2.83f, -2.71f})
            {
                SCOPED_TRACE(std::string(rail ? "rail" : "post") + " at " + std::to_string(speed) + " from " + std::to_string(start));
                lane += 10.0f;
                GameObject& target = Make("target", Vector3f(0, 0, lane));
                Add<PhysicsMessageProbe>(target);
                if (rail)
                    Add<BoxCollider>(target).SetSize(Vector3f(0.2f, 2, 4));
                else
                {
                    CapsuleCollider& post = Add<CapsuleCollider>(target);
                    post.SetRadius(0.1f);
                    post.SetHeight(2.0f);
                }
                GameObject& ball = Ball("ball", Vector3f(start, 0, lane));
                Rigidbody& body = ball.GetComponent<Rigidbody>();
                body.SetUseGravity(false);
                body.SetCollisionDetectionMode(2);
                body.SetVelocity(Vector3f(speed, 0, 0));
                Step(30);
                EXPECT_LT(ball.GetComponent<Transform>().GetPosition().x, 0.0f) << "the ball passed through";
                // Without bounce the ball may stay against it: only the enters are certain.
                std::vector<std::string> received = TakeReceived();
                std::erase_if(received, [](const std::string& m) { return m.find("Enter") == std::string::npos; });
                EXPECT_EQ(received, (std::vector<std::string> {"target OnCollisionEnter ball/ball", "ball OnCollisionEnter null/target"}));
            }
}
