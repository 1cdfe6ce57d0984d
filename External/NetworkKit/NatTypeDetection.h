#pragma once

// The kit's NAT type detection: a client asks a detection server over a
// connection, and the server answers with the kind of NAT it saw in front of
// the client (108: byte 1 is 1 full cone, 2 address restricted, 3 port
// restricted, 4 symmetric).

#include "External/NetworkKit/NetworkKit.h"

namespace NetKit
{

enum NatTypeMessageID : std::uint8_t
{
    ID_NAT_TYPE_DETECTION_REQUEST = 107,
};

enum NatType : std::uint8_t
{
    NAT_TYPE_FULL_CONE = 1,
    NAT_TYPE_ADDRESS_RESTRICTED = 2,
    NAT_TYPE_PORT_RESTRICTED = 3,
    NAT_TYPE_SYMMETRIC = 4,
};

class NatTypeDetectionClient
{
public:
    void Attach(Peer* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    Peer* GetPeer() const { return m_Peer; }
    // The peer must be connected to the server; the answer arrives as 108.
    bool DetectNATType(const SystemAddress& server)
    {
        if (m_Peer == nullptr)
            return false;
        m_Peer->ExpectServiceReplies(server);
        const std::uint8_t request = ID_NAT_TYPE_DETECTION_REQUEST;
        return m_Peer->Send(&request, 1, HIGH_PRIORITY, RELIABLE, 0, server, false);
    }

private:
    Peer* m_Peer = nullptr;
};

} // namespace NetKit
