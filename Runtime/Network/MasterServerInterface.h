#pragma once
// The global manager that registers a running server with the master server and fetches the hosts
// registered for a game type. Registration travels over the network manager's peer (so the master
// server sees the game's own address); queries use a peer of this manager's own.
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Network/NetworkPeer.h"
#include "Kits/Network/NetworkTableClient.h"
#include "Runtime/BaseClasses/GameManager.h"

struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> ip;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(MasterServerInterface, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(MasterServerInterface)
public:
    // Replies of the master server beyond the kit's.
    enum MessageID : uint8_t
    {
        kUnknownGameType = 79,
        kIncorrectPassword = 80,
        kRegistered = 200,
        kRedirect = 201,
        kMessage = 202,
    };
    static constexpr uint16_t kDefaultPort = 23466;
    static constexpr int kRowCells = 13;

    MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void NetworkUpdate() override;
    void ResetOnQuit() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void ClearHostList() { m_HostList.clear(); }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    void ProcessPacket(const NetworkKit::Packet& packet);
    bool IsMasterServerAddress(const NetworkKit::Address& address) const { return m_MasterServerAddress.IsAssigned() && address == m_MasterServerAddress; }
    void ShutdownQueryPeer(unsigned waitMs) { m_QueryPeer.Shutdown(waitMs); }

    void SetMasterServerAddress(const NetworkKit::Address& address) { m_MasterServerAddress = address; }
    NetworkKit::Address GetMasterServerAddress() const { return m_MasterServerAddress; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    bool IsRegistered() const { return m_Registered; }
    int GetRowID() const { return m_RowID; }
    // For tests: pretend the last host update happened this many seconds earlier.
    void AgeLastUpdateForTesting(int seconds) { m_LastHostUpdateTime -= seconds; }
    // The local addresses the host row carries (tests inject their own).
    using LocalAddressSource = int (*)(char buffer[10][16]);
    void SetLocalAddressSource(LocalAddressSource source) { m_LocalAddresses = source; }

private:
    bool ResolveMasterServer();
    bool ConnectGamePeer();
    bool RebuildHostRow();
    void DecodeHostList(const NetworkKit::Packet& packet);

    NetworkKit::Peer m_QueryPeer;
    NetworkKit::Address m_MasterServerAddress;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    int m_RowID = -1;
    bool m_Connecting = false;
    bool m_QueryPending = false;
    bool m_UpdatePending = false;
    bool m_Registered = false;
    int m_UpdateRate = 10;
    bool m_DedicatedServer = false;
    int64_t m_LastHostUpdateTime = 0;
    int64_t m_LastQueryTime = 0;
    NetworkKit::TableRow m_HostRow;
    std::vector<HostData> m_HostList;
    LocalAddressSource m_LocalAddresses;
};

MasterServerInterface* GetMasterServerInterface();
