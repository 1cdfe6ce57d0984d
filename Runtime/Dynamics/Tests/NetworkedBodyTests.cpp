// A simulated rigid body observed by a network view: the server's send pass
// packs its pose and velocities as deltas, a second body takes them, and the
// two ends keep equal baselines while the body falls, lands and comes to rest.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/Tests/MemoryPeer.h"

namespace
{
// The factory lambda captures nothing, so the peer it makes reaches the fixture through this
// global.
ManagerTest::MemoryPeer* gBodyPeer = nullptr;
// The manager reads this clock instead of real time, and the test moves it by hand, so the sending
// does not depend on how fast the machine runs.
double gBodyClock = 100.0;
double BodyClock() { return gBodyClock; }

class NetworkedBodyTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // The factory has to be in place before the manager needs its peer. SetUp copies gBodyPeer
        // last, once the peer exists.
        NetKit::SetPeerFactory([] { return gBodyPeer = new ManagerTest::MemoryPeer; });
        m_Manager = NewObject<NetworkManager>();
        GetManagerTable().managers[kNetworkManager] = m_Manager;
        m_Manager->SetDefaults();
        m_Manager->SetRealtimeClock(&BodyClock);
        m_Peer = gBodyPeer;
    }
    void TearDown() override
    {
        // The manager goes first: the physics fixture's tear-down clears the
        // manager table. Its view lists let go of the views as it goes.
        GetManagerTable().managers[kNetworkManager] = nullptr;
        DeleteObjectLowLevel(m_Manager);
        NetKit::SetPeerFactory(nullptr);
        PhysicsTest::TearDown();
    }

    NetworkManager* m_Manager = nullptr;
    ManagerTest::MemoryPeer* m_Peer = nullptr;
};
} // namespace

TEST_F(NetworkedBodyTest, ABodysStateReachesItsCopyAsDeltasOver300Frames)
{
    const NetKit::SystemAddress player = ManagerTest::Address("10.0.0.2", 4001);
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
    NetKit::BitStream join;
    // A hand-made join request, a message byte and then a 32-bit number. Without a joined player
    // the send pass would have nobody to send to.
    join.Write(std::uint8_t(ID_REQUEST_CLIENT_INIT));
    join.Write(std::int32_t(1));
    m_Peer->Inject(join, player);
    m_Manager->NetworkUpdate();
    ASSERT_EQ(1u, m_Manager->GetPlayers().size());

    MakeObject("Ground", Vector3f(0, -0.5f, 0), { "BoxCollider" });
    Quarn::GameObject& falling = MakeObject("Falling", Vector3f(0, 2, 0), { "BoxCollider", "Rigidbody", "NetworkView" });
    Quarn::GameObject& copy = MakeObject("Copy", Vector3f(40, 2, 0), { "Rigidbody", "NetworkView" });
    Rigidbody& body = Get<Rigidbody>(falling);
    Rigidbody& mirror = Get<Rigidbody>(copy);
    // The copy is kinematic, so gravity does not move it and its pose changes only through what it
    // unpacks.
    mirror.SetIsKinematic(true);
    body.SetVelocity(Vector3f(0.5f, 0, 0));
    body.SetAngularVelocity(Vector3f(0, 1.5f, 0));
    NetworkView& sender = Get<NetworkView>(falling);
    sender.SetObserved(&body);
    sender.AddToManager();
    // The two views get different IDs, and the loop below uses them to pick out the sender's
    // messages.
    sender.SetViewID(NetworkViewID::Scene(0, 1));
    NetworkView& receiver = Get<NetworkView>(copy);
    receiver.SetObserved(&mirror);
    receiver.SetViewID(NetworkViewID::Scene(0, 2));

    int messages = 0;
    int quietFrames = 0;
    for (int frame = 0; frame < 300; ++frame)
    {
        Step(1);
        // Emptied each frame, so no delta is unpacked twice; applying one again would put the
        // copy's baseline out of step.
        m_Peer->sent.clear();
        gBodyClock += 0.1;
        m_Manager->NetworkUpdate();
        int arrived = 0;
        for (const ManagerTest::Sent& s : m_Peer->SentTo(player, NetKit::ID_TIMESTAMP))
        {
            NetKit::BitStream stream(s.bytes.data(), s.bytes.size());
            std::uint8_t marker = 0, id = 0;
            UInt64 time = 0;
            NetworkViewID viewID;
            // The && chain reads the header strictly in order: marker, time, message id, view ID.
            // It leaves the stream at the packed state, where Unpack has to start.
            ASSERT_TRUE(stream.Read(marker) && ReadUInt64(stream, time) && stream.Read(id) && viewID.Read(stream));
            if (viewID != sender.GetViewID())
                continue;
            NetworkMessageInfo info{ 5.0, 0, viewID };
            receiver.Unpack(stream, info, id);
            ++arrived;
        }
        messages += arrived;
        quietFrames += arrived == 0 ? 1 : 0;
        // Checked on quiet frames too. Each delta builds on the last baseline, so one mismatch
        // would spoil the states after it.
        ASSERT_EQ(receiver.GetLastReceivedState(), sender.GetLastSentState()) << "frame " << frame;
        if (arrived > 0)
        {
            // The copy stands where the body was when it was packed.
            EXPECT_NEAR(mirror.GetPosition().x, body.GetPosition().x, 1e-4f) << "frame " << frame;
            EXPECT_NEAR(mirror.GetPosition().y, body.GetPosition().y, 1e-4f) << "frame " << frame;
        }
    }
    EXPECT_GT(messages, 10) << "the body moved";
    EXPECT_GT(quietFrames, 0) << "a body at rest sends nothing";
    // The ground's top is at 0 and the body's half edge is 0.5, so it rests near 0.5, well below
    // its start at 2.
    EXPECT_LT(body.GetPosition().y, 1.0f) << "it landed";
}
