/*
 * Runs one NAT-type or public-port test over a peer of its own and turns the packets that come
 * back into a status. The constructor starts the connection; Update, called repeatedly, begins the
 * chosen test once the server accepts and then maps its answer, or a failure, to a status. An end
 * of any kind sets the phase to idle, after which Update just returns the stored status. Success
 * of the public-port test does not come through Update but from outside, through
 * ReportTestSucceeded.
 */
#include "Runtime/Network/ConnectionTester.h"

#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using NetKit::Packet;

namespace
{
// Longer than the connection attempts take (12 times 500 ms is 6 seconds), so a server that does
// not answer normally ends the test by a failed attempt before this limit.
const double kConnectionTestTimeout = 10.0;
const unsigned kTesterConnectAttempts = 12;
const unsigned kTesterConnectIntervalMs = 500;
} // namespace

ConnectionTester::ConnectionTester(const NetKit::SystemAddress& server, const NetKit::SystemAddress& facilitator, Phase phase,
                                   double now)
    : m_TestType(phase), m_ServerAddress(server), m_FacilitatorAddress(facilitator), m_StartTime(now)
{
    m_Peer = NetKit::CreatePeer();
    m_NatTypeDetection.Attach(m_Peer);
    const std::string host = server.ToString(false);
    // Connect is tried only if the peer started. A failure of either leaves the phase idle with an
    // error status, so Update reports the error at once and does not wait for the time-out.
    if (!m_Peer->Startup(2, 10, 0, 0) ||
        !m_Peer->Connect(host.c_str(), server.port, "", 0, kTesterConnectAttempts, kTesterConnectIntervalMs))
    {
        NetworkError(nullptr, "Connection Tester could not start a test with %s", server.ToString().c_str());
        m_Status = kTestError;
        m_TestType = kIdle;
    }
}

ConnectionTester::~ConnectionTester()
{
    // The detection client is attached to the peer, so it has to let go before the peer is
    // destroyed.
    m_NatTypeDetection.Detach();
    NetKit::DestroyPeer(m_Peer);
    m_Peer = nullptr;
}

// Leaves m_Status alone, so a caller can set the result before or after it.
void ConnectionTester::TestOver()
{
    m_TestType = kIdle;
    m_Peer->Shutdown(0, 0, NetKit::LOW_PRIORITY);
}

void ConnectionTester::ReportTestSucceeded()
{
    // Going idle makes Update return this status from now on and keeps the time-out from replacing
    // it.
    m_Status = kPublicIPIsConnectable;
    m_TestType = kIdle;
    m_Peer->Shutdown(200, 0, NetKit::LOW_PRIORITY);
}

int ConnectionTester::Update(double now, unsigned short ownPort)
{
    if (m_TestType > kIdle && now - m_StartTime > kConnectionTestTimeout)
    {
        LogString("Timeout during connection test");
        // The tester's connection goes with the test, not at the next one.
        TestOver();
        m_Status = kTestError;
        return kTestError;
    }
    if (!m_Peer->IsActive() || m_TestType == kIdle)
        return m_Status;

    // Cases in this loop leave by break and not by return, so each packet reaches
    // DeallocatePacket.
    while (Packet* packet = m_Peer->Receive())
    {
        const std::string from = packet->systemAddress.ToString();
        // An empty packet gets -1, which matches no message and ends in the default case.
        const int id = packet->length() > 0 ? packet->data()[0] : -1;
        const bool fromFacilitator = packet->systemAddress == m_FacilitatorAddress;
        bool over = false;
        switch (id)
        {
        case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
            // Only the test server's acceptance starts a test; a connection to the facilitator is
            // no reason to begin one.
            if (fromFacilitator)
                break;
            if (m_TestType == kNatTypeTest)
            {
                NetworkLogInfo(nullptr, "Starting NAT connection test\n");
                // The answer comes back to this same loop as ID_NAT_TYPE_DETECTION_RESULT.
                m_NatTypeDetection.DetectNATType(m_ServerAddress);
            }
            else if (m_TestType == kPublicAddressTest)
            {
                NetKit::BitStream request;
                request.Write(static_cast<std::uint8_t>(ID_CONNECTION_TESTER_REQUEST));
                // The port goes out as a 32-bit integer, so the receiver must read four bytes, not
                // two.
                WriteInt32(request, ownPort);
                m_Peer->Send(request, NetKit::HIGH_PRIORITY, NetKit::RELIABLE, 0, m_ServerAddress, false);
                NetworkLogInfo(nullptr, "Connection Tester requesting test on external IP and port %d", static_cast<int>(ownPort));
            }
            break;
        case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
            if (fromFacilitator)
                NetworkError(nullptr, "ConnectionTester is unable to connect to the facilitator, test finished.");
            else
                NetworkLogInfo(nullptr, "Connection tester failed to connect to %s", from.c_str());
            m_Status = kTestError;
            over = true;
            break;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
        case NetKit::ID_CONNECTION_BANNED:
            m_Status = kTestError;
            over = true;
            break;
        case NetKit::ID_NO_FREE_INCOMING_CONNECTIONS:
            NetworkError(nullptr, "The facilitator is not accepting new connections, test finished.");
            m_Status = kTestError;
            over = true;
            break;
        case NetKit::ID_CONNECTION_LOST:
            NetworkError(nullptr, "Connection Tester lost connection with facilitator.");
            m_Status = kTestError;
            over = true;
            break;
        case NetKit::ID_NAT_TYPE_DETECTION_RESULT:
        {
            // The type is the byte after the message identifier. A packet without it gives -1 and
            // is reported as an invalid type.
            const int type = packet->length() > 1 ? packet->data()[1] : -1;
            switch (type)
            {
            case NetKit::NAT_TYPE_FULL_CONE: m_Status = kNATpunchthroughFullCone; break;
            case NetKit::NAT_TYPE_ADDRESS_RESTRICTED: m_Status = kNATpunchthroughAddressRestrictedCone; break;
            case NetKit::NAT_TYPE_PORT_RESTRICTED: m_Status = kLimitedNATPunchthroughPortRestricted; break;
            case NetKit::NAT_TYPE_SYMMETRIC: m_Status = kLimitedNATPunchthroughSymmetric; break;
            default:
                m_Status = kTestError;
                NetworkError(nullptr, "Connection Tester returned invalid NAT type.");
                break;
            }
            over = true;
            break;
        }
        case ID_CONNECTION_TESTER_BLOCKED:
            m_Status = kPublicIPPortBlocked;
            // This case ends the test by itself and leaves over false; the loop then stops once
            // the peer is no longer active.
            m_TestType = kIdle;
            m_Peer->Shutdown(200, 0, NetKit::LOW_PRIORITY);
            break;
        default:
            NetworkLogInfo(nullptr, "ConnectionTester received invalid message type %d from %s", id, from.c_str());
            break;
        }
        m_Peer->DeallocatePacket(packet);
        // The packet has been given back by now, so the peer can be shut down; the loop must not
        // go on receiving from it.
        if (over)
        {
            TestOver();
            break;
        }
        if (!m_Peer->IsActive())
            break;
    }
    return m_Status;
}
