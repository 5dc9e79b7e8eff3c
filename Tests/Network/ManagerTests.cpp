/*
 * Runs a real NetworkManager as a server inside the test process. Its clients are bare kit peers,
 * so they can send well-formed or malformed bytes, and the tests check what the manager applies,
 * refuses and logs. SetUp registers the manager and starts the server on a free port, and Join
 * brings each client through the connect and the client-init request. Nothing runs by itself:
 * Exchange, RunUntil and Settle call NetworkUpdate in a loop, so every effect a test checks
 * happens while one of them is running. Log lines are collected by LogCapture objects scoped to
 * the part of a test that reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Tests/Network/KitTestSupport.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/LogCapture.h"

using NetworkKit::Address;
using NetworkKit::BitStream;
using NetworkKit::Peer;

namespace
{
// Takes one copy of the captured messages. A line only has to contain the text, not equal it.
bool AnyMessageContains(const TestSupport::LogCapture& log, const std::string& text)
{
    const auto messages = log.Messages();
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

// A server manager in its slot, and clients that are bare kit peers: they can send anything.
class NetworkServerTest : public ::testing::Test
{
protected:
    // The engine classes are set up before the manager object is created. The manager is then
    // placed in the manager table so that code looking it up finds this instance. InitializeServer
    // returns 0 on success.
    void SetUp() override
    {
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        manager = CreateObject<NetworkManager>();
        SetManagerInTable(kNetworkManager, manager);
        manager->SetDebugLevel(1);
        ASSERT_EQ(manager->InitializeServer(8, 0), 0);
        // The address clients send to: loopback with the port the manager bound.
        server = Loopback(manager->GetOwnPort());
    }
    void TearDown() override
    {
        // The client peers are released first, then every object and manager, so the next test
        // starts from an empty engine.
        clients.clear();
        TestSupport::DeleteAllObjectsAndManagers();
    }

    // Runs the manager's frames while waiting on the client for a packet with one of the ids.
    ReceivedPacket Exchange(Peer& client, std::initializer_list<int> ids, unsigned timeoutMs = 5000)
    {
        const uint64_t deadline = NetworkKit::GetTimeMs() + timeoutMs;
        while (NetworkKit::GetTimeMs() < deadline)
        {
            // Only NetworkUpdate lets the server answer. Without it the client would wait out the
            // whole deadline.
            manager->NetworkUpdate();
            while (NetworkKit::Packet* packet = client.Receive(true))
            {
                // Packets with other ids are dropped, not put back, so a later Exchange cannot see
                // them.
                ReceivedPacket result {packet->bytes[0], packet->address, packet->bytes};
                client.DeallocatePacket(packet);
                for (int id : ids)
                    if (id == result.id)
                        return result;
            }
            NetworkKit::SleepMs(1);
        }
        // The empty result has id -1, which fails every caller's id comparison.
        return {};
    }
    // Frames until the condition holds (or the time is up).
    bool RunUntil(const std::function<bool()>& condition, unsigned timeoutMs = 5000)
    {
        const uint64_t deadline = NetworkKit::GetTimeMs() + timeoutMs;
        while (NetworkKit::GetTimeMs() < deadline)
        {
            manager->NetworkUpdate();
            // The clients are pumped too, so their sends and acknowledgements keep flowing while
            // the condition is polled.
            for (auto& client : clients)
                client->Pump();
            if (condition())
                return true;
            NetworkKit::SleepMs(1);
        }
        return false;
    }
    // A client that connected and asked to join; its 129 is returned in `init`.
    Peer& Join(ReceivedPacket* init = nullptr)
    {
        // Held by unique_ptr, so references returned by earlier Join calls stay valid when the
        // vector reallocates.
        clients.push_back(std::make_unique<Peer>());
        Peer& client = *clients.back();
        EXPECT_TRUE(client.Startup(1, 0));
        EXPECT_TRUE(client.Connect("127.0.0.1", server.port, nullptr, 0));
        // These checks are EXPECTs, so a failed join is reported but the test goes on with the
        // client as it is.
        EXPECT_EQ(Exchange(client, {NetworkKit::kIDConnectionAccepted}).id, NetworkKit::kIDConnectionAccepted);
        // The late joiner in the buffered-call test sends the same five bytes by hand.
        const uint8_t request[5] = {NetworkManager::kRequestClientInit, 0, 0, 0, 1};
        EXPECT_TRUE(client.Send(request, 5, 1, NetworkKit::kReliableOrdered, 0, server, false));
        const ReceivedPacket reply = Exchange(client, {NetworkManager::kClientInit});
        EXPECT_EQ(reply.id, NetworkManager::kClientInit);
        if (init)
            *init = reply;
        return client;
    }
    void SendRaw(Peer& client, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(client.Send(bytes.data(), bytes.size(), 1, NetworkKit::kReliableOrdered, 0, server, false));
    }
    // Gives the manager time to take what was sent.
    void Settle(unsigned ms = 60)
    {
        // The condition is never true, so this simply runs frames for ms milliseconds.
        RunUntil([] { return false; }, ms);
    }
    NetworkView& ViewWithTransform(const char* name)
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform(name);
        // The view observes the object's Transform, so state messages for this view carry
        // position, rotation and scale.
        auto* view = static_cast<NetworkView*>(AddComponent(go, ClassID(NetworkView)));
        EXPECT_NE(view, nullptr);
        view->SetObserved(go.QueryComponent<Transform>());
        return *view;
    }
    // 27, time, 128, the view ID, then a transform's ten floats in the delta form against nothing.
    static std::vector<uint8_t> InitialStateMessage(const NetworkViewID& id, const Vector3f& position, Quaternionf rotation = Quaternionf(0, 0, 0, 1))
    {
        BitStream message;
        // One id byte plus eight time bytes puts the state kind at byte 9. The stateID helper in
        // the last test reads it there.
        message.WriteUInt8(27);
        message.WriteUInt64(NetworkKit::GetTimeMs());
        message.WriteUInt8(NetworkManager::kStateInitial);
        id.Write(message);
        // An empty previous state means nothing can be compared against, so every value is written
        // in full. next receives what the packer records for a following delta.
        static const std::vector<uint8_t> kNothing;
        std::vector<uint8_t> next;
        StatePacker packer(message, false, &kNothing, &next);
        Vector3f p = position, s(1, 1, 1);
        packer.Serialize(p, 1e-5f);
        packer.Serialize(rotation, 1e-4f);
        packer.Serialize(s, 1e-5f);
        return std::vector<uint8_t>(message.GetData(), message.GetData() + message.GetNumberOfBytesUsed());
    }
    // The argument bits of a script RPC: view ID, 3 mode bits, then the arguments.
    static BitStream CallBits(const NetworkViewID& id, int mode)
    {
        BitStream bits;
        id.Write(bits);
        // The mode must fit in 3 bits. kRPCAll | kRPCBuffered is passed as a single value.
        bits.WriteUIntBits(uint32_t(mode), 3);
        bits.WriteInt32(42);
        return bits;
    }

    NetworkManager* manager = nullptr;
    Address server;
    std::vector<std::unique_ptr<Peer>> clients;
};
} // namespace

// The client-init payload is five int32 fields and then two uint32 batch numbers, with nothing
// after them. Batch n covers IDs n*50 to n*50+49. For example, second*50+49 is the last ID of the
// second batch and is still credited to player 1.
TEST_F(NetworkServerTest, AJoiningClientGetsItsIDAndTwoBatches)
{
    ReceivedPacket init;
    Join(&init);
    BitStream reader(init.bytes.data(), init.bytes.size(), false);
    int32_t version, serverID, playerID, batchSize, batchCount;
    uint32_t first, second;
    ASSERT_TRUE(reader.IgnoreBits(8) && reader.ReadInt32(&version) && reader.ReadInt32(&serverID) && reader.ReadInt32(&playerID) &&
                reader.ReadInt32(&batchSize) && reader.ReadInt32(&batchCount) && reader.ReadUInt32(&first) && reader.ReadUInt32(&second));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(serverID, 0);
    EXPECT_EQ(playerID, 1);
    EXPECT_EQ(batchSize, 50);
    EXPECT_EQ(batchCount, 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(reader.GetNumberOfUnreadBits(), 0u);
    // Its batches are its own: the server credits their IDs to player 1.
    EXPECT_EQ(manager->FindOwner(NetworkViewID::Allocated(first * 50 + 3)), 1);
    EXPECT_EQ(manager->FindOwner(NetworkViewID::Allocated(second * 50 + 49)), 1);
    ASSERT_EQ(manager->GetPlayers().size(), 1u);
    // The first player takes slot 0.
    EXPECT_EQ(manager->GetPlayers()[0].slot, 0);
}

// Three players fill slots 0, 1 and 2. Once the middle one leaves, the next joiner gets slot 1,
// the lowest free one, but player ID 4: slots are reused while player IDs are not.
TEST_F(NetworkServerTest, APlayerSlotIsReusedLowestFirst)
{
    Join();
    Peer& second = Join();
    Join();
    second.Shutdown(100);
    // Waits until the manager itself has noticed the disconnection. Joining before that would find
    // no free slot below 3.
    ASSERT_TRUE(RunUntil([&] { return manager->GetPlayers().size() == 2; }));
    ReceivedPacket init;
    Join(&init);
    ASSERT_EQ(manager->GetPlayers().size(), 3u);
    EXPECT_EQ(manager->GetPlayers().back().playerID, 4);
    EXPECT_EQ(manager->GetPlayers().back().slot, 1);
}

TEST_F(NetworkServerTest, HostilePacketsAreLoggedAndDropped)
{
    Peer& client = Join();
    // The malformed NAT notices below must reach the manager's checks: from a plain peer the kit
    // would drop them before (see the hostile-peer tests).
    manager->GetPeer().TrustNoticesFrom(Loopback(client.GetOwnAddress().port));
    NetworkView& view = ViewWithTransform("Board");
    const NetworkViewID sceneID = view.GetViewID();
    // A scene ID belongs to the server, so a state for it sent by the client must be refused.
    ASSERT_TRUE(sceneID.IsSceneID());

    // A request to remove player 2's buffered calls, sent by player 1.
    BitStream removeOther;
    removeOther.WriteUInt8(NetworkManager::kRemoveRPCs);
    removeOther.WriteInt32(2);
    NetworkViewID().Write(removeOther);
    removeOther.WriteUInt32(0xFFFFFFFFu);
    // A client-init message, which the server sends to clients and must not accept from one.
    BitStream hugeInit;
    hugeInit.WriteUInt8(NetworkManager::kClientInit);
    for (int32_t v : {1, 0, 9, 50, 100000})
        hugeInit.WriteInt32(v);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"69 without its target", {69}, "Unhandled message 69 from"},
        {"71 cut short", {71, 1, 2, 3}, "Unhandled message 71 from"},
        {"73 without its bit", {73}, "Unhandled message 73 from"},
        {"74 without its flag", {74}, "Unhandled message 74 from"},
        {"time stamp cut short", {27, 0, 0, 0}, "Unhandled message 27 from"},
        {"135 without a proxy", {135, 1, 2, 3, 4, 5, 6, 131, 0}, "Unhandled message 135 from"},
        {"136 not from the proxy", {136, 0, 0, 0, 1, 0, 5}, "Unhandled message 136 from"},
        {"129 sent to a server", std::vector<uint8_t>(hugeInit.GetData(), hugeInit.GetData() + hugeInit.GetNumberOfBytesUsed()),
         "Unhandled message 129 from"},
        {"130 for another player", std::vector<uint8_t>(removeOther.GetData(), removeOther.GetData() + removeOther.GetNumberOfBytesUsed()),
         "a client may only remove its own calls"},
        {"state of a view the server owns", InitialStateMessage(sceneID, Vector3f(5, 5, 5)), "the sender does not own the view"},
        {"unknown id", {200}, "Unhandled message 200 from"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so a line logged for an earlier case cannot satisfy a
        // later one.
        TestSupport::LogCapture log;
        SendRaw(client, c.bytes);
        ASSERT_TRUE(RunUntil([&] { return AnyMessageContains(log, c.logged); }, 2000)) << c.what;
    }
    // The server's view is still at the origin: the state sent for it was not applied.
    EXPECT_EQ(view.GetGameObject().QueryComponent<Transform>()->GetLocalPosition(), Vector3f(0, 0, 0));
    // No malformed packet got the sending player dropped.
    EXPECT_EQ(manager->GetPlayers().size(), 1u);

    // A connection notice sent as data never reaches the manager: the player stays.
    TestSupport::LogCapture log;
    SendRaw(client, {19});
    // There is nothing positive to wait for, so the check that nothing happened comes after a
    // fixed stretch of frames.
    Settle();
    EXPECT_EQ(manager->GetPlayers().size(), 1u);
    EXPECT_FALSE(AnyMessageContains(log, "has disconnected"));
}

// States for a view the client owns are applied only when the message is whole and its rotation is
// valid. The cases run in order and each expects the position left by the previous one.
TEST_F(NetworkServerTest, StateIsAppliedOnlyFromTheOwnerAndOnlyWhenWhole)
{
    ReceivedPacket init;
    Peer& client = Join(&init);
    NetworkView& view = ViewWithTransform("Ball");
    Transform& transform = *view.GetGameObject().QueryComponent<Transform>();
    // The client's first batch: its IDs are the client's to speak for.
    BitStream reader(init.bytes.data(), init.bytes.size(), false);
    uint32_t batch = 0;
    // Skips the id byte and the five int32 fields to reach the first batch number.
    reader.IgnoreBits(8 + 5 * 32);
    reader.ReadUInt32(&batch);
    // batch * 50 + 1 lies inside the client's first batch.
    const NetworkViewID owned = NetworkViewID::Allocated(batch * 50 + 1);
    // The view now carries the client's ID, which is what lets the client's states through.
    manager->AssignViewID(view, owned);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        Vector3f expected;
    };
    std::vector<uint8_t> cut = InitialStateMessage(owned, Vector3f(9, 9, 9));
    // Removing the last 6 bytes makes the message end partway through its serialized values.
    cut.resize(cut.size() - 6);
    const Case cases[] = {
        {"whole state", InitialStateMessage(owned, Vector3f(1, 2, 3)), Vector3f(1, 2, 3)},
        {"cut short", cut, Vector3f(1, 2, 3)},
        {"zero rotation", InitialStateMessage(owned, Vector3f(4, 4, 4), Quaternionf(0, 0, 0, 0)), Vector3f(1, 2, 3)},
        {"moved again", InitialStateMessage(owned, Vector3f(-1, 0, 2)), Vector3f(-1, 0, 2)},
    };
    for (const Case& c : cases)
    {
        SendRaw(client, c.bytes);
        Settle(100);
        EXPECT_EQ(transform.GetLocalPosition(), c.expected) << c.what;
        // The rotation stays the identity throughout, including after the case with the zero
        // quaternion is refused.
        EXPECT_EQ(transform.GetLocalRotation(), Quaternionf(0, 0, 0, 1)) << c.what;
    }
}

TEST_F(NetworkServerTest, ABufferedCallFloodIsCappedInBytes)
{
    // Few calls, each carrying 2000 argument bytes: the count cap never bites, the byte cap does.
    Peer& caller = Join();
    NetworkView& view = ViewWithTransform("Table");
    manager->RegisterRPCName("Score");
    // The buffer size of one call with 2000 argument bytes. The cap of 3.5 calls fits three: a
    // fourth would reach 4 * oneCall, which is over the cap. Of the six calls, three are therefore
    // refused and three kept.
    const size_t oneCall = NetworkManager::BufferedCallBytes("Score", 2000);
    manager->SetMaxBufferedBytesPerPlayer(3 * oneCall + oneCall / 2);
    TestSupport::LogCapture log;
    for (int i = 0; i < 6; ++i)
    {
        BitStream bits = CallBits(view.GetViewID(), NetworkManager::kRPCAll | NetworkManager::kRPCBuffered);
        // Pads the argument bits to exactly 2000 bytes, the size BufferedCallBytes was asked
        // about. Each call gets its own fill byte.
        const std::vector<uint8_t> padding(2000 - bits.GetNumberOfBytesUsed(), uint8_t(i));
        bits.WriteBytes(padding.data(), padding.size());
        ASSERT_TRUE(caller.CallRemote("Score", bits.GetData(), uint32_t(bits.GetNumberOfBitsUsed()), 1, NetworkKit::kReliableOrdered, 0,
                                      server, false, true, 1000));
    }
    ASSERT_TRUE(RunUntil([&] { return log.Count("was not buffered: the player's buffered calls already hold") == 3; }));
    EXPECT_EQ(manager->GetRPCBuffer().size(), 3u);
}

// With a limit of two calls per player, the third buffered call is refused. A client that joins
// later still receives the two that were kept.
TEST_F(NetworkServerTest, BufferedCallsReachLateJoinersAndAreCappedPerPlayer)
{
    Peer& caller = Join();
    NetworkView& view = ViewWithTransform("Table");
    manager->RegisterRPCName("Score");
    manager->SetMaxBufferedCallsPerPlayer(2);
    TestSupport::LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        const BitStream bits = CallBits(view.GetViewID(), NetworkManager::kRPCAll | NetworkManager::kRPCBuffered);
        ASSERT_TRUE(caller.CallRemote("Score", bits.GetData(), uint32_t(bits.GetNumberOfBitsUsed()), 1, NetworkKit::kReliableOrdered, 0, server,
                                      false, true, 1000));
    }
    // Waits for the refusal, which the third call logs once the first two are buffered.
    ASSERT_TRUE(RunUntil([&] { return AnyMessageContains(log, "was not buffered"); }));
    EXPECT_EQ(manager->GetRPCBuffer().size(), 2u);
    // Buffered entries are kept in the caller's name, player 1.
    EXPECT_EQ(manager->GetRPCBuffer()[0].playerID, 1);
    // No script declares it here: the call is still relayed and kept, and the miss is logged.
    EXPECT_TRUE(AnyMessageContains(log, "RPC call failed because the function 'Score' does not exist in any script attached to'Table'"));

    clients.push_back(std::make_unique<Peer>());
    Peer& late = *clients.back();
    ASSERT_TRUE(late.Startup(1, 0) && late.Connect("127.0.0.1", server.port, nullptr, 0));
    ASSERT_EQ(Exchange(late, {NetworkKit::kIDConnectionAccepted}).id, NetworkKit::kIDConnectionAccepted);
    // The client-init request is sent by hand, since Join would wait for the init reply itself.
    SendRaw(late, {NetworkManager::kRequestClientInit, 0, 0, 0, 1});
    EXPECT_EQ(Exchange(late, {NetworkManager::kClientInit}).id, NetworkManager::kClientInit);
    const ReceivedPacket buffered = Exchange(late, {NetworkKit::kIDRemoteCall});
    ASSERT_EQ(buffered.id, NetworkKit::kIDRemoteCall);
    // std::end("Score") - 1 leaves out the terminating NUL, so only the five letters are searched
    // for.
    EXPECT_NE(std::search(buffered.bytes.begin(), buffered.bytes.end(), std::begin("Score"), std::end("Score") - 1), buffered.bytes.end());
}

// Each case refills the same four entries and then removes with a filter. Player -1 and a default
// view ID match any entry, and groups is a bit mask over 1 << group. For example, {2, b, 1 << 3}
// removes only {2, b, 3} and leaves 3, while {2, b, 1 << 1} matches nothing and leaves 4.
TEST_F(NetworkServerTest, RemoveRPCsMatchesPlayerViewAndGroup)
{
    const NetworkViewID a = NetworkViewID::Allocated(60), b = NetworkViewID::Allocated(61);
    struct Entry
    {
        int player;
        NetworkViewID view;
        int group;
    };
    const Entry entries[] = {{1, a, 0}, {1, b, 1}, {2, a, 0}, {2, b, 3}};
    struct Case
    {
        int player;
        NetworkViewID view;
        uint32_t groups;
        size_t left;
    };
    const Case cases[] = {
        {-1, NetworkViewID(), 0xFFFFFFFFu, 0},
        {1, NetworkViewID(), 0xFFFFFFFFu, 2},
        {-1, a, 0xFFFFFFFFu, 2},
        {-1, NetworkViewID(), 1u << 1, 3},
        {2, b, 1u << 3, 3},
        {2, b, 1u << 1, 4},
        {3, NetworkViewID(), 0xFFFFFFFFu, 4},
    };
    for (const Case& c : cases)
    {
        // With every filter wide open, this empties the buffer before each case.
        manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
        for (const Entry& e : entries)
            manager->AddToBuffer("Call", e.player, e.view, e.group, BitStream());
        manager->RemoveRPCs(c.player, c.view, c.groups);
        EXPECT_EQ(manager->GetRPCBuffer().size(), c.left) << c.player << " " << c.view.ToString() << " " << c.groups;
    }
}

TEST_F(NetworkServerTest, CallsAndDestroysOfOthersViewsAreRefused)
{
    Peer& client = Join();
    NetworkView& view = ViewWithTransform("Flipper");
    const NetworkViewID id = view.GetViewID();
    manager->RegisterRPCName("Flip");
    TestSupport::LogCapture log;

    // No view has allocated ID 999, so the call must be refused with a log line naming that ID.
    const BitStream missing = CallBits(NetworkViewID::Allocated(999), NetworkManager::kRPCServer);
    client.CallRemote("Flip", missing.GetData(), uint32_t(missing.GetNumberOfBitsUsed()), 1, 3, 0, server, false, true, 1);
    ASSERT_TRUE(RunUntil([&] {
        return AnyMessageContains(log, "Could't invoke RPC function 'Flip' because the networkView 'AllocatedID: 999' doesn't exist");
    }));

    BitStream destroy;
    // A destroy request for the server's own scene view.
    id.Write(destroy);
    client.CallRemote("__RPCNetworkDestroy", destroy.GetData(), uint32_t(destroy.GetNumberOfBitsUsed()), 1, 3, 0, server, false, true, 1);
    ASSERT_TRUE(RunUntil([&] { return AnyMessageContains(log, "the player does not own it"); }));
    // The view is still registered after the refused destroy.
    EXPECT_EQ(manager->FindNetworkView(id, false), &view);

    // An instantiation that names IDs of someone else's batch is refused before anything is made.
    BitStream instantiate;
    instantiate.WriteInt32(0);
    for (int i = 0; i < 4; ++i)
        instantiate.WriteUInt32(7);
    instantiate.WriteUInt8(255);
    for (int i = 0; i < 7; ++i)
        instantiate.WriteFloat(i == 6 ? 1.0f : 0.0f);
    // The test passes on the log line saying no asset matched, so the refusal comes before
    // anything is made.
    instantiate.WriteInt32(1000000);   // a count no prefab has and no packet could carry
    client.CallRemote("__RPCNetworkInstantiate", instantiate.GetData(), uint32_t(instantiate.GetNumberOfBitsUsed()), 1, 3, 0, server, false,
                      true, 1);
    ASSERT_TRUE(RunUntil([&] { return AnyMessageContains(log, "asset couldn't be found in the project"); }));
}

TEST_F(NetworkServerTest, AServerThatDisconnectsTellsItsClients19)
{
    Peer& client = Join();
    // Nothing pumps the manager after this, so the notice must go out during Disconnect itself.
    manager->Disconnect(100);
    EXPECT_EQ(WaitForPacket(client, {NetworkKit::kIDDisconnectionNotification, NetworkKit::kIDConnectionLost}).id,
              NetworkKit::kIDDisconnectionNotification);
    EXPECT_EQ(manager->GetPeerType(), NetworkManager::kDisconnected);
}

// A client instantiates the registered prefab under three view IDs. Only the ID from its own batch
// produces a clone. That clone is placed at the position the call carries, buffered in the
// client's name, and moved by the client's later states.
TEST_F(NetworkServerTest, AnInstantiationFromTheClientsOwnBatchMakesACloneThatFollowsItsStates)
{
    ReceivedPacket init;
    Peer& client = Join(&init);
    BitStream reader(init.bytes.data(), init.bytes.size(), false);
    uint32_t batch = 0;
    reader.IgnoreBits(8 + 5 * 32);
    reader.ReadUInt32(&batch);
    NetworkView& prefabView = ViewWithTransform("Ball");
    GUID identity;
    identity.data[0] = 11;
    identity.data[3] = 44;
    // Registers the view's object as the prefab that the call below names through the same
    // identity words.
    manager->SetPrefabIdentity(prefabView.GetGameObjectPtr(), identity);

    auto instantiate = [&](const NetworkViewID& id) {
        BitStream call;
        call.WriteInt32(0);
        for (uint32_t word : identity.data)
            call.WriteUInt32(word);
        call.WriteUInt8(255);
        for (float f : {3.0f, 4.0f, 5.0f, 0.0f, 0.0f, 0.0f, 1.0f})
            call.WriteFloat(f);
        // The count here is 1, followed by one view ID.
        call.WriteInt32(1);
        id.Write(call);
        client.CallRemote("__RPCNetworkInstantiate", call.GetData(), uint32_t(call.GetNumberOfBitsUsed()), 1, 3, 0, server, false, true, 5);
    };
    struct Case
    {
        const char* what;
        NetworkViewID id;
        bool made;
        const char* logged;
    };
    // The two refused cases come first, and the clone from the last one (cases[2]) is used after
    // the loop.
    const Case cases[] = {
        {"an ID of the server's batch", NetworkViewID::Allocated(7), false, "is not one of its own"},
        {"a scene ID", NetworkViewID::Scene(40), false, "is not one of its own"},
        {"an ID of its own batch", NetworkViewID::Allocated(batch * 50 + 2), true, nullptr},
    };
    for (const Case& c : cases)
    {
        TestSupport::LogCapture log;
        instantiate(c.id);
        if (c.made)
        {
            ASSERT_TRUE(RunUntil([&] { return manager->FindNetworkView(c.id, false) != nullptr; })) << c.what;
        }
        else
        {
            ASSERT_TRUE(RunUntil([&] { return AnyMessageContains(log, c.logged); })) << c.what;
            // A refused instantiation leaves no view registered under the requested ID.
            EXPECT_EQ(manager->FindNetworkView(c.id, false), nullptr) << c.what;
        }
    }
    NetworkView& clone = *manager->FindNetworkView(cases[2].id, false);
    Transform& cloneTransform = *clone.GetGameObject().QueryComponent<Transform>();
    EXPECT_EQ(cloneTransform.GetLocalPosition(), Vector3f(3, 4, 5));
    // The instantiation is kept for later players, in the client's name.
    ASSERT_EQ(manager->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(manager->GetRPCBuffer()[0].playerID, 1);
    // The clone is the client's: its states are applied.
    SendRaw(client, InitialStateMessage(clone.GetViewID(), Vector3f(8, 8, 8)));
    // The clone's ID comes from the client's batch, so this state is accepted like any state for a
    // client-owned view.
    ASSERT_TRUE(RunUntil([&] { return cloneTransform.GetLocalPosition() == Vector3f(8, 8, 8); }));
}

// When the server instantiates, its clients receive a __RPCNetworkInstantiate call, and the call
// is buffered for players who join later.
TEST_F(NetworkServerTest, TheServersOwnInstantiationReachesItsClients)
{
    Peer& client = Join();
    NetworkView& prefabView = ViewWithTransform("Bumper");
    GUID identity;
    identity.data[1] = 5;
    manager->SetPrefabIdentity(prefabView.GetGameObjectPtr(), identity);
    Object* clone = manager->Instantiate(prefabView.GetGameObjectPtr(), Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(clone, nullptr);
    const ReceivedPacket call = Exchange(client, {NetworkKit::kIDRemoteCall});
    ASSERT_EQ(call.id, NetworkKit::kIDRemoteCall);
    const std::string name = "__RPCNetworkInstantiate";
    EXPECT_NE(std::search(call.bytes.begin(), call.bytes.end(), name.begin(), name.end()), call.bytes.end());
    EXPECT_EQ(manager->GetRPCBuffer().size(), 1u);
}

// Each new view's first state is kStateInitial. After that, delta-compressed sync sends an update
// only when something changed, while unreliable sync sends one on every SendStates.
TEST_F(NetworkServerTest, TheFirstStateIsAReliableInitialOneAndDeltaSendsOnlyChanges)
{
    struct Case
    {
        const char* what;
        int mode;
        bool moved;
        bool updateExpected;
    };
    const Case cases[] = {
        {"delta, still", NetworkView::kReliableDeltaCompressed, false, false},
        {"delta, moved", NetworkView::kReliableDeltaCompressed, true, true},
        {"unreliable, still", NetworkView::kUnreliable, false, true},
    };
    Peer& client = Join();
    // The id of a state message: the byte after the time stamp.
    auto stateID = [&](unsigned timeoutMs) {
        const uint64_t deadline = NetworkKit::GetTimeMs() + timeoutMs;
        while (NetworkKit::GetTimeMs() < deadline)
        {
            manager->NetworkUpdate();
            while (NetworkKit::Packet* packet = client.Receive(true))
            {
                // Length above 9 guarantees that byte 9, the state kind after the id and the eight
                // time bytes, is there. Any other packet counts as -1.
                const int id = packet->Length() > 9 && packet->bytes[0] == 27 ? packet->bytes[9] : -1;
                client.DeallocatePacket(packet);
                if (id == NetworkManager::kStateUpdate || id == NetworkManager::kStateInitial)
                    return id;
            }
            NetworkKit::SleepMs(1);
        }
        return -1;
    };
    for (const Case& c : cases)
    {
        NetworkView& view = ViewWithTransform(c.what);
        view.SetStateSynchronization(c.mode);
        Transform& transform = *view.GetGameObject().QueryComponent<Transform>();
        manager->SendStates(true);
        EXPECT_EQ(stateID(2000), NetworkManager::kStateInitial) << c.what;
        if (c.moved)
            transform.SetLocalPosition(Vector3f(0, 0, 1));
        manager->SendStates(true);
        // When no update is expected, the wait is only 200 ms, and -1 confirms that no state
        // message arrived in that time.
        EXPECT_EQ(stateID(c.updateExpected ? 2000 : 200), c.updateExpected ? NetworkManager::kStateUpdate : -1) << c.what;
        // Destroying the view means the next case's SendStates covers only its own new view.
        DestroyObjectImmediately(view.GetGameObjectPtr());
    }
}
