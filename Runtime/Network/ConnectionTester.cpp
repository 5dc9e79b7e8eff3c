/*
 * Runs one network connection test against a tester server, with notices also accepted from a
 * facilitator. The constructor starts the peer and connects, Update is polled to read packets and
 * move m_Status, and Stop or Finish shuts the peer down. In phase 1 an accepted connection
 * triggers a NAT-type request, and in any later phase a reachability request carrying the game
 * port. Phase 0 means the test is over and Update just returns the last status. A test still
 * running kTimeoutSeconds after construction fails with -2.
 */
#include "Runtime/Network/ConnectionTester.h"

#include <ctime>

#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using NetworkKit::Address;
using NetworkKit::BitStream;

ConnectionTester::ConnectionTester(const Address& testerServer, const Address& facilitator, int phase, uint16_t gamePort)
    : m_Server(testerServer), m_Facilitator(facilitator), m_Phase(phase), m_StartTime(int64_t(std::time(nullptr))), m_GamePort(gamePort)
{
    // The NAT-type answer comes from the tester; nobody else may finish the test.
    m_Peer.TrustNoticesFrom(testerServer);
    m_Peer.TrustNoticesFrom(facilitator);
    // If the peer cannot start or connect, phase 0 makes every Update return -2 without reading
    // packets.
    if (!m_Peer.Startup(2, 0) ||
        !m_Peer.Connect(testerServer.ToString(false).c_str(), testerServer.port, nullptr, 0))
    {
        m_Status = -2;
        m_Phase = 0;
    }
}

ConnectionTester::~ConnectionTester()
{
    m_Peer.Shutdown(0);
}

// Sets status 2 and shuts down with argument 200. Finish instead keeps the status Update set and
// shuts down with 0.
void ConnectionTester::Stop()
{
    m_Status = 2;
    m_Phase = 0;
    m_Peer.Shutdown(200);
}

void ConnectionTester::Finish()
{
    m_Phase = 0;
    m_Peer.Shutdown(0);
}

int ConnectionTester::Update()
{
    NetworkManager* manager = GetNetworkManager();
    // The timeout is checked before any packet is read, so it fires even when nothing arrives.
    // With construction at time 1000, it fails once the clock passes 1000 + kTimeoutSeconds.
    if (m_Phase > 0 && int64_t(std::time(nullptr)) - m_StartTime > kTimeoutSeconds)
    {
        LogString("Timeout during connection test");
        m_Phase = 0;
        m_Status = -2;
        m_Peer.Shutdown(0);
        return -2;
    }
    if (!m_Peer.IsActive() || m_Phase == 0)
        return m_Status;
    while (NetworkKit::Packet* packet = m_Peer.Receive())
    {
        // An empty packet reads as id 0 and lands in the default case.
        const uint8_t id = packet->Length() ? packet->bytes[0] : 0;
        const Address from = packet->address;
        bool finish = false;
        switch (id)
        {
        case NetworkKit::kIDConnectionAccepted:
            // An accept from the facilitator sends nothing; only the tester server is sent a
            // request.
            if (from == m_Facilitator)
                break;
            if (m_Phase == 1)
            {
                if (manager)
                    manager->LogInfo("Starting NAT connection test\n");
                const uint8_t request = kNatTypeDetectionRequest;
                m_Peer.Send(&request, 1, NetworkKit::kHighPriority, NetworkKit::kReliable, 0, m_Server, false);
            }
            else
            {
                BitStream request;
                request.WriteUInt8(kReachabilityRequest);
                // The game port goes out as a 32-bit integer after the request byte.
                request.WriteInt32(m_GamePort);
                m_Peer.Send(request, NetworkKit::kHighPriority, NetworkKit::kReliable, 0, m_Server, false);
                if (manager)
                    manager->LogInfo(Format("Connection Tester requesting test on external IP and port %d", int(m_GamePort)));
            }
            break;
        case NetworkKit::kIDConnectionAttemptFailed:
            if (from == m_Facilitator)
            {
                if (manager)
                    manager->LogError("ConnectionTester is unable to connect to the facilitator, test finished.");
            }
            else if (manager)
                manager->LogInfo(Format("Connection tester failed to connect to %s", from.ToString().c_str()));
            m_Status = -2;
            finish = true;
            break;
        case NetworkKit::kIDDisconnectionNotification:
        case 22:
            m_Status = -2;
            finish = true;
            break;
        case NetworkKit::kIDNoFreeIncomingConnections:
            if (manager)
                manager->LogError("The facilitator is not accepting new connections, test finished.");
            m_Status = -2;
            finish = true;
            break;
        case NetworkKit::kIDConnectionLost:
            if (manager)
                manager->LogError("Connection Tester lost connection with facilitator.");
            m_Status = -2;
            finish = true;
            break;
        case NetworkKit::kIDNatTypeDetectionResult:
        {
            // A type byte of 1 to 4 picks a status from the table, so type 3 gives 5. Entry 0 is
            // never read: 0, anything above 4 and a packet with no second byte take the error
            // branch.
            static const int kStatusOfType[5] = {-2, 7, 8, 5, 6};
            const int type = packet->Length() >= 2 ? packet->bytes[1] : 0;
            if (type >= 1 && type <= 4)
                m_Status = kStatusOfType[type];
            else
            {
                m_Status = -2;
                if (manager)
                    manager->LogError("Connection Tester returned invalid NAT type.");
            }
            finish = true;
            break;
        }
        // Returns at once, so it frees the packet itself; the shutdown matches Stop's, with status
        // 3.
        case kReachabilityFailed:
            m_Status = 3;
            m_Phase = 0;
            m_Peer.DeallocatePacket(packet);
            m_Peer.Shutdown(200);
            return m_Status;
        default:
            if (manager)
                manager->LogInfo(Format("ConnectionTester received invalid message type %d from %s", int(id), from.ToString().c_str()));
            break;
        }
        m_Peer.DeallocatePacket(packet);
        // After Finish the peer is shut down, so the loop stops and leaves any further packets
        // unread.
        if (finish)
        {
            Finish();
            break;
        }
    }
    return m_Status;
}
