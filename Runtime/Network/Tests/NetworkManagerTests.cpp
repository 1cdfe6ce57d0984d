// The network manager over an in-memory kit peer: the tests hand it packets
// as if they had arrived and read what it sent.

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/RemoteProcedureNames.h"
#include "Runtime/Network/Tests/MemoryPeer.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ManagerTest
{
// The factory stores here each peer it makes, and SetUp reads it right after the manager has been
// created. Another object that creates a peer would overwrite it, which is why the fixture keeps
// its own copy in m_Peer.
MemoryPeer* gLastPeer = nullptr;
// The manager's clock in seconds, moved by hand, so that send intervals and time-outs can be
// tested on either side of their limit without waiting. SetUp puts it back to 100.
double gNow = 100.0;
double TestClock() { return gNow; }

const NetKit::SystemAddress kServerAddress = Address("10.0.0.1", 25000);
const NetKit::SystemAddress kPlayerA = Address("10.0.0.2", 4001);
const NetKit::SystemAddress kPlayerB = Address("10.0.0.3", 4002);
const NetKit::SystemAddress kPlayerC = Address("10.0.0.4", 4003);

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    // Taking ints lets identifiers from the kit's enumerations and plain numbers stand in one
    // list. Each value is narrowed to its low eight bits, so 256 would become 0.
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

NetKit::BitStream RequestInit()
{
    // The request is five bytes, 131 0 0 0 1: the identifier and then the protocol version as a
    // 32-bit number, highest byte first.
    NetKit::BitStream s;
    s.Write(std::uint8_t(ID_REQUEST_CLIENT_INIT));
    s.Write(std::int32_t(1));
    return s;
}

NetKit::BitStream ClientInit(int serverID, int ownID, std::uint32_t batchSize, std::uint32_t count, std::vector<std::uint32_t> batches)
{
    // The count is written as given and not taken from the list, so that a test can make the two
    // disagree: a count of 1000 with two batches gives a message that promises more than it holds.
    NetKit::BitStream s;
    s.Write(std::uint8_t(ID_CLIENT_INIT));
    s.Write(std::int32_t(1));
    s.Write(std::int32_t(serverID));
    s.Write(std::int32_t(ownID));
    s.Write(batchSize);
    s.Write(count);
    for (std::uint32_t b : batches)
        s.Write(b);
    return s;
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& text)
{
    // A part of a line is enough for a match, so the tests can leave out changing details. With no
    // lines the answer is false.
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Gives a test a new manager over a new MemoryPeer, with the clock at 100. Tests that run a table
// of cases also call TearDown and SetUp themselves between cases, so the two have to stay
// repeatable and leave nothing behind that the next SetUp does not replace.
class NetworkManagerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Registering the classes is done once for the whole process, however many tests or cases
        // run SetUp; the flag is static for that reason.
        static bool done = false;
        SetUpTestClassesOnce(done, [] {
            InstallRuntimeHooks();
            RegisterAllClasses();
        }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
        // The factory has to be in place before the manager exists, since the peer it makes for
        // the manager is picked up from gLastPeer a few lines below.
        NetKit::SetPeerFactory([] { return gLastPeer = new MemoryPeer; });
        m_Manager = NewObject<NetworkManager>();
        GetManagerTable().managers[kNetworkManager] = m_Manager;
        m_Manager->SetDefaults();
        // From here on the manager reads gNow, so time passes for it only when a test says so.
        m_Manager->SetRealtimeClock(&TestClock);
        m_Peer = gLastPeer;
        gNow = 100.0;
    }
    void TearDown() override
    {
        // The game objects go first, while the manager their views were added to still exists. The
        // table entry is cleared after the manager's deletion because it would otherwise point to
        // freed memory.
        DeleteAllGameObjectsAndComponents();
        DeleteObjectLowLevel(m_Manager);
        GetManagerTable().managers[kNetworkManager] = nullptr;
        NetKit::SetPeerFactory(nullptr);
    }
    void StartServer()
    {
        // A failing ASSERT leaves this helper only and not the test that called it; the test is
        // marked as failed but runs on.
        ASSERT_TRUE(m_Manager->InitializeServer(8, 0));
        // Whatever starting the server sent is forgotten, so tests count just the messages that
        // follow.
        m_Peer->sent.clear();
    }
    void Join(const NetKit::SystemAddress& player)
    {
        // The request is handled by a full NetworkUpdate, which can also run a send pass. A test
        // that counts messages therefore clears the list after joining, and one that must not have
        // state sent yet sets the send rate to 0 first.
        m_Peer->Inject(RequestInit(), player);
        m_Manager->NetworkUpdate();
    }
    // A client that connected to kServerAddress and is waiting for its 129.
    void StartConnecting()
    {
        // Connect returns 0 when the attempt has started. The accepted event from the server's
        // address then makes the manager send its 131; the peer type stays kDisconnected until the
        // 129 arrives.
        ASSERT_EQ(m_Manager->Connect("10.0.0.1", 25000, ""), 0);
        m_Peer->Inject(Bytes({ NetKit::ID_CONNECTION_REQUEST_ACCEPTED }), kServerAddress);
        m_Manager->NetworkUpdate();
    }
    NetworkView& MakeView(const NetworkViewID& id)
    {
        // The view belongs to its game object, which TearDown deletes, so the reference must not
        // be kept beyond the test or, in a table of cases, beyond the next TearDown.
        Quarn::GameObject* go = CreateGameObjectWithComponents("Viewed", { "Transform", "NetworkView" });
        NetworkView* view = go->QueryComponent<NetworkView>();
        view->SetViewID(id);
        return *view;
    }

    NetworkManager* m_Manager = nullptr;
    MemoryPeer* m_Peer = nullptr;
};
} // namespace ManagerTest

using namespace ManagerTest;

TEST_F(NetworkManagerFixture, PacketsThatAreNotForThisRoleAreDroppedAndLogged)
{
    // Idle means an active peer that neither serves nor connects; connecting means that the server
    // accepted the connection but has not sent its 129. The same bytes can be right in one role
    // and wrong in another, so the role is part of each case.
    enum Role
    {
        kAsServer,
        kAsIdle,
        kAsConnecting,
    };
    struct Case
    {
        const char* name;
        Role role;
        std::vector<std::uint8_t> bytes;
        NetKit::SystemAddress from;
        const char* logged;
    };
    // This message is complete and correct, so the cases that use it are refused because of the
    // role or the sender and not because of the content.
    const NetKit::BitStream goodInit = ClientInit(0, 1, 50, 2, { 0, 1 });
    const std::vector<std::uint8_t> initBytes(goodInit.GetData(), goodInit.GetData() + goodInit.GetNumberOfBytesUsed());
    // The two broken ones come from the right server at the right time, so just the content can
    // stop them: a batch size of 0, and a count of 1000 where eight bytes of batches follow.
    const NetKit::BitStream zeroBatch = ClientInit(0, 1, 0, 2, { 0, 1 });
    const NetKit::BitStream tooMany = ClientInit(0, 1, 50, 1000, { 0, 1 });
    // A time stamp is the marker 27 and eight bytes of time. With nine bytes in all no identifier
    // is left behind it, so the report names 27 itself; with a tenth byte, 200, the report names
    // 200.
    const Case cases[] = {
        { "empty packet", kAsServer, {}, kPlayerA, "Dropped an empty packet from 10.0.0.2:4001" },
        { "timestamp marker, 9 bytes", kAsServer, Bytes({ 27, 0, 0, 0, 0, 0, 0, 0, 1 }), kPlayerA, "Unhandled message 27 from" },
        { "timestamped unknown message", kAsServer, Bytes({ 27, 0, 0, 0, 0, 0, 0, 0, 1, 200 }), kPlayerA, "Unhandled message 200 from" },
        { "unknown message", kAsIdle, Bytes({ 250 }), kPlayerA, "Unhandled message 250 from 10.0.0.2:4001" },
        { "client asks a client for initialisation", kAsConnecting, Bytes({ 131, 0, 0, 0, 1 }), kServerAddress, "Unhandled message 131 from" },
        { "a client turns a server into a client", kAsServer, initBytes, kPlayerA, "Unhandled message 129 from" },
        { "initialisation nobody asked for", kAsIdle, initBytes, kServerAddress, "Unhandled message 129 from" },
        { "initialisation from another peer", kAsConnecting, initBytes, kPlayerA, "Unhandled message 129 from" },
        { "batch size 0", kAsConnecting,
          std::vector<std::uint8_t>(zeroBatch.GetData(), zeroBatch.GetData() + zeroBatch.GetNumberOfBytesUsed()), kServerAddress,
          "Dropped a malformed client initialization" },
        { "more batches than the message holds", kAsConnecting,
          std::vector<std::uint8_t>(tooMany.GetData(), tooMany.GetData() + tooMany.GetNumberOfBytesUsed()), kServerAddress,
          "Dropped a malformed client initialization" },
        { "refused connection", kAsIdle, Bytes({ 15 }), kServerAddress, "The connection request to 10.0.0.1:25000 failed." },
        { "server full", kAsIdle, Bytes({ 18 }), kServerAddress, "The system we attempted to connect to is not accepting new connections." },
        { "banned", kAsIdle, Bytes({ 22 }), kServerAddress, "We are banned from the system we attempted to connect to." },
        { "wrong password", kAsIdle, Bytes({ 23 }), kServerAddress, "because we did not set the correct password." },
        { "tampered", kAsIdle, Bytes({ 26 }), kServerAddress, "A packet has been tampered with in transit." },
    };
    for (const Case& c : cases)
    {
        // Every case starts from a new manager, so a role or a named fault from the case before
        // cannot decide the result. The calls keep in step with the fixture's own: its SetUp ran
        // before this TearDown, and its TearDown will follow the last SetUp.
        TearDown();
        SetUp();
        if (c.role == kAsServer)
            StartServer();
        else
        {
            m_Peer->Startup(1, 0, 0, 0);
            if (c.role == kAsConnecting)
                StartConnecting();
        }
        // The type is read after the role is set up and before the packet goes in, so a difference
        // at the end can have come from the packet alone. The log capture starts here for the same
        // reason.
        const int peerType = m_Manager->GetPeerType();
        LogCapture log;
        m_Peer->Inject(c.bytes, c.from);
        m_Manager->NetworkUpdate();
        EXPECT_TRUE(AnyContains(log.Take(), c.logged)) << c.name;
        EXPECT_EQ(m_Manager->GetPeerType(), peerType) << c.name;
        EXPECT_TRUE(m_Manager->GetPlayers().empty()) << c.name;
    }
}

// Follows two players through joining and leaving. A player's index is never given again while the
// server runs through this sequence, but its initial-state index is, since views keep bits under
// it and a freed place can be used by the next player.
TEST_F(NetworkManagerFixture, ServerHandshakeGivesPlayerIndicesBatchesAndReusesInitialStateIndices)
{
    StartServer();
    Join(kPlayerA);
    Join(kPlayerB);
    ASSERT_EQ(m_Manager->GetPlayers().size(), 2u);
    EXPECT_EQ(m_Manager->GetPlayers()[0].playerIndex, 1);
    EXPECT_EQ(m_Manager->GetPlayers()[0].initIndex, 0);
    EXPECT_EQ(m_Manager->GetPlayers()[1].playerIndex, 2);
    EXPECT_EQ(m_Manager->GetPlayers()[1].initIndex, 1);
    // 129: version 1, server 0, player 1, batch size 50, two batches 0 and 1.
    const std::vector<Sent> toA = m_Peer->SentTo(kPlayerA, ID_CLIENT_INIT);
    ASSERT_EQ(toA.size(), 1u);
    EXPECT_EQ(toA[0].bytes, Bytes({ 129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1 }));
    EXPECT_EQ(toA[0].reliability, NetKit::RELIABLE_ORDERED);
    const std::vector<Sent> toB = m_Peer->SentTo(kPlayerB, ID_CLIENT_INIT);
    ASSERT_EQ(toB.size(), 1u);
    // The last two numbers are B's batches, 2 and 3, because A took 0 and 1.
    EXPECT_EQ(std::vector<std::uint8_t>(toB[0].bytes.end() - 8, toB[0].bytes.end()), Bytes({ 0, 0, 0, 2, 0, 0, 0, 3 }));
    // The batch is the ID divided by the batch size. 120 / 50 = 2 is B's, 49 / 50 = 0 is A's, and
    // 200 / 50 = 4 has not been given to anybody, which yields -1.
    EXPECT_EQ(m_Manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(120)), 2);
    EXPECT_EQ(m_Manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(49)), 1);
    EXPECT_EQ(m_Manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(200)), -1);

    // A leaves: its initial-state index goes to the next player.
    m_Peer->Inject(Bytes({ NetKit::ID_DISCONNECTION_NOTIFICATION }), kPlayerA);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Manager->GetPlayers().size(), 1u);
    // The list closes up when a player leaves, so a position in it is not the player's index: B
    // now stands at 0 with index 2.
    EXPECT_EQ(m_Manager->GetPlayers()[0].playerIndex, 2);
    Join(kPlayerC);
    ASSERT_EQ(m_Manager->GetPlayers().size(), 2u);
    // C gets the new index 3 and not A's old 1, while its initial-state index is the 0 that A left
    // free.
    EXPECT_EQ(m_Manager->GetPlayers()[1].playerIndex, 3);
    EXPECT_EQ(m_Manager->GetPlayers()[1].initIndex, 0);

    LogCapture log;
    // A is gone already, so this loss belongs to no player. It must be reported without touching
    // the players that remain.
    m_Peer->Inject(Bytes({ NetKit::ID_CONNECTION_LOST }), kPlayerA);
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(AnyContains(log.Take(), "A client which was not in the connected player list disconnected."));
}

TEST_F(NetworkManagerFixture, ClientTakesItsInitialisationFromTheServerOnly)
{
    m_Peer->Startup(1, 0, 0, 0);
    StartConnecting();
    const std::vector<Sent> request = m_Peer->SentTo(kServerAddress, ID_REQUEST_CLIENT_INIT);
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].bytes, Bytes({ 131, 0, 0, 0, 1 }));
    // Being connected is not yet being a client: the type changes only with the initialisation, so
    // code that asks for the type cannot act as a client without an index and batches.
    EXPECT_EQ(m_Manager->GetPeerType(), kDisconnected);

    m_Peer->Inject(ClientInit(0, 1, 50, 2, { 3, 4 }), kServerAddress);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetPeerType(), kClient);
    EXPECT_EQ(m_Manager->GetPlayerID(), 1);
    ASSERT_EQ(m_Manager->GetPlayers().size(), 1u);
    // The client's list holds the server as its one player, with index 0.
    EXPECT_EQ(m_Manager->GetPlayers()[0].playerIndex, 0);
    const ViewIDAllocator& ids = m_Manager->GetViewIDAllocator();
    ASSERT_EQ(ids.GetAvailable().size(), 2u);
    // Batch 3 of size 50 begins at 3 x 50 = 150, so the first free range is 150 with 50 IDs left.
    EXPECT_EQ(ids.GetAvailable()[0], std::make_pair(150u, 50u));
    // 170 / 50 = 3 is one of the client's own batches. A client does not know who holds the
    // others, so 20, in batch 0, counts as the server's, and so does a scene ID whatever its
    // number.
    EXPECT_EQ(ids.FindOwner(NetworkViewID::Allocated(170)), 1);
    EXPECT_EQ(ids.FindOwner(NetworkViewID::Allocated(20)), 0);
    EXPECT_EQ(ids.FindOwner(NetworkViewID::Scene(0, 20)), 0);

    // A second 129 is not taken.
    LogCapture log;
    // The index 7 differs from the one the client has, so taking this message by mistake would
    // show in GetPlayerID below.
    m_Peer->Inject(ClientInit(0, 7, 50, 0, {}), kServerAddress);
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(AnyContains(log.Take(), "Unhandled message 129"));
    EXPECT_EQ(m_Manager->GetPlayerID(), 1);

    // The server goes away.
    m_Peer->Inject(Bytes({ NetKit::ID_CONNECTION_LOST }), kServerAddress);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetPeerType(), kDisconnected);
    EXPECT_TRUE(m_Manager->GetPlayers().empty());
}

TEST_F(NetworkManagerFixture, AClientBehindTheProxyFramesItsHandshakeAndStateForIt)
{
    const NetKit::SystemAddress proxy = Address("10.0.0.8", 10746);
    m_Manager->SetUseProxy(true);
    m_Manager->SetProxyAddress(proxy);
    // Connect is given the game server's address, yet the accepted event below comes from the
    // proxy, because that is the system the client really connects to.
    ASSERT_EQ(m_Manager->Connect("10.0.0.1", 25000, "pw"), 0);
    m_Peer->Inject(Bytes({ NetKit::ID_CONNECTION_REQUEST_ACCEPTED }), proxy);
    m_Manager->NetworkUpdate();
    // 132, the protocol version, the server, the password, no NAT, 1.
    NetKit::BitStream handshake;
    handshake.Write(std::uint8_t(ID_PROXY_INIT_CLIENT));
    handshake.Write(std::int32_t(1));
    handshake.Write(kServerAddress);
    // The set bit announces a password, which follows as its length and its characters. Single
    // bits stand between whole numbers here, so the expected message is built with the same kinds
    // of write instead of being listed as bytes.
    handshake.Write1();
    handshake.Write(std::uint32_t(2));
    handshake.WriteBytes("pw", 2);
    handshake.Write0();
    handshake.Write(std::int32_t(1));
    const std::vector<Sent> sent = m_Peer->SentTo(proxy, ID_PROXY_INIT_CLIENT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, std::vector<std::uint8_t>(handshake.GetData(), handshake.GetData() + handshake.GetNumberOfBytesUsed()));

    // The server's 129 comes through the proxy, which is the server from now on.
    m_Peer->Inject(ClientInit(0, 1, 50, 1, { 3 }), proxy);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Manager->GetPeerType(), kClient);
    EXPECT_EQ(m_Manager->GetServerAddress(), proxy);

    // State: 133 first, then the message the server would get directly.
    NetworkView& view = MakeView(NetworkViewID::Allocated(160));
    // 160 lies in batch 3, 150 to 199, which the client has just been given, so this is a view of
    // its own and one whose state it may send.
    view.SetObserved(view.GetGameObject().QueryComponent<Transform>());
    m_Peer->sent.clear();
    view.SendState(m_Manager->GetServerAddress(), false);
    const std::vector<Sent> state = m_Peer->SentTo(proxy, ID_PROXY_CLIENT_MESSAGE);
    ASSERT_EQ(state.size(), 1u);
    // Byte 0 is the 133, byte 1 the time marker, bytes 2 to 9 the time and byte 10 the identifier,
    // so more than 11 bytes means that a view ID follows.
    ASSERT_GT(state[0].bytes.size(), 11u);
    EXPECT_EQ(state[0].bytes[1], NetKit::ID_TIMESTAMP);
    EXPECT_EQ(state[0].bytes[10], ID_STATE_INITIAL);
    EXPECT_EQ(state[0].reliability, NetKit::RELIABLE_ORDERED);

    // Removing buffered calls goes the same way, 133 first.
    m_Peer->sent.clear();
    // The -1 is sent as it is: the client does not put its own index in, and the receiving server
    // takes it to mean the sender. The mask 1 has only the bit of group 0.
    m_Manager->RemoveRPCs(-1, NetworkViewID::Allocated(160), 1u);
    NetKit::BitStream remove;
    remove.Write(std::uint8_t(ID_PROXY_CLIENT_MESSAGE));
    remove.Write(std::uint8_t(ID_REMOVE_RPCS));
    remove.Write(std::int32_t(-1));
    NetworkViewID::Allocated(160).Write(remove);
    remove.Write(std::uint32_t(1));
    const std::vector<Sent> removal = m_Peer->SentTo(proxy, ID_PROXY_CLIENT_MESSAGE);
    ASSERT_EQ(removal.size(), 1u);
    EXPECT_EQ(removal[0].bytes, std::vector<std::uint8_t>(remove.GetData(), remove.GetData() + remove.GetNumberOfBytesUsed()));
}

TEST_F(NetworkManagerFixture, AConnectionIsOnePlayerHoweverOftenItAsksAndLeavesNoEntryBehind)
{
    StartServer();
    NetworkView& view = MakeView(NetworkViewID::Scene(0, 1));
    // The observed transform gives the server something to send on each first contact, which is
    // what shows below who is still on its list.
    view.SetObserved(view.GetGameObject().QueryComponent<Transform>());
    Join(kPlayerA);
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        Join(kPlayerA);
    Join(kPlayerB);
    ASSERT_EQ(m_Manager->GetPlayers().size(), 2u);
    // The repeats used up neither an index nor a list entry, so B, the second to join, is player
    // 2.
    EXPECT_EQ(m_Manager->GetPlayers()[1].playerIndex, 2) << "no index was spent on the repeats";
    EXPECT_EQ(m_Peer->SentTo(kPlayerA, ID_CLIENT_INIT).size(), 1u);
    EXPECT_TRUE(AnyContains(log.Take(), "Dropped a repeated initialization request from 10.0.0.2:4001, which is player 1 already"));

    m_Peer->Inject(Bytes({ NetKit::ID_DISCONNECTION_NOTIFICATION }), kPlayerA);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Manager->GetPlayers().size(), 1u);
    EXPECT_EQ(m_Manager->GetPlayers()[0].playerIndex, 2);
    // The next pass sends to B alone.
    m_Peer->sent.clear();
    // One second is well over the send interval of 1/15 second, so the update below runs a pass.
    // State messages begin with the time marker, and an entry left over for A would show as one
    // sent to its address.
    gNow += 1.0;
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(m_Peer->SentTo(kPlayerA, NetKit::ID_TIMESTAMP).empty());
    EXPECT_FALSE(m_Peer->SentTo(kPlayerB, NetKit::ID_TIMESTAMP).empty());
}

// InjectFromPeer marks a packet as the peer's own bytes, whereas Inject hands in an event raised
// by the kit. The same identifier is obeyed from the kit and dropped from a peer; otherwise a peer
// could end connections or report failures merely by sending the byte.
TEST_F(NetworkManagerFixture, APeersPacketCarryingTheKitsOwnMessagesIsDroppedWithOneLinePerSender)
{
    StartServer();
    Join(kPlayerA);
    // One entry hides the identifier behind a time stamp, so the check has to look at the message
    // after the stamp and not at the first byte alone.
    const std::vector<std::vector<std::uint8_t>> forged = {
        Bytes({ NetKit::ID_DISCONNECTION_NOTIFICATION }), Bytes({ NetKit::ID_CONNECTION_LOST }),
        Bytes({ NetKit::ID_INVALID_PASSWORD }),           Bytes({ NetKit::ID_PONG, 0, 0, 0, 0, 0, 0, 0, 0 }),
        Bytes({ NetKit::ID_CONNECTION_ATTEMPT_FAILED }),  Bytes({ 27, 0, 0, 0, 0, 0, 0, 0, 1, NetKit::ID_CONNECTION_LOST }),
        Bytes({ NetKit::ID_DATAGRAM, 1 }),                Bytes({ NetKit::ID_DATABASE_QUERY_RESULT, 0, 0, 0, 0 }),
    };
    LogCapture log;
    for (const std::vector<std::uint8_t>& bytes : forged)
        m_Peer->InjectFromPeer(bytes, kPlayerA);
    m_Peer->InjectFromPeer(Bytes({ NetKit::ID_NO_FREE_INCOMING_CONNECTIONS }), kPlayerB);
    m_Manager->NetworkUpdate();
    const std::vector<std::string> lines = log.Take();
    // A's eight packets give one line, which names the first of them, 19. The packet from B gives
    // a second line, because faults are counted per sender; B does not even have to be a player
    // for that.
    ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
    EXPECT_TRUE(AnyContains(lines, "Dropped a packet from 10.0.0.2:4001 carrying the kit's own message 19"));
    EXPECT_TRUE(AnyContains(lines, "Dropped a packet from 10.0.0.3:4002 carrying the kit's own message 18"));
    ASSERT_EQ(m_Manager->GetPlayers().size(), 1u);
    EXPECT_EQ(m_Manager->GetPeerType(), kServer);

    // The kit's own goodbye is taken; a new connection from there is named afresh.
    m_Peer->Inject(Bytes({ NetKit::ID_DISCONNECTION_NOTIFICATION }), kPlayerA);
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(m_Manager->GetPlayers().empty());
    Join(kPlayerA);
    // Joining can write lines of its own; they are taken away here so that the check below sees
    // just the answer to the next packet.
    log.Take();
    // The same kind of fault was named for this address before. It shows again because the real
    // disconnection made the manager forget what it had named for that connection.
    m_Peer->InjectFromPeer(Bytes({ NetKit::ID_CONNECTION_LOST }), kPlayerA);
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(AnyContains(log.Take(), "Dropped a packet from 10.0.0.2:4001 carrying the kit's own message 20"));
    EXPECT_EQ(m_Manager->GetPlayers().size(), 1u);
}

TEST_F(NetworkManagerFixture, DatagramsNothingWaitsForAreNamedOncePerSender)
{
    StartServer();
    LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        m_Peer->Inject(Bytes({ NetKit::ID_DATAGRAM, 1, 2 }), kPlayerA);
        m_Peer->Inject(Bytes({ NetKit::ID_DATAGRAM }), kPlayerB);
    }
    m_Manager->NetworkUpdate();
    const std::vector<std::string> lines = log.Take();
    // Six datagrams from two senders give two lines. Their content does not matter, as B's are
    // nothing but the identifier.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(AnyContains(lines, "Dropped a datagram from 10.0.0.2:4001, which nothing here expects"));
    EXPECT_TRUE(AnyContains(lines, "Dropped a datagram from 10.0.0.3:4002"));
    EXPECT_FALSE(AnyContains(lines, "Unhandled message 70"));
}

// Two limits work together here: a sender's fault of one kind is named once, and all lines
// together are held to a number per second. The last column is what the second limit leaves out,
// counted in lines and not in packets: 70 senders make 70 lines, eight are written and 62 are
// summed up later.
TEST_F(NetworkManagerFixture, FloodsOfUnexpectedPacketsGiveBoundedLinesAndARealFirstFaultStillShows)
{
    // Strangers reach the manager as the kit's events (any port, any rate);
    // a connected peer's own packets carry whatever it chose.
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool fromPeer;
        int senders;
        int count;
        const char* firstLine;
        int leftOut;
    };
    const Case cases[] = {
        { "datagrams from ever new ports", Bytes({ NetKit::ID_DATAGRAM, 1 }), false, 70, 700, "Dropped a datagram from 10.0.0.9:5000", 62 },
        { "pongs nobody waits for", Bytes({ NetKit::ID_PONG, 0, 0, 0, 0, 0, 0, 0, 0 }), false, 70, 700, "Received pong from 10.0.0.9:5000",
          62 },
        { "identifiers the table does not know", Bytes({ 250, 1 }), true, 1, 500, "Unhandled message 250 from 10.0.0.9:5000", 0 },
        { "master server answers nobody asked for", Bytes({ ID_MASTERSERVER_REGISTRATION_ID, 0 }), true, 1, 200,
          "Unhandled message 200 from 10.0.0.9:5000", 0 },
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        StartServer();
        LogCapture log;
        for (int i = 0; i < c.count; ++i)
        {
            // With 70 senders the 700 packets come from ports 5000 to 5069, ten from each. With
            // one sender all come from port 5000, which is also the port in the expected first
            // line.
            const NetKit::SystemAddress from = Address("10.0.0.9", static_cast<std::uint16_t>(5000 + i % c.senders));
            if (c.fromPeer)
                m_Peer->InjectFromPeer(c.bytes, from);
            else
                m_Peer->Inject(c.bytes, from);
            // The packets are handled in portions of 50, but the clock stands still, so all
            // updates fall into the same second and share its allowance of lines.
            if (i % 50 == 49)
                m_Manager->NetworkUpdate();
        }
        m_Manager->NetworkUpdate();
        std::vector<std::string> lines = log.Take();
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_NE(lines[0].find(c.firstLine), std::string::npos) << c.name << ": " << lines[0];
        // One sender can give one line at most, however many packets it sends, so the smaller of
        // the two numbers is what may be written.
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::min(c.senders, PeerLogLimiter::kLinesPerSecond))) << c.name;
        // What the rate left out is told once the second is over.
        gNow += 1.5;
        m_Manager->NetworkUpdate();
        lines = log.Take();
        // With a single sender the repeats were silent from the start. They do not count as lines
        // left out, so no summary follows.
        if (c.leftOut == 0)
            EXPECT_TRUE(lines.empty()) << c.name;
        else
        {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_NE(lines[0].find("Left out " + std::to_string(c.leftOut) + " more lines"), std::string::npos) << lines[0];
        }

        // A peer's first fault of another kind shows, and so does one from a
        // sender that left and came back.
        m_Peer->InjectFromPeer(Bytes({ 251 }), kPlayerB);
        m_Manager->NetworkUpdate();
        EXPECT_TRUE(AnyContains(log.Take(), "Unhandled message 251 from 10.0.0.3:4002")) << c.name;
        // The repeat stays silent, which shows that the line before was the sender's first and
        // that it has been remembered.
        m_Peer->InjectFromPeer(Bytes({ 251 }), kPlayerB);
        m_Manager->NetworkUpdate();
        EXPECT_TRUE(log.Take().empty()) << c.name;
        Join(kPlayerB);
        // The loss is queued and not yet handled; the update inside the next Join takes it first
        // and then the new request. Leaving clears what was named for B, so its 251 is reported
        // once more.
        m_Peer->Inject(Bytes({ NetKit::ID_CONNECTION_LOST }), kPlayerB);
        Join(kPlayerB);
        log.Take();
        m_Peer->InjectFromPeer(Bytes({ 251 }), kPlayerB);
        m_Manager->NetworkUpdate();
        EXPECT_TRUE(AnyContains(log.Take(), "Unhandled message 251 from 10.0.0.3:4002")) << c.name;
    }
}

TEST_F(NetworkManagerFixture, AClientWhoseInitializationNeverComesGivesUpAfterTenSeconds)
{
    m_Peer->Startup(1, 0, 0, 0);
    StartConnecting();
    ASSERT_EQ(m_Peer->SentTo(kServerAddress, ID_REQUEST_CLIENT_INIT).size(), 1u);
    LogCapture log;
    // Exactly ten seconds is still within the limit, so nothing may happen yet. The step of 0.01
    // below goes past it.
    gNow += 10.0;
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(log.Take().empty());
    gNow += 0.01;
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(AnyContains(log.Take(),
                            "The connection request to 10.0.0.1:25000 failed. Are you sure the server can be connected to?"));
    // Giving up also closes the connection to the server, so the server does not go on holding a
    // connection for a client that has stopped waiting.
    EXPECT_EQ(m_Peer->closed, std::vector<NetKit::SystemAddress>{ kServerAddress });
    // It is over: a late answer is not taken, and no second failure follows.
    m_Peer->Inject(ClientInit(0, 1, 50, 2, { 0, 1 }), kServerAddress);
    // Twice the time-out passes once more. If the attempt were still being timed, a second failure
    // line would appear.
    gNow += 20.0;
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetPeerType(), kDisconnected);
    const std::vector<std::string> lines = log.Take();
    EXPECT_TRUE(AnyContains(lines, "Unhandled message 129"));
    EXPECT_FALSE(AnyContains(lines, "The connection request"));
}

TEST_F(NetworkManagerFixture, AServerReachedByTheProxyWithoutProxySupportSaysSoAndEndsTheFrame)
{
    const NetKit::SystemAddress proxy = Address("10.0.0.8", 10746);
    // The address of the proxy is known, but SetUseProxy is not called. That is the combination
    // under test: the connection is recognised as the proxy's and still refused.
    m_Manager->SetProxyAddress(proxy);
    StartServer();
    LogCapture log;
    m_Peer->Inject(Bytes({ NetKit::ID_CONNECTION_REQUEST_ACCEPTED }), proxy);
    // This packet waits behind the proxy's event. That it is reported in the second update and not
    // in the first shows that the first one stopped reading the queue without losing what was in
    // it.
    m_Peer->Inject(Bytes({ 250 }), kPlayerA);
    m_Manager->NetworkUpdate();
    std::vector<std::string> lines = log.Take();
    EXPECT_TRUE(AnyContains(lines, "Connected to proxy server but proxy support not enabled."));
    EXPECT_FALSE(AnyContains(lines, "Unhandled message 250"));
    EXPECT_TRUE(m_Peer->SentTo(proxy, ID_PROXY_INIT_SERVER).empty());
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(AnyContains(log.Take(), "Unhandled message 250"));
}

TEST_F(NetworkManagerFixture, APlayerRemovesOnlyItsOwnBufferedCalls)
{
    StartServer();
    Join(kPlayerA);
    Join(kPlayerB);
    NetKit::BitStream payload;
    payload.Write(std::int32_t(1));
    // The number after the name is the player the call is stored for: A is 1 and B is 2, in the
    // order they joined.
    m_Manager->AddRPCToBuffer("A", 1, NetworkViewID::Scene(0, 1), 0, payload);
    m_Manager->AddRPCToBuffer("B", 2, NetworkViewID::Scene(0, 1), 0, payload);
    LogCapture log;
    m_Peer->Inject(RemoveRPCsCommand(2), kPlayerA);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetBufferedRPCs().size(), 2u);
    EXPECT_TRUE(AnyContains(log.Take(), "Dropped a remove RPCs command from 10.0.0.2:4001 for player 2's calls"));
    // From a player, -1 stands for the sender itself, so A's call goes and B's stays. Called
    // directly on the manager, the same -1 would match the calls of all players.
    m_Peer->Inject(RemoveRPCsCommand(-1), kPlayerA);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Manager->GetBufferedRPCs().size(), 1u);
    EXPECT_EQ(m_Manager->GetBufferedRPCs()[0].player, 2);
    // C never joined, and an address that is no player has the index -1. Passed on unchecked, that
    // number would mean every player and empty the whole buffer, so the command has to be dropped
    // before it gets that far.
    m_Peer->Inject(RemoveRPCsCommand(-1), kPlayerC);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetBufferedRPCs().size(), 1u) << "from no player at all";
}

TEST_F(NetworkManagerFixture, IncomingConnectionOnAClientIsClosedAndEndsTheFrame)
{
    m_Peer->Startup(1, 0, 0, 0);
    LogCapture log;
    m_Peer->Inject(Bytes({ NetKit::ID_NEW_INCOMING_CONNECTION }), kPlayerA);
    // The second packet shows where the first update stops: it stays in the queue and is reported
    // by the next one.
    m_Peer->Inject(Bytes({ 250 }), kPlayerB);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Peer->closed.size(), 1u);
    EXPECT_EQ(m_Peer->closed[0], kPlayerA);
    std::vector<std::string> lines = log.Take();
    EXPECT_TRUE(AnyContains(lines, "New incoming connection but not a server."));
    EXPECT_FALSE(AnyContains(lines, "Unhandled message 250"));
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(AnyContains(log.Take(), "Unhandled message 250"));
}

TEST_F(NetworkManagerFixture, SendPassRunsAtTheSendRateOnlyWithPlayers)
{
    StartServer();
    m_Manager->NetworkUpdate();
    // -1 means that no pass has run yet. The update before it ran none because the server has no
    // players.
    EXPECT_EQ(m_Manager->GetLastSendTime(), -1.0);
    Join(kPlayerA);
    // The update inside Join handled the request and then already ran a pass, at the time 100.
    EXPECT_EQ(m_Manager->GetLastSendTime(), 100.0);
    // At 15 passes a second the interval is about 0.0667 seconds. The test looks one millisecond
    // before its end, where the last send time must stay, and one millisecond after it, where it
    // must move.
    gNow = 100.0 + 1.0 / 15.0 - 0.001;
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetLastSendTime(), 100.0);
    gNow = 100.0 + 1.0 / 15.0 + 0.001;
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetLastSendTime(), gNow);
}

TEST_F(NetworkManagerFixture, LogLinesFollowTheDebugLevel)
{
    struct Case
    {
        int level;
        int expected; // lines of full, info, error
    };
    // At -1 nothing is written, at 0 errors, at 1 information as well, and at 2 also the full log,
    // so each step adds one of the three lines.
    const Case cases[] = { { -1, 0 }, { 0, 1 }, { 1, 2 }, { 2, 3 } };
    for (const Case& c : cases)
    {
        m_Manager->SetDebugLevel(c.level);
        LogCapture log;
        NetworkLogFull(nullptr, "full");
        NetworkLogInfo(nullptr, "info");
        NetworkError(nullptr, "error");
        EXPECT_EQ(static_cast<int>(log.Take().size()), c.expected) << c.level;
    }
}

namespace ManagerTest
{
NetKit::BitStream RPCPayload(const NetworkViewID& view, int mode, int flag, int target, std::int32_t argument)
{
    // The low two bits of the mode choose the receivers: 0 the server, 1 the others, 2 all, 3 one
    // player. The third bit, 4, asks for buffering, so 6 is all and buffered. Just for one player
    // a flag bit follows, and the player's index if that bit is set; a clear bit means the
    // receiver itself.
    NetKit::BitStream s;
    view.Write(s);
    const std::uint8_t bits = static_cast<std::uint8_t>(mode);
    s.WriteBits(&bits, 3);
    if ((mode & 3) == 3)
    {
        s.WriteBit(flag != 0);
        if (flag != 0)
            s.Write(std::int32_t(target));
    }
    s.Write(argument);
    return s;
}

NetKit::BitStream RPCPacket(const char* name, const NetKit::BitStream& payload, std::uint64_t time)
{
    // The time travels in the packet's header and not in the payload, so the server can pass a
    // payload on unchanged and still keep or drop the stamp.
    NetKit::BitStream packet;
    NetKit::Peer::BuildRPC(packet, name, payload, &time);
    return packet;
}

// The RPC packet's time and payload bits.
struct ParsedRPC
{
    std::string name;
    std::uint64_t time = 0;
    std::vector<std::uint8_t> payload;
    std::uint32_t bits = 0;
};
ParsedRPC ParseRPC(const std::vector<std::uint8_t>& bytes)
{
    // Reads the header in the order BuildRPC writes it. Without a stamp the time stays 0, which is
    // how a test tells an unstamped call from a stamped one.
    NetKit::BitStream s(bytes.data(), bytes.size());
    ParsedRPC out;
    std::uint8_t id, hasTime;
    s.Read(id);
    s.Read(hasTime);
    if (hasTime)
        s.Read(out.time);
    NetKit::DecodeString(out.name, 255, s);
    s.Read(out.bits);
    // The rest of the packet is the payload, taken from a whole byte on. The bit count read before
    // says how much of the last byte belongs to it.
    out.payload.assign(bytes.begin() + static_cast<long>(s.GetReadOffset() / 8), bytes.end());
    return out;
}
} // namespace ManagerTest

TEST_F(NetworkManagerFixture, RPCsAreRelayedBufferedPassedOnAndRemoved)
{
    AddRemoteProcedureName("Hit");
    StartServer();
    Join(kPlayerA);
    Join(kPlayerB);
    // The view's object has no script with a function Hit. The error about the missing function is
    // therefore the proof that the server tried to run the call itself.
    const NetworkViewID viewID = NetworkViewID::Scene(0, 1);
    MakeView(viewID);
    // At level 1 information lines are written too, such as the number of removed calls at the end
    // of the test.
    m_Manager->SetDebugLevel(1);
    m_Peer->sent.clear();

    struct Case
    {
        const char* name;
        int mode, flag, target;
        std::size_t toA, toB, buffered;
        bool invokedHere;
    };
    // The expected copies go to B or to nobody: a call for all is not sent back to A, who made it.
    // The buffered column is a running total, so it stays at 1 through the unbuffered cases and
    // reaches 2 with the last one.
    const Case cases[] = {
        { "all, buffered", 6, 0, 0, 0, 1, 1, true },
        { "others, not buffered", 1, 0, 0, 0, 1, 1, true },
        { "server only", 0, 0, 0, 0, 0, 1, true },
        { "one player, passed on to B", 3, 1, 2, 0, 1, 1, false },
        { "one player: the server", 3, 0, 0, 0, 0, 1, true },
        { "all, buffered, again", 6, 0, 0, 0, 1, 2, true },
    };
    int firstSender = -1;
    for (const Case& c : cases)
    {
        // A's connection anew for each call: the line that shows a call ran
        // here is written once per connection.
        m_Peer->Inject(Bytes({ NetKit::ID_CONNECTION_LOST }), kPlayerA);
        // This update handles the loss and the new request, so A comes back with a new index for
        // each case: 3 the first time, after A had 1 and B 2. B keeps its connection, so the
        // target 2 in the table remains right.
        Join(kPlayerA);
        if (firstSender < 0)
            firstSender = m_Manager->GetPlayerIndex(kPlayerA);
        // On rejoining, A was sent the calls already buffered. They must be cleared, or they would
        // count as calls relayed to it.
        m_Peer->sent.clear();
        LogCapture log;
        const NetKit::BitStream payload = RPCPayload(viewID, c.mode, c.flag, c.target, 5);
        m_Peer->Inject(RPCPacket("Hit", payload, 777), kPlayerA);
        m_Manager->NetworkUpdate();
        const std::vector<Sent> toA = m_Peer->SentTo(kPlayerA, NetKit::ID_RPC);
        const std::vector<Sent> toB = m_Peer->SentTo(kPlayerB, NetKit::ID_RPC);
        EXPECT_EQ(toA.size(), c.toA) << c.name;
        ASSERT_EQ(toB.size(), c.toB) << c.name;
        EXPECT_EQ(m_Manager->GetBufferedRPCs().size(), c.buffered) << c.name;
        EXPECT_EQ(AnyContains(log.Take(), "RPC call failed because the function 'Hit' does not exist in any script attached to'Viewed'"),
                  c.invokedHere)
            << c.name;
        if (toB.empty())
            continue;
        const ParsedRPC relayed = ParseRPC(toB[0].bytes);
        EXPECT_EQ(relayed.name, "Hit");
        if (c.flag != 0)
        {
            // Same view and mode, flag 0, then the same argument.
            const NetKit::BitStream expected = RPCPayload(viewID, 3, 0, 0, 5);
            // The call now is for the receiver itself, so the 32 bits of the target are gone and
            // the flag is 0. The number of bits is compared as well as the bytes, because the last
            // byte may be only partly used.
            EXPECT_EQ(relayed.bits, expected.GetNumberOfBitsUsed()) << c.name;
            EXPECT_EQ(relayed.payload, std::vector<std::uint8_t>(expected.GetData(), expected.GetData() + expected.GetNumberOfBytesUsed()))
                << c.name;
        }
        else
        {
            // An ordinary relay keeps the sender's time and the full payload, so a receiver can
            // still tell when the call was made.
            EXPECT_EQ(relayed.time, 777u) << c.name;
            EXPECT_EQ(relayed.bits, payload.GetNumberOfBitsUsed()) << c.name;
        }
    }
    // The buffer keeps the index the caller had when it made the call, although A has left and
    // returned several times since.
    EXPECT_EQ(m_Manager->GetBufferedRPCs()[0].player, firstSender);

    // A later player gets the buffer in order, all with one time.
    m_Peer->sent.clear();
    Join(kPlayerC);
    const std::vector<Sent> replay = m_Peer->SentTo(kPlayerC, NetKit::ID_RPC);
    ASSERT_EQ(replay.size(), 2u);
    EXPECT_EQ(ParseRPC(replay[0].bytes).time, ParseRPC(replay[1].bytes).time);
    EXPECT_EQ(ParseRPC(replay[0].bytes).name, "Hit");

    LogCapture log;
    // Player -1, an unassigned view ID and a mask with all bits set leave nothing out, which
    // empties the buffer.
    m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_TRUE(m_Manager->GetBufferedRPCs().empty());
    EXPECT_TRUE(AnyContains(log.Take(), "2 RPC function were removed with RemoveRPC"));
}

TEST_F(NetworkManagerFixture, RemoveRPCsMatchesPlayerViewAndGroup)
{
    StartServer();
    NetKit::BitStream payload;
    payload.Write(std::int32_t(1));
    const NetworkViewID v1 = NetworkViewID::Scene(0, 1), v2 = NetworkViewID::Allocated(60);
    struct Case
    {
        const char* name;
        int player;
        NetworkViewID view;
        std::uint32_t mask;
        std::size_t left;
    };
    // All three conditions have to match for a call to go. The mask has one bit per group: 1
    // covers group 0 and takes A and B but leaves C in group 3, while 0 covers no group and so
    // removes nothing.
    const Case cases[] = {
        { "everything", -1, NetworkViewID(), 0xFFFFFFFFu, 0 },
        { "one player", 1, NetworkViewID(), 0xFFFFFFFFu, 2 },
        { "one view", -1, v2, 0xFFFFFFFFu, 2 },
        { "group 0 only", -1, NetworkViewID(), 1u, 1 },
        { "no group", -1, NetworkViewID(), 0u, 3 },
    };
    for (const Case& c : cases)
    {
        // Emptying the buffer stands in for a new manager; the three calls below are then the
        // whole content for each case.
        m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
        m_Manager->AddRPCToBuffer("A", 1, v1, 0, payload);
        m_Manager->AddRPCToBuffer("B", 2, v2, 0, payload);
        m_Manager->AddRPCToBuffer("C", 2, v1, 3, payload);
        m_Manager->RemoveRPCs(c.player, c.view, c.mask);
        EXPECT_EQ(m_Manager->GetBufferedRPCs().size(), c.left) << c.name;
    }
}

TEST_F(NetworkManagerFixture, RPCsThatCannotBeReadOrAreFilteredAreDropped)
{
    AddRemoteProcedureName("Hit");
    StartServer();
    Join(kPlayerA);
    const NetworkViewID viewID = NetworkViewID::Scene(0, 1);
    MakeView(viewID);
    struct Case
    {
        const char* name;
        NetKit::BitStream payload;
        const char* logged;
    };
    // Each payload stops one field later than the one before: nothing, the view ID, the mode, and
    // the flag with 8 of the target's 32 bits. The RPC header carries the exact number of bits, so
    // the reader can notice a single missing bit.
    NetKit::BitStream noMode;
    viewID.Write(noMode);
    NetKit::BitStream noFlag;
    viewID.Write(noFlag);
    // Mode 3 is a call for one player, the mode that needs a flag bit after it; here the payload
    // ends instead.
    const std::uint8_t three = 3;
    noFlag.WriteBits(&three, 3);
    NetKit::BitStream noTarget = noFlag;
    noTarget.Write1();
    noTarget.Write(std::uint8_t(0));
    const Case cases[] = {
        { "nothing", NetKit::BitStream(), "Dropped RPC 'Hit' from 10.0.1.1:4101: its view ID or mode could not be read" },
        { "view ID only", noMode, "its view ID or mode could not be read" },
        { "no target flag", noFlag, "its target flag could not be read" },
        { "short target", noTarget, "its target player could not be read" },
        { "unknown view", RPCPayload(NetworkViewID::Scene(0, 9), 0, 0, 0, 1),
          "Could't invoke RPC function 'Hit' because the networkView 'SceneID: 9 Level Prefix: 0' doesn't exist" },
    };
    // Each from a player of its own, on a host of its own (a host's share
    // of players is smaller than the cases): a fault is named once per sender.
    std::uint16_t port = 4100;
    int host = 0;
    for (const Case& c : cases)
    {
        const NetKit::SystemAddress sender = Address(("10.0.1." + std::to_string(++host)).c_str(), ++port);
        Join(sender);
        // A sender that had not become a player would have its call dropped for that reason, and
        // the case would say nothing about the payload.
        ASSERT_NE(m_Manager->GetPlayerIndex(sender), -1) << c.name;
        LogCapture log;
        m_Peer->Inject(RPCPacket("Hit", c.payload, 1), sender);
        m_Manager->NetworkUpdate();
        EXPECT_TRUE(AnyContains(log.Take(), c.logged)) << c.name;
        EXPECT_TRUE(m_Manager->GetBufferedRPCs().empty()) << c.name;
    }
    // The sender's receive mask leaves the view's group out.
    m_Manager->SetDebugLevel(1);
    // The mask loses bit 0, and the view is in group 0. The call asks for buffering, yet the
    // buffer must stay empty, so the filter has to come before the call is stored.
    m_Manager->FindPlayerByAddress(kPlayerA)->mayReceiveGroups = 0xFFFFFFFEu;
    LogCapture log;
    m_Peer->Inject(RPCPacket("Hit", RPCPayload(viewID, 6, 0, 0, 1), 1), kPlayerA);
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(AnyContains(log.Take(), "RPC Hit is ignored since the group of the network view is disabled."));
    EXPECT_TRUE(m_Manager->GetBufferedRPCs().empty());
}

TEST_F(NetworkManagerFixture, QueuedPingsRunOneAtATimeOnThePingThread)
{
    // Without an address a ping ends at once, logging its error.
    PingTime* first = new PingTime("");
    PingTime* second = new PingTime("");
    // The queue takes a reference of its own for each ping. The test keeps the ones it got from
    // new and gives them back at the end, so both objects can still be read after the queue has
    // let them go.
    m_Manager->QueuePing(first);
    m_Manager->QueuePing(second);
    EXPECT_EQ(m_Manager->GetPingQueueSize(), 2u);
    LogCapture log;
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetPingQueueSize(), 1u);
    // This limit uses the real time and not gNow, because the pings run on a real thread. If the
    // thread never finished, the loops would end after ten seconds and the checks below would fail
    // instead of the test hanging.
    const std::uint64_t end = NetKit::GetTimeMS() + 10000;
    while (m_Manager->GetPingQueueSize() > 0 && NetKit::GetTimeMS() < end)
    {
        // The next ping is started from NetworkUpdate, so the loop has to keep calling it; waiting
        // alone would leave the second ping in the queue.
        m_Manager->NetworkUpdate();
        NetKit::Sleep(1);
    }
    // An empty queue only says that the last ping has been taken, and it may still be running. The
    // log and the results are read after the thread has ended.
    while (m_Manager->IsPingThreadRunning() && NetKit::GetTimeMS() < end)
        NetKit::Sleep(1);
    EXPECT_EQ(m_Manager->GetPingQueueSize(), 0u);
    EXPECT_FALSE(m_Manager->IsPingThreadRunning());
    EXPECT_EQ(log.Take().size(), 2u);
    // The requester's own references are still good.
    EXPECT_FALSE(first->GetIsDone());
    EXPECT_EQ(second->GetTime(), -1);
    first->Release();
    second->Release();
}

TEST_F(NetworkManagerFixture, StoredFormsOfTheManagerAndTheView)
{
    StoredForm manager;
    ASSERT_TRUE(DescribeStoredForm("NetworkManager", [](Object& o) {
        static_cast<NetworkManager&>(o).SetDebugLevel(2);
        static_cast<NetworkManager&>(o).SetSendRate(30.0f);
    }, manager));
    // The names, types and order of the fields are part of the stored data, so a change that
    // breaks this list also concerns data saved earlier. The setters above choose particular
    // values so that the round trip has something to keep.
    EXPECT_EQ(manager.fields, (std::vector<std::string>{ "m_DebugLevel:int", "m_Sendrate:float", "m_AssetToPrefab:map" }));
    EXPECT_TRUE(manager.roundTrips);

    StoredForm view;
    ASSERT_TRUE(DescribeStoredForm("NetworkView", [](Object& o) {
        static_cast<NetworkView&>(o).SetStateSynchronization(2);
        static_cast<NetworkView&>(o).SetViewID(NetworkViewID::Scene(3, 5));
    }, view));
    EXPECT_EQ(view.fields, (std::vector<std::string>{ "m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_StateSynchronization:int",
                                                       "m_Observed:PPtr<Component>", "m_ViewID:NetworkViewID" }));
    EXPECT_TRUE(view.roundTrips);
}

TEST_F(NetworkManagerFixture, ViewsTrackScopeAndInitialStatePerPlayerIndex)
{
    StartServer();
    NetworkView& view = MakeView(NetworkViewID::Scene(0, 1));
    // A scope asked beyond the bits is added, in scope.
    EXPECT_TRUE(view.GetScope(3));
    // The bit that the scope query added is in scope but has no initial state sent, the same start
    // that a new player gets.
    EXPECT_FALSE(view.GetInitState(3));
    // Index 5 lies beyond the bits added so far, so both a cleared and a set bit have to work on
    // an index the view has not seen.
    view.SetInitState(5, false);
    EXPECT_FALSE(view.GetInitState(5));
    view.SetInitState(5, true);
    EXPECT_TRUE(view.GetInitState(5));
    view.SetScope(1, false);
    EXPECT_FALSE(view.GetScope(1));

    // A new player's index: initial state not sent, in scope (no send
    // pass, which would send it at once).
    m_Manager->SetSendRate(0.0f);
    // These are the traces of an earlier player with index 0, who had the state and was out of
    // scope. If joining did not reset them, the new player would never be sent the view.
    view.SetInitState(0, true);
    view.SetScope(0, false);
    Join(kPlayerA);
    ASSERT_EQ(m_Manager->GetPlayers().size(), 1u);
    EXPECT_EQ(m_Manager->GetPlayers()[0].initIndex, 0);
    EXPECT_FALSE(view.GetInitState(0));
    EXPECT_TRUE(view.GetScope(0));

    // A disconnect forgets what was sent and who owns the view.
    view.SetInitState(0, true);
    m_Manager->Disconnect(0, true);
    // Index 0 is a player's and index 5 was set by hand, and both are cleared: the disconnect
    // resets all bits and not just those of present players. After a new connection every view
    // must send its whole state again.
    EXPECT_FALSE(view.GetInitState(0));
    EXPECT_FALSE(view.GetInitState(5));
    EXPECT_EQ(view.GetOwnerAddress().binaryAddress, 0u);
    // Views are found while enabled only.
    EXPECT_EQ(m_Manager->ViewIDToNetworkView(NetworkViewID::Scene(0, 1)), &view);
    // The component is disabled but still exists with its ID. The lookup treats it as missing and
    // logs that, so callers have to expect null for it.
    view.SetEnabled(false);
    LogCapture log;
    EXPECT_EQ(m_Manager->ViewIDToNetworkView(NetworkViewID::Scene(0, 1)), nullptr);
    EXPECT_TRUE(AnyContains(log.Take(), "View ID SceneID: 1 Level Prefix: 0 not found during lookup."));
}

namespace ManagerTest
{
// A state message as sent: the time stamp, the identifier, the view ID, and
// the stream left standing at the first state value.
struct SentState
{
    int id = 0;
    NetworkViewID viewID;
    NetKit::BitStream stream;
};

SentState ParseState(const Sent& sent)
{
    SentState out;
    // The stream is made over the sent bytes and returned by value, with its read position kept.
    // Unpack goes on from there, so nothing may be read from it in between.
    out.stream = NetKit::BitStream(sent.bytes.data(), sent.bytes.size());
    std::uint8_t marker = 0;
    std::uint8_t id = 0;
    UInt64 time = 0;
    // The fields are read in the order they were written; && stops at the first that fails, so a
    // message that is too short fails here and is not read further.
    EXPECT_TRUE(out.stream.Read(marker) && ReadUInt64(out.stream, time) && out.stream.Read(id) && out.viewID.Read(out.stream));
    EXPECT_EQ(marker, NetKit::ID_TIMESTAMP);
    out.id = id;
    return out;
}

std::vector<Sent> StatesTo(const MemoryPeer& peer, const NetKit::SystemAddress& to, int id, const NetworkViewID* viewID = nullptr)
{
    std::vector<Sent> out;
    // The identifier stands behind the marker and eight bytes of time, at byte 9, so a message
    // needs at least ten bytes to be looked at. A null view ID means the states of all views.
    for (const Sent& s : peer.SentTo(to, NetKit::ID_TIMESTAMP))
        if (s.bytes.size() > 9 && s.bytes[9] == id && (viewID == nullptr || ParseState(s).viewID == *viewID))
            out.push_back(s);
    return out;
}

// One send pass of the manager: the clock moves past the send interval.
void NextPass(NetworkManager& manager, MemoryPeer& peer)
{
    // The list is emptied before the update, so afterwards it holds this pass alone. A step of 0.1
    // seconds is longer than the 1/15 second between passes at the default rate, which makes each
    // call run one pass.
    peer.sent.clear();
    gNow += 0.1;
    manager.NetworkUpdate();
}

NetKit::BitStream TransformState(int id, const NetworkViewID& viewID, const Vector3f& position)
{
    // Builds by hand what a peer would send for an observed transform. Position, rotation and
    // scale must be packed in this order, because the receiver reads them by position and not by
    // name.
    NetKit::BitStream s;
    s.Write(std::uint8_t(NetKit::ID_TIMESTAMP));
    WriteUInt64(s, 5000);
    s.Write(std::uint8_t(id));
    viewID.Write(s);
    // Against no baseline: every value goes with its change bit.
    std::vector<UInt8> values;
    // The packer also collects the values as a new baseline; it is dropped here, since just the
    // stream is needed.
    BitstreamPacker packer(s, &values, nullptr, 0, false);
    Vector3f p = position;
    Quaternionf r = Quaternionf::identity;
    Vector3f scale(1.0f, 1.0f, 1.0f);
    packer.Serialize(p, 0.0f);
    packer.Serialize(r, 0.0f);
    packer.Serialize(scale, 0.0f);
    return s;
}
} // namespace ManagerTest

TEST_F(NetworkManagerFixture, ServerSendsInitialStateThenChangesOnlyByTheViewsSynchronization)
{
    StartServer();
    struct Case
    {
        const char* name;
        int synchronization;
        bool sendsWhenStill;
        NetKit::PacketReliability updateReliability;
    };
    const Case cases[] = {
        { "reliable delta", NetworkView::kReliableDeltaCompressed, false, NetKit::RELIABLE_ORDERED },
        { "unreliable", NetworkView::kUnreliableBruteForce, true, NetKit::UNRELIABLE_SEQUENCED },
        { "off", NetworkView::kNoStateSynch, false, NetKit::RELIABLE_ORDERED },
    };
    Join(kPlayerA);
    // Every case gets a view ID of its own. The objects of earlier cases still exist, so the
    // messages are filtered by ID to keep the cases apart.
    UInt32 next = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject* go = CreateGameObjectWithComponents("Synced", { "Transform", "NetworkView" });
        NetworkView& view = *go->QueryComponent<NetworkView>();
        view.SetStateSynchronization(c.synchronization);
        view.AddToManager();
        view.SetViewID(NetworkViewID::Scene(0, next++));
        Transform& transform = *go->QueryComponent<Transform>();
        transform.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        NextPass(*m_Manager, *m_Peer);
        const NetworkViewID id = view.GetViewID();

        const std::vector<Sent> initial = StatesTo(*m_Peer, kPlayerA, ID_STATE_INITIAL, &id);
        // With synchronisation off not even the initial state goes out, so the rest of the case,
        // which needs a first message, is skipped.
        if (c.synchronization == NetworkView::kNoStateSynch)
        {
            EXPECT_TRUE(initial.empty());
            continue;
        }
        // The first message to a player is the whole state, always reliable.
        ASSERT_EQ(initial.size(), 1u);
        EXPECT_EQ(initial[0].reliability, NetKit::RELIABLE_ORDERED);
        EXPECT_EQ(ParseState(initial[0]).viewID, view.GetViewID());
        // The bit under A's initial-state index, 0, records that the whole state has been sent.
        // From then on the view sends updates to A.
        EXPECT_TRUE(view.GetInitState(0));

        // Nothing moved since the last pass. Delta compression then has nothing to say and stays
        // silent, while the unreliable mode sends its values anyway, since an earlier message may
        // have been lost.
        NextPass(*m_Manager, *m_Peer);
        const std::vector<Sent> still = StatesTo(*m_Peer, kPlayerA, ID_STATE_UPDATE, &id);
        EXPECT_EQ(still.size(), c.sendsWhenStill ? 1u : 0u);

        transform.SetLocalPosition(Vector3f(1.5f, 2.0f, 3.0f));
        NextPass(*m_Manager, *m_Peer);
        const std::vector<Sent> moved = StatesTo(*m_Peer, kPlayerA, ID_STATE_UPDATE, &id);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].reliability, c.updateReliability);
        // The change goes out as an update and not as a second initial state.
        EXPECT_TRUE(StatesTo(*m_Peer, kPlayerA, ID_STATE_INITIAL, &id).empty());

        // Out of scope: nothing goes to the player.
        view.SetScope(0, false);
        // The transform moves again, so there is a change to send; the silence that follows can
        // only come from the scope.
        transform.SetLocalPosition(Vector3f(9.0f, 2.0f, 3.0f));
        NextPass(*m_Manager, *m_Peer);
        EXPECT_TRUE(StatesTo(*m_Peer, kPlayerA, ID_STATE_UPDATE, &id).empty());
        view.SetScope(0, true);
        // This view is turned off for the cases that follow, as its object lives on until
        // TearDown.
        view.SetStateSynchronization(NetworkView::kNoStateSynch);
        view.AddToManager();
    }
}

// Deltas are written against the last state sent and read against the last state received. If the
// two ever differ, each later delta is applied to the wrong values, so the test compares them
// after every pass, also after those that sent nothing.
TEST_F(NetworkManagerFixture, DeltaStateKeepsSenderAndReceiverBaselinesEqualOverManyPasses)
{
    StartServer();
    Join(kPlayerA);
    Quarn::GameObject* go = CreateGameObjectWithComponents("Sender", { "Transform", "NetworkView" });
    NetworkView& sender = *go->QueryComponent<NetworkView>();
    sender.AddToManager();
    sender.SetViewID(NetworkViewID::Scene(0, 1));
    Quarn::GameObject* mirror = CreateGameObjectWithComponents("Receiver", { "Transform", "NetworkView" });
    NetworkView& receiver = *mirror->QueryComponent<NetworkView>();
    // The receiver has another ID and is not reached through the manager: the test passes the sent
    // messages straight to its Unpack, so one manager is enough for both ends.
    receiver.SetViewID(NetworkViewID::Scene(0, 2));
    Transform& moved = *go->QueryComponent<Transform>();
    Transform& copy = *mirror->QueryComponent<Transform>();

    // x creeps below the threshold each frame; y jumps now and then.
    float x = 0.0f;
    // One step is 0.000004 and the threshold 0.00001, so x needs three steps, 0.000012, before it
    // goes out. Over 300 frames that makes about 100 messages, hence the limits at the end: more
    // than 50 for x and fewer than 300 in all.
    int messages = 0;
    int creepSends = 0;
    float lastSentX = 0.0f;
    for (int frame = 0; frame < 300; ++frame)
    {
        x += 0.000004f;
        // y jumps to the frame number in frames 0, 37, 74 and so on and otherwise keeps its value,
        // so some messages carry y and many do not.
        const float y = (frame % 37 == 0) ? static_cast<float>(frame) : moved.GetLocalPosition().y;
        moved.SetLocalPosition(Vector3f(x, y, 0.0f));
        NextPass(*m_Manager, *m_Peer);
        for (const Sent& s : m_Peer->SentTo(kPlayerA, NetKit::ID_TIMESTAMP))
        {
            SentState state = ParseState(s);
            if (state.viewID != sender.GetViewID())
                continue;
            NetworkMessageInfo info{ 5.0, 0, state.viewID };
            receiver.Unpack(state.stream, info, state.id);
            ++messages;
        }
        // A value held back for being below the threshold must not enter the sender's baseline. If
        // it did, each small step would be compared with the step before, and the creeping x would
        // never be sent.
        ASSERT_EQ(receiver.GetLastReceivedState(), sender.GetLastSentState()) << "frame " << frame;
        // The first frame carries the initial state, which gives the value that the first creep is
        // measured from.
        if (frame == 0)
            lastSentX = copy.GetLocalPosition().x;
        if (frame > 0 && copy.GetLocalPosition().x != lastSentX)
        {
            // A creeping value goes out once it has moved by the threshold.
            EXPECT_GE(copy.GetLocalPosition().x - lastSentX, 0.00001f) << "frame " << frame;
            lastSentX = copy.GetLocalPosition().x;
            ++creepSends;
        }
        // y jumps by far more than the threshold, so unlike x it must arrive at once and exactly.
        EXPECT_EQ(copy.GetLocalPosition().y, moved.GetLocalPosition().y);
    }
    EXPECT_GT(creepSends, 50);
    EXPECT_LT(messages, 300);
}

TEST_F(NetworkManagerFixture, StateIsTakenOnlyFromWhoMayMoveTheView)
{
    // Server: a player's view is moved by that player only.
    StartServer();
    Join(kPlayerA);
    Join(kPlayerB);
    NetworkView& ofA = MakeView(NetworkViewID::Allocated(10)); // batch 0: player 1 (A)
    ofA.AddToManager();
    NetworkView& ofServer = MakeView(NetworkViewID::Scene(0, 3));
    ofServer.AddToManager();
    struct Case
    {
        const char* name;
        NetworkView* view;
        NetKit::SystemAddress from;
        int id;
        bool applied;
        const char* log;
    };
    // The two refused states come from different players. That matters for the log, as a fault of
    // one kind is named once for each sender.
    const Case serverCases[] = {
        { "owner's initial state", &ofA, kPlayerA, ID_STATE_INITIAL, true, nullptr },
        { "owner's update", &ofA, kPlayerA, ID_STATE_UPDATE, true, nullptr },
        { "another player's update", &ofA, kPlayerB, ID_STATE_UPDATE, false, "which does not own it" },
        { "a player moving the server's view", &ofServer, kPlayerA, ID_STATE_INITIAL, false, "which does not own it" },
    };
    float x = 1.0f;
    for (const Case& c : serverCases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const Vector3f before = c.view->QueryComponent<Transform>()->GetLocalPosition();
        // Each case sends a position not used before, so a state taken by mistake cannot look like
        // the one that was there already.
        x += 1.0f;
        m_Peer->Inject(TransformState(c.id, c.view->GetViewID(), Vector3f(x, 0.0f, 0.0f)), c.from);
        m_Manager->NetworkUpdate();
        const Vector3f after = c.view->QueryComponent<Transform>()->GetLocalPosition();
        EXPECT_EQ(after.x, c.applied ? x : before.x);
        if (c.log != nullptr)
        {
            EXPECT_TRUE(AnyContains(log.Take(), c.log));
        }
    }
}

TEST_F(NetworkManagerFixture, ClientTakesStateFromTheServerForViewsItDoesNotOwn)
{
    m_Peer->Startup(1, 0, 0, 0);
    StartConnecting();
    // The client becomes player 1 with batches 3 and 4, the IDs 150 to 249, so the view 160 below
    // is its own and the scene view is the server's.
    m_Peer->Inject(ClientInit(0, 1, 50, 2, { 3, 4 }), kServerAddress);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Manager->GetPeerType(), kClient);
    NetworkView& remote = MakeView(NetworkViewID::Scene(0, 3));
    remote.AddToManager();
    NetworkView& own = MakeView(NetworkViewID::Allocated(160));
    own.AddToManager();
    // A zero address means that no owner is known. The last case and the send pass at the end need
    // the view to have found its owner, so the test stops here if it has not.
    ASSERT_NE(own.GetOwnerAddress().binaryAddress, 0u);
    struct Case
    {
        const char* name;
        NetworkView* view;
        NetKit::SystemAddress from;
        int id;
        bool applied;
        const char* log;
    };
    // The order counts for the first three: an update is refused until an initial state has
    // arrived, because it holds changes to a state that the view does not have yet. The fourth is
    // dropped since B is not the server; its null text means that the log is not checked.
    const Case cases[] = {
        { "update before any initial state", &remote, kServerAddress, ID_STATE_UPDATE, false, "no initial state has ever been sent" },
        { "initial state", &remote, kServerAddress, ID_STATE_INITIAL, true, nullptr },
        { "update", &remote, kServerAddress, ID_STATE_UPDATE, true, nullptr },
        { "from someone else", &remote, kPlayerB, ID_STATE_UPDATE, false, nullptr },
        { "for its own view", &own, kServerAddress, ID_STATE_INITIAL, false, "this players owns" },
    };
    float x = 1.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const Vector3f before = c.view->QueryComponent<Transform>()->GetLocalPosition();
        x += 1.0f;
        m_Peer->Inject(TransformState(c.id, c.view->GetViewID(), Vector3f(x, 0.0f, 0.0f)), c.from);
        m_Manager->NetworkUpdate();
        EXPECT_EQ(c.view->QueryComponent<Transform>()->GetLocalPosition().x, c.applied ? x : before.x);
        if (c.log != nullptr)
        {
            EXPECT_TRUE(AnyContains(log.Take(), c.log));
        }
    }

    // A client sends state of the views it owns, to the server only.
    m_Peer->sent.clear();
    // The clock stood still during the cases, so this step makes the first pass due since the
    // views were made. It sends the client's own view whole and leaves the server's view out.
    gNow += 1.0;
    m_Manager->NetworkUpdate();
    const std::vector<Sent> sent = StatesTo(*m_Peer, kServerAddress, ID_STATE_INITIAL);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ParseState(sent[0]).viewID, own.GetViewID());
}

TEST_F(NetworkManagerFixture, TruncatedStateLeavesTheViewAndItsBaselineAlone)
{
    StartServer();
    Join(kPlayerA);
    NetworkView& view = MakeView(NetworkViewID::Allocated(10));
    view.AddToManager();
    // A complete state first, so that there is a position, 4, and a baseline for the broken update
    // to spoil.
    m_Peer->Inject(TransformState(ID_STATE_INITIAL, view.GetViewID(), Vector3f(4.0f, 0.0f, 0.0f)), kPlayerA);
    m_Manager->NetworkUpdate();
    const std::vector<UInt8> baseline = view.GetLastReceivedState();
    ASSERT_FALSE(baseline.empty());
    NetKit::BitStream full = TransformState(ID_STATE_UPDATE, view.GetViewID(), Vector3f(8.0f, 0.0f, 0.0f));
    LogCapture log;
    // Twenty bytes reach past the view ID but end among the values. Some values can be read before
    // the end shows, so the message must be read to the end before a value is applied or the
    // baseline replaced; a half-taken update would leave later deltas without their right base.
    m_Peer->Inject(std::vector<std::uint8_t>(full.GetData(), full.GetData() + 20), kPlayerA);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(view.QueryComponent<Transform>()->GetLocalPosition().x, 4.0f);
    EXPECT_EQ(view.GetLastReceivedState(), baseline);
    EXPECT_TRUE(AnyContains(log.Take(), "Dropped a truncated state update"));
}

TEST(ViewIDAllocatorTest, OwnersFollowFromBatches)
{
    // Batches are numbered in the order they are given, and an ID's batch is the ID divided by 50.
    // 120 falls in the third batch, number 2, so it has no owner until the third call gives that
    // batch to player 3.
    ViewIDAllocator server;
    server.Initialize(50, 100, 0, 0);
    server.AllocateBatch(1);
    server.AllocateBatch(1);
    EXPECT_EQ(server.FindOwner(NetworkViewID::Allocated(120)), -1) << "only two batches";
    server.AllocateBatch(3);
    EXPECT_EQ(server.FindOwner(NetworkViewID::Allocated(120)), 3);
    EXPECT_EQ(server.FindOwner(NetworkViewID::Allocated(49)), 1);
    // A scene ID is the server's whatever its number: 120 here is not looked up in the batches.
    EXPECT_EQ(server.FindOwner(NetworkViewID::Scene(2, 120)), 0);

    // The client's allocator knows just the batches fed to it, 3 and 4. 170 / 50 = 3 is its own;
    // an ID outside them is taken as the server's, even if another player holds it.
    ViewIDAllocator client;
    client.Initialize(50, 100, 0, 2);
    client.FeedAvailableBatch(3);
    client.FeedAvailableBatch(4);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(170)), 2);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(20)), 0);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Scene(0, 170)), 0);
}

namespace ManagerTest
{
// Sent by the payload helper unless a test asks for another GUID, so the prefab has to be
// registered under this one.
const GUID kPrefabGUID = { { 1, 2, 3, 4 } };

NetKit::BitStream InstantiatePayload(std::vector<NetworkViewID> ids, int component = 255, GUID guid = kPrefabGUID,
                                     std::uint32_t group = 0)
{
    NetworkInstantiatePayload fields;
    fields.group = group;
    fields.guid = guid;
    // 255 means that the game object itself was instantiated; a smaller number is the place of a
    // component on it, whose game object is then cloned.
    fields.componentIndex = static_cast<UInt8>(component);
    fields.position = Vector3f(1, 2, 3);
    // A turn of 90 degrees about y, as sine and cosine of 45 degrees are both 0.7071. It differs
    // from the identity, so a rotation that is lost on the way shows.
    fields.rotation = Quaternionf(0, 0.70710677f, 0, 0.70710677f);
    fields.viewIDs = std::move(ids);
    NetKit::BitStream s;
    WriteNetworkInstantiate(s, fields);
    return s;
}

NetKit::BitStream ViewIDPayload(const NetworkViewID& id)
{
    NetKit::BitStream s;
    id.Write(s);
    return s;
}

class InstantiateFixture : public NetworkManagerFixture
{
protected:
    // A root with a view, two children with one view each: three views in
    // hierarchy order root, first, second.
    void MakePrefab()
    {
        Quarn::GameObject* root = CreateGameObjectWithComponents("Crate", { "Transform", "NetworkView" });
        Quarn::GameObject* first = CreateGameObjectWithComponents("First", { "Transform", "NetworkView" });
        Quarn::GameObject* second = CreateGameObjectWithComponents("Second", { "Transform", "NetworkView" });
        // The order of these two calls is the order of the children, and with it the order in
        // which view IDs are given out.
        first->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
        second->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
        m_Manager->SetAssetToPrefab(kPrefabGUID, root);
    }
    NetworkView* Find(const NetworkViewID& id)
    {
        // A failed lookup writes a line, and the tests also look for views that must not exist.
        // The capture takes that line, so it does not end up in the test's own output.
        LogCapture quiet;
        return m_Manager->ViewIDToNetworkView(id);
    }
};
} // namespace ManagerTest

TEST_F(InstantiateFixture, InstantiationClonesThePrefabAndNumbersItsViewsInHierarchyOrder)
{
    MakePrefab();
    StartServer();
    Join(kPlayerA); // batches 0 and 1: ids 0 to 99
    struct Case
    {
        const char* name;
        std::vector<NetworkViewID> ids;
        int component;
        GUID guid;
        const char* clone;  // the first view's game object; null: nothing made
        const char* logged; // null: no error
        bool relayed;       // passed on and buffered, even when nothing was made here
    };
    const NetworkViewID a = NetworkViewID::Allocated(10), b = NetworkViewID::Allocated(11), c = NetworkViewID::Allocated(12);
    // A holds the IDs 0 to 99, and each case uses new ones, so a lookup cannot find the clone of
    // an earlier case. The root has two components, which makes index 1 the last valid one and 2
    // out of bounds. In the case with 60 and 160 a single foreign ID refuses the whole call.
    const Case cases[] = {
        { "three views, three IDs", { a, b, c }, 255, kPrefabGUID, "Crate(Clone)", nullptr, true },
        { "a component clones its game object", { NetworkViewID::Allocated(20), NetworkViewID::Allocated(21), NetworkViewID::Allocated(22) },
          1, kPrefabGUID, "Crate(Clone)", nullptr, true },
        { "two IDs for three views", { NetworkViewID::Allocated(30), NetworkViewID::Allocated(31) }, 255, kPrefabGUID, "Crate(Clone)",
          "Network.Instantiate received non-matching number of view id's as contained in prefab", true },
        { "unknown asset", { NetworkViewID::Allocated(40) }, 255, GUID{ { 9, 9, 9, 9 } }, nullptr,
          "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project", true },
        { "component index out of bounds", { NetworkViewID::Allocated(50) }, 2, kPrefabGUID, nullptr,
          "Network.Instantiate component index is out of bounds.", true },
        { "view IDs of another player", { NetworkViewID::Allocated(60), NetworkViewID::Allocated(160) }, 255, kPrefabGUID, nullptr,
          "is not its own", false },
        // The same fault from the same player was named just before: once is enough.
        { "a scene ID is the server's", { NetworkViewID::Scene(0, 70) }, 255, kPrefabGUID, nullptr, nullptr, false },
    };
    // Counts the calls that should be stored so far. A call that fails on the server for lack of
    // the asset is stored as well, because another player may have that asset.
    std::size_t buffered = 0;
    for (const Case& c : cases)
    {
        m_Peer->sent.clear();
        LogCapture log;
        m_Peer->Inject(RPCPacket("__RPCNetworkInstantiate", InstantiatePayload(c.ids, c.component, c.guid), 555), kPlayerA);
        m_Manager->NetworkUpdate();
        // The lines are taken before Find is called, so they hold what the packet caused and
        // nothing from the lookup.
        const std::vector<std::string> lines = log.Take();
        NetworkView* view = Find(c.ids[0]);
        if (c.relayed)
            ++buffered;
        EXPECT_EQ(m_Manager->GetBufferedRPCs().size(), buffered) << c.name;
        if (c.clone == nullptr)
        {
            EXPECT_EQ(view, nullptr) << c.name;
        }
        else
        {
            ASSERT_NE(view, nullptr) << c.name;
            EXPECT_STREQ(view->GetGameObject().GetName(), c.clone) << c.name;
            Transform& root = *view->GetGameObject().QueryComponent<Transform>();
            EXPECT_EQ(root.GetPosition(), Vector3f(1, 2, 3)) << c.name;
            EXPECT_NEAR(root.GetRotation().y, 0.70710677f, 1e-5f) << c.name;
            // The children in order: the second ID on the first child.
            ASSERT_EQ(root.GetChildrenCount(), 2) << c.name;
            EXPECT_EQ(root.GetChild(0)->GetGameObject().QueryComponent<NetworkView>()->GetViewID(), c.ids[1]) << c.name;
            const NetworkViewID third = root.GetChild(1)->GetGameObject().QueryComponent<NetworkView>()->GetViewID();
            // If the message held too few IDs, the views left over stay unassigned instead of
            // repeating one that has been used.
            EXPECT_EQ(third, c.ids.size() > 2 ? c.ids[2] : NetworkViewID()) << c.name;
        }
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(AnyContains(lines, c.logged)) << c.name;
        }
        else
        {
            EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
        }
    }
    EXPECT_EQ(m_Manager->GetBufferedRPCs()[0].player, 1);
    EXPECT_EQ(m_Manager->GetBufferedRPCs()[0].name, "__RPCNetworkInstantiate");

    // Relayed to the other players, and replayed to a later one.
    m_Peer->sent.clear();
    Join(kPlayerB);
    const std::vector<Sent> replay = m_Peer->SentTo(kPlayerB, NetKit::ID_RPC);
    // B joins late and is sent the five stored calls; the two refused ones are not among them.
    ASSERT_EQ(replay.size(), buffered);
    EXPECT_EQ(ParseRPC(replay[0].bytes).name, "__RPCNetworkInstantiate");
    m_Peer->sent.clear();
    m_Peer->Inject(RPCPacket("__RPCNetworkInstantiate", InstantiatePayload({ NetworkViewID::Allocated(80), NetworkViewID::Allocated(81),
                                                                             NetworkViewID::Allocated(82) }),
                             556),
                   kPlayerA);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Peer->SentTo(kPlayerB, NetKit::ID_RPC).size(), 1u);
    // The live call reaches B with the sender's own time, 556, and does not come back to A.
    EXPECT_EQ(ParseRPC(m_Peer->SentTo(kPlayerB, NetKit::ID_RPC)[0].bytes).time, 556u);
    EXPECT_TRUE(m_Peer->SentTo(kPlayerA, NetKit::ID_RPC).empty());
}

TEST_F(InstantiateFixture, InstantiationPayloadsThatCannotBeHeldAreRefused)
{
    MakePrefab();
    StartServer();
    Join(kPlayerA);
    // A count far beyond the bits present must size nothing.
    NetKit::BitStream huge = InstantiatePayload({});
    NetKit::BitStream forged;
    {
        NetworkInstantiatePayload fields;
        fields.guid = kPrefabGUID;
        // The fields are packed one by one, in the order of a real payload, because
        // WriteNetworkInstantiate would write the true number of IDs. This way the count can say
        // 0xFFFFFFFF with one ID behind it.
        BitstreamPacker packer(forged, false);
        UInt32 group = 0;
        packer.Serialize(group);
        for (UInt32 word : fields.guid.data)
            packer.Serialize(word);
        char component = char(255);
        packer.Serialize(component);
        packer.Serialize(fields.position, -1.0f);
        packer.Serialize(fields.rotation, -1.0f);
        UInt32 count = 0xFFFFFFFFu;
        packer.Serialize(count);
        NetworkViewID id = NetworkViewID::Allocated(1);
        packer.Serialize(id);
    }
    // A payload without IDs ends with its count. Taking the last eight bits away leaves too few
    // bits for it, so this one fails at the count and the other one at the IDs.
    const std::size_t full = huge.GetNumberOfBitsUsed();
    NetKit::BitStream truncated(huge.GetData(), (full - 8) / 8, full - 8);
    for (const NetKit::BitStream* payload : { &forged, &truncated })
    {
        LogCapture log;
        m_Peer->Inject(RPCPacket("__RPCNetworkInstantiate", *payload, 1), kPlayerA);
        m_Manager->NetworkUpdate();
        EXPECT_TRUE(AnyContains(log.Take(), "Dropped a Network.Instantiate"));
        // A payload that cannot be read must not be stored either, or it would be sent to each
        // player who joins later.
        EXPECT_TRUE(m_Manager->GetBufferedRPCs().empty());
    }
}

TEST_F(InstantiateFixture, DestroysAreTakenOnlyFromTheOwnerAndReachTheOthers)
{
    StartServer();
    Join(kPlayerA); // ids 0 to 99
    Join(kPlayerB); // ids 100 to 199
    // The instance ID is kept and not a pointer, because the object may be deleted below. Looking
    // the ID up then gives null, where a pointer would be left dangling.
    const int own = MakeView(NetworkViewID::Allocated(5)).GetGameObject().GetInstanceID();
    const int others = MakeView(NetworkViewID::Allocated(120)).GetGameObject().GetInstanceID();
    struct Case
    {
        const char* name;
        NetworkViewID id;
        int gameObject;
        bool taken;
        const char* logged;
    };
    // The last case is taken although the server has no such view: A owns the ID, so the call
    // still goes to B, who may have the object.
    const Case cases[] = {
        { "another player's view", NetworkViewID::Allocated(120), others, false, "which does not own it" },
        // Named once for the same player, in the case before.
        { "the server's scene view", NetworkViewID::Scene(0, 1), 0, false, nullptr },
        { "its own view", NetworkViewID::Allocated(5), own, true, nullptr },
        { "its own, unknown view", NetworkViewID::Allocated(6), 0, true,
          "Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 6' could not be located." },
    };
    for (const Case& c : cases)
    {
        m_Peer->sent.clear();
        LogCapture log;
        m_Peer->Inject(RPCPacket("__RPCNetworkDestroy", ViewIDPayload(c.id), 9), kPlayerA);
        m_Manager->NetworkUpdate();
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(m_Peer->SentTo(kPlayerB, NetKit::ID_RPC).size(), c.taken ? 1u : 0u) << c.name;
        EXPECT_TRUE(m_Peer->SentTo(kPlayerA, NetKit::ID_RPC).empty()) << c.name;
        if (c.gameObject != 0)
        {
            // For objects that are checked, being gone must agree with the call being taken, so
            // this also covers the refused case, where B's object has to survive.
            EXPECT_EQ(Object::IDToPointer(c.gameObject) == nullptr, c.taken) << c.name;
        }
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(AnyContains(lines, c.logged)) << c.name;
        }
        if (c.taken)
        {
            // The packet came in with the time 9, but the copy for B has no stamp, and ParseRPC
            // leaves the time at 0 for that.
            EXPECT_EQ(ParseRPC(m_Peer->SentTo(kPlayerB, NetKit::ID_RPC)[0].bytes).time, 0u) << c.name << ": no timestamp";
        }
    }
    EXPECT_TRUE(m_Manager->GetBufferedRPCs().empty());
}

TEST_F(InstantiateFixture, ClientsTakeDestroysAndBatchesFromTheServer)
{
    StartConnecting();
    m_Peer->Inject(ClientInit(0, 1, 50, 2, { 0, 1 }), kServerAddress);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Manager->GetPeerType(), kClient);
    const int serverView = MakeView(NetworkViewID::Scene(0, 3)).GetGameObject().GetInstanceID();
    // The server may destroy this view on the client: it owns the scene views.
    m_Peer->Inject(RPCPacket("__RPCNetworkDestroy", ViewIDPayload(NetworkViewID::Scene(0, 3)), 9), kServerAddress);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(Object::IDToPointer(serverView), nullptr);

    NetKit::BitStream batch;
    WriteUInt32(batch, 7);
    // Set by hand, as if the client had asked for one more batch. The answer has to bring the
    // count back to 0.
    m_Manager->GetViewIDAllocator().m_OutstandingRequests = 1;
    {
        LogCapture log;
        // A correct batch from the wrong sender. Taking it would make the client use IDs that the
        // server has never given it, so the number of its batches must stay at 2.
        m_Peer->Inject(RPCPacket("__RPCReceiveViewIDBatch", batch, 0), kPlayerB);
        m_Manager->NetworkUpdate();
        EXPECT_TRUE(AnyContains(log.Take(), "Failed receiving RPC batch index"));
        EXPECT_EQ(m_Manager->GetViewIDAllocator().GetOwnBatches().size(), 2u);
    }
    m_Peer->Inject(RPCPacket("__RPCReceiveViewIDBatch", batch, 0), kServerAddress);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Manager->GetViewIDAllocator().GetOwnBatches().size(), 3u);
    EXPECT_EQ(m_Manager->GetViewIDAllocator().GetOwnBatches()[2], 7u);
    EXPECT_EQ(m_Manager->GetViewIDAllocator().m_OutstandingRequests, 0);
    // Batch 7 covers 7 x 50 = 350 to 399, so 360 now belongs to this client, player 1.
    EXPECT_EQ(m_Manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(360)), 1);
}

TEST_F(InstantiateFixture, ServerHandsOutBatchesToPlayersItKnows)
{
    StartServer();
    Join(kPlayerA);
    m_Peer->sent.clear();
    m_Peer->Inject(RPCPacket("__RPCRequestViewIDBatch", NetKit::BitStream(), 0), kPlayerA);
    m_Manager->NetworkUpdate();
    const std::vector<Sent> answer = m_Peer->SentTo(kPlayerA, NetKit::ID_RPC);
    ASSERT_EQ(answer.size(), 1u);
    const ParsedRPC rpc = ParseRPC(answer[0].bytes);
    EXPECT_EQ(rpc.name, "__RPCReceiveViewIDBatch");
    NetKit::BitStream in(rpc.payload.data(), rpc.payload.size());
    UInt32 batch = 0;
    ASSERT_TRUE(ReadUInt32(in, batch));
    // Joining gave A the batches 0 and 1, so the next free one is 2, with the IDs 100 to 149. The
    // check on 120 below shows that the server has recorded the owner and not just sent the
    // number.
    EXPECT_EQ(batch, 2u);
    EXPECT_EQ(m_Manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(120)), 1);

    LogCapture log;
    m_Peer->Inject(RPCPacket("__RPCRequestViewIDBatch", NetKit::BitStream(), 0), kPlayerC);
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(AnyContains(log.Take(), "Dropped an RPC from 10.0.0.4:4003, which is not a player"));
    // Two batches from joining and one on request: the stranger's request must not use one up.
    EXPECT_EQ(m_Manager->GetViewIDAllocator().GetBatchOwners().size(), 3u);
}

TEST_F(NetworkManagerFixture, SceneViewIDsAreGivenOutsidePlayOnly)
{
    NetworkView& one = MakeView(NetworkViewID::Scene(0, 1));
    MakeView(NetworkViewID::Scene(0, 2));
    MakeView(NetworkViewID::Scene(0, 7));
    MakeView(NetworkViewID::Allocated(40));
    // The new ID is one above the highest scene ID, 7, and does not fill the gap at 3. The
    // allocated 40 is of the other kind and does not count.
    EXPECT_EQ(m_Manager->AllocateSceneViewID(), NetworkViewID::Scene(0, 8));

    struct Case
    {
        const char* name;
        NetworkViewID given, expected;
    };
    // An ID is kept when it is a scene ID above 0 that no other view has. In the remaining cases
    // the view gets a new one, which is 8 each time.
    const Case cases[] = {
        { "unassigned", NetworkViewID(), NetworkViewID::Scene(0, 8) },
        { "a free scene ID stays", NetworkViewID::Scene(0, 5), NetworkViewID::Scene(0, 5) },
        { "another view's ID", NetworkViewID::Scene(0, 2), NetworkViewID::Scene(0, 8) },
        { "scene ID 0", NetworkViewID::Scene(0, 0), NetworkViewID::Scene(0, 8) },
        { "an allocated ID", NetworkViewID::Allocated(3), NetworkViewID::Scene(0, 8) },
    };
    for (const Case& c : cases)
    {
        NetworkView& view = MakeView(NetworkViewID());
        view.SetViewID(c.given);
        // While playing, nothing changes.
        view.SetupSceneViewID();
        EXPECT_EQ(view.GetViewID(), c.given) << c.name;
        // Giving out scene IDs needs the world not to be playing. The flag is shared by all tests,
        // so it is set back right after the call.
        SetIsWorldPlaying(false);
        view.SetupSceneViewID();
        SetIsWorldPlaying(true);
        EXPECT_EQ(view.GetViewID(), c.expected) << c.name;
        // The view must be gone before the next case. If it kept ID 8, the next new ID would be 9.
        DestroyObjectImmediately(&view.GetGameObject());
    }
    // The view itself does not make its own ID taken.
    SetIsWorldPlaying(false);
    // The search for other users of an ID has to pass over the view itself, or a view would get a
    // new ID each time it is set up.
    one.SetupSceneViewID();
    SetIsWorldPlaying(true);
    EXPECT_EQ(one.GetViewID(), NetworkViewID::Scene(0, 1));
}

// An observed Animation: per state enabled, weight and time, so two states
// take 2 x (1 + 4 + 4) bytes of state; the receiver's states follow the
// sender's over 300 passes with equal baselines.
TEST_F(NetworkManagerFixture, AnimationStatesSynchroniseAsDeltas)
{
    StartServer();
    Join(kPlayerA);
    // Both objects get the same clips in the same order. The states are matched by position, so a
    // different order would put the time of Walk into Wave.
    auto makeAnimated = [](const char* name) {
        Quarn::GameObject* go = CreateGameObjectWithComponents(name, { "Transform", "Animation", "NetworkView" });
        Animation::Animations clips;
        for (const char* clipName : { "Walk", "Wave" })
        {
            AnimationClip* clip = NewObject<AnimationClip>();
            clip->SetName(clipName);
            clips.push_back(clip);
        }
        Animation& animation = *go->QueryComponent<Animation>();
        animation.SetClips(clips);
        NetworkView& view = *go->QueryComponent<NetworkView>();
        view.SetObserved(&animation);
        return go;
    };
    Quarn::GameObject* sent = makeAnimated("Sender");
    Quarn::GameObject* mirror = makeAnimated("Receiver");
    NetworkView& sender = *sent->QueryComponent<NetworkView>();
    sender.AddToManager();
    sender.SetViewID(NetworkViewID::Scene(0, 1));
    NetworkView& receiver = *mirror->QueryComponent<NetworkView>();
    receiver.SetViewID(NetworkViewID::Scene(0, 2));
    Animation& source = *sent->QueryComponent<Animation>();
    Animation& copy = *mirror->QueryComponent<Animation>();
    ASSERT_EQ(source.GetStateCount(), 2);

    for (int frame = 0; frame < 300; ++frame)
    {
        AnimationState& walk = *source.GetStateAtIndex(0);
        // The three values change at different rates: the time each frame, the weight every 25
        // frames and the enabled flag every 45. So there are passes with one change and passes
        // with several, and the deltas have to fit in all of them.
        walk.SetTime(frame * 0.05);
        walk.SetWeight(frame % 50 < 25 ? 1.0f : 0.5f);
        source.GetStateAtIndex(1)->SetEnabled(frame % 90 < 45);
        NextPass(*m_Manager, *m_Peer);
        for (const Sent& s : m_Peer->SentTo(kPlayerA, NetKit::ID_TIMESTAMP))
        {
            SentState state = ParseState(s);
            if (state.viewID != sender.GetViewID())
                continue;
            NetworkMessageInfo info{ 5.0, 0, state.viewID };
            receiver.Unpack(state.stream, info, state.id);
        }
        ASSERT_EQ(sender.GetLastSentState().size(), 18u) << "frame " << frame;
        ASSERT_EQ(receiver.GetLastReceivedState(), sender.GetLastSentState()) << "frame " << frame;
        EXPECT_EQ(copy.GetStateAtIndex(1)->IsEnabled(), source.GetStateAtIndex(1)->IsEnabled()) << "frame " << frame;
        EXPECT_EQ(copy.GetStateAtIndex(0)->GetWeight(), source.GetStateAtIndex(0)->GetWeight()) << "frame " << frame;
        // The time has four bytes in the state, so it is compared within a tolerance, whereas
        // weight and flag must arrive exactly.
        EXPECT_NEAR(copy.GetStateAtIndex(0)->GetTime(), source.GetStateAtIndex(0)->GetTime(), 1e-5) << "frame " << frame;
    }
}

namespace ManagerTest
{
std::vector<std::uint8_t> BytesOf(const NetKit::BitStream& s)
{
    return std::vector<std::uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}

// A message the proxy passes on from source: 135, the source, the message.
std::vector<std::uint8_t> RelayedBytes(const NetKit::SystemAddress& source, const std::vector<std::uint8_t>& message)
{
    NetKit::BitStream s;
    s.Write(std::uint8_t(ID_PROXY_MESSAGE));
    s.Write(source);
    s.WriteBytes(message.data(), message.size());
    return BytesOf(s);
}
} // namespace ManagerTest

TEST_F(NetworkManagerFixture, EveryPacketKindSentBadAThousandTimesGivesBoundedLinesAndItsFirstFaultShows)
{
    AddRemoteProcedureName("Hit");
    enum Role
    {
        kAsServer,
        kAsServerBehindTheProxy,
        kAsClient,
    };
    const NetKit::SystemAddress proxy = Address("10.0.0.8", 10746);
    const NetworkViewID serverView = NetworkViewID::Scene(0, 1);
    // The kit's own identifiers, which a peer's packet may never carry.
    std::vector<int> kitOwn = { 14, 15, 26, 28, 108 };
    // 14 stays at the front of the list, because the first packet sent takes the first entry and
    // the expected text names 14.
    for (int id = 17; id <= 23; ++id)
        kitOwn.push_back(id);
    for (int id = 69; id <= 80; ++id)
        kitOwn.push_back(id);
    // A view ID and mode 3, which needs a flag bit behind it, and then nothing.
    NetKit::BitStream noFlag;
    serverView.Write(noFlag);
    const std::uint8_t three = 3;
    noFlag.WriteBits(&three, 3);
    NetworkInstantiatePayload foreign;
    // 400 / 50 = 8 is a batch that has not been given out in this test, so the ID cannot be the
    // sender's.
    foreign.viewIDs = { NetworkViewID::Allocated(400) };
    NetKit::BitStream foreignIDs, batch;
    WriteNetworkInstantiate(foreignIDs, foreign);
    batch.Write(std::uint32_t(3));
    const auto rpc = [](const char* name, const NetKit::BitStream& payload) { return BytesOf(RPCPacket(name, payload, 1)); };
    const auto destroy = [](const NetworkViewID& id) {
        NetKit::BitStream s;
        id.Write(s);
        return s;
    };
    // Makes the packet from its number. Cases with ever new names or view IDs show that a fault is
    // remembered by its kind and sender; if the name or ID counted, each of the thousand packets
    // would bring its own line.
    typedef std::function<std::vector<std::uint8_t>(int)> Make;
    const auto same = [](std::vector<std::uint8_t> bytes) -> Make { return [bytes](int) { return bytes; }; };
    struct Case
    {
        const char* name;
        Role role;
        Make packet; // the i-th of the thousand
        bool kitEvent; // raised by the kit for the sender, not the sender's own packet
        const char* firstFault;
    };
    // Each text is the fault of packet 0, such as Missing0 or SceneID 100, so the first one must
    // be the one that is written. In the cut relayed message the source's address is incomplete
    // and no identifier can be read, which is reported as -1.
    const Case cases[] = {
        { "an empty packet", kAsServer, same({}), false, "Dropped an empty packet from 10.0.0.2:4001" },
        { "a cut timestamp", kAsServer, same(Bytes({ 27, 1 })), false, "Unhandled message 27 from 10.0.0.2:4001" },
        { "an identifier nobody handles", kAsServer, same(Bytes({ 250, 1 })), false, "Unhandled message 250 from 10.0.0.2:4001" },
        { "the kit's own messages, one after another", kAsServer,
          [&](int i) { return Bytes({ kitOwn[static_cast<std::size_t>(i) % kitOwn.size()] }); }, false,
          "Dropped a packet from 10.0.0.2:4001 carrying the kit's own message 14" },
        { "a malformed RPC", kAsServer, same(Bytes({ NetKit::ID_RPC, 0 })), false, "Malformed RPC packet (from 10.0.0.2:4001)" },
        { "RPCs to ever new unregistered names", kAsServer,
          [&](int i) { return rpc(("Missing" + std::to_string(i)).c_str(), RPCPayload(serverView, 0, 0, 0, 1)); }, false,
          "Unregistered RPC function Missing0 (from 10.0.0.2:4001)" },
        { "an RPC whose view cannot be read", kAsServer, same(rpc("Hit", NetKit::BitStream())), false,
          "Dropped RPC 'Hit' from 10.0.0.2:4001: its view ID or mode could not be read" },
        { "an RPC without its target flag", kAsServer, same(rpc("Hit", noFlag)), false, "its target flag could not be read" },
        { "RPCs to ever new views that do not exist", kAsServer,
          [&](int i) { return rpc("Hit", RPCPayload(NetworkViewID::Scene(0, 100 + static_cast<UInt32>(i)), 0, 0, 0, 1)); }, false,
          "Could't invoke RPC function 'Hit' because the networkView 'SceneID: 100 Level Prefix: 0' doesn't exist" },
        { "an RPC for a player not connected", kAsServer, same(rpc("Hit", RPCPayload(serverView, 3, 1, 77, 1))), false,
          "Couldn't relay RPC call 'Hit' because the player 77 is not connected" },
        { "an RPC no script of the view has", kAsServer, same(rpc("Hit", RPCPayload(serverView, 0, 0, 0, 1))), false,
          "RPC call failed because the function 'Hit' does not exist in any script attached to'Viewed'" },
        { "a cut instantiation", kAsServer, same(rpc("__RPCNetworkInstantiate", NetKit::BitStream())), false,
          "Dropped a Network.Instantiate from 10.0.0.2:4001: its payload is short" },
        { "an instantiation under view IDs not its own", kAsServer, same(rpc("__RPCNetworkInstantiate", foreignIDs)), false,
          "view ID 'AllocatedID: 400' is not its own" },
        { "a view ID batch sent to the server", kAsServer, same(rpc("__RPCReceiveViewIDBatch", batch)), false,
          "Failed receiving RPC batch index" },
        { "a destroy without a view ID", kAsServer, same(rpc("__RPCNetworkDestroy", NetKit::BitStream())), false,
          "Dropped a Network.Destroy from 10.0.0.2:4001 without a view ID" },
        { "destroys of ever new views it does not own", kAsServer,
          [&](int i) { return rpc("__RPCNetworkDestroy", destroy(NetworkViewID::Scene(0, 1 + static_cast<UInt32>(i)))); }, false,
          "Dropped a Network.Destroy of view 'SceneID: 1 Level Prefix: 0' from 10.0.0.2:4001, which does not own it" },
        { "a state update without a view ID", kAsServer, same(Bytes({ ID_STATE_UPDATE })), false,
          "Dropped a state update without a view ID from 10.0.0.2:4001" },
        { "state updates for ever new views that do not exist", kAsServer,
          [&](int i) { return BytesOf(TransformState(ID_STATE_UPDATE, NetworkViewID::Scene(0, 100 + static_cast<UInt32>(i)), Vector3f(1, 0, 0))); },
          false, "Received state update for view id' SceneID: 100 Level Prefix: 0' but the NetworkView doesn't exist" },
        { "state for the server's own view", kAsServer, same(BytesOf(TransformState(ID_STATE_INITIAL, serverView, Vector3f(1, 0, 0)))), false,
          "which does not own it" },
        { "an initialization sent to a server", kAsServer, same(BytesOf(ClientInit(0, 1, 50, 2, { 0, 1 }))), false,
          "Unhandled message 129 from 10.0.0.2:4001" },
        { "a cut remove command", kAsServer, same(Bytes({ ID_REMOVE_RPCS, 1 })), false, "Dropped a malformed remove RPCs command from" },
        { "a remove command for another player's calls", kAsServer, same(RemoveRPCsCommand(2)), false, "for player 2's calls" },
        { "a repeated initialization request", kAsServer, same(BytesOf(RequestInit())), false,
          "Dropped a repeated initialization request from 10.0.0.2:4001, which is player 1 already" },
        { "relayed messages from a player", kAsServer, same(RelayedBytes(kPlayerB, Bytes({ 250 }))), false, "Unhandled message 135 from" },
        { "a relay service reply from a player", kAsServer, same(Bytes({ ID_PROXY_INIT_SERVER, 0, 0, 0, 1, 0, 9 })), false,
          "Unhandled message 136 from" },
        { "master server answers from a player", kAsServer, [](int i) { return Bytes({ 200 + i % 3, 0 }); }, false,
          "Unhandled message 200 from" },
        { "pongs nobody waits for", kAsServer, same(Bytes({ NetKit::ID_PONG, 0, 0, 0, 0, 0, 0, 0, 0 })), true,
          "Received pong from 10.0.0.2:4001" },
        { "datagrams nobody waits for", kAsServer, same(Bytes({ NetKit::ID_DATAGRAM, 1 })), true,
          "Dropped a datagram from 10.0.0.2:4001" },
        { "relayed malformed RPCs", kAsServerBehindTheProxy, same(RelayedBytes(kPlayerA, Bytes({ NetKit::ID_RPC, 0 }))), false,
          "Error receiving proxy RPC: Malformed RPC packet" },
        { "relayed messages nobody handles", kAsServerBehindTheProxy, same(RelayedBytes(kPlayerA, Bytes({ 250 }))), false,
          "Unhandled relayed message 250 from 10.0.0.2:4001" },
        { "a cut relayed message", kAsServerBehindTheProxy, same(Bytes({ ID_PROXY_MESSAGE, 1 })), false,
          "Unhandled relayed message -1 from 10.0.0.8:10746" },
        { "a second initialization", kAsClient, same(BytesOf(ClientInit(0, 1, 50, 2, { 0, 1 }))), false,
          "Unhandled message 129 from 10.0.0.1:25000" },
        { "state for the client's own view", kAsClient,
          same(BytesOf(TransformState(ID_STATE_INITIAL, NetworkViewID::Allocated(160), Vector3f(1, 0, 0)))), false,
          "State update for an object this players owns has been received." },
        { "updates before any initial state", kAsClient,
          same(BytesOf(TransformState(ID_STATE_UPDATE, NetworkViewID::Scene(0, 3), Vector3f(1, 0, 0)))), false,
          "no initial state has ever been sent" },
        { "incoming connections at a client", kAsClient, same(Bytes({ NetKit::ID_NEW_INCOMING_CONNECTION })), true,
          "New incoming connection but not a server." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fault is named once per connection, so without a new manager a case could stay silent
        // because of an earlier one.
        TearDown();
        SetUp();
        NetKit::SystemAddress from = kPlayerA;
        if (c.role == kAsClient)
        {
            m_Peer->Startup(1, 0, 0, 0);
            StartConnecting();
            m_Peer->Inject(ClientInit(0, 1, 50, 2, { 3, 4 }), kServerAddress);
            m_Manager->NetworkUpdate();
            ASSERT_EQ(m_Manager->GetPeerType(), kClient);
            MakeView(NetworkViewID::Scene(0, 3)).AddToManager();
            MakeView(NetworkViewID::Allocated(160)).AddToManager();
            // A client listens to its server, so the faults have to come from there; packets from
            // elsewhere would be dropped before the content is looked at.
            from = kServerAddress;
        }
        else
        {
            if (c.role == kAsServerBehindTheProxy)
            {
                // The proxy is set before the server starts, and A then joins through it. Its
                // relayed messages are thus those of a player, and what is reported about them is
                // their content.
                m_Manager->SetUseProxy(true);
                m_Manager->SetProxyAddress(proxy);
                from = proxy;
            }
            StartServer();
            MakeView(serverView).AddToManager();
            if (c.role == kAsServerBehindTheProxy)
                m_Peer->Inject(RelayedBytes(kPlayerA, BytesOf(RequestInit())), proxy);
            else
                Join(kPlayerA);
        }
        m_Manager->NetworkUpdate();
        LogCapture log;
        for (int i = 0; i < 1000; ++i)
        {
            if (c.kitEvent)
                m_Peer->Inject(c.packet(i), from);
            else
                m_Peer->InjectFromPeer(c.packet(i), from);
            // One update per packet, since some faults end the frame; in a single update the
            // packets behind them would wait. The clock does not move, so all thousand fall into
            // one second.
            m_Manager->NetworkUpdate();
        }
        std::vector<std::string> lines = log.Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(AnyContains(lines, c.firstFault)) << lines[0];
        // A line or two for the first packet (a lookup and what failed),
        // none for the other 999.
        EXPECT_LE(lines.size(), 3u) << lines.back();
        // The second is over, which is when lines held back by the rate would be summed up.
        // Repeats of a fault already named do not count as held back, so there must be no summary.
        gNow += 1.5;
        m_Manager->NetworkUpdate();
        EXPECT_TRUE(log.Take().empty()) << "nothing was left out to be summed up";

        // The same sender's first fault of another kind still shows.
        m_Peer->InjectFromPeer(Bytes({ 251 }), from);
        m_Manager->NetworkUpdate();
        EXPECT_TRUE(AnyContains(log.Take(), "Unhandled message 251 from"));
    }
}

TEST_F(NetworkManagerFixture, AConnectionThatAsksForNoPlayerIsClosedWhenTheInitializationTimeOutPasses)
{
    StartServer();
    const NetKit::SystemAddress kPlayerD = Address("10.0.0.5", 4004);
    const auto connect = [&](const NetKit::SystemAddress& from) {
        m_Peer->Inject(Bytes({ NetKit::ID_NEW_INCOMING_CONNECTION }), from);
        m_Manager->NetworkUpdate();
    };
    // A never asks; B asks in time; C leaves before the time-out; D asks,
    // then opens a second connection beside its first, as the kit does on
    // purpose, and that one never asks.
    connect(kPlayerA);
    // All four connections are timed from 100 on, so their time is up after 110.
    connect(kPlayerB);
    connect(kPlayerC);
    connect(kPlayerD);
    gNow += 5.0;
    // B and D ask at 105, halfway through, which ends the timing of their connections. The events
    // below give C's loss and a second connection from D at the same moment.
    Join(kPlayerB);
    Join(kPlayerD);
    m_Peer->Inject(Bytes({ NetKit::ID_CONNECTION_LOST }), kPlayerC);
    connect(kPlayerD);
    LogCapture log;
    // The clock is at 110, exactly ten seconds after the first connections, and that is still
    // within the limit. Just after it A is due and closed.
    gNow += 5.0;
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(m_Peer->closed.empty());
    gNow += 0.01;
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Peer->closed, std::vector<NetKit::SystemAddress>{ kPlayerA });
    EXPECT_TRUE(AnyContains(log.Take(), "Closed the connection from 10.0.0.2:4001, which asked for no player within 10 seconds"));
    // At about 130 the second connection of D, open since 105, is long past ten seconds. It stays
    // because a direct player lives at that address, and closing by address would cut the player
    // off.
    gNow += 20.0;
    m_Manager->NetworkUpdate();
    // MemoryPeer only notes the closing and sends no event for it. That A appears once shows that
    // the manager drops its own entry when it closes a connection and does not wait for the kit.
    EXPECT_EQ(m_Peer->closed, std::vector<NetKit::SystemAddress>{ kPlayerA }) << "players and their second connections stay";
    EXPECT_EQ(m_Manager->GetPlayers().size(), 2u);
    EXPECT_TRUE(log.Take().empty());

    // A connection back from A's address is timed afresh.
    connect(kPlayerA);
    gNow += 10.01;
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Peer->closed, (std::vector<NetKit::SystemAddress>{ kPlayerA, kPlayerA }));
}

TEST_F(NetworkManagerFixture, OnlyAPlayerOnItsOwnPathHasItsCallsPassedOnRelayedOrBuffered)
{
    AddRemoteProcedureName("Hit");
    const NetKit::SystemAddress proxy = Address("10.0.0.8", 10746);
    const NetKit::SystemAddress relayedPlayer = Address("10.0.2.1", 5001);
    const NetKit::SystemAddress refusedRelayed = Address("10.0.2.2", 5002);
    const NetKit::SystemAddress kPlayerD = Address("10.0.0.5", 4004);
    m_Manager->SetUseProxy(true);
    m_Manager->SetProxyAddress(proxy);
    // Room for three: A, B and one behind the proxy; the next relayed
    // client is refused.
    ASSERT_TRUE(m_Manager->InitializeServer(3, 0));
    const NetworkViewID viewID = NetworkViewID::Scene(0, 1);
    MakeView(viewID);
    Join(kPlayerA);
    Join(kPlayerB);
    // The first of the two takes the last place and becomes a player. The second is refused, but
    // the proxy still passes its messages on, so the server must turn them down itself.
    for (const NetKit::SystemAddress& relayed : { relayedPlayer, refusedRelayed })
    {
        m_Peer->Inject(RelayedBytes(relayed, BytesOf(RequestInit())), proxy);
        m_Manager->NetworkUpdate();
    }
    ASSERT_EQ(m_Manager->GetPlayers().size(), 3u);
    ASSERT_EQ(m_Manager->GetPlayerIndex(refusedRelayed), -1);
    const int targetB = m_Manager->GetPlayerIndex(kPlayerB);

    struct Case
    {
        const char* name;
        NetKit::SystemAddress from;
        bool throughProxy;
        int mode, flag;
        bool reachesB;
    };
    // A sender counts as a player if its address is known and the message came the way that player
    // joined, directly or through the proxy. The fifth and sixth cases have a player's address on
    // the wrong path: by address alone they would be taken for that player.
    const Case cases[] = {
        { "a player, to a chosen player", kPlayerA, false, 3, 1, true },
        { "a relayed player, to a chosen player", relayedPlayer, true, 3, 1, true },
        { "a relayed client the limit refused, to a chosen player", refusedRelayed, true, 3, 1, false },
        { "a connection that never asked for a player, to a chosen player", kPlayerC, false, 3, 1, false },
        { "a direct connection at the relayed player's address", relayedPlayer, false, 3, 1, false },
        { "the proxy passing on for a direct player's address", kPlayerA, true, 3, 1, false },
        { "a connection that never asked for a player, to all, buffered", kPlayerD, false, 6, 0, false },
    };
    for (const Case& c : cases)
    {
        m_Peer->sent.clear();
        LogCapture log;
        const std::vector<std::uint8_t> call = BytesOf(RPCPacket("Hit", RPCPayload(viewID, c.mode, c.flag, targetB, 5), 777));
        if (c.throughProxy)
            m_Peer->Inject(RelayedBytes(c.from, call), proxy);
        else
            m_Peer->Inject(call, c.from);
        m_Manager->NetworkUpdate();
        EXPECT_EQ(m_Peer->SentTo(kPlayerB, NetKit::ID_RPC).size(), c.reachesB ? 1u : 0u) << c.name;
        EXPECT_TRUE(m_Manager->GetBufferedRPCs().empty()) << c.name;
        // The line about a sender that is no player must appear exactly when B gets nothing. This
        // ties each refusal to the right reason and shows that accepted calls are not reported.
        EXPECT_EQ(AnyContains(log.Take(), "Dropped an RPC from " + c.from.ToString() + ", which is not a player"), !c.reachesB) << c.name;
    }
}

TEST_F(NetworkManagerFixture, AnIdleDirectConnectionAtARelayedPlayersAddressIsClosedAndThePlayerStays)
{
    const NetKit::SystemAddress proxy = Address("10.0.0.8", 10746);
    const NetKit::SystemAddress relayedPlayer = Address("10.0.2.1", 5001);
    m_Manager->SetUseProxy(true);
    m_Manager->SetProxyAddress(proxy);
    StartServer();
    m_Peer->Inject(RelayedBytes(relayedPlayer, BytesOf(RequestInit())), proxy);
    m_Manager->NetworkUpdate();
    // A direct connection from the address that a relayed player has. It is a different
    // connection, so it is timed on its own and the player's entry does not excuse it.
    m_Peer->Inject(Bytes({ NetKit::ID_NEW_INCOMING_CONNECTION }), relayedPlayer);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Manager->GetPlayers().size(), 1u);

    LogCapture log;
    // Unlike a second connection of a direct player, this one can be closed by address: the player
    // is reached through the proxy and loses nothing.
    gNow += 10.01;
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Peer->closed, std::vector<NetKit::SystemAddress> { relayedPlayer });
    EXPECT_TRUE(AnyContains(log.Take(), "Closed the connection from 10.0.2.1:5001, which asked for no player within 10 seconds"));

    // The end of the direct connection is not the relayed player's leaving.
    m_Peer->Inject(Bytes({ NetKit::ID_CONNECTION_LOST }), relayedPlayer);
    // The loss comes from the kit and not through the proxy. Removing a player by address alone
    // would throw out the relayed one here.
    m_Manager->NetworkUpdate();
    ASSERT_EQ(m_Manager->GetPlayers().size(), 1u);
    EXPECT_TRUE(m_Manager->GetPlayers()[0].relayed);

    // Its own leaving comes through the proxy.
    m_Peer->Inject(RelayedBytes(relayedPlayer, Bytes({ NetKit::ID_DISCONNECTION_NOTIFICATION })), proxy);
    // The same kind of event, now inside a 135 from the proxy, is on the player's own path and
    // does end it.
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(m_Manager->GetPlayers().empty());
}
