#pragma once

// A connected peer sending arbitrary packets through the kit (ENet on
// 127.0.0.1) to a server's network manager, shared by the libFuzzer target
// (fuzz/fuzz_network_peer.cpp) and the test that replays its saved corpus.
//
// The server and the peer are made at the first call and kept: the peer has
// joined as player 1. Each input is a list of packets, each a byte (bit 0:
// sent unreliable, else reliable ordered), a length byte and that many
// bytes; the peer sends them, then a marker that a plug-in on the server's
// peer takes, and the server runs frames until the marker arrived and both
// peers are settled (nothing unacknowledged in either direction). Whatever
// the bytes, the peer must still be one player, the only one, and connected:
// anything else aborts. A scene view with ID 1 exists.
//
// Each input ends as the session began: its buffered calls are removed and
// the view-ID batches are those of the join again, so an input does the same
// whatever ran before it, and what it allocated is freed before it returns
// (libFuzzer's leak check after each input finds nothing to chase).

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace PeerFuzz
{
// Takes the marker packets the fuzzed peer sends after each input: byte 255,
// "QFZ", then the input's number.
class MarkerPlugin : public NetKit::PeerPlugin
{
public:
    bool OnReceive(NetKit::Peer&, NetKit::Packet& packet) override
    {
        if (packet.length() != 8 || std::memcmp(packet.data(), "\xFFQFZ", 4) != 0)
            return false;
        std::memcpy(&m_Seen, packet.data() + 4, 4);
        return true;
    }
    std::uint32_t m_Seen = 0;
};

struct Session
{
    NetworkManager* server = nullptr;
    NetKit::Peer* peer = nullptr;
    NetKit::SystemAddress serverAddress;
    MarkerPlugin marker;
    std::uint32_t inputs = 0;
};

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_network_peer: %s\n", what);
    std::abort();
}

// Server frames (and the peer's packets thrown away) until done holds;
// false after 10 s.
template<class Done>
bool Pump(Session& s, Done done)
{
    const std::uint64_t end = NetKit::GetTimeMS() + 10000;
    while (NetKit::GetTimeMS() < end)
    {
        GetManagerTable().managers[kNetworkManager] = s.server;
        s.server->NetworkUpdate();
        while (NetKit::Packet* p = s.peer->Receive())
        {
            if (p->length() > 0 && p->data()[0] == NetKit::ID_CONNECTION_REQUEST_ACCEPTED)
                s.serverAddress = p->systemAddress;
            s.peer->DeallocatePacket(p);
        }
        if (done())
            return true;
        NetKit::Sleep(1);
    }
    return false;
}

// The view-ID batches as the join left them: the server's, then the peer's.
inline void ResetBatches(NetworkManager& server)
{
    ViewIDAllocator& allocator = server.GetViewIDAllocator();
    allocator.Initialize(allocator.GetBatchSize(), allocator.GetMinimumViewIDs(), 0, 0);
    const int count = (allocator.GetMinimumViewIDs() - 1) / allocator.GetBatchSize() + 1;
    for (int i = 0; i < count; ++i)
        allocator.AllocateBatch(1);
}

inline Session& GetSession()
{
    static Session* session = nullptr;
    if (session != nullptr)
        return *session;
    static bool done = false;
    SetUpTestClassesOnce(done, [] {
        InstallRuntimeHooks();
        RegisterAllClasses();
    }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
    session = new Session;
    Session& s = *session;
    NetKit::SetPeerFactory(nullptr);
    s.server = NewObject<NetworkManager>();
    GetManagerTable().managers[kNetworkManager] = s.server;
    s.server->SetDefaults();
    s.server->SetDebugLevel(-1);
    Quarn::GameObject* go = CreateGameObjectWithComponents("Fuzzed", { "Transform", "NetworkView" });
    go->QueryComponent<NetworkView>()->SetViewID(NetworkViewID::Scene(0, 1));
    go->QueryComponent<NetworkView>()->SetObserved(go->QueryComponent<Transform>());
    if (!s.server->InitializeServer(4, 0))
        Fail("the server did not start");
    s.server->GetPeer()->AttachPlugin(&s.marker);
    s.peer = NetKit::CreatePeer();
    if (!s.peer->Startup(1, 0, 0, 0) || !s.peer->Connect("127.0.0.1", s.server->GetPeer()->GetInternalID().port, "", 0))
        Fail("the peer did not start");
    if (!Pump(s, [&] { return s.serverAddress != NetKit::UNASSIGNED_SYSTEM_ADDRESS; }))
        Fail("the peer did not connect");
    const std::uint8_t join[5] = { ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 };
    s.peer->Send(join, sizeof(join), NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, s.serverAddress, false);
    if (!Pump(s, [&] { return s.server->GetPlayers().size() == 1; }))
        Fail("the peer did not join");
    return s;
}
} // namespace PeerFuzz

inline int FuzzConnectedPeer(const unsigned char* data, size_t size)
{
    using namespace PeerFuzz;
    Session& s = GetSession();
    GameManager* const previous = GetManagerTable().managers[kNetworkManager];
    size_t at = 0;
    while (at + 2 <= size)
    {
        const bool unreliable = (data[at] & 1) != 0;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        if (length > 0)
            s.peer->Send(data + at + 2, length, NetKit::HIGH_PRIORITY, unreliable ? NetKit::UNRELIABLE_SEQUENCED : NetKit::RELIABLE_ORDERED, 0,
                         s.serverAddress, false);
        at += 2 + length;
    }
    const std::uint32_t number = ++s.inputs;
    std::uint8_t marker[8] = { 0xFF, 'Q', 'F', 'Z' };
    std::memcpy(marker + 4, &number, 4);
    if (!s.peer->Send(marker, sizeof(marker), NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, s.serverAddress, false))
        Fail("the peer lost its connection");
    if (!Pump(s, [&] { return s.marker.m_Seen == number && s.peer->IsSettled() && s.server->GetPeer()->IsSettled(); }))
        Fail("the server stopped taking the peer's packets");
    // What reached the peer after the last look is this input's too.
    while (NetKit::Packet* p = s.peer->Receive())
        s.peer->DeallocatePacket(p);
    const std::vector<PlayerTable>& players = s.server->GetPlayers();
    if (players.size() != 1 || players[0].playerIndex != 1 || s.server->GetPeerType() != kServer)
        Fail("the peer is no longer one player, the only one");
    if (s.server->GetPeer()->NumberOfConnections() != 1)
        Fail("the server dropped the peer's connection");
    // The calls an input buffered and the batches it asked for are not the
    // next input's.
    s.server->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    ResetBatches(*s.server);
    GetManagerTable().managers[kNetworkManager] = previous;
    return 0;
}
