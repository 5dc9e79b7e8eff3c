// An RPC round trip between two kit peers beside a raw ENet round trip of the same bytes (the
// kit's cost over the library: goal at most 1.3x), and delta packing of 100 transforms that did not
// move beside 100 that did (goal: unchanged at most 0.3x of moved, and no message to send).
#include <benchmark/benchmark.h>

#include <enet/enet.h>

#include <vector>

#include "Kits/Network/NetworkPeer.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
// 96 bits is 12 bytes, the length of the argument array sent with each call.
constexpr uint32_t kArgumentBits = 96;

void RpcRoundTripThroughKit(benchmark::State& state)
{
    NetworkKit::Peer server, client;
    server.Startup(4, 0);
    client.Startup(1, 0);
    // The server's port is read back after Startup, so the client connects to the port the server
    // actually got.
    const uint16_t port = server.GetOwnAddress().port;
    client.Connect("127.0.0.1", port, nullptr, 0);
    NetworkKit::Address clientAddress;
    bool connected = false, serverKnows = false;
    // Both peers are polled until the client has seen the accept and the server has seen the new
    // connection; only then can calls be sent.
    while (!connected || !serverKnows)
    {
        if (NetworkKit::Packet* p = client.Receive())
        {
            // Only the first byte is checked, and every packet is handed back whether or not it is
            // the one awaited.
            connected = connected || p->bytes[0] == NetworkKit::kIDConnectionAccepted;
            client.DeallocatePacket(p);
        }
        if (NetworkKit::Packet* p = server.Receive())
        {
            if (p->bytes[0] == NetworkKit::kIDNewIncomingConnection)
            {
                serverKnows = true;
                clientAddress = p->address;
            }
            server.DeallocatePacket(p);
        }
    }
    const uint8_t arguments[kArgumentBits / 8] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    bool answered = false;
    server.RegisterRemoteCall("Ping", [&](const NetworkKit::RemoteCall& call) {
        // The handler answers the caller with the same argument bits, bit count and time stamp it
        // received, so the Pong carries as many bytes as the Ping.
        server.CallRemote("Pong", call.argumentBits, call.bitCount, 1, NetworkKit::kReliableOrdered, 0, call.sender, false, true, call.timeStamp);
    });
    client.RegisterRemoteCall("Pong", [&](const NetworkKit::RemoteCall&) { answered = true; });
    // 0x7F000001 is the same loopback address the client connected to, with the server's port.
    const NetworkKit::Address serverAddress(0x7F000001u, port);
    for (auto _ : state)
    {
        answered = false;
        client.CallRemote("Ping", arguments, kArgumentBits, 1, NetworkKit::kReliableOrdered, 0, serverAddress, false, true, 1);
        // Both peers are polled because the server must take in the Ping and the client the Pong;
        // the Pong handler sets answered, which ends the round trip.
        while (!answered)
        {
            if (NetworkKit::Packet* p = server.Receive())
                server.DeallocatePacket(p);
            if (NetworkKit::Packet* p = client.Receive())
                client.DeallocatePacket(p);
        }
    }
    // The client is shut down before the server.
    client.Shutdown(0);
    server.Shutdown(0);
}
BENCHMARK(RpcRoundTripThroughKit)->Unit(benchmark::kMicrosecond);

// The same exchange straight over ENet: one reliable packet of the size the kit frames, each way.
void RawENetRoundTrip(benchmark::State& state)
{
    // ENet is set up before any host is created.
    enet_initialize();
    ENetAddress any {ENET_HOST_ANY, 0};
    // Server: any address and port 0, up to 4 peers and 4 channels; 0 for both bandwidths leaves
    // them unlimited. Client: no address, 1 peer.
    ENetHost* server = enet_host_create(&any, 4, 4, 0, 0);
    ENetHost* client = enet_host_create(nullptr, 1, 4, 0, 0);
    ENetAddress bound;
    // Port 0 lets the system choose; the chosen port is read back from the socket and given to the
    // client.
    enet_socket_get_address(server->socket, &bound);
    ENetAddress target;
    enet_address_set_host_ip(&target, "127.0.0.1");
    target.port = bound.port;
    ENetPeer* toServer = enet_host_connect(client, &target, 4, 0);
    ENetEvent event;
    bool up = false, seen = false;
    // Timeouts of 0 make each service call return at once, so the handshake is a busy poll of both
    // hosts.
    while (!up || !seen)
    {
        if (enet_host_service(client, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            up = true;
        if (enet_host_service(server, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            seen = true;
    }
    // 1 id + 2+4 name + 1 flags + 8 time + 4 count + 12 argument bytes.
    const std::vector<uint8_t> payload(32, 7);
    for (auto _ : state)
    {
        // The packet goes to the peer's queue, and the flush sends it at once instead of waiting
        // for the next service call.
        enet_peer_send(toServer, 0, enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client);
        bool answered = false;
        while (!answered)
        {
            while (enet_host_service(server, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    // The server echoes each received packet back on channel 0 with the same
                    // bytes, frees the one it received and flushes its reply at once.
                    enet_peer_send(event.peer, 0, enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
                    enet_packet_destroy(event.packet);
                    enet_host_flush(server);
                }
            while (enet_host_service(client, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    enet_packet_destroy(event.packet);
                    // The client's receipt of the echo ends this round trip.
                    answered = true;
                }
        }
    }
    // The peer is dropped at once, before both hosts are destroyed.
    enet_peer_disconnect_now(toServer, 0);
    enet_host_destroy(client);
    enet_host_destroy(server);
}
BENCHMARK(RawENetRoundTrip)->Unit(benchmark::kMicrosecond);

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// Packs 100 transforms against the states sent last; `move` shifts each by a visible step first.
void DeltaPack100(benchmark::State& state, bool move)
{
    // The 100 poses differ only in x, from 0 to 99.
    std::vector<Pose> poses(100);
    for (size_t i = 0; i < poses.size(); ++i)
        poses[i] = Pose {Vector3f(float(i), 1, 2), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)};
    std::vector<std::vector<uint8_t>> last(poses.size()), next(poses.size());
    NetworkKit::BitStream stream;
    for (size_t i = 0; i < poses.size(); ++i)
    {
        // An empty baseline means this first pass writes each pose's full state into last[i], so
        // the timed loop always compares against a complete earlier state.
        static const std::vector<uint8_t> kNothing;
        StatePacker packer(stream, false, &kNothing, &last[i]);
        packer.Serialize(poses[i].position, 1e-5f);
        // The same tolerances are passed here and in the timed loop: 1e-5 for position and scale,
        // 1e-4 for rotation.
        packer.Serialize(poses[i].rotation, 1e-4f);
        packer.Serialize(poses[i].scale, 1e-5f);
    }
    int changed = 0;
    for (auto _ : state)
    {
        changed = 0;
        for (size_t i = 0; i < poses.size(); ++i)
        {
            // The step of 0.01 is a thousand times the 1e-5 given for position; unmoved poses are
            // the same values written in the setup pass.
            if (move)
                poses[i].position.x += 0.01f;
            // The stream is cleared for each pose, so bits never build up across poses or
            // iterations.
            stream.Reset();
            StatePacker packer(stream, false, &last[i], &next[i]);
            packer.Serialize(poses[i].position, 1e-5f);
            packer.Serialize(poses[i].rotation, 1e-4f);
            packer.Serialize(poses[i].scale, 1e-5f);
            // As the manager does: the state sent last only changes when something was sent.
            if (packer.HasChanged())
            {
                ++changed;
                // Swapping makes the state just written the new baseline without copying bytes.
                last[i].swap(next[i]);
            }
        }
        benchmark::DoNotOptimize(changed);
    }
    // changed holds the count from the final iteration only, so it reports how many of the 100
    // poses needed a message in one pass.
    state.counters["messages"] = changed;
}
void DeltaPack100Unchanged(benchmark::State& state) { DeltaPack100(state, false); }
void DeltaPack100Moved(benchmark::State& state) { DeltaPack100(state, true); }
BENCHMARK(DeltaPack100Unchanged);
BENCHMARK(DeltaPack100Moved);
} // namespace
