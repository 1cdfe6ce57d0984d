// The network views' state pass over an in-memory peer, 1,000 Transform views
// synchronised reliably with deltas, one in ten moving each pass:
//  - a server's send pass to 8 players (NetworkUpdate at 15 Hz), beside
//    packing the same states with BitstreamPacker and handing each to the
//    peer for the same recipients;
//  - a client's receive of 1,000 state updates (NetworkUpdate), beside the
//    same reading with the views found through a hash map.
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/Tests/MemoryPeer.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace
{
const int kViews = 1000;
const int kPlayers = 8;
double gNow = 0.0;
double Clock() { return gNow; }
ManagerTest::MemoryPeer* gPeer = nullptr;

struct World
{
    NetworkManager* manager = nullptr;
    ManagerTest::MemoryPeer* peer = nullptr;
    std::vector<Transform*> transforms;
    std::vector<NetworkView*> views;
};

World MakeWorld(bool server)
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterAllClasses, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
    NetKit::SetPeerFactory([] { return gPeer = new ManagerTest::MemoryPeer; });
    World world;
    world.manager = NewObject<NetworkManager>();
    GetManagerTable().managers[kNetworkManager] = world.manager;
    world.manager->SetDefaults();
    world.manager->SetRealtimeClock(&Clock);
    world.manager->SetDebugLevel(-1);
    world.peer = gPeer;
    if (server)
    {
        world.manager->InitializeServer(kPlayers, 0);
        for (int i = 0; i < kPlayers; ++i)
        {
            NetKit::BitStream join;
            join.Write(std::uint8_t(ID_REQUEST_CLIENT_INIT));
            join.Write(std::int32_t(1));
            world.peer->Inject(join, ManagerTest::Address("10.0.1.1", static_cast<std::uint16_t>(5000 + i)));
            world.manager->NetworkUpdate();
        }
    }
    else
    {
        world.manager->Connect("10.0.0.1", 25000, "");
        world.peer->Inject(std::vector<std::uint8_t>{ NetKit::ID_CONNECTION_REQUEST_ACCEPTED }, ManagerTest::Address("10.0.0.1", 25000));
        world.manager->NetworkUpdate();
        NetKit::BitStream init;
        init.Write(std::uint8_t(ID_CLIENT_INIT));
        for (std::int32_t v : { 1, 0, 1, 50, 2, 0, 1 })
            init.Write(v);
        world.peer->Inject(init, ManagerTest::Address("10.0.0.1", 25000));
        world.manager->NetworkUpdate();
    }
    for (int i = 0; i < kViews; ++i)
    {
        Quarn::GameObject* go = CreateGameObjectWithComponents("Viewed", { "Transform", "NetworkView" });
        NetworkView* view = go->QueryComponent<NetworkView>();
        view->SetViewID(NetworkViewID::Scene(0, static_cast<UInt32>(i + 1)));
        world.transforms.push_back(go->QueryComponent<Transform>());
        world.views.push_back(view);
    }
    world.peer->sent.clear();
    return world;
}

void FreeWorld(World& world)
{
    DeleteAllGameObjectsAndComponents();
    DeleteObjectLowLevel(world.manager);
    GetManagerTable().managers[kNetworkManager] = nullptr;
    NetKit::SetPeerFactory(nullptr);
}

// One in ten transforms moves, a different tenth each pass.
void MoveTenth(World& world, int pass)
{
    for (int i = pass % 10; i < kViews; i += 10)
        world.transforms[static_cast<std::size_t>(i)]->SetLocalPosition(Vector3f(static_cast<float>(pass), 1.0f, 0.0f));
}

void ServerSendPass(benchmark::State& state)
{
    World world = MakeWorld(true);
    // The clock only goes forward: the players of this world joined at its
    // present time (a repetition's world at the previous one's last), and a
    // pass runs only once more than the interval has gone by since.
    gNow += 1.0;
    world.manager->NetworkUpdate(); // the initial states
    int pass = 0;
    for (auto _ : state)
    {
        MoveTenth(world, ++pass);
        world.peer->sent.clear();
        // A little past the interval: the pass runs only once strictly more
        // than it has gone by, and a step of exactly 1/15 s sums to equal
        // times as often as not.
        gNow += 1.0 / 15.0 + 1e-6;
        world.manager->NetworkUpdate();
        // A pass that sent nothing measured nothing.
        if (world.peer->sent.empty())
        {
            state.SkipWithError("the send pass sent no state");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kViews);
    FreeWorld(world);
}
BENCHMARK(ServerSendPass);

void PackerAndPeerBaseline(benchmark::State& state)
{
    World world = MakeWorld(true);
    std::vector<std::vector<UInt8>> last(kViews);
    std::vector<NetKit::SystemAddress> players;
    for (const PlayerTable& p : world.manager->GetPlayers())
        players.push_back(p.playerAddress);
    NetKit::BitStream stream;
    int pass = 0;
    for (auto _ : state)
    {
        MoveTenth(world, ++pass);
        world.peer->sent.clear();
        for (int i = 0; i < kViews; ++i)
        {
            Transform& t = *world.transforms[static_cast<std::size_t>(i)];
            std::vector<UInt8>& previous = last[static_cast<std::size_t>(i)];
            std::vector<UInt8> next;
            next.reserve(previous.size());
            stream.Reset();
            stream.Write(std::uint8_t(NetKit::ID_TIMESTAMP));
            WriteUInt64(stream, NetKit::GetTimeMS());
            stream.Write(std::uint8_t(ID_STATE_UPDATE));
            world.views[static_cast<std::size_t>(i)]->GetViewID().Write(stream);
            BitstreamPacker packer(stream, &next, previous.data(), static_cast<int>(previous.size()), false);
            SerializeTransformState(t, packer);
            if (!packer.HasChanged())
                continue;
            for (const NetKit::SystemAddress& to : players)
                static_cast<NetKit::Peer*>(world.peer)->Send(stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, to, false);
            previous.swap(next);
        }
        benchmark::DoNotOptimize(world.peer->sent.size());
    }
    state.SetItemsProcessed(state.iterations() * kViews);
    FreeWorld(world);
}
BENCHMARK(PackerAndPeerBaseline);

// Plain updates, so every message reads alike each round.
std::vector<std::vector<std::uint8_t>> StateMessages(World& world)
{
    std::vector<std::vector<std::uint8_t>> messages;
    for (NetworkView* view : world.views)
    {
        view->SetStateSynchronization(NetworkView::kUnreliableBruteForce);
        NetKit::BitStream stream;
        view->Pack(stream, nullptr, 0, nullptr, ID_STATE_UPDATE);
        messages.emplace_back(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
    return messages;
}

void ClientReceive(benchmark::State& state)
{
    World world = MakeWorld(false);
    const std::vector<std::vector<std::uint8_t>> messages = StateMessages(world);
    const NetKit::SystemAddress server = ManagerTest::Address("10.0.0.1", 25000);
    for (auto _ : state)
    {
        for (const std::vector<std::uint8_t>& m : messages)
            world.peer->Inject(m, server);
        world.manager->NetworkUpdate();
    }
    state.SetItemsProcessed(state.iterations() * kViews);
    FreeWorld(world);
}
BENCHMARK(ClientReceive);

void HashMapReceiveBaseline(benchmark::State& state)
{
    World world = MakeWorld(false);
    const std::vector<std::vector<std::uint8_t>> messages = StateMessages(world);
    const NetKit::SystemAddress server = ManagerTest::Address("10.0.0.1", 25000);
    std::unordered_map<UInt32, NetworkView*> byID;
    for (NetworkView* view : world.views)
        byID[view->GetViewID().GetIDNumber()] = view;
    for (auto _ : state)
    {
        for (const std::vector<std::uint8_t>& m : messages)
            world.peer->Inject(m, server);
        while (NetKit::Packet* packet = world.peer->Receive())
        {
            NetKit::BitStream in(packet->data(), packet->length());
            std::uint8_t id = 0;
            UInt64 time = 0;
            in.Read(id);
            ReadUInt64(in, time);
            in.Read(id);
            NetworkViewID viewID;
            viewID.Read(in);
            NetworkView* view = byID[viewID.GetIDNumber()];
            NetworkMessageInfo info;
            info.timestamp = static_cast<double>(time) / 1000.0;
            info.sender = world.manager->GetPlayerIndex(packet->systemAddress);
            info.viewID = viewID;
            if (view != nullptr && world.manager->MayReceiveGroup(packet->systemAddress, view->GetGroup()))
                view->Unpack(in, info, id);
            world.peer->DeallocatePacket(packet);
        }
    }
    state.SetItemsProcessed(state.iterations() * kViews);
    FreeWorld(world);
}
BENCHMARK(HashMapReceiveBaseline);
} // namespace
