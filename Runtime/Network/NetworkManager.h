#pragma once
// The global network manager: the kit peer, the peer type, the connected players, the RPC buffer,
// the view-ID allocator, the network views, the NAT/proxy/tester settings and the ping worker.
// It answers the player loop's NetworkUpdate and ResetOnQuit hooks from its manager-table slot.
//
// Every packet is outside input: each message is read through a bit stream that refuses to read
// past its end, and a message that is cut short, claims more than it carries or acts on something
// its sender does not own is logged and dropped.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kits/Network/NetworkPeer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GUID.h"

class NetworkView;
class StatePacker;
class ConnectionTester;
struct PingRecord;
namespace Quarn
{
class GameObject;
class Component;
}

// The 16-byte identity of an instantiable prefab, stored as four words.
struct NetworkPrefabIdentity
{
    DECLARE_SERIALIZE_NO_PPTR(GUID)
    GUID guid;
    bool operator<(const NetworkPrefabIdentity& o) const { return guid < o.guid; }
    bool operator==(const NetworkPrefabIdentity& o) const { return guid == o.guid; }
};

template<class TransferFunction>
void NetworkPrefabIdentity::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(guid.data[0], "data[0]", 0);
    transfer.Transfer(guid.data[1], "data[1]", 0);
    transfer.Transfer(guid.data[2], "data[2]", 0);
    transfer.Transfer(guid.data[3], "data[3]", 0);
}

class NetworkManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(NetworkManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(NetworkManager)
public:
    enum PeerType
    {
        kDisconnected = 0,
        kServer = 1,
        kClient = 2,
    };
    // Engine message ids on top of the kit's.
    enum MessageID : uint8_t
    {
        kStateUpdate = 127,
        kStateInitial = 128,
        kClientInit = 129,
        kRemoveRPCs = 130,
        kRequestClientInit = 131,
        kProxyClientInit = 132,
        kProxyStateRelay = 133,
        kProxyRelayEnvelope = 134,
        kProxyRelayedMessage = 135,
        kProxyInit = 136,
    };
    enum RPCMode
    {
        kRPCServer = 0,
        kRPCOthers = 1,
        kRPCAll = 2,
        kRPCTarget = 3,
        kRPCBuffered = 4,
    };

    struct Player
    {
        int playerID = -1;
        int slot = 0;
        NetworkKit::Address address;
        uint32_t receiveGroups = 0xFFFFFFFFu;
        uint32_t sendGroups = 0xFFFFFFFFu;
        bool disconnected = false;
        bool relayed = false;
        std::string identifier;
    };
    struct BufferedCall
    {
        std::string name;
        int playerID = -1;
        NetworkViewID viewID;
        int group = 0;
        std::vector<uint8_t> bits;
        uint32_t bitCount = 0;
    };

    NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NetworkManager() override;

    void AwakeAfterLoad(int awakeMode) override;
    void NetworkUpdate() override;
    void ResetOnQuit() override;

    // --- Sessions.
    // Starts the peer as a server for up to `connections` clients on `port` (0: any); 0 on success,
    // else a connection error number (-1 already running, -2 the port cannot be bound).
    int InitializeServer(int connections, int port);
    // Starts the peer as a client and connects; 0 on success, negative on failure.
    int Connect(const std::string& host, int port, const std::string& password);
    int ConnectToServer(const std::string& host, int port, const std::string& password);
    void Disconnect(unsigned waitMs, bool resetSecurity = true);
    void SetIncomingPassword(const std::string& password);
    bool IsPasswordProtected() const;

    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPeerType() const { return m_PeerType; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    int GetMaxConnections() const { return m_MaxConnections; }
    int GetConnectionCount() const;
    uint16_t GetOwnPort() const;
    NetworkKit::Address GetOwnAddress() const;
    uint64_t GetTime() const { return NetworkKit::GetTimeMs(); }
    NetworkKit::Peer& GetPeer() { return *m_Peer; }
    const std::vector<Player>& GetPlayers() const { return m_Players; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    void SetMinimumAllocatableViewIDs(int count) { m_MinimumAllocatableViewIDs = count; }
    // Caps on what one client can make the server keep (buffered calls, view-ID batches).
    void SetMaxBufferedCallsPerPlayer(int count) { m_MaxBufferedCallsPerPlayer = count; }
    void SetMaxBufferedBytesPerPlayer(size_t bytes) { m_MaxBufferedBytesPerPlayer = bytes; }
    // What one buffered call costs the server: its record, its name and its argument bytes.
    static size_t BufferedCallBytes(const std::string& name, size_t argumentBytes)
    {
        return sizeof(BufferedCall) + name.size() + argumentBytes;
    }
    void SetMaxViewIDBatchesPerPlayer(int count) { m_MaxViewIDBatchesPerPlayer = count; }

    // --- Players.
    int FindPlayerID(const NetworkKit::Address& address) const;
    NetworkKit::Address FindPlayerAddress(int playerID) const;
    Player* FindPlayer(int playerID);
    Player* FindPlayer(const NetworkKit::Address& address);
    bool MayReceiveGroup(const NetworkKit::Address& address, int group) const;
    bool MaySendGroup(const NetworkKit::Address& address, int group);
    void SetReceivingGroupEnabled(int playerID, int group, bool enabled);
    void SetSendingGroupEnabled(int playerID, int group, bool enabled);

    // --- Views and view IDs.
    NetworkView* FindNetworkView(const NetworkViewID& id, bool logMissing = true);
    NetworkViewID AllocateViewID();
    NetworkViewID NewSceneID();
    int FindOwner(const NetworkViewID& id) const { return m_Allocator.FindOwner(id); }
    bool IsMine(const NetworkViewID& id) const { return m_Allocator.FindOwner(id) == m_PlayerID; }
    void AssignViewID(NetworkView& view, const NetworkViewID& id);
    NetworkViewIDAllocator& GetAllocator() { return m_Allocator; }
    // The view's lists (called by the view).
    void ViewAwake(NetworkView& view, int awakeMode);
    void ListView(NetworkView& view);
    void UnlistView(NetworkView& view);
    void RemoveView(NetworkView& view);
    const std::vector<NetworkView*>& GetSynchronizedViews() const { return m_SyncViews; }

    // --- Remote procedure calls.
    // Sends a call whose argument bits were packed by the caller: mode low bits select the receivers,
    // 4 buffers it; target is the player for kRPCTarget.
    bool SendRPC(NetworkView& view, const std::string& name, int mode, int targetPlayer, const NetworkKit::BitStream& arguments);
    void RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask);
    // Keeps a call for players who join later (capped per player but the server itself).
    void AddToBuffer(const std::string& name, int playerID, const NetworkViewID& viewID, int group, const NetworkKit::BitStream& arguments);
    const std::vector<BufferedCall>& GetRPCBuffer() const { return m_RPCBuffer; }
    // The remote-call receive handler every script RPC name shares.
    void ReceiveRPC(const NetworkKit::RemoteCall& call);
    void RegisterRPCName(const std::string& name);
    // Network.Instantiate and Network.Destroy.
    Object* Instantiate(Object* prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    void DestroyView(const NetworkViewID& viewID);
    void SetPrefabIdentity(Quarn::GameObject* prefab, const GUID& identity);

    // --- Messages.
    void ProcessPacket(const NetworkKit::Packet& packet, uint8_t id);
    // The message id of a packet (the byte after a time stamp when there is one).
    static uint8_t PacketID(const NetworkKit::Packet& packet);

    // --- State.
    void SendStates(bool force = false);
    void SendViewState(NetworkView& view, const NetworkKit::Address& target, bool broadcast);
    void ReceiveState(const NetworkKit::Address& sender, const uint8_t* bytes, size_t length);
    // Packs or unpacks the observed component; false when its type cannot be synchronised.
    bool SerializeObserved(NetworkView& view, StatePacker& packer, double timeStamp, int sender);

    // --- Settings of the ways around address translation.
    // Use-NAT attaches the punch-through client (the facilitator's introductions) to the peer.
    void SetUseNat(bool use);
    // A client that reaches its server through the facilitator, by the server's system identifier;
    // 0 once the request is under way (the outcome arrives as messages), else a connection error.
    int ConnectThroughFacilitator(uint64_t target, const std::string& password);
    // Fills an unset facilitator address from the built-in host name; false (logged) when it
    // cannot be resolved.
    bool ResolveFacilitatorAddress();
    // Resolves the host name into the facilitator address (the port stays); false (logged) when it
    // does not resolve, leaving the address as it was.
    bool SetFacilitatorHost(const std::string& host);
    bool GetUseNat() const { return m_UseNat; }
    void SetUseProxy(bool use) { m_UseProxy = use; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetProxyAddress(const NetworkKit::Address& address) { m_ProxyAddress = address; }
    NetworkKit::Address GetProxyAddress() const { return m_ProxyAddress; }
    void SetFacilitatorAddress(const NetworkKit::Address& address)
    {
        m_FacilitatorAddress = address;
        SetUseNat(m_UseNat);
    }
    NetworkKit::Address GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    void SetConnTesterAddress(const NetworkKit::Address& address) { m_ConnTesterAddress = address; }
    NetworkKit::Address GetConnTesterAddress() const { return m_ConnTesterAddress; }
    int GetConnTesterStatus() const { return m_ConnTesterStatus; }
    // Starts a reachability test (phase 2) or a NAT-type test (phase 1) against the tester server.
    int TestConnection(bool natTypeTest, bool forceTest);
    ConnectionTester* GetConnectionTester() { return m_ConnTester.get(); }
    void DeleteConnectionTester();
    void ChangeFacilitatorAddress(const NetworkKit::Address& address);
    void SetPreviousMasterServerAddress(const NetworkKit::Address& address) { m_PreviousMasterServerAddress = address; }

    // --- Ping worker.
    void QueuePing(PingRecord* record);

    // --- Level-gated logs: errors at level 0 and above, notices at 1, full traces at 2.
    void LogError(const std::string& message, int context = 0) const;
    void LogInfo(const std::string& message) const;
    void LogFull(const std::string& message) const;

private:
    void ResetState();
    void ProcessClientInit(const NetworkKit::Packet& packet, NetworkKit::BitStream& stream);
    void ClientJoins(const NetworkKit::Address& address, const std::string& identifier, NetworkKit::BitStream& stream, bool relayed);
    void PlayerLeaves(const NetworkKit::Address& address);
    void LoseServer(int id);
    void ProcessRelayedMessage(const NetworkKit::Packet& packet);
    void ProcessRemoveRPCRequest(const NetworkKit::Packet& packet);
    bool SendToPlayer(const Player& player, const uint8_t* bytes, size_t length, int reliability);

    // RPC internals.
    void RelayRPC(const std::string& name, int mode, const NetworkViewID& viewID, int group, uint64_t timeStamp,
                  const NetworkKit::Address& sender, const NetworkKit::BitStream& arguments);
    void BroadcastRPC(const std::string& name, const NetworkKit::BitStream& arguments, uint64_t timeStamp,
                      const NetworkKit::Address& excluded, int group);
    bool SendRPCToPlayer(const Player& player, const std::string& name, const uint8_t* bits, uint32_t bitCount, uint64_t timeStamp);
    void SendBufferTo(const Player& player);
    void ReceiveNetworkInstantiate(const NetworkKit::RemoteCall& call);
    void ReceiveNetworkDestroy(const NetworkKit::RemoteCall& call);
    void ReceiveRequestViewIDBatch(const NetworkKit::RemoteCall& call);
    void ReceiveViewIDBatch(const NetworkKit::RemoteCall& call);
    Object* InstantiateWithViewIDs(Object* prefab, int componentIndex, const Vector3f& position, const Quaternionf& rotation,
                                   const std::vector<NetworkViewID>& ids, double timeStamp, int sender, bool* countMatched);
    void RequestViewIDBatchIfNeeded();

    // Settings (serialized).
    int m_DebugLevel;
    float m_Sendrate;
    std::map<NetworkPrefabIdentity, PPtr<Quarn::GameObject>> m_AssetToPrefab;
    std::map<int, GUID> m_PrefabToAsset;

    std::unique_ptr<NetworkKit::Peer> m_Peer;
    NetworkKit::BitStream m_MessageStream;
    int m_PeerType = kDisconnected;
    int m_PlayerID = -1;
    int m_HighestPlayerID = 0;
    NetworkKit::Address m_ServerAddress;
    std::string m_ServerPassword;
    bool m_DoReceive = true;
    uint32_t m_SendingEnabled = 0;
    int m_MinimumAllocatableViewIDs = 100;
    int m_LevelPrefix = 0;
    double m_LastSendTime = -1.0;
    std::vector<Player> m_Players;
    std::vector<bool> m_UsedPlayerSlots;
    std::vector<BufferedCall> m_RPCBuffer;
    std::vector<NetworkView*> m_AllViews;
    std::vector<NetworkView*> m_SyncViews;
    std::vector<NetworkView*> m_NonSyncViews;
    std::vector<NetworkView*> m_SendSnapshot;   // reused each send: scripts may change the lists
    NetworkViewIDAllocator m_Allocator;
    int m_MaxBufferedCallsPerPlayer = 1024;
    size_t m_MaxBufferedBytesPerPlayer = 256 * 1024;
    int m_MaxViewIDBatchesPerPlayer = 64;

    bool m_UseNat = false;
    uint64_t m_NatTargetIdentifier = 0;
    NetworkKit::Address m_FacilitatorAddress;
    NetworkKit::Address m_PreviousFacilitatorAddress;
    NetworkKit::Address m_PreviousMasterServerAddress;
    NetworkKit::Address m_ConnTesterAddress;
    int m_ConnTesterStatus = -1;
    std::unique_ptr<ConnectionTester> m_ConnTester;
    int m_MaxConnections = 0;
    NetworkKit::Address m_ProxyAddress;
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    int m_RelayPort = 0;

    Thread m_PingThread;
    std::deque<PingRecord*> m_PingQueue;
};

NetworkManager* GetNetworkManager();
// Registers the manager class's connections (the RPC-name hook) for the player.
void RegisterNetworkModule();
