// One machine cannot fill a server: a network manager serving over the kit
// on 127.0.0.1 against another host's connections (127.0.0.2, each from a
// socket of its own) and against players that a host sends through the
// relay proxy (the services' stand-in). Honest clients are bare kit peers on
// 127.0.0.1 that ask for a player as the manager's clients do.

#include "External/NetworkKit/NetworkKit.h"
#include "External/NetworkKit/Tests/ForeignHost.h"
#include "External/NetworkKit/Tests/PeerSettingsScope.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/ServicesStandIn.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace HostShareTest
{
using NetKit::Foreign::ForeignConnections;
using NetKit::Foreign::Kind;

const std::uint64_t kDeadlineMs = 10000;
const std::vector<std::uint8_t> kAskForPlayer = { ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 };

// A client on 127.0.0.1 that asks the server for a player, directly or
// through the proxy (which passes its request on as the server's relayed
// 131); joined once the server's 129 came back.
class Client
{
public:
    Client(std::uint16_t port, const NetKit::SystemAddress* server)
        : m_Peer(NetKit::CreatePeer())
    {
        if (server != nullptr)
            m_Server = *server;
        m_Started = m_Peer->Startup(1, 1, 0, 0) && m_Peer->Connect("127.0.0.1", port, "", 0, 12, 500);
    }
    ~Client()
    {
        m_Peer->Shutdown(0, 0, NetKit::LOW_PRIORITY);
        NetKit::DestroyPeer(m_Peer);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Started() const { return m_Started; }
    bool Joined() const { return m_Joined; }
    void Take()
    {
        while (NetKit::Packet* p = m_Peer->Receive())
        {
            if (p->length() > 0 && p->data()[0] == NetKit::ID_CONNECTION_REQUEST_ACCEPTED)
                AskForPlayer(p->systemAddress);
            m_Joined = m_Joined || (p->length() > 0 && p->data()[0] == ID_CLIENT_INIT);
            m_Peer->DeallocatePacket(p);
        }
    }

private:
    void AskForPlayer(const NetKit::SystemAddress& to)
    {
        NetKit::BitStream request;
        if (m_Server != NetKit::UNASSIGNED_SYSTEM_ADDRESS)
        {
            request.Write(std::uint8_t(ID_PROXY_INIT_CLIENT));
            request.Write(std::int32_t(1));
            request.Write(m_Server);
            request.Write0(); // no password
            request.Write0(); // no NAT
            request.Write(std::int32_t(1));
        }
        else
            request.WriteBytes(kAskForPlayer.data(), kAskForPlayer.size());
        m_Peer->Send(request, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, to, false);
    }

    NetKit::Peer* m_Peer;
    NetKit::SystemAddress m_Server; // through the proxy to this server, when assigned
    bool m_Started = false;
    bool m_Joined = false;
};

// Counts the players' requests the proxy relays to the server: the plug-in
// sees each before the manager, which handles it in the same update.
class RelayedRequests : public NetKit::PeerPlugin
{
public:
    bool OnReceive(NetKit::Peer&, NetKit::Packet& packet) override
    {
        m_Count += packet.length() > 7 && packet.data()[0] == ID_PROXY_MESSAGE && packet.data()[7] == ID_REQUEST_CLIENT_INIT;
        return false;
    }
    std::size_t m_Count = 0;
};

class HostShareFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        static bool done = false;
        const auto registerClasses = [] {
            InstallRuntimeHooks();
            RegisterAllClasses();
        };
        SetUpTestClassesOnce(done, registerClasses, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
    }
    void TearDown() override { EndServer(); }

    // A server of 8 players on a port of the system's, through the proxy
    // when one is given.
    void StartServer(const ServicesStandIn::StandIn* proxy = nullptr)
    {
        m_Server = NewObject<NetworkManager>();
        GetManagerTable().managers[kNetworkManager] = m_Server;
        m_Server->SetDefaults();
        if (proxy != nullptr)
        {
            m_Server->SetUseProxy(true);
            m_Server->SetProxyAddress(proxy->Address());
        }
        ASSERT_TRUE(m_Server->InitializeServer(8, 0));
        m_Port = m_Server->GetPeer()->GetInternalID().port;
    }
    void EndServer()
    {
        if (m_Server == nullptr)
            return;
        DeleteObjectLowLevel(m_Server);
        m_Server = nullptr;
        GetManagerTable().managers[kNetworkManager] = nullptr;
    }
    // Server frames, the foreign host's sockets and the clients, until done
    // holds; false at the deadline.
    bool PumpUntil(const std::vector<ForeignConnections*>& foreign, const std::vector<std::unique_ptr<Client>>& clients,
                   const std::function<bool()>& done)
    {
        const std::uint64_t end = NetKit::GetTimeMS() + kDeadlineMs;
        while (NetKit::GetTimeMS() < end)
        {
            m_Server->NetworkUpdate();
            for (ForeignConnections* f : foreign)
                f->Service();
            for (const std::unique_ptr<Client>& c : clients)
                c->Take();
            if (done())
                return true;
            NetKit::Sleep(1);
        }
        return false;
    }
    std::size_t PlayersFrom(const char* host) const
    {
        std::size_t n = 0;
        for (const PlayerTable& p : m_Server->GetPlayers())
            n += p.playerAddress.binaryAddress == ManagerTest::Address(host, 0).binaryAddress;
        return n;
    }

    NetworkManager* m_Server = nullptr;
    std::uint16_t m_Port = 0;
};
TEST_F(HostShareFixture, AnotherHostsConnectionsLeaveRoomForAClient)
{
    struct Case
    {
        const char* name;
        std::size_t silent;  // never say hello
        std::size_t idle;    // say hello, never ask for a player
        std::size_t stalled; // ask for a player, then nothing
    };
    const Case cases[] = {
        { "silent", 9, 0, 0 },
        { "idle", 0, 8, 0 },
        { "stalled", 0, 0, 8 },
        { "all at once", 9, 8, 8 },
    };
    const std::size_t share = NetKit::GetPeerSettings().maximumConnectionsPerHost;
    for (const Case& c : cases)
    {
        StartServer();
        ForeignConnections silent, idle, stalled;
        ASSERT_TRUE(silent.Open(Kind::Silent, c.silent, m_Port)) << c.name;
        ASSERT_TRUE(idle.Open(Kind::Idle, c.idle, m_Port)) << c.name;
        ASSERT_TRUE(stalled.Open(Kind::Stalled, c.stalled, m_Port, kAskForPlayer)) << c.name;
        const std::vector<ForeignConnections*> foreign = { &silent, &idle, &stalled };
        std::vector<std::unique_ptr<Client>> clients;
        // Every connection has its answer, the silent ones past the host's
        // handshakes are gone, and each welcomed stalled one is a player.
        const auto settled = [&] {
            const bool answered = silent.Answered() && idle.Answered() && stalled.Answered();
            return answered && silent.Standing() <= share && PlayersFrom(NetKit::Foreign::kForeignHost) == stalled.Welcomed();
        };
        ASSERT_TRUE(PumpUntil(foreign, clients, settled)) << c.name;
        EXPECT_LE(idle.Welcomed() + stalled.Welcomed(), share) << c.name;

        clients.push_back(std::make_unique<Client>(m_Port, nullptr));
        ASSERT_TRUE(clients[0]->Started()) << c.name;
        EXPECT_TRUE(PumpUntil(foreign, clients, [&] { return clients[0]->Joined(); })) << c.name;
        EXPECT_EQ(PlayersFrom("127.0.0.1"), 1u) << c.name;
        EXPECT_LE(PlayersFrom(NetKit::Foreign::kForeignHost), share) << c.name;
        clients.clear();
        EndServer();
    }
}

TEST_F(HostShareFixture, PlayersBehindTheProxyCountWithTheDirectOnesAgainstTheLimitAndTheirHostsShare)
{
    struct Case
    {
        const char* name;
        unsigned share; // a host's share of connections and players
        std::size_t direct;
        std::size_t players; // of 20 relayed and the direct ones, on a server of 8
    };
    const unsigned share = NetKit::GetPeerSettings().maximumConnectionsPerHost;
    const Case cases[] = {
        { "a host's share", share, 0, share },
        { "a host's share, direct players first", share, 3, share },
        { "a host as large as the server", 64, 0, 8 },
        { "a host as large as the server, direct players first", 64, 3, 8 },
    };
    for (const Case& c : cases)
    {
        const NetKit::PeerSettingsScope settings(NetKit::GetPeerSettings().connectionTimeoutMs, c.share);
        ServicesStandIn::StandIn proxy({});
        ASSERT_NE(0, proxy.Port()) << c.name;
        StartServer(&proxy);
        RelayedRequests relayed;
        m_Server->GetPeer()->AttachPlugin(&relayed);
        std::vector<std::unique_ptr<Client>> clients;
        ASSERT_TRUE(PumpUntil({}, clients, [&] { return m_Server->GetRelayPort() != 0; })) << c.name;

        for (std::size_t i = 0; i < c.direct; ++i)
            clients.push_back(std::make_unique<Client>(m_Port, nullptr));
        ASSERT_TRUE(PumpUntil({}, clients, [&] { return m_Server->GetPlayers().size() == c.direct; })) << c.name;

        const NetKit::SystemAddress server = ManagerTest::Address("127.0.0.1", m_Port);
        for (int i = 0; i < 20; ++i)
            clients.push_back(std::make_unique<Client>(proxy.Port(), &server));
        ASSERT_TRUE(PumpUntil({}, clients, [&] { return relayed.m_Count == 20; })) << c.name;

        EXPECT_EQ(m_Server->GetPlayers().size(), c.players) << c.name;
        // The players it let in hear so; the others wait in vain.
        const auto joined = [&] {
            std::size_t n = 0;
            for (const std::unique_ptr<Client>& client : clients)
                n += client->Joined();
            return n;
        };
        EXPECT_TRUE(PumpUntil({}, clients, [&] { return joined() == c.players; })) << c.name;
        m_Server->GetPeer()->DetachPlugin(&relayed);
        clients.clear();
        EndServer();
    }
}
} // namespace HostShareTest
