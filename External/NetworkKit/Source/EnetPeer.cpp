// The kit's peer over ENet. ENet gives connections, channels, reliable and
// sequenced delivery and time-outs; on top of it each new connection runs a
// short handshake of our own on a channel the kit's users never see: the
// connecting side sends its GUID and the password, the accepting side
// answers with its GUID or refuses (no free connections, wrong password).
// Only then does either side report the connection (14 and 17).
//
// A connection accepted from the address and port of an earlier incoming one
// means the earlier one is dead (the other side crashed or lost its link and
// came back, perhaps through a NAT that kept its mapping, before the silence
// timed out): it is reported lost (20) and dropped before the new one is
// reported, so the user above sees a leave and a join and sends reach the
// live connection. A side that connects again while its first connection to
// the same place stands says so in its hello, and then both stay.
//
// One host (an address, whatever its ports) holds at most
// maximumConnectionsPerHost accepted incoming connections, and as many more
// on their way in or out (ENet's own connect not yet answered, handshakes,
// refusals and closes not yet done); a connection that has not said hello
// within the connection time-out is dropped: otherwise one machine, opening
// socket after socket, flagging every hello as another connection, never
// finishing one or never letting a refusal end, could take every slot and
// keep the next player out. ENet gives an incoming connect a slot before
// the kit hears of it, so the count is taken where the connect arrives
// (Intercept), over ENet's slots, and a connect past it is turned away
// there with a disconnect of its own. The host's slots are sized so that one
// host's handshakes beside a full server still leave room for another
// host's.
//
// A thread services the host; it holds the host's mutex while it calls ENet,
// and so does every call that sends. Finished packets wait in a queue for
// Receive. Unconnected pings travel as raw datagrams that the host's
// intercept hook answers before ENet sees them.

#include "External/NetworkKit/NetworkKit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <enet/enet.h>
#include <mutex>
#include <random>
#include <thread>

namespace NetKit
{

namespace
{
const enet_uint8 kHandshakeChannel = 32;
const std::size_t kChannelCount = 33;
const std::uint8_t kHello = 'H', kWelcome = 'W', kRefuse = 'R';
// The hello's optional last byte, after the password.
const std::uint8_t kHelloAnotherConnection = 1;
// Raw datagrams of the unconnected ping and its answer: the magic, then the
// sender's clock.
const char kPingMagic[4] = { 'Q', 'N', 'P', 'I' };
const char kPongMagic[4] = { 'Q', 'N', 'P', 'O' };
// A plug-in's datagram (SendDatagram): the magic, then its payload.
const char kDatagramMagic[4] = { 'Q', 'N', 'D', 'G' };
const std::size_t kMaxDatagramPayload = 64;
// The disconnect data of a goodbye (19); a time-out carries 0 (20).
const enet_uint32 kNotified = 1;

std::mutex gSettingsMutex;
PeerSettings gSettings;

std::once_flag gEnetInit;

SystemAddress ToSystemAddress(const ENetAddress& address)
{
    SystemAddress out;
    out.binaryAddress = address.host;
    out.port = address.port;
    return out;
}

enum class ConnState
{
    Connecting, // ENet connecting, or connected but the handshake not done
    Accepted,
    Closing,    // refused or closed by us: its disconnect reports nothing
};

struct Connection
{
    ENetPeer* peer = nullptr;
    bool outgoing = false;
    // Outgoing, made while another connection to the same place stood.
    bool another = false;
    ConnState state = ConnState::Connecting;
    // When it was accepted, counted: of two at one address the later is live.
    std::uint64_t acceptedOrder = 0;
    NetworkGUID guid;
    std::string password;
    // When ENet reported it connected (GetTimeMS), for the handshake's
    // time-out; 0 before.
    std::uint64_t openedMs = 0;
};

class EnetPeer : public Peer
{
public:
    EnetPeer()
    {
        std::lock_guard<std::mutex> lock(gSettingsMutex);
        m_Settings = gSettings;
        std::random_device random;
        m_Guid.g = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    }
    ~EnetPeer() override { Shutdown(0, 0, LOW_PRIORITY); }

    bool Startup(unsigned short maxConnections, unsigned threadSleepMs, unsigned short port, int) override
    {
        if (m_Host != nullptr)
            return false;
        // Here, not when the peer is made: the library loads with the first
        // peer that starts (EnetLibrary.cpp), and a game makes its peers at
        // start-up whether or not it goes online.
        std::call_once(gEnetInit, [] { enet_initialize(); });
        ENetAddress address;
        address.host = ENET_HOST_ANY;
        address.port = port;
        // One slot more than the limit, so that a refusal can be told, and
        // room for one host's connections on their way in.
        const size_t slots = std::min<size_t>(static_cast<size_t>(maxConnections) + 1 + m_Settings.maximumConnectionsPerHost,
                                              ENET_PROTOCOL_MAXIMUM_PEER_ID);
        ENetHost* host = enet_host_create(&address, slots, kChannelCount, 0, 0);
        if (host == nullptr)
            return false;
        host->maximumPacketSize = m_Settings.maximumPacketSize;
        host->intercept = &EnetPeer::Intercept;
        // ENet seeds its connection IDs from the time in seconds and the
        // host's address in memory: a peer made again within the second
        // (a quick restart) would repeat the ID of its last connection, and
        // the other side drops a connect that repeats a standing one's ID.
        std::random_device random;
        host->randomSeed = static_cast<enet_uint32>(random());
        m_Host = host;
        m_MaxConnections = maxConnections;
        m_Connections.assign(host->peerCount, Connection());
        m_SleepMs = threadSleepMs == 0 ? 1 : threadSleepMs;
        {
            std::lock_guard<std::mutex> lock(gStartedMutex);
            gStarted.push_back(this);
        }
        m_Running = true;
        m_Thread = std::thread([this] { Run(); });
        return true;
    }

    bool Connect(const char* host, unsigned short port, const char* password, int passwordLength, unsigned attempts,
                 unsigned intervalMs) override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        if (m_Host == nullptr)
            return false;
        SystemAddress target;
        if (!target.SetBinaryAddress(host))
            return false;
        ENetAddress address;
        address.host = target.binaryAddress;
        address.port = port;
        ENetPeer* peer = enet_host_connect(m_Host, &address, kChannelCount, 0);
        if (peer == nullptr)
            return false;
        const enet_uint32 limit = static_cast<enet_uint32>(attempts * intervalMs);
        enet_peer_timeout(peer, 0, limit, limit);
        Connection& c = m_Connections[peer - m_Host->peers];
        c = Connection();
        c.peer = peer;
        c.outgoing = true;
        for (const Connection& other : m_Connections)
            if (&other != &c && other.peer != nullptr && other.state != ConnState::Closing &&
                other.peer->address.host == address.host && other.peer->address.port == address.port)
                c.another = true;
        if (password != nullptr && passwordLength > 0)
            c.password.assign(password, static_cast<size_t>(passwordLength));
        enet_host_flush(m_Host);
        return true;
    }

    void Shutdown(unsigned blockDurationMs, unsigned char, PacketPriority) override
    {
        if (m_Host == nullptr)
            return;
        m_Running = false;
        if (m_Thread.joinable())
            m_Thread.join();
        for (size_t i = 0; i < m_Host->peerCount; ++i)
            if (m_Host->peers[i].state == ENET_PEER_STATE_CONNECTED)
                enet_peer_disconnect(&m_Host->peers[i], kNotified);
        enet_host_flush(m_Host);
        // Give the goodbyes time to be acknowledged.
        const std::uint64_t end = GetTimeMS() + blockDurationMs;
        ENetEvent event;
        while (GetTimeMS() < end && enet_host_service(m_Host, &event, 1) >= 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        {
            std::lock_guard<std::mutex> lock(gStartedMutex);
            gStarted.erase(std::remove(gStarted.begin(), gStarted.end(), this), gStarted.end());
        }
        enet_host_destroy(m_Host);
        m_Host = nullptr;
        m_Connections.clear();
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        for (Packet* p : m_Queue)
            delete p;
        m_Queue.clear();
    }

    bool IsActive() const override { return m_Host != nullptr; }

    bool IsConnected(const SystemAddress& address) override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        return FindAccepted(address) != nullptr;
    }

    unsigned short NumberOfConnections() override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        unsigned short count = 0;
        for (const Connection& c : m_Connections)
            if (c.state == ConnState::Accepted && c.peer != nullptr)
                ++count;
        return count;
    }

    unsigned short GetMaximumNumberOfPeers() override { return m_MaxConnections; }

    void SetIncomingPassword(const char* password, int length) override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        m_IncomingPassword.assign(password != nullptr && length > 0 ? std::string(password, size_t(length)) : std::string());
    }
    std::string GetIncomingPassword() override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        return m_IncomingPassword;
    }
    void DisableSecurity() override {}

    SystemAddress GetInternalID() override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        if (m_Host == nullptr)
            return UNASSIGNED_SYSTEM_ADDRESS;
        ENetAddress address;
        if (enet_socket_get_address(m_Host->socket, &address) != 0)
            return UNASSIGNED_SYSTEM_ADDRESS;
        SystemAddress out = ToSystemAddress(address);
        if (address.host == ENET_HOST_ANY)
            out.SetBinaryAddress("127.0.0.1");
        return out;
    }
    NetworkGUID GetGuid() override { return m_Guid; }
    // ENet pings its connected peers by itself.
    void SetOccasionalPing(bool) override {}

    void CloseConnection(const SystemAddress& address, bool notify, unsigned char, PacketPriority) override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        if (m_Host == nullptr)
            return;
        for (Connection& c : m_Connections)
            if (c.peer != nullptr && c.state != ConnState::Closing && ToSystemAddress(c.peer->address) == address)
            {
                if (notify)
                {
                    c.state = ConnState::Closing;
                    enet_peer_disconnect(c.peer, kNotified);
                }
                else
                {
                    // No event follows a reset: the slot is free at once,
                    // and nothing of this connection (its direction above
                    // all) may stay for the next one ENet puts there.
                    enet_peer_reset(c.peer);
                    c = Connection();
                }
            }
        enet_host_flush(m_Host);
    }

    bool Send(const std::uint8_t* data, std::size_t length, PacketPriority, PacketReliability reliability, unsigned char channel,
              const SystemAddress& address, bool broadcast) override
    {
        if (length == 0 || channel >= kHandshakeChannel)
            return false;
        std::lock_guard<std::mutex> lock(m_HostMutex);
        if (m_Host == nullptr)
            return false;
        const enet_uint32 flags = reliability == UNRELIABLE_SEQUENCED ? 0 : ENET_PACKET_FLAG_RELIABLE;
        bool sent = false;
        for (Connection& c : m_Connections)
        {
            if (c.state != ConnState::Accepted || c.peer == nullptr || !IsLatestAt(c))
                continue;
            const bool match = ToSystemAddress(c.peer->address) == address;
            if (match == broadcast)
                continue;
            ENetPacket* packet = enet_packet_create(data, length, flags);
            if (packet == nullptr || enet_peer_send(c.peer, channel, packet) != 0)
            {
                if (packet != nullptr)
                    enet_packet_destroy(packet);
                continue;
            }
            sent = true;
        }
        enet_host_flush(m_Host);
        return sent;
    }

    void Ping(const char* host, unsigned short port) override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        SystemAddress target;
        if (m_Host == nullptr || !target.SetBinaryAddress(host))
            return;
        std::uint8_t datagram[12];
        std::memcpy(datagram, kPingMagic, 4);
        const std::uint64_t now = GetTimeMS();
        std::memcpy(datagram + 4, &now, 8);
        SendRaw(target.binaryAddress, port, datagram, sizeof(datagram));
    }

    bool SendDatagram(const SystemAddress& to, const std::uint8_t* data, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        if (m_Host == nullptr || length > kMaxDatagramPayload)
            return false;
        std::uint8_t datagram[4 + kMaxDatagramPayload];
        std::memcpy(datagram, kDatagramMagic, 4);
        if (length > 0)
            std::memcpy(datagram + 4, data, length);
        SendRaw(to.binaryAddress, to.port, datagram, 4 + length);
        return true;
    }

    bool IsSettled() override
    {
        std::lock_guard<std::mutex> lock(m_HostMutex);
        if (m_Host == nullptr)
            return true;
        for (size_t i = 0; i < m_Host->peerCount; ++i)
        {
            ENetPeer& peer = m_Host->peers[i];
            if (peer.state == ENET_PEER_STATE_DISCONNECTED)
                continue;
            if (!enet_list_empty(&peer.acknowledgements) || !enet_list_empty(&peer.sentReliableCommands) ||
                !enet_list_empty(&peer.sentUnreliableCommands) || !enet_list_empty(&peer.outgoingCommands) ||
                !enet_list_empty(&peer.dispatchedCommands))
                return false;
        }
        return true;
    }

protected:
    Packet* ReceivePacket() override
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (m_Queue.empty())
            return nullptr;
        Packet* p = m_Queue.front();
        m_Queue.pop_front();
        return p;
    }

public:
    void DeallocatePacket(Packet* packet) override { delete packet; }

private:
    // Whether no connection accepted later stands at c's address and port:
    // one message to an address goes to one connection.
    bool IsLatestAt(const Connection& c) const
    {
        for (const Connection& other : m_Connections)
            if (other.state == ConnState::Accepted && other.peer != nullptr && other.acceptedOrder > c.acceptedOrder &&
                other.peer->address.host == c.peer->address.host && other.peer->address.port == c.peer->address.port)
                return false;
        return true;
    }

    void Accept(Connection& c)
    {
        c.state = ConnState::Accepted;
        c.acceptedOrder = ++m_AcceptedCount;
        enet_peer_timeout(c.peer, 0, m_Settings.connectionTimeoutMs, m_Settings.connectionTimeoutMs);
    }

    // Whether old is an earlier incoming connection at c's address and port,
    // which c's arrival shows dead (unless c's hello says it is another).
    bool IsReplacedBy(const Connection& old, const Connection& c) const
    {
        return &old != &c && old.peer != nullptr && !old.outgoing && old.state == ConnState::Accepted &&
               old.peer->address.host == c.peer->address.host && old.peer->address.port == c.peer->address.port;
    }

    static bool SameHost(const Connection& a, const Connection& b) { return a.peer->address.host == b.peer->address.host; }

    // Incoming connections from host that are not accepted: ones ENet is
    // still opening, of which the kit has heard nothing, handshakes, and
    // refusals and closes under way. Read over ENet's slots, since the
    // kit's table holds only what ENet has reported.
    unsigned OnTheirWayFromHost(enet_uint32 host) const
    {
        unsigned count = 0;
        for (size_t i = 0; i < m_Host->peerCount; ++i)
        {
            const ENetPeer& peer = m_Host->peers[i];
            const Connection& c = m_Connections[i];
            if (peer.state != ENET_PEER_STATE_DISCONNECTED && peer.address.host == host && !c.outgoing)
                count += c.peer == nullptr || c.state != ConnState::Accepted;
        }
        return count;
    }

    // Whether a datagram opens a connection: ENet sends its connect before
    // the other side has given it an ID, under the ID kept for that.
    static bool IsConnect(const std::uint8_t* data, size_t length)
    {
        if (length < 2)
            return false;
        const unsigned id = (unsigned(data[0]) << 8 | data[1]) & ~unsigned(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
        return id == ENET_PROTOCOL_MAXIMUM_PEER_ID;
    }

    // Tells the sender of a connect that its connection has ended, without
    // a slot for it: ENet's disconnect, to the peer ID the connect named,
    // which a side still connecting takes as the end of its attempt (15).
    void TurnAway(const std::uint8_t* data, size_t length, const ENetAddress& from)
    {
        const bool sentTime = ((data[0] << 8) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0;
        const size_t at = sentTime ? sizeof(ENetProtocolHeader) : sizeof(enet_uint16);
        ENetProtocolConnect connect;
        if (length < at + sizeof(connect))
            return;
        std::memcpy(&connect, data + at, sizeof(connect));
        if ((connect.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
            return;
        const enet_uint16 peerID = ENET_HOST_TO_NET_16(ENET_NET_TO_HOST_16(connect.outgoingPeerID) & ENET_PROTOCOL_MAXIMUM_PEER_ID);
        ENetProtocolDisconnect disconnect;
        std::memset(&disconnect, 0, sizeof(disconnect));
        disconnect.header.command = ENET_PROTOCOL_COMMAND_DISCONNECT;
        disconnect.header.channelID = 0xFF;
        std::uint8_t datagram[sizeof(peerID) + sizeof(disconnect)];
        std::memcpy(datagram, &peerID, sizeof(peerID));
        std::memcpy(datagram + sizeof(peerID), &disconnect, sizeof(disconnect));
        SendRaw(from.host, from.port, datagram, sizeof(datagram));
    }

    // Handshakes not done within the connection time-out of ENet's connect:
    // an incoming one that has not said hello, an outgoing one that has had
    // no answer to its hello (the caller hears that its attempt failed). An
    // ENet peer acknowledges pings by itself, so silence alone would never
    // end them.
    void DropSilentHandshakes()
    {
        const std::uint64_t now = GetTimeMS();
        for (Connection& c : m_Connections)
            if (c.peer != nullptr && c.state == ConnState::Connecting && c.openedMs != 0 &&
                now - c.openedMs > m_Settings.connectionTimeoutMs)
            {
                if (c.outgoing)
                    PushEvent(ID_CONNECTION_ATTEMPT_FAILED, ToSystemAddress(c.peer->address), c.guid);
                enet_peer_disconnect_now(c.peer, 0);
                c = Connection();
            }
    }

    Connection* FindAccepted(const SystemAddress& address)
    {
        for (Connection& c : m_Connections)
            if (c.peer != nullptr && c.state == ConnState::Accepted && ToSystemAddress(c.peer->address) == address)
                return &c;
        return nullptr;
    }

    void SendRaw(enet_uint32 host, enet_uint16 port, const void* data, size_t length)
    {
        ENetAddress address;
        address.host = host;
        address.port = port;
        ENetBuffer buffer;
        buffer.data = const_cast<void*>(data);
        buffer.dataLength = length;
        enet_socket_send(m_Host->socket, &address, &buffer, 1);
    }

    void Push(Packet* packet)
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Queue.push_back(packet);
    }

    void PushEvent(std::uint8_t id, const SystemAddress& from, const NetworkGUID& guid)
    {
        Packet* p = new Packet;
        p->systemAddress = from;
        p->guid = guid;
        p->bytes.push_back(id);
        Push(p);
    }

    void SendHandshake(ENetPeer* peer, const std::vector<std::uint8_t>& bytes)
    {
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (packet != nullptr && enet_peer_send(peer, kHandshakeChannel, packet) != 0)
            enet_packet_destroy(packet);
    }

    void Refuse(Connection& c, std::uint8_t reason)
    {
        SendHandshake(c.peer, { kRefuse, reason });
        c.state = ConnState::Closing;
        enet_peer_disconnect_later(c.peer, 0);
    }

    void OnHandshake(Connection& c, const std::uint8_t* data, size_t length)
    {
        const SystemAddress from = ToSystemAddress(c.peer->address);
        if (length < 1 || c.state != ConnState::Connecting)
            return;
        if (!c.outgoing && data[0] == kHello && length >= 11)
        {
            std::memcpy(&c.guid.g, data + 1, 8);
            const size_t passwordLength = static_cast<size_t>(data[9]) | (static_cast<size_t>(data[10]) << 8);
            // The flag byte is optional: a hello without it is a first connection.
            if (length != 11 + passwordLength && length != 12 + passwordLength)
                return Refuse(c, ID_MODIFIED_PACKET);
            const bool another = length == 12 + passwordLength && (data[11 + passwordLength] & kHelloAnotherConnection) != 0;
            const std::string password(reinterpret_cast<const char*>(data + 11), passwordLength);
            // A connection this one replaces does not count: it is going.
            int accepted = 0;
            unsigned atHost = 0;
            for (const Connection& other : m_Connections)
                if (other.peer != nullptr && other.state == ConnState::Accepted && (another || !IsReplacedBy(other, c)))
                {
                    ++accepted;
                    atHost += !other.outgoing && SameHost(other, c);
                }
            if (accepted >= m_MaxConnections || atHost >= m_Settings.maximumConnectionsPerHost)
                return Refuse(c, ID_NO_FREE_INCOMING_CONNECTIONS);
            if (password != m_IncomingPassword)
                return Refuse(c, ID_INVALID_PASSWORD);
            if (!another)
                for (Connection& old : m_Connections)
                    if (IsReplacedBy(old, c))
                    {
                        // Reset, not told: the goodbye would go to the
                        // address the new connection now uses.
                        PushEvent(ID_CONNECTION_LOST, from, old.guid);
                        enet_peer_reset(old.peer);
                        old = Connection();
                    }
            std::vector<std::uint8_t> welcome(9);
            welcome[0] = kWelcome;
            std::memcpy(welcome.data() + 1, &m_Guid.g, 8);
            SendHandshake(c.peer, welcome);
            Accept(c);
            PushEvent(ID_NEW_INCOMING_CONNECTION, from, c.guid);
        }
        else if (c.outgoing && data[0] == kWelcome && length == 9)
        {
            std::memcpy(&c.guid.g, data + 1, 8);
            Accept(c);
            PushEvent(ID_CONNECTION_REQUEST_ACCEPTED, from, c.guid);
        }
        else if (c.outgoing && data[0] == kRefuse && length == 2)
        {
            c.state = ConnState::Closing;
            PushEvent(data[1], from, c.guid);
        }
    }

    void OnEvent(const ENetEvent& event)
    {
        Connection& c = m_Connections[event.peer - m_Host->peers];
        const SystemAddress from = ToSystemAddress(event.peer->address);
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            c.peer = event.peer;
            if (c.outgoing)
            {
                c.openedMs = GetTimeMS();
                std::vector<std::uint8_t> hello(11);
                hello[0] = kHello;
                std::memcpy(hello.data() + 1, &m_Guid.g, 8);
                hello[9] = static_cast<std::uint8_t>(c.password.size());
                hello[10] = static_cast<std::uint8_t>(c.password.size() >> 8);
                hello.insert(hello.end(), c.password.begin(), c.password.end());
                if (c.another)
                    hello.push_back(kHelloAnotherConnection);
                SendHandshake(event.peer, hello);
            }
            else
            {
                c = Connection();
                c.peer = event.peer;
                c.openedMs = GetTimeMS();
                enet_peer_timeout(c.peer, 0, m_Settings.connectionTimeoutMs, m_Settings.connectionTimeoutMs);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (event.channelID == kHandshakeChannel)
                OnHandshake(c, event.packet->data, event.packet->dataLength);
            else if (c.state == ConnState::Accepted && event.packet->dataLength > 0)
            {
                Packet* p = new Packet;
                p->systemAddress = from;
                p->guid = c.guid;
                p->bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                p->fromPeer = true;
                Push(p);
            }
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (c.state == ConnState::Accepted)
                PushEvent(event.data == kNotified ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST, from, c.guid);
            else if (c.state == ConnState::Connecting && c.outgoing)
                PushEvent(ID_CONNECTION_ATTEMPT_FAILED, from, c.guid);
            c = Connection();
            break;
        default:
            break;
        }
    }

    static EnetPeer* FindStarted(ENetHost* host)
    {
        std::lock_guard<std::mutex> lock(gStartedMutex);
        for (EnetPeer* started : gStarted)
            if (started->m_Host == host)
                return started;
        return nullptr;
    }

    // Runs on the service thread, inside enet_host_service, before ENet
    // looks at the datagram.
    static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*)
    {
        const std::size_t length = host->receivedDataLength;
        const std::uint8_t* data = host->receivedData;
        // A connect past the host's share of connections on their way in
        // takes no slot: it is turned away before ENet sees it.
        if (IsConnect(data, length))
        {
            EnetPeer* self = FindStarted(host);
            if (self == nullptr || self->OnTheirWayFromHost(host->receivedAddress.host) < self->m_Settings.maximumConnectionsPerHost)
                return 0;
            self->TurnAway(data, length, host->receivedAddress);
            return 1;
        }
        if (length < 4 || length > 4 + kMaxDatagramPayload)
            return 0;
        // ENet's own datagrams go on without a look-up.
        if (std::memcmp(data, kDatagramMagic, 4) != 0 &&
            (length != 12 || (std::memcmp(data, kPingMagic, 4) != 0 && std::memcmp(data, kPongMagic, 4) != 0)))
            return 0;
        EnetPeer* self = FindStarted(host);
        if (self == nullptr)
            return 0;
        const enet_uint32 fromHost = host->receivedAddress.host;
        const enet_uint16 fromPort = host->receivedAddress.port;
        if (std::memcmp(data, kDatagramMagic, 4) == 0)
        {
            Packet* p = new Packet;
            p->systemAddress.binaryAddress = fromHost;
            p->systemAddress.port = fromPort;
            // The identifier takes the place of the magic's last byte.
            p->bytes.assign(data + 3, data + length);
            p->bytes[0] = ID_DATAGRAM;
            self->Push(p);
            return 1;
        }
        if (length != 12)
            return 0;
        if (std::memcmp(data, kPingMagic, 4) == 0)
        {
            std::uint8_t pong[12];
            std::memcpy(pong, kPongMagic, 4);
            std::memcpy(pong + 4, data + 4, 8);
            self->SendRaw(fromHost, fromPort, pong, sizeof(pong));
            return 1;
        }
        if (std::memcmp(data, kPongMagic, 4) == 0)
        {
            Packet* p = new Packet;
            p->systemAddress.binaryAddress = fromHost;
            p->systemAddress.port = fromPort;
            p->bytes.resize(9);
            p->bytes[0] = ID_PONG;
            std::memcpy(p->bytes.data() + 1, data + 4, 8);
            self->Push(p);
            return 1;
        }
        return 0;
    }

    void Run()
    {
        while (m_Running)
        {
            {
                std::lock_guard<std::mutex> lock(m_HostMutex);
                ENetEvent event;
                while (enet_host_service(m_Host, &event, 0) > 0)
                    OnEvent(event);
                DropSilentHandshakes();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(m_SleepMs));
        }
    }

    // The intercept hook has no user pointer: it finds its peer by the host.
    static std::mutex gStartedMutex;
    static std::vector<EnetPeer*> gStarted;

    PeerSettings m_Settings;
    ENetHost* m_Host = nullptr;
    std::mutex m_HostMutex;
    std::thread m_Thread;
    std::atomic<bool> m_Running{ false };
    unsigned m_SleepMs = 1;
    unsigned short m_MaxConnections = 0;
    std::vector<Connection> m_Connections;
    std::uint64_t m_AcceptedCount = 0;
    std::string m_IncomingPassword;
    NetworkGUID m_Guid;
    std::mutex m_QueueMutex;
    std::deque<Packet*> m_Queue;
};

std::mutex EnetPeer::gStartedMutex;
std::vector<EnetPeer*> EnetPeer::gStarted;

} // namespace

Peer* CreateEnetPeer()
{
    return new EnetPeer;
}

void SetPeerSettings(const PeerSettings& settings)
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gSettings = settings;
}

PeerSettings GetPeerSettings()
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    return gSettings;
}

} // namespace NetKit
