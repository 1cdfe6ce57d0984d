#pragma once

// Another machine on the loopback for the networking tests: connections to
// a kit peer on 127.0.0.1 from 127.0.0.2 (Linux routes all of 127.0.0.0/8
// to the loopback), each from a socket of its own, made with ENet directly
// and speaking the kit's handshake by hand (NetworkKit.h, Peer::Connect).
// So a test has one hostile host beside honest peers on 127.0.0.1, whose
// sockets the kit binds to every address. A connection is
// - silent: the transport's connection alone, never a hello;
// - idle: a hello, then nothing (it never asks for a player);
// - stalled: a hello and, once welcomed, one message of the test's (a
//   request for a player), then nothing.
// Each keeps answering the transport (acknowledgements, pings) as a process
// that is alive but says nothing does, for as long as the test services it.

#include "External/NetworkKit/NetworkKit.h"

#include <enet/enet.h>

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace NetKit::Foreign
{
const char* const kForeignHost = "127.0.0.2";

enum class Kind
{
    Silent,
    Idle,
    Stalled,
};

class ForeignConnections
{
public:
    ForeignConnections() = default;
    ~ForeignConnections()
    {
        for (Connection& c : m_Connections)
            enet_host_destroy(c.host);
    }
    ForeignConnections(const ForeignConnections&) = delete;
    ForeignConnections& operator=(const ForeignConnections&) = delete;

    // count connections of a kind to port on 127.0.0.1, each from its own
    // socket on 127.0.0.2; false when a socket could not be had.
    bool Open(Kind kind, std::size_t count, std::uint16_t port, const std::vector<std::uint8_t>& message = {})
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            ENetAddress own;
            own.host = inet_addr(kForeignHost);
            own.port = 0;
            ENetHost* host = enet_host_create(&own, 1, kChannels, 0, 0);
            if (host == nullptr)
                return false;
            ENetAddress target;
            target.host = inet_addr("127.0.0.1");
            target.port = port;
            Connection c;
            c.host = host;
            c.kind = kind;
            c.message = message;
            c.guid = 0x466F726569676E00ull + m_Connections.size();
            c.peer = enet_host_connect(host, &target, kChannels, 0);
            if (c.peer == nullptr)
            {
                enet_host_destroy(host);
                return false;
            }
            m_Connections.push_back(c);
        }
        return true;
    }

    // Takes what arrived on every socket and answers as each kind does.
    void Service()
    {
        for (Connection& c : m_Connections)
        {
            ENetEvent event;
            while (enet_host_service(c.host, &event, 0) > 0)
                OnEvent(c, event);
        }
    }

    // Every connection has its answer: a silent one reached or dropped by
    // the transport, the others welcomed, refused or dropped.
    bool Answered() const
    {
        for (const Connection& c : m_Connections)
            if (!c.dropped && (c.kind == Kind::Silent ? !c.connected : !c.welcomed && !c.refused))
                return false;
        return true;
    }
    std::size_t Welcomed() const { return Count(&Connection::welcomed); }
    std::size_t Refused() const { return Count(&Connection::refused); }
    std::size_t Dropped() const { return Count(&Connection::dropped); }
    // Connections the other side has not dropped, whatever their state.
    std::size_t Standing() const { return m_Connections.size() - Dropped(); }

private:
    // The kit's channels: 32 carries its handshake.
    static constexpr std::size_t kChannels = 33;
    static constexpr enet_uint8 kHandshakeChannel = 32;

    struct Connection
    {
        ENetHost* host = nullptr;
        ENetPeer* peer = nullptr;
        Kind kind = Kind::Silent;
        std::vector<std::uint8_t> message;
        std::uint64_t guid = 0;
        bool connected = false;
        bool welcomed = false;
        bool refused = false;
        bool dropped = false;
    };

    std::size_t Count(bool Connection::*flag) const
    {
        std::size_t n = 0;
        for (const Connection& c : m_Connections)
            n += c.*flag;
        return n;
    }

    static void Send(ENetPeer* peer, enet_uint8 channel, const std::vector<std::uint8_t>& bytes)
    {
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (packet != nullptr && enet_peer_send(peer, channel, packet) != 0)
            enet_packet_destroy(packet);
    }

    void OnEvent(Connection& c, const ENetEvent& event)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            c.connected = true;
            if (c.kind != Kind::Silent)
            {
                // 'H', the GUID, an empty password's length (two bytes, low first).
                std::vector<std::uint8_t> hello(11, 0);
                hello[0] = 'H';
                std::memcpy(hello.data() + 1, &c.guid, 8);
                Send(c.peer, kHandshakeChannel, hello);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (event.channelID == kHandshakeChannel && event.packet->dataLength > 0)
            {
                c.welcomed = c.welcomed || event.packet->data[0] == 'W';
                c.refused = c.refused || event.packet->data[0] == 'R';
                if (event.packet->data[0] == 'W' && c.kind == Kind::Stalled && !c.message.empty())
                    Send(c.peer, 0, c.message);
            }
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            c.dropped = true;
            break;
        default:
            break;
        }
    }

    std::vector<Connection> m_Connections;
};
} // namespace NetKit::Foreign
