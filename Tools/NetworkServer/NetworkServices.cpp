/*
 * Runs four network peers, each started on its own port from NetworkServicesOptions: a master list
 * of hosts' table rows, a NAT tester, a relay proxy and a punch-through facilitator. Pump drains
 * each peer's receive queue in turn and hands every packet to the matching Serve method. Each
 * Serve method reads the first byte as the message ID and keeps its own state: table rows for the
 * master, pending probes for the tester, the server list and client-to-server map for the proxy,
 * and connected systems for the facilitator. Start brings the peers up, Pump is then called
 * repeatedly, and Shutdown stops all four.
 */
#include "Tools/NetworkServer/NetworkServices.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <cstring>
#include <ctime>

using NetworkKit::Address;
using NetworkKit::BitStream;
using NetworkKit::Packet;

namespace
{
constexpr uint8_t kIDRegistered = 200;
constexpr uint8_t kIDMessage = 202;
constexpr uint8_t kIDNatTypeRequest = 107;
constexpr uint8_t kIDReachabilityRequest = 253;
constexpr uint8_t kIDReachabilityFailed = 254;
// Every row a host registers must carry exactly this many cells; a query adds five more columns
// around them.
constexpr size_t kHostCells = 8;
}

namespace
{
// Accepts the whole string only as a decimal long within minimum..maximum, both inclusive. An
// empty string, a leading '+' or space, trailing text and overflow all fail.
bool ParseWhole(const char* text, long minimum, long maximum, long& value)
{
    const char* end = text + std::strlen(text);
    const std::from_chars_result result = std::from_chars(text, end, value);
    return *text != '\0' && result.ec == std::errc() && result.ptr == end && value >= minimum && value <= maximum;
}
} // namespace

// argv is read as name and value pairs starting at argv[1], and options that are not named keep
// the values already in options. A name with no value, a repeated name, an unknown name or a bad
// value stops parsing with error set. Fields set before the stop keep their new values.
bool ParseNetworkServicesArguments(int argc, const char* const* argv, NetworkServicesOptions& options, std::string& error)
{
    std::set<std::string> seen;
    for (int i = 1; i < argc; i += 2)
    {
        const std::string name = argv[i];
        if (i + 1 >= argc)
        {
            error = name + " needs a value";
            return false;
        }
        // Duplicates are judged by exact text, so a second "--master-port" fails even when both
        // values are valid.
        if (!seen.insert(name).second)
        {
            error = name + " is given twice";
            return false;
        }
        const char* value = argv[i + 1];
        long number = 0;
        auto port = [&](uint16_t& out) {
            if (!ParseWhole(value, 0, 65535, number))
                return false;
            out = uint16_t(number);
            return true;
        };
        bool ok = true;
        if (name == "--master-port")
            ok = port(options.masterPort);
        else if (name == "--tester-port")
            ok = port(options.testerPort);
        else if (name == "--proxy-port")
            ok = port(options.proxyPort);
        else if (name == "--facilitator-port")
            ok = port(options.facilitatorPort);
        else if (name == "--nat-type")
        {
            ok = ParseWhole(value, 1, 4, number);
            options.natType = int(number);
        }
        else if (name == "--max-connections")
        {
            // The same count is passed to all four Startup calls, so this bound applies to each
            // peer separately.
            ok = ParseWhole(value, 1, kMaxServiceConnections, number);
            options.maxConnections = int(number);
        }
        else if (name == "--message")
        {
            // The length is counted in bytes. A message that is too long is still stored, but the
            // call returns false.
            ok = std::strlen(value) <= kMaxMessageLength;
            options.message = value;
        }
        else
        {
            error = "unknown option " + name;
            return false;
        }
        if (!ok)
        {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    return true;
}

NetworkServices::NetworkServices(const NetworkServicesOptions& options) : m_Options(options) {}

// The peers start in a fixed order and && stops at the first failure, so later peers are not
// started and earlier ones stay up until Shutdown.
bool NetworkServices::Start()
{
    return m_Master.Startup(m_Options.maxConnections, m_Options.masterPort) &&
           m_Tester.Startup(m_Options.maxConnections, m_Options.testerPort) &&
           m_Proxy.Startup(m_Options.maxConnections, m_Options.proxyPort) &&
           m_Facilitator.Startup(m_Options.maxConnections, m_Options.facilitatorPort);
}

void NetworkServices::Shutdown()
{
    m_Master.Shutdown(100);
    m_Tester.Shutdown(100);
    m_Proxy.Shutdown(100);
    m_Facilitator.Shutdown(100);
}

// An unknown table counts 0 rows, and find keeps the lookup from creating an entry.
size_t NetworkServices::CountRows(const std::string& table) const
{
    auto it = m_Tables.find(table);
    return it == m_Tables.end() ? 0 : it->second.size();
}

// Each queue is drained completely before the next one, and every packet goes back to the peer
// that produced it after its handler returns.
void NetworkServices::Pump()
{
    while (Packet* packet = m_Master.Receive(true))
    {
        ServeMaster(*packet);
        m_Master.DeallocatePacket(packet);
    }
    while (Packet* packet = m_Tester.Receive(true))
    {
        ServeTester(*packet);
        m_Tester.DeallocatePacket(packet);
    }
    while (Packet* packet = m_Proxy.Receive(true))
    {
        ServeProxy(*packet);
        m_Proxy.DeallocatePacket(packet);
    }
    while (Packet* packet = m_Facilitator.Receive(true))
    {
        ServeFacilitator(*packet);
        m_Facilitator.DeallocatePacket(packet);
    }
}

// Connected systems are kept by system identifier, so a punch-through request can name its target
// by identifier instead of by address.
void NetworkServices::ServeFacilitator(Packet& packet)
{
    if (packet.Length() == 0)
        return;
    const uint8_t id = packet.bytes[0];
    if (id == NetworkKit::kIDNewIncomingConnection)
        m_Introducible[packet.systemIdentifier] = packet.address;
    else if (id == NetworkKit::kIDDisconnectionNotification || id == NetworkKit::kIDConnectionLost)
        m_Introducible.erase(packet.systemIdentifier);
    else if (id == NetworkKit::kIDPunchThroughRequest)
    {
        BitStream stream(packet.Data(), packet.Length(), false);
        uint64_t target = 0;
        // Skips the ID byte and reads the target's 64-bit identifier; a short packet is dropped
        // without a reply.
        if (!stream.IgnoreBits(8) || !stream.ReadUInt64(&target))
            return;
        auto found = m_Introducible.find(target);
        if (found == m_Introducible.end())
        {
            BitStream reply;
            reply.WriteUInt8(NetworkKit::kIDNatTargetNotConnected);
            reply.WriteUInt64(target);
            m_Facilitator.Send(reply, 1, NetworkKit::kReliableOrdered, 0, packet.address, false);
            return;
        }
        // Each side learns the other's address; the one that asked is the one that connects.
        for (bool initiator : {true, false})
        {
            BitStream introduction;
            introduction.WriteUInt8(NetworkKit::kIDNatPunchthroughSucceeded);
            introduction.WriteUInt8(initiator ? 1 : 0);
            // found->second is the target's address as recorded when it connected to the
            // facilitator.
            introduction.WriteAddress(initiator ? found->second : packet.address);
            m_Facilitator.Send(introduction, 1, NetworkKit::kReliableOrdered, 0, initiator ? packet.address : found->second, false);
        }
    }
}

// Servers register by address and each client is tied to one server. Client traffic is wrapped
// with a 135 byte and the client's address on its way to the server, and server traffic is
// unwrapped on its way back.
void NetworkServices::ServeProxy(Packet& packet)
{
    if (packet.Length() == 0)
        return;
    const uint8_t id = packet.bytes[0];
    // Computed once before the branches, so a first 136 from a new address sees false and adds
    // that address to the list.
    const bool fromServer = std::find(m_RelayedServers.begin(), m_RelayedServers.end(), packet.address) != m_RelayedServers.end();
    if (id == 136)
    {
        // A server asks for relaying: answer the proxy version and a relay port.
        if (!fromServer)
            m_RelayedServers.push_back(packet.address);
        BitStream reply;
        reply.WriteUInt8(136);
        reply.WriteInt32(1);
        // Every 136, even a repeat from a known server, takes the next relay port.
        reply.WriteUInt16(m_NextRelayPort++);
        m_Proxy.Send(reply, 1, NetworkKit::kReliableOrdered, 0, packet.address, false);
    }
    else if (id == 132)
    {
        // A client names its server: relay a join (131 with the proxy version) to it.
        BitStream stream(packet.Data(), packet.Length(), false);
        int32_t version = 0;
        Address server;
        bool hasPassword = false;
        int32_t passwordLength = 0;
        std::string password;
        // The password length is read only when the bit is set and must lie within 0 to
        // kMaxPasswordLength. The named server must already be registered; otherwise the request
        // is dropped without a reply.
        if (!stream.IgnoreBits(8) || !stream.ReadInt32(&version) || !stream.ReadAddress(&server) ||
            !stream.ReadBit(&hasPassword) || (hasPassword && !stream.ReadInt32(&passwordLength)) || passwordLength < 0 ||
            size_t(passwordLength) > kMaxPasswordLength ||
            std::find(m_RelayedServers.begin(), m_RelayedServers.end(), server) == m_RelayedServers.end())
            return;
        password.resize(size_t(passwordLength));
        if (passwordLength > 0 && !stream.ReadBytes(password.data(), password.size()))
            return;
        // A later 132 from the same client replaces its server.
        m_ClientServer[packet.address] = server;
        // The join carries the client's password: the server checks it, since the proxy cannot
        // know it and must not let clients past it.
        BitStream relayed;
        relayed.WriteUInt8(135);
        relayed.WriteAddress(packet.address);
        relayed.WriteUInt8(131);
        relayed.WriteInt32(1);
        relayed.WriteInt32(int32_t(password.size()));
        relayed.WriteBytes(password.data(), password.size());
        relayed.WriteInt32(1);
        m_Proxy.Send(relayed, 1, NetworkKit::kReliableOrdered, 0, server, false);
    }
    else if (id == 134 && fromServer && packet.Length() > 7)
    {
        // A server's message for one of its clients: unwrap it and pass it on.
        Address client;
        // The client address fills bytes 1 to 6, as the 7-byte offset below and the 8-byte leave
        // message show. The rest is forwarded unchanged, and only when that client is mapped to
        // this same server.
        NetworkKit::ReadAddressBytes(packet.Data() + 1, packet.Length() - 1, &client);
        auto it = m_ClientServer.find(client);
        if (it != m_ClientServer.end() && it->second == packet.address)
            m_Proxy.Send(packet.Data() + 7, packet.Length() - 7, 1, NetworkKit::kReliableOrdered, 0, client, false);
    }
    else if (id == NetworkKit::kIDDisconnectionNotification || id == NetworkKit::kIDConnectionLost)
    {
        auto it = m_ClientServer.find(packet.address);
        if (it != m_ClientServer.end())
        {
            // The leave message tells the server which client is gone: 135, the client's address
            // written over the six zero bytes, then the disconnect ID.
            const uint8_t left[8] = {135, 0, 0, 0, 0, 0, 0, NetworkKit::kIDDisconnectionNotification};
            uint8_t message[8];
            std::memcpy(message, left, 8);
            NetworkKit::WriteAddressBytes(packet.address, message + 1);
            m_Proxy.Send(message, 8, 1, NetworkKit::kReliableOrdered, 0, it->second, false);
            m_ClientServer.erase(it);
        }
        // The address is also dropped from the server list, so a server that leaves must register
        // again with 136.
        m_RelayedServers.erase(std::remove(m_RelayedServers.begin(), m_RelayedServers.end(), packet.address), m_RelayedServers.end());
    }
    else if (!fromServer)
    {
        // Anything else from a relayed client goes to its server with the client's address;
        // a state message's 133 prefix is the proxy's own and is dropped.
        auto it = m_ClientServer.find(packet.address);
        // A client that never sent 132 has no server, so its packets are dropped. Packets from
        // servers with other IDs never reach here, because they fail the !fromServer test.
        if (it == m_ClientServer.end())
            return;
        const size_t skip = id == 133 ? 1 : 0;
        BitStream relayed;
        relayed.WriteUInt8(135);
        relayed.WriteAddress(packet.address);
        relayed.WriteBytes(packet.Data() + skip, packet.Length() - skip);
        m_Proxy.Send(relayed, 1, NetworkKit::kReliableOrdered, 0, it->second, false);
    }
}

// Rows live in named tables in m_Tables. A row is owned by the address that created it, and only
// that owner can update or remove it. The table name follows the ID byte in every update, remove
// and query.
void NetworkServices::ServeMaster(Packet& packet)
{
    if (packet.Length() == 0)
        return;
    const uint8_t id = packet.bytes[0];
    BitStream stream(packet.Data(), packet.Length(), false);
    // The ID byte is skipped once for every branch; the connection notices never read the stream.
    stream.IgnoreBits(8);
    if (id == NetworkKit::kIDNewIncomingConnection)
    {
        if (!m_Options.message.empty())
        {
            BitStream notice;
            notice.WriteUInt8(kIDMessage);
            notice.WriteUInt32(uint32_t(m_Options.message.size()));
            notice.WriteBytes(m_Options.message.data(), m_Options.message.size());
            m_Master.Send(notice, 1, NetworkKit::kReliableOrdered, 0, packet.address, false);
        }
        return;
    }
    if (id == NetworkKit::kIDDisconnectionNotification || id == NetworkKit::kIDConnectionLost)
    {
        // A host that went away leaves the list.
        for (auto& [name, rows] : m_Tables)
            rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Row& r) { return r.owner == packet.address; }), rows.end());
        return;
    }
    std::string table;
    // A missing name, or one longer than kMaxTableNameLength, drops the packet.
    if (!stream.ReadString(&table) || table.size() > kMaxTableNameLength)
        return;
    if (id == NetworkKit::kIDTableUpdateRow)
    {
        uint8_t hasRowID = 0, cellCount = 0;
        uint32_t rowID = 0;
        // A row ID is read only when hasRowID is nonzero, and any cell count other than kHostCells
        // drops the packet.
        if (!stream.ReadUInt8(&hasRowID) || (hasRowID && !stream.ReadUInt32(&rowID)) || !stream.ReadUInt8(&cellCount) || cellCount != kHostCells)
            return;
        NetworkKit::TableRow cells(cellCount);
        for (NetworkKit::TableCell& cell : cells)
            if (!NetworkKit::ReadTableCell(stream, &cell))
                return;
        // A new table is refused once kMaxTables exist, but an existing table is never refused on
        // this count. The check runs before m_Tables[table] could create the entry.
        if (!m_Tables.count(table) && m_Tables.size() >= kMaxTables)
            return;
        std::vector<Row>& rows = m_Tables[table];
        // A match needs both the same ID and the same owner, so a host that sends another host's
        // row ID, or no ID, gets a new row instead.
        auto existing = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return hasRowID && r.id == rowID && r.owner == packet.address; });
        if (existing == rows.end())
        {
            const size_t owned = size_t(std::count_if(rows.begin(), rows.end(), [&](const Row& r) { return r.owner == packet.address; }));
            // Both limits apply only to new rows; refreshing an existing row always goes ahead.
            if (owned >= kMaxRowsPerHost || rows.size() >= kMaxRowsPerTable)
                return;
            // Row IDs come from one counter shared by all tables.
            rows.push_back(Row {m_NextRowID++, packet.address, packet.systemIdentifier, cells, int64_t(std::time(nullptr))});
            existing = rows.end() - 1;
        }
        else
        {
            existing->cells = cells;
            existing->updated = int64_t(std::time(nullptr));
        }
        // The reply carries the row's ID, new or kept, which a later update or remove must name.
        BitStream reply;
        reply.WriteUInt8(kIDRegistered);
        reply.WriteUInt32(existing->id);
        m_Master.Send(reply, 1, NetworkKit::kReliableOrdered, 0, packet.address, false);
    }
    else if (id == NetworkKit::kIDTableRemoveRow)
    {
        uint32_t rowID = 0;
        if (!stream.ReadUInt32(&rowID))
            return;
        auto found = m_Tables.find(table);
        if (found == m_Tables.end())
            return;
        std::vector<Row>& rows = found->second;
        // Only the sender's row with that ID is removed. A table left empty is erased, so it stops
        // counting toward kMaxTables.
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Row& r) { return r.id == rowID && r.owner == packet.address; }), rows.end());
        if (rows.empty())
            m_Tables.erase(found);
    }
    else if (id == NetworkKit::kIDTableQuery)
    {
        // Columns: row ID, last update, the host's address as seen here (IP text, port), the
        // host's eight cells, and its system identifier (for connecting through the facilitator).
        std::vector<NetworkKit::TableRow> result;
        // A query names any table it likes: looking it up must not create it.
        static const std::vector<Row> kNoRows;
        auto found = m_Tables.find(table);
        for (const Row& row : found == m_Tables.end() ? kNoRows : found->second)
        {
            // Each result row has 13 cells: the ID, the update time cast to int32, the owner's IP
            // text and port, the eight stored cells, and finally the identifier text.
            NetworkKit::TableRow cells {NetworkKit::TableCell::Number(int32_t(row.id)), NetworkKit::TableCell::Number(int32_t(row.updated)),
                                        NetworkKit::TableCell::Text(row.owner.ToString(false)), NetworkKit::TableCell::Number(row.owner.port)};
            cells.insert(cells.end(), row.cells.begin(), row.cells.end());
            cells.push_back(NetworkKit::TableCell::Text(NetworkKit::SystemIdentifierText(row.ownerIdentifier)));
            result.push_back(std::move(cells));
        }
        BitStream reply;
        reply.WriteUInt8(NetworkKit::kIDTableQueryResult);
        NetworkKit::EncodeTableQueryResult(result, reply);
        m_Master.Send(reply, 1, NetworkKit::kReliableOrdered, 0, packet.address, false);
    }
}

// m_PendingProbes maps each game address being probed to the address that asked, so answers from
// the game address can be routed back to the asker.
void NetworkServices::ServeTester(Packet& packet)
{
    if (packet.Length() == 0)
        return;
    const uint8_t id = packet.bytes[0];
    if (id == kIDNatTypeRequest)
    {
        // Answers with the configured natType, which the arguments limit to 1 to 4, rather than a
        // measured type.
        const uint8_t reply[2] = {NetworkKit::kIDNatTypeDetectionResult, uint8_t(m_Options.natType)};
        m_Tester.Send(reply, 2, 1, NetworkKit::kReliable, 0, packet.address, false);
    }
    else if (id == kIDReachabilityRequest)
    {
        BitStream stream(packet.Data(), packet.Length(), false);
        int32_t port = 0;
        // A port outside 1 to 65535 drops the request without a reply.
        if (!stream.IgnoreBits(8) || !stream.ReadInt32(&port) || port <= 0 || port > 65535)
            return;
        // Reach back to the asker's own address at the game port, from this same socket.
        const Address game(packet.address.ip, uint16_t(port));
        // One probe at a time per asker, and no more probes than connections.
        for (auto it = m_PendingProbes.begin(); it != m_PendingProbes.end();)
            it = it->second == packet.address ? m_PendingProbes.erase(it) : std::next(it);
        // The cap is checked after the asker's earlier probe has been removed; when the cap is
        // reached, the request is dropped without a reply.
        if (m_PendingProbes.size() >= size_t(m_Options.maxConnections))
            return;
        // Entries are keyed by game address, so two askers naming the same IP and port share one
        // entry and the later asker wins.
        m_PendingProbes[game] = packet.address;
        // A Connect that fails at once is reported straight away; otherwise the outcome arrives
        // later as one of the packets handled below.
        if (!m_Tester.Connect(game.ToString(false).c_str(), game.port, nullptr, 0, 4, 250))
        {
            const uint8_t failed = kIDReachabilityFailed;
            m_Tester.Send(&failed, 1, 1, NetworkKit::kReliable, 0, packet.address, false);
        }
    }
    else if (id == NetworkKit::kIDConnectionAccepted)
    {
        // The game port answered: the game peer saw this connection (17) and has its result.
        if (m_PendingProbes.erase(packet.address))
            m_Tester.CloseConnection(packet.address, true);
    }
    else if (id == NetworkKit::kIDConnectionAttemptFailed || id == NetworkKit::kIDInvalidPassword ||
             id == NetworkKit::kIDNoFreeIncomingConnections)
    {
        // Each failure kind sends the asker one failure byte and ends the probe. A packet from an
        // address with no pending probe is ignored.
        auto probe = m_PendingProbes.find(packet.address);
        if (probe != m_PendingProbes.end())
        {
            const uint8_t failed = kIDReachabilityFailed;
            m_Tester.Send(&failed, 1, 1, NetworkKit::kReliable, 0, probe->second, false);
            m_PendingProbes.erase(probe);
        }
    }
}
