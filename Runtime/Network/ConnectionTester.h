#pragma once
// Classifies this peer's reachability against a tester server: a reachability test (the server
// tries to connect back to the game port: 2 when it did, 3 when it answered 254 instead) or a
// NAT-type test (108 with the type; 5-8 for the types 3, 4, 1 and 2). -2 for errors and time-outs,
// -1 while no result is known.
#include <cstdint>

#include "Kits/Network/NetworkPeer.h"

class ConnectionTester
{
public:
    enum MessageID : uint8_t
    {
        kNatTypeDetectionRequest = 107,
        kReachabilityRequest = 253,
        kReachabilityFailed = 254,
    };
    static constexpr int kTimeoutSeconds = 10;

    // Phase 1 tests the NAT type, 2 the reachability of gamePort.
    ConnectionTester(const NetworkKit::Address& testerServer, const NetworkKit::Address& facilitator, int phase, uint16_t gamePort);
    ~ConnectionTester();

    // One step per frame: handles what the tester server answered; returns the status.
    int Update();
    // The tester server reached the game peer.
    void Stop();
    int GetStatus() const { return m_Status; }
    int GetPhase() const { return m_Phase; }
    // For tests: pretend the test started this many seconds earlier.
    void AgeForTesting(int seconds) { m_StartTime -= seconds; }

private:
    void Finish();
    NetworkKit::Peer m_Peer;
    NetworkKit::Address m_Server;
    NetworkKit::Address m_Facilitator;
    int m_Phase;
    int m_Status = -1;
    int64_t m_StartTime;
    uint16_t m_GamePort;
};
