#pragma once
// A networking-kit peer that joins a player's server the way a client player does, without being
// one: the server then counts a connected player and sends it states.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Kits/Network/NetworkPeer.h"

namespace E2E
{
class BareClient
{
public:
    BareClient() { m_Started = m_Peer.Startup(1, 0); }
    ~BareClient() { m_Peer.Shutdown(100); }

    // Connects (again and again while the server is not up yet) and asks to join; true once the
    // server answered the join.
    bool Join(int port, int seconds = 20)
    {
        if (!m_Started)
            return false;
        m_Server = NetworkKit::Address(0x7F000001u, uint16_t(port));
        const uint64_t deadline = NetworkKit::GetTimeMs() + uint64_t(seconds) * 1000;
        while (NetworkKit::GetTimeMs() < deadline)
        {
            if (!m_Peer.Connect("127.0.0.1", uint16_t(port), nullptr, 0))
                return false;
            const int answer = WaitFor({NetworkKit::kIDConnectionAccepted, NetworkKit::kIDConnectionAttemptFailed}, deadline);
            if (answer == NetworkKit::kIDConnectionAccepted)
            {
                const uint8_t join[5] = {131, 0, 0, 0, 1};
                m_Peer.Send(join, 5, 1, NetworkKit::kReliableOrdered, 0, m_Server, false);
                return WaitFor({129}, deadline) == 129;
            }
            NetworkKit::SleepMs(100);
        }
        return false;
    }

    // Keeps the connection served for the given time.
    void Pump(int milliseconds)
    {
        const uint64_t until = NetworkKit::GetTimeMs() + uint64_t(milliseconds);
        while (NetworkKit::GetTimeMs() < until)
        {
            while (NetworkKit::Packet* packet = m_Peer.Receive(true))
                m_Peer.DeallocatePacket(packet);
            NetworkKit::SleepMs(5);
        }
    }

    NetworkKit::Peer& Peer() { return m_Peer; }
    const NetworkKit::Address& Server() const { return m_Server; }

private:
    // The first packet whose message ID is one of `ids` (others are dropped); -1 past the deadline.
    int WaitFor(std::initializer_list<int> ids, uint64_t deadline)
    {
        while (NetworkKit::GetTimeMs() < deadline)
        {
            while (NetworkKit::Packet* packet = m_Peer.Receive(true))
            {
                const int got = packet->bytes[0];
                m_Peer.DeallocatePacket(packet);
                for (int id : ids)
                    if (got == id)
                        return got;
            }
            NetworkKit::SleepMs(2);
        }
        return -1;
    }

    NetworkKit::Peer m_Peer;
    NetworkKit::Address m_Server;
    bool m_Started = false;
};

// A UDP port free at the moment of asking, for a server a test starts.
inline int FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}
} // namespace E2E
