/*
 * Tests the rules for removing components and the order of steps when objects are destroyed
 * immediately or after a delay. CanRemoveComponent is checked against dependents and against
 * same-class or same-script substitutes. For destruction, the UtilityProbe records events in order
 * (deactivate, will-destroy, deleted); the tests read them through Events(), refusals through
 * Log() and CountLog(), and survival through Alive() on instance IDs. The cases include refused
 * removals, re-entrant destruction from inside callbacks, hierarchy order, the physics-callback
 * block, deletion without hooks, and delayed destruction that waits for a DelayedCallManager pass.
 */
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/GameObjectUtility/UtilityTestSupport.h"

using namespace UtilityTest;

namespace
{
// Expected both when other components exist and when the Transform is alone on the object.
const char* const kTransformRefusal =
    "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' on the game object instead. "
    "Destroying the transform component is not allowed.";
// Logged once per object destroyed while SetDestroyImmediateBlocked(true) is in effect.
const char* const kBlocked =
    "Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use Destroy instead.";
// Logged when destruction is requested for something already being destroyed.
const char* const kTwice = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

UtilityProbe* AddProbe(GameObject& go)
{
    return static_cast<UtilityProbe*>(AddComponent(go, UtilityProbe::GetClassIDStatic()));
}
}

class RemoveComponentTest : public UtilityFixture
{
};

// A Transform always sits at index 0 here because the added classes bring it as a requirement.
// Index 1 is therefore the Rigidbody in the first four rows. Several dependents are joined with
// commas in component order, including repeats. Removal is allowed when a second instance of the
// class can take over.
TEST_F(RemoveComponentTest, DependentsBlockRemovalUnlessAnotherCanTakeItsPlace)
{
    struct Case
    {
        const char* title;
        std::vector<ClassID> components;
        int removeIndex;
        const char* refusal;   // null: may be removed
    };
    const Case cases[] = {
        {"rigid body under a hinge joint", {CLASS_HingeJoint}, 1, "Can't remove Rigidbody because HingeJoint depends on it"},
        {"rigid body under two dependents", {CLASS_HingeJoint, CLASS_HingeJoint, CLASS_ConstantForce}, 1,
         "Can't remove Rigidbody because HingeJoint, HingeJoint, ConstantForce depends on it"},
        {"rigid body nothing needs", {CLASS_Rigidbody}, 1, nullptr},
        {"the dependent itself", {CLASS_HingeJoint}, 2, nullptr},
        {"transform", {CLASS_Rigidbody}, 0, kTransformRefusal},
        {"transform of a bare object", {CLASS_Transform}, 0, kTransformRefusal},
        {"one of two audio sources under a filter", {CLASS_AudioSource, CLASS_AudioSource, CLASS_AudioLowPassFilter}, 1, nullptr},
        // Dependencies name exact classes: the filter requires the abstract audio base, not the source.
        {"only audio source under a filter", {CLASS_AudioSource, CLASS_AudioLowPassFilter}, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        GameObject& go = NewObject("Subject");
        for (ClassID id : c.components)
            ASSERT_NE(nullptr, AddComponent(go, id));
        // Pre-filled so an allowed removal must actively reset the message to empty.
        std::string error = "stale";
        bool allowed = CanRemoveComponent(*go.GetComponentPtrAtIndex(c.removeIndex), &error);
        EXPECT_EQ(c.refusal == nullptr, allowed);
        EXPECT_EQ(c.refusal ? c.refusal : "", error);
    }
}

// A probe made outside any game object is refused without a message. Destroying it still reports
// WillDestroy and Deleted, with an empty name and no Deactivate step.
TEST_F(RemoveComponentTest, ComponentOutsideAGameObjectIsRefusedSilently)
{
    UtilityProbe* loose = CreateObject<UtilityProbe>();
    std::string error;
    EXPECT_FALSE(CanRemoveComponent(*loose, &error));
    EXPECT_EQ("", error);
    DestroyObjectImmediately(loose);
    EXPECT_EQ(std::vector<std::string>({"WillDestroy ", "Deleted "}), Events());
}

TEST_F(RemoveComponentTest, ScriptDependenciesAndSameScriptSubstitutes)
{
    FakeScriptHost host;
    FakeClass* motor = host.AddScriptClass("Motor");
    FakeClass* driver = host.AddScriptClass("Driver");
    driver->required = {motor, host.EngineClass(CLASS_Rigidbody)};

    GameObject& go = NewObject("Car");
    ASSERT_NE(nullptr, AddComponent(go, CLASS_MonoBehaviour, driver->script));
    // Requirements in declaration order: Motor, then Rigidbody with its Transform, then Driver.
    ASSERT_EQ(4, go.GetComponentCount());
    // Motor is at index 0 and Rigidbody at index 2, the two components checked below.
    EXPECT_EQ(std::vector<ClassID>({CLASS_MonoBehaviour, CLASS_Transform, CLASS_Rigidbody, CLASS_MonoBehaviour}), ClassesOf(go));
    Component* firstMotor = go.GetComponentPtrAtIndex(0);
    std::string error;
    EXPECT_FALSE(CanRemoveComponent(*firstMotor, &error));
    // Script components appear in these messages as their script name followed by " (Script)".
    EXPECT_EQ("Can't remove Motor (Script) because Driver (Script) depends on it", error);
    EXPECT_FALSE(CanRemoveComponent(*go.GetComponentPtrAtIndex(2), &error));
    EXPECT_EQ("Can't remove Rigidbody because Driver (Script) depends on it", error);

    // A second Motor substitutes for the first, so removing the first Motor is now allowed.
    ASSERT_NE(nullptr, AddComponent(go, CLASS_MonoBehaviour, motor->script));
    EXPECT_TRUE(CanRemoveComponent(*firstMotor, &error));
    EXPECT_EQ("", error);

    // A script component of another script class is no substitute.
    FakeClass* idle = host.AddScriptClass("Idle");
    GameObject& other = NewObject("Other");
    ASSERT_NE(nullptr, AddComponent(other, CLASS_MonoBehaviour, driver->script));
    ASSERT_NE(nullptr, AddComponent(other, CLASS_MonoBehaviour, idle->script));
    // Index 0 on the second object is the Motor added as Driver's first requirement. The Idle
    // behaviour beside it does not count as a substitute.
    EXPECT_FALSE(CanRemoveComponent(*other.GetComponentPtrAtIndex(0), &error));
    EXPECT_EQ("Can't remove Motor (Script) because Driver (Script) depends on it", error);
}

class DestroyTest : public UtilityFixture
{
};

// The component is deactivated first, then told it will be destroyed, then deleted, and finally
// detached from its game object.
TEST_F(DestroyTest, ComponentIsDeactivatedThenToldThenRemovedAndDeleted)
{
    GameObject& go = NewObject("Host");
    UtilityProbe* probe = AddProbe(go);
    const InstanceID id = probe->GetInstanceID();
    DestroyObjectImmediately(probe);
    EXPECT_EQ(std::vector<std::string>({"Deactivate Host 2", "WillDestroy Host", "Deleted Host"}), Events());
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(0, go.GetComponentCount());
    EXPECT_TRUE(Log().empty());
}

// Each refused call logs its reason and leaves all three components in place. Passing true as the
// second argument skips the removal check.
TEST_F(DestroyTest, RefusedRemovalsAreLoggedAndChangeNothing)
{
    GameObject& go = NewObject("Hinged");
    ASSERT_NE(nullptr, AddComponent(go, CLASS_HingeJoint));
    Component* transform = go.GetComponentPtrAtIndex(0);
    Component* body = go.GetComponentPtrAtIndex(1);

    DestroyObjectImmediately(transform);
    DestroyObjectImmediately(body);
    ASSERT_EQ(2u, Log().size());
    EXPECT_EQ(kTransformRefusal, Log()[0].message);
    EXPECT_EQ("Can't remove Rigidbody because HingeJoint depends on it", Log()[1].message);
    EXPECT_EQ(LogType_Error, Log()[1].type);
    EXPECT_EQ(3, go.GetComponentCount());

    // Skipping the check removes it anyway.
    const InstanceID bodyID = body->GetInstanceID();
    DestroyObjectImmediately(body, true);
    EXPECT_FALSE(Alive(bodyID));
    EXPECT_EQ(std::vector<ClassID>({CLASS_Transform, CLASS_HingeJoint}), ClassesOf(go));
}

// The handler clears itself before re-entering, so the nested call runs only once. Deactivate is
// reported twice, but WillDestroy and Deleted occur once and nothing is logged.
TEST_F(DestroyTest, ComponentDestroyedByItsOwnDeactivationIsDeletedOnce)
{
    GameObject& go = NewObject("Host");
    UtilityProbe* probe = AddProbe(go);
    const InstanceID id = probe->GetInstanceID();
    probe->onDeactivate = [probe]() {
        probe->onDeactivate = nullptr;
        DestroyObjectImmediately(probe);
    };
    DestroyObjectImmediately(probe);
    EXPECT_FALSE(Alive(id));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(std::vector<std::string>({"Deactivate Host 2", "Deactivate Host 2", "WillDestroy Host", "Deleted Host"}), Events());
    EXPECT_EQ(0, go.GetComponentCount());
}

// Keeper survives as Root's parent. Will-destroy notices run parents first in depth-first order
// (Root, A, A1, B). Deletions run children first (A1, A, B, Root).
TEST_F(DestroyTest, HierarchyIsToldParentsFirstAndDeletedChildrenFirst)
{
    GameObject& keeper = NewObject("Keeper");
    GameObject& root = NewObject("Root", &keeper);
    GameObject& a = NewObject("A", &root);
    GameObject& a1 = NewObject("A1", &a);
    GameObject& b = NewObject("B", &root);
    std::vector<InstanceID> ids;
    // Collects the game object, probe and Transform IDs of all four doomed objects, so every one
    // can be checked as dead.
    for (GameObject* go : {&root, &a, &a1, &b})
    {
        UtilityProbe* p = AddProbe(*go);
        ids.push_back(go->GetInstanceID());
        ids.push_back(p->GetInstanceID());
        ids.push_back(go->QueryComponent<Transform>()->GetInstanceID());
    }
    Transform* keeperTransform = keeper.QueryComponent<Transform>();
    ASSERT_EQ(1, keeperTransform->GetChildrenCount());

    DestroyObjectImmediately(&root);

    const std::vector<std::string> expected = {
        "Deactivate Root 3", "WillDestroy Root", "Deactivate A 3", "WillDestroy A", "Deactivate A1 3", "WillDestroy A1",
        "Deactivate B 3",    "WillDestroy B",    "Deleted A1",     "Deleted A",     "Deleted B",       "Deleted Root",
    };
    EXPECT_EQ(expected, Events());
    for (InstanceID id : ids)
        EXPECT_FALSE(Alive(id)) << id;
    // The surviving parent holds no reference to the destroyed child.
    EXPECT_EQ(0, keeperTransform->GetChildrenCount());
    EXPECT_TRUE(Log().empty());
}

// Inside the child probe's will-destroy callback, both the root and the probe are already dying.
// Each nested request logs kTwice, giving two messages, and Child is still deleted exactly once.
TEST_F(DestroyTest, DestroyingADyingObjectAgainIsRefused)
{
    GameObject& root = NewObject("Root");
    GameObject& child = NewObject("Child", &root);
    UtilityProbe* probe = AddProbe(child);
    const InstanceID rootID = root.GetInstanceID();
    // Scripts destroying what is already going away, from inside the destruction.
    probe->onWillDestroy = [&root, probe]() {
        DestroyObjectImmediately(&root);
        DestroyObjectImmediately(probe);
    };
    DestroyObjectImmediately(&root);
    EXPECT_FALSE(Alive(rootID));
    ASSERT_EQ(2, CountLog(kTwice));
    EXPECT_EQ(1, (int)std::count(Events().begin(), Events().end(), std::string("Deleted Child")));
}

TEST_F(DestroyTest, ScriptComponentAlreadyBeingDestroyedIsRefused)
{
    FakeScriptHost host;
    FakeClass* mover = host.AddScriptClass("Mover");
    GameObject& go = NewObject("Scripted");
    Component* c = AddComponent(go, CLASS_MonoBehaviour, mover->script);
    ASSERT_NE(nullptr, c);
    // The host now reports c as already being destroyed, so the destroy call is refused with
    // kTwice and c stays alive.
    host.beingDestroyed.push_back(c);
    DestroyObjectImmediately(c);
    EXPECT_EQ(1, CountLog(kTwice));
    EXPECT_TRUE(Alive(c->GetInstanceID()));
    host.beingDestroyed.clear();
}

// While blocked, a game object, a component and a plain script asset are each refused with
// kBlocked. None dies and no probe events fire. Once unblocked, the asset destroys normally.
TEST_F(DestroyTest, PhysicsCallbackBlockRefusesEveryKindOfObject)
{
    GameObject& go = NewObject("Touched");
    UtilityProbe* probe = AddProbe(go);
    UtilityScriptAsset* asset = CreateObject<UtilityScriptAsset>();
    const InstanceID ids[] = {go.GetInstanceID(), probe->GetInstanceID(), asset->GetInstanceID()};

    SetDestroyImmediateBlocked(true);
    for (Object* o : {static_cast<Object*>(&go), static_cast<Object*>(probe), static_cast<Object*>(asset)})
        DestroyObjectImmediately(o);
    SetDestroyImmediateBlocked(false);

    EXPECT_EQ(3, CountLog(kBlocked));
    for (InstanceID id : ids)
        EXPECT_TRUE(Alive(id));
    EXPECT_TRUE(Events().empty());

    DestroyObjectImmediately(asset);
    EXPECT_FALSE(Alive(ids[2]));
}

// Deletes the object and its probe without the deactivate and will-destroy steps, so only the
// deletion event appears.
TEST_F(DestroyTest, UnreferencedGameObjectIsDeletedWithoutHooks)
{
    GameObject& go = NewObject("Orphan");
    UtilityProbe* probe = AddProbe(go);
    const InstanceID goID = go.GetInstanceID();
    const InstanceID probeID = probe->GetInstanceID();
    DeleteGameObjectAndComponents(&go);
    EXPECT_FALSE(Alive(goID));
    EXPECT_FALSE(Alive(probeID));
    EXPECT_EQ(std::vector<std::string>({"Deleted Orphan"}), Events());
}

// Time and delayed-call managers are created and placed in the manager table before the delayed
// destroy. Even with a zero delay the object survives until the delayed-call pass runs, which then
// produces the full destruction sequence.
TEST_F(DestroyTest, DelayedDestructionWaitsForTheDelayedCallPass)
{
    TimeManager* time = CreateObject<TimeManager>();
    DelayedCallManager* calls = CreateObject<DelayedCallManager>();
    SetManagerInTable(kTimeManager, time);
    SetManagerInTable(kDelayedCallManager, calls);

    GameObject& go = NewObject("Later");
    AddProbe(go);
    const InstanceID id = go.GetInstanceID();
    DestroyObjectDelayed(&go, 0.0f);
    EXPECT_TRUE(Alive(id));
    calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(std::vector<std::string>({"Deactivate Later 3", "WillDestroy Later", "Deleted Later"}), Events());

    // The test-created managers are deleted here.
    DeleteObject(calls);
    DeleteObject(time);
}
