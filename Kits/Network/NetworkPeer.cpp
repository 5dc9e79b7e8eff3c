/*
 * Runs a peer over ENet. Startup creates the host and Connect opens outgoing connections. Pump
 * turns ENet events into Connection records and into Packets queued in m_Incoming, which Receive
 * hands out after filtering, NAT address rewriting and remote-call dispatch. A connection stays
 * pending until a handshake on the control channel: the connecting side sends HELLO with its
 * identifier and password, the listener answers WELCOME or REFUSE, and only after that does data
 * pass. Each Connection is owned by Impl::connections and is reached from ENet through the peer's
 * data pointer, which Forget clears before the record is destroyed.
 */
#include "Kits/Network/NetworkPeer.h"

#include <charconv>

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace NetworkKit
{
namespace
{
enum ControlType : uint8_t
{
    kControlHello = 1,
    kControlWelcome = 2,
    kControlRefuse = 3,
};
// Channel 3 carries only handshake messages; SendTo puts application data on channels 0 to 2.
constexpr uint8_t kControlChannel = 3;
constexpr int kChannelCount = 4;
// Connections beyond the incoming limit: outgoing ones (master server, facilitator) and the
// slots a refused peer holds until its goodbye leaves.
constexpr int kSpareConnections = 8;
// Sent as disconnect data. A DISCONNECT event that carries it is reported as a goodbye; any other
// value is reported as a lost connection.
constexpr uint32_t kGracefulClose = 1;
// Used as the maximum timeout, with half of it as the minimum, for every new incoming connection
// and every connection that has finished its handshake.
constexpr uint32_t kLostAfterMs = 10000;
// Nothing this kit sends comes near these; larger packets and deeper reassembly queues are refused
// by ENet itself instead of being buffered for whoever sends them.
constexpr size_t kMaximumPacketSize = 256 * 1024;
constexpr size_t kMaximumWaitingData = 1024 * 1024;

// Bare or time-stamped.
bool IsPlugInNotice(const uint8_t* data, size_t length)
{
    // A time-stamped packet has one byte and an 8-byte time stamp before its id, so the id sits at
    // offset 9. Any packet longer than 9 bytes that starts with kIDTimestamp is judged by that id.
    const uint8_t id = length > 9 && data[0] == kIDTimestamp ? data[9] : data[0];
    return id == kIDPong || (id >= kIDNatTargetNotConnected && id <= kIDNatPunchthroughSucceeded) ||
           id == kIDTableQueryResult || id == kIDNatTypeDetectionResult;
}

bool InitializeENetOnce()
{
    static std::once_flag once;
    static bool ok = false;
    // call_once runs enet_initialize a single time across all peers and threads. A failure is
    // remembered, and every later Startup then refuses.
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    return ok;
}

Address ToAddress(const ENetAddress& address)
{
    return Address(ntohl(address.host), address.port);
}

uint64_t RandomIdentifier()
{
    std::random_device device;
    // Two 32-bit draws fill both halves, and the millisecond clock is mixed in.
    return (uint64_t(device()) << 32) ^ device() ^ GetTimeMs();
}


// Connection notifications come from this kit only: a remote peer sending one as data (bare or
// time-stamped) would make the receiver believe in a connection change that never happened.
bool IsForgedNotification(const uint8_t* data, size_t length)
{
    auto reserved = [](uint8_t id) { return (id >= 14 && id <= 23) || id == 26; };
    // The leading byte is checked as it stands; when it is 27, the byte at offset 9 is checked as
    // well.
    if (length > 0 && reserved(data[0]))
        return true;
    return length > 9 && data[0] == 27 && reserved(data[9]);
}

uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void AppendBigEndian64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 7; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

bool SamePassword(const std::string& expected, const uint8_t* given, size_t givenLength)
{
    // Starts nonzero when the lengths differ, then compares every byte up to the longer length,
    // padding the shorter side with zeros, so the loop never stops at the first mismatch. Example:
    // expected "ab" and given "abc" differ in length and again at index 2.
    unsigned difference = expected.size() != givenLength;
    const size_t n = std::max(expected.size(), givenLength);
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t a = i < expected.size() ? uint8_t(expected[i]) : 0;
        const uint8_t b = i < givenLength ? given[i] : 0;
        difference |= unsigned(a ^ b);
    }
    return difference == 0;
}

bool ParseHello(const uint8_t* data, size_t length, uint64_t* identifier, std::string* password)
{
    // Layout after the type byte: an 8-byte big-endian identifier, a 2-byte big-endian password
    // length, then the password bytes. Example: 13 bytes allow a length of up to 3; a length of 4
    // is refused before anything is assigned.
    if (!data || length < 10)
        return false;
    const size_t passwordLength = size_t(data[8] << 8 | data[9]);
    if (passwordLength > length - 10)
        return false;
    *identifier = ReadBigEndian64(data);
    password->assign(reinterpret_cast<const char*>(data + 10), passwordLength);
    return true;
}

std::string SystemIdentifierText(uint64_t identifier)
{
    return std::to_string(identifier);
}

bool ParseSystemIdentifier(const std::string& text, uint64_t* identifier)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    // Only the whole text as an unsigned decimal is accepted. For "12x", ptr stops short of end;
    // an empty or out-of-range text sets ec; and 0 is refused.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value == 0)
        return false;
    *identifier = value;
    return true;
}

uint64_t GetTimeMs()
{
    // steady_clock never goes backwards, so differences such as now - connectedAtMs stay valid;
    // the absolute value has no fixed meaning.
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}

void SleepMs(unsigned milliseconds)
{
    // Zero yields the rest of the time slice instead of sleeping.
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

struct Peer::Connection
{
    ENetPeer* peer = nullptr;
    Address address;
    bool outgoing = false;
    bool accepted = false;
    bool refused = false;   // the other side answered REFUSE: its disconnect is no failed attempt
    bool closing = false;   // we closed it: its disconnect is reported to nobody
    uint64_t remoteIdentifier = 0;
    uint64_t connectedAtMs = 0;  // when an incoming connection's ENet handshake completed
    std::string password;   // what an outgoing connection presents
};

struct Peer::Impl
{
    ENetHost* host = nullptr;
    std::vector<std::unique_ptr<Connection>> connections;

    // The ENet peer's back pointer is cleared before erasing, because erasing destroys the record,
    // and a later event for that ENet peer must find no connection rather than a freed one.
    void Forget(Connection* connection)
    {
        if (connection->peer)
            connection->peer->data = nullptr;
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [&](const std::unique_ptr<Connection>& c) { return c.get() == connection; }),
                          connections.end());
    }
};

Peer::Peer() : m_Impl(std::make_unique<Impl>()), m_SystemIdentifier(RandomIdentifier()) {}

Peer::~Peer()
{
    // Waits 0 ms: every connection is dropped at once with the graceful-close code, and the host
    // is destroyed.
    Shutdown(0);
}

bool Peer::Startup(int maxConnections, uint16_t port)
{
    // A second Startup on a running peer fails.
    if (m_Impl->host || maxConnections < 0 || !InitializeENetOnce())
        return false;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = port;
    // Peer slots are the incoming limit, plus kSpareConnections, plus kMaximumPending for
    // connections still in their handshake. The host has 4 channels and no bandwidth limits.
    // Example: an incoming limit of 16 gives 24 plus kMaximumPending slots.
    m_Impl->host = enet_host_create(&address, size_t(maxConnections + kSpareConnections + kMaximumPending),
                                    kChannelCount, 0, 0);
    if (!m_Impl->host)
        return false;
    m_Impl->host->maximumPacketSize = kMaximumPacketSize;
    m_Impl->host->maximumWaitingData = kMaximumWaitingData;
    m_MaximumConnections = maxConnections;
    return true;
}

bool Peer::IsActive() const
{
    return m_Impl->host != nullptr;
}

void Peer::Shutdown(unsigned waitMs)
{
    ENetHost* host = m_Impl->host;
    if (!host)
        return;
    for (auto& connection : m_Impl->connections)
    {
        // Each connection is marked closing first, so the disconnects that follow are reported to
        // nobody.
        connection->closing = true;
        // With no wait the goodbye goes out at once. Otherwise it is queued, and the loop below
        // services the host in 5 ms polls until every connection has gone or waitMs has passed.
        if (waitMs == 0)
            enet_peer_disconnect_now(connection->peer, kGracefulClose);
        else
            enet_peer_disconnect(connection->peer, kGracefulClose);
    }
    const uint64_t deadline = GetTimeMs() + waitMs;
    ENetEvent event;
    while (waitMs > 0 && !m_Impl->connections.empty() && GetTimeMs() < deadline)
    {
        const int result = enet_host_service(host, &event, 5);
        if (result < 0)
            break;
        if (result == 0)
            continue;
        // Packets arriving during shutdown are discarded. A finished disconnect removes its
        // record, so the loop can end early.
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer->data)
            m_Impl->Forget(static_cast<Connection*>(event.peer->data));
    }
    // Connections still open at the deadline are reset without waiting, with their back pointers
    // cleared first.
    for (auto& connection : m_Impl->connections)
    {
        connection->peer->data = nullptr;
        enet_peer_reset(connection->peer);
    }
    m_Impl->connections.clear();
    enet_host_destroy(host);
    m_Impl->host = nullptr;
    // Packets that were queued but never handed out by Receive are freed here.
    for (Packet* packet : m_Incoming)
        delete packet;
    m_Incoming.clear();
}

Peer::Connection* Peer::FindConnection(const Address& address) const
{
    // Closing connections are skipped, so an address being closed can be connected to again and
    // sends no longer reach it.
    for (auto& connection : m_Impl->connections)
        if (connection->address == address && !connection->closing)
            return connection.get();
    return nullptr;
}

bool Peer::Connect(const char* host, uint16_t port, const char* password, size_t passwordLength, int attempts, int intervalMs)
{
    if (!m_Impl->host || !host)
        return false;
    uint32_t ip;
    if (!ResolveHost(host, &ip) || port == 0)
        return false;
    const Address target(ip, port);
    // A pending connection to the same address counts as well as an accepted one. No second ENet
    // connection is opened; kIDAlreadyConnected is queued and the call still succeeds.
    if (FindConnection(target))
    {
        EnqueueLocal(kIDAlreadyConnected, target, 0);
        return true;
    }
    ENetAddress address;
    address.host = htonl(ip);
    address.port = port;
    // kProtocolMagic travels as the connect data; on the listening side, Pump drops any connect
    // that lacks it.
    ENetPeer* peer = enet_host_connect(m_Impl->host, &address, kChannelCount, kProtocolMagic);
    if (!peer)
        return false;
    auto connection = std::make_unique<Connection>();
    connection->peer = peer;
    connection->address = target;
    connection->outgoing = true;
    connection->password.assign(password ? password : "", password ? passwordLength : 0);
    // Both timeout bounds are attempts times interval, each taken as at least 1. Example: 5
    // attempts at 500 ms give up after 2500 ms. Once the handshake is done, the timeout becomes
    // kLostAfterMs.
    const uint32_t attemptMs = uint32_t(std::max(1, attempts) * std::max(1, intervalMs));
    enet_peer_timeout(peer, 0, attemptMs, attemptMs);
    peer->data = connection.get();
    m_Impl->connections.push_back(std::move(connection));
    // Flushing sends the connect request now instead of at the next service.
    enet_host_flush(m_Impl->host);
    return true;
}

void Peer::EnqueueLocal(uint8_t id, const Address& from, uint64_t identifier, const uint8_t* extra, size_t extraLength)
{
    auto* packet = new Packet;
    packet->address = from;
    packet->systemIdentifier = identifier;
    packet->bytes.resize(1 + (extra ? extraLength : 0));
    packet->bytes[0] = id;
    if (extra && extraLength)
        std::memcpy(packet->bytes.data() + 1, extra, extraLength);
    m_Incoming.push_back(packet);
}

bool Peer::SendTo(Connection& connection, const uint8_t* bytes, size_t length, int reliability)
{
    // The ENet channel follows from reliability alone. kUnreliableSequenced goes unreliable on
    // channel 1, kReliable goes reliable on channel 2, and any other value goes reliable on
    // channel 0.
    enet_uint8 channel = 0;
    enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE;
    if (reliability == kUnreliableSequenced)
    {
        channel = 1;
        flags = 0;
    }
    else if (reliability == kReliable)
        channel = 2;
    ENetPacket* packet = enet_packet_create(bytes, length, flags);
    if (!packet)
        return false;
    // ENet takes the packet only when the send succeeds; on failure it is destroyed here.
    if (enet_peer_send(connection.peer, channel, packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

bool Peer::Send(const BitStream& stream, int priority, int reliability, int channel, const Address& address, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, channel, address, broadcast);
}

bool Peer::Send(const uint8_t* bytes, size_t length, int priority, int reliability, int channel, const Address& address, bool broadcast)
{
    if (!m_Impl->host || !bytes || length == 0)
        return false;
    bool sent = false;
    if (broadcast)
    {
        // Sends to every accepted, open connection except the one at address.
        for (auto& connection : m_Impl->connections)
            if (connection->accepted && !connection->closing && connection->address != address)
                sent = SendTo(*connection, bytes, length, reliability) || sent;
        // Broadcasting to nobody is no failure.
        sent = true;
    }
    else if (Connection* connection = FindConnection(address); connection && connection->accepted)
        sent = SendTo(*connection, bytes, length, reliability);
    // A flush pushes the packet out now rather than at the next Pump.
    if (sent)
        enet_host_flush(m_Impl->host);
    return sent;
}

void Peer::HandleControl(Connection& connection, const uint8_t* data, size_t length)
{
    if (length < 1)
        return;
    const uint8_t type = data[0];
    // HELLO is handled only on an incoming connection that has not finished its handshake, so a
    // repeated HELLO is ignored.
    if (type == kControlHello && !connection.outgoing && !connection.accepted)
    {
        uint64_t identifier = 0;
        std::string password;
        if (!ParseHello(data + 1, length - 1, &identifier, &password))
            return;
        uint8_t refusal = 0;
        // The password is checked before capacity, so a wrong password always gets
        // kIDInvalidPassword.
        if (!SamePassword(m_IncomingPassword, reinterpret_cast<const uint8_t*>(password.data()), password.size()))
            refusal = kIDInvalidPassword;
        else
        {
            // Only accepted incoming connections count toward the limit; outgoing and pending ones
            // do not.
            int incoming = 0;
            for (auto& other : m_Impl->connections)
                incoming += other->accepted && !other->outgoing && !other->closing;
            if (incoming >= m_MaximumConnections)
                refusal = kIDNoFreeIncomingConnections;
        }
        if (refusal)
        {
            const uint8_t reply[2] = {kControlRefuse, refusal};
            ENetPacket* packet = enet_packet_create(reply, 2, ENET_PACKET_FLAG_RELIABLE);
            enet_peer_send(connection.peer, kControlChannel, packet);
            // Marking the connection closing keeps its coming disconnect from being reported.
            // disconnect_later lets the queued REFUSE go out before the goodbye.
            connection.closing = true;
            enet_peer_disconnect_later(connection.peer, 0);
            return;
        }
        connection.accepted = true;
        connection.remoteIdentifier = identifier;
        // From here on, the connection is lost after kLostAfterMs without acknowledgement.
        enet_peer_timeout(connection.peer, 0, kLostAfterMs / 2, kLostAfterMs);
        // WELCOME is the type byte followed by this peer's 8-byte identifier.
        std::vector<uint8_t> reply {kControlWelcome};
        AppendBigEndian64(reply, m_SystemIdentifier);
        enet_peer_send(connection.peer, kControlChannel, enet_packet_create(reply.data(), reply.size(), ENET_PACKET_FLAG_RELIABLE));
        EnqueueLocal(kIDNewIncomingConnection, connection.address, identifier);
    }
    else if (type == kControlWelcome && connection.outgoing && !connection.accepted && length >= 9)
    {
        // Reached only when the 8 identifier bytes follow the type byte (length >= 9).
        connection.accepted = true;
        connection.remoteIdentifier = ReadBigEndian64(data + 1);
        enet_peer_timeout(connection.peer, 0, kLostAfterMs / 2, kLostAfterMs);
        EnqueueLocal(kIDConnectionAccepted, connection.address, connection.remoteIdentifier);
    }
    else if (type == kControlRefuse && connection.outgoing && !connection.accepted && length >= 2)
    {
        // Any code other than kIDInvalidPassword is reported as kIDNoFreeIncomingConnections, so
        // the application only ever sees these two.
        const uint8_t code = data[1] == kIDInvalidPassword ? kIDInvalidPassword : kIDNoFreeIncomingConnections;
        // Marks the coming disconnect as expected rather than as a failed attempt.
        connection.refused = true;
        EnqueueLocal(code, connection.address, 0);
    }
}

void Peer::DropOldestPendingBeyond(int keep)
{
    std::vector<Connection*> pending;
    // Pending means incoming, without a finished handshake, and not closing.
    for (auto& connection : m_Impl->connections)
        if (!connection->outgoing && !connection->accepted && !connection->closing)
            pending.push_back(connection.get());
    if (int(pending.size()) <= keep)
        return;
    // Sorted oldest first by ENet handshake time; the first size minus keep are dropped. Example:
    // keep 3 with 5 pending drops the 2 oldest. A negative keep drops them all.
    std::sort(pending.begin(), pending.end(),
              [](const Connection* a, const Connection* b) { return a->connectedAtMs < b->connectedAtMs; });
    for (size_t i = 0; i + size_t(std::max(keep, 0)) < pending.size(); ++i)
        DropPending(*pending[i]);
}

void Peer::DropPending(Connection& connection)
{
    // Reset, not disconnect: a peer that never said hello gets no goodbye either, and its slot is
    // free at once.
    enet_peer_reset(connection.peer);
    m_Impl->Forget(&connection);
}

void Peer::DropSilentPending()
{
    const uint64_t now = GetTimeMs();
    // Collected first and dropped afterwards, since DropPending erases from the vector being
    // walked.
    std::vector<Connection*> expired;
    for (auto& connection : m_Impl->connections)
        if (!connection->outgoing && !connection->accepted && !connection->closing &&
            now - connection->connectedAtMs > kHandshakeDeadlineMs)
            expired.push_back(connection.get());
    for (Connection* connection : expired)
        DropPending(*connection);
}

int Peer::GetPendingCount() const
{
    int count = 0;
    for (auto& connection : m_Impl->connections)
        count += !connection->outgoing && !connection->accepted && !connection->closing;
    return count;
}

void Peer::TrustNoticesFrom(const Address& address)
{
    // Unassigned addresses and duplicates are not added.
    if (address.IsAssigned() && std::find(m_NoticeSenders.begin(), m_NoticeSenders.end(), address) == m_NoticeSenders.end())
        m_NoticeSenders.push_back(address);
}

bool Peer::IsNoticeSender(const Address& address) const
{
    return (m_Facilitator.IsAssigned() && address == m_Facilitator) ||
           std::find(m_NoticeSenders.begin(), m_NoticeSenders.end(), address) != m_NoticeSenders.end();
}

void Peer::Pump()
{
    ENetHost* host = m_Impl->host;
    if (!host)
        return;
    // Pending connections past the handshake deadline are dropped before any new events are
    // handled.
    DropSilentPending();
    ENetEvent event;
    while (host && enet_host_service(host, &event, 0) > 0)
    {
        // A null data pointer marks an ENet peer this kit has no record of: either a new incoming
        // peer or one already forgotten.
        auto* connection = static_cast<Connection*>(event.peer ? event.peer->data : nullptr);
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            if (connection && connection->outgoing)
            {
                // HELLO is the type byte, the 8-byte identifier, a 2-byte big-endian password
                // length capped at 65535, and that many password bytes. ParseHello reads the same
                // layout after the type byte.
                std::vector<uint8_t> hello {kControlHello};
                AppendBigEndian64(hello, m_SystemIdentifier);
                const size_t length = std::min<size_t>(connection->password.size(), 0xFFFF);
                hello.push_back(uint8_t(length >> 8));
                hello.push_back(uint8_t(length));
                hello.insert(hello.end(), connection->password.begin(), connection->password.begin() + length);
                enet_peer_send(event.peer, kControlChannel, enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
            }
            else if (!connection)
            {
                // A connect without kProtocolMagic as its data is dropped at once, before it gets
                // a record.
                if (event.data != kProtocolMagic)
                {
                    enet_peer_disconnect_now(event.peer, 0);
                    break;
                }
                // Room for a newcomer: one client opening connections that never say hello must
                // not hold every slot, so the oldest of too many pending ones makes way.
                DropOldestPendingBeyond(kMaximumPending - 1);
                auto incoming = std::make_unique<Connection>();
                incoming->peer = event.peer;
                incoming->address = ToAddress(event.peer->address);
                // connectedAtMs starts the handshake deadline and also orders pending connections
                // for DropOldestPendingBeyond.
                incoming->connectedAtMs = GetTimeMs();
                event.peer->data = incoming.get();
                enet_peer_timeout(event.peer, 0, kLostAfterMs / 2, kLostAfterMs);
                m_Impl->connections.push_back(std::move(incoming));
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (connection && !connection->closing)
            {
                // Application data is queued only after the handshake, and never when it poses as
                // a connection notification. A plug-in notice is queued only when its sender is
                // the facilitator or was trusted through TrustNoticesFrom.
                if (event.channelID == kControlChannel)
                    HandleControl(*connection, event.packet->data, event.packet->dataLength);
                else if (connection->accepted && event.packet->dataLength > 0 &&
                         !IsForgedNotification(event.packet->data, event.packet->dataLength) &&
                         (!IsPlugInNotice(event.packet->data, event.packet->dataLength) ||
                          IsNoticeSender(connection->address)))
                {
                    auto* packet = new Packet;
                    packet->address = connection->address;
                    packet->systemIdentifier = connection->remoteIdentifier;
                    packet->bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                    m_Incoming.push_back(packet);
                }
            }
            // The ENet packet is destroyed on every path; any queued data is a copy.
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (connection)
            {
                // Closing connections leave silently. An accepted one reports a goodbye or a lost
                // connection, depending on the disconnect data. An unfinished outgoing attempt
                // reports failure unless it was refused. A pending incoming one reports nothing.
                if (!connection->closing)
                {
                    if (connection->accepted)
                        EnqueueLocal(event.data == kGracefulClose ? kIDDisconnectionNotification : kIDConnectionLost,
                                     connection->address, connection->remoteIdentifier);
                    else if (connection->outgoing && !connection->refused)
                        EnqueueLocal(kIDConnectionAttemptFailed, connection->address, 0);
                }
                m_Impl->Forget(connection);
            }
            break;
        default:
            break;
        }
    }
}

Packet* Peer::Receive(bool keepRemoteCalls)
{
    // Each call first pumps ENet, then returns the first queued packet that survives the steps
    // below; the caller frees it with DeallocatePacket.
    Pump();
    while (!m_Incoming.empty())
    {
        Packet* packet = m_Incoming.front();
        m_Incoming.pop_front();
        // A filter that returns true discards the packet.
        if (m_Filter && m_Filter(*packet))
        {
            delete packet;
            continue;
        }
        // A punch-through success from the facilitator carries an address from byte 2 on. The
        // packet's address becomes that address, and the packet is cut to its first 2 bytes. A
        // length of at least 8 covers the id, one byte and the 6 address bytes.
        if (m_Facilitator.IsAssigned() && packet->address == m_Facilitator && packet->Length() >= 8 &&
            packet->bytes[0] == kIDNatPunchthroughSucceeded)
        {
            ReadAddressBytes(packet->Data() + 2, packet->Length() - 2, &packet->address);
            packet->bytes.resize(2);
        }
        // Remote calls are run here and not returned unless keepRemoteCalls is set; the text
        // returned by ProcessRemoteCallPacket is not passed on.
        if (!keepRemoteCalls && packet->Length() > 0 && packet->bytes[0] == kIDRemoteCall)
        {
            ProcessRemoteCallPacket(packet->Data(), packet->Length(), packet->address);
            delete packet;
            continue;
        }
        return packet;
    }
    return nullptr;
}

bool Peer::RequestPunchThrough(const Address& facilitator, uint64_t target)
{
    BitStream request;
    // The request is the id byte followed by the target's 64-bit identifier. It is sent only if
    // the facilitator is an accepted connection.
    request.WriteUInt8(kIDPunchThroughRequest);
    request.WriteUInt64(target);
    return Send(request, kHighPriority, kReliableOrdered, 0, facilitator, false);
}

void Peer::DeallocatePacket(Packet* packet)
{
    delete packet;
}

void Peer::RegisterRemoteCall(const std::string& name, RemoteCallHandler handler)
{
    // Registering again under the same name replaces the handler.
    m_RemoteCalls[name] = std::move(handler);
}

void Peer::UnregisterRemoteCall(const std::string& name)
{
    m_RemoteCalls.erase(name);
}

bool Peer::RemoteCallIsRegistered(const std::string& name) const
{
    return m_RemoteCalls.count(name) != 0;
}

bool Peer::CallRemote(const std::string& name, const uint8_t* bits, uint32_t bitCount, int priority, int reliability, int channel,
                      const Address& address, bool broadcast, bool withTimeStamp, uint64_t timeStamp, const Address* relayThroughProxy)
{
    // Layout: with a proxy, kIDRelayEnvelope and the 6-byte destination address come first. Then
    // come kIDRemoteCall, the name as a string, a flag byte, an optional 64-bit time stamp, the
    // 32-bit bit count and the argument bits. Example: name "Ping", no time stamp and 3 bits make
    // 12 bytes plus 3 bits, sent as 13 bytes.
    BitStream stream;
    if (relayThroughProxy)
    {
        stream.WriteUInt8(kIDRelayEnvelope);
        stream.WriteAddress(address);
    }
    stream.WriteUInt8(kIDRemoteCall);
    // A name longer than kMaxStringLength fails the call before anything is sent.
    if (!stream.WriteString(name))
        return false;
    stream.WriteUInt8(withTimeStamp ? 1 : 0);
    if (withTimeStamp)
        stream.WriteUInt64(timeStamp);
    stream.WriteUInt32(bitCount);
    if (bitCount)
        stream.WriteBits(bits, bitCount);
    // A relayed call goes only to the proxy and is never broadcast.
    if (relayThroughProxy)
        return Send(stream, priority, reliability, channel, *relayThroughProxy, false);
    return Send(stream, priority, reliability, channel, address, broadcast);
}

const char* Peer::ProcessRemoteCallPacket(const uint8_t* bytes, size_t length, const Address& sender)
{
    // Wraps the bytes without copying, so the call's data points into the caller's buffer and
    // stays valid only as long as that buffer does.
    BitStream stream(bytes, length, false);
    uint8_t id = 0;
    std::string name;
    uint8_t flags = 0;
    uint64_t timeStamp = 0;
    uint32_t bitCount = 0;
    // Returns null on success; otherwise it returns a text saying why the call was not run.
    if (!stream.ReadUInt8(&id) || id != kIDRemoteCall || !stream.ReadString(&name) || !stream.ReadUInt8(&flags))
        return "Malformed remote call: the header is cut short";
    if ((flags & 1) && !stream.ReadUInt64(&timeStamp))
        return "Malformed remote call: the time stamp is cut short";
    // The bit count is checked against what is left, so the handler can read bitCount bits. Every
    // field before the arguments is whole bytes, so the read offset here is byte-aligned and
    // offset / 8 points at the first argument bit.
    if (!stream.ReadUInt32(&bitCount) || bitCount > stream.GetNumberOfUnreadBits())
        return "Malformed remote call: the argument bits are cut short";
    auto handler = m_RemoteCalls.find(name);
    if (handler == m_RemoteCalls.end())
        return "Remote call to a function that is not registered";
    // Without a sent time stamp, the local receipt time is used.
    if (!(flags & 1))
        timeStamp = GetTimeMs();
    // The name pointer is the map key's own, valid while the call stays registered.
    const RemoteCall call {stream.GetData() + stream.GetReadOffset() / 8, bitCount, sender, timeStamp, handler->first.c_str()};
    handler->second(call);
    return nullptr;
}

void Peer::CloseConnection(const Address& address, bool notify)
{
    Connection* connection = FindConnection(address);
    if (!connection)
        return;
    connection->closing = true;
    // With notify, a goodbye is sent and the record stays, marked closing, until its DISCONNECT
    // event removes it. Without notify, the peer is reset and forgotten at once, with no goodbye
    // sent.
    if (notify)
    {
        enet_peer_disconnect(connection->peer, kGracefulClose);
        enet_host_flush(m_Impl->host);
    }
    else
    {
        connection->peer->data = nullptr;
        enet_peer_reset(connection->peer);
        m_Impl->Forget(connection);
    }
}

bool Peer::IsConnected(const Address& address) const
{
    const Connection* connection = FindConnection(address);
    return connection && connection->accepted;
}

Address Peer::GetOwnAddress() const
{
    if (!m_Impl->host)
        return Address::Unassigned();
    ENetAddress bound;
    // Returns the socket's bound address; when bound to ENET_HOST_ANY, the IP is the wildcard
    // rather than a reachable address.
    if (enet_socket_get_address(m_Impl->host->socket, &bound) != 0)
        return Address::Unassigned();
    return ToAddress(bound);
}

int Peer::GetConnectionCount() const
{
    int count = 0;
    // Counts accepted connections in both directions, leaving out closing ones; GetConnections
    // lists the same set.
    for (auto& connection : m_Impl->connections)
        count += connection->accepted && !connection->closing;
    return count;
}

std::vector<Address> Peer::GetConnections() const
{
    std::vector<Address> result;
    for (auto& connection : m_Impl->connections)
        if (connection->accepted && !connection->closing)
            result.push_back(connection->address);
    return result;
}

void Peer::SetIncomingPassword(const char* password, size_t length)
{
    // A null password sets an empty one, which SamePassword matches only against an empty HELLO
    // password.
    m_IncomingPassword.assign(password ? password : "", password ? length : 0);
}
} // namespace NetworkKit
