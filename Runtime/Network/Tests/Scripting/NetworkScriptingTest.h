#pragma once

// Network managers over ENet on 127.0.0.1 (a server on a port of the
// system's choice) in the scripting tests' runtime, with the test scripts
// that note the connection messages and the remote procedures they receive.
// The manager table holds one network manager: each is put in its slot while
// it runs its frame, and views belong to the one in the slot when they are
// made.

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace NetworkScripting
{
using namespace ScriptingTest;

const std::uint64_t kNetworkDeadlineMs = 10000;

class NetworkScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NetKit::PeerSettings quick = NetKit::GetPeerSettings();
        m_SavedSettings = quick;
        quick.connectionTimeoutMs = 1500;
        NetKit::SetPeerSettings(quick);
        m_Server = static_cast<NetworkManager*>(Object::Produce(NetworkManager::GetClassIDStatic()));
        m_Client = static_cast<NetworkManager*>(Object::Produce(NetworkManager::GetClassIDStatic()));
        Use(m_Server);
        TakeTrace();
    }
    void TearDown() override
    {
        DestroyAllObjects();
        GetManagerTable().managers[kNetworkManager] = nullptr;
        DeleteObjectLowLevel(m_Client);
        DeleteObjectLowLevel(m_Server);
        NetKit::SetPeerSettings(m_SavedSettings);
    }
    void Use(NetworkManager* manager) { GetManagerTable().managers[kNetworkManager] = manager; }
    // Frames of both managers until done holds; false at the deadline.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const std::uint64_t end = NetKit::GetTimeMS() + kNetworkDeadlineMs;
        while (NetKit::GetTimeMS() < end)
        {
            Use(m_Server);
            m_Server->NetworkUpdate();
            Use(m_Client);
            m_Client->NetworkUpdate();
            Use(m_Server);
            if (done())
                return true;
            NetKit::Sleep(1);
        }
        return false;
    }
    bool TraceHas(const std::string& line) { return TraceCount(line) > 0; }
    int TraceCount(const std::string& line)
    {
        for (const std::string& t : TakeTrace())
            m_Seen.push_back(t);
        return static_cast<int>(std::count(m_Seen.begin(), m_Seen.end(), line));
    }
    // A scripted view with scene ID 1 on the server, observing its transform.
    NetworkView& AddServerTarget()
    {
        Quarn::GameObject& target = AddScriptedGameObject("Target", "RPCTarget")->GetGameObject();
        std::string error;
        EXPECT_NE(AddComponentByName(target, "NetworkView", error), nullptr) << error;
        NetworkView* view = target.QueryComponent<NetworkView>();
        view->SetViewID(NetworkViewID::Scene(0, 1));
        view->SetObserved(target.QueryComponent<Transform>());
        return *view;
    }
    // "Both" with the value to the server's view 1, behind whatever the
    // client sent before on the same ordered channel; true once it ran.
    bool MarkerArrives(std::int32_t value)
    {
        NetKit::BitStream marker;
        NetworkViewID::Scene(0, 1).Write(marker);
        const std::uint8_t serverOnly = 0;
        marker.WriteBits(&serverOnly, 3);
        marker.Write(value);
        const std::uint64_t time = 1;
        if (!m_Client->GetPeer()->RPC("Both", marker, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_Client->GetServerAddress(),
                                      false, &time))
            return false;
        return PumpUntil([&] { return TraceHas("first Both " + std::to_string(value)); });
    }
    void Connect()
    {
        ASSERT_TRUE(m_Server->InitializeServer(4, 0));
        const int port = m_Server->GetPeer()->GetInternalID().port;
        Use(m_Client);
        ASSERT_EQ(m_Client->Connect("127.0.0.1", port, ""), 0);
        Use(m_Server);
        ASSERT_TRUE(PumpUntil([&] { return m_Client->GetPeerType() == kClient && !m_Server->GetPlayers().empty(); }));
    }

    NetworkManager* m_Server = nullptr;
    NetworkManager* m_Client = nullptr;
    NetKit::PeerSettings m_SavedSettings;
    std::vector<std::string> m_Seen;
};
} // namespace NetworkScripting
