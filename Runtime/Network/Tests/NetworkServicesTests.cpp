// The master server's client, the relay proxy's server side and the
// connection tester against the services' stand-in (Tools/NetworkServices),
// started on 127.0.0.1 with a port of the system's, over real kit peers.
// Each test runs at most the stand-in beside itself, both with deadlines.

#include "External/NetworkKit/NetworkKit.h"
#include "External/NetworkKit/Tests/PeerSettingsScope.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/MemoryPeer.h"
#include "Runtime/Network/Tests/ServicesStandIn.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <arpa/inet.h>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace NetKit
{
// Declared by hand because the factory in MakeManagers and the client of the relay test call it
// directly, without asking the peer factory.
Peer* CreateEnetPeer();
}

namespace ServicesTest
{
// Counts for each wait, not for a whole test: every PumpUntil call starts its own 10 s, so a test
// with several waits can take longer before it fails.
const std::uint64_t kDeadlineMs = 10000;
using ServicesStandIn::SilentPort;
using ServicesStandIn::StandIn;

// The manager's peer in memory, claiming a port of the test's choice; every
// other peer is the kit's own.
class PortPeer : public ManagerTest::MemoryPeer
{
public:
    // Reads port at each call, so the test may set it after construction, as long as that is
    // before the manager asks for its address.
    NetKit::SystemAddress GetInternalID() override { return ManagerTest::Address("127.0.0.1", port); }
    std::uint16_t port = 0;
};

// Finds text anywhere within a line, so callers can pass just the start of a message whose end
// varies, such as a port number. Case and spelling must match exactly.
bool LineLogged(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Global because SteppedClock takes no arguments. The time-out test sets it by hand, in seconds,
// so no real time has to pass.
double gSteppedClock = 0.0;
double SteppedClock() { return gSteppedClock; }

class NetworkServicesFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        static bool done = false;
        SetUpTestClassesOnce(done, [] {
            InstallRuntimeHooks();
            RegisterAllClasses();
        }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
    }
    // With firstPeer, the first peer asked for comes from it and later ones from CreateEnetPeer.
    // Without it the factory is left alone, which the time-out test relies on, having set its own
    // before the call.
    void MakeManagers(std::function<NetKit::Peer*()> firstPeer = nullptr)
    {
        if (firstPeer)
        {
            m_First = std::move(firstPeer);
            // Set before the managers exist, so that the first request already goes through it. It
            // holds this fixture and stays in place after MakeManagers returns, until TearDown
            // takes it out.
            NetKit::SetPeerFactory([this]() -> NetKit::Peer* {
                if (m_First)
                {
                    auto first = std::move(m_First);
                    // A moved-from std::function may still test as set, so only this line makes
                    // sure that the next request falls through to CreateEnetPeer.
                    m_First = nullptr;
                    return first();
                }
                return NetKit::CreateEnetPeer();
            });
        }
        m_Manager = NewObject<NetworkManager>();
        GetManagerTable().managers[kNetworkManager] = m_Manager;
        m_Manager->SetDefaults();
        m_Manager->SetDebugLevel(2);
        m_Master = NewObject<MasterServerInterface>();
        GetManagerTable().managers[kMasterServerInterfaceManager] = m_Master;
        m_Master->SetDefaults();
    }
    // Can run twice: tests that go through several rounds call it after each, and gtest calls it
    // again at the end. The null checks and cleared pointers keep the second run from deleting
    // anything again, and the cleared table slots leave no pointer to a deleted manager.
    void TearDown() override
    {
        if (m_Master != nullptr)
            DeleteObjectLowLevel(m_Master);
        m_Master = nullptr;
        GetManagerTable().managers[kMasterServerInterfaceManager] = nullptr;
        if (m_Manager != nullptr)
            DeleteObjectLowLevel(m_Manager);
        m_Manager = nullptr;
        GetManagerTable().managers[kNetworkManager] = nullptr;
        // The factory may hold this fixture, which gtest destroys after the test, and a factory
        // left in place would also supply the peers of the next test.
        NetKit::SetPeerFactory(nullptr);
    }
    // Updates both managers until done says so or the deadline passes.
    bool PumpUntil(const std::function<bool()>& done)
    {
        // Updates come before the check, so done sees the result of at least one round. With 5 ms
        // of sleep per round, 10 s allow at most about 2000 rounds.
        const std::uint64_t end = NetKit::GetTimeMS() + kDeadlineMs;
        while (NetKit::GetTimeMS() < end)
        {
            m_Manager->NetworkUpdate();
            m_Master->NetworkUpdate();
            if (done())
                return true;
            NetKit::Sleep(5);
        }
        return false;
    }

    std::function<NetKit::Peer*()> m_First;
    NetworkManager* m_Manager = nullptr;
    MasterServerInterface* m_Master = nullptr;
};
} // namespace ServicesTest

using namespace ServicesTest;

TEST_F(NetworkServicesFixture, AHostRegistersIsListedByAQueryAndHearsTheMasterServer)
{
    StandIn services({});
    ASSERT_NE(0, services.Port());
    MakeManagers();
    m_Master->SetAddress(services.Address());
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
    LogCapture log;

    m_Master->RegisterHost("quarn-arena", "Friday game", "bring snacks");
    EXPECT_TRUE(m_Master->IsRegistrationPending()) << "it connects first";
    // A row ID of -1 means that the host has no row yet. RegisterHost returns before there is one,
    // and the updates in PumpUntil carry the registration through.
    ASSERT_TRUE(PumpUntil([&] { return m_Master->GetRowID() != -1; }));
    EXPECT_TRUE(m_Master->IsRegistered());
    EXPECT_TRUE(LineLogged(log.Take(), "Received identifier"));

    m_Master->QueryHostList("quarn-arena");
    ASSERT_TRUE(PumpUntil([&] { return !m_Master->GetHostList().empty(); }));
    const HostData& host = m_Master->GetHostList()[0];
    EXPECT_EQ("Friday game", host.gameName);
    EXPECT_EQ("bring snacks", host.comment);
    // No client has joined, so the host counts itself as a player. The limit follows the same way:
    // 4 connections from InitializeServer plus the host make 5.
    EXPECT_EQ(1, host.connectedPlayers);
    EXPECT_EQ(5, host.playerLimit);
    EXPECT_EQ(m_Manager->GetPeer()->GetInternalID().port, host.port);
    EXPECT_EQ(m_Manager->GetPeer()->GetGuid().ToString(), host.guid);

    m_Master->ClearHostList();
    m_Master->QueryHostList("nobody-plays-this");
    // Waits on the log because a query that finds nothing leaves the list empty, which looks the
    // same as no answer yet.
    ASSERT_TRUE(PumpUntil([&] { return LineLogged(log.Take(), "Unkown game type"); }));

    services.Command("message Servers restart at noon");
    bool heard = false;
    ASSERT_TRUE(PumpUntil([&] { return heard = heard || LineLogged(log.Take(), "Message from master server: Servers restart at noon"); }));

    // The host leaves: its row goes with it.
    m_Master->UnregisterHost();
    // Checked without another update, so UnregisterHost has to reset the row ID itself and not
    // wait for a reply.
    EXPECT_EQ(-1, m_Master->GetRowID());
}

TEST_F(NetworkServicesFixture, ARedirectMovesTheHostToAnotherMasterServer)
{
    StandIn first({});
    StandIn second({});
    ASSERT_NE(0, first.Port());
    ASSERT_NE(0, second.Port());
    MakeManagers();
    m_Master->SetAddress(first.Address());
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
    m_Master->RegisterHost("quarn-arena", "Moved game", "");
    ASSERT_TRUE(PumpUntil([&] { return m_Master->GetRowID() != -1; }));

    LogCapture log;
    first.Command("redirect 127.0.0.1:" + std::to_string(second.Port()) + " 127.0.0.1:" + std::to_string(second.Port()));
    ASSERT_TRUE(PumpUntil([&] { return m_Master->GetAddress() == second.Address(); }));
    EXPECT_EQ(second.Address(), m_Manager->GetFacilitatorAddress());
    EXPECT_TRUE(LineLogged(log.Take(), "Redirecting master server host updates to 127.0.0.1:" + std::to_string(second.Port())));

    // The row is sent to the new master server once it connects.
    m_Master->QueryHostList("quarn-arena");
    ASSERT_TRUE(PumpUntil([&] { return !m_Master->GetHostList().empty(); }));
    EXPECT_EQ("Moved game", m_Master->GetHostList()[0].gameName);
}

TEST_F(NetworkServicesFixture, AHostThatLostTheMasterServerRegistersAgain)
{
    // A lost connection is noticed after 1.5 s without an answer.
    const NetKit::PeerSettingsScope quick(1500);
    StandIn services({});
    ASSERT_NE(0, services.Port());
    MakeManagers();
    m_Master->SetAddress(services.Address());
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
    m_Master->RegisterHost("quarn-arena", "Long game", "");
    ASSERT_TRUE(PumpUntil([&] { return m_Master->GetRowID() != -1; }));
    // Kept so that the wait after the drop can tell when the host no longer has its old row.
    const int firstRow = m_Master->GetRowID();

    LogCapture log;
    services.Command("drop");
    bool lost = false;
    ASSERT_TRUE(PumpUntil([&] {
        return lost = lost || LineLogged(log.Take(), "Lost connection to master server, reconnecting and resending host info");
    }));
    ASSERT_TRUE(PumpUntil([&] { return m_Master->GetRowID() != firstRow; })) << "the restarted master server gave a new row";
    m_Master->QueryHostList("quarn-arena");
    ASSERT_TRUE(PumpUntil([&] { return !m_Master->GetHostList().empty(); }));
    // RegisterHost ran once, before the drop, so the name must have been resent from what the host
    // remembered.
    EXPECT_EQ("Long game", m_Master->GetHostList()[0].gameName);
}

TEST_F(NetworkServicesFixture, TheConnectionTesterReportsReachableBlockedAndEachNatType)
{
    {
        StandIn services({});
        ASSERT_NE(0, services.Port());
        MakeManagers();
        ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
        m_Manager->SetConnectionTesterAddress(services.Address());
        m_Manager->StartConnectionTest(false);
        // -1 stands for a test still running, so any other value ends the wait, including the
        // failure value -2.
        ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetConnectionTestStatus() != -1; }));
        EXPECT_EQ(kPublicIPIsConnectable, m_Manager->GetConnectionTestStatus());
        TearDown();
    }
    {
        // The port the test server is asked to try answers nothing.
        StandIn services({});
        ASSERT_NE(0, services.Port());
        SilentPort silent;
        // The lambda refers to silent, which lives until the end of this block. TearDown at the
        // block's end removes the managers and the factory before that.
        MakeManagers([&] {
            PortPeer* peer = new PortPeer;
            peer->port = silent.Port();
            return peer;
        });
        ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
        m_Manager->SetConnectionTesterAddress(services.Address());
        m_Manager->StartConnectionTest(false);
        ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetConnectionTestStatus() != -1; }));
        EXPECT_EQ(kPublicIPPortBlocked, m_Manager->GetConnectionTestStatus());
        TearDown();
    }
    const struct
    {
        int natType;
        int status;
    } types[] = { { 1, 7 }, { 2, 8 }, { 3, 5 }, { 4, 6 }, { 9, -2 } };
    for (const auto& t : types)
    {
        StandIn services({ "--nat-type", std::to_string(t.natType) });
        ASSERT_NE(0, services.Port());
        MakeManagers();
        m_Manager->SetConnectionTesterAddress(services.Address());
        LogCapture log;
        m_Manager->StartConnectionTest(true);
        ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetConnectionTestStatus() != -1; })) << t.natType;
        EXPECT_EQ(t.status, m_Manager->GetConnectionTestStatus()) << t.natType;
        // Compares two truth values, so the message must be logged for the -2 row and must be
        // absent for the other four.
        EXPECT_EQ(t.status == -2, LineLogged(log.Take(), "Connection Tester returned invalid NAT type.")) << t.natType;
        TearDown();
    }
}

TEST_F(NetworkServicesFixture, AConnectionTestWithoutAnAnswerTimesOutAfterMoreThanTenSeconds)
{
    NetKit::SetPeerFactory([] { return new ManagerTest::MemoryPeer; });
    MakeManagers();
    m_Manager->SetRealtimeClock(&SteppedClock);
    // Set before the test starts, so the start time is 50. At 60 exactly 10 s have passed and the
    // test still runs; at 60.5 it is 10.5 s and the status becomes -2.
    gSteppedClock = 50.0;
    m_Manager->SetConnectionTesterAddress(ManagerTest::Address("127.0.0.1", 9));
    m_Manager->StartConnectionTest(true);
    LogCapture log;
    gSteppedClock = 60.0;
    m_Manager->NetworkUpdate();
    EXPECT_EQ(-1, m_Manager->GetConnectionTestStatus()) << "exactly 10 s";
    gSteppedClock = 60.5;
    m_Manager->NetworkUpdate();
    EXPECT_EQ(-2, m_Manager->GetConnectionTestStatus());
    EXPECT_TRUE(LineLogged(log.Take(), "Timeout during connection test"));
}

TEST_F(NetworkServicesFixture, AServerBehindTheProxyGetsARelayPortAndAClientJoinsThroughIt)
{
    for (int relayPort : { -1, 0 })
    {
        StandIn proxy(relayPort < 0 ? std::vector<std::string>{} : std::vector<std::string>{ "--relay-port", "0" });
        ASSERT_NE(0, proxy.Port());
        MakeManagers();
        // The proxy has to be set before InitializeServer, which starts the request for a relay
        // port. The answer comes during later updates, so InitializeServer succeeds in both
        // rounds.
        m_Manager->SetUseProxy(true);
        m_Manager->SetProxyAddress(proxy.Address());
        LogCapture log;
        ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
        const char* expected = relayPort < 0 ? "Successfully initialized relay service from proxy server. Using port"
                                             : "Failed to initialize relay service from proxy server. No available ports reported.";
        bool seen = false;
        ASSERT_TRUE(PumpUntil([&] { return seen = seen || LineLogged(log.Take(), expected); })) << relayPort;
        EXPECT_EQ(relayPort < 0 ? proxy.Port() : 0, m_Manager->GetRelayPort());
        if (relayPort == 0)
        {
            TearDown();
            continue;
        }

        // A client: a kit peer of its own that asks the proxy for the server.
        NetKit::Peer* client = NetKit::CreateEnetPeer();
        ASSERT_TRUE(client->Startup(1, 1, 0, 0));
        ASSERT_TRUE(client->Connect("127.0.0.1", proxy.Port(), "", 0, 12, 500));
        std::vector<std::uint8_t> init;
        const std::uint64_t end = NetKit::GetTimeMS() + kDeadlineMs;
        // PumpUntil would not empty the client's queue, so this loop runs the server and the
        // client in turn. It ends when init holds the server's answer or the deadline passes.
        while (init.empty() && NetKit::GetTimeMS() < end)
        {
            m_Manager->NetworkUpdate();
            while (NetKit::Packet* p = client->Receive())
            {
                if (p->length() > 0 && p->data()[0] == NetKit::ID_CONNECTION_REQUEST_ACCEPTED)
                {
                    // The fields carry no names, so their order and the widths fixed by the casts
                    // are part of the message. It is sent only after the proxy accepted the
                    // connection, since there is nothing to send it over before.
                    NetKit::BitStream request;
                    request.Write(std::uint8_t(ID_PROXY_INIT_CLIENT));
                    request.Write(std::int32_t(1));
                    request.Write(m_Manager->GetPeer()->GetInternalID());
                    request.Write0();
                    request.Write0();
                    request.Write(std::int32_t(1));
                    client->Send(request, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, proxy.Address(), false);
                }
                else if (p->length() > 0 && p->data()[0] == ID_CLIENT_INIT)
                    init = p->bytes;
                client->DeallocatePacket(p);
            }
            NetKit::Sleep(5);
        }
        ASSERT_FALSE(init.empty()) << "the server's 129 came back through the proxy";
        // ASSERT and not EXPECT, because the next lines read the first player and an empty list
        // would be read out of bounds.
        ASSERT_EQ(1u, m_Manager->GetPlayers().size());
        EXPECT_TRUE(m_Manager->GetPlayers()[0].relayed);
        // The player is listed under the client's own port, not the proxy's, although the packets
        // came through the proxy.
        EXPECT_EQ(client->GetInternalID().port, m_Manager->GetPlayers()[0].playerAddress.port);

        // The client leaves; the proxy tells the server.
        client->Shutdown(100, 0, NetKit::LOW_PRIORITY);
        NetKit::DestroyPeer(client);
        ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetPlayers().empty(); }));
        TearDown();
    }
}
