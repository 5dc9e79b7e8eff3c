#pragma once
// The servers the networking kit's clients talk to, since no outside server speaks our protocol:
// a master server keeping one host table per game type, a connection tester that tries to reach a
// game port back and reports the NAT type it was configured with, and a relay proxy that carries
// the messages between servers and clients that cannot reach each other (132-136), and a NAT
// facilitator that introduces two connected peers to each other (both get 74). Each runs on its own kit
// peer; Pump serves whatever arrived.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kits/Network/NetworkTableClient.h"

struct NetworkServicesOptions
{
    uint16_t masterPort = 23466;   // 0: any free port
    uint16_t testerPort = 10737;
    uint16_t proxyPort = 10746;
    uint16_t facilitatorPort = 50005;
    int natType = 1;                // what the tester answers a NAT-type test with (108)
    std::string message;            // sent to every master-server client as 202 when not empty
    int maxConnections = 64;
};

// Limits on what clients can make the services keep: every store grows only by a bounded amount
// per connection, so a hostile client costs at most its share.
constexpr size_t kMaxTables = 64;
constexpr size_t kMaxTableNameLength = 64;
constexpr size_t kMaxRowsPerTable = 1024;
constexpr size_t kMaxRowsPerHost = 4;
constexpr size_t kMaxMessageLength = 1024;
constexpr size_t kMaxPasswordLength = 1024;
constexpr int kMaxServiceConnections = 4096;

// Reads the command line strictly: known options only, each at most once and with a value, numbers
// whole and in range. False with the reason in `error` otherwise.
bool ParseNetworkServicesArguments(int argc, const char* const* argv, NetworkServicesOptions& options, std::string& error);

class NetworkServices
{
public:
    explicit NetworkServices(const NetworkServicesOptions& options);
    bool Start();
    void Pump();
    void Shutdown();
    uint16_t GetMasterPort() const { return m_Master.GetOwnAddress().port; }
    uint16_t GetTesterPort() const { return m_Tester.GetOwnAddress().port; }
    uint16_t GetProxyPort() const { return m_Proxy.GetOwnAddress().port; }
    uint16_t GetFacilitatorPort() const { return m_Facilitator.GetOwnAddress().port; }
    size_t CountRows(const std::string& table) const;

private:
    struct Row
    {
        uint32_t id;
        NetworkKit::Address owner;
        uint64_t ownerIdentifier;   // what a client names the host by to the facilitator
        NetworkKit::TableRow cells;
        int64_t updated;
    };
    void ServeMaster(NetworkKit::Packet& packet);
    void ServeTester(NetworkKit::Packet& packet);
    void ServeProxy(NetworkKit::Packet& packet);
    void ServeFacilitator(NetworkKit::Packet& packet);

    NetworkServicesOptions m_Options;
    NetworkKit::Peer m_Master;
    NetworkKit::Peer m_Tester;
    NetworkKit::Peer m_Proxy;
    // Proxy: servers that asked for relaying, and each relayed client's server.
    std::vector<NetworkKit::Address> m_RelayedServers;
    std::map<NetworkKit::Address, NetworkKit::Address> m_ClientServer;
    uint16_t m_NextRelayPort = 20000;
    // Facilitator: who is connected, by system identifier.
    NetworkKit::Peer m_Facilitator;
    std::map<uint64_t, NetworkKit::Address> m_Introducible;
    std::map<std::string, std::vector<Row>> m_Tables;
    uint32_t m_NextRowID = 1;
    // Tester: the game ports it is trying to reach, and who asked.
    std::map<NetworkKit::Address, NetworkKit::Address> m_PendingProbes;
};
