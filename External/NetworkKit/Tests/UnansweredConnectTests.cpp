// Connects left unanswered. A host that opens the transport's own
// connection and never answers the server's reply: the server's transport
// gives it a slot before the kit has heard of it, so the kit's count of a
// host's connections must see those slots too. And the other way round, a
// place that answers the transport but never the kit's hello: the caller's
// attempt must still end. Strangers sit on 127.0.0.2, honest peers on
// 127.0.0.1.

#include "External/NetworkKit/NetworkKit.h"
#include "External/NetworkKit/Tests/PeerSettingsScope.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>

namespace NetKit::UnansweredConnectTests
{

namespace
{
struct PeerDeleter
{
    void operator()(Peer* p) const { DestroyPeer(p); }
};
typedef std::unique_ptr<Peer, PeerDeleter> PeerPtr;

// One socket on 127.0.0.2 that sends connect after connect to a port (each
// with its own connection ID, so none is a repeat of another) and never
// reads what comes back: every connect stays half open at the server until
// the transport gives up on it.
class MuteHost
{
public:
    MuteHost()
    {
        ENetAddress address;
        address.host = inet_addr("127.0.0.2");
        address.port = 0;
        m_Host = enet_host_create(&address, kPeers, 1, 0, 0);
    }
    ~MuteHost()
    {
        if (m_Host != nullptr)
            enet_host_destroy(m_Host);
    }
    MuteHost(const MuteHost&) = delete;
    MuteHost& operator=(const MuteHost&) = delete;

    bool IsOpen() const { return m_Host != nullptr; }

    // Sends count connects; false once the host has no peer left to send from.
    bool SendConnects(unsigned short port, int count)
    {
        ENetAddress target;
        target.host = inet_addr("127.0.0.1");
        target.port = port;
        for (int i = 0; i < count; ++i)
            if (enet_host_connect(m_Host, &target, 1, 0) == nullptr)
                return false;
        enet_host_flush(m_Host);
        return true;
    }

private:
    static const size_t kPeers = 2048;
    ENetHost* m_Host = nullptr;
};

std::uint8_t AwaitOutcome(Peer& peer, std::uint64_t deadlineMs)
{
    const std::uint64_t end = GetTimeMS() + deadlineMs;
    while (GetTimeMS() < end)
    {
        if (Packet* p = peer.Receive())
        {
            const std::uint8_t id = p->length() > 0 ? p->data()[0] : 0;
            peer.DeallocatePacket(p);
            if (id == ID_CONNECTION_REQUEST_ACCEPTED || id == ID_CONNECTION_ATTEMPT_FAILED || id == ID_NO_FREE_INCOMING_CONNECTIONS)
                return id;
            continue;
        }
        Sleep(1);
    }
    return 0;
}
} // namespace

TEST(KitUnansweredConnects, AHostsHalfOpenConnectsLeaveRoomForAnotherHost)
{
    struct Case
    {
        const char* name;
        unsigned short limit;
        unsigned perHost;
    };
    // The kit's own share, the smallest server, and a share of one.
    const Case cases[] = {
        { "a server of 8, the kit's share", 8, PeerSettings().maximumConnectionsPerHost },
        { "a server of 1", 1, PeerSettings().maximumConnectionsPerHost },
        { "a share of 1", 4, 1 },
    };
    for (const Case& c : cases)
    {
        const PeerSettingsScope settings(PeerSettings().connectionTimeoutMs, c.perHost);
        PeerPtr server(CreatePeer());
        ASSERT_TRUE(server->Startup(c.limit, 0, 0, 0)) << c.name;
        const unsigned short port = server->GetInternalID().port;
        MuteHost stranger;
        ASSERT_TRUE(stranger.IsOpen()) << c.name;
        // Many more than the server's slots, and again while the client
        // tries, as a stranger keeping them full would.
        ASSERT_TRUE(stranger.SendConnects(port, 64)) << c.name;
        Sleep(100);
        PeerPtr client(CreatePeer());
        ASSERT_TRUE(client->Startup(1, 0, 0, 0)) << c.name;
        ASSERT_TRUE(client->Connect("127.0.0.1", port, nullptr, 0, 8, 500)) << c.name;
        std::uint8_t outcome = 0;
        for (int round = 0; round < 60 && outcome == 0; ++round)
        {
            ASSERT_TRUE(stranger.SendConnects(port, 16)) << c.name;
            outcome = AwaitOutcome(*client, 100);
        }
        if (outcome == 0)
            outcome = AwaitOutcome(*client, 10000);
        EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << c.name;
        EXPECT_EQ(server->NumberOfConnections(), 1) << c.name;
    }
}

// The server's first slot goes to a connection of its own, closed without a
// word; ENet gives that slot to the next connect that arrives, which must be
// taken as the incoming connection it is.
TEST(KitUnansweredConnects, ASlotClosedWithoutAWordTakesTheNextClient)
{
    PeerPtr server(CreatePeer());
    ASSERT_TRUE(server->Startup(4, 0, 0, 0));
    PeerPtr other(CreatePeer());
    ASSERT_TRUE(other->Startup(4, 0, 0, 0));
    const unsigned short otherPort = other->GetInternalID().port;
    ASSERT_TRUE(server->Connect("127.0.0.1", otherPort, nullptr, 0));
    ASSERT_EQ(AwaitOutcome(*server, 10000), ID_CONNECTION_REQUEST_ACCEPTED);
    SystemAddress otherAddress;
    ASSERT_TRUE(otherAddress.SetBinaryAddress("127.0.0.1"));
    otherAddress.port = otherPort;
    server->CloseConnection(otherAddress, false, 0, LOW_PRIORITY);

    PeerPtr client(CreatePeer());
    ASSERT_TRUE(client->Startup(1, 0, 0, 0));
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetInternalID().port, nullptr, 0, 8, 500));
    EXPECT_EQ(AwaitOutcome(*client, 10000), ID_CONNECTION_REQUEST_ACCEPTED);
    EXPECT_EQ(server->NumberOfConnections(), 1);
}

// A transport host on 127.0.0.2 that takes connections and acknowledges
// what comes, as a live process does, but never answers the kit's hello.
TEST(KitUnansweredConnects, AnAttemptEndsWhenTheOtherSideNeverAnswersTheHello)
{
    const PeerSettingsScope settings(1000);
    PeerPtr client(CreatePeer());
    ASSERT_TRUE(client->Startup(1, 0, 0, 0));
    ENetAddress own;
    own.host = inet_addr("127.0.0.2");
    own.port = 0;
    ENetHost* mute = enet_host_create(&own, 4, 33, 0, 0);
    ASSERT_NE(mute, nullptr);
    ENetAddress bound;
    ASSERT_EQ(enet_socket_get_address(mute->socket, &bound), 0);
    ASSERT_TRUE(client->Connect("127.0.0.2", bound.port, nullptr, 0, 8, 500));
    std::uint8_t outcome = 0;
    const std::uint64_t end = GetTimeMS() + 15000;
    while (outcome == 0 && GetTimeMS() < end)
    {
        ENetEvent event;
        while (enet_host_service(mute, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        outcome = AwaitOutcome(*client, 10);
    }
    enet_host_destroy(mute);
    EXPECT_EQ(outcome, ID_CONNECTION_ATTEMPT_FAILED);
}

} // namespace NetKit::UnansweredConnectTests
