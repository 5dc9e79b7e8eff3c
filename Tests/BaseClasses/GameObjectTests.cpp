/*
 * Tests how a game object keeps its list of component entries (a class ID plus a reference) and
 * the link back from each component, and what each change tells the components, using a recorder
 * component that appends its hooks to Calls(). The fixture creates one game object per test,
 * destroys it with its components afterwards and removes any add-component hook a test installed.
 * The first group covers adding and removing, activation and destruction hooks, the active lists
 * kept per tag, the layer range, clearing state, lookups by derivation, bogus recorded class IDs,
 * the message interest mask and hide flags. The last group repairs what loading leaves behind: a
 * layer outside the range, a list with bad entries, and components naming a game object that does
 * not list them.
 */
#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ComponentOwnerRepair.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "TestSupport.h"
#include "Tests/Support/ObjectBytes.h"

using TestSupport::Calls;

namespace
{
// Each test gets a fresh game object named "Hero" and starts with an empty call record and log.
struct GameObjectTest : ::testing::Test
{
    GameObject* go = nullptr;
    void SetUp() override
    {
        go = NewGameObject("Hero");
        // Creating the game object may already record calls; clearing here keeps them out of every
        // test's expectations.
        Calls().clear();
        TestSupport::ClearLog();
    }
    void TearDown() override
    {
        if (go)
            DestroyGameObjectAndComponents(go);
        // The repair test installs a hook; resetting it keeps it from reaching later tests.
        Quarn::SetAddComponentHook(nullptr);
    }
    // Adds a recorder whose tag names it in Calls() and whose mask becomes its message interest;
    // AddComponentInternal sends the Awake and DidAdd notifications the tests expect.
    TestRecorder* AddRecorder(const char* tag, uint32_t mask = 0)
    {
        TestRecorder* r = NewComponent<TestRecorder>();
        r->tag = tag;
        r->interestMask = mask;
        go->AddComponentInternal(r);
        return r;
    }
    // Instance IDs of the game objects in an active list, in list order.
    std::vector<int> ActiveListValues(List<ListNode<GameObject>>& list)
    {
        std::vector<int> ids;
        for (auto it = list.begin(); it != list.end(); ++it)
            ids.push_back((*it)->GetInstanceID());
        return ids;
    }
};
}

TEST_F(GameObjectTest, AddingAComponentLinksBothSidesAndAnnouncesIt)
{
    // The hide flags set here are copied to each component added afterwards, as `second` shows
    // with 3.
    go->SetHideFlags(3);
    TestRecorder* first = AddRecorder("a");
    TestRecorder* second = AddRecorder("b");
    EXPECT_EQ(first->GetGameObjectPtr(), go);
    EXPECT_EQ(second->GetHideFlags(), 3);
    EXPECT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(1), kTestRecorderID);
    EXPECT_EQ(go->FindComponentIndex(second), 1);
    // Inactive game object: after-load mode 0; every component that handles it hears of the addition.
    EXPECT_EQ(Calls(), (std::vector<std::string> {"Awake a 0", "DidAdd a TestRecorder", "Awake b 0", "DidAdd a TestRecorder", "DidAdd b TestRecorder"}));

    // Removing clears the component's back link, so the test deletes the unlisted component
    // itself.
    go->RemoveComponentAtIndex(0);
    EXPECT_EQ(first->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(go->FindComponentIndex(first), -1);
    DeleteObject(first);
}

TEST_F(GameObjectTest, ActivationHooksRunInListOrderOnlyOnChange)
{
    AddRecorder("a");
    AddRecorder("b");
    Calls().clear();
    // Repeated Activate or Deactivate calls change nothing after the first, so each hook fires
    // once per component, in list order.
    go->Activate();
    go->Activate();
    go->Deactivate(0);
    go->Deactivate(0);
    EXPECT_EQ(Calls(), (std::vector<std::string> {"Awake a 8", "Awake b 8", "Deactivate a 0", "Deactivate b 0"}));
    EXPECT_FALSE(go->IsActive());

    go->Activate();
    Calls().clear();
    // Destroying an active game object first deactivates every component with mode 3 and then
    // sends WillDestroy to each.
    go->WillDestroyGameObject();
    EXPECT_EQ(Calls(), (std::vector<std::string> {"Deactivate a 3", "Deactivate b 3", "WillDestroy a", "WillDestroy b"}));
    EXPECT_TRUE(go->IsDestroying());
}

TEST_F(GameObjectTest, ComponentAddedToActiveGameObjectWakesWithActivationMode)
{
    go->Activate();
    Calls().clear();
    // Added while the game object is active, the component wakes with mode 8 and is active at
    // once.
    AddRecorder("late");
    EXPECT_EQ(Calls().front(), "Awake late 8");
    EXPECT_TRUE(go->GetComponentPtrAtIndex(0)->IsActive());
}

TEST_F(GameObjectTest, ActiveListsFollowActivationAndTag)
{
    Quarn::ActiveGameObjectLists& lists = Quarn::GetActiveGameObjectLists();
    GameObject* other = NewGameObject("Other");
    other->SetTag(5);
    other->Activate();
    go->Activate();
    EXPECT_TRUE(go->GetActiveListNode().IsInList());
    std::vector<int> untagged = ActiveListValues(lists.untagged);
    EXPECT_NE(std::find(untagged.begin(), untagged.end(), go->GetInstanceID()), untagged.end());

    // Retagging an active game object moves it from the untagged list to the end of the tagged
    // one.
    go->SetTag(5);
    std::vector<int> tagged = ActiveListValues(lists.tagged);
    ASSERT_GE(tagged.size(), 2u);
    EXPECT_EQ(tagged.back(), go->GetInstanceID());
    untagged = ActiveListValues(lists.untagged);
    EXPECT_EQ(std::find(untagged.begin(), untagged.end(), go->GetInstanceID()), untagged.end());

    // Deactivation unlinks the game object from its active list.
    go->Deactivate(0);
    EXPECT_FALSE(go->GetActiveListNode().IsInList());
    // Destroying an active game object takes it off its list.
    InstanceID otherID = other->GetInstanceID();
    DestroyGameObjectAndComponents(other);
    tagged = ActiveListValues(lists.tagged);
    EXPECT_EQ(std::find(tagged.begin(), tagged.end(), otherID), tagged.end());
    EXPECT_TRUE(lists.tagged.IsConsistent());
}

// Layers must lie in 0 to 31; a refused value logs, leaves layer 4 and sends nothing, while an
// accepted one sends exactly one call to the recorder.
TEST_F(GameObjectTest, LayerOutsideRangeIsRefusedAndKeepsTheOldLayer)
{
    AddRecorder("a");
    go->SetLayer(4);
    struct Case { int layer; uint32_t expected; bool refused; };
    const Case cases[] = {{32, 4, true}, {-1, 4, true}, {1000, 4, true}, {31, 31, false}, {0, 0, false}};
    for (const Case& c : cases)
    {
        TestSupport::ClearLog();
        Calls().clear();
        go->SetLayer(c.layer);
        EXPECT_EQ(go->GetLayer(), c.expected) << c.layer;
        EXPECT_EQ(TestSupport::LogContains("A game object can only be in one layer. The layer needs to be in the range [0...31]"), c.refused) << c.layer;
        // An accepted layer tells the components.
        EXPECT_EQ(Calls().size(), c.refused ? 0u : 1u) << c.layer;
        if (c.refused)
            go->SetLayer(4);
    }
}

TEST_F(GameObjectTest, ClearStateEmptiesTheListButLeavesTheComponents)
{
    TestRecorder* a = AddRecorder("a");
    go->SetHideFlags(5);
    // ClearState empties the list and resets hide flags but does not detach the component: it
    // still names `go` and can be looked up, so the test deletes it.
    go->ClearState();
    EXPECT_EQ(go->GetComponentCount(), 0);
    EXPECT_EQ(go->GetHideFlags(), 0);
    EXPECT_EQ(a->GetGameObjectPtr(), go);
    EXPECT_EQ(LookupObjectByInstanceID(a->GetInstanceID()), a);
    DeleteObject(a);
}

// Unattached, a component reports its class name, ignores renaming and cannot message a game
// object.
TEST_F(GameObjectTest, ComponentWithoutGameObject)
{
    TestRecorder* r = NewComponent<TestRecorder>();
    EXPECT_STREQ(r->GetName(), "TestRecorder");
    EXPECT_FALSE(r->SendMessageToGameObject(kOnLayersChanged));
    EXPECT_FALSE(r->IsActive());
    r->SetName("ignored");
    EXPECT_STREQ(r->GetName(), "TestRecorder");
    DeleteObject(r);

    TestRecorder* attached = AddRecorder("a");
    // Attached, the name belongs to the game object, so renaming the component renames `go`.
    attached->SetName("Renamed");
    EXPECT_STREQ(go->GetName(), "Renamed");
    EXPECT_STREQ(attached->GetName(), "Renamed");
    EXPECT_TRUE(attached->SendMessageToGameObject(kOnLayersChanged));
    attached->ClearState();
    EXPECT_EQ(attached->GetGameObjectPtr(), nullptr);
}

TEST_F(GameObjectTest, LookupsByClassFollowDerivation)
{
    AddRecorder("a");
    TestInherits* inherits = NewComponent<TestInherits>();
    go->AddComponentInternal(inherits);
    TestOverrides* overrides = NewComponent<TestOverrides>();
    go->AddComponentInternal(overrides);

    // Lookup returns the first entry in list order whose class derives from the requested one; the
    // recorder at index 0 is not a base handler, so `inherits` is found.
    EXPECT_EQ(go->GetComponentByClassID(kTestBaseHandlerID), inherits);
    EXPECT_EQ(go->QueryComponent<TestOverrides>(), overrides);
    EXPECT_EQ(go->CountDerivedComponents(kTestBaseHandlerID), 2);
    // Both base-handler components plus the recorder derive from Component, giving 3.
    EXPECT_EQ(go->CountDerivedComponents(CLASS_Component), 3);
    EXPECT_EQ(go->GetComponentByClassID(CLASS_Transform), nullptr);
    // A component's query goes through its game object's list.
    EXPECT_EQ(inherits->QueryComponent<TestRecorder>(), go->GetComponentPtrAtIndex(0));
}

TEST_F(GameObjectTest, RecordedIDsOutsideTheTablesNeverMatchOrDispatch)
{
    TestRecorder* r = AddRecorder("a");
    go->Activate();
    // Negative, past-the-matrix and huge IDs written into the entry must make lookups, counts and
    // message dispatch skip it.
    for (ClassID bogus : std::vector<ClassID> {-7, 200, 5000, 2000000000})
    {
        go->GetComponentContainer()[0].first = bogus;
        Calls().clear();
        EXPECT_EQ(go->GetComponentByClassID(CLASS_Component), nullptr) << bogus;
        EXPECT_EQ(go->CountDerivedComponents(CLASS_Object), 0) << bogus;
        go->SendMessage(kOnLayersChanged);
        EXPECT_TRUE(Calls().empty()) << bogus;
        EXPECT_FALSE(go->WillHandleMessage(kOnLayersChanged));
    }
    // Restoring the real ID makes the same entry match again.
    go->GetComponentContainer()[0].first = kTestRecorderID;
    EXPECT_EQ(go->GetComponentByClassID(CLASS_Component), r);
}

TEST_F(GameObjectTest, MessageInterestIsTheUnionAndChangesAreAnnounced)
{
    go->Activate();
    AddRecorder("a", 1);
    TestRecorder* b = AddRecorder("b", 4);
    // The interest is the bitwise OR of the components' masks: 1 | 4 = 5.
    EXPECT_EQ(go->GetMessageInterest(), 5u);
    Calls().clear();
    // On an active game object, removal recomputes the mask at once and announces the new value to
    // the remaining components.
    go->RemoveComponentAtIndex(1);
    EXPECT_EQ(go->GetMessageInterest(), 1u);
    EXPECT_EQ(Calls(), (std::vector<std::string> {"Interest a 1"}));
    DeleteObject(b);

    // An inactive game object leaves the mask stale until someone reads it.
    go->Deactivate(0);
    // An inactive game object only marks the mask stale; reading it recomputes 1 from the
    // remaining recorder.
    go->MarkMessageInterestDirty();
    EXPECT_EQ(go->GetMessageInterestRaw(), GameObject::kInterestStale);
    EXPECT_EQ(go->GetMessageInterest(), 1u);
}

// Changing the game object's hide flags also sets them on components that are already listed.
TEST_F(GameObjectTest, SettingHideFlagsReachesEveryComponent)
{
    TestRecorder* a = AddRecorder("a");
    TestRecorder* b = AddRecorder("b");
    go->SetHideFlags(9);
    EXPECT_EQ(a->GetHideFlags(), 9);
    EXPECT_EQ(b->GetHideFlags(), 9);
}

// --- Repair after loading.

namespace
{
// Class IDs the hook was asked to add, in request order.
std::vector<ClassID> gHookRequests;
// Installed by the repair test: records the requested class and adds a recorder tagged "added",
// returned as the new component whatever class was asked for.
Component* RecordingAddHook(GameObject& gameObject, ClassID classID)
{
    gHookRequests.push_back(classID);
    TestRecorder* r = NewComponent<TestRecorder>();
    r->tag = "added";
    gameObject.AddComponentInternal(r);
    return r;
}
}

TEST_F(GameObjectTest, LayerReadOutsideTheRangeIsKeptButInNoLayerMask)
{
    go->SetLayer(29);
    // Layer 29 sets bit 29 of the mask.
    EXPECT_EQ(go->GetLayerMask(), 1u << 29);
    std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*go);
    const UInt8 layer29[] = {29, 0, 0, 0};
    // The first four-byte run 29, 0, 0, 0 in the written bytes is taken as the layer field and
    // rewritten to 40.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(layer29), std::end(layer29));
    ASSERT_NE(at, bytes.end());
    *at = 40;

    GameObject* loaded = CreateObject<GameObject>();
    TestSupport::ReadObjectBytes(*loaded, bytes);
    // Reading keeps layer 40 as stored, yet the mask has no bit for it and reads 0.
    EXPECT_EQ(loaded->GetLayer(), 40u);
    EXPECT_EQ(loaded->GetLayerMask(), 0u);
    DeleteObject(loaded);
}

// Builds a list as a reader could leave it and checks that CheckConsistency keeps only `good`,
// re-recorded under its real class, then adds a Transform through the hook.
TEST_F(GameObjectTest, ConsistencyCheckRepairsABadLoad)
{
    TestSupport::StoreGuard guard;
    Quarn::SetAddComponentHook(&RecordingAddHook);
    gHookRequests.clear();

    GameObject* stranger = NewGameObject("Stranger");
    TestRecorder* good = NewComponent<TestRecorder>();       // ours, recorded under a wrong class ID
    TestRecorder* foreign = NewComponent<TestRecorder>();    // belongs to another game object
    TestPlainObject* notAComponent = CreateObject<TestPlainObject>();
    good->SetGameObjectInternal(go);
    foreign->SetGameObjectInternal(stranger);

    // What a reader leaves behind: unresolved references with class IDs taken from the file.
    auto entry = [](ClassID id, InstanceID target) {
        GameObject::ComponentPair p;
        p.first = id;
        p.second.SetInstanceID(target);
        return p;
    };
    GameObject::Container& list = go->GetComponentContainer();
    list.push_back(entry(CLASS_MeshFilter, 123456));                              // cannot be loaded
    list.push_back(entry(CLASS_Transform, good->GetInstanceID()));                 // wrong class recorded
    list.push_back(entry(kTestRecorderID, foreign->GetInstanceID()));              // someone else's
    list.push_back(entry(kTestRecorderID, notAComponent->GetInstanceID()));        // not a component
    list.push_back(entry(4000, 777776));                                           // loadable, yet reads as nothing
    // The store reports this ID as loadable, yet it resolves to no object, so its entry is dropped
    // too.
    guard.store.loadable.push_back(777776);

    go->CheckConsistency();

    ASSERT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), good);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(0), kTestRecorderID);
    EXPECT_EQ(static_cast<TestRecorder*>(go->GetComponentPtrAtIndex(1))->tag, "added");
    // The wrong Transform record did not count as a Transform, so one was asked for.
    EXPECT_EQ(gHookRequests, (std::vector<ClassID> {CLASS_Transform}));
    // The entry listing someone else's component is dropped, and that component is marked hidden
    // but keeps its own game object.
    EXPECT_EQ(foreign->GetHideFlags(), kHideFlagsHiddenInternal);
    EXPECT_EQ(foreign->GetGameObjectPtr(), stranger);

    // The unloadable entry's log line may carry an empty class name or MeshFilter; either is
    // accepted.
    EXPECT_TRUE(TestSupport::LogContains("Component  could not be loaded when loading game object. Cleaning up!") ||
                TestSupport::LogContains("Component MeshFilter could not be loaded when loading game object. Cleaning up!"));
    EXPECT_TRUE(TestSupport::LogContains("Failed to load component (TestRecorder)! Removing it!"));
    EXPECT_TRUE(TestSupport::LogContains("Failed to load component (TestPlainObject)! Removing it!"));
    EXPECT_TRUE(TestSupport::LogContains("Transform component could not be found on game object. Adding one!"));

    DeleteObject(notAComponent);
    DeleteObject(foreign);
    DeleteObject(stranger);
}

TEST_F(GameObjectTest, AComponentThatItsGameObjectDoesNotListIsDetachedAfterLoad)
{
    // A file may make a component name a game object (or anything else) that does not list it;
    // kept, the claim would outlive that game object as a dangling pointer.
    TestRecorder* listed = NewComponent<TestRecorder>();
    go->AddComponentInternal(listed);
    TestRecorder* claimer = NewComponent<TestRecorder>();
    claimer->SetGameObjectInternal(go);
    TestPlainObject* notAGameObject = CreateObject<TestPlainObject>();
    TestRecorder* wrongClaim = NewComponent<TestRecorder>();
    // A reference to an object of another class, as a file can make one (only its ID is looked at).
    wrongClaim->SetGameObjectInternal(reinterpret_cast<GameObject*>(notAGameObject));
    TestRecorder* loose = NewComponent<TestRecorder>();

    // A component listed by its game object or naming none keeps its owner and logs nothing; one
    // whose named owner does not list it, or is no game object at all, is detached to owner 0 with
    // a log line.
    struct Case { const char* name; TestRecorder* component; InstanceID expectedOwner; };
    const Case cases[] = {
        {"listed by its game object", listed, go->GetInstanceID()},
        {"names a game object that does not list it", claimer, 0},
        {"names an object that is no game object", wrongClaim, 0},
        {"names no game object", loose, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::ClearLog();
        DetachComponentNotListedByItsGameObject(*c.component);
        EXPECT_EQ(c.component->GetGameObjectInstanceID(), c.expectedOwner);
        const bool detached = c.component != listed && c.component != loose;
        EXPECT_EQ(TestSupport::LogContains("The TestRecorder component is not among the components of the object it names "
                                           "as its game object. Detaching it!"),
                  detached);
    }
    // Detaching changes only the components, never the list of `go`.
    EXPECT_EQ(go->GetComponentCount(), 1);

    DeleteObject(claimer);
    DeleteObject(wrongClaim);
    DeleteObject(loose);
    DeleteObject(notAGameObject);
}
