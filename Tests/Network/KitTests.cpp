/*
 * Tests the network kit by itself: BitStream encoding and decoding, and two or more Peer objects
 * in one process talking over loopback. Because nothing runs in the background, every wait goes
 * through WaitForPacket or an explicit loop that pumps each peer involved. The peer tests cover
 * password checks, the connection limit, ordered delivery, shutdown notices, remote calls by name
 * and parsing of system identifiers. Malformed input is fed straight to the decoding entry points
 * to check that they refuse it without reading past the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Tests/Network/KitTestSupport.h"

using namespace NetworkKit;

namespace
{
// Copies only the bytes in use. A partly filled last byte is included, padded with whatever bits
// the stream left there.
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
} // namespace

// Each case writes into a fresh stream and compares its bytes and bit count. For example, one bit
// and then 0xFFFF gives 17 bits: the set bit and the top seven bits of the value fill the first
// byte, and the value's last bit lands at the top of a third byte (0x80).
TEST(NetworkBitStream, ValuesAreWrittenMostSignificantFirstInNetworkOrder)
{
    struct Case
    {
        const char* what;
        void (*write)(BitStream&);
        std::vector<uint8_t> bytes;
        size_t bits;
    };
    // The string case shows a 16-bit length (0, 2) ahead of the characters, with no terminator.
    const Case cases[] = {
        {"one bit", [](BitStream& s) { s.WriteBit(true); }, {0x80}, 1},
        {"16-bit", [](BitStream& s) { s.WriteUInt16(0x1234); }, {0x12, 0x34}, 16},
        {"32-bit", [](BitStream& s) { s.WriteUInt32(0x01020304); }, {1, 2, 3, 4}, 32},
        {"64-bit", [](BitStream& s) { s.WriteUInt64(0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}, 64},
        {"float 1.0", [](BitStream& s) { s.WriteFloat(1.0f); }, {0x3F, 0x80, 0, 0}, 32},
        {"16-bit after one bit", [](BitStream& s) { s.WriteBit(true); s.WriteUInt16(0xFFFF); }, {0xFF, 0xFF, 0x80}, 17},
        {"address", [](BitStream& s) { s.WriteAddress(Address(0x7F000001, 0x1234)); }, {0x80, 0xFF, 0xFF, 0xFE, 0x12, 0x34}, 48},
        {"string", [](BitStream& s) { s.WriteString("ab"); }, {0, 2, 'a', 'b'}, 32},
    };
    for (const Case& c : cases)
    {
        BitStream stream;
        c.write(stream);
        EXPECT_EQ(Bytes(stream), c.bytes) << c.what;
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.what;
    }
}

// A single leading bit shifts every later field off byte boundaries, so each read below has to
// work at an odd bit offset.
TEST(NetworkBitStream, ReadsBackWhatWasWrittenAtAnyBitOffset)
{
    BitStream stream;
    stream.WriteBit(true);
    stream.WriteUInt32(0xDEADBEEF);
    stream.WriteFloat(-2.5f);
    stream.WriteAddress(Address(0x0A000002, 23466));
    stream.WriteString("host");
    stream.WriteUInt64(0x1122334455667788ull);

    // Reads from the writer's buffer, limited to the bytes it used.
    BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    bool bit = false;
    uint32_t u32 = 0;
    float f = 0;
    Address address;
    std::string text;
    uint64_t u64 = 0;
    // Reads happen in the same order as the writes. The && chain stops at the first failed read,
    // so the assertion fails without using stale values.
    ASSERT_TRUE(reader.ReadBit(&bit) && reader.ReadUInt32(&u32) && reader.ReadFloat(&f) && reader.ReadAddress(&address) &&
                reader.ReadString(&text) && reader.ReadUInt64(&u64));
    EXPECT_TRUE(bit);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(address, Address(0x0A000002, 23466));
    EXPECT_EQ(text, "host");
    EXPECT_EQ(u64, 0x1122334455667788ull);
}

// Over 3 bytes (24 bits), a 32-bit read must fail and leave both the output and the read offset
// unchanged. The stream is still usable afterwards, as the 16-bit read from offset 0 shows.
TEST(NetworkBitStream, ReadsPastTheEndFailWithoutMovingOrWriting)
{
    const uint8_t three[3] = {1, 2, 3};
    BitStream stream(three, 3, false);
    uint32_t value = 77;
    EXPECT_FALSE(stream.ReadUInt32(&value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    // 25 bits is one more than the stream holds, so the skip is refused as a whole rather than
    // done in part.
    EXPECT_FALSE(stream.IgnoreBits(25));
    uint16_t half = 0;
    EXPECT_TRUE(stream.ReadUInt16(&half));
    EXPECT_EQ(half, 0x0102);
}

// Strings of 0 and 4096 characters round-trip. One of 4097 is refused and writes nothing, not even
// its length field.
TEST(NetworkBitStream, StringsAreBoundedAt4096Characters)
{
    struct Case
    {
        size_t length;
        bool writes;
    };
    // The cases sit on both sides of the limit: 4096 is accepted and 4097 is not.
    for (const Case& c : {Case {0, true}, Case {4096, true}, Case {4097, false}})
    {
        BitStream stream;
        EXPECT_EQ(stream.WriteString(std::string(c.length, 'x')), c.writes) << c.length;
        if (!c.writes)
        {
            EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
            continue;
        }
        std::string back;
        EXPECT_TRUE(stream.ReadString(&back));
        EXPECT_EQ(back.size(), c.length);
    }
    // A length field over the bound, or longer than the bytes that follow, is refused.
    for (uint16_t announced : {uint16_t(4097), uint16_t(10)})
    {
        // Built by hand: a length of 4097 is over the bound, and 10 is within it but longer than
        // the 3 bytes that follow. Either way the read must leave the output and the offset
        // untouched.
        BitStream hostile;
        hostile.WriteUInt16(announced);
        hostile.WriteBytes("abc", 3);
        std::string back = "kept";
        EXPECT_FALSE(hostile.ReadString(&back)) << announced;
        EXPECT_EQ(back, "kept");
        EXPECT_EQ(hostile.GetReadOffset(), 0u);
    }
}

// StartServer binds a server to a free port and records that port, and ConnectClient reaches it on
// loopback. StartServer must run first, because port is 0 until it does.
class NetworkKitPeers : public ::testing::Test
{
protected:
    void StartServer(int limit, const std::string& password)
    {
        ASSERT_TRUE(server.Startup(limit, 0));
        // Given as pointer and length, so the empty string is a zero-length password.
        server.SetIncomingPassword(password.data(), password.size());
        port = server.GetOwnAddress().port;
        ASSERT_NE(port, 0);
    }
    bool ConnectClient(Peer& client, const std::string& password)
    {
        return client.Startup(1, 0) && client.Connect("127.0.0.1", port, password.data(), password.size());
    }
    Peer server;
    uint16_t port = 0;
};

// A password is accepted only on an exact, case-sensitive match of the same length. An empty
// server password accepts only an empty client password among the shown cases.
TEST_F(NetworkKitPeers, PasswordDecidesAcceptance)
{
    struct Case
    {
        const char* serverPassword;
        const char* clientPassword;
        int clientSees;
        bool serverAccepts;
    };
    const Case cases[] = {
        {"", "", kIDConnectionAccepted, true},
        {"secret", "secret", kIDConnectionAccepted, true},
        {"secret", "secreT", kIDInvalidPassword, false},
        {"secret", "", kIDInvalidPassword, false},
        {"secret", "secret-and-more", kIDInvalidPassword, false},
    };
    // Fresh peers for each case, so a connection from one case cannot affect the next.
    for (const Case& c : cases)
    {
        Peer host;
        ASSERT_TRUE(host.Startup(4, 0));
        host.SetIncomingPassword(c.serverPassword, std::strlen(c.serverPassword));
        Peer client;
        ASSERT_TRUE(client.Startup(1, 0));
        ASSERT_TRUE(client.Connect("127.0.0.1", host.GetOwnAddress().port, c.clientPassword, std::strlen(c.clientPassword)));
        // All three outcomes are listed, so the wait ends on the first answer instead of running
        // to the 5 s timeout.
        const ReceivedPacket seen = WaitForPacket(client, {kIDConnectionAccepted, kIDInvalidPassword, kIDConnectionAttemptFailed}, {&host});
        EXPECT_EQ(seen.id, c.clientSees) << c.clientPassword;
        // A refused client is waited on for only 300 ms. The server should report nothing, so a
        // long wait would only slow the test.
        const ReceivedPacket atServer = WaitForPacket(host, {kIDNewIncomingConnection}, {&client}, c.serverAccepts ? 5000 : 300);
        EXPECT_EQ(atServer.id == kIDNewIncomingConnection, c.serverAccepts) << c.clientPassword;
        EXPECT_EQ(host.GetConnectionCount(), c.serverAccepts ? 1 : 0);
        if (c.serverAccepts)
        {
            EXPECT_EQ(atServer.from.port, client.GetOwnAddress().port);
        }
    }
}

// With a limit of 1, the second client is told there are no free connections, and a repeated
// connect from the first client is answered with kIDAlreadyConnected.
TEST_F(NetworkKitPeers, ConnectionLimitAnswers18AndAlreadyConnected16)
{
    StartServer(1, "");
    Peer first, second;
    ASSERT_TRUE(ConnectClient(first, ""));
    EXPECT_EQ(WaitForPacket(first, {kIDConnectionAccepted}, {&server}).id, kIDConnectionAccepted);
    ASSERT_TRUE(ConnectClient(second, ""));
    // The first client is pumped as well, so its connection stays serviced while the second one is
    // refused.
    EXPECT_EQ(WaitForPacket(second, {kIDConnectionAccepted, kIDNoFreeIncomingConnections}, {&server, &first}).id,
              kIDNoFreeIncomingConnections);
    ASSERT_TRUE(first.Connect("127.0.0.1", port, "", 0));
    EXPECT_EQ(WaitForPacket(first, {kIDAlreadyConnected}, {&server}).id, kIDAlreadyConnected);
}

// 300 reliable, ordered messages must arrive at the server in the order they were sent, and a
// server shutdown must reach the client as a disconnection notification and not as a lost
// connection.
TEST_F(NetworkKitPeers, ReliableOrderedMessagesArriveInOrderAndShutdownNotifies)
{
    StartServer(2, "");
    Peer client;
    ASSERT_TRUE(ConnectClient(client, ""));
    ASSERT_EQ(WaitForPacket(client, {kIDConnectionAccepted}, {&server}).id, kIDConnectionAccepted);
    const Address serverAddress = Loopback(port);
    for (uint32_t i = 0; i < 300; ++i)
    {
        BitStream message;
        message.WriteUInt8(200);
        message.WriteUInt32(i);
        // Every seventh message carries 3000 bytes and the rest carry 10, so ordering is checked
        // across messages of very different sizes.
        message.WriteBytes(std::string(i % 7 == 0 ? 3000 : 10, 'p').data(), i % 7 == 0 ? 3000 : 10);
        ASSERT_TRUE(client.Send(message, kHighPriority, kReliableOrdered, 0, serverAddress, false));
    }
    for (uint32_t i = 0; i < 300; ++i)
    {
        const ReceivedPacket packet = WaitForPacket(server, {200}, {&client});
        ASSERT_EQ(packet.id, 200);
        BitStream reader(packet.bytes.data(), packet.bytes.size(), false);
        uint32_t index = 0;
        ASSERT_TRUE(reader.IgnoreBits(8) && reader.ReadUInt32(&index));
        // Each message's index must equal its position in the arrival order, so any reordering
        // fails on the first index out of place.
        ASSERT_EQ(index, i);
    }
    // Nothing pumps the server after this call, so the notification must go out during Shutdown
    // itself.
    server.Shutdown(100);
    EXPECT_EQ(WaitForPacket(client, {kIDDisconnectionNotification, kIDConnectionLost}).id, kIDDisconnectionNotification);
    EXPECT_EQ(client.GetConnectionCount(), 0);
}

// A registered handler receives the argument bits, their exact count, the time stamp and the
// sender. A second call kept in the stream is handed to the caller to process with
// ProcessRemoteCallPacket.
TEST_F(NetworkKitPeers, RemoteCallByNameCarriesBitsAndTimeStamp)
{
    StartServer(2, "");
    Peer client;
    ASSERT_TRUE(ConnectClient(client, ""));
    ASSERT_EQ(WaitForPacket(client, {kIDConnectionAccepted}, {&server}).id, kIDConnectionAccepted);
    std::vector<uint8_t> gotBits;
    uint32_t gotCount = 0;
    uint64_t gotStamp = 0;
    Address gotSender;
    server.RegisterRemoteCall("Hit", [&](const RemoteCall& call) {
        gotCount = call.bitCount;
        // The bit count is rounded up to whole bytes: 13 bits gives (13 + 7) / 8 = 2 bytes.
        gotBits.assign(call.argumentBits, call.argumentBits + (call.bitCount + 7) / 8);
        gotStamp = call.timeStamp;
        gotSender = call.sender;
    });
    const uint8_t bits[2] = {0xA5, 0xF8};
    // Only 13 of the 16 bits are sent, so just the top five bits of the second byte matter. That
    // is why the check below masks with 0xF8.
    ASSERT_TRUE(client.CallRemote("Hit", bits, 13, kHighPriority, kReliableOrdered, 0, Loopback(port), false, true, 123456789));
    const uint64_t deadline = GetTimeMs() + 5000;
    while (gotCount == 0 && GetTimeMs() < deadline)
    {
        client.Pump();
        if (Packet* packet = server.Receive())
            server.DeallocatePacket(packet);
        SleepMs(1);
    }
    EXPECT_EQ(gotCount, 13u);
    ASSERT_EQ(gotBits.size(), 2u);
    EXPECT_EQ(gotBits[0], 0xA5);
    EXPECT_EQ(gotBits[1] & 0xF8, 0xF8);
    EXPECT_EQ(gotStamp, 123456789u);
    EXPECT_EQ(gotSender.port, client.GetOwnAddress().port);

    // Kept in the stream, the same call reaches the caller as id 11 to process itself.
    ASSERT_TRUE(client.CallRemote("Hit", bits, 13, kHighPriority, kReliableOrdered, 0, Loopback(port), false, false, 0));
    // The last argument true keeps remote-call packets, so the call arrives as a packet instead of
    // going straight to the handler.
    const ReceivedPacket kept = WaitForPacket(server, {kIDRemoteCall}, {&client}, 5000, true);
    ASSERT_EQ(kept.id, kIDRemoteCall);
    gotCount = 0;
    // nullptr means success, and the handler running again shows that processing the packet by
    // hand dispatches it just as automatic delivery did.
    EXPECT_EQ(server.ProcessRemoteCallPacket(kept.bytes.data(), kept.bytes.size(), kept.from), nullptr);
    EXPECT_EQ(gotCount, 13u);
}

// Each malformed case differs from the well-formed one in one place. The handler must report an
// error and must not call F.
TEST(NetworkKitRemoteCalls, MalformedCallsAreRefusedWithoutReadingPastTheEnd)
{
    Peer peer;
    bool called = false;
    peer.RegisterRemoteCall("F", [&](const RemoteCall&) { called = true; });
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    const Case cases[] = {
        {"well formed", {11, 0, 1, 'F', 0, 0, 0, 0, 8, 0xFF}, true},
        {"empty", {}, false},
        {"id only", {11}, false},
        {"name longer than packet", {11, 0, 9, 'F'}, false},
        {"bit count beyond the bytes", {11, 0, 1, 'F', 0, 0, 0, 0, 9, 0xFF}, false},
        {"time stamp cut short", {11, 0, 1, 'F', 1, 0, 0}, false},
        {"unregistered name", {11, 0, 1, 'G', 0, 0, 0, 0, 0}, false},
        {"wrong id", {12, 0, 1, 'F', 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        called = false;
        // The peer is never started. Decoding and dispatch are tested without any connection.
        const char* error = peer.ProcessRemoteCallPacket(c.bytes.data(), c.bytes.size(), Loopback(1));
        EXPECT_EQ(error == nullptr, c.ok) << c.what;
        EXPECT_EQ(called, c.ok) << c.what;
    }
}

// Nothing answers on the port of a peer that has been shut down, so the connect must end in
// kIDConnectionAttemptFailed.
TEST(NetworkKitConnect, AnUnansweredConnectReports15)
{
    Peer listener;   // bound, then shut, so nothing answers on its port
    ASSERT_TRUE(listener.Startup(1, 0));
    const uint16_t deadPort = listener.GetOwnAddress().port;
    listener.Shutdown(0);
    Peer client;
    ASSERT_TRUE(client.Startup(1, 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", deadPort, "", 0, 3, 100));
    EXPECT_EQ(WaitForPacket(client, {kIDConnectionAttemptFailed, kIDConnectionAccepted}).id, kIDConnectionAttemptFailed);
    // A name under the reserved .invalid domain never resolves, so Connect fails at once instead
    // of queuing an attempt.
    EXPECT_FALSE(client.Connect("no such host.invalid", 1, "", 0));
}

// The text a script passes as a server's guid: only what SystemIdentifierText produces comes back.
TEST(NetworkKitIdentifiers, TextParsesBackOnlyWhenItIsAWholeNonZeroIdentifier)
{
    // Only full, unsigned decimal texts from 1 to 2^64 - 1 parse. Signs, spaces, trailing letters,
    // an address form, zero and overflow are refused.
    struct Case
    {
        const char* text;
        bool parses;
        uint64_t value;
    };
    const Case cases[] = {
        {"18446744073709551615", true, 18446744073709551615ull},
        {"1", true, 1},
        {"18446744073709551616", false, 0},   // one past 64 bits
        {"0", false, 0},                      // no peer has it
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"12a", false, 0},
        {"127.0.0.1:5000", false, 0},
    };
    for (const Case& c : cases)
    {
        // 7 is a marker value: a refused text must leave it in place.
        uint64_t value = 7;
        EXPECT_EQ(ParseSystemIdentifier(c.text, &value), c.parses) << c.text;
        EXPECT_EQ(value, c.parses ? c.value : 7u) << c.text << ": a refused text leaves the value alone";
    }
    // The top bit and the lowest bit both set: the value has to survive the round trip through
    // SystemIdentifierText, so a sign or width error in either direction would show up.
    const uint64_t identifier = 0x8000000000000001ull;
    uint64_t back = 0;
    ASSERT_TRUE(ParseSystemIdentifier(SystemIdentifierText(identifier), &back));
    EXPECT_EQ(back, identifier);
}
