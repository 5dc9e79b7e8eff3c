#pragma once
// Two or more kit peers in one process: pumps them all until a packet with a wanted id turns up.
#include <initializer_list>
#include <memory>
#include <vector>

#include "Kits/Network/NetworkPeer.h"

struct ReceivedPacket
{
    int id = -1;
    NetworkKit::Address from;
    std::vector<uint8_t> bytes;
};

// Pumps every peer in `others` while waiting on `peer` for a packet whose first byte is in `ids`;
// packets with other ids are skipped. id -1 when none came within the time.
inline ReceivedPacket WaitForPacket(NetworkKit::Peer& peer, std::initializer_list<int> ids,
                                    std::initializer_list<NetworkKit::Peer*> others = {}, unsigned timeoutMs = 5000,
                                    bool keepRemoteCalls = false)
{
    const uint64_t deadline = NetworkKit::GetTimeMs() + timeoutMs;
    while (NetworkKit::GetTimeMs() < deadline)
    {
        for (NetworkKit::Peer* other : others)
            other->Pump();
        while (NetworkKit::Packet* packet = peer.Receive(keepRemoteCalls))
        {
            ReceivedPacket result;
            result.id = packet->bytes[0];
            result.from = packet->address;
            result.bytes = packet->bytes;
            peer.DeallocatePacket(packet);
            for (int id : ids)
                if (id == result.id)
                    return result;
        }
        NetworkKit::SleepMs(1);
    }
    return {};
}

inline NetworkKit::Address Loopback(uint16_t port)
{
    return NetworkKit::Address(0x7F000001u, port);
}
