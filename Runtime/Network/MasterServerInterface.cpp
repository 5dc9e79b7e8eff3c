/*
 * Registers this game as a host with a master server and fetches the hosts registered for a game
 * type, reporting each outcome by broadcasting a message with an int code to active game objects.
 * Registration and host updates travel over the network manager's peer, while host-list queries
 * use m_QueryPeer, whose packets NetworkUpdate drains into ProcessPacket. A call that finds no
 * connection starts one and sets m_Connecting or m_QueryPending. When the connection is accepted,
 * ProcessPacket replays RegisterHost, QueryHostList or SendHostUpdate from the stored members. The
 * host row is rebuilt from the network manager's state and is sent as an update only when it
 * changed, and the row identifier from the kRegistered reply turns later sends into replacements
 * of that row.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include <cstring>
#include <ctime>

#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_CLASS(MasterServerInterface)

using NetworkKit::Address;
using NetworkKit::BitStream;
using NetworkKit::TableCell;

namespace
{
// Until a script names one, the master server is looked up by this host name; the reserved
// ".invalid" domain never resolves, so an unconfigured game reports the failure rather than
// talking to somebody's machine.
const char kDefaultMasterServerHost[] = "masterserver.quarn.invalid";

// Wall-clock seconds. Every throttle here compares whole seconds taken from this: 2 s between
// registrations, m_UpdateRate between refreshes and 20 s of query idleness.
int64_t Now()
{
    return int64_t(std::time(nullptr));
}

void Broadcast(const MessageIdentifier& message, int value)
{
    BroadcastMessageToActiveGameObjects(message, MessagePayload::FromInt(value));
}

NetworkManager* Manager()
{
    return GetNetworkManager();
}
} // namespace

// Returns null when the table slot is empty or holds an object of another class, so callers must
// check the result.
MasterServerInterface* GetMasterServerInterface()
{
    Object* o = ManagerFromTable(kMasterServerInterface);
    return o && o->IsDerivedFrom(ClassID(MasterServerInterface)) ? static_cast<MasterServerInterface*>(o) : nullptr;
}

// The local-address source defaults to GetLocalAddresses and can be swapped through
// SetLocalAddressSource.
MasterServerInterface::MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_LocalAddresses(&GetLocalAddresses)
{
    m_MasterServerAddress.port = kDefaultPort;
}

MasterServerInterface::~MasterServerInterface()
{
    // Only the query peer belongs to this object. The game peer is the network manager's and is
    // not shut down here.
    m_QueryPeer.Shutdown(0);
}

template<class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    // Nothing of this manager's own is serialized, only the base class state.
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)

bool MasterServerInterface::ResolveMasterServer()
{
    // Any ip other than 0xFFFFFFFF is kept as it is, whether it was set by a script or by a
    // redirect. Only that all-ones value triggers a lookup of the default host.
    if (m_MasterServerAddress.ip != 0xFFFFFFFFu)
        return true;
    uint32_t ip = 0;
    // On failure the address stays as it was, so the next call tries the lookup again.
    if (!NetworkKit::ResolveHost(kDefaultMasterServerHost, &ip))
    {
        ErrorString("Cannot resolve master server address, you must be connected to the internet before using it or set the address to something accessible to you.");
        return false;
    }
    m_MasterServerAddress.ip = ip;
    return true;
}

bool MasterServerInterface::ConnectGamePeer()
{
    NetworkManager* manager = Manager();
    if (!manager || !ResolveMasterServer())
        return false;
    NetworkKit::Peer& peer = manager->GetPeer();
    peer.TrustNoticesFrom(m_MasterServerAddress);
    // Returns true only when the game peer is already connected to the master server, which lets
    // the caller send at once.
    if (peer.IsActive() && peer.IsConnected(m_MasterServerAddress))
        return true;
    // A connect call that cannot even start broadcasts -5 and leaves m_Connecting untouched.
    if (!peer.Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr, 0))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        Broadcast(kOnFailedToConnectToMasterServer, -5);
        return false;
    }
    manager->LogInfo(Format("Attempting to connect to master server at %s:%d", m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port));
    // A started connection returns false, so the caller stops. The kIDConnectionAccepted case in
    // ProcessPacket sees m_Connecting and replays RegisterHost.
    m_Connecting = true;
    return false;
}

bool MasterServerInterface::RebuildHostRow()
{
    NetworkManager* manager = Manager();
    if (!manager)
        return false;
    // Up to kMaxLocalAddresses fixed-width, NUL-padded entries; the source returns how many it
    // filled.
    char addresses[kMaxLocalAddresses][kLocalAddressLength];
    const int count = m_LocalAddresses ? m_LocalAddresses(addresses) : 0;
    if (count == 0)
        ErrorString("Could not retreive internal IP address. Host registration failed.");
    // The cell holds exactly count entries back to back: two 16-byte addresses give a 32-byte
    // cell. count is clamped to the array size, and with count 0 the cell is empty but the row is
    // still built.
    std::string addressCell(reinterpret_cast<const char*>(addresses), size_t(std::min(count, kMaxLocalAddresses)) * kLocalAddressLength);
    // A non-dedicated server counts itself as a player: 3 connections out of 8 appear in the row
    // as 4 of 9.
    const int extra = m_DedicatedServer ? 0 : 1;
    NetworkKit::TableRow row {
        TableCell::Number(manager->GetUseNat() ? 1 : 0),
        TableCell::Text(m_GameName),
        TableCell::Number(manager->GetConnectionCount() + extra),
        TableCell::Number(manager->GetMaxConnections() + extra),
        TableCell::Number(manager->IsPasswordProtected() ? 1 : 0),
        TableCell::Binary(addressCell),
        TableCell::Number(manager->GetOwnPort()),
        TableCell::Text(m_Comment),
    };
    // Reports false when nothing changed so SendHostUpdate can skip the send. RegisterHost ignores
    // the result and always sends.
    if (row == m_HostRow)
        return false;
    m_HostRow = row;
    return true;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment)
{
    // Ignored while a connection is under way and within 2 seconds of the last registration or
    // update. ProcessPacket zeroes m_LastHostUpdateTime before it replays this call so that the
    // replay gets past the check.
    if (m_Connecting || Now() - m_LastHostUpdateTime < 2)
        return;
    NetworkManager* manager = Manager();
    // Each rejection broadcasts its own kOnMasterServerEvent code: 0 for an empty game type, 1 for
    // an empty name, 2 when the server isn't running.
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        Broadcast(kOnMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        Broadcast(kOnMasterServerEvent, 1);
        return;
    }
    if (!manager || manager->GetOwnPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        Broadcast(kOnMasterServerEvent, 2);
        return;
    }
    // Stored before connecting, because the replay after the connection is accepted passes these
    // members back into this method.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    if (!ConnectGamePeer())
        return;
    RebuildHostRow();
    m_LastHostUpdateTime = Now();
    // With the replace flag false and identifier 0 the row goes in as a new row. The kRegistered
    // reply then supplies m_RowID.
    NetworkKit::SendTableUpdate(manager->GetPeer(), m_MasterServerAddress, m_GameType, false, 0, m_HostRow);
    // Cells 2 and 3 are the player count and the limit, both including the host's own slot when it
    // is not dedicated.
    manager->LogFull(Format("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                            manager->GetUseNat() ? "" : "non-", m_GameName.c_str(), m_HostRow[2].number, m_HostRow[3].number,
                            manager->IsPasswordProtected() ? "password protected" : "not password protected", m_Comment.c_str()));
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* manager = Manager();
    if (!manager)
        return;
    if (m_UpdatePending)
    {
        manager->LogInfo("Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    // Needs an existing game-peer connection, since no reconnect happens here, and a row that
    // differs from the last one sent.
    if (!manager->GetPeer().IsConnected(m_MasterServerAddress) || !RebuildHostRow())
        return;
    m_LastHostUpdateTime = Now();
    // Without an identifier from the master server the row is sent as new. With one, that stored
    // row is replaced.
    if (m_RowID == -1)
    {
        NetworkKit::SendTableUpdate(manager->GetPeer(), m_MasterServerAddress, m_GameType, false, 0, m_HostRow);
        manager->LogInfo("Sent new host update to master server");
    }
    else
    {
        NetworkKit::SendTableUpdate(manager->GetPeer(), m_MasterServerAddress, m_GameType, true, uint32_t(m_RowID), m_HostRow);
        manager->LogInfo(Format("Sent host update to master server with identifier %d", m_RowID));
    }
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* manager = Manager();
    if (manager && m_RowID != -1 && manager->GetPeer().IsConnected(m_MasterServerAddress))
        NetworkKit::SendTableRemove(manager->GetPeer(), m_MasterServerAddress, m_GameType, uint32_t(m_RowID));
    // Local state is cleared even when no removal could be sent, for example while not connected.
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_HostRow.clear();
    m_Registered = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // The time is stamped before the early returns, so every call, even a rejected one, keeps the
    // query peer from the 20-second idle shutdown in NetworkUpdate.
    m_LastQueryTime = Now();
    if (m_QueryPending)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    if (!ResolveMasterServer())
        return;
    // Already connected: the query goes out at once. Otherwise the peer is started with room for
    // one connection and connects, and m_QueryPending makes ProcessPacket send the query after
    // acceptance.
    if (m_QueryPeer.IsActive() && m_QueryPeer.IsConnected(m_MasterServerAddress))
    {
        NetworkKit::SendTableQuery(m_QueryPeer, m_MasterServerAddress, m_GameType);
        return;
    }
    if (!m_QueryPeer.IsActive() && !m_QueryPeer.Startup(1, 0))
    {
        Broadcast(kOnFailedToConnectToMasterServer, -2);
        return;
    }
    m_QueryPeer.TrustNoticesFrom(m_MasterServerAddress);
    if (!m_QueryPeer.Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr, 0))
    {
        // A full peer only logs the error, while any other connect failure also broadcasts -3.
        if (m_QueryPeer.GetConnectionCount() >= m_QueryPeer.GetMaximumConnections())
            ErrorString("Internal error while connecting to master server. Too many connected peers.");
        else
        {
            ErrorString("Internal error while attempting to connect to master server.");
            Broadcast(kOnFailedToConnectToMasterServer, -3);
        }
        return;
    }
    m_QueryPending = true;
}

void MasterServerInterface::NetworkUpdate()
{
    // Periodic refresh every m_UpdateRate seconds, where 0 or less disables it. It runs only while
    // registered, not connecting, and with a game name longer than one character.
    if (m_UpdateRate > 0 && m_Registered && Now() - m_LastHostUpdateTime > m_UpdateRate && m_GameName.size() > 1 && !m_Connecting)
        SendHostUpdate();
    // A query peer unused for more than 20 s is shut down, unless this side is registered or a
    // connection is under way.
    if (m_QueryPeer.IsActive() && !m_Registered && !m_Connecting && Now() - m_LastQueryTime > 20)
        m_QueryPeer.Shutdown(50);
    // Each packet is released right after it is handled.
    while (NetworkKit::Packet* packet = m_QueryPeer.Receive(true))
    {
        ProcessPacket(*packet);
        m_QueryPeer.DeallocatePacket(packet);
    }
}

void MasterServerInterface::ResetOnQuit()
{
    // Puts everything back to its starting values, including the default port and an update rate
    // of 10 seconds.
    m_QueryPeer.Shutdown(100);
    m_HostList.clear();
    m_MasterServerAddress = Address::Unassigned();
    m_MasterServerAddress.port = kDefaultPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RowID = -1;
    m_Connecting = m_QueryPending = m_UpdatePending = m_Registered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

void MasterServerInterface::ProcessPacket(const NetworkKit::Packet& packet)
{
    NetworkManager* manager = Manager();
    const uint8_t id = NetworkManager::PacketID(packet);
    const std::string from = packet.address.ToString();
    auto info = [&](const std::string& text) {
        if (manager)
            manager->LogInfo(text);
    };
    // Cases that handle a message return. Packets too short to parse break out to the
    // unknown-message log below.
    switch (id)
    {
    case NetworkKit::kIDConnectionAccepted:
        info(Format("Connected to master server at %s", from.c_str()));
        // One acceptance resumes every deferred action in turn: registration, the query and the
        // update.
        if (m_Connecting)
        {
            m_Connecting = false;
            m_LastHostUpdateTime = 0;
            RegisterHost(m_GameType, m_GameName, m_Comment);
        }
        if (m_QueryPending)
        {
            m_QueryPending = false;
            QueryHostList(m_GameType);
        }
        if (m_UpdatePending)
        {
            m_UpdatePending = false;
            SendHostUpdate();
        }
        return;
    case NetworkKit::kIDConnectionAttemptFailed:
        ErrorString(Format("Failed to connect to master server at %s", from.c_str()));
        Broadcast(kOnFailedToConnectToMasterServer, 15);
        // After a failed attempt nothing counts as registered, so the periodic refresh stops until
        // RegisterHost succeeds again.
        m_Connecting = m_UpdatePending = m_Registered = false;
        return;
    case NetworkKit::kIDAlreadyConnected:
        if (manager)
            manager->LogError("Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
        Broadcast(kOnFailedToConnectToMasterServer, 16);
        m_QueryPending = false;
        return;
    case NetworkKit::kIDDisconnectionNotification:
        info("Disconnected from master server");
        Broadcast(kOnDisconnectedFromMasterServer, 19);
        m_QueryPending = false;
        return;
    case NetworkKit::kIDConnectionLost:
        // A server tries to resend its host info, while a client only reports the loss with code
        // 20.
        if (manager && manager->IsServer())
        {
            info("Lost connection to master server, reconnecting and resending host info");
            m_Connecting = m_UpdatePending = m_Registered = false;
            m_HostRow.clear();
            SendHostUpdate();
        }
        else
        {
            ErrorString("Connection with master server lost");
            Broadcast(kOnDisconnectedFromMasterServer, 20);
            m_QueryPending = false;
        }
        return;
    // The error text reports a temporary ban, and 22 is passed on as the failure code.
    case 22:
        ErrorString("Temporarily banned from the master server");
        Broadcast(kOnFailedToConnectToMasterServer, 22);
        return;
    case NetworkKit::kIDTableQueryResult:
        info("Incoming host list query response from master server.");
        DecodeHostList(packet);
        return;
    case kUnknownGameType:
        ErrorString("Unkown game type");
        return;
    case kIncorrectPassword:
        ErrorString("Incorrect master server password");
        return;
    case kRegistered:
    {
        BitStream stream(packet.Data(), packet.Length(), false);
        uint32_t identifier = 0;
        // One id byte is skipped, then the 32-bit row identifier follows; later SendHostUpdate
        // calls replace that row.
        if (!stream.IgnoreBits(8) || !stream.ReadUInt32(&identifier))
            break;
        info(Format("Received identifier %u from master server", identifier));
        Broadcast(kOnMasterServerEvent, 3);
        m_RowID = int(identifier);
        return;
    }
    case kRedirect:
    {
        BitStream stream(packet.Data(), packet.Length(), false);
        Address master, facilitator;
        // Two addresses follow the id: the new master server, then the facilitator. The old master
        // address is handed to the network manager, whose dispatch then ignores a server losing
        // it.
        if (!stream.IgnoreBits(8) || !stream.ReadAddress(&master) || !stream.ReadAddress(&facilitator))
            break;
        const Address previous = m_MasterServerAddress;
        if (manager)
        {
            manager->ChangeFacilitatorAddress(facilitator);
            manager->SetPreviousMasterServerAddress(previous);
        }
        m_MasterServerAddress = master;
        m_Connecting = m_UpdatePending = m_Registered = false;
        // A server closes the old connection and re-registers at the new address, with the cleared
        // row forcing a send. A client restarts its query peer and queries the new address.
        if (manager && manager->IsServer())
        {
            manager->GetPeer().CloseConnection(previous, true);
            info(Format("Redirecting master server host updates to %s", master.ToString().c_str()));
            info(Format("Changing facilitator location to %s", facilitator.ToString().c_str()));
            m_HostRow.clear();
            SendHostUpdate();
        }
        else
        {
            info(Format("Redirecting master server host list queries to %s", master.ToString().c_str()));
            info(Format("Changing facilitator location to %s", facilitator.ToString().c_str()));
            m_QueryPeer.Shutdown(0);
            QueryHostList(m_GameType);
        }
        return;
    }
    case kMessage:
    {
        BitStream stream(packet.Data(), packet.Length(), false);
        uint32_t length = 0;
        if (!stream.IgnoreBits(8) || !stream.ReadUInt32(&length))
            break;
        // The length is the sender's claim: only the bytes that are there, and no more than a page.
        const size_t available = stream.GetNumberOfUnreadBits() / 8;
        const size_t take = std::min<size_t>({size_t(length), available, 4096});
        std::string text(take, '\0');
        if (take)
            stream.ReadBytes(text.data(), take);
        // The text stops at the first NUL byte, so an embedded zero cuts the message short.
        text.resize(std::strlen(text.c_str()));
        LogString(Format("Message from master server: %s", text.c_str()));
        return;
    }
    default:
        break;
    }
    // Reached for unknown ids and for known ones whose payload was too short.
    if (manager)
        manager->LogError(Format("Unknown message from master server (%s) %d", from.c_str(), int(id)));
}

void MasterServerInterface::DecodeHostList(const NetworkKit::Packet& packet)
{
    std::vector<NetworkKit::TableRow> rows;
    // The id byte is skipped. An empty packet or one that won't decode empties the list instead of
    // keeping stale hosts.
    if (packet.Length() < 1 || !NetworkKit::DecodeTableQueryResult(packet.Data() + 1, packet.Length() - 1, &rows))
    {
        m_HostList.clear();
        return;
    }
    m_HostList.clear();
    for (const NetworkKit::TableRow& row : rows)
    {
        // A cell of another kind reads as empty text or 0, so a wrongly typed cell fails the
        // checks below.
        auto text = [&](int i) { return row[size_t(i)].kind == TableCell::kText ? row[size_t(i)].bytes : std::string(); };
        auto number = [&](int i) { return row[size_t(i)].kind == TableCell::kNumber ? row[size_t(i)].number : 0; };
        // A row needs kRowCells cells, a name, address bytes, a non-zero port and a guid. A bad
        // row is skipped and the other rows are still listed.
        if (int(row.size()) < kRowCells || text(5).empty() || row[9].bytes.empty() || number(10) == 0 || text(12).empty())
        {
            ErrorString("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = number(4);
        host.gameType = m_GameType;
        host.gameName = text(5);
        host.connectedPlayers = number(6);
        host.playerLimit = number(7);
        host.passwordProtected = number(8) != 0;
        const std::string& addresses = row[9].bytes;
        // The addresses must be whole fixed-width entries. If they aren't, the host is still
        // listed, just with no addresses.
        if (addresses.size() % kLocalAddressLength != 0)
            ErrorString(Format("Malformed data inside IP information packet. Size was %d", int(addresses.size())));
        else
            for (size_t at = 0; at + kLocalAddressLength <= addresses.size(); at += kLocalAddressLength)
            {
                // Each entry is read within its own 16 bytes.
                const std::string entry(addresses.data() + at, strnlen(addresses.data() + at, kLocalAddressLength));
                // The first empty entry ends the list, and any entries after it are ignored.
                if (entry.empty())
                    break;
                host.ip.push_back(entry);
            }
        host.port = number(10);
        host.comment = text(11);
        host.guid = text(12);
        m_HostList.push_back(host);
        // Event 4 is broadcast once for each host added, not once per reply.
        Broadcast(kOnMasterServerEvent, 4);
    }
}
