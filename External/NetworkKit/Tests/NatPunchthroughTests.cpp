// NAT punch-through over ENet on 127.0.0.1: a facilitator and the peers it
// introduces, each on a port of the system's. Loopback has no NAT, so the
// punch datagrams always get through to a side whose plug-in runs; the
// failures are made by sides that never answer.

#include "External/NetworkKit/NatPunchthrough.h"
#include "External/NetworkKit/NetworkKit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace NetKit::NatPunchthroughTests
{

namespace PunchTest
{
const std::uint64_t kPunchDeadlineMs = 10000;

struct Side
{
    explicit Side(unsigned short connections)
    {
        peer = CreatePeer();
        EXPECT_TRUE(peer->Startup(connections, 0, 0, 0));
    }
    ~Side()
    {
        punch.Detach();
        DestroyPeer(peer);
    }
    // Takes every packet that waits (the plug-ins run on the way).
    void Take()
    {
        while (Packet* p = peer->Receive())
        {
            if (p->length() > 0)
                packets.push_back(*p);
            peer->DeallocatePacket(p);
        }
    }
    const Packet* Find(std::uint8_t id) const
    {
        for (const Packet& p : packets)
            if (p.bytes[0] == id)
                return &p;
        return nullptr;
    }
    SystemAddress Address() { return peer->GetInternalID(); }

    Peer* peer = nullptr;
    NatPunchthroughClient punch;
    std::vector<Packet> packets;
};

// The GUID 69 and 71 carry; 0 when it is missing.
std::uint64_t GuidAfterIdentifier(const Packet& packet)
{
    BitStream in(packet.data(), packet.length());
    in.IgnoreBits(8);
    std::uint64_t guid = 0;
    in.Read(guid);
    return guid;
}

// Takes the packets of the sides given until done holds; false at the deadline.
bool TakeUntil(std::initializer_list<Side*> sides, const std::function<bool()>& done)
{
    const std::uint64_t end = GetTimeMS() + kPunchDeadlineMs;
    while (GetTimeMS() < end)
    {
        for (Side* side : sides)
            side->Take();
        if (done())
            return true;
        Sleep(1);
    }
    return false;
}

class NatPunchthroughFixture : public testing::Test
{
protected:
    void SetUp() override { m_Server.Attach(m_Facilitator.peer); }
    // The side connects to the facilitator, which learns its GUID.
    void Join(Side& side)
    {
        ASSERT_TRUE(side.peer->Connect("127.0.0.1", m_Facilitator.Address().port, "", 0));
        ASSERT_TRUE(TakeUntil({ &side, &m_Facilitator }, [&] {
            return side.Find(ID_CONNECTION_REQUEST_ACCEPTED) != nullptr && m_Facilitator.Find(ID_NEW_INCOMING_CONNECTION) != nullptr;
        }));
        m_Facilitator.packets.clear();
        side.punch.SetFacilitator(side.Find(ID_CONNECTION_REQUEST_ACCEPTED)->systemAddress);
    }

    Side m_Facilitator{ 8 };
    NatPunchthroughServer m_Server;
};
} // namespace PunchTest

using namespace PunchTest;

TEST_F(NatPunchthroughFixture, TwoPeersIntroducedByTheFacilitatorFindEachOtherAndConnectOverThePath)
{
    Side initiator(2), target(2);
    initiator.punch.Attach(initiator.peer);
    target.punch.Attach(target.peer);
    Join(initiator);
    Join(target);

    ASSERT_TRUE(initiator.punch.OpenNAT(target.peer->GetGuid(), initiator.punch.GetFacilitator()));
    ASSERT_TRUE(TakeUntil({ &initiator, &target, &m_Facilitator }, [&] {
        return initiator.Find(ID_NAT_PUNCHTHROUGH_SUCCEEDED) != nullptr && target.Find(ID_NAT_PUNCHTHROUGH_SUCCEEDED) != nullptr;
    }));
    const Packet& mine = *initiator.Find(ID_NAT_PUNCHTHROUGH_SUCCEEDED);
    ASSERT_EQ(2u, mine.length());
    EXPECT_EQ(1, mine.bytes[1]) << "this side initiated";
    EXPECT_EQ(target.Address(), mine.systemAddress);
    EXPECT_EQ(target.peer->GetGuid(), mine.guid);
    const Packet& theirs = *target.Find(ID_NAT_PUNCHTHROUGH_SUCCEEDED);
    ASSERT_EQ(2u, theirs.length());
    EXPECT_EQ(0, theirs.bytes[1]);
    EXPECT_EQ(initiator.Address().port, theirs.systemAddress.port);
    EXPECT_EQ(initiator.peer->GetGuid(), theirs.guid);
    EXPECT_EQ(nullptr, initiator.Find(ID_DATAGRAM)) << "the punches are the plug-in's";
    EXPECT_EQ(0u, initiator.punch.GetPendingAttempts());

    // The path found takes a connection.
    ASSERT_TRUE(initiator.peer->Connect("127.0.0.1", mine.systemAddress.port, "", 0));
    EXPECT_TRUE(TakeUntil({ &initiator, &target }, [&] { return target.Find(ID_NEW_INCOMING_CONNECTION) != nullptr; }));
}

TEST_F(NatPunchthroughFixture, AnUnknownTargetASilentSideAndALostTargetAreReported)
{
    Side initiator(2), silent(2);
    initiator.punch.Attach(initiator.peer);
    initiator.punch.SetPunchTiming(20, 5);
    Join(initiator);
    Join(silent);

    // 69: nobody of that GUID is connected to the facilitator.
    ASSERT_TRUE(initiator.punch.OpenNAT(NetworkGUID{ 0x1234 }, initiator.punch.GetFacilitator()));
    ASSERT_TRUE(TakeUntil({ &initiator, &m_Facilitator }, [&] { return initiator.Find(ID_NAT_TARGET_NOT_CONNECTED) != nullptr; }));
    EXPECT_EQ(0x1234u, GuidAfterIdentifier(*initiator.Find(ID_NAT_TARGET_NOT_CONNECTED)));

    // 73 with bit 1: the target has no plug-in and never answers.
    ASSERT_TRUE(initiator.punch.OpenNAT(silent.peer->GetGuid(), initiator.punch.GetFacilitator()));
    ASSERT_TRUE(TakeUntil({ &initiator, &m_Facilitator, &silent }, [&] { return initiator.Find(ID_NAT_PUNCHTHROUGH_FAILED) != nullptr; }));
    const Packet& failed = *initiator.Find(ID_NAT_PUNCHTHROUGH_FAILED);
    EXPECT_EQ((std::vector<std::uint8_t>{ ID_NAT_PUNCHTHROUGH_FAILED, 0x80 }), failed.bytes);
    EXPECT_EQ(silent.peer->GetGuid(), failed.guid);
    EXPECT_TRUE(TakeUntil({ &silent }, [&] { return silent.Find(ID_NAT_CONNECT_AT) != nullptr; })) << "it was introduced";
    EXPECT_TRUE(TakeUntil({ &silent }, [&] { return silent.Find(ID_DATAGRAM) != nullptr; })) << "and punched at";

    // 71: the target leaves the facilitator during the attempt.
    silent.peer->Shutdown(200, 0, LOW_PRIORITY);
    ASSERT_TRUE(TakeUntil({ &initiator, &m_Facilitator }, [&] { return initiator.Find(ID_NAT_TARGET_CONNECTION_LOST) != nullptr; }));
    EXPECT_EQ(silent.peer->GetGuid().g, GuidAfterIdentifier(*initiator.Find(ID_NAT_TARGET_CONNECTION_LOST)));
}

TEST_F(NatPunchthroughFixture, AnAnswerFromAnotherHostInTheTargetsNameOpensNoPath)
{
    // The target's GUID is public, so a stranger can claim it; only the
    // host the facilitator named may answer for it.
    Side initiator(2), silent(2);
    initiator.punch.Attach(initiator.peer);
    initiator.punch.SetPunchTiming(50, 10);
    Join(initiator);
    Join(silent);
    ASSERT_TRUE(initiator.punch.OpenNAT(silent.peer->GetGuid(), initiator.punch.GetFacilitator()));
    ASSERT_TRUE(TakeUntil({ &initiator, &m_Facilitator, &silent }, [&] { return initiator.punch.GetPendingAttempts() == 1; }));

    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(stranger, 0);
    sockaddr_in from {};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ASSERT_EQ(0, bind(stranger, reinterpret_cast<sockaddr*>(&from), sizeof(from)));
    BitStream answer;
    answer.Write(static_cast<std::uint8_t>(NAT_PUNCH_ANSWER));
    answer.Write(silent.peer->GetGuid().g);
    std::vector<std::uint8_t> datagram = { 'Q', 'N', 'D', 'G' };
    datagram.insert(datagram.end(), answer.GetData(), answer.GetData() + answer.GetNumberOfBytesUsed());
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(initiator.Address().port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    for (int i = 0; i < 3; ++i)
        sendto(stranger, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));

    ASSERT_TRUE(TakeUntil({ &initiator, &m_Facilitator, &silent }, [&] {
        return initiator.Find(ID_NAT_PUNCHTHROUGH_FAILED) != nullptr || initiator.Find(ID_NAT_PUNCHTHROUGH_SUCCEEDED) != nullptr;
    }));
    close(stranger);
    EXPECT_EQ(nullptr, initiator.Find(ID_NAT_PUNCHTHROUGH_SUCCEEDED)) << "the stranger's address was taken as the path";
}

TEST_F(NatPunchthroughFixture, TheSideThatWasAskedReportsItsFailureWithBitZero)
{
    // The initiator sends the request by hand and runs no plug-in.
    Side initiator(2), target(2);
    target.punch.Attach(target.peer);
    target.punch.SetPunchTiming(20, 5);
    Join(initiator);
    Join(target);
    BitStream request;
    request.Write(std::uint8_t(ID_NAT_PUNCHTHROUGH_REQUEST));
    request.Write(target.peer->GetGuid().g);
    ASSERT_TRUE(initiator.peer->Send(request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target.punch.GetFacilitator(), false));
    ASSERT_TRUE(TakeUntil({ &target, &m_Facilitator }, [&] { return target.Find(ID_NAT_PUNCHTHROUGH_FAILED) != nullptr; }));
    const Packet& failed = *target.Find(ID_NAT_PUNCHTHROUGH_FAILED);
    EXPECT_EQ((std::vector<std::uint8_t>{ ID_NAT_PUNCHTHROUGH_FAILED, 0x00 }), failed.bytes);
    EXPECT_EQ(initiator.peer->GetGuid(), failed.guid);

    // Results come from the plug-in alone: the same bytes over a connection
    // are not taken.
    const std::uint8_t forged[2] = { ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1 };
    target.packets.clear();
    ASSERT_TRUE(m_Facilitator.peer->Send(forged, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target.Address(), false));
    const std::uint8_t marker = ID_USER_PACKET_ENUM;
    ASSERT_TRUE(m_Facilitator.peer->Send(&marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target.Address(), false));
    ASSERT_TRUE(TakeUntil({ &target, &m_Facilitator }, [&] { return target.Find(ID_USER_PACKET_ENUM) != nullptr; }));
    EXPECT_EQ(nullptr, target.Find(ID_NAT_PUNCHTHROUGH_SUCCEEDED));
}
} // namespace NetKit::NatPunchthroughTests
