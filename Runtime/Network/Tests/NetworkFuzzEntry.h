#pragma once

// Arbitrary packets into the network manager, shared by the libFuzzer target
// (fuzz/fuzz_network_packet.cpp) and the test that replays its saved corpus.
//
// The first byte picks the manager's role (bit 0: server, else a client that
// connected and waits for its initialisation; bit 1: through the relay proxy
// at the second address; bit 2: NAT punch-through with the facilitator at the
// second address, a client asking it for the first address's GUID); then each packet is a byte naming its sender (one
// of three addresses, the third the master server's), a length byte and that
// many bytes. Every packet goes through NetworkUpdate; a scene view with ID 1,
// the RPC name "F" and a prefab (a view under a child) of asset GUID 1-2-3-4
// exist. Whatever the bytes: no crash; the result is 0.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/RemoteProcedureNames.h"
#include "Runtime/Network/Tests/MemoryPeer.h"

inline int FuzzNetworkPackets(const unsigned char* data, size_t size)
{
    static bool done = false;
    SetUpTestClassesOnce(done, [] {
        InstallRuntimeHooks();
        RegisterAllClasses();
    }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
    if (size < 1)
        return 0;
    static ManagerTest::MemoryPeer* peer = nullptr;
    NetKit::SetPeerFactory([] { return peer = new ManagerTest::MemoryPeer; });
    NetworkManager* manager = NewObject<NetworkManager>();
    GetManagerTable().managers[kNetworkManager] = manager;
    manager->SetDefaults();
    manager->SetDebugLevel(-1);
    AddRemoteProcedureName("F");
    const NetKit::SystemAddress senders[3] = { ManagerTest::Address("10.0.0.1", 25000), ManagerTest::Address("10.0.0.2", 4001),
                                               ManagerTest::Address("10.0.0.3", 4002) };
    Quarn::GameObject* go = CreateGameObjectWithComponents("Fuzzed", { "Transform", "NetworkView" });
    go->QueryComponent<NetworkView>()->SetViewID(NetworkViewID::Scene(0, 1));
    Quarn::GameObject* prefab = CreateGameObjectWithComponents("FuzzPrefab", { "Transform", "NetworkView" });
    Quarn::GameObject* child = CreateGameObjectWithComponents("FuzzChild", { "Transform", "NetworkView" });
    child->QueryComponent<Transform>()->SetParent(prefab->QueryComponent<Transform>());
    manager->SetAssetToPrefab(GUID{ { 1, 2, 3, 4 } }, prefab);
    ManagerTest::MemoryPeer* const managerPeer = peer;
    MasterServerInterface* masterServer = NewObject<MasterServerInterface>();
    peer = managerPeer; // the interface's query peer is not the one packets go to
    GetManagerTable().managers[kMasterServerInterfaceManager] = masterServer;
    masterServer->SetDefaults();
    masterServer->SetAddress(senders[2]);
    if (data[0] & 2)
    {
        manager->SetUseProxy(true);
        manager->SetProxyAddress(senders[1]);
    }
    const bool nat = (data[0] & 4) != 0;
    if (nat)
    {
        manager->SetFacilitatorAddress(senders[1]);
        manager->SetUseNat(true);
    }
    if (data[0] & 1)
        manager->InitializeServer(8, 0);
    else if (nat)
    {
        peer->Startup(1, 0, 0, 0);
        manager->ConnectThroughNat(NetKit::NetworkGUID{ senders[0].port }, "");
        peer->Inject(std::vector<std::uint8_t>{ NetKit::ID_CONNECTION_REQUEST_ACCEPTED }, senders[1]);
        manager->NetworkUpdate();
    }
    else
    {
        peer->Startup(1, 0, 0, 0);
        manager->Connect("10.0.0.1", 25000, "");
        peer->Inject(std::vector<std::uint8_t>{ NetKit::ID_CONNECTION_REQUEST_ACCEPTED }, senders[0]);
        manager->NetworkUpdate();
    }
    size_t at = 1;
    while (at + 2 <= size)
    {
        const NetKit::SystemAddress& from = senders[data[at] % 3];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        peer->Inject(std::vector<std::uint8_t>(data + at + 2, data + at + 2 + length), from);
        at += 2 + length;
        manager->NetworkUpdate();
        masterServer->NetworkUpdate();
    }
    DeleteAllGameObjectsAndComponents();
    DeleteObjectLowLevel(masterServer);
    GetManagerTable().managers[kMasterServerInterfaceManager] = nullptr;
    DeleteObjectLowLevel(manager);
    GetManagerTable().managers[kNetworkManager] = nullptr;
    NetKit::SetPeerFactory(nullptr);
    return 0;
}
