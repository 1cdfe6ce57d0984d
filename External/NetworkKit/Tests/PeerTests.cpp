// Two kit peers over ENet on 127.0.0.1, the server on a port of the system's
// choice. Every wait is for the packet it needs, with a generous deadline.

#include "External/NetworkKit/NetworkKit.h"
#include "External/NetworkKit/Tests/ForeignHost.h"
#include "External/NetworkKit/Tests/PeerSettingsScope.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NetKit::PeerTests
{

namespace
{
struct PeerDeleter
{
    void operator()(Peer* p) const { DestroyPeer(p); }
};
typedef std::unique_ptr<Peer, PeerDeleter> PeerPtr;

const std::uint64_t kLoopbackDeadlineMs = 10000;

// The next packet whose identifier is id; others on the way are dropped.
std::unique_ptr<Packet> AwaitPacket(Peer& peer, std::uint8_t id, std::uint64_t deadlineMs = kLoopbackDeadlineMs)
{
    const std::uint64_t end = GetTimeMS() + deadlineMs;
    while (GetTimeMS() < end)
    {
        if (Packet* p = peer.Receive())
        {
            if (p->length() > 0 && p->data()[0] == id)
                return std::unique_ptr<Packet>(p);
            peer.DeallocatePacket(p);
            continue;
        }
        Sleep(1);
    }
    return nullptr;
}

PeerPtr StartServer(unsigned short limit, const char* password = "")
{
    PeerPtr server(CreatePeer());
    EXPECT_TRUE(server->Startup(limit, 0, 0, 0));
    server->SetIncomingPassword(password, static_cast<int>(std::strlen(password)));
    return server;
}

// A started client that has been accepted by the server.
PeerPtr ConnectClient(Peer& server, const char* password = "")
{
    PeerPtr client(CreatePeer());
    EXPECT_TRUE(client->Startup(1, 0, 0, 0));
    EXPECT_TRUE(client->Connect("127.0.0.1", server.GetInternalID().port, password, static_cast<int>(std::strlen(password))));
    EXPECT_NE(AwaitPacket(*client, ID_CONNECTION_REQUEST_ACCEPTED), nullptr);
    EXPECT_NE(AwaitPacket(server, ID_NEW_INCOMING_CONNECTION), nullptr);
    return client;
}
} // namespace

TEST(KitPeer, HandshakeReportsBothSidesWithTheirGuids)
{
    PeerPtr server = StartServer(4);
    PeerPtr client(CreatePeer());
    ASSERT_TRUE(client->Startup(1, 0, 0, 0));
    ASSERT_TRUE(client->Connect("localhost", server->GetInternalID().port, nullptr, 0));
    std::unique_ptr<Packet> accepted = AwaitPacket(*client, ID_CONNECTION_REQUEST_ACCEPTED);
    std::unique_ptr<Packet> incoming = AwaitPacket(*server, ID_NEW_INCOMING_CONNECTION);
    ASSERT_NE(accepted, nullptr);
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(accepted->guid, server->GetGuid());
    EXPECT_EQ(incoming->guid, client->GetGuid());
    EXPECT_EQ(accepted->systemAddress.port, server->GetInternalID().port);
    EXPECT_EQ(incoming->systemAddress.port, client->GetInternalID().port);
    EXPECT_TRUE(server->IsConnected(incoming->systemAddress));
    EXPECT_EQ(server->NumberOfConnections(), 1);
}

TEST(KitPeer, RefusalsArriveAsTheirMessages)
{
    struct Case
    {
        const char* name;
        unsigned short limit;
        const char* serverPassword;
        const char* clientPassword;
        std::uint8_t expected;
    };
    const Case cases[] = {
        { "wrong password", 4, "secret", "guess", ID_INVALID_PASSWORD },
        { "missing password", 4, "secret", "", ID_INVALID_PASSWORD },
        { "no free connections", 0, "", "", ID_NO_FREE_INCOMING_CONNECTIONS },
    };
    for (const Case& c : cases)
    {
        PeerPtr server = StartServer(c.limit, c.serverPassword);
        PeerPtr client(CreatePeer());
        ASSERT_TRUE(client->Startup(1, 0, 0, 0));
        ASSERT_TRUE(client->Connect("127.0.0.1", server->GetInternalID().port, c.clientPassword,
                                    static_cast<int>(std::strlen(c.clientPassword))));
        EXPECT_NE(AwaitPacket(*client, c.expected), nullptr) << c.name;
        EXPECT_EQ(server->NumberOfConnections(), 0) << c.name;
    }
}

TEST(KitPeer, ConnectingToNothingFailsAfterTheAttempts)
{
    // A port that was just free: nobody answers there.
    unsigned short port;
    {
        PeerPtr probe = StartServer(1);
        port = probe->GetInternalID().port;
    }
    PeerPtr client(CreatePeer());
    ASSERT_TRUE(client->Startup(1, 0, 0, 0));
    const std::uint64_t start = GetTimeMS();
    ASSERT_TRUE(client->Connect("127.0.0.1", port, nullptr, 0, 3, 200));
    EXPECT_NE(AwaitPacket(*client, ID_CONNECTION_ATTEMPT_FAILED), nullptr);
    EXPECT_LT(GetTimeMS() - start, kLoopbackDeadlineMs);
    EXPECT_FALSE(client->Connect("no.such.host.invalid", port, nullptr, 0));
}

TEST(KitPeer, ReliableOrderedAndSequencedSendsArrive)
{
    PeerPtr server = StartServer(4);
    PeerPtr client = ConnectClient(*server);
    const SystemAddress serverAddress = { server->GetInternalID().binaryAddress, server->GetInternalID().port };
    for (std::uint8_t i = 0; i < 50; ++i)
    {
        const std::uint8_t message[2] = { 200, i };
        ASSERT_TRUE(client->Send(message, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    }
    for (std::uint8_t i = 0; i < 50; ++i)
    {
        std::unique_ptr<Packet> p = AwaitPacket(*server, 200);
        ASSERT_NE(p, nullptr) << int(i);
        ASSERT_EQ(p->length(), 2u);
        EXPECT_EQ(p->data()[1], i);
    }
    // Sequenced: whatever arrives, arrives in order and never twice. The
    // transport throttles unreliable sends when round trips swing (a loaded
    // machine, the thread checker's slowdown) and may drop a whole batch, so
    // batches go until one gets through; the first may take as long as any
    // packet on the loopback, the rest come right behind it.
    int last = -1;
    std::uint8_t next = 0;
    const std::uint64_t end = GetTimeMS() + kLoopbackDeadlineMs;
    while (last < 0 && next < 250 && GetTimeMS() < end)
    {
        for (int k = 0; k < 5; ++k, ++next)
        {
            const std::uint8_t message[2] = { 201, next };
            ASSERT_TRUE(client->Send(message, 2, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 1, serverAddress, false));
        }
        for (std::unique_ptr<Packet> p = AwaitPacket(*server, 201, 500); p != nullptr; p = AwaitPacket(*server, 201, 500))
        {
            EXPECT_GT(p->data()[1], last);
            EXPECT_LT(p->data()[1], next);
            last = p->data()[1];
        }
    }
    EXPECT_GE(last, 0);
    // Nothing goes to an address that is not connected, nor on the kit's own channel.
    const std::uint8_t message[1] = { 200 };
    EXPECT_FALSE(client->Send(message, 1, HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, false));
    EXPECT_FALSE(client->Send(message, 1, HIGH_PRIORITY, RELIABLE, 32, serverAddress, false));
}

TEST(KitPeer, GoodbyeIsNineteenAndAVanishedPeerIsTwenty)
{
    const PeerSettingsScope quick(1500);
    PeerPtr server = StartServer(4);
    {
        PeerPtr client = ConnectClient(*server);
        client->Shutdown(300);
        EXPECT_NE(AwaitPacket(*server, ID_DISCONNECTION_NOTIFICATION), nullptr);
    }
    {
        PeerPtr client = ConnectClient(*server);
        // Dropped without a word: the server only notices the silence.
        client->CloseConnection(server->GetInternalID(), false);
        EXPECT_NE(AwaitPacket(*server, ID_CONNECTION_LOST), nullptr);
    }
}

namespace
{
// The identifiers the peer takes until one is last (included), each with its
// sender; empty when last never came.
std::vector<std::pair<int, SystemAddress>> TakeUntil(Peer& peer, std::uint8_t last)
{
    std::vector<std::pair<int, SystemAddress>> taken;
    const std::uint64_t end = GetTimeMS() + kLoopbackDeadlineMs;
    while (GetTimeMS() < end)
    {
        if (Packet* p = peer.Receive())
        {
            const int id = p->length() > 0 ? p->data()[0] : -1;
            taken.emplace_back(id, p->systemAddress);
            peer.DeallocatePacket(p);
            if (id == last)
                return taken;
            continue;
        }
        Sleep(1);
    }
    return {};
}
} // namespace

TEST(KitPeer, AReconnectFromTheSamePortReplacesTheDeadConnection)
{
    // The default time-out (10 s) stands: the old connection must go at once,
    // not when its silence times out.
    PeerPtr server = StartServer(4);
    const SystemAddress serverAddress = server->GetInternalID();
    PeerPtr client = ConnectClient(*server);
    const unsigned short port = client->GetInternalID().port;
    const SystemAddress clientAddress = client->GetInternalID();
    // Gone without a word, and back on the same port within the second: a
    // crashed and restarted process, or one whose link dropped.
    client->CloseConnection(serverAddress, false);
    client.reset();
    client.reset(CreatePeer());
    ASSERT_TRUE(client->Startup(1, 0, port, 0));
    ASSERT_TRUE(client->Connect("127.0.0.1", serverAddress.port, nullptr, 0));
    ASSERT_NE(AwaitPacket(*client, ID_CONNECTION_REQUEST_ACCEPTED), nullptr);
    const std::vector<std::pair<int, SystemAddress>> expected = { { ID_CONNECTION_LOST, clientAddress },
                                                                  { ID_NEW_INCOMING_CONNECTION, clientAddress } };
    EXPECT_EQ(TakeUntil(*server, ID_NEW_INCOMING_CONNECTION), expected);
    EXPECT_EQ(server->NumberOfConnections(), 1);

    // A second connection the client makes on purpose leaves the first
    // standing, and a message to the address goes once, to the later one.
    ASSERT_TRUE(client->Connect("127.0.0.1", serverAddress.port, nullptr, 0));
    EXPECT_EQ(TakeUntil(*server, ID_NEW_INCOMING_CONNECTION),
              (std::vector<std::pair<int, SystemAddress>>{ { ID_NEW_INCOMING_CONNECTION, clientAddress } }));
    EXPECT_EQ(server->NumberOfConnections(), 2);
    const std::uint8_t message[1] = { 200 }, marker[1] = { 201 };
    ASSERT_TRUE(server->Send(message, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false));
    ASSERT_TRUE(server->Send(marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false));
    int messages = 0;
    for (const auto& [id, from] : TakeUntil(*client, 201))
        messages += id == 200;
    EXPECT_EQ(messages, 1);
}

TEST(KitPeer, UnconnectedPingIsAnsweredWithAPong)
{
    PeerPtr server = StartServer(4);
    PeerPtr client(CreatePeer());
    ASSERT_TRUE(client->Startup(1, 0, 0, 0));
    // The ping stamps its own time: it lies between these two readings.
    const std::uint64_t before = GetTimeMS();
    client->Ping("127.0.0.1", server->GetInternalID().port);
    const std::uint64_t after = GetTimeMS();
    std::unique_ptr<Packet> pong = AwaitPacket(*client, ID_PONG);
    ASSERT_NE(pong, nullptr);
    EXPECT_EQ(pong->systemAddress.port, server->GetInternalID().port);
    EXPECT_EQ(pong->length(), 9u);
    std::uint64_t echoed;
    std::memcpy(&echoed, pong->data() + 1, 8);
    EXPECT_GE(echoed, before);
    EXPECT_LE(echoed, after);
}

namespace
{
std::string gKitRPCSeen;
void KitTestRPC(RPCParameters* p)
{
    BitStream args(p->input, (p->numberOfBitsOfData + 7) / 8);
    std::int32_t value = 0;
    args.Read(value);
    gKitRPCSeen = std::string(p->functionName) + " " + std::to_string(p->numberOfBitsOfData) + " " +
                  std::to_string(value) + " " + std::to_string(p->remoteTimestamp);
}
} // namespace

TEST(KitPeer, NamedRPCsReachTheirHandlerAndUnknownNamesAreErrors)
{
    PeerPtr server = StartServer(4);
    PeerPtr client = ConnectClient(*server);
    server->RegisterRPC("Score", &KitTestRPC);
    BitStream args;
    args.Write(std::int32_t(42));
    args.Write1();
    const std::uint64_t time = 123456;
    ASSERT_TRUE(client->RPC("Score", args, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, &time));
    ASSERT_TRUE(client->RPC("Missing", args, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, nullptr));
    std::unique_ptr<Packet> rpc = AwaitPacket(*server, ID_RPC);
    ASSERT_NE(rpc, nullptr);
    gKitRPCSeen.clear();
    EXPECT_EQ(server->HandleRPCPacket(*rpc), nullptr);
    EXPECT_EQ(gKitRPCSeen, "Score 33 42 123456");
    rpc = AwaitPacket(*server, ID_RPC);
    ASSERT_NE(rpc, nullptr);
    Peer::RPCFault fault = Peer::kRPCHandled;
    EXPECT_STREQ(server->HandleRPCPacket(*rpc, &fault), "Unregistered RPC function Missing");
    EXPECT_EQ(fault, Peer::kRPCUnregistered);
    rpc->bytes.resize(5);
    EXPECT_STREQ(server->HandleRPCPacket(*rpc, &fault), "Malformed RPC packet");
    EXPECT_EQ(fault, Peer::kRPCMalformed);
}

namespace
{
std::vector<std::string> gKitLines;
void KeepKitLine(const char* line)
{
    gKitLines.push_back(line);
}

// What the peer takes up to the marker (201) the other side sent last; the
// marker itself is left out. Empty and a failure at the deadline.
std::vector<std::vector<std::uint8_t>> TakeUntilMarker(Peer& peer)
{
    std::vector<std::vector<std::uint8_t>> taken;
    const std::uint64_t end = GetTimeMS() + kLoopbackDeadlineMs;
    while (GetTimeMS() < end)
    {
        Packet* p = peer.Receive();
        if (p == nullptr)
        {
            Sleep(1);
            continue;
        }
        const bool marker = p->length() == 1 && p->data()[0] == 201;
        if (!marker)
            taken.push_back(p->bytes);
        peer.DeallocatePacket(p);
        if (marker)
            return taken;
    }
    ADD_FAILURE() << "the marker never came";
    return {};
}
} // namespace

TEST(KitPeer, APeersPacketNeverCarriesTheKitsOwnMessagesUnlessServedOrAsked)
{
    static const LogHooks kKeepKitLines = { &KeepKitLine, nullptr };
    SetLogHooks(&kKeepKitLines);
    gKitLines.clear();
    PeerPtr server = StartServer(4);
    PeerPtr client = ConnectClient(*server);
    const SystemAddress serverAddress = server->GetInternalID();
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool serving;
        bool taken;
    };
    const Case cases[] = {
        { "goodbye", { ID_DISCONNECTION_NOTIFICATION }, false, false },
        { "lost connection", { ID_CONNECTION_LOST }, false, false },
        { "accepted", { ID_CONNECTION_REQUEST_ACCEPTED }, false, false },
        { "wrong password", { ID_INVALID_PASSWORD }, false, false },
        { "pong", { ID_PONG, 0, 0, 0, 0, 0, 0, 0, 0 }, false, false },
        { "datagram", { ID_DATAGRAM, 1 }, false, false },
        { "punch result", { ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1 }, false, false },
        { "goodbye behind a timestamp", { ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, ID_CONNECTION_LOST }, false, false },
        { "database request to a peer that serves none", { 75, 1, 0, 0 }, false, false },
        { "database request to a service", { 75, 1, 0, 0 }, true, true },
        { "an event to a service", { ID_CONNECTION_LOST }, true, false },
        { "database answer nobody asked for", { ID_DATABASE_QUERY_RESULT, 0 }, true, false },
        { "the caller's own message", { 200, 1 }, false, true },
        { "the caller's own message behind a timestamp", { ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, 200 }, false, true },
        { "a short timestamp", { ID_TIMESTAMP, 19 }, false, true },
    };
    const std::uint8_t marker = 201;
    for (const Case& c : cases)
    {
        server->ServeKitRequests(c.serving);
        ASSERT_TRUE(client->Send(c.bytes.data(), c.bytes.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false)) << c.name;
        ASSERT_TRUE(client->Send(&marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
        const std::vector<std::vector<std::uint8_t>> taken = TakeUntilMarker(*server);
        EXPECT_EQ(taken, c.taken ? std::vector<std::vector<std::uint8_t>>{ c.bytes } : std::vector<std::vector<std::uint8_t>>{}) << c.name;
    }
    ASSERT_EQ(gKitLines.size(), 1u) << "one line for the one sender";
    EXPECT_NE(gKitLines[0].find("carrying the kit's own message 19"), std::string::npos) << gKitLines[0];

    // A service's answer passes once this peer asked that service.
    const std::uint8_t answer[2] = { ID_DATABASE_QUERY_RESULT, 0 };
    ASSERT_TRUE(server->Send(answer, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, client->GetInternalID(), false));
    ASSERT_TRUE(server->Send(&marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, client->GetInternalID(), false));
    EXPECT_TRUE(TakeUntilMarker(*client).empty());
    EXPECT_EQ(gKitLines.size(), 2u);
    client->ExpectServiceReplies(serverAddress);
    ASSERT_TRUE(server->Send(answer, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, client->GetInternalID(), false));
    ASSERT_TRUE(server->Send(&marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, client->GetInternalID(), false));
    EXPECT_EQ(TakeUntilMarker(*client), (std::vector<std::vector<std::uint8_t>>{ { ID_DATABASE_QUERY_RESULT, 0 } }));
    SetLogHooks(nullptr);
}
} // namespace NetKit::PeerTests

namespace NetKit::PeerTests
{
// Services the foreign host's sockets while the server's packets are taken
// (and the other peer's given to take), until done holds; false after the
// deadline.
template<class Done>
bool ServiceUntil(std::initializer_list<Foreign::ForeignConnections*> foreign, Peer& server, Done done,
                  const std::function<void(Packet&)>& take = nullptr, Peer* other = nullptr)
{
    const std::uint64_t end = GetTimeMS() + kLoopbackDeadlineMs;
    while (GetTimeMS() < end)
    {
        for (Foreign::ForeignConnections* f : foreign)
            f->Service();
        while (Packet* p = server.Receive())
            server.DeallocatePacket(p);
        while (Packet* p = other != nullptr ? other->Receive() : nullptr)
        {
            take(*p);
            other->DeallocatePacket(p);
        }
        if (done())
            return true;
        Sleep(1);
    }
    return false;
}

TEST(KitPeer, OneHostHoldsItsShareOfTheSlotsWhateverItsPortsAndHandshakesThatNeverEndAreDropped)
{
    const PeerSettingsScope quick(1500);
    const std::size_t share = GetPeerSettings().maximumConnectionsPerHost;
    PeerPtr server = StartServer(8);
    const std::uint16_t port = server->GetInternalID().port;

    // Another machine says hello from as many sockets as the server has
    // slots: it gets its share, and another host's client still joins.
    Foreign::ForeignConnections idle;
    ASSERT_TRUE(idle.Open(Foreign::Kind::Idle, 8, port));
    ASSERT_TRUE(ServiceUntil({ &idle }, *server, [&] { return idle.Answered(); }));
    EXPECT_EQ(idle.Welcomed(), share);
    PeerPtr first = ConnectClient(*server);
    EXPECT_EQ(server->NumberOfConnections(), share + 1);

    // Then from as many sockets again that never say hello: beyond its
    // share of handshakes they go at once, and the client still joins.
    Foreign::ForeignConnections silent;
    ASSERT_TRUE(silent.Open(Foreign::Kind::Silent, 9, port));
    ASSERT_TRUE(ServiceUntil({ &idle, &silent }, *server, [&] { return silent.Answered() && silent.Standing() <= share; }));
    PeerPtr second = ConnectClient(*server);

    // One client asks five times from one port, flagging each as another
    // connection: what is left of its host's share is all it gets, the
    // rest refused or, past the host's handshakes, dropped.
    PeerPtr greedy(CreatePeer());
    ASSERT_TRUE(greedy->Startup(8, 0, 0, 0));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(greedy->Connect("127.0.0.1", port, nullptr, 0));
    std::size_t accepted = 0, turnedAway = 0;
    const auto take = [&](Packet& p) {
        accepted += p.data()[0] == ID_CONNECTION_REQUEST_ACCEPTED;
        turnedAway += p.data()[0] == ID_NO_FREE_INCOMING_CONNECTIONS || p.data()[0] == ID_CONNECTION_ATTEMPT_FAILED;
    };
    const auto answered = [&] { return accepted + turnedAway == 5; };
    ASSERT_TRUE(ServiceUntil({ &idle, &silent }, *server, answered, take, greedy.get()));
    EXPECT_EQ(accepted, share - 2);

    // The handshakes left standing go when the time-out passes; the
    // connections that said hello stay.
    ASSERT_TRUE(ServiceUntil({ &idle, &silent }, *server, [&] { return silent.Standing() == 0; }));
    EXPECT_EQ(idle.Standing(), share);
    EXPECT_EQ(server->NumberOfConnections(), 2 * share);
}
} // namespace NetKit::PeerTests
