/*
 * Tests the network runtime against the tool services (master server, connection tester, proxy and
 * facilitator), which run in-process on free loopback ports. The fixture starts those services and
 * creates a NetworkManager and a MasterServerInterface registered in the manager table. It points
 * both at the services and starts a 4-connection server. Each test then makes progress only
 * through RunUntil, which pumps the services and both network updates until a condition holds or
 * time runs out. Many checks count captured log lines with CountContaining, so an extra or missing
 * message fails a test. Tests cover host registration and listing, bounded parsing of
 * master-server replies, tester statuses, proxy relaying with passwords, facilitator
 * introductions, and the local-address and ping utilities.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "Kits/Network/NetworkTableClient.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Tests/Network/KitTestSupport.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/NetworkServer/NetworkServices.h"

using NetworkKit::BitStream;
using NetworkKit::TableCell;

namespace
{
// Stands in as the local address source. The 160 bytes are the whole 10x16 buffer, zeroed so every
// slot after the two written ones reads as an empty string. The returned 2 is the count of filled
// slots, and the registration test expects exactly these two addresses in the listing.
int TwoAddresses(char buffer[10][16])
{
    std::memset(buffer, 0, 160);
    std::strcpy(buffer[0], "10.0.0.7");
    std::strcpy(buffer[1], "192.168.1.20");
    return 2;
}

// Counts captured messages that contain the text anywhere, not only exact matches. Tests compare
// this with exact numbers, so a message logged twice breaks an expectation of 1.
size_t CountContaining(const TestSupport::LogCapture& log, const std::string& text)
{
    const auto messages = log.Messages();
    return size_t(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; }));
}

// The tools' services on free ports, and a server game with its master-server interface.
class MasterServerTest : public ::testing::Test
{
protected:
    // Engine classes are initialized before any CreateObject call. The services are started before
    // their ports are read back for the loopback addresses.
    void SetUp() override
    {
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        NetworkServicesOptions options;
        // Port 0 lets each service bind any free port. The real ports are read back later through
        // the Get*Port calls.
        options.masterPort = 0;
        options.testerPort = 0;
        options.proxyPort = 0;
        options.facilitatorPort = 0;
        // natType is read here, so a subclass must set it before calling this SetUp, as
        // InvalidNatTypeTest does.
        options.natType = natType;
        options.message = "welcome";
        services = std::make_unique<NetworkServices>(options);
        ASSERT_TRUE(services->Start());
        manager = CreateObject<NetworkManager>();
        SetManagerInTable(kNetworkManager, manager);
        master = CreateObject<MasterServerInterface>();
        SetManagerInTable(kMasterServerInterface, master);
        manager->SetDebugLevel(2);
        master->SetMasterServerAddress(Loopback(services->GetMasterPort()));
        // Replaces the real interface scan, so registrations carry the two fixed addresses from
        // TwoAddresses.
        master->SetLocalAddressSource(&TwoAddresses);
        manager->SetConnTesterAddress(Loopback(services->GetTesterPort()));
        // 0 means success. The registration test expects this 4-connection server to be listed
        // with a player limit of 5 and 1 connected player.
        ASSERT_EQ(manager->InitializeServer(4, 0), 0);
    }
    void TearDown() override
    {
        // Services are stopped before the objects and managers that talk to them are deleted.
        services->Shutdown();
        TestSupport::DeleteAllObjectsAndManagers();
    }
    // Each round pumps the services, then the manager, then the master interface, and only then
    // checks the condition. A condition that is already true still costs one full round. Returns
    // false after timeoutMs (5000 by default). With a condition that is always false, it works as
    // a fixed-length pump, as in the 100 ms wait of the registration test.
    bool RunUntil(const std::function<bool()>& condition, unsigned timeoutMs = 5000)
    {
        const uint64_t deadline = NetworkKit::GetTimeMs() + timeoutMs;
        while (NetworkKit::GetTimeMs() < deadline)
        {
            services->Pump();
            manager->NetworkUpdate();
            master->NetworkUpdate();
            if (condition())
                return true;
            NetworkKit::SleepMs(1);
        }
        return false;
    }

    // Passed to the services as the NAT type the tester reports. The tester test reads 1 back as
    // status 7, and InvalidNatTypeTest overrides it with 5.
    int natType = 1;
    std::unique_ptr<NetworkServices> services;
    NetworkManager* manager = nullptr;
    MasterServerInterface* master = nullptr;
};
} // namespace

TEST_F(MasterServerTest, ARegisteredHostIsListedWithItsCells)
{
    TestSupport::LogCapture log;
    master->RegisterHost("pinball", "Table One", "night game");
    master->RegisterHost("pinball", "Table One", "night game");   // within 2 s: no second registration
    // The row id stays -1 until the master server's reply has been processed.
    ASSERT_TRUE(RunUntil([&] { return master->GetRowID() != -1; }));
    // Two RegisterHost calls still produce one identifier, one registration log line and one
    // welcome message.
    EXPECT_EQ(CountContaining(log, "Received identifier"), 1u);
    EXPECT_EQ(CountContaining(log, "Sent host registration to master server, registering a non-NAT assisted game as\n \"Table One\", 1, 5, "
                                   "not password protected, \"night game\""),
              1u);
    EXPECT_EQ(CountContaining(log, "Message from master server: welcome"), 1u);
    // A further registration after the row exists, pumped for a fixed 100 ms, must still leave a
    // single row for the game type.
    master->RegisterHost("pinball", "Table One", "night game");
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(services->CountRows("pinball"), 1u);

    master->QueryHostList("pinball");
    ASSERT_TRUE(RunUntil([&] { return !master->GetHostList().empty(); }));
    const HostData& host = master->GetHostList()[0];
    EXPECT_EQ(host.gameType, "pinball");
    EXPECT_EQ(host.gameName, "Table One");
    EXPECT_EQ(host.comment, "night game");
    EXPECT_EQ(host.connectedPlayers, 1);
    EXPECT_EQ(host.playerLimit, 5);
    // The listing carries the server's own port, not the master server's.
    EXPECT_EQ(host.port, manager->GetOwnPort());
    EXPECT_EQ(host.ip, (std::vector<std::string> {"10.0.0.7", "192.168.1.20"}));
    EXPECT_FALSE(host.passwordProtected);
    // What a client names the host by to the facilitator.
    EXPECT_EQ(host.guid, NetworkKit::SystemIdentifierText(manager->GetPeer().GetSystemIdentifier()));

    // Unregistering takes the row away.
    master->UnregisterHost();
    ASSERT_TRUE(RunUntil([&] { return services->CountRows("pinball") == 0; }));
}

TEST_F(MasterServerTest, RepliesAreReadWithinTheirBounds)
{
    // Builds one 13-cell host row with the binary address cell at index 9. Resizing with a smaller
    // count drops trailing cells, which produces the 12-cell malformed row.
    auto row = [](std::string addresses, int cells = MasterServerInterface::kRowCells) {
        NetworkKit::TableRow r {TableCell::Number(1), TableCell::Number(0), TableCell::Text("1.2.3.4"), TableCell::Number(1),
                                TableCell::Number(0), TableCell::Text("Game"), TableCell::Number(1), TableCell::Number(4),
                                TableCell::Number(0), TableCell::Binary(addresses), TableCell::Number(7777), TableCell::Text("c"),
                                TableCell::Text("1.2.3.4:7777")};
        r.resize(size_t(cells));
        return r;
    };
    // Prefixes the table-query-result id and copies out only the bytes used, as a master-server
    // reply would arrive.
    auto reply = [](const std::vector<NetworkKit::TableRow>& rows) {
        BitStream stream;
        stream.WriteUInt8(NetworkKit::kIDTableQueryResult);
        NetworkKit::EncodeTableQueryResult(rows, stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    };
    // One address padded with NULs to the 16-byte slot width.
    std::string one(16, '\0');
    std::memcpy(one.data(), "10.1.1.1", 8);
    std::string full(16, 'x');   // no terminator: read within its 16 bytes
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t hosts;
        std::vector<std::string> firstAddresses;
        const char* logged;
    };
    // Dropping the last 3 bytes cuts the encoded row short, so nothing can be decoded.
    std::vector<uint8_t> cutReply = reply({row(one)});
    cutReply.resize(cutReply.size() - 3);
    // The 40-byte cell is logged and its host kept with no addresses. The 12-cell row is skipped
    // while the following good row is still listed. The unterminated cell yields one 16-character
    // address. The last, hand-built case declares more rows than its bytes hold and lists no
    // hosts.
    const Case cases[] = {
        {"two good rows", reply({row(one), row(one)}), 2, {"10.1.1.1"}, nullptr},
        {"a 40-byte address cell", reply({row(std::string(40, '1'))}), 1, {}, "Malformed data inside IP information packet. Size was 40"},
        {"an unterminated address", reply({row(full)}), 1, {std::string(16, 'x')}, nullptr},
        {"a row of 12 cells", reply({row(one, 12), row(one)}), 1, {"10.1.1.1"}, "Received malformed data in the host list"},
        {"a reply cut short", cutReply, 0, {}, nullptr},
        {"a row count beyond the bytes", {78, 0x7F, 0xFF, 0xFF, 0xFF, 13}, 0, {}, nullptr},
    };
    // The expected sizes fall back to 0 after earlier cases listed hosts, so each processed reply
    // leaves only its own hosts in the list.
    for (const Case& c : cases)
    {
        TestSupport::LogCapture log;
        NetworkKit::Packet packet;
        // Each packet is addressed as coming from the master server, as a real reply would be.
        packet.address = master->GetMasterServerAddress();
        packet.bytes = c.bytes;
        master->ProcessPacket(packet);
        ASSERT_EQ(master->GetHostList().size(), c.hosts) << c.what;
        if (c.hosts)
        {
            EXPECT_EQ(master->GetHostList()[0].ip, c.firstAddresses) << c.what;
        }
        if (c.logged)
        {
            EXPECT_EQ(CountContaining(log, c.logged), 1u) << c.what;
        }
    }

    struct MessageCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* printed;
    };
    // In the first case the four length bytes 0,0,3,232 read as 3*256+232 = 1000 while only 5
    // bytes follow, and just those 5 are printed. In the second case a length of 5 is cut at the
    // NUL after "ab". A packet with no length gets the unknown-message line.
    const MessageCase messages[] = {
        {"claims 1000 bytes, carries 5", {202, 0, 0, 3, 232, 'h', 'e', 'l', 'l', 'o'}, "Message from master server: hello"},
        {"stops at its NUL", {202, 0, 0, 0, 5, 'a', 'b', 0, 'c', 'd'}, "Message from master server: ab"},
        {"no length", {202, 0}, "Unknown message from master server"},
    };
    for (const MessageCase& c : messages)
    {
        TestSupport::LogCapture log;
        NetworkKit::Packet packet;
        packet.address = master->GetMasterServerAddress();
        packet.bytes = c.bytes;
        master->ProcessPacket(packet);
        EXPECT_EQ(CountContaining(log, c.printed), 1u) << c.what;
    }
}

TEST_F(MasterServerTest, TheConnectionTesterReportsReachabilityAndNatType)
{
    // A listening server is reached back: 2.
    manager->TestConnection(false, true);
    // The tester needs more than the default 5 seconds, so 8000 ms is given.
    ASSERT_TRUE(RunUntil([&] { return manager->GetConnTesterStatus() == 2; }, 8000)) << manager->GetConnTesterStatus();
    // The NAT type the tester was set up with (1: full cone): 7.
    manager->TestConnection(true, true);
    ASSERT_TRUE(RunUntil([&] { return manager->GetConnTesterStatus() == 7; }, 8000)) << manager->GetConnTesterStatus();

    // A game port nobody listens on: the tester answers 254, which is 3.
    NetworkKit::Peer closed;
    ASSERT_TRUE(closed.Startup(1, 0));
    const uint16_t deadPort = closed.GetOwnAddress().port;
    closed.Shutdown(0);
    ConnectionTester unreachable(Loopback(services->GetTesterPort()), NetworkKit::Address(), 2, deadPort);
    const uint64_t deadline = NetworkKit::GetTimeMs() + 8000;
    // Update returns -1 while the test is pending. Polling stops at the first other value or after
    // 8 seconds, pumping the services so the tester can answer.
    while (unreachable.Update() == -1 && NetworkKit::GetTimeMs() < deadline)
    {
        services->Pump();
        NetworkKit::SleepMs(2);
    }
    EXPECT_EQ(unreachable.GetStatus(), 3);

    // A tester that never answers: -2 once 10 seconds have passed.
    TestSupport::LogCapture log;
    // Pointed at the dead port, this tester never gets an answer.
    ConnectionTester silent(Loopback(deadPort), NetworkKit::Address(), 2, 1);
    EXPECT_EQ(silent.Update(), -1);
    // Ages the test by 11 seconds, past the 10-second limit, so the next Update times out without
    // any real waiting.
    silent.AgeForTesting(11);
    EXPECT_EQ(silent.Update(), -2);
    EXPECT_EQ(CountContaining(log, "Timeout during connection test"), 1u);
}

TEST_F(MasterServerTest, AProxiedClientJoinsUnderItsOwnAddress)
{
    // The fixture's server is stopped so it can be started again behind the proxy. The relay log
    // line shows the proxy has set it up.
    manager->Disconnect(0);
    manager->SetUseProxy(true);
    manager->SetProxyAddress(Loopback(services->GetProxyPort()));
    TestSupport::LogCapture log;
    ASSERT_EQ(manager->InitializeServer(4, 0), 0);
    ASSERT_TRUE(RunUntil([&] { return CountContaining(log, "Successfully initialized relay service from proxy server. Using port") == 1; }));

    NetworkKit::Peer client;
    ASSERT_TRUE(client.Startup(1, 0));
    // The client connects to the proxy's port, never to the server directly.
    ASSERT_TRUE(client.Connect("127.0.0.1", services->GetProxyPort(), nullptr, 0));
    // Drains and frees every waiting packet each round, then reports whether a packet with the id
    // was seen.
    auto clientWaitsFor = [&](int id) {
        bool seen = false;
        RunUntil([&] {
            while (NetworkKit::Packet* packet = client.Receive(true))
            {
                seen = seen || packet->bytes[0] == id;
                client.DeallocatePacket(packet);
            }
            return seen;
        });
        return seen;
    };
    ASSERT_TRUE(clientWaitsFor(NetworkKit::kIDConnectionAccepted));
    BitStream join;
    join.WriteUInt8(132);
    join.WriteInt32(1);
    join.WriteAddress(Loopback(manager->GetOwnPort()));
    // The first bit says no password follows. In the password test a set bit is followed by the
    // length and the bytes.
    join.WriteBit(false);
    join.WriteBit(false);
    join.WriteInt32(1);
    // The join is sent to the proxy's address, which relays it to the server.
    ASSERT_TRUE(client.Send(join, 1, NetworkKit::kReliableOrdered, 0, Loopback(services->GetProxyPort()), false));
    // The set-up comes back through the proxy, and the server knows the client by its own address.
    ASSERT_TRUE(clientWaitsFor(NetworkManager::kClientInit));
    ASSERT_EQ(manager->GetPlayers().size(), 1u);
    EXPECT_TRUE(manager->GetPlayers()[0].relayed);
    // The player's port is the client's own port, not the proxy's, and the player is marked as
    // relayed.
    EXPECT_EQ(manager->GetPlayers()[0].address.port, client.GetOwnAddress().port);
    EXPECT_EQ(CountContaining(log, "Registering new proxied client 127.0.0.1:" + std::to_string(client.GetOwnAddress().port)), 1u);
}

TEST_F(MasterServerTest, ARelayedClientIsLetInOnlyWithTheServersPassword)
{
    manager->Disconnect(0);
    manager->SetUseProxy(true);
    manager->SetProxyAddress(Loopback(services->GetProxyPort()));
    TestSupport::LogCapture log;
    ASSERT_EQ(manager->InitializeServer(4, 0), 0);
    // The password is set after InitializeServer and still applies to relayed joins.
    manager->SetIncomingPassword("secret");
    ASSERT_TRUE(RunUntil([&] { return CountContaining(log, "Successfully initialized relay service from proxy server. Using port") == 1; }));

    const struct
    {
        const char* given;  // null: no password
        bool joins;
    } cases[] = {{nullptr, false}, {"secreT", false}, {"secret-and-more", false}, {"secret", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given ? c.given : "(none)");
        // The log and the player list carry over between cases, so each case checks the change
        // from these counts.
        const size_t playersBefore = manager->GetPlayers().size();
        const size_t refusalsBefore = CountContaining(log, "gave a wrong password");
        NetworkKit::Peer client;
        ASSERT_TRUE(client.Startup(1, 0));
        ASSERT_TRUE(client.Connect("127.0.0.1", services->GetProxyPort(), nullptr, 0));
        bool accepted = false;
        ASSERT_TRUE(RunUntil([&] {
            while (NetworkKit::Packet* packet = client.Receive(true))
            {
                accepted = accepted || packet->bytes[0] == NetworkKit::kIDConnectionAccepted;
                client.DeallocatePacket(packet);
            }
            return accepted;
        }));
        BitStream join;
        join.WriteUInt8(132);
        join.WriteInt32(1);
        join.WriteAddress(Loopback(manager->GetOwnPort()));
        join.WriteBit(c.given != nullptr);
        if (c.given)
        {
            join.WriteInt32(int32_t(std::strlen(c.given)));
            join.WriteBytes(c.given, std::strlen(c.given));
        }
        join.WriteBit(false);
        join.WriteInt32(1);
        ASSERT_TRUE(client.Send(join, 1, NetworkKit::kReliableOrdered, 0, Loopback(services->GetProxyPort()), false));
        if (c.joins)
            EXPECT_TRUE(RunUntil([&] { return manager->GetPlayers().size() == playersBefore + 1; }));
        else
        {
            EXPECT_TRUE(RunUntil([&] { return CountContaining(log, "gave a wrong password") == refusalsBefore + 1; }));
            EXPECT_EQ(playersBefore, manager->GetPlayers().size());
        }
    }
}

TEST_F(MasterServerTest, TheFacilitatorIntroducesAClientToAServerByItsIdentifier)
{
    manager->Disconnect(0);
    manager->SetFacilitatorAddress(Loopback(services->GetFacilitatorPort()));
    manager->SetUseNat(true);
    TestSupport::LogCapture log;
    ASSERT_EQ(manager->InitializeServer(4, 0), 0);
    // The server's peer must be connected to the facilitator before a client can be introduced to
    // it.
    ASSERT_TRUE(RunUntil([&] { return manager->GetPeer().IsConnected(Loopback(services->GetFacilitatorPort())); }));

    NetworkKit::Peer client;
    ASSERT_TRUE(client.Startup(1, 0));
    client.SetFacilitator(Loopback(services->GetFacilitatorPort()));
    ASSERT_TRUE(client.Connect("127.0.0.1", services->GetFacilitatorPort(), nullptr, 0));
    // Keeps the last packet with the wanted id, so the caller can check its sender and bytes. All
    // other packets are freed and dropped.
    auto clientWaitsFor = [&](int id) {
        ReceivedPacket seen;
        RunUntil([&] {
            while (NetworkKit::Packet* packet = client.Receive(true))
            {
                if (packet->bytes[0] == id)
                    seen = ReceivedPacket {id, packet->address, packet->bytes};
                client.DeallocatePacket(packet);
            }
            return seen.id == id;
        });
        return seen;
    };
    ASSERT_EQ(clientWaitsFor(NetworkKit::kIDConnectionAccepted).id, NetworkKit::kIDConnectionAccepted);

    struct Case
    {
        const char* what;
        uint64_t target;
        int answer;
    };
    // 12345 is not held by any connected peer, so the facilitator answers that the target is not
    // connected.
    const Case cases[] = {
        {"an unknown identifier", 12345, NetworkKit::kIDNatTargetNotConnected},
        {"the server's identifier", manager->GetPeer().GetSystemIdentifier(), NetworkKit::kIDNatPunchthroughSucceeded},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(client.RequestPunchThrough(Loopback(services->GetFacilitatorPort()), c.target));
        const ReceivedPacket answer = clientWaitsFor(c.answer);
        ASSERT_EQ(answer.id, c.answer) << c.what;
        if (c.answer == NetworkKit::kIDNatPunchthroughSucceeded)
        {
            // The introduction names the server, as the server's own address, with the initiator flag.
            EXPECT_EQ(answer.from, Loopback(manager->GetOwnPort()));
            EXPECT_EQ(answer.bytes, (std::vector<uint8_t> {74, 1}));
        }
    }
    // The server side logs that it accepted the punched-through connection.
    EXPECT_TRUE(RunUntil([&] { return CountContaining(log, "Successfully accepted NAT punchthrough connection from") == 1; }));
}

// What scripts reach through Network.Connect(guid): refused while the peer runs or when the
// facilitator cannot be resolved, and told by the facilitator when nobody has the identifier.
TEST_F(MasterServerTest, ConnectingByIdentifierNeedsAStoppedPeerAFacilitatorAndAKnownTarget)
{
    TestSupport::LogCapture log;
    // Refused with -1 while the fixture's server peer is active.
    EXPECT_EQ(manager->ConnectThroughFacilitator(12345, ""), -1) << "the server's peer is running";
    manager->Disconnect(0);
    // After Disconnect, with no facilitator set, the call fails with -3. It logs the resolve error
    // once and leaves the peer stopped.
    EXPECT_EQ(manager->ConnectThroughFacilitator(12345, ""), -3) << "no facilitator set, and the built-in host does not resolve";
    EXPECT_EQ(CountContaining(log, "Cannot resolve facilitator address"), 1u);
    EXPECT_FALSE(manager->GetPeer().IsActive());

    manager->SetFacilitatorAddress(Loopback(services->GetFacilitatorPort()));
    // With a reachable facilitator the call returns 0. The unknown target is then reported through
    // the log.
    ASSERT_EQ(manager->ConnectThroughFacilitator(12345, ""), 0);
    EXPECT_TRUE(RunUntil([&] { return CountContaining(log, "NAT target 12345 not connected to NAT facilitator") == 1; }));
}

class InvalidNatTypeTest : public MasterServerTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp so the services start with this NAT type.
        natType = 5;
        MasterServerTest::SetUp();
    }
};

TEST_F(InvalidNatTypeTest, AnUnknownNatTypeIsAnError)
{
    TestSupport::LogCapture log;
    manager->TestConnection(true, true);
    // An unknown NAT type from the tester ends the test with status -2 and a log line.
    ASSERT_TRUE(RunUntil([&] { return manager->GetConnTesterStatus() == -2; }, 8000));
    EXPECT_EQ(CountContaining(log, "Connection Tester returned invalid NAT type."), 1u);
}

TEST(NetworkUtility, LocalAddressesSkipLoopbackAndStopAtTen)
{
    // Builds an interface entry that is up, IPv4 and has an address unless the arguments say
    // otherwise.
    auto entry = [](const char* name, uint32_t address, bool up = true, bool ipv4 = true) {
        NetworkInterfaceEntry e;
        e.name = name;
        e.up = up;
        e.ipv4 = ipv4;
        e.hasAddress = true;
        e.address = address;
        return e;
    };
    struct Case
    {
        const char* what;
        std::vector<NetworkInterfaceEntry> interfaces;
        int count;
        const char* first;
    };
    std::vector<NetworkInterfaceEntry> eleven;
    for (uint32_t i = 0; i < 11; ++i)
        eleven.push_back(entry("eth", 0x0A000001u + i));
    const Case cases[] = {
        {"loopback only", {entry("lo", 0x7F000001u)}, 0, ""},
        {"loopback then one", {entry("lo", 0x7F000001u), entry("eth0", 0xC0A80105u)}, 1, "192.168.1.5"},
        {"down and not IPv4", {entry("eth0", 0x0A000001u, false), entry("eth1", 0x0A000002u, true, false)}, 0, ""},
        {"eleven", eleven, 10, "10.0.0.1"},
    };
    for (const Case& c : cases)
    {
        char buffer[kMaxLocalAddresses][kLocalAddressLength];
        // Filling with 'z' makes any slot the function does not write show up as non-empty.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(CollectLocalAddresses(c.interfaces, buffer), c.count) << c.what;
        EXPECT_STREQ(buffer[0], c.first) << c.what;
        // When fewer than the maximum are found, the slot after the last address must be an empty
        // string. A full buffer has no such slot to check.
        if (c.count < kMaxLocalAddresses)
        {
            EXPECT_STREQ(buffer[c.count], "") << c.what;
        }
    }
}

TEST(NetworkUtility, APingToLoopbackEndsDoneWithATimeOrMinusOne)
{
    // Opening an ICMP datagram socket shows whether this process may ping at all, which decides
    // whether a time or -1 is expected.
    const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    const bool allowed = probe >= 0;
    if (probe >= 0)
        close(probe);
    PingRecord* record = CreatePingRecord("127.0.0.1");
    // The worker is given its own reference, so the record outlives the thread even if the test's
    // reference were dropped first.
    RetainPingRecord(record);   // the worker's reference
    std::thread worker(PingWorker, record);
    // Joining before the checks means the done flag and the time are read only after the worker
    // has finished.
    worker.join();
    EXPECT_TRUE(GetPingDone(record));
    if (allowed)
        EXPECT_GE(GetPingTime(record), 0);
    else
        EXPECT_EQ(GetPingTime(record), -1);
    ReleasePingRecord(record);

    // Without an address the worker still finishes and lets go of its reference.
    PingRecord* empty = CreatePingRecord("");
    RetainPingRecord(empty);
    std::thread second(PingWorker, empty);
    second.join();
    EXPECT_TRUE(GetPingDone(empty));
    EXPECT_EQ(GetPingTime(empty), -1);
    ReleasePingRecord(empty);
}
