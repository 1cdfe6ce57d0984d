#include "External/NetworkKit/NatPunchthrough.h"

#include <algorithm>

namespace NetKit
{

namespace
{
Packet* MakeResult(std::uint8_t id, const SystemAddress& address, const NetworkGUID& guid)
{
    Packet* packet = new Packet;
    packet->systemAddress = address;
    packet->guid = guid;
    packet->bytes.push_back(id);
    return packet;
}

// A datagram's payload after the kit's identifier: the kind and the GUID.
bool ReadPunch(const Packet& packet, std::uint8_t& kind, NetworkGUID& guid)
{
    BitStream in(packet.data(), packet.length());
    in.IgnoreBits(8);
    return in.Read(kind) && in.Read(guid.g);
}
} // namespace

// ---- Client ----

bool NatPunchthroughClient::OpenNAT(const NetworkGUID& target, const SystemAddress& facilitator)
{
    Peer* peer = GetPeer();
    if (peer == nullptr || !peer->IsConnected(facilitator))
        return false;
    m_Facilitator = facilitator;
    BitStream request;
    request.Write(static_cast<std::uint8_t>(ID_NAT_PUNCHTHROUGH_REQUEST));
    request.Write(target.g);
    return peer->Send(request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

void NatPunchthroughClient::SendPunch(Peer& peer, const SystemAddress& to, NatPunchKind kind)
{
    BitStream punch;
    punch.Write(static_cast<std::uint8_t>(kind));
    punch.Write(peer.GetGuid().g);
    peer.SendDatagram(to, punch.GetData(), punch.GetNumberOfBytesUsed());
}

bool NatPunchthroughClient::OnReceive(Peer& peer, Packet& packet)
{
    if (packet.length() == 0)
        return false;
    switch (packet.data()[0])
    {
    case ID_NAT_CONNECT_AT:
    {
        // Introductions come from our facilitator alone; anyone else's is
        // left to the caller, who does not know the message.
        if (packet.systemAddress != m_Facilitator)
            return false;
        BitStream in(packet.data(), packet.length());
        in.IgnoreBits(8);
        Attempt attempt;
        if (!in.Read(attempt.target.g) || !in.Read(attempt.address) || !in.Read(attempt.initiator))
            return true;
        m_Attempts.erase(std::remove_if(m_Attempts.begin(), m_Attempts.end(),
                                        [&](const Attempt& a) { return a.target == attempt.target; }),
                         m_Attempts.end());
        attempt.nextPunchMs = GetTimeMS();
        m_Attempts.push_back(attempt);
        Update(peer);
        return true;
    }
    case ID_DATAGRAM:
    {
        std::uint8_t kind = 0;
        NetworkGUID from;
        if (!ReadPunch(packet, kind, from))
            return true;
        // Answered whether or not we still wait: the other side may not
        // have heard from us yet.
        if (kind == NAT_PUNCH)
            SendPunch(peer, packet.systemAddress, NAT_PUNCH_ANSWER);
        // The target's ID is public (host lists carry it), so only a datagram
        // from the host the facilitator named counts; its port may differ
        // behind a NAT.
        for (auto it = m_Attempts.begin(); it != m_Attempts.end(); ++it)
            if (it->target == from && it->address.binaryAddress == packet.systemAddress.binaryAddress)
            {
                // The path is the address the datagram came from, which may
                // differ from the one the facilitator saw.
                Packet* result = MakeResult(ID_NAT_PUNCHTHROUGH_SUCCEEDED, packet.systemAddress, from);
                result->bytes.push_back(it->initiator ? 1 : 0);
                m_Attempts.erase(it);
                peer.PushPluginPacket(result);
                break;
            }
        return true;
    }
    case ID_NAT_TARGET_NOT_CONNECTED:
    case ID_NAT_TARGET_CONNECTION_LOST:
        // Our facilitator's answers reach the caller as the kit's; anyone
        // else's are dropped with the other kit messages a peer may not send.
        if (packet.systemAddress == m_Facilitator)
            packet.fromPeer = false;
        return false;
    case ID_NAT_PUNCHTHROUGH_FAILED:
    case ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        // Results are this plug-in's own: the same bytes from the network
        // would send the caller to whoever sent them.
        return true;
    default:
        return false;
    }
}

void NatPunchthroughClient::Update(Peer& peer)
{
    if (m_Attempts.empty())
        return;
    const std::uint64_t now = GetTimeMS();
    for (auto it = m_Attempts.begin(); it != m_Attempts.end();)
    {
        if (now < it->nextPunchMs)
        {
            ++it;
            continue;
        }
        if (it->punchesSent >= m_MaxPunches)
        {
            Packet* result = MakeResult(ID_NAT_PUNCHTHROUGH_FAILED, it->address, it->target);
            BitStream bit;
            bit.Write(it->initiator);
            result->bytes.push_back(bit.GetData()[0]);
            peer.PushPluginPacket(result);
            it = m_Attempts.erase(it);
            continue;
        }
        SendPunch(peer, it->address, NAT_PUNCH);
        ++it->punchesSent;
        it->nextPunchMs = now + m_IntervalMs;
        ++it;
    }
}

// ---- Facilitator ----

const NatPunchthroughServer::Known* NatPunchthroughServer::FindGuid(const NetworkGUID& guid) const
{
    for (const Known& k : m_Known)
        if (k.guid == guid)
            return &k;
    return nullptr;
}

void NatPunchthroughServer::Forget(Peer& peer, const SystemAddress& address)
{
    NetworkGUID lost;
    bool found = false;
    for (auto it = m_Known.begin(); it != m_Known.end(); ++it)
        if (it->address == address)
        {
            lost = it->guid;
            found = true;
            m_Known.erase(it);
            break;
        }
    if (!found)
        return;
    for (auto it = m_Introductions.begin(); it != m_Introductions.end();)
    {
        if (it->target == lost)
        {
            BitStream out;
            out.Write(static_cast<std::uint8_t>(ID_NAT_TARGET_CONNECTION_LOST));
            out.Write(lost.g);
            peer.Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, it->initiator, false);
            it = m_Introductions.erase(it);
        }
        else if (it->initiator == address)
            it = m_Introductions.erase(it);
        else
            ++it;
    }
}

bool NatPunchthroughServer::OnReceive(Peer& peer, Packet& packet)
{
    if (packet.length() == 0)
        return false;
    switch (packet.data()[0])
    {
    case ID_NEW_INCOMING_CONNECTION:
        Forget(peer, packet.systemAddress);
        // An ID already held by another connection is not taken over, or a
        // newcomer claiming a server's ID would get the introductions meant
        // for that server.
        if (std::any_of(m_Known.begin(), m_Known.end(), [&](const Known& k) { return k.guid == packet.guid; }))
            return false;
        m_Known.push_back({ packet.guid, packet.systemAddress });
        return false;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        Forget(peer, packet.systemAddress);
        return false;
    case ID_NAT_PUNCHTHROUGH_REQUEST:
    {
        BitStream in(packet.data(), packet.length());
        in.IgnoreBits(8);
        NetworkGUID target;
        bool initiatorKnown = false;
        for (const Known& k : m_Known)
            initiatorKnown = initiatorKnown || k.address == packet.systemAddress;
        if (!in.Read(target.g) || !initiatorKnown)
            return true;
        const Known* other = FindGuid(target);
        if (other == nullptr || other->address == packet.systemAddress)
        {
            BitStream out;
            out.Write(static_cast<std::uint8_t>(ID_NAT_TARGET_NOT_CONNECTED));
            out.Write(target.g);
            peer.Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
            return true;
        }
        BitStream toInitiator, toTarget;
        toInitiator.Write(static_cast<std::uint8_t>(ID_NAT_CONNECT_AT));
        toInitiator.Write(target.g);
        toInitiator.Write(other->address);
        toInitiator.Write1();
        toTarget.Write(static_cast<std::uint8_t>(ID_NAT_CONNECT_AT));
        toTarget.Write(packet.guid.g);
        toTarget.Write(packet.systemAddress);
        toTarget.Write0();
        peer.Send(toTarget, HIGH_PRIORITY, RELIABLE_ORDERED, 0, other->address, false);
        peer.Send(toInitiator, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
        m_Introductions.push_back({ packet.systemAddress, target, GetTimeMS() + m_WindowMs });
        return true;
    }
    default:
        return false;
    }
}

void NatPunchthroughServer::Update(Peer&)
{
    const std::uint64_t now = GetTimeMS();
    m_Introductions.erase(std::remove_if(m_Introductions.begin(), m_Introductions.end(),
                                         [now](const Introduction& i) { return i.endMs <= now; }),
                          m_Introductions.end());
}

} // namespace NetKit
