#pragma once
// The networking kit's peer over ENet: connections, packets, named remote calls and the kit's
// notification ids. Nothing outside this folder sees an ENet header.
//
// Notifications arrive as packets whose first byte is the id:
//   14 connection request accepted      (the connecting side)
//   15 connection attempt failed        (no answer within the attempts)
//   16 already connected                (Connect to an address this peer is connected to)
//   17 new incoming connection          (the accepting side)
//   18 no free incoming connections     (the accepting side is at its connection limit)
//   19 disconnection notification       (the other side closed or shut down)
//   20 connection lost                  (the other side stopped answering)
//   23 invalid password
// and the ids of the plug-ins: 28 pong, 69-74 punch-through, 78 table query reply, 108 NAT type.
// Data whose id (or time-stamped id) is one of 14-23 or 26 is dropped on arrival: only the kit
// itself reports connection changes.
// 11 is a remote call (below) and 27 starts a time-stamped message: 27, 8-byte time, then the id.
//
// Handshake: every ENet connection carries kProtocolMagic as its connect data. When ENet reports it
// connected, the connecting side sends HELLO on the control channel: its 64-bit system identifier,
// a 16-bit password length and the password bytes. The accepting side compares the password with
// its incoming password in constant time and answers REFUSE (23 or 18) and disconnects, or WELCOME
// with its own identifier. Only then do the sides report 14 and 17 and exchange data; data from a
// connection that has not completed the handshake is dropped. Passwords are never logged.
//
// Reliabilities map onto ENet channels: 3 reliable ordered (channel 0), 1 unreliable sequenced
// (channel 1), 2 reliable (channel 2, ordered within itself); the handshake uses channel 3.
// A graceful close sends disconnect data 1, which the other side reports as 19; a time-out reports 20.
//
// Remote calls (id 11): 11, the name as a kit string, a flags byte (1: a 64-bit time stamp in
// milliseconds follows), a 32-bit count of argument bits, then the argument bits, which start on a
// byte boundary so that handlers read them where they arrived. The relay form, sent to a
// proxy, is 134, the final receiver's 6-byte address, then the id-11 message.
//
// Time stamps are milliseconds of the system's monotonic clock: comparable between processes of
// one machine, informational between machines.
//
// Threads: a peer is used from one thread. Sending, receiving and Sleep service the ENet host.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kits/Network/NetworkAddress.h"
#include "Kits/Network/NetworkBitStream.h"

namespace NetworkKit
{
enum MessageID : uint8_t
{
    kIDRemoteCall = 11,
    kIDConnectionAccepted = 14,
    kIDConnectionAttemptFailed = 15,
    kIDAlreadyConnected = 16,
    kIDNewIncomingConnection = 17,
    kIDNoFreeIncomingConnections = 18,
    kIDDisconnectionNotification = 19,
    kIDConnectionLost = 20,
    kIDInvalidPassword = 23,
    kIDTimestamp = 27,
    kIDPong = 28,
    kIDPunchThroughRequest = 68,
    kIDNatTargetNotConnected = 69,
    kIDNatConnectionToTargetLost = 71,
    kIDNatPunchthroughFailed = 73,
    kIDNatPunchthroughSucceeded = 74,
    kIDTableQueryResult = 78,
    kIDNatTypeDetectionResult = 108,
    kIDRelayEnvelope = 134,
};

enum Reliability
{
    kUnreliableSequenced = 1,
    kReliable = 2,
    kReliableOrdered = 3,
};

enum Priority
{
    kHighPriority = 1,
    kMediumPriority = 2,
    kLowPriority = 3,
};

constexpr uint32_t kProtocolMagic = 0x51524E31;   // "QRN1"

struct Packet
{
    Address address;
    uint64_t systemIdentifier = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* Data() const { return bytes.data(); }
    uint32_t Length() const { return uint32_t(bytes.size()); }
};

// What a named remote-call handler receives.
struct RemoteCall
{
    const uint8_t* argumentBits;
    uint32_t bitCount;
    Address sender;
    uint64_t timeStamp;
    const char* name;
};
using RemoteCallHandler = std::function<void(const RemoteCall&)>;

// The system identifier rendered as text.
std::string SystemIdentifierText(uint64_t identifier);
// The inverse: decimal digits only, within 64 bits and not zero (no peer has identifier 0).
bool ParseSystemIdentifier(const std::string& text, uint64_t* identifier);

// Compares in time that depends only on the lengths, so a wrong guess learns nothing of where it
// went wrong.
bool SamePassword(const std::string& expected, const uint8_t* given, size_t givenLength);

// The HELLO of the handshake (after its type byte): identifier, password. False when cut short.
bool ParseHello(const uint8_t* data, size_t length, uint64_t* identifier, std::string* password);

uint64_t GetTimeMs();
void SleepMs(unsigned milliseconds);

class Peer
{
public:
    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Opens the socket (port 0: any) and accepts up to maxConnections connections; false when the
    // port cannot be bound. Starting an active peer again answers false.
    bool Startup(int maxConnections, uint16_t port);
    // Queues a connection attempt (attempts x intervalMs before 15); false when it cannot be queued.
    bool Connect(const char* host, uint16_t port, const char* password, size_t passwordLength,
                 int attempts = 12, int intervalMs = 500);
    // Closes every connection gracefully, waits up to waitMs for the goodbyes to leave, frees the socket.
    void Shutdown(unsigned waitMs);
    bool IsActive() const;

    // Takes the next packet (null when none). Remote calls are handled by their registered handlers
    // here unless keepRemoteCalls is set, in which case they are handed out like any packet.
    Packet* Receive(bool keepRemoteCalls = false);
    void DeallocatePacket(Packet* packet);

    // Sends to one address, or with broadcast to every connection except that address.
    bool Send(const BitStream& stream, int priority, int reliability, int channel, const Address& address, bool broadcast);
    bool Send(const uint8_t* bytes, size_t length, int priority, int reliability, int channel, const Address& address, bool broadcast);

    void RegisterRemoteCall(const std::string& name, RemoteCallHandler handler);
    void UnregisterRemoteCall(const std::string& name);
    bool RemoteCallIsRegistered(const std::string& name) const;
    // A call by name; with a proxy given the call is wrapped in the relay form and sent to the proxy.
    bool CallRemote(const std::string& name, const uint8_t* bits, uint32_t bitCount, int priority, int reliability,
                    int channel, const Address& address, bool broadcast, bool withTimeStamp, uint64_t timeStamp,
                    const Address* relayThroughProxy = nullptr);
    // Parses an id-11 message and runs its handler; null on success, else the error text.
    const char* ProcessRemoteCallPacket(const uint8_t* bytes, size_t length, const Address& sender);

    void CloseConnection(const Address& address, bool notify);
    bool IsConnected(const Address& address) const;
    Address GetOwnAddress() const;
    uint64_t GetSystemIdentifier() const { return m_SystemIdentifier; }
    int GetConnectionCount() const;
    int GetMaximumConnections() const { return m_MaximumConnections; }
    std::vector<Address> GetConnections() const;
    // The password incoming connections must give; an empty one lets everybody in.
    void SetIncomingPassword(const char* password, size_t length);
    const std::string& GetIncomingPassword() const { return m_IncomingPassword; }

    // Services the host: sends what is queued and collects what arrived.
    void Pump();

    // NAT punch-through client. With a facilitator set, its 74 messages ([74, initiated flag, the
    // introduced peer's 6-byte address]) are handed out as [74, flag] from the introduced peer.
    void SetFacilitator(const Address& facilitator) { m_Facilitator = facilitator; }
    // Asks the facilitator to introduce this peer to the one with the identifier: both get 74, or
    // this peer gets 69 with the identifier when the facilitator does not know it.
    bool RequestPunchThrough(const Address& facilitator, uint64_t target);

    // Plug-in notices (28, 69-74, 78, 108) steer what this peer does next, so they are taken only
    // from the facilitator and from the services trusted here (master server, connection tester);
    // any other peer sending one is ignored.
    void TrustNoticesFrom(const Address& address);
    bool IsNoticeSender(const Address& address) const;

    // Incoming connections whose ENet handshake is done but whose HELLO has not arrived. Such a
    // connection is dropped after kHandshakeDeadlineMs, and beyond kMaximumPending the oldest
    // makes way for a newcomer: silent connections never keep a real client out.
    static constexpr uint64_t kHandshakeDeadlineMs = 3000;
    static constexpr int kMaximumPending = 16;
    int GetPendingCount() const;

    // Hooks for the kit's plug-ins, which see every packet before it is handed out.
    using PacketFilter = std::function<bool(Packet&)>;   // true: consumed
    void SetPacketFilter(PacketFilter filter) { m_Filter = std::move(filter); }
    void EnqueueLocal(uint8_t id, const Address& from, uint64_t identifier, const uint8_t* extra = nullptr, size_t extraLength = 0);

private:
    struct Impl;
    struct Connection;
    void HandleControl(Connection& connection, const uint8_t* data, size_t length);
    Connection* FindConnection(const Address& address) const;
    bool SendTo(Connection& connection, const uint8_t* bytes, size_t length, int reliability);
    void DropOldestPendingBeyond(int keep);
    void DropPending(Connection& connection);
    void DropSilentPending();

    std::unique_ptr<Impl> m_Impl;
    std::map<std::string, RemoteCallHandler> m_RemoteCalls;
    std::deque<Packet*> m_Incoming;
    std::string m_IncomingPassword;
    uint64_t m_SystemIdentifier;
    int m_MaximumConnections = 0;
    PacketFilter m_Filter;
    Address m_Facilitator;
    std::vector<Address> m_NoticeSenders;
};
} // namespace NetworkKit
