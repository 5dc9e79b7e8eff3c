// Peers that behave as an attacker would: connections that never finish their handshake, notices
// sent by peers that have no say in them, and the service program's command line.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/Network/NetworkPeer.h"
#include "Kits/Network/NetworkTableClient.h"
#include "Tests/Network/KitTestSupport.h"
#include "Tests/Support/TestChildProcess.h"
#include "Tools/NetworkServer/NetworkServices.h"

using NetworkKit::Peer;

namespace
{
// The service program in a process of its own, on free ports, for the lifetime of the object.
class NetserverProcess
{
public:
    // Forks the service program with every port set to 0 and the extra arguments appended, then
    // reads the first line it prints to learn the master port. If the pipe, the exec or the parse
    // fails, MasterPort stays 0, which each test checks before using it.
    explicit NetserverProcess(const std::vector<std::string>& extra)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        // Taken before fork so that the child can tie its own lifetime to this process through
        // EndWithTheTestProcess.
        const pid_t testProcess = getpid();
        m_Pid = fork();
        if (m_Pid == 0)
        {
            TestSupport::EndWithTheTestProcess(testProcess);
            // The child's stdout becomes the pipe's write end, so the port announcement reaches
            // the parent and not the terminal.
            dup2(out[1], 1);
            close(out[0]);
            // Built in the child after fork. argv below points into these strings, so they must
            // stay alive until execv replaces the process.
            std::vector<std::string> args = {std::string(QUARN_BINARY_DIR) + "/bin/netserver", "--master-port", "0",
                                             "--tester-port", "0", "--proxy-port", "0", "--facilitator-port", "0"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves at once without running the atexit
            // handlers the child inherited from the test process.
            _exit(127);
        }
        // The parent closes its copy of the write end, so fscanf sees end of file if the child
        // dies before printing instead of waiting forever.
        close(out[1]);
        if (FILE* lines = fdopen(out[0], "r"))
        {
            unsigned master = 0, tester = 0, proxy = 0, facilitator = 0;
            // All four fields must match for a return of 4, so a changed announcement format
            // leaves the port at 0 rather than half-parsed. Only the master port is kept.
            if (std::fscanf(lines, "netserver: master server on port %u, connection tester on port %u, relay proxy on port %u, "
                                   "facilitator on port %u", &master, &tester, &proxy, &facilitator) == 4)
                m_MasterPort = uint16_t(master);
            // Closes the read end as well; nothing the program prints after its first line is
            // read.
            std::fclose(lines);
        }
    }
    // Runs only when fork succeeded. waitpid reaps the child, so its ports are released before the
    // next test starts another one.
    ~NetserverProcess()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    uint16_t MasterPort() const { return m_MasterPort; }

private:
    pid_t m_Pid = -1;
    uint16_t m_MasterPort = 0;
};
} // namespace

// One host opens 100 connections that complete ENet's handshake and then stay silent, against a
// server limited to 8 connections. A kit client must still be accepted and have a table query
// answered.
TEST(HostileNetworkPeers, SilentConnectionsDoNotKeepARealClientOut)
{
    NetserverProcess netserver({"--max-connections", "8"});
    ASSERT_NE(0, netserver.MasterPort());

    // 100 connections that finish ENet's handshake and then say nothing, from one host.
    ASSERT_EQ(0, enet_initialize());
    // Room for 100 peers and 4 channels, with no bandwidth limits.
    ENetHost* silent = enet_host_create(nullptr, 100, 4, 0, 0);
    ASSERT_NE(nullptr, silent);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = netserver.MasterPort();
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(nullptr, enet_host_connect(silent, &address, 4, NetworkKit::kProtocolMagic));
    int connected = 0;
    const uint64_t handshakeEnd = NetworkKit::GetTimeMs() + 2000;
    ENetEvent event;
    // Keeps servicing until every connection is up or 2 s have passed.
    while (NetworkKit::GetTimeMs() < handshakeEnd && connected < 100)
        while (enet_host_service(silent, &event, 5) > 0)
            connected += event.type == ENET_EVENT_TYPE_CONNECT;
    // More connections than the pending limit must be up, or the test would not exercise that
    // limit at all.
    EXPECT_GT(connected, NetworkKit::Peer::kMaximumPending);

    // A real client still gets in and has its table query answered within the handshake deadline.
    Peer client;
    ASSERT_TRUE(client.Startup(1, 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", netserver.MasterPort(), nullptr, 0));
    const uint64_t start = NetworkKit::GetTimeMs();
    bool accepted = false, answered = false;
    // The wait is bounded by the handshake deadline plus 2 s of slack.
    while (!answered && NetworkKit::GetTimeMs() - start < NetworkKit::Peer::kHandshakeDeadlineMs + 2000)
    {
        // The silent host is still serviced, its events discarded, so ENet keeps its connections
        // alive and they keep holding server resources for the whole wait.
        while (enet_host_service(silent, &event, 0) > 0)
        {
        }
        // Receive(true) is the same call WaitForPacket makes with keepRemoteCalls set.
        while (NetworkKit::Packet* packet = client.Receive(true))
        {
            if (packet->bytes[0] == NetworkKit::kIDConnectionAccepted)
            {
                accepted = true;
                client.TrustNoticesFrom(packet->address);  // its table reply is a notice
                NetworkKit::SendTableQuery(client, packet->address, "pinball");
            }
            // Once set, answered stays true and ends the loop.
            answered = answered || packet->bytes[0] == NetworkKit::kIDTableQueryResult;
            client.DeallocatePacket(packet);
        }
        NetworkKit::SleepMs(2);
    }
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(answered);
    enet_host_destroy(silent);
}

// A host peer sends notice-type packets to a connected client. The client must drop them while the
// host is a plain peer and deliver them once the client trusts it.
TEST(HostileNetworkPeers, NoticesFromAPlainPeerAreIgnored)
{
    Peer host, client;
    ASSERT_TRUE(host.Startup(2, 0));
    ASSERT_TRUE(client.Startup(1, 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", host.GetOwnAddress().port, nullptr, 0));
    const ReceivedPacket accepted = WaitForPacket(client, {NetworkKit::kIDConnectionAccepted}, {&host});
    ASSERT_EQ(NetworkKit::kIDConnectionAccepted, accepted.id);
    // Both ends must see the connection before any notice is sent.
    ASSERT_EQ(NetworkKit::kIDNewIncomingConnection, WaitForPacket(host, {NetworkKit::kIDNewIncomingConnection}, {&client}).id);
    // The client's address as the host reaches it over loopback.
    const NetworkKit::Address clientAddress = Loopback(client.GetOwnAddress().port);

    // A NAT introduction that would send the client elsewhere, a NAT-type answer, a table reply,
    // a pong; bare and time-stamped. A plain peer's are dropped; a trusted service's arrive.
    const std::vector<std::vector<uint8_t>> notices = {
        {NetworkKit::kIDNatPunchthroughSucceeded, 1, 10, 0, 0, 1, 0x1F, 0x90},
        {NetworkKit::kIDNatTypeDetectionResult, 2},
        {NetworkKit::kIDTableQueryResult, 0, 0},
        {NetworkKit::kIDPong},
        {NetworkKit::kIDTimestamp, 0, 0, 0, 0, 0, 0, 0, 1, NetworkKit::kIDNatPunchthroughFailed, 0x80},
    };
    // The untrusted pass runs first. Trust is never withdrawn, so running the passes the other way
    // round would make both trusted.
    for (bool trusted : {false, true})
    {
        if (trusted)
            client.TrustNoticesFrom(accepted.from);
        for (const std::vector<uint8_t>& notice : notices)
        {
            SCOPED_TRACE(std::to_string(notice[0]) + (trusted ? " from a trusted service" : " from a plain peer"));
            // The notice and the marker after it go reliable and ordered on the same channel, so a
            // delivered notice always arrives ahead of its marker.
            ASSERT_TRUE(host.Send(notice.data(), notice.size(), 1, NetworkKit::kReliableOrdered, 0, clientAddress, false));
            // A marker after it: once the marker is in, the notice had its chance.
            const uint8_t marker[2] = {200, 1};
            ASSERT_TRUE(host.Send(marker, 2, 1, NetworkKit::kReliableOrdered, 0, clientAddress, false));
            // Whichever of the two ids arrives first decides the case: marker first means the
            // notice was dropped.
            const ReceivedPacket seen = WaitForPacket(client, {notice[0], 200}, {&host});
            EXPECT_EQ(trusted ? notice[0] : 200, seen.id);
            // A delivered notice leaves its marker queued. It is drained here, or the next
            // notice's wait would find this stale marker.
            if (trusted)
                EXPECT_EQ(200, WaitForPacket(client, {200}, {&host}).id);
        }
    }
}

// Each row is parsed on its own: a refusal must come with an error text, and an acceptance with
// none.
TEST(NetworkServicesArguments, OnlyWholeKnownOptionsInRangeAreAccepted)
{
    // One character more than kMaxMessageLength allows.
    const std::string longMessage(kMaxMessageLength + 1, 'x');
    const struct
    {
        std::vector<const char*> args;
        bool accepted;
    } cases[] = {
        {{}, true},
        {{"--master-port", "0", "--nat-type", "4", "--max-connections", "32", "--message", "hi"}, true},
        {{"--master-port", "65536"}, false},
        {{"--master-port", "-1"}, false},
        {{"--master-port", "12ab"}, false},
        {{"--master-port", ""}, false},
        {{"--nat-type", "0"}, false},
        {{"--max-connections", "0"}, false},
        {{"--max-connections", "100000"}, false},
        {{"--master-port", "1", "--master-port", "2"}, false},
        {{"--master-port"}, false},
        {{"--verbose", "1"}, false},
        {{"--message", longMessage.c_str()}, false},
    };
    for (const auto& c : cases)
    {
        // The program name comes first, as on a real command line, so the options start at index
        // 1.
        std::vector<const char*> argv = {"netserver"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        NetworkServicesOptions options;
        std::string error;
        const bool accepted = ParseNetworkServicesArguments(int(argv.size()), argv.data(), options, error);
        EXPECT_EQ(c.accepted, accepted) << (c.args.empty() ? "(none)" : c.args[0]) << " " << error;
        EXPECT_EQ(c.accepted, error.empty()) << error;
    }
}
