// Two network managers in one process over ENet on 127.0.0.1, with scripts
// that note the connection messages and the remote procedures they receive
// (NetworkScriptingTest.h).

#include "External/NetworkKit/NetworkKit.h"
#include "External/NetworkKit/Tests/ForeignHost.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/RemoteProcedureNames.h"
#include "Runtime/Network/Tests/Scripting/NetworkScriptingTest.h"
#include "Runtime/Network/Tests/ServicesStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ScriptingTest::NetworkScriptingTests
{
using NetworkScripting::NetworkScriptingTest;

namespace
{
// The fixture produces its managers by class ID and the tests add NetworkView by name, so both
// classes have to be registered with the test runtime. Being a namespace-scope object, this hands
// over the callback during static initialization.
const ExtraClasses gNetworkClasses([] {
    RegisterObjectClass<NetworkManager>();
    RegisterObjectClass<NetworkView>();
});
} // namespace

// Takes one client through joining, leaving with a goodbye, joining again and vanishing. TraceHas
// moves trace lines into m_Seen and keeps them, so a line seen once stays seen. The second round
// can be told from the first because the server gives the returning client the new index 2.
TEST_F(NetworkScriptingTest, HandshakeAndDisconnectionsReachTheScripts)
{
    AddScriptedGameObject("Listener", "NetworkListener");
    Connect();
    // Connect returns once the client's type and the server's player list are right. The script
    // messages may still be on their way, hence more frames here.
    EXPECT_TRUE(PumpUntil([&] { return TraceHas("OnConnectedToServer") && TraceHas("OnPlayerConnected 1"); }));
    EXPECT_TRUE(TraceHas("OnServerInitialized 0"));
    EXPECT_EQ(m_Client->GetPlayerID(), 1);
    ASSERT_EQ(m_Server->GetPlayers().size(), 1u);
    EXPECT_EQ(m_Server->GetPlayers()[0].playerIndex, 1);
    EXPECT_EQ(m_Client->GetViewIDAllocator().GetAvailable().size(), 2u);

    // A goodbye: 19 on the server, and the client's own message.
    Use(m_Client);
    m_Client->Disconnect(200, true);
    Use(m_Server);
    // No frame runs between Disconnect and this check: the client's own message is sent during the
    // call, while the server needs pumping to notice.
    EXPECT_TRUE(TraceHas("OnDisconnectedFromServer Disconnected"));
    EXPECT_TRUE(PumpUntil([&] { return TraceHas("OnPlayerDisconnected 1"); }));
    EXPECT_TRUE(m_Server->GetPlayers().empty());

    // A client that vanishes without a word: 20 after the time-out.
    Use(m_Client);
    ASSERT_EQ(m_Client->Connect("127.0.0.1", m_Server->GetPeer()->GetInternalID().port, ""), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Client->GetPeerType() == kClient; }));
    EXPECT_TRUE(TraceHas("OnPlayerConnected 2"));
    // The false asks for no notification, so the server can learn of the loss only from its
    // time-out. The fixture shortens that to 1500 ms, well within the 10 second pump deadline.
    m_Client->GetPeer()->CloseConnection(m_Client->GetServerAddress(), false, 0, NetKit::LOW_PRIORITY);
    EXPECT_TRUE(PumpUntil([&] { return TraceHas("OnPlayerDisconnected 2"); }));
}

// The server still holds player 1 under an address when a new connection arrives from that same
// address. It must end the old player and admit the new one as player 2, without waiting for the
// time-out and without taking the new request for a repeated one.
TEST_F(NetworkScriptingTest, AClientBackOnItsPortBeforeItsOldConnectionTimedOutIsOnePlayerAgain)
{
    AddScriptedGameObject("Listener", "NetworkListener");
    Connect();
    ASSERT_TRUE(PumpUntil([&] { return TraceHas("OnConnectedToServer") && TraceHas("OnPlayerConnected 1"); }));
    // Read while the client is still running, as the restart below has to bind the same port.
    const unsigned short port = m_Client->GetPeer()->GetInternalID().port;
    const std::uint64_t dropped = NetKit::GetTimeMS();

    // Gone without a word (a crash, a dropped link), then back from the same
    // port at once, as a restarted process or a NAT that kept its mapping.
    Use(m_Client);
    // Closing silently comes first. Disconnect on a standing connection tells the server goodbye,
    // as in the test before, and the old player would then be gone before the new connection
    // arrives.
    m_Client->GetPeer()->CloseConnection(m_Client->GetServerAddress(), false, 0, NetKit::LOW_PRIORITY);
    m_Client->Disconnect(0, true);
    // Starting the peer on the saved port makes the new connection come from the address the
    // server already knows.
    ASSERT_TRUE(m_Client->GetPeer()->Startup(2, 1, port, 0));
    ASSERT_EQ(m_Client->Connect("127.0.0.1", m_Server->GetPeer()->GetInternalID().port, ""), 0);
    LogCapture log;
    ASSERT_TRUE(PumpUntil([&] { return m_Client->GetPeerType() == kClient; })) << "the new connection never got its initialization";
    // Guards the test itself: had 1500 ms passed, the time-out could have removed player 1 and the
    // counts below would prove nothing.
    EXPECT_LT(NetKit::GetTimeMS() - dropped, static_cast<std::uint64_t>(NetKit::GetPeerSettings().connectionTimeoutMs))
        << "the old connection had timed out anyway";
    EXPECT_EQ(TraceCount("OnPlayerDisconnected 1"), 1);
    EXPECT_EQ(TraceCount("OnPlayerConnected 2"), 1);
    EXPECT_EQ(m_Client->GetPlayerID(), 2);
    ASSERT_EQ(m_Server->GetPlayers().size(), 1u);
    EXPECT_EQ(m_Server->GetPlayers()[0].playerIndex, 2);
    EXPECT_EQ(log.Count("repeated initialization request"), 0);

    // Past the old connection's time-out nothing more is heard of it.
    const std::uint64_t end = dropped + NetKit::GetPeerSettings().connectionTimeoutMs + 300;
    // Serves as a timer: the condition is just elapsed time, and both managers keep running their
    // frames meanwhile. A late time-out of the old connection would show up as a second
    // disconnection or an empty player list.
    PumpUntil([&] { return NetKit::GetTimeMS() > end; });
    EXPECT_EQ(TraceCount("OnPlayerDisconnected 1"), 1);
    EXPECT_EQ(m_Server->GetPlayers().size(), 1u);
    EXPECT_EQ(m_Client->GetPeerType(), kClient);
}

TEST_F(NetworkScriptingTest, WrongPasswordFailsTheConnection)
{
    AddScriptedGameObject("Listener", "NetworkListener");
    ASSERT_TRUE(m_Server->InitializeServer(4, 0, "secret"));
    Use(m_Client);
    // Returns 0 despite the wrong password, because the call just starts the attempt. The refusal
    // arrives in a later frame.
    ASSERT_EQ(m_Client->Connect("127.0.0.1", m_Server->GetPeer()->GetInternalID().port, "guess"), 0);
    EXPECT_TRUE(PumpUntil([&] { return TraceHas("OnFailedToConnect InvalidPassword"); }));
    EXPECT_EQ(m_Client->GetPeerType(), kDisconnected);
}

namespace
{
// One remote call and what it must leave behind in the script trace and in the log.
struct RPCCase
{
    const char* name;
    const char* method;
    // Writes the parameters alone; the loop puts the view ID and the mode bits ahead of them.
    std::function<void(NetKit::BitStream&)> arguments;
    const char* traced;  // null: nothing runs
    // Part of a log line is enough, since it is looked up with Contains.
    const char* logged;  // null: no error
};
} // namespace

// Sends each case from the client's peer to a view on the server whose game object carries two
// scripts. The bytes hold no types, so the receiver has to go by the parameters the script method
// declares. Each case is followed by a marker call, which shows when the case has been dealt with,
// even if it ran nothing.
TEST_F(NetworkScriptingTest, RemoteProceduresReadTheirParametersByDeclaredType)
{
    // The order in which the scripts are added matters: the cases expect RPCTarget to be tried
    // before SecondRPCTarget. "Both" runs on the first alone, and "Echo" reaches the second after
    // the first has failed.
    MonoBehaviour* first = AddScriptedGameObject("Target", "RPCTarget");
    Quarn::GameObject& target = first->GetGameObject();
    std::string error;
    Script("SecondRPCTarget");
    ASSERT_NE(AddComponentByName(target, "SecondRPCTarget", error), nullptr) << error;
    ASSERT_NE(AddComponentByName(target, "NetworkView", error), nullptr) << error;
    NetworkView* view = target.QueryComponent<NetworkView>();
    view->SetViewID(NetworkViewID::Scene(0, 1));
    // Comes after the view is made, while the server is in the manager slot, so the view belongs
    // to the server.
    Connect();

    // The expected texts follow from the loop below: "from 1" is the client's player index, and
    // "at 123.456" is the time stamp of 123456 milliseconds in seconds. The overlong array claims
    // 4294967280 bytes with a single one behind the count, so the count has to be checked against
    // what the message holds.
    const RPCCase cases[] = {
        { "int, string, info", "Score",
          [](NetKit::BitStream& s) { s.Write(std::int32_t(42)); NetKit::EncodeString("ann", 4096, s); },
          "Score 42 ann from 1 view SceneID: 1 Level Prefix: 0 at 123.456", nullptr },
        { "a bool is one bit, the int follows unaligned", "Bits",
          [](NetKit::BitStream& s) { s.Write(true); s.Write(std::int32_t(-7)); }, "Bits True -7", nullptr },
        { "byte array", "Blob",
          [](NetKit::BitStream& s) { s.Write(std::uint32_t(3)); s.Write(std::uint8_t(1)); s.Write(std::uint8_t(2)); s.Write(std::uint8_t(250)); },
          "Blob 3 1 2 250", nullptr },
        { "empty byte array", "Blob", [](NetKit::BitStream& s) { s.Write(std::uint32_t(0)); }, "Blob 0", nullptr },
        { "array longer than the message", "Blob",
          [](NetKit::BitStream& s) { s.Write(std::uint32_t(0xFFFFFFF0u)); s.Write(std::uint8_t(1)); }, nullptr,
          "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. 'Blob' of 'RPCTarget'." },
        { "vector, quaternion, view ID, player", "Place",
          [](NetKit::BitStream& s) {
              // Seven floats in a row: three for the vector, then four for the quaternion. The 1
              // traced after -3 is the quaternion's last float.
              s.Write(1.5f); s.Write(2.0f); s.Write(-3.0f);
              s.Write(0.0f); s.Write(0.0f); s.Write(0.0f); s.Write(1.0f);
              // The view ID brings its own packed form, here 16 bits, so the player index behind
              // it has to be read from wherever that form ends.
              NetworkViewID::Allocated(77).Write(s);
              s.Write(std::int32_t(3));
          },
          "Place 1.5 2 -3 1 AllocatedID: 77 3", nullptr },
        { "short int", "Bits", [](NetKit::BitStream& s) { s.Write(true); s.Write(std::uint8_t(1)); }, nullptr,
          "parameters didn't match the function declaration. 'Bits' of 'RPCTarget'." },
        { "a double is never read", "Precise", [](NetKit::BitStream& s) { s.Write(std::uint64_t(0)); }, nullptr,
          "parameters didn't match the function declaration. 'Precise' of 'RPCTarget'." },
        // An array arrives as bytes: only a byte array may take them.
        { "an int array is never filled with bytes", "Numbers",
          [](NetKit::BitStream& s) { s.Write(std::uint32_t(8)); for (int i = 0; i < 8; ++i) s.Write(std::uint8_t(0x41)); }, nullptr,
          "parameters didn't match the function declaration. 'Numbers' of 'RPCTarget'." },
        { "a string array is never filled with bytes", "Words",
          [](NetKit::BitStream& s) { s.Write(std::uint32_t(8)); for (int i = 0; i < 8; ++i) s.Write(std::uint8_t(0x41)); }, nullptr,
          "parameters didn't match the function declaration. 'Words' of 'RPCTarget'." },
        { "without the attribute the search stops", "Unmarked", [](NetKit::BitStream& s) { s.Write(std::int32_t(1)); }, nullptr,
          "RPC call failed because the function 'Unmarked' in 'RPCTarget' does not have the RPC attribute." },
        { "a failing script passes the call on", "Echo", [](NetKit::BitStream& s) { s.Write(std::int32_t(5)); }, "second Echo 5",
          "first echo fails" },
        { "only the first of two runs", "Both", [](NetKit::BitStream& s) { s.Write(std::int32_t(9)); }, "first Both 9", nullptr },
        { "nobody has it", "Missing", [](NetKit::BitStream& s) { s.Write(std::int32_t(1)); }, nullptr,
          "RPC call failed because the function 'Missing' does not exist in any script attached to'Target'" },
    };
    // Registers the name, so that the case fails for want of a script method and not for an
    // unknown procedure name.
    AddRemoteProcedureName("Missing");
    const NetKit::SystemAddress server = m_Client->GetServerAddress();
    for (const RPCCase& c : cases)
    {
        NetKit::BitStream payload;
        NetworkViewID::Scene(0, 1).Write(payload);
        const std::uint8_t serverOnly = 0;
        // Three zero bits follow the view ID. Scene ID 1 takes the 16-bit form, so the arguments
        // start at bit 19, in the middle of a byte, and their readers must cope with unaligned
        // data.
        payload.WriteBits(&serverOnly, 3);
        c.arguments(payload);
        // A fresh capture for each case, so an error logged by one case cannot satisfy the next.
        LogCapture log;
        TakeTrace();
        const std::uint64_t time = 123456;
        ASSERT_TRUE(m_Client->GetPeer()->RPC(c.method, payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, server, false, &time))
            << c.name;
        // A call behind it on the same ordered channel: once that ran, the
        // case's call has been handled.
        NetKit::BitStream marker;
        NetworkViewID::Scene(0, 1).Write(marker);
        marker.WriteBits(&serverOnly, 3);
        // No case sends -1 to "Both", so this line in the trace can come from the marker alone.
        marker.Write(std::int32_t(-1));
        ASSERT_TRUE(m_Client->GetPeer()->RPC("Both", marker, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, server, false, &time));
        // Collected here and not through TraceHas, which would move the lines into m_Seen and lose
        // the boundary between cases.
        std::vector<std::string> trace;
        const bool arrived = PumpUntil([&] {
            for (const std::string& t : TakeTrace())
                trace.push_back(t);
            // Delivery on the channel is ordered, so with the marker last, whatever the case
            // caused stands before it.
            return !trace.empty() && trace.back() == "first Both -1";
        });
        ASSERT_TRUE(arrived) << c.name;
        trace.pop_back();
        // Compares the whole list, so an additional run on the second script fails the case too.
        if (c.traced != nullptr)
            EXPECT_EQ(trace, std::vector<std::string>{ c.traced }) << c.name;
        else
            EXPECT_TRUE(trace.empty()) << c.name << ": " << (trace.empty() ? "" : trace[0]);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.name;
        }
    }
}

// Calls Pack and Unpack directly on local streams, with no connection. The script traces what it
// was given and also the state of the stream it kept from the call before, which shows that the
// stream does not stay open between calls.
TEST_F(NetworkScriptingTest, AScriptObservedByAViewPacksItsOwnStateWithTheStreamOpenOnlyDuringTheCall)
{
    MonoBehaviour* script = AddScriptedGameObject("Stateful", "StateScript");
    std::string error;
    ASSERT_NE(AddComponentByName(script->GetGameObject(), "NetworkView", error), nullptr) << error;
    NetworkView* view = script->GetGameObject().QueryComponent<NetworkView>();
    view->SetViewID(NetworkViewID::Scene(0, 4));
    view->SetObserved(script);
    TakeTrace();

    NetKit::BitStream stream;
    EXPECT_TRUE(view->Pack(stream, nullptr, 0, nullptr, ID_STATE_UPDATE));
    // When packing there is no sender or time, so both are traced as -1. "previous none" fits the
    // script's first call.
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{ "serialize True -1 SceneID: 4 Level Prefix: 0 -1 previous none" });

    NetworkMessageInfo info;
    info.timestamp = 2.5;
    info.sender = 3;
    info.viewID = NetworkViewID::Scene(0, 4);
    // Even with nothing to read, the script is called and gets the sender, time and view ID from
    // info.
    NetKit::BitStream empty;
    view->Unpack(empty, info, ID_STATE_INITIAL);
    // "previous False" concerns the stream kept from the Pack above: it is closed by now.
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{ "serialize True 3 SceneID: 4 Level Prefix: 0 2.5 previous False" });

    // An inactive game object packs nothing.
    script->GetGameObject().Deactivate(kNormalDeactivate);
    view->Pack(stream, nullptr, 0, nullptr, ID_STATE_UPDATE);
    EXPECT_TRUE(TakeTrace().empty());

    // A script that throws is logged with the stream still cleared after.
    MonoBehaviour* failing = AddScriptedGameObject("Failing", "FailingStateScript");
    ASSERT_NE(AddComponentByName(failing->GetGameObject(), "NetworkView", error), nullptr) << error;
    NetworkView* failingView = failing->GetGameObject().QueryComponent<NetworkView>();
    failingView->SetObserved(failing);
    LogCapture log;
    // The script's exception ends in the log and does not come out of Pack.
    failingView->Pack(stream, nullptr, 0, nullptr, ID_STATE_UPDATE);
    EXPECT_TRUE(log.Contains("state script fails"));
}

// Sends the instantiate and destroy procedures straight from the client's peer, so the client
// makes no object of its own. What appears and disappears is the server's clone.
TEST_F(NetworkScriptingTest, AnInstantiationFromAPlayerReachesTheServersScriptsAndItsDestroyRemovesTheClone)
{
    Script("SpawnedScript");
    Quarn::GameObject& prefab = AddScriptedGameObject("Spawn", "SpawnedScript")->GetGameObject();
    std::string error;
    ASSERT_NE(AddComponentByName(prefab, "NetworkView", error), nullptr) << error;
    const GUID guid = { { 5, 6, 7, 8 } };
    // The payload names the prefab by GUID, so the server needs this entry to find what to clone.
    m_Server->SetAssetToPrefab(guid, &prefab);
    Connect();
    TakeTrace();

    NetworkInstantiatePayload fields;
    fields.guid = guid;
    fields.position = Vector3f(0, 4, 0);
    // One ID for the prefab's one view; the clone's view is found under it below.
    fields.viewIDs = { NetworkViewID::Allocated(7) };
    NetKit::BitStream payload;
    WriteNetworkInstantiate(payload, fields);
    const std::uint64_t time = 4000;
    const NetKit::SystemAddress server = m_Client->GetServerAddress();
    ASSERT_TRUE(m_Client->GetPeer()->RPC("__RPCNetworkInstantiate", payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, server,
                                         false, &time));
    // The time stamp 4000 is in milliseconds and arrives as 4 seconds. The message info carries
    // the unassigned view ID, although the clone's own view has ID 7.
    EXPECT_TRUE(PumpUntil([&] { return TraceHas("spawned Spawn(Clone) from 1 view AllocatedID: 0 at 4"); }));
    NetworkView* clone = m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(7));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetGameObject().QueryComponent<Transform>()->GetPosition(), Vector3f(0, 4, 0));
    // The instantiation stays in the server's buffer, recorded under the player who sent it.
    ASSERT_EQ(m_Server->GetBufferedRPCs().size(), 1u);
    EXPECT_EQ(m_Server->GetBufferedRPCs()[0].player, 1);

    NetKit::BitStream destroy;
    NetworkViewID::Allocated(7).Write(destroy);
    ASSERT_TRUE(m_Client->GetPeer()->RPC("__RPCNetworkDestroy", destroy, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, server,
                                         false, nullptr));
    // Stopped at once, gone once the delayed calls run (at once without them).
    const int cloneID = clone->GetInstanceID();
    EXPECT_TRUE(PumpUntil([&] {
        NetworkView* view = static_cast<NetworkView*>(Object::IDToPointer(cloneID));
        return view == nullptr || !view->GetEnabled();
    }));
}

// Both sides know the facilitator, and the client names the server by GUID, not by address. The
// second half asks for a GUID nobody registered and expects the failure to reach the scripts.
TEST_F(NetworkScriptingTest, AClientReachesAServerBehindNatThroughTheFacilitator)
{
    ServicesStandIn::StandIn facilitator({});
    ASSERT_NE(0, facilitator.Port());
    AddScriptedGameObject("Listener", "NetworkListener");
    m_Server->SetUseNat(true);
    m_Server->SetFacilitatorAddress(facilitator.Address());
    ASSERT_TRUE(m_Server->InitializeServer(4, 0));
    // The server must be known to the facilitator before the client asks for it; otherwise the
    // request could fail like the one for GUID 77 below.
    ASSERT_TRUE(PumpUntil([&] { return m_Server->GetPeer()->IsConnected(facilitator.Address()); }));

    Use(m_Client);
    m_Client->SetFacilitatorAddress(facilitator.Address());
    ASSERT_EQ(0, m_Client->ConnectThroughNat(m_Server->GetPeer()->GetGuid(), ""));
    Use(m_Server);
    ASSERT_TRUE(PumpUntil([&] { return m_Client->GetPeerType() == kClient && m_Server->GetPlayers().size() == 1; }));
    EXPECT_TRUE(TraceHas("OnConnectedToServer"));
    EXPECT_EQ(m_Server->GetPeer()->GetInternalID().port, m_Client->GetServerAddress().port) << "the path the punch found";

    // A GUID the facilitator does not know.
    Use(m_Client);
    m_Client->Disconnect(100, true);
    ASSERT_EQ(0, m_Client->ConnectThroughNat(NetKit::NetworkGUID{ 77 }, ""));
    Use(m_Server);
    EXPECT_TRUE(PumpUntil([&] { return TraceHas("OnFailedToConnect NATTargetNotConnected"); }));
}

// Puts ready-made result packets into the client's own queue, so no server or facilitator runs.
// Failed punches reach the scripts if this side started them, and messages about a target count
// only when the facilitator sent them.
TEST_F(NetworkScriptingTest, NatResultsReachTheScriptsOnlyFromTheFacilitatorOrWhenThisSideInitiated)
{
    AddScriptedGameObject("Listener", "NetworkListener");
    const NetKit::SystemAddress facilitator = ManagerTest::Address("10.0.0.3", 50005);
    const NetKit::SystemAddress stranger = ManagerTest::Address("10.0.0.4", 4000);
    Use(m_Client);
    m_Client->SetDebugLevel(1);
    m_Client->SetUseNat(true);
    m_Client->SetFacilitatorAddress(facilitator);
    // For a failed punch the second byte tells the sides apart: 0x80 means this side initiated,
    // 0x00 that it received. The target messages carry an eight-byte GUID with the highest byte
    // first, so seven zeros and a 9 are target 9.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        NetKit::SystemAddress from;
        const char* traced; // null: no script message
        const char* logged;
    } cases[] = {
        { "initiated punch failed", { NetKit::ID_NAT_PUNCHTHROUGH_FAILED, 0x80 }, stranger, "OnFailedToConnect NATPunchthroughFailed",
          "Initiating NAT punchthrough attempt to target 4000 failed" },
        { "received punch failed", { NetKit::ID_NAT_PUNCHTHROUGH_FAILED, 0x00 }, stranger, nullptr,
          "Receiving NAT punchthrough attempt from target 4000 failed" },
        { "target not connected", { NetKit::ID_NAT_TARGET_NOT_CONNECTED, 0, 0, 0, 0, 0, 0, 0, 9 }, facilitator,
          "OnFailedToConnect NATTargetNotConnected", "NAT target 9 not connected to NAT facilitator 10.0.0.3:50005" },
        { "target lost", { NetKit::ID_NAT_TARGET_CONNECTION_LOST, 0, 0, 0, 0, 0, 0, 0, 9 }, facilitator,
          "OnFailedToConnect NATTargetConnectionLost", "Connection to target 9 lost" },
        { "not connected, from someone else", { NetKit::ID_NAT_TARGET_NOT_CONNECTED, 0, 0, 0, 0, 0, 0, 0, 9 }, stranger, nullptr,
          "Unhandled message 69 from 10.0.0.4:4000" },
        { "not connected without its GUID", { NetKit::ID_NAT_TARGET_NOT_CONNECTED, 1 }, facilitator, nullptr,
          "Dropped a malformed NAT message 69" },
        { "accepted a punch", { NetKit::ID_NAT_PUNCHTHROUGH_SUCCEEDED, 0 }, stranger, nullptr,
          "Successfully accepted NAT punchthrough connection from 10.0.0.4:4000" },
    };
    for (const auto& c : cases)
    {
        // As the punch-through client hands its results in.
        NetKit::Packet* packet = new NetKit::Packet;
        packet->bytes = c.bytes;
        packet->systemAddress = c.from;
        // The punch messages hold no GUID in their bytes, so the log takes it from the packet. The
        // stranger's port is 4000, hence "target 4000" in the expected lines.
        packet->guid.g = c.from.port;
        // Hands the packet over to the peer; the test neither uses nor frees it afterwards.
        m_Client->GetPeer()->PushPluginPacket(packet);
        LogCapture log;
        TakeTrace();
        // One frame is enough, as the packet is already queued.
        m_Client->NetworkUpdate();
        const std::vector<std::string> trace = TakeTrace();
        if (c.traced != nullptr)
            EXPECT_EQ(trace, std::vector<std::string>{ c.traced }) << c.name;
        else
            EXPECT_TRUE(trace.empty()) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name;
    }
    Use(m_Server);
}

TEST_F(NetworkScriptingTest, AClientBehindTheProxyJoinsCallsAndSendsItsStateThroughIt)
{
    ServicesStandIn::StandIn proxy({});
    ASSERT_NE(0, proxy.Port());
    AddScriptedGameObject("Listener", "NetworkListener");
    AddServerTarget();
    std::string error;
    m_Server->SetDebugLevel(2);
    m_Server->SetUseProxy(true);
    m_Server->SetProxyAddress(proxy.Address());
    ASSERT_TRUE(m_Server->InitializeServer(4, 0));
    // The relay port is set once the proxy has answered the server, so the client must not try to
    // join before that.
    ASSERT_TRUE(PumpUntil([&] { return m_Server->GetRelayPort() != 0; }));

    // The handshake: 132 to the proxy, 131 relayed to the server, its 129 back.
    Use(m_Client);
    m_Client->SetUseProxy(true);
    m_Client->SetProxyAddress(proxy.Address());
    ASSERT_EQ(0, m_Client->Connect("127.0.0.1", m_Server->GetPeer()->GetInternalID().port, ""));
    Use(m_Server);
    ASSERT_TRUE(PumpUntil([&] { return m_Client->GetPeerType() == kClient && m_Server->GetPlayers().size() == 1; }));
    EXPECT_TRUE(m_Server->GetPlayers()[0].relayed);
    // The server records the client's own port for the relayed player, while the client, as
    // checked next, has the proxy as its server address.
    EXPECT_EQ(m_Client->GetPeer()->GetInternalID().port, m_Server->GetPlayers()[0].playerAddress.port);
    EXPECT_EQ(proxy.Address(), m_Client->GetServerAddress());
    EXPECT_TRUE(TraceHas("OnConnectedToServer"));
    // The client's own copy of the view (views belong to the manager that
    // was in the slot when they were made).
    Use(m_Client);
    // A second object with the same scene ID in the same process. The two do not clash because
    // each view belongs to a different manager, so the client has to be in the slot here.
    Quarn::GameObject& copy = AddScriptedGameObject("Target", "RPCTarget")->GetGameObject();
    ASSERT_NE(AddComponentByName(copy, "NetworkView", error), nullptr) << error;
    NetworkView* clientView = copy.QueryComponent<NetworkView>();
    clientView->SetViewID(NetworkViewID::Scene(0, 1));
    clientView->SetObserved(copy.QueryComponent<Transform>());
    Use(m_Server);

    // Builds the body of a "Bits" call: view ID, three zero bits for the mode, then the bool and
    // the int the method declares.
    const auto call = [](std::int32_t value) {
        NetKit::BitStream payload;
        NetworkViewID::Scene(0, 1).Write(payload);
        const std::uint8_t serverOnly = 0;
        payload.WriteBits(&serverOnly, 3);
        payload.Write(true);
        payload.Write(value);
        return payload;
    };
    // The client's call: 133, then the RPC, to the proxy; the server gets it as 135.
    NetKit::BitStream relayed;
    // The framing byte goes first and BuildRPC appends the call behind it, all in one stream.
    // Sending it by hand tests the server's side of the relay.
    relayed.Write(std::uint8_t(ID_PROXY_CLIENT_MESSAGE));
    NetKit::Peer::BuildRPC(relayed, "Bits", call(12), nullptr);
    ASSERT_TRUE(m_Client->GetPeer()->Send(relayed, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, proxy.Address(), false));
    EXPECT_TRUE(PumpUntil([&] { return TraceHas("Bits True 12"); }));

    // The server's call to its relayed player: 134 and the address, through the proxy.
    m_Server->SendRPCToPlayers("Bits", call(13), NetKit::UNASSIGNED_SYSTEM_ADDRESS, nullptr, 0);
    // Both managers' scripts write to one trace, so the value tells the directions apart: 12 went
    // to the server, 13 to the client.
    EXPECT_TRUE(PumpUntil([&] { return TraceHas("Bits True 13"); }));

    // The client's state goes out framed with 133 and reaches the server as relayed state.
    LogCapture log;
    Use(m_Client);
    clientView->SendState(m_Client->GetServerAddress(), false);
    Use(m_Server);
    // Names the client's own address even though the datagrams come from the proxy.
    const std::string expected =
        "State update from client 127.0.0.1:" + std::to_string(m_Client->GetPeer()->GetInternalID().port) + ", through proxy";
    EXPECT_TRUE(PumpUntil([&] { return log.Contains(expected); }));
}

// A connected client sends initialization requests again, along with message kinds that the kit
// itself produces to report events. None of this may add or remove a player or make the scripts
// believe that a connection failed.
TEST_F(NetworkScriptingTest, APeerThatAsksAgainAndSendsTheKitsOwnMessagesStaysOnePlayerAndLeavesNoEntry)
{
    AddScriptedGameObject("Listener", "NetworkListener");
    // MarkerArrives calls "Both" on view 1, so this target must exist on the server.
    AddServerTarget();
    Connect();
    ASSERT_TRUE(PumpUntil([&] { return TraceHas("OnPlayerConnected 1"); }));

    LogCapture log;
    const std::vector<std::vector<std::uint8_t>> hostile = {
        { ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 }, { ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 }, { NetKit::ID_DISCONNECTION_NOTIFICATION },
        { NetKit::ID_CONNECTION_LOST }, { NetKit::ID_INVALID_PASSWORD }, { NetKit::ID_PONG, 0, 0, 0, 0, 0, 0, 0, 0 },
        { NetKit::ID_CONNECTION_ATTEMPT_FAILED }, { ID_REQUEST_CLIENT_INIT },
    };
    for (const std::vector<std::uint8_t>& bytes : hostile)
        ASSERT_TRUE(m_Client->GetPeer()->Send(bytes.data(), bytes.size(), NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                              m_Client->GetServerAddress(), false));
    // The marker uses the same ordered channel as the messages above. Once it has run, the server
    // has dealt with them, and the checks for things that did not happen mean something.
    ASSERT_TRUE(MarkerArrives(-1));
    EXPECT_EQ(TraceCount("OnPlayerConnected 1"), 1);
    EXPECT_EQ(TraceCount("OnPlayerConnected 2"), 0);
    EXPECT_FALSE(TraceHas("OnPlayerDisconnected 1"));
    EXPECT_FALSE(TraceHas("OnFailedToConnect ConnectionFailed"));
    EXPECT_FALSE(TraceHas("OnFailedToConnect InvalidPassword"));
    ASSERT_EQ(m_Server->GetPlayers().size(), 1u);
    EXPECT_EQ(m_Client->GetPeerType(), kClient);
    // Five of the messages carry kit IDs, yet a single line is logged.
    EXPECT_EQ(log.Count("carrying the kit's own message"), 1);
    // The same fault from the same player is named once while it stays.
    EXPECT_EQ(log.Count("Dropped a repeated initialization request"), 1);

    // It leaves: the table empties and the frames after log nothing.
    Use(m_Client);
    m_Client->Disconnect(200, true);
    Use(m_Server);
    ASSERT_TRUE(PumpUntil([&] { return TraceHas("OnPlayerDisconnected 1"); }));
    EXPECT_TRUE(m_Server->GetPlayers().empty());
    log.Clear();
    // The server alone runs for 300 ms, long enough for an entry left behind in its tables to make
    // itself heard.
    const std::uint64_t end = NetKit::GetTimeMS() + 300;
    while (NetKit::GetTimeMS() < end)
    {
        m_Server->NetworkUpdate();
        NetKit::Sleep(5);
    }
    // The streamed part is evaluated only when the check fails, so the first entry is not touched
    // while the list is empty.
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
}

namespace
{
// The time in seconds that SteppedClock reports. It outlives a single test, so each test using it
// sets its own starting value before installing the clock.
double gSteppedNow = 0.0;
// Handed over as a plain function pointer, which can carry no state; hence the variable above.
// Time moves only when a test changes it.
double SteppedClock()
{
    return gSteppedNow;
}
} // namespace

// Uses the stepped clock for the time limit, while the sockets go on in real time. The wait can
// thus be tested right at its edge without spending five seconds.
TEST_F(NetworkScriptingTest, AConnectAfterAPingGoesOnAtThePongOrFailsAfterFiveSecondsWithoutOne)
{
    AddScriptedGameObject("Listener", "NetworkListener");
    ASSERT_TRUE(m_Server->InitializeServer(4, 0));
    gSteppedNow = 50.0;
    m_Client->SetRealtimeClock(&SteppedClock);
    Use(m_Client);
    ASSERT_EQ(0, m_Client->ConnectAfterPing("127.0.0.1", m_Server->GetPeer()->GetInternalID().port, ""));
    // No frame has run yet, so the pong cannot have been handled.
    EXPECT_TRUE(m_Client->IsPingConnectPending());
    Use(m_Server);
    // The clock stands at 50 throughout, so however slow the machine is, the limit cannot pass
    // here.
    ASSERT_TRUE(PumpUntil([&] { return m_Client->GetPeerType() == kClient && m_Server->GetPlayers().size() == 1; }));
    EXPECT_TRUE(TraceHas("OnConnectedToServer"));
    EXPECT_FALSE(m_Client->IsPingConnectPending());

    // Nothing answers at this port: 5 s is not yet too long, a little more is.
    Use(m_Client);
    m_Client->Disconnect(100, true);
    const ServicesStandIn::SilentPort silent;
    ASSERT_EQ(0, m_Client->ConnectAfterPing("127.0.0.1", silent.Port(), ""));
    // Gives real time for an answer to arrive, about 40 ms, while the stepped clock stands still.
    for (int i = 0; i < 20; ++i)
    {
        m_Client->NetworkUpdate();
        NetKit::Sleep(2);
    }
    // Exactly 55, five seconds after the start at 50: the attempt is still pending, so the limit
    // itself does not count as exceeded. At 55.01 it does.
    gSteppedNow += 5.0;
    m_Client->NetworkUpdate();
    EXPECT_TRUE(m_Client->IsPingConnectPending());
    EXPECT_FALSE(TraceHas("OnFailedToConnect InternalDirectConnectFailed"));
    LogCapture log;
    gSteppedNow += 0.01;
    m_Client->NetworkUpdate();
    EXPECT_FALSE(m_Client->IsPingConnectPending());
    EXPECT_TRUE(TraceHas("OnFailedToConnect InternalDirectConnectFailed"));
    EXPECT_TRUE(log.Contains("Unable to connect internally to NAT target(s), no response."));
    Use(m_Server);
}

// The transport connection succeeds, but the initialization that should follow never comes. The
// client has to give up by its own clock, with the same kind of edge as above: 60 is still in
// time, 60.01 is too late.
TEST_F(NetworkScriptingTest, AServerThatAcceptsButNeverInitializesFailsTheConnectionAfterTenSeconds)
{
    AddScriptedGameObject("Listener", "NetworkListener");
    // A kit peer that takes connections and answers nothing on them.
    NetKit::Peer* silent = NetKit::CreatePeer();
    // Port 0 lets the system choose; the client asks GetInternalID for the result.
    ASSERT_TRUE(silent->Startup(4, 0, 0, 0));
    gSteppedNow = 50.0;
    m_Client->SetRealtimeClock(&SteppedClock);
    Use(m_Client);
    ASSERT_EQ(0, m_Client->Connect("127.0.0.1", silent->GetInternalID().port, ""));
    // Lives outside the condition, because the request may come in one round and the condition
    // must still hold the finding in the next.
    bool asked = false;
    ASSERT_TRUE(PumpUntil([&] {
        // Empties the queue on each round and gives each packet back to the peer that produced it.
        while (NetKit::Packet* p = silent->Receive())
        {
            asked = asked || (p->length() > 0 && p->data()[0] == ID_REQUEST_CLIENT_INIT);
            silent->DeallocatePacket(p);
        }
        return asked;
    }));
    Use(m_Client);
    // The request has been seen by now, so the client is past connecting and waiting for its
    // initialization when the clock moves.
    gSteppedNow += 10.0;
    m_Client->NetworkUpdate();
    EXPECT_FALSE(TraceHas("OnFailedToConnect ConnectionFailed"));
    LogCapture log;
    gSteppedNow += 0.01;
    m_Client->NetworkUpdate();
    EXPECT_TRUE(TraceHas("OnFailedToConnect ConnectionFailed"));
    EXPECT_TRUE(log.Contains("The connection request to 127.0.0.1:" + std::to_string(silent->GetInternalID().port) +
                             " failed. Are you sure the server can be connected to?"));
    EXPECT_EQ(m_Client->GetPeerType(), kDisconnected);
    Use(m_Server);
    // The fixture knows nothing of this peer, so the test destroys it.
    NetKit::DestroyPeer(silent);
}
// Eight idle connections try to fill a server with eight slots. The limit for each host keeps room
// for a real client, and the initialization time-out then clears the idle ones away. The stepped
// clock is on the server this time, since the server is the one that measures the wait.
TEST_F(NetworkScriptingTest, AnotherHostCannotHoldEverySlotAndConnectionsThatAskForNoPlayerAreClosed)
{
    AddScriptedGameObject("Listener", "NetworkListener");
    gSteppedNow = 50.0;
    m_Server->SetRealtimeClock(&SteppedClock);
    ASSERT_TRUE(m_Server->InitializeServer(8, 0));
    const unsigned short port = m_Server->GetPeer()->GetInternalID().port;
    const std::size_t share = NetKit::GetPeerSettings().maximumConnectionsPerHost;

    // Another machine asks for every slot, each time from a socket of its
    // own, and never for a player: it gets its host's share.
    NetKit::Foreign::ForeignConnections idle;
    ASSERT_TRUE(idle.Open(NetKit::Foreign::Kind::Idle, 8, port));
    ASSERT_TRUE(PumpUntil([&] {
        // PumpUntil runs the two managers only, so the idle connections have to be serviced from
        // within the condition.
        idle.Service();
        return idle.Answered();
    }));
    // Tells something only while the share is below the eight connections asked for.
    EXPECT_EQ(idle.Welcomed(), share);

    // A client still joins.
    Use(m_Client);
    ASSERT_EQ(m_Client->Connect("127.0.0.1", port, ""), 0);
    Use(m_Server);
    ASSERT_TRUE(PumpUntil([&] {
        idle.Service();
        return m_Client->GetPeerType() == kClient;
    }));
    EXPECT_TRUE(TraceHas("OnPlayerConnected 1"));
    // The idle share plus the one real player.
    EXPECT_EQ(m_Server->GetPeer()->NumberOfConnections(), share + 1);

    // The initialization time-out passes: the connections nobody plays on
    // are closed, the player's stays.
    LogCapture log;
    gSteppedNow += 10.01;
    ASSERT_TRUE(PumpUntil([&] {
        idle.Service();
        // Seen from the idle side: the server has closed them. The server's own count may take a
        // few more frames, so it is pumped for separately below.
        return idle.Standing() == 0;
    }));
    // One line for each connection closed, so none of them went without a word.
    EXPECT_EQ(log.Count("which asked for no player within 10 seconds"), static_cast<int>(share));
    EXPECT_TRUE(PumpUntil([&] { return m_Server->GetPeer()->NumberOfConnections() == 1; }));
    EXPECT_EQ(m_Client->GetPeerType(), kClient);
    ASSERT_EQ(m_Server->GetPlayers().size(), 1u);
    EXPECT_EQ(m_Server->GetPlayers()[0].playerIndex, 1);
    // The player joined within the same stepped time as the idle ones, so it is the request for a
    // player that saved it, not a later start.
    EXPECT_EQ(TraceCount("OnPlayerDisconnected 1"), 0);
}

} // namespace ScriptingTest::NetworkScriptingTests
