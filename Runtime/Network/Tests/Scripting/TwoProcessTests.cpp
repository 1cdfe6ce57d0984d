// Players in two processes on 127.0.0.1: this test and a second run of this
// program (PeerProcess.h) that plays the other side, each with a deadline.

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Network/Tests/Scripting/NetworkScriptingTest.h"
#include "Runtime/Network/Tests/Scripting/PeerProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace ScriptingTest::TwoProcessTests
{
using namespace NetworkScripting;

namespace
{
const std::uint64_t kPeerDeadlineMs = 30000;

// The clock of the server whose state passes a test steps.
double gPassClock = 0.0;
double PassClock()
{
    return gPassClock;
}
const GUID kSpawnGuid = { { 5, 6, 7, 8 } };

// The prefab both processes know under one asset GUID: a scripted root with
// a view, and a child two units ahead of it with a view of its own.
void MakeSpawnPrefab(NetworkManager& manager)
{
    Quarn::GameObject& root = AddScriptedGameObject("Spawn", "SpawnedScript")->GetGameObject();
    std::string error;
    EXPECT_NE(AddComponentByName(root, "NetworkView", error), nullptr) << error;
    Quarn::GameObject* part = CreateGameObjectWithComponents("Part", { "Transform", "NetworkView" });
    part->QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    part->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 2));
    manager.SetAssetToPrefab(kSpawnGuid, &root);
}

// The manager's views with allocated IDs: ID, game object and world pose,
// by ID; "none" without any.
std::string DescribeClones(NetworkManager& manager)
{
    std::vector<std::pair<UInt32, std::string>> lines;
    for (ListNode<NetworkView>& node : manager.GetAllViews())
    {
        const NetworkViewID id = node->GetViewID();
        if (id.IsSceneID() || id.IsUnassigned())
            continue;
        const Transform* transform = node->GetGameObject().QueryComponent<Transform>();
        const Vector3f p = transform->GetPosition();
        const Quaternionf q = transform->GetRotation();
        char line[256];
        std::snprintf(line, sizeof(line), "%s %s at %.4g %.4g %.4g rotation %.4g %.4g %.4g %.4g", id.ToString().c_str(),
                      node->GetGameObject().GetName(), p.x, p.y, p.z, q.x, q.y, q.z, q.w);
        lines.emplace_back(id.GetIDNumber(), line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& [id, line] : lines)
        out += (out.empty() ? "" : "; ") + line;
    return out.empty() ? "none" : out;
}

// Waits for done while the other process runs, reading what it says.
bool WaitForPeer(PeerProcess& peer, const std::function<bool()>& done)
{
    const std::uint64_t end = NetKit::GetTimeMS() + kNetworkDeadlineMs;
    while (NetKit::GetTimeMS() < end)
    {
        peer.Lines();
        if (done())
            return true;
        NetKit::Sleep(2);
    }
    return false;
}

// ---- The other process's sides ----

// A server with the spawn prefab: says its port, then every script line and
// every change of its clones, until its input closes.
void RunInstantiationServer()
{
    NetworkManager* server = static_cast<NetworkManager*>(Object::Produce(NetworkManager::GetClassIDStatic()));
    GetManagerTable().managers[kNetworkManager] = server;
    MakeSpawnPrefab(*server);
    ASSERT_TRUE(server->InitializeServer(4, 0));
    TellTest("port " + std::to_string(server->GetPeer()->GetInternalID().port));
    std::string clones = DescribeClones(*server);
    const std::uint64_t end = NetKit::GetTimeMS() + kPeerDeadlineMs;
    bool ended = false;
    while (!ended && NetKit::GetTimeMS() < end)
    {
        TakeCommands(ended);
        server->NetworkUpdate();
        PlayerFrame();
        for (const std::string& line : TakeTrace())
            TellTest("trace " + line);
        const std::string now = DescribeClones(*server);
        if (now != clones)
            TellTest("clones " + now);
        clones = now;
        NetKit::Sleep(1);
    }
    DestroyAllObjects();
    GetManagerTable().managers[kNetworkManager] = nullptr;
    DeleteObjectLowLevel(server);
}

std::vector<std::uint8_t> HostileBytes(const NetKit::BitStream& s)
{
    return std::vector<std::uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}

// What a hostile peer sends, over and over: repeated and cut requests to
// join, every identifier of the kit's own (bare and behind a timestamp),
// the engine's messages cut short or from the wrong side, and noise.
std::vector<std::vector<std::uint8_t>> HostilePackets()
{
    std::vector<std::vector<std::uint8_t>> out = { { 131, 0, 0, 0, 1 }, { 131 }, { 131, 0, 0 } };
    std::vector<int> kit = { 14, 15, 26, 28, 108 };
    for (int id = 17; id <= 23; ++id)
        kit.push_back(id);
    for (int id = 69; id <= 80; ++id)
        kit.push_back(id);
    for (int id : kit)
    {
        out.push_back({ static_cast<std::uint8_t>(id) });
        out.push_back({ 27, 0, 0, 0, 0, 0, 0, 0, 9, static_cast<std::uint8_t>(id) });
    }
    NetworkInstantiatePayload fields;
    fields.guid = kSpawnGuid;
    fields.viewIDs = { NetworkViewID::Allocated(1), NetworkViewID::Allocated(2) };
    NetKit::BitStream instantiate, destroy, state, rpc, cut;
    WriteNetworkInstantiate(instantiate, fields);
    NetworkViewID::Allocated(1).Write(destroy);
    NetworkViewID::Scene(0, 1).Write(rpc);
    const std::uint8_t serverOnly = 0;
    rpc.WriteBits(&serverOnly, 3);
    rpc.Write(std::int32_t(-99));
    const std::uint64_t time = 5;
    std::vector<std::vector<std::uint8_t>> whole;
    for (const auto& [name, payload] : { std::make_pair("__RPCNetworkInstantiate", &instantiate), std::make_pair("__RPCNetworkDestroy", &destroy),
                                         std::make_pair("Both", &rpc) })
    {
        NetKit::BitStream packet;
        NetKit::Peer::BuildRPC(packet, name, *payload, &time);
        whole.push_back(HostileBytes(packet));
    }
    state.Write(std::uint8_t(ID_STATE_UPDATE));
    NetworkViewID::Scene(0, 1).Write(state);
    for (int i = 0; i < 10; ++i)
        state.Write(1000.0f);
    whole.push_back(HostileBytes(state));
    whole.push_back({ ID_REMOVE_RPCS, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF });
    whole.push_back({ ID_CLIENT_INIT, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 0 });
    whole.push_back({ ID_PROXY_MESSAGE, 127, 0, 0, 1, 1, 1, 131, 0, 0, 0, 1 });
    whole.push_back({ ID_PROXY_INIT_SERVER, 0, 0, 0, 1, 0, 9 });
    // Cut at every length: whole ones would be the calls of a player.
    for (const std::vector<std::uint8_t>& message : whole)
        for (std::size_t length = 1; length < message.size(); ++length)
            out.emplace_back(message.begin(), message.begin() + static_cast<long>(length));
    std::uint32_t seed = 12345;
    for (int i = 0; i < 40; ++i)
    {
        std::vector<std::uint8_t> noise(1 + (seed >> 24) % 40);
        for (std::uint8_t& b : noise)
        {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(seed >> 24);
        }
        out.push_back(noise);
    }
    return out;
}

// A raw kit peer that joins the server at port and sends HostilePackets
// again and again until its input closes.
void RunHostilePeer(unsigned short port)
{
    NetKit::Peer* peer = NetKit::CreatePeer();
    ASSERT_TRUE(peer->Startup(1, 0, 0, 0));
    ASSERT_TRUE(peer->Connect("127.0.0.1", port, "", 0));
    NetKit::SystemAddress server;
    const std::uint64_t end = NetKit::GetTimeMS() + kPeerDeadlineMs;
    while (server == NetKit::UNASSIGNED_SYSTEM_ADDRESS && NetKit::GetTimeMS() < end)
    {
        if (NetKit::Packet* p = peer->Receive())
        {
            if (p->length() > 0 && p->data()[0] == NetKit::ID_CONNECTION_REQUEST_ACCEPTED)
                server = p->systemAddress;
            peer->DeallocatePacket(p);
        }
        NetKit::Sleep(1);
    }
    ASSERT_NE(server, NetKit::UNASSIGNED_SYSTEM_ADDRESS);
    const std::uint8_t join[5] = { ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 };
    peer->Send(join, sizeof(join), NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, server, false);
    TellTest("joined");
    const std::vector<std::vector<std::uint8_t>> packets = HostilePackets();
    std::size_t sent = 0;
    bool ended = false;
    while (!ended && NetKit::GetTimeMS() < end)
    {
        TakeCommands(ended);
        for (const std::vector<std::uint8_t>& bytes : packets)
            if (peer->Send(bytes.data(), bytes.size(), NetKit::HIGH_PRIORITY, sent % 2 == 0 ? NetKit::RELIABLE_ORDERED : NetKit::UNRELIABLE_SEQUENCED,
                           0, server, false))
                ++sent;
        while (NetKit::Packet* p = peer->Receive())
            peer->DeallocatePacket(p);
        NetKit::Sleep(5);
    }
    TellTest("sent " + std::to_string(sent));
    peer->Shutdown(100, 0, NetKit::LOW_PRIORITY);
    NetKit::DestroyPeer(peer);
}
} // namespace

// The other process: runs only when one of the tests below starts it.
TEST(NetworkPeerProcess, Runs)
{
    const std::string role = PeerRole();
    if (role.empty())
        GTEST_SKIP() << "started by the two-process tests";
    if (role == "instantiation-server")
        RunInstantiationServer();
    else if (role.rfind("hostile ", 0) == 0)
        RunHostilePeer(static_cast<unsigned short>(std::atoi(role.c_str() + 8)));
    else
        FAIL() << "unknown role " << role;
}

TEST_F(NetworkScriptingTest, AnInstantiationCrossesProcessesIsReplayedToALaterPlayerAndItsDestroyFollows)
{
    // The server is the other process; this one holds the player that
    // instantiates (the fixture's client) and a later player (the fixture's
    // other manager, a client too).
    NetworkManager* const instantiator = m_Client;
    NetworkManager* const later = m_Server;
    PeerProcess server("NetworkPeerProcess.Runs", "instantiation-server");
    ASSERT_TRUE(server.IsRunning());
    ASSERT_TRUE(WaitForPeer(server, [&] { return !server.Value("port ").empty(); }));
    const int port = std::atoi(server.Value("port ").c_str());
    Use(later);
    MakeSpawnPrefab(*later);
    Use(instantiator);
    ASSERT_EQ(0, instantiator->Connect("127.0.0.1", port, ""));
    ASSERT_TRUE(PumpUntil([&] {
        server.Lines();
        return instantiator->GetPeerType() == kClient;
    }));

    // Two IDs of the player's own first batch, for the root and the child.
    const UInt32 first = instantiator->GetViewIDAllocator().GetAvailable()[0].first + 1;
    NetworkInstantiatePayload fields;
    fields.guid = kSpawnGuid;
    fields.position = Vector3f(1, 2, 3);
    fields.rotation = Quaternionf(0, 0.70710677f, 0, 0.70710677f);
    fields.viewIDs = { NetworkViewID::Allocated(first), NetworkViewID::Allocated(first + 1) };
    NetKit::BitStream payload;
    WriteNetworkInstantiate(payload, fields);
    const std::uint64_t time = 4000;
    ASSERT_TRUE(instantiator->GetPeer()->RPC("__RPCNetworkInstantiate", payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                             instantiator->GetServerAddress(), false, &time));
    // The clone at the position and rotation, the child two units ahead of
    // it along the turned z axis, the IDs in hierarchy order.
    char expected[512];
    std::snprintf(expected, sizeof(expected),
                  "AllocatedID: %u Spawn(Clone) at 1 2 3 rotation 0 0.7071 0 0.7071; AllocatedID: %u Part at 3 2 3 rotation 0 0.7071 0 0.7071",
                  first, first + 1);
    ASSERT_TRUE(PumpUntil([&] { return server.HasLine(std::string("clones ") + expected); })) << server.Value("clones ");
    EXPECT_TRUE(server.HasLine("trace spawned Spawn(Clone) from 1 view AllocatedID: 0 at 4"));

    // A player who joins later gets the same clone from the server's buffer.
    Use(later);
    ASSERT_EQ(0, later->Connect("127.0.0.1", port, ""));
    ASSERT_TRUE(PumpUntil([&] {
        server.Lines();
        Use(later);
        return DescribeClones(*later) == expected;
    })) << DescribeClones(*later);
    bool spawnedFromServer = false;
    TraceHas("");
    for (const std::string& line : m_Seen)
        spawnedFromServer = spawnedFromServer || line.rfind("spawned Spawn(Clone) from 0 view AllocatedID: 0 at ", 0) == 0;
    EXPECT_TRUE(spawnedFromServer);
    EXPECT_EQ(DescribeClones(*instantiator), "none") << "the server does not send a player its own instantiation";

    // The owner destroys it: gone on the server and at the later player.
    NetKit::BitStream destroy;
    NetworkViewID::Allocated(first).Write(destroy);
    Use(instantiator);
    ASSERT_TRUE(instantiator->GetPeer()->RPC("__RPCNetworkDestroy", destroy, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                             instantiator->GetServerAddress(), false, nullptr));
    EXPECT_TRUE(PumpUntil([&] {
        PlayerFrame();
        Use(later);
        return server.HasLine("clones none") && DescribeClones(*later) == "none";
    })) << DescribeClones(*later);
    EXPECT_EQ(server.Finish(), 0);
}

TEST_F(NetworkScriptingTest, AGoodPlayersCallsAndStateStayWholeWhileAHostilePeerSendsJunk)
{
    AddScriptedGameObject("Listener", "NetworkListener");
    NetworkView& serverView = AddServerTarget();
    Transform& moved = *serverView.GetGameObject().QueryComponent<Transform>();
    m_Server->SetDebugLevel(-1);
    // A state pass at every step.
    gPassClock = 10.0;
    m_Server->SetRealtimeClock(&PassClock);
    // The good player's copy of the view exists before its first state arrives.
    Use(m_Client);
    Quarn::GameObject& copy = AddScriptedGameObject("Target", "RPCTarget")->GetGameObject();
    std::string error;
    ASSERT_NE(AddComponentByName(copy, "NetworkView", error), nullptr) << error;
    NetworkView& clientView = *copy.QueryComponent<NetworkView>();
    clientView.SetViewID(NetworkViewID::Scene(0, 1));
    clientView.SetObserved(copy.QueryComponent<Transform>());
    Use(m_Server);
    Connect();

    PeerProcess hostile("NetworkPeerProcess.Runs", "hostile " + std::to_string(m_Server->GetPeer()->GetInternalID().port));
    ASSERT_TRUE(hostile.IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return hostile.HasLine("joined") && m_Server->GetPlayers().size() == 2; }));
    EXPECT_TRUE(TraceHas("OnPlayerConnected 2"));

    // The good player calls and the server moves its object, a step a frame.
    const int kSteps = 200;
    std::vector<float> seen;
    const NetKit::SystemAddress server = m_Client->GetServerAddress();
    for (int i = 0; i < kSteps; ++i)
    {
        NetKit::BitStream call;
        NetworkViewID::Scene(0, 1).Write(call);
        const std::uint8_t serverOnly = 0;
        call.WriteBits(&serverOnly, 3);
        call.Write(std::int32_t(i));
        const std::uint64_t time = 1;
        ASSERT_TRUE(m_Client->GetPeer()->RPC("Both", call, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, server, false, &time));
        moved.SetPosition(Vector3f(static_cast<float>(i), 0, 0));
        gPassClock += 0.1;
        Use(m_Server);
        m_Server->NetworkUpdate();
        Use(m_Client);
        m_Client->NetworkUpdate();
        Use(m_Server);
        seen.push_back(copy.QueryComponent<Transform>()->GetPosition().x);
        hostile.Lines();
        NetKit::Sleep(2);
    }
    const std::string last = "first Both " + std::to_string(kSteps - 1);
    ASSERT_TRUE(PumpUntil([&] {
        hostile.Lines();
        gPassClock += 0.1;
        return TraceHas(last) && copy.QueryComponent<Transform>()->GetPosition().x == kSteps - 1;
    })) << TraceCount(last) << " " << copy.QueryComponent<Transform>()->GetPosition().x << " " << m_Server->GetPlayers().size() << " "
        << m_Client->GetPeerType();
    EXPECT_EQ(hostile.Finish(), 0);
    EXPECT_FALSE(hostile.Value("sent ").empty());

    // Every call ran once, in order, and nothing else did.
    std::vector<std::string> calls;
    for (const std::string& line : m_Seen)
        if (line.rfind("first Both ", 0) == 0)
            calls.push_back(line);
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kSteps));
    for (int i = 0; i < kSteps; ++i)
        EXPECT_EQ(calls[static_cast<std::size_t>(i)], "first Both " + std::to_string(i));
    // The state kept up during the junk and only moved forward.
    EXPECT_GT(seen.back(), kSteps / 2);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]) << i;
    EXPECT_EQ(TraceCount("OnPlayerConnected 1"), 1);
    EXPECT_EQ(TraceCount("OnPlayerConnected 2"), 1);
    EXPECT_EQ(TraceCount("OnPlayerConnected 3"), 0);
    EXPECT_EQ(m_Client->GetPeerType(), kClient);
    // The hostile peer left; the good player stays.
    EXPECT_TRUE(PumpUntil([&] { return m_Server->GetPlayers().size() == 1 && m_Server->GetPlayers()[0].playerIndex == 1; }));
}
} // namespace ScriptingTest::TwoProcessTests
