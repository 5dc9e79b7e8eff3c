/*
 * Tests the message system. The built-in message identifiers are numbered by sorting their names,
 * and the MessageHandler maps each ID to its name and parameter class. A GameObject dispatches a
 * message to every component whose class handles it. The MessageTest fixture creates an active
 * game object, clears the recorded calls and the log, and provides Add to attach components.
 * Components record what they receive in Calls(), which tests compare with expected sequences.
 * Handler lookup follows class inheritance, payload kinds are checked against the message, and a
 * send tolerates components being added or removed while it runs.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "TestSupport.h"

using TestSupport::Calls;

TEST(Messages, BuiltinMessagesAreNumberedByTheByteOrderOfTheirNames)
{
    // Byte order puts kForceRecreateCollider at 0 because F precedes O, and puts kOnDidModifyMesh
    // (12) before kOnDidModifyMeshBounds (13) because a prefix sorts first.
    const std::pair<const MessageIdentifier*, int> expected[] = {
        {&kForceRecreateCollider, 0}, {&kOnApplicationFocus, 1}, {&kOnApplicationPause, 2}, {&kOnApplicationQuit, 3},
        {&kOnBecameInvisible, 4}, {&kOnBecameVisible, 5}, {&kOnCollisionEnter, 6}, {&kOnCollisionExit, 7},
        {&kOnCollisionStay, 8}, {&kOnConnectedToServer, 9}, {&kOnControllerColliderHit, 10}, {&kOnDidAddComponent, 11},
        {&kOnDidModifyMesh, 12}, {&kOnDidModifyMeshBounds, 13}, {&kOnDidModifyMeshDelete, 14}, {&kOnDidModifyMeshValidity, 15},
        {&kOnDisconnectedFromMasterServer, 16}, {&kOnDisconnectedFromServer, 17}, {&kOnFailedToConnect, 18},
        {&kOnFailedToConnectToMasterServer, 19}, {&kOnJointBreak, 20}, {&kOnLayersChanged, 21}, {&kOnLevelWasLoaded, 22},
        {&kOnMasterServerEvent, 23}, {&kOnParticleCollision, 24}, {&kOnPlayerConnected, 25}, {&kOnPlayerDisconnected, 26},
        {&kOnPostRender, 27}, {&kOnPreCull, 28}, {&kOnPreRender, 29}, {&kOnServerInitialized, 30}, {&kOnTerrainChanged, 31},
        {&kOnTransformChanged, 32}, {&kOnTriggerEnter, 33}, {&kOnTriggerExit, 34}, {&kOnTriggerStay, 35},
        {&kOnWillRenderObject, 36}, {&kSetLightmapIndex, 37}, {&kShiftLightmapIndex, 38},
    };
    const MessageHandler& handler = GetMessageHandler();
    // Adding a built-in message shifts every ID after it in name order, so this count and the
    // table above must change together.
    EXPECT_EQ(handler.GetMessageCount(), 39);
    for (const auto& e : expected)
    {
        // Each ID must round-trip: from ID to name, from ID to parameter class, and from name back
        // to ID.
        EXPECT_EQ(e.first->messageID, e.second) << e.first->messageName;
        EXPECT_STREQ(handler.GetMessageName(e.second), e.first->messageName);
        EXPECT_EQ(handler.GetMessageParameterClass(e.second), e.first->parameterClassId);
        EXPECT_EQ(handler.MessageIDFromName(e.first->messageName), e.second);
    }
    // OnDestroyedComponent is not a built-in message, so looking up its name returns -1.
    EXPECT_EQ(handler.MessageIDFromName("OnDestroyedComponent"), -1);
    // ID 16 is kOnDisconnectedFromMasterServer, and its script-side parameter name is checked
    // here.
    EXPECT_EQ(handler.GetMessageIdentifier(16).scriptParamName, std::string("NetworkDisconnection"));
    EXPECT_STREQ(handler.GetMessageName(39), "");
}

TEST(Messages, ConflictingDefinitionsKeepTheFirstAndAreReported)
{
    // Numbering twice is harmless; a second definition of a name is compared with the first.
    static MessageIdentifier duplicate("OnLayersChanged", MessageIdentifier::kSendToScripts, kPayloadInt);
    auto& all = MessageIdentifier::GetRegisteredMessages();
    // The registry is a shared mutable list, so the duplicate is inserted only if it is not
    // already there, for example when tests are repeated.
    if (std::find(all.begin(), all.end(), &duplicate) == all.end())
        all.push_back(&duplicate);
    TestSupport::ClearLog();
    // Registering again compares the duplicate with the first OnLayersChanged, and both its
    // parameter kind and its options conflict, so two messages are logged.
    RegisterBuiltinMessages();
    EXPECT_TRUE(TestSupport::LogContains("There are conflicting definitions of the message: OnLayersChanged. The parameter of one message has to be the same across all definitions of that message."));
    EXPECT_TRUE(TestSupport::LogContains("There are conflicting options of the message: OnLayersChanged"));
    EXPECT_EQ(duplicate.messageID, kOnLayersChanged.messageID);
    // The duplicate receives the same ID, and the handler keeps the parameter class from the first
    // definition.
    EXPECT_EQ(GetMessageHandler().GetMessageParameterClass(kOnLayersChanged.messageID), 0);
    // Take it out again so the rest of the binary sees the built-in set only.
    all.erase(std::find(all.begin(), all.end(), &duplicate));
    // Registering once more restores the numbering without the duplicate.
    RegisterBuiltinMessages();
}

namespace
{
struct MessageTest : ::testing::Test
{
    GameObject* go = nullptr;
    void SetUp() override
    {
        go = NewGameObject();
        go->Activate();
        // Calls and the log are cleared after the game object is created, so they record only what
        // each test does.
        Calls().clear();
        TestSupport::ClearLog();
    }
    void TearDown() override { DestroyGameObjectAndComponents(go); }
    template<class T> T* Add()
    {
        T* c = NewComponent<T>();
        // Attaching with AddComponentInternal ties the component to go, so TearDown destroys it
        // together with go.
        go->AddComponentInternal(c);
        return c;
    }
};
}

TEST_F(MessageTest, HandlersAreInheritedAndOverridden)
{
    Add<TestBaseHandler>();
    Add<TestInherits>();
    Add<TestOverrides>();
    // Cleared again so that only the send's calls are compared.
    Calls().clear();
    go->SendMessage(kOnLayersChanged);
    // TestInherits has no handler of its own and runs its base's handler, tagged with its own
    // class name; TestOverrides runs its own handler in place of the base's.
    EXPECT_EQ(Calls(), (std::vector<std::string> {"BaseHandler TestBaseHandler", "BaseHandler TestInherits", "OwnHandler TestOverrides"}));
}

TEST_F(MessageTest, ClassWideHandlerTakesScriptMessagesOnly)
{
    TestScriptLike* script = Add<TestScriptLike>();
    Calls().clear();
    go->SendMessage(kOnApplicationQuit);
    go->SendMessage(kOnApplicationPause, MessagePayload::FromBool(true));
    go->SendMessage(kOnTransformChanged, MessagePayload::FromInt(1));
    go->SendMessage(kOnLayersChanged);
    // Only script messages reach the class-wide handler: OnApplicationQuit and OnApplicationPause
    // do, while OnTransformChanged and OnLayersChanged do not.
    EXPECT_EQ(Calls(), (std::vector<std::string> {"Script OnApplicationQuit", "Script OnApplicationPause"}));

    EXPECT_TRUE(go->WillHandleMessage(kOnApplicationQuit));
    EXPECT_FALSE(go->WillHandleMessage(kOnTransformChanged));
    // Turning off the script's accepts flag makes WillHandleMessage refuse even a script message.
    script->accepts = false;
    EXPECT_FALSE(go->WillHandleMessage(kOnApplicationQuit));
}

TEST_F(MessageTest, HandlerWithAMismatchedKindIsReportedAtStartUpAndNeverCalled)
{
    // The mismatch is found when handlers are registered at start-up, so it is read from the
    // start-up log and not from the log cleared in SetUp.
    EXPECT_TRUE(TestSupport::StartupLogContains(
        "The message: OnCollisionEnter in the class with classID: 195 uses a parameter type that is different from the message's parameter type: 100000 != 100004."));
    Add<TestMismatch>();
    Calls().clear();
    int collisionRecord = 0;
    go->SendMessage(kOnCollisionEnter, MessagePayload::FromPointer(kPayloadCollision, &collisionRecord));
    // The mismatched handler is never registered, so neither the send nor WillHandleMessage finds
    // it.
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(go->WillHandleMessage(kOnCollisionEnter));
}

TEST_F(MessageTest, PayloadOfTheWrongKindIsRefusedWithAnError)
{
    Add<TestScriptLike>();
    Calls().clear();
    // OnApplicationPause was sent with FromBool earlier; an int payload is refused before any
    // handler runs, and the error names the message.
    go->SendMessage(kOnApplicationPause, MessagePayload::FromInt(1));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(TestSupport::LogContains("OnApplicationPause"));
}

TEST_F(MessageTest, SendingToComponentsThatDoNotHandleItCallsNothing)
{
    Add<TestInherits>();
    Calls().clear();
    // TestInherits handles neither of these messages, so nothing is recorded.
    go->SendMessage(kOnTransformChanged, MessagePayload::FromInt(1));
    go->SendMessage(kOnDidModifyMesh);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(go->WillHandleMessage(kOnDidModifyMesh));
}

TEST_F(MessageTest, ComponentsAddedOrRemovedDuringASendFollowTheirIndex)
{
    TestRecorder* first = Add<TestRecorder>();
    first->tag = "first";
    TestRecorder* second = Add<TestRecorder>();
    second->tag = "second";
    TestRecorder* third = Add<TestRecorder>();
    third->tag = "third";

    // The first handler removes the second component and appends a new one.
    static GameObject* target;
    // Statics let the handler, which captures nothing, reach the game object and keep the removed
    // component so it can be deleted at the end.
    static TestRecorder* removed;
    target = go;
    first->onLayersChanged = [](TestRecorder& self) {
        // Index 1 holds second at this point; looking it up again gives the index to remove.
        int index = target->FindComponentIndex(target->GetComponentPtrAtIndex(1));
        removed = static_cast<TestRecorder*>(target->GetComponentPtrAtIndex(index));
        // Removing index 1 slides third down into that index while the dispatch is still at index
        // 0.
        target->RemoveComponentAtIndex(index);
        TestRecorder* late = NewComponent<TestRecorder>();
        late->tag = "late";
        target->AddComponentInternal(late);
        // Clearing its own hook means any later call to first only records, without removing or
        // appending again.
        self.onLayersChanged = nullptr;
    };
    Calls().clear();
    go->SendMessage(kOnLayersChanged);

    std::vector<std::string> layers;
    for (const std::string& c : Calls())
        if (c.rfind("Layers ", 0) == 0)
            layers.push_back(c);
    // "second" moved out of the list; "third" slid into its index and was reached; "late" too.
    EXPECT_EQ(layers, (std::vector<std::string> {"Layers first", "Layers third", "Layers late"}));
    // removed is no longer attached to go, so TearDown will not destroy it and the test deletes it
    // here.
    DeleteObject(removed);
}

TEST_F(MessageTest, ObjectSendReachesOneObjectByItsClass)
{
    TestOverrides* c = Add<TestOverrides>();
    Calls().clear();
    // Sending to the component itself runs only that object's handler, chosen by its class.
    c->SendMessageAny(kOnLayersChanged, MessagePayload());
    go->SendMessageAny(kOnLayersChanged, MessagePayload());  // game objects have no handler of their own
    EXPECT_EQ(Calls(), (std::vector<std::string> {"OwnHandler TestOverrides"}));
}

TEST(MessagePayload, CarriesPointerWideValuesAndFloatBits)
{
    int record = 0;
    MessagePayload p = MessagePayload::FromPointer(kPayloadCollision, &record);
    EXPECT_EQ(p.GetPointer<int>(), &record);
    EXPECT_EQ(MessagePayload::FromFloat(-2.5f).GetFloat(), -2.5f);
    // value holds the raw float bits; 0x3f800000 is 1.0f in IEEE 754 single precision.
    EXPECT_EQ(MessagePayload::FromFloat(1.0f).value, 0x3f800000);
    EXPECT_EQ(MessagePayload::FromInt(-7).GetInt(), -7);
    EXPECT_TRUE(MessagePayload::FromBool(true).GetBool());
    // value is pointer-sized, so FromPointer can store a full address in it.
    static_assert(sizeof(MessagePayload().value) == sizeof(void*));
}
