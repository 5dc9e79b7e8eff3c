/*
 * Runs the networking layer that scripts drive. It owns a transport peer and starts it as a server
 * or as a client, connecting directly, through a relay proxy or through a NAT facilitator. Each
 * frame it drains received packets: traffic from the master server goes to the master server
 * interface, the rest to ProcessPacket, and then view state is sent. Players are kept in m_Players
 * with per-group bitmasks and slots. Views sit in m_AllViews and in one of two lists split by
 * whether they synchronize state, and view IDs come from a batch allocator that the server seeds.
 * Disconnect shuts the peer down and then calls ResetState; ResetOnQuit also restores the
 * facilitator, tester and proxy defaults.
 */
#include "Runtime/Network/NetworkManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_CLASS(NetworkManager)

using NetworkKit::Address;
using NetworkKit::BitStream;

namespace
{
constexpr uint16_t kFacilitatorPort = 50005;
constexpr uint16_t kConnTesterPort = 10737;
constexpr uint16_t kProxyPort = 10746;
// View IDs are handed out in batches of this size. The server's startup loop divides by it: a
// minimum of 100 allocatable IDs gives 99 / 50 + 1 = 2 batches.
constexpr uint32_t kViewIDBatchSize = 50;
// Under the reserved ".invalid" domain: a game that never sets the facilitator says so.
constexpr char kDefaultFacilitatorHost[] = "facilitator.quarn.invalid";

// Erases every occurrence of view, not just the first, so a view pushed twice leaves no stale
// pointer behind.
void RemoveFrom(std::vector<NetworkView*>& list, NetworkView* view)
{
    list.erase(std::remove(list.begin(), list.end(), view), list.end());
}

// Names reported while no manager exists yet (scripts may load first) wait for the manager.
std::vector<std::string>& PendingRPCNames()
{
    // The function-local static is built on first use, so names can be buffered before any manager
    // exists. The list is never cleared; each new manager replays all of it in its constructor.
    static std::vector<std::string> names;
    return names;
}

// Hook target: hands the name to the live manager when there is one, otherwise buffers it for the
// next constructor.
void RegisterRPCNameWithManager(const char* name)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->RegisterRPCName(name);
    else
        PendingRPCNames().push_back(name);
}
} // namespace

NetworkManager* GetNetworkManager()
{
    // Returns the table entry only when it really is a NetworkManager or derived from one. A
    // missing or differently typed entry yields nullptr, and the RPC-name hook then buffers
    // instead.
    Object* o = ManagerFromTable(kNetworkManager);
    return o && o->IsDerivedFrom(ClassID(NetworkManager)) ? static_cast<NetworkManager*>(o) : nullptr;
}

void RegisterNetworkModule()
{
    // Script classes report their [RPC] methods while their method tables are built.
    SetRegisterRPCNameHook(&RegisterRPCNameWithManager);
}

NetworkManager::NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_DebugLevel(0), m_Sendrate(15.0f), m_Peer(std::make_unique<NetworkKit::Peer>()),
      m_Allocator(kViewIDBatchSize)
{
    // These four built-in remote calls carry view-ID batches, instantiation and destruction
    // between peers. The lambdas capture this, so they are valid only while this manager owns
    // m_Peer.
    m_Peer->RegisterRemoteCall("__RPCNetworkInstantiate", [this](const NetworkKit::RemoteCall& c) { ReceiveNetworkInstantiate(c); });
    m_Peer->RegisterRemoteCall("__RPCReceiveViewIDBatch", [this](const NetworkKit::RemoteCall& c) { ReceiveViewIDBatch(c); });
    m_Peer->RegisterRemoteCall("__RPCRequestViewIDBatch", [this](const NetworkKit::RemoteCall& c) { ReceiveRequestViewIDBatch(c); });
    m_Peer->RegisterRemoteCall("__RPCNetworkDestroy", [this](const NetworkKit::RemoteCall& c) { ReceiveNetworkDestroy(c); });
    // No ping switch: the transport pings every connection on its own, which keeps idle ones alive.
    for (const std::string& name : PendingRPCNames())
        RegisterRPCName(name);
    // ResetState leaves the facilitator, tester and proxy addresses untouched, so their default
    // ports are set separately after it.
    ResetState();
    m_FacilitatorAddress.port = kFacilitatorPort;
    m_ConnTesterAddress.port = kConnTesterPort;
    m_ProxyAddress.port = kProxyPort;
}

NetworkManager::~NetworkManager()
{
    // Joins the ping worker before queued records are released. The record a running worker holds
    // was already popped from the queue.
    if (m_PingThread.IsRunning() || m_PingThread.HasHandle())
        m_PingThread.WaitForExit(true);
    for (PingRecord* record : m_PingQueue)
        ReleasePingRecord(record);
    m_PingQueue.clear();
    if (m_Peer)
        m_Peer->Shutdown(0);
    // Clears each view's membership flags so that no view still claims to be in this manager's
    // lists once the manager is gone.
    for (NetworkView* view : m_AllViews)
        view->m_InAllViews = view->m_Listed = false;
}

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    // Only the debug level, send rate and asset-to-prefab map are persisted. The reverse map is
    // rebuilt after loading.
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel", 0);
    transfer.Transfer(m_Sendrate, "m_Sendrate", 0);
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab", 1);
}
IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

void NetworkManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Clearing first drops entries from a previous load. The reverse map is keyed by instance ID
    // because instance IDs change between sessions while the GUIDs do not.
    m_PrefabToAsset.clear();
    for (const auto& [identity, prefab] : m_AssetToPrefab)
        m_PrefabToAsset[prefab.GetInstanceID()] = identity.guid;
}

void NetworkManager::SetPrefabIdentity(Quarn::GameObject* prefab, const GUID& identity)
{
    // Writes both directions at once. A null prefab is stored in the reverse map under instance ID
    // 0.
    NetworkPrefabIdentity key;
    key.guid = identity;
    m_AssetToPrefab[key] = PPtr<Quarn::GameObject>(prefab);
    m_PrefabToAsset[prefab ? prefab->GetInstanceID() : 0] = identity;
}

// --- Logs.

void NetworkManager::LogError(const std::string& message, int context) const
{
    // Errors print at debug level 0 and above, info at 1 and above, and full traces at 2 and
    // above. A negative level therefore silences even errors.
    if (m_DebugLevel >= 0)
        LogMessageString(message, 0, "Runtime/Network/NetworkManager", 0, kLogModeError, context);
}

void NetworkManager::LogInfo(const std::string& message) const
{
    if (m_DebugLevel >= 1)
        LogMessageString(message, 0, "Runtime/Network/NetworkManager", 0, kLogModeLog);
}

void NetworkManager::LogFull(const std::string& message) const
{
    if (m_DebugLevel >= 2)
        LogMessageString(message, 0, "Runtime/Network/NetworkManager", 0, kLogModeLog);
}

// --- Sessions.

void NetworkManager::ResetState()
{
    m_Players.clear();
    m_RPCBuffer.clear();
    // A player ID of -1 means none has been assigned yet. A sending mask of 0 means no group may
    // send until InitializeServer sets all bits.
    m_PeerType = kDisconnected;
    m_DoReceive = true;
    m_SendingEnabled = 0;
    m_LevelPrefix = 0;
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    m_LastSendTime = -1.0;
    m_ServerAddress = Address::Unassigned();
    m_ServerPassword.clear();
    m_UsedPlayerSlots.clear();
    // Per-player data held by the views is cleared too, so stale player slots do not survive into
    // the next session.
    for (NetworkView* view : m_AllViews)
        view->ResetPerPlayerState();
}

void NetworkManager::Disconnect(unsigned waitMs, bool resetSecurity)
{
    // The host is unregistered from the master server before the peer goes down.
    if (MasterServerInterface* master = GetMasterServerInterface())
    {
        master->UnregisterHost();
        master->ShutdownQueryPeer(0);
    }
    // The type is captured before the shutdown because only a session that was running as server
    // or client raises the disconnect message.
    const int previousType = m_PeerType;
    m_Peer->Shutdown(waitMs);
    if (previousType == kServer || previousType == kClient)
        BroadcastMessageToActiveGameObjects(kOnDisconnectedFromServer, MessagePayload::FromInt(NetworkKit::kIDDisconnectionNotification));
    // When resetSecurity is set, the incoming password is cleared; otherwise it carries over to
    // the next session.
    if (resetSecurity)
        m_Peer->SetIncomingPassword(nullptr, 0);
    ResetState();
}

void NetworkManager::ResetOnQuit()
{
    InputManager* input = GetManagerFromTableAs<InputManager>(kInputManager);
    // Returns early only when an input manager exists and no quit has been requested. A missing
    // input manager lets the reset run.
    if (input && !input->GetQuitRequested())
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    SetUseNat(false);
    // Unassigned replaces the whole address, so the default port is reapplied after it. The same
    // is done for the tester and proxy addresses.
    m_FacilitatorAddress = Address::Unassigned();
    m_FacilitatorAddress.port = kFacilitatorPort;
    m_ConnTesterAddress = Address::Unassigned();
    m_ConnTesterAddress.port = kConnTesterPort;
    DeleteConnectionTester();
    m_ConnTesterStatus = -1;
    m_MaxConnections = 0;
    if (m_PingThread.HasHandle())
        m_PingThread.WaitForExit(true);
    m_ProxyAddress = Address::Unassigned();
    m_ProxyAddress.port = kProxyPort;
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

int NetworkManager::InitializeServer(int connections, int port)
{
    // Returns -1 if the peer is already running, -2 for bad arguments or a failed startup, and 0
    // otherwise. Failures to reach the facilitator or proxy are only logged and still return 0.
    if (m_Peer->IsActive())
    {
        LogError("Failed to initialize network interface. Is the listen port already in use?");
        return -1;
    }
    if (connections < 0 || port < 0 || port > 65535)
        return -2;
    if (!m_Peer->Startup(connections, uint16_t(port)))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    m_MaxConnections = connections;
    m_PeerType = kServer;
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    // Every one of the 32 group bits is enabled for sending.
    m_SendingEnabled = 0xFFFFFFFFu;
    m_Allocator.Clear(kViewIDBatchSize, uint32_t(m_MinimumAllocatableViewIDs), 0, 0);
    // At least one batch is always fed: a minimum of 0 gives max(-1, 0) / 50 + 1 = 1 batch, and
    // 100 gives 2.
    const uint32_t batches = uint32_t(std::max(m_MinimumAllocatableViewIDs - 1, 0)) / kViewIDBatchSize + 1;
    for (uint32_t i = 0; i < batches; ++i)
        m_Allocator.FeedAvailableBatch(m_Allocator.AllocateBatch(0));
    LogInfo(Format("Running as server. Player ID is 0\n"));
    BroadcastMessageToActiveGameObjects(kOnServerInitialized, MessagePayload::FromInt(0));
    // A server that takes NAT-assisted clients keeps a connection to the facilitator.
    if (m_UseNat && ResolveFacilitatorAddress() && !m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0))
        ErrorString(Format("Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()));
    // A server behind the relay proxy asks it for a relay port once connected (136).
    if (m_UseProxy && !m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.data(), m_ProxyPassword.size()))
        ErrorString(Format("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()));
    return 0;
}

int NetworkManager::Connect(const std::string& host, int port, const std::string& password)
{
    if (m_Peer->IsActive())
    {
        LogError("Failed to initialize network interface. Is the listen port already in use?");
        return -1;
    }
    // A client peer starts with room for exactly one connection. Return codes are -1 if already
    // active, -2 on startup failure, otherwise ConnectToServer's result.
    if (!m_Peer->Startup(1, 0))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    return ConnectToServer(host, port, password);
}

int NetworkManager::ConnectToServer(const std::string& host, int port, const std::string& password)
{
    // NAT is switched off for direct and proxied connects alike.
    SetUseNat(false);
    if (m_UseProxy)
    {
        // Through the proxy, only the proxy is contacted here. The server address and password are
        // kept in members rather than sent. Returns -2 if the proxy connect fails.
        if (!m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.data(), m_ProxyPassword.size()))
        {
            ErrorString(Format("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()));
            return -2;
        }
        LogInfo(Format("Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str()));
        Address server;
        // A host that is not a literal IP leaves m_ServerAddress unchanged, and an empty password
        // keeps any earlier m_ServerPassword.
        if (server.SetIP(host.c_str()))
        {
            server.port = uint16_t(port);
            m_ServerAddress = server;
        }
        if (!password.empty())
            m_ServerPassword = password;
    }
    else
    {
        // The range check comes before the uint16_t cast, so a port such as 70000 is rejected
        // instead of wrapping to 4464. Returns -3 on failure.
        if (port <= 0 || port > 65535 ||
            !m_Peer->Connect(host.c_str(), uint16_t(port), password.data(), password.size()))
        {
            ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
            return -3;
        }
        m_ServerPassword = password;
    }
    LogInfo("Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::SetUseNat(bool use)
{
    m_UseNat = use;
    // The facilitator is set or cleared on the peer, but notices from the facilitator address are
    // trusted either way.
    m_Peer->SetFacilitator(use ? m_FacilitatorAddress : Address::Unassigned());
    m_Peer->TrustNoticesFrom(m_FacilitatorAddress);
}

bool NetworkManager::SetFacilitatorHost(const std::string& host)
{
    uint32_t ip = 0;
    // On a resolution failure the current address is left unchanged. On success the current
    // facilitator port is kept.
    if (!NetworkKit::ResolveHost(host.c_str(), &ip))
    {
        ErrorString("Cannot resolve facilitator address, make sure you are connected to the internet before attempting operations which "
                    "require access to the facilitator (like connection testing) or set the address to something accessible to you.");
        return false;
    }
    SetFacilitatorAddress(Address(ip, m_FacilitatorAddress.port));
    return true;
}

bool NetworkManager::ResolveFacilitatorAddress()
{
    // The default host is resolved only while the IP is still unassigned, so an address that has
    // been set is never re-resolved.
    return m_FacilitatorAddress.ip != Address::Unassigned().ip || SetFacilitatorHost(kDefaultFacilitatorHost);
}

int NetworkManager::ConnectThroughFacilitator(uint64_t target, const std::string& password)
{
    if (m_Peer->IsActive())
    {
        LogError("Failed to initialize network interface. Is the listen port already in use?");
        return -1;
    }
    // Resolution happens before Startup, so a lookup failure returns -3 without starting the peer.
    // A failed facilitator connect also returns -3.
    if (!ResolveFacilitatorAddress())
        return -3;
    if (!m_Peer->Startup(1, 0))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    SetUseNat(true);
    // The NAT target and password are stored in members; only the facilitator connection is opened
    // here.
    m_NatTargetIdentifier = target;
    m_ServerPassword = password;
    if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0))
    {
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    return 0;
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    m_Peer->SetIncomingPassword(password.data(), password.size());
}

bool NetworkManager::IsPasswordProtected() const
{
    return !m_Peer->GetIncomingPassword().empty();
}

int NetworkManager::GetConnectionCount() const
{
    int count = 0;
    // Players flagged as disconnected are skipped. PlayerLeaves sets that flag before its
    // broadcast, so handlers of that message already see the lower count.
    for (const Player& player : m_Players)
        count += !player.disconnected;
    return count;
}

uint16_t NetworkManager::GetOwnPort() const
{
    // Reports 0 while the peer is not running.
    return m_Peer->IsActive() ? m_Peer->GetOwnAddress().port : 0;
}

Address NetworkManager::GetOwnAddress() const
{
    return m_Peer->GetOwnAddress();
}

// --- Per frame.

uint8_t NetworkManager::PacketID(const NetworkKit::Packet& packet)
{
    // An empty packet yields 0.
    if (packet.Length() == 0)
        return 0;
    // In a packet marked kIDTimestamp, the real ID sits at offset 9, after the marker and eight
    // further bytes. A marked packet of 9 bytes or fewer falls back to the marker itself.
    if (packet.bytes[0] == NetworkKit::kIDTimestamp && packet.Length() > 9)
        return packet.bytes[9];
    return packet.bytes[0];
}

void NetworkManager::NetworkUpdate()
{
    // The first packet is taken before the tester and ping work. m_DoReceive is rechecked for
    // every further packet, so clearing it while a packet is processed stops the loop.
    NetworkKit::Packet* packet = m_DoReceive ? m_Peer->Receive(true) : nullptr;

    if (ConnectionTester* tester = GetConnectionTester())
        m_ConnTesterStatus = tester->Update();
    // Only one ping runs at a time. A finished thread is joined before the next queued record is
    // started.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        if (m_PingThread.HasHandle())
            m_PingThread.WaitForExit(false);
        PingRecord* record = m_PingQueue.front();
        m_PingQueue.pop_front();
        m_PingThread.Run(&PingWorker, record);
    }

    MasterServerInterface* master = GetMasterServerInterface();
    while (packet)
    {
        if (master && master->IsMasterServerAddress(packet->address))
            master->ProcessPacket(*packet);
        else
            ProcessPacket(*packet, PacketID(*packet));
        // Each packet is handed back to the peer after it is handled, whichever path processed it.
        m_Peer->DeallocatePacket(packet);
        packet = m_DoReceive ? m_Peer->Receive(true) : nullptr;
    }

    if (m_Peer->IsActive())
    {
        // State is sent only while the peer is running, after all received packets have been
        // handled. SleepMs(0) just yields.
        SendStates();
        NetworkKit::SleepMs(0);
    }
}

void NetworkManager::QueuePing(PingRecord* record)
{
    // The queue holds its own reference to each record. The destructor releases any records still
    // queued.
    RetainPingRecord(record);
    m_PingQueue.push_back(record);
}

// --- Players.

int NetworkManager::FindPlayerID(const Address& address) const
{
    // Linear search that returns the first match, or -1 when the address belongs to no player.
    for (const Player& player : m_Players)
        if (player.address == address)
            return player.playerID;
    return -1;
}

Address NetworkManager::FindPlayerAddress(int playerID) const
{
    // Returns Unassigned when no player has this ID.
    for (const Player& player : m_Players)
        if (player.playerID == playerID)
            return player.address;
    return Address::Unassigned();
}

NetworkManager::Player* NetworkManager::FindPlayer(int playerID)
{
    for (Player& player : m_Players)
        if (player.playerID == playerID)
            return &player;
    return nullptr;
}

NetworkManager::Player* NetworkManager::FindPlayer(const Address& address)
{
    for (Player& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

bool NetworkManager::MayReceiveGroup(const Address& address, int group) const
{
    // Groups 0 to 31 map to bits of a 32-bit mask, and anything outside that range is refused.
    if (group < 0 || group >= 32)
        return false;
    // For example, a receiveGroups value of 0x9 lets groups 0 and 3 through. An unknown address is
    // allowed, unlike in MaySendGroup.
    for (const Player& player : m_Players)
        if (player.address == address)
            return (player.receiveGroups >> group) & 1u;
    // Someone who is no player (yet): only the server's own messages reach a client before it is set up.
    return true;
}

bool NetworkManager::MaySendGroup(const Address& address, int group)
{
    if (group < 0 || group >= 32)
        return false;
    Player* player = FindPlayer(address);
    // An unknown address is refused and logged at info level only.
    if (!player)
    {
        LogInfo(Format("NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str()));
        return false;
    }
    return (player->sendGroups >> group) & 1u;
}

void NetworkManager::SetReceivingGroupEnabled(int playerID, int group, bool enabled)
{
    if (group < 0 || group >= 32)
        return;
    for (Player& player : m_Players)
        if (playerID == -1 || player.playerID == playerID)
            player.receiveGroups = enabled ? player.receiveGroups | (1u << group) : player.receiveGroups & ~(1u << group);
}

void NetworkManager::SetSendingGroupEnabled(int playerID, int group, bool enabled)
{
    if (group < 0 || group >= 32)
        return;
    // The local sending mask changes along with the matching player records when the target is
    // everyone or this peer's own ID.
    if (playerID == -1 || playerID == m_PlayerID)
        m_SendingEnabled = enabled ? m_SendingEnabled | (1u << group) : m_SendingEnabled & ~(1u << group);
    for (Player& player : m_Players)
        if (playerID == -1 || player.playerID == playerID)
            player.sendGroups = enabled ? player.sendGroups | (1u << group) : player.sendGroups & ~(1u << group);
}

void NetworkManager::PlayerLeaves(const Address& address)
{
    // An unknown address is logged and nothing else happens.
    auto it = std::find_if(m_Players.begin(), m_Players.end(), [&](const Player& p) { return p.address == address; });
    if (it == m_Players.end())
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // The player is flagged before the broadcast so handlers already see it as gone, but the
    // record is kept until they have run.
    it->disconnected = true;
    const int playerID = it->playerID;
    BroadcastMessageToActiveGameObjects(kOnPlayerDisconnected, MessagePayload::FromInt(playerID));
    // Scripts may have changed the list while they ran.
    it = std::find_if(m_Players.begin(), m_Players.end(), [&](const Player& p) { return p.playerID == playerID; });
    if (it == m_Players.end())
        return;
    // The slot is freed only if its index lies within m_UsedPlayerSlots.
    if (it->slot >= 0 && size_t(it->slot) < m_UsedPlayerSlots.size())
        m_UsedPlayerSlots[size_t(it->slot)] = false;
    m_Players.erase(it);
}

void NetworkManager::LoseServer(int id)
{
    // Unlike Disconnect, this only resets the peer type and the player list; other session fields
    // stay as they are.
    BroadcastMessageToActiveGameObjects(kOnDisconnectedFromServer, MessagePayload::FromInt(id));
    m_PeerType = kDisconnected;
    m_Players.clear();
}

bool NetworkManager::SendToPlayer(const Player& player, const uint8_t* bytes, size_t length, int reliability)
{
    // A relayed player is reached by wrapping the payload with the player's address and sending it
    // to the proxy. The reliability setting is passed through unchanged.
    if (player.relayed)
    {
        BitStream envelope;
        envelope.WriteUInt8(kProxyRelayEnvelope);
        envelope.WriteAddress(player.address);
        envelope.WriteBytes(bytes, length);
        return m_Peer->Send(envelope, NetworkKit::kHighPriority, reliability, 0, m_ProxyAddress, false);
    }
    return m_Peer->Send(bytes, length, NetworkKit::kHighPriority, reliability, 0, player.address, false);
}

// --- Views.

NetworkView* NetworkManager::FindNetworkView(const NetworkViewID& id, bool logMissing)
{
    // Synchronized views are searched first, then non-synchronized ones. A view in m_AllViews that
    // is not listed is never found.
    for (NetworkView* view : m_SyncViews)
        if (view->GetViewID() == id)
            return view;
    for (NetworkView* view : m_NonSyncViews)
        if (view->GetViewID() == id)
            return view;
    if (logMissing)
        ErrorString(Format("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str()));
    return nullptr;
}

NetworkViewID NetworkManager::NewSceneID()
{
    // Returns one above the highest scene ID across all views: scene IDs 3 and 7 give 8, and no
    // scene IDs give 1. The level prefix starts at 0.
    uint32_t highest = 0;
    for (NetworkView* view : m_AllViews)
        if (view->GetViewID().IsSceneID())
            highest = std::max(highest, view->GetViewID().m_ID);
    return NetworkViewID::Scene(highest + 1, 0);
}

NetworkViewID NetworkManager::AllocateViewID()
{
    const NetworkViewID id = m_Allocator.AllocateViewID();
    // A batch request is considered after every allocation. A zero ID means the batches are
    // exhausted, and it is still returned after logging.
    RequestViewIDBatchIfNeeded();
    if (id.IsZero())
        ErrorString("Failed to allocate view ID: no free IDs are left in this player's batches.");
    return id;
}

void NetworkManager::AssignViewID(NetworkView& view, const NetworkViewID& id)
{
    LogFull(Format("Assigning a view ID: old view ID '%s', new view ID '%s'\n", view.GetViewID().ToString().c_str(), id.ToString().c_str()));
    // The owner comes from the allocator. The own address is used when this peer owns the ID, the
    // owner's player address on a server, and Address(0, 0) on a client for anyone else.
    const int owner = m_Allocator.FindOwner(id);
    if (owner == m_PlayerID)
        view.SetOwnerAddress(GetOwnAddress());
    else if (IsServer())
        view.SetOwnerAddress(FindPlayerAddress(owner));
    else
        view.SetOwnerAddress(Address(0, 0));
    // The view is told the current slot count before its ID changes.
    view.PlayerSlotAdded(int(m_UsedPlayerSlots.size()));
    view.SetViewID(id);
}

void NetworkManager::ViewAwake(NetworkView& view, int awakeMode)
{
    // A view is added to m_AllViews only once, whatever its awake mode.
    if (!view.m_InAllViews)
    {
        m_AllViews.push_back(&view);
        view.m_InAllViews = true;
    }
    // ID repair runs only for views whose game object is active. A zero ID gets a fresh scene ID.
    if (view.GetGameObjectPtr() && view.GetGameObject().IsActive())
    {
        const NetworkViewID id = view.GetViewID();
        if (id.IsZero())
        {
            if (m_DebugLevel >= 1)
                LogString("Allocating scene view ID to new object");
            view.SetViewID(NewSceneID());
        }
        else
        {
            bool duplicate = false;
            // The duplicate scan is linear in the number of views and runs for every awake.
            for (NetworkView* other : m_AllViews)
                if (other != &view && other->GetViewID() == id)
                    duplicate = true;
            // Allocated IDs were handed out by the server (instantiation wakes its clones after
            // assigning them): only scene IDs are the level's to fix.
            if (id.IsSceneID() && (id.m_ID == 0 || duplicate))
            {
                LogString(Format("Fixing invalid scene view ID %s", id.ToString().c_str()));
                view.SetViewID(NewSceneID());
            }
        }
    }
    // Bit 0 of awakeMode stamps the current level prefix onto scene IDs, including ones just
    // assigned above.
    if ((awakeMode & 1) && view.GetViewID().IsSceneID())
    {
        NetworkViewID id = view.GetViewID();
        id.m_LevelPrefix = uint32_t(m_LevelPrefix);
        view.SetViewID(id);
    }
}

void NetworkManager::ListView(NetworkView& view)
{
    // Unlisting first moves a view to the correct list when its sync mode changes, so it never
    // sits in both lists.
    UnlistView(view);
    (view.GetStateSynchronization() != NetworkView::kSyncOff ? m_SyncViews : m_NonSyncViews).push_back(&view);
    view.m_Listed = true;
}

void NetworkManager::UnlistView(NetworkView& view)
{
    RemoveFrom(m_SyncViews, &view);
    RemoveFrom(m_NonSyncViews, &view);
    // A send in progress walks its snapshot by index: blank the entry rather than shift the rest.
    std::replace(m_SendSnapshot.begin(), m_SendSnapshot.end(), &view, static_cast<NetworkView*>(nullptr));
    view.m_Listed = false;
}

void NetworkManager::RemoveView(NetworkView& view)
{
    // The view is unlisted and also forgotten, so it is no longer renumbered, reset or counted by
    // NewSceneID.
    UnlistView(view);
    RemoveFrom(m_AllViews, &view);
    view.m_InAllViews = false;
}

// --- Connection tester and facilitator.

void NetworkManager::DeleteConnectionTester()
{
    m_ConnTester.reset();
}

int NetworkManager::TestConnection(bool natTypeTest, bool forceTest)
{
    // An existing tester is reused unless forceTest is set, and the stored status is returned.
    // NetworkUpdate refreshes that status each frame.
    if (m_ConnTester && !forceTest)
        return m_ConnTesterStatus;
    // Returns -2 when the tester address is unassigned or its IP has all bits set.
    if (!m_ConnTesterAddress.IsAssigned() || m_ConnTesterAddress.ip == 0xFFFFFFFFu)
    {
        ErrorString("Cannot resolve connection tester address, you must be connected to the internet before using it or set the address to something accessible to you.");
        return -2;
    }
    // A new tester replaces any previous one, which unique_ptr deletes.
    m_ConnTester = std::make_unique<ConnectionTester>(m_ConnTesterAddress, m_FacilitatorAddress, natTypeTest ? 1 : 2, GetOwnPort());
    m_ConnTesterStatus = m_ConnTester->GetStatus();
    return m_ConnTesterStatus;
}

void NetworkManager::ChangeFacilitatorAddress(const Address& address)
{
    // The old connection is closed and its address remembered before the switch. The peer is
    // pointed at the new facilitator only while NAT is in use.
    m_Peer->CloseConnection(m_FacilitatorAddress, true);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    m_Peer->TrustNoticesFrom(address);
    if (m_UseNat)
        m_Peer->SetFacilitator(address);
    // The new address is connected only when the peer still reports a connection to the previous
    // one after the close request.
    if (m_Peer->IsConnected(m_PreviousFacilitatorAddress) &&
        !m_Peer->Connect(address.ToString(false).c_str(), address.port, nullptr, 0))
        ErrorString("Internal problem connecting to new facilitator address");
}
