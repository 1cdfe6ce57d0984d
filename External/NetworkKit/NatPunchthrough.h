#pragma once

// The kit's NAT punch-through: two peers that both keep a connection to a
// facilitator open a path to each other. The initiator asks the facilitator
// for a target GUID; the facilitator tells both sides the other's address as
// it sees it, and both send datagrams from their own socket to that address
// until one arrives from the other side (or the attempt times out).
//
// Results arrive as packets of the peer: 69 the target is not connected to the
// facilitator (its GUID follows), 71 the target's connection to the
// facilitator was lost during the attempt (its GUID follows), 73 the attempt
// failed (one bit: 1 when this peer initiated; the packet's GUID and address
// are the target's), 74 the attempt succeeded (byte 1 is 1 when this peer
// initiated; the packet's address is the path found, its GUID the other's).

#include "External/NetworkKit/NetworkKit.h"

#include <vector>

namespace NetKit
{

enum NatPunchthroughMessageID : std::uint8_t
{
    // Initiator to facilitator: the target's GUID (64 bits).
    ID_NAT_PUNCHTHROUGH_REQUEST = 66,
    // Facilitator to both sides: the other's GUID, the other's address, one
    // bit (1 to the initiator).
    ID_NAT_CONNECT_AT = 67,
};

// Punch datagrams: one byte of kind, then the sender's GUID (64 bits).
enum NatPunchKind : std::uint8_t
{
    NAT_PUNCH = 1,
    NAT_PUNCH_ANSWER = 2,
};

class NatPunchthroughClient : public PeerPlugin
{
public:
    // The only system whose connect-at messages are taken.
    void SetFacilitator(const SystemAddress& facilitator) { m_Facilitator = facilitator; }
    const SystemAddress& GetFacilitator() const { return m_Facilitator; }
    // Asks the facilitator (which the peer must be connected to) for a path
    // to the target; false when the request could not go out.
    bool OpenNAT(const NetworkGUID& target, const SystemAddress& facilitator);
    // How often a punch goes out and how many before the attempt fails.
    void SetPunchTiming(unsigned intervalMs, unsigned attempts)
    {
        m_IntervalMs = intervalMs;
        m_MaxPunches = attempts;
    }
    std::size_t GetPendingAttempts() const { return m_Attempts.size(); }

    bool OnReceive(Peer& peer, Packet& packet) override;
    void Update(Peer& peer) override;
    void OnDetach() override { m_Attempts.clear(); }

private:
    struct Attempt
    {
        NetworkGUID target;
        SystemAddress address;
        bool initiator = false;
        unsigned punchesSent = 0;
        std::uint64_t nextPunchMs = 0;
    };
    void SendPunch(Peer& peer, const SystemAddress& to, NatPunchKind kind);

    SystemAddress m_Facilitator = UNASSIGNED_SYSTEM_ADDRESS;
    std::vector<Attempt> m_Attempts;
    unsigned m_IntervalMs = 100;
    unsigned m_MaxPunches = 40;
};

// The facilitator's side: knows the GUID and public address of every peer
// connected to it, and introduces an initiator to its target.
class NatPunchthroughServer : public PeerPlugin
{
public:
    // How long after an introduction the initiator still hears of the
    // target's lost connection (71).
    void SetAttemptWindow(unsigned ms) { m_WindowMs = ms; }

    bool OnReceive(Peer& peer, Packet& packet) override;
    void Update(Peer& peer) override;
    void OnDetach() override
    {
        m_Known.clear();
        m_Introductions.clear();
    }

private:
    struct Known
    {
        NetworkGUID guid;
        SystemAddress address;
    };
    struct Introduction
    {
        SystemAddress initiator;
        NetworkGUID target;
        std::uint64_t endMs = 0;
    };
    const Known* FindGuid(const NetworkGUID& guid) const;
    void Forget(Peer& peer, const SystemAddress& address);

    std::vector<Known> m_Known;
    std::vector<Introduction> m_Introductions;
    unsigned m_WindowMs = 10000;
};

} // namespace NetKit
