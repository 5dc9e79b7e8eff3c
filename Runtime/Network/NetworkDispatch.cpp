// NetworkManager: what each received message does.
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using NetworkKit::Address;
using NetworkKit::BitStream;
using NetworkKit::Packet;

namespace
{
// Tells active game objects that a connection attempt failed, with the code as payload, such as 15
// for a failed attempt or 23 for a wrong password.
void FailedToConnect(int code)
{
    BroadcastMessageToActiveGameObjects(kOnFailedToConnect, MessagePayload::FromInt(code));
}

// The most player IDs one 129 may carry batches for: more is no client set-up but an attack.
constexpr uint32_t kMaxInitBatches = 1024;
} // namespace

// id is passed in by the caller, separately from the packet bytes. Each case either handles the
// message and returns or logs it through unhandled(). An empty packet is never dispatched.
void NetworkManager::ProcessPacket(const Packet& packet, uint8_t id)
{
    const std::string from = packet.address.ToString();
    const uint32_t length = packet.Length();
    auto unhandled = [&] { LogError(Format("Unhandled message %d from %s", int(id), from.c_str())); };
    if (length == 0)
    {
        unhandled();
        return;
    }
    switch (id)
    {
    // Id 1 is dropped without any log.
    case 1:
        return;
    case NetworkKit::kIDRemoteCall:
        // A client hears remote calls from its server only (directly or through the proxy): another
        // peer it happens to be connected to must not run its functions.
        if (!IsServer() && packet.address != m_ServerAddress && !(m_UseProxy && packet.address == m_ProxyAddress))
        {
            unhandled();
            return;
        }
        // A non-null return is an error text, which is logged; the call's effects are not undone.
        if (const char* error = m_Peer->ProcessRemoteCallPacket(packet.Data(), length, packet.address))
            LogError(Format("%s", error));
        return;
    case NetworkKit::kIDConnectionAccepted:
    {
        // Without NAT, only a server treats this acceptance as the facilitator's; with NAT every
        // peer does. A NAT client then asks the facilitator to punch through to
        // m_NatTargetIdentifier, and the real connection comes later on punch-through success.
        const bool fromFacilitator = packet.address == m_FacilitatorAddress;
        if (fromFacilitator && (!m_UseNat ? IsServer() : true))
        {
            LogInfo(Format("Connected to facilitator at %s\n", from.c_str()));
            if (m_UseNat && !IsServer())
            {
                LogInfo(Format("Doing NAT punch through to %s using %s\n", NetworkKit::SystemIdentifierText(m_NatTargetIdentifier).c_str(),
                               from.c_str()));
                m_Peer->RequestPunchThrough(m_FacilitatorAddress, m_NatTargetIdentifier);
            }
            return;
        }
        // A server that connects to its proxy asks it for a relay port. The answer arrives as
        // kProxyInit.
        if (packet.address == m_ProxyAddress && IsServer())
        {
            if (!m_UseProxy)
            {
                ErrorString("Connected to proxy server but proxy support not enabled.");
                return;
            }
            BitStream init;
            init.WriteUInt8(kProxyInit);
            init.WriteInt32(1);
            if (!m_Peer->Send(init, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, m_ProxyAddress, false))
                ErrorString("Failed to send server init to proxy server.");
            LogInfo(Format("Sending init req. to proxy server at %s", from.c_str()));
            return;
        }
        BitStream init;
        bool sent;
        // Through a proxy, the init names the real server, then a password flag with its length
        // and bytes only when a password is set, then the NAT flag. ProcessRelayedMessage reads
        // this same layout on the server side.
        if (m_UseProxy)
        {
            init.WriteUInt8(kProxyClientInit);
            init.WriteInt32(1);
            init.WriteAddress(m_ServerAddress);
            init.WriteBit(!m_ServerPassword.empty());
            if (!m_ServerPassword.empty())
            {
                init.WriteInt32(int32_t(m_ServerPassword.size()));
                init.WriteBytes(m_ServerPassword.data(), m_ServerPassword.size());
            }
            init.WriteBit(m_UseNat);
            init.WriteInt32(1);
            sent = m_Peer->Send(init, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, packet.address, false);
            LogInfo(Format("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str()));
        }
        else
        {
            // Remembered so that ProcessClientInit accepts the server's reply only from this
            // address.
            m_ServerAddress = packet.address;
            init.WriteUInt8(kRequestClientInit);
            init.WriteInt32(1);
            sent = m_Peer->Send(init, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, packet.address, false);
        }
        if (!sent)
            ErrorString("Failed to send client init to server.");
        LogInfo(Format("Connected to %s\n", from.c_str()));
        return;
    }
    case NetworkKit::kIDConnectionAttemptFailed:
        ErrorString(Format("The connection request to %s failed. Are you sure the server can be connected to?", from.c_str()));
        FailedToConnect(15);
        return;
    case NetworkKit::kIDAlreadyConnected:
        LogError(Format("Failed to connect to %s because this system is already connected. This can occur when the network connection is "
                        "disconnected too quickly for the remote system to receive the disconnect notification, for example when using "
                        "Network.Disconnect(0).",
                        from.c_str()));
        FailedToConnect(16);
        return;
    case NetworkKit::kIDNewIncomingConnection:
        // The tester server connecting back to us is the reachability test's success, so the
        // status becomes 2 and the tester stops.
        if (packet.address == m_ConnTesterAddress && m_ConnTester)
        {
            m_ConnTesterStatus = 2;
            m_ConnTester->Stop();
        }
        else if (IsServer())
            LogInfo(Format("New connection established (%s)", from.c_str()));
        else
        {
            // A client has no use for incoming connections and closes them.
            m_Peer->CloseConnection(packet.address, true);
            LogError("New incoming connection but not a server.");
        }
        return;
    case NetworkKit::kIDNoFreeIncomingConnections:
        ErrorString("The system we attempted to connect to is not accepting new connections.");
        FailedToConnect(18);
        return;
    case NetworkKit::kIDDisconnectionNotification:
    case NetworkKit::kIDConnectionLost:
    {
        // A server ignores losing a master server or facilitator it was redirected away from, and
        // the tester's link closing is never a player leaving.
        if (IsServer() && (packet.address == m_PreviousMasterServerAddress || packet.address == m_PreviousFacilitatorAddress))
            return;
        if (packet.address == m_ConnTesterAddress)
            return;
        if (packet.address == m_FacilitatorAddress && IsServer())
        {
            // A server reconnects to its facilitator at once, with no retry limit beyond this
            // single attempt per loss.
            if (m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0))
                LogString("Connection lost to NAT facilitator, reconnecting.\n");
            else
                ErrorString(Format("Failed to reconnect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()));
            return;
        }
        // From any other address, a server drops that player while a client has lost its server.
        // Losing the proxy only notifies a client's objects, with the message id as payload.
        if (packet.address != m_ProxyAddress)
        {
            if (IsServer())
            {
                LogInfo(Format("A client has disconnected from this server. Player ID %d, IP %s", FindPlayerID(packet.address), from.c_str()));
                PlayerLeaves(packet.address);
            }
            else
            {
                LogString("The server has disconnected from the client. Most likely the server has shut down.");
                LoseServer(id);
            }
            return;
        }
        LogFull(Format("Lost connection to proxy server at %s", from.c_str()));
        if (IsClient())
            BroadcastMessageToActiveGameObjects(kOnDisconnectedFromServer, MessagePayload::FromInt(id));
        return;
    }
    case 21:
        ErrorString("We preset an RSA public key which does not match what the system we connected to is using.");
        FailedToConnect(21);
        return;
    case 22:
        ErrorString("We are banned from the system we attempted to connect to.");
        FailedToConnect(22);
        return;
    case NetworkKit::kIDInvalidPassword:
        if (packet.address == m_ProxyAddress)
            ErrorString("The proxy server is using a password and has refused our connection because we did not set it correctly.");
        else
            ErrorString("The remote system is using a password and has refused our connection because we did not set the correct password.");
        FailedToConnect(23);
        return;
    case 26:
        ErrorString("A packet has been tampered with in transit.");
        return;
    case NetworkKit::kIDPong:
        // Nothing here pings a NAT target's own addresses, so a pong never starts a connection.
        LogString(Format("Received pong from %s", from.c_str()));
        return;
    case NetworkKit::kIDNatTargetNotConnected:
    case NetworkKit::kIDNatConnectionToTargetLost:
    {
        BitStream stream(packet.Data(), length, false);
        uint64_t target = 0;
        // After the id byte comes the 64-bit identifier of the NAT target, which is shown only in
        // the error text.
        if (!stream.IgnoreBits(8) || !stream.ReadUInt64(&target))
        {
            unhandled();
            return;
        }
        const std::string text = NetworkKit::SystemIdentifierText(target);
        if (id == NetworkKit::kIDNatTargetNotConnected)
            ErrorString(Format("NAT target %s not connected to NAT facilitator %s\n", text.c_str(), from.c_str()));
        else
            ErrorString(Format("Connection to target %s lost\n", text.c_str()));
        FailedToConnect(id);
        return;
    }
    case NetworkKit::kIDNatPunchthroughFailed:
    {
        if (length < 2)
        {
            unhandled();
            return;
        }
        const std::string target = NetworkKit::SystemIdentifierText(packet.systemIdentifier);
        // The top bit of the second byte is set when this side started the punch-through. Only
        // that case fails a connection attempt, with code 73.
        if (packet.bytes[1] & 0x80)
        {
            ErrorString(Format("Initiating NAT punchthrough attempt to target %s failed\n", target.c_str()));
            FailedToConnect(73);
        }
        else
            ErrorString(Format("Receiving NAT punchthrough attempt from target %s failed\n", target.c_str()));
        return;
    }
    case NetworkKit::kIDNatPunchthroughSucceeded:
        if (length < 2)
        {
            unhandled();
            return;
        }
        // A non-zero second byte means this side started the punch-through, so it now connects to
        // the punched address with the server password. Zero means the remote side reached us.
        if (packet.bytes[1])
        {
            LogInfo(Format("Successfully performed NAT punchthrough to %s\n", from.c_str()));
            m_ServerAddress = packet.address;
            if (!m_Peer->Connect(packet.address.ToString(false).c_str(), packet.address.port, m_ServerPassword.data(), m_ServerPassword.size()))
                ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        }
        else
            LogInfo(Format("Successfully accepted NAT punchthrough connection from %s\n", from.c_str()));
        return;
    case kStateUpdate:
    case kStateInitial:
        ReceiveState(packet.address, packet.Data(), length);
        return;
    case kClientInit:
    {
        BitStream stream(packet.Data(), length, false);
        ProcessClientInit(packet, stream);
        return;
    }
    case kRemoveRPCs:
        ProcessRemoveRPCRequest(packet);
        return;
    case kRequestClientInit:
    {
        // Only a server admits clients. The id byte is skipped and the rest, starting with the
        // protocol version, goes to ClientJoins.
        if (!IsServer())
        {
            unhandled();
            return;
        }
        BitStream stream(packet.Data(), length, false);
        stream.IgnoreBits(8);
        ClientJoins(packet.address, NetworkKit::SystemIdentifierText(packet.systemIdentifier), stream, false);
        return;
    }
    case kProxyRelayedMessage:
        ProcessRelayedMessage(packet);
        return;
    case kProxyInit:
    {
        BitStream stream(packet.Data(), length, false);
        int32_t version = 0;
        uint16_t port = 0;
        // Accepted only from the configured proxy while proxy use is on. A port of 0 means the
        // proxy had none free and is reported to scripts as -1, while success is reported as -2.
        if (!m_UseProxy || packet.address != m_ProxyAddress || !stream.IgnoreBits(8) || !stream.ReadInt32(&version) || !stream.ReadUInt16(&port))
        {
            unhandled();
            return;
        }
        LogFull(Format("Proxy version %d", version));
        if (port != 0)
        {
            m_RelayPort = port;
            LogFull(Format("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port)));
            BroadcastMessageToActiveGameObjects(kOnServerInitialized, MessagePayload::FromInt(-2));
        }
        else
        {
            LogFull("Failed to initialize relay service from proxy server. No available ports reported.");
            BroadcastMessageToActiveGameObjects(kOnServerInitialized, MessagePayload::FromInt(-1));
        }
        return;
    }
    default:
        unhandled();
        return;
    }
}

// Applies the server's set-up to this client: resets the view-id allocator, feeds it the
// server-allocated batches, records the server as player slot 0 and switches to client.
void NetworkManager::ProcessClientInit(const Packet& packet, BitStream& stream)
{
    int32_t version = 0, serverPlayer = 0, newPlayer = 0, batchSize = 0, batchCount = 0;
    const bool headerOk = stream.IgnoreBits(8) && stream.ReadInt32(&version) && stream.ReadInt32(&serverPlayer) &&
                          stream.ReadInt32(&newPlayer) && stream.ReadInt32(&batchSize) && stream.ReadInt32(&batchCount);
    // Only a client waiting for its set-up takes one, only from the address it connected to, and
    // only when the batch list is really there: the count is checked against the bits that remain.
    const bool fromServer = packet.address == m_ServerAddress || (m_UseProxy && packet.address == m_ProxyAddress);
    // For example, a batchCount of 3 needs at least 96 unread bits, or the whole message is
    // refused before any state changes.
    if (!headerOk || m_PeerType != kDisconnected || !fromServer || batchSize <= 0 || batchCount < 0 ||
        uint32_t(batchCount) > kMaxInitBatches || stream.GetNumberOfUnreadBits() < size_t(batchCount) * 32)
    {
        LogError(Format("Unhandled message %d from %s", int(kClientInit), packet.address.ToString().c_str()));
        return;
    }
    m_Allocator.Clear(uint32_t(batchSize), uint32_t(m_MinimumAllocatableViewIDs), serverPlayer, newPlayer);
    for (int32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        // The result goes unchecked because the bit count was verified above.
        stream.ReadUInt32(&batch);
        m_Allocator.FeedAvailableBatch(batch);
    }
    m_PlayerID = newPlayer;
    Player server;
    server.playerID = serverPlayer;
    server.slot = 0;
    server.address = packet.address;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingEnabled = 0xFFFFFFFFu;
    // Through a proxy, later traffic meant for the server goes to the proxy.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    BroadcastMessageToActiveGameObjects(kOnConnectedToServer);
    LogInfo(Format("Set player ID to %d\n", newPlayer));
}

void NetworkManager::ClientJoins(const Address& address, const std::string& identifier, BitStream& stream, bool relayed)
{
    // An address that is already a player is refused, so a repeated init request cannot add the
    // player twice.
    if (FindPlayer(address))
    {
        LogError(Format("Unhandled message %d from %s", int(kRequestClientInit), address.ToString().c_str()));
        return;
    }
    // Player IDs only grow: each new player gets one more than the highest ID handed out so far,
    // even when earlier players have left.
    const int playerID = m_HighestPlayerID + 1;
    int32_t version = 0;
    stream.ReadInt32(&version);
    LogFull(Format("Network protocol version %d connected", version));

    Player player;
    player.playerID = playerID;
    player.address = address;
    player.identifier = identifier;
    player.relayed = relayed;
    // The first free slot is reused and every view is told its index. Otherwise a slot is appended
    // and views learn the new slot count.
    auto freeSlot = std::find(m_UsedPlayerSlots.begin(), m_UsedPlayerSlots.end(), false);
    if (freeSlot != m_UsedPlayerSlots.end())
    {
        player.slot = int(freeSlot - m_UsedPlayerSlots.begin());
        *freeSlot = true;
        for (NetworkView* view : m_AllViews)
            view->PlayerSlotReused(player.slot);
    }
    else
    {
        player.slot = int(m_UsedPlayerSlots.size());
        m_UsedPlayerSlots.push_back(true);
        for (NetworkView* view : m_AllViews)
            view->PlayerSlotAdded(int(m_UsedPlayerSlots.size()));
    }
    if (relayed)
        LogInfo(Format("Registering new proxied client %s", address.ToString().c_str()));
    m_HighestPlayerID = playerID;
    m_Players.push_back(player);

    BitStream init;
    init.WriteUInt8(kClientInit);
    init.WriteInt32(1);
    init.WriteInt32(m_PlayerID);
    init.WriteInt32(playerID);
    const uint32_t batchSize = m_Allocator.GetBatchSize();
    // Enough batches to cover m_MinimumAllocatableViewIDs. A minimum of 100 with batches of 50
    // gives 99 / 50 + 1 = 2, and a minimum of 0 still gives 1.
    const int32_t batchCount = int32_t(uint32_t(std::max(m_MinimumAllocatableViewIDs - 1, 0)) / batchSize + 1);
    init.WriteInt32(int32_t(batchSize));
    init.WriteInt32(batchCount);
    for (int32_t i = 0; i < batchCount; ++i)
        init.WriteUInt32(m_Allocator.AllocateBatch(playerID));
    LogFull(Format("Allocated %d batches of size %d for player %d", batchCount, int(batchSize), playerID));
    // A failed send is only logged. The player stays registered and scripts still hear of the
    // connection.
    if (SendToPlayer(player, init.GetData(), init.GetNumberOfBytesUsed(), NetworkKit::kReliableOrdered))
        LogInfo(Format("Sent initalization to player %d", playerID));
    else
        ErrorString("Failed to send initialization message to new client");
    SendBufferTo(player);
    BroadcastMessageToActiveGameObjects(kOnPlayerConnected, MessagePayload::FromInt(playerID));
}

// Byte 0 is this message's id, the client's address is read from byte 1, and the inner id sits at
// byte 7, or at byte 16 when byte 7 is a timestamp id. The inner message is handed on starting at
// byte 7.
void NetworkManager::ProcessRelayedMessage(const Packet& packet)
{
    const uint32_t length = packet.Length();
    // Only the proxy relays, and only to a server that asked for it.
    if (!m_UseProxy || packet.address != m_ProxyAddress || length < 8)
    {
        LogError(Format("Unhandled message %d from %s", int(kProxyRelayedMessage), packet.address.ToString().c_str()));
        return;
    }
    Address client;
    NetworkKit::ReadAddressBytes(packet.Data() + 1, length - 1, &client);
    uint8_t inner = packet.bytes[7];
    if (inner == NetworkKit::kIDTimestamp)
    {
        if (length < 17)
        {
            LogError(Format("Unhandled relayed message %d from %s", int(inner), client.ToString().c_str()));
            return;
        }
        inner = packet.bytes[16];
    }
    switch (inner)
    {
    case NetworkKit::kIDRemoteCall:
        // The inner message is processed as if the relayed client had sent it directly.
        if (const char* error = m_Peer->ProcessRemoteCallPacket(packet.Data() + 7, length - 7, client))
            LogError(Format("Error receiving proxy RPC: %s", error));
        return;
    case NetworkKit::kIDDisconnectionNotification:
        LogInfo(Format("A proxied client has disconnected from this server. Player ID %d, IP %s", FindPlayerID(client), client.ToString().c_str()));
        PlayerLeaves(client);
        return;
    case kStateUpdate:
    case kStateInitial:
        LogFull(Format("State update from client %s, through proxy", client.ToString().c_str()));
        ReceiveState(client, packet.Data() + 7, length - 7);
        return;
    case kRequestClientInit:
    {
        // The proxy passes on the password the client gave it; the server's own password decides,
        // as for a direct connection.
        BitStream stream(packet.Data() + 8, length - 8, false);
        int32_t proxyVersion = 0, passwordLength = 0;
        std::string password;
        if (!stream.ReadInt32(&proxyVersion) || !stream.ReadInt32(&passwordLength) || passwordLength < 0 ||
            size_t(passwordLength) > stream.GetNumberOfUnreadBits() / 8)
        {
            LogError(Format("Unhandled relayed message %d from %s", int(inner), client.ToString().c_str()));
            return;
        }
        password.resize(size_t(passwordLength));
        if (passwordLength > 0)
            stream.ReadBytes(password.data(), password.size());
        // A wrong password only logs and returns, so no player or slot is created.
        if (!NetworkKit::SamePassword(m_Peer->GetIncomingPassword(), reinterpret_cast<const uint8_t*>(password.data()),
                                      password.size()))
        {
            LogError(Format("A client relayed by the proxy gave a wrong password (%s); it is not let in.", client.ToString().c_str()));
            return;
        }
        LogFull(Format("Proxy version %d", proxyVersion));
        // Relayed clients join with an empty identifier and the relayed flag set.
        ClientJoins(client, std::string(), stream, true);
        return;
    }
    default:
        LogError(Format("Unhandled relayed message %d from %s", int(inner), client.ToString().c_str()));
    }
}
