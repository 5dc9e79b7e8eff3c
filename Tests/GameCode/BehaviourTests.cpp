/*
 * Tests how Behaviours join the update, fixed update and late update behaviour managers. It covers
 * ordering by execution order, changes made in the middle of a pass, enabling rules tied to game
 * object activity, serialization of the enabled flag, and nodes unlinking when their manager dies.
 * TestBehaviour puts one list node in each manager under its executionOrder. When called, it
 * appends its label and an operation letter to gCalls, then runs onCall so a test can change
 * things from inside a pass. The fixture keeps every game object it makes for TearDown to destroy.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Support/GameObjects.h"

namespace
{
// Every call a pass makes, in order: label and operation ('U' update, 'F' fixed, 'L' late).
std::vector<std::string> gCalls;
}

// Joins the three script update lists with its own execution order.
class TestBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestBehaviour, Behaviour, 195)
public:
    TestBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
        : Super(allocator, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this)
    {
    }
    ~TestBehaviour() override = default;

    // Registers all three nodes under the current executionOrder, so changing executionOrder later
    // has no effect until the behaviour registers again. registerCalls shows tests when
    // registration is requested.
    void RegisterWithUpdateManagers() override
    {
        ++registerCalls;
        GetBehaviourManager().AddBehaviour(m_UpdateNode, executionOrder);
        GetFixedBehaviourManager().AddBehaviour(m_FixedNode, executionOrder);
        GetLateBehaviourManager().AddBehaviour(m_LateNode, executionOrder);
    }
    // Removal goes through the base class with only the node, naming no particular manager;
    // unregisterCalls counts the requests.
    void UnregisterFromUpdateManagers() override
    {
        ++unregisterCalls;
        BaseBehaviourManager::RemoveBehaviour(m_UpdateNode);
        BaseBehaviourManager::RemoveBehaviour(m_FixedNode);
        BaseBehaviourManager::RemoveBehaviour(m_LateNode);
    }

    void Update() override { Record('U'); }
    void FixedUpdate() override { Record('F'); }
    void LateUpdate() override { Record('L'); }

    std::string label;
    int executionOrder = 0;
    int registerCalls = 0;
    int unregisterCalls = 0;
    std::function<void(TestBehaviour&)> onCall;

private:
    // Logs before running onCall, so a behaviour's own call is recorded even when its callback
    // disables or destroys others.
    void Record(char op)
    {
        gCalls.push_back(label + op);
        if (onCall)
            onCall(*this);
    }

    // One node per manager, so the behaviour can sit in all three lists at once.
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
};

IMPLEMENT_CLASS(TestBehaviour)

namespace
{
class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClasses();
        CreateBehaviourManagers();
        gCalls.clear();
    }
    void TearDown() override
    {
        // Destroys game objects in reverse creation order, each together with its components.
        for (size_t i = m_Objects.size(); i-- > 0;)
            TestSupport::DestroyGameObjectAndComponents(m_Objects[i]);
    }

    // Activates the game object before adding the behaviour, so adding it registers straight away;
    // with active false nothing registers until the object is activated.
    TestBehaviour* Make(const std::string& label, int executionOrder, bool active = true)
    {
        GameObject* go = CreateObject<GameObject>();
        m_Objects.push_back(go);
        if (active)
            go->Activate();
        TestBehaviour* b = CreateObject<TestBehaviour>();
        b->label = label;
        b->executionOrder = executionOrder;
        go->AddComponentInternal(b);
        return b;
    }

    // Clears the log first so the result holds only this pass's calls.
    static std::vector<std::string> Pass(BaseBehaviourManager& manager)
    {
        gCalls.clear();
        manager.Update();
        return gCalls;
    }

    std::vector<GameObject*> m_Objects;
};

typedef std::vector<std::string> Calls;

// Buckets run from -5 through 0 to 7, and b and d, both at -5, run in the order they were made;
// all three managers keep the same order.
TEST_F(BehaviourTest, BucketsRunInAscendingExecutionOrderAndFirstComeFirstCalled)
{
    Make("a", 7);
    Make("b", -5);
    Make("c", 0);
    Make("d", -5);
    EXPECT_EQ(Pass(GetBehaviourManager()), (Calls {"bU", "dU", "cU", "aU"}));
    EXPECT_EQ(Pass(GetFixedBehaviourManager()), (Calls {"bF", "dF", "cF", "aF"}));
    EXPECT_EQ(Pass(GetLateBehaviourManager()), (Calls {"bL", "dL", "cL", "aL"}));
}

// a disables b, later in its bucket, and c, in a later bucket. Neither runs in that pass, and both
// stay disabled in the next.
TEST_F(BehaviourTest, BehaviourDisabledLaterInTheSamePassIsNotCalled)
{
    TestBehaviour* a = Make("a", 0);
    TestBehaviour* b = Make("b", 0);
    TestBehaviour* c = Make("c", 3);
    a->onCall = [&](TestBehaviour&) {
        b->SetEnabled(false);
        c->SetEnabled(false);
    };
    EXPECT_EQ(Pass(GetBehaviourManager()), (Calls {"aU"}));
    a->onCall = nullptr;
    EXPECT_EQ(Pass(GetBehaviourManager()), (Calls {"aU"}));
}

// Removing and deleting b while a runs drops b before its turn.
TEST_F(BehaviourTest, BehaviourDestroyedDuringThePassIsNotCalled)
{
    TestBehaviour* a = Make("a", 0);
    Make("b", 0);
    GameObject* bObject = m_Objects.back();
    a->onCall = [&](TestBehaviour&) {
        Component* b = bObject->GetComponentPtrAtIndex(0);
        bObject->RemoveComponentAtIndex(0);
        DeleteObject(b);
    };
    EXPECT_EQ(Pass(GetBehaviourManager()), (Calls {"aU"}));
}

// Re-enabling registers a again, appended to bucket 0 behind b and c. onCall clears itself so this
// happens only once.
TEST_F(BehaviourTest, ReEnabledBehaviourMovesToTheBackOfItsBucket)
{
    TestBehaviour* a = Make("a", 0);
    Make("b", 0);
    Make("c", 0);
    a->onCall = [](TestBehaviour& self) {
        self.onCall = nullptr;
        self.SetEnabled(false);
        self.SetEnabled(true);
    };
    // Called once in this pass, then after the others from the next pass on.
    EXPECT_EQ(Pass(GetBehaviourManager()), (Calls {"aU", "bU", "cU"}));
    EXPECT_EQ(Pass(GetBehaviourManager()), (Calls {"bU", "cU", "aU"}));
}

// The new behaviour at order 5, in a bucket that did not exist before, is not reached in this
// pass; the next pass runs it after a.
TEST_F(BehaviourTest, BehaviourAddedDuringAPassRunsFromTheNextPass)
{
    TestBehaviour* a = Make("a", 0);
    TestBehaviour* late = nullptr;
    a->onCall = [&](TestBehaviour& self) {
        self.onCall = nullptr;
        late = Make("n", 5); // a bucket created during the pass
    };
    EXPECT_EQ(Pass(GetBehaviourManager()), (Calls {"aU"}));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(Pass(GetBehaviourManager()), (Calls {"aU", "nU"}));
}

// Only a change of the enabled value registers or unregisters, so the repeated true and the
// repeated false each do nothing.
TEST_F(BehaviourTest, SettingTheSameEnabledValueRegistersNothing)
{
    TestBehaviour* a = Make("a", 0);
    ASSERT_EQ(a->registerCalls, 1);
    a->SetEnabled(true);
    EXPECT_EQ(a->registerCalls, 1);
    EXPECT_EQ(a->unregisterCalls, 0);
    a->SetEnabled(false);
    a->SetEnabled(false);
    EXPECT_EQ(a->unregisterCalls, 1);
    EXPECT_FALSE(a->IsAddedToManager());
}

// On an inactive object, SetEnabled only stores the flag. Activation registers the enabled
// behaviour, and deactivation unregisters it while keeping it enabled.
TEST_F(BehaviourTest, BehaviourOnInactiveGameObjectJoinsOnlyWhenActivated)
{
    TestBehaviour* a = Make("a", 0, false);
    EXPECT_FALSE(a->IsAddedToManager());
    a->SetEnabled(false);
    EXPECT_FALSE(a->GetEnabled());
    a->SetEnabled(true);
    EXPECT_EQ(a->registerCalls, 0);
    EXPECT_TRUE(Pass(GetBehaviourManager()).empty());

    m_Objects.back()->Activate();
    EXPECT_TRUE(a->IsAddedToManager());
    EXPECT_EQ(Pass(GetBehaviourManager()), (Calls {"aU"}));

    m_Objects.back()->Deactivate();
    EXPECT_FALSE(a->IsAddedToManager());
    EXPECT_TRUE(a->GetEnabled());
    EXPECT_TRUE(Pass(GetBehaviourManager()).empty());
}

// The behaviour's nodes go only into the update, fixed and late behaviour managers, so a
// GetUpdateManager pass finds nothing of it.
TEST_F(BehaviourTest, UpdateManagerPassWithEmptyListsCallsNothing)
{
    Make("a", 0);
    EXPECT_TRUE(Pass(GetUpdateManager()).empty());
}
// The type tree has m_GameObject then m_Enabled, the flag stored as a single UInt8 byte whose
// field carries the alignment flag.
TEST_F(BehaviourTest, EnabledIsSerializedAsOneAlignedByteAfterTheComponent)
{
    TestBehaviour* a = Make("a", 0, false);
    TypeDescription root;
    GenerateTypeDescription(*a, root, 0);
    ASSERT_EQ(root.m_Children.size(), 2u);
    EXPECT_EQ(root.m_Children.front().m_Name, "m_GameObject");
    const TypeDescription& enabled = root.m_Children.back();
    EXPECT_EQ(enabled.m_Name, "m_Enabled");
    EXPECT_EQ(enabled.m_Type, "UInt8");
    EXPECT_EQ(enabled.m_ByteSize, 1);
    // The alignment after the byte is recorded on the field itself.
    EXPECT_EQ(enabled.m_MetaFlag, 0x101u | kAlignBytesFlag);

    a->SetEnabled(false);
    std::vector<UInt8> bytes;
    {
        MemoryCacher cache(bytes, 0);
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(cache);
        a->VirtualRedirectTransfer(transfer);
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    // The game-object reference (two 32-bit words), the byte, then padding to 4.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[8], 0);

    bytes[8] = 7; // any non-zero byte reads as enabled
    {
        MemoryCacher cache(bytes, (UInt32)bytes.size());
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        a->VirtualRedirectTransfer(transfer);
        // Reading consumes the padding too, ending at byte 12.
        EXPECT_EQ(transfer.GetCachedReader().End(), 12u);
    }
    // The loaded byte becomes the enabled flag here, and it reads as enabled, yet nothing
    // registers.
    a->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(a->GetEnabled());
    EXPECT_FALSE(a->IsAddedToManager()); // its game object is inactive
}
} // namespace

// A behaviour may outlive its manager (engine shut-down): its nodes must not point into freed lists.
TEST(BehaviourManagerLifetime, DestroyedManagerLeavesEveryNodeUnlinked)
{
    // Nodes with a null owner, in two buckets of a manager that goes out of scope at the closing
    // brace; its destruction must unlink each of them.
    BehaviourListNode first(nullptr), second(nullptr), other(nullptr);
    {
        BehaviourManager manager;
        manager.AddBehaviour(first, 0);
        manager.AddBehaviour(second, 0);
        manager.AddBehaviour(other, 7);
        ASSERT_TRUE(first.IsInList() && second.IsInList() && other.IsInList());
    }
    EXPECT_FALSE(first.IsInList());
    EXPECT_FALSE(second.IsInList());
    EXPECT_FALSE(other.IsInList());
}
