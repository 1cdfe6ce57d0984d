#pragma once

// Tells a process what kind of NAT it is behind, or whether its public port
// can be reached, by asking a connection-tester server over a kit peer of its
// own. Polled from the network manager's update on the main thread.

#include "External/NetworkKit/NatTypeDetection.h"
#include "External/NetworkKit/NetworkKit.h"

// Status values: -2 error or time-out, -1 not determined, 2 the public
// address is reachable, 3 the public port is blocked, 5 port-restricted NAT,
// 6 symmetric NAT, 7 full-cone NAT, 8 address-restricted NAT.
enum ConnectionTesterStatus
{
    kTestError = -2,
    kTestUndetermined = -1,
    kPublicIPIsConnectable = 2,
    kPublicIPPortBlocked = 3,
    kLimitedNATPunchthroughPortRestricted = 5,
    kLimitedNATPunchthroughSymmetric = 6,
    kNATpunchthroughFullCone = 7,
    kNATpunchthroughAddressRestrictedCone = 8,
};

class ConnectionTester
{
public:
    enum Phase
    {
        kIdle = 0,
        kNatTypeTest = 1,
        kPublicAddressTest = 2,
    };

    // Starts a test of the given phase against the server: the tester's own
    // peer connects to it. facilitator is the facilitator's address (its
    // connection events are told apart); now is the test's start.
    ConnectionTester(const NetKit::SystemAddress& server, const NetKit::SystemAddress& facilitator, Phase phase, double now);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Takes the tester peer's packets; the status. ownPort is the port of
    // the process's own peer, which a public-address test asks to be tried.
    int Update(double now, unsigned short ownPort);
    // The test server reached the process's own peer.
    void ReportTestSucceeded();

    int GetStatus() const { return m_Status; }
    int GetPhase() const { return m_TestType; }
    NetKit::Peer* GetPeer() const { return m_Peer; }

private:
    void TestOver();

    int m_Status = kTestUndetermined;
    int m_TestType = kIdle;
    NetKit::Peer* m_Peer = nullptr;
    NetKit::NatTypeDetectionClient m_NatTypeDetection;
    NetKit::SystemAddress m_ServerAddress;
    NetKit::SystemAddress m_FacilitatorAddress;
    double m_StartTime = 0.0;
};
