#pragma once

// A kit peer in memory for the network manager's tests and its fuzz target:
// packets are handed to it as if they had arrived, and what the manager sends
// is kept for reading. It is "started" by Startup and answers every send.

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Network/NetworkManager.h"

#include <arpa/inet.h>

#include <deque>
#include <string>
#include <vector>

namespace ManagerTest
{
struct Sent
{
    std::vector<std::uint8_t> bytes;
    NetKit::SystemAddress to;
    bool broadcast;
    NetKit::PacketReliability reliability;
};

inline NetKit::SystemAddress Address(const char* ip, std::uint16_t port)
{
    NetKit::SystemAddress a;
    a.binaryAddress = inet_addr(ip);
    a.port = port;
    return a;
}

class MemoryPeer : public NetKit::Peer
{
public:
    bool Startup(unsigned short, unsigned, unsigned short, int) override { return m_Active = true; }
    bool Connect(const char* host, unsigned short port, const char*, int, unsigned, unsigned) override
    {
        if (m_Active)
            connects.push_back(host + std::string(":") + std::to_string(port));
        return m_Active;
    }
    void Shutdown(unsigned, unsigned char, NetKit::PacketPriority) override { m_Active = false; }
    bool IsActive() const override { return m_Active; }
    bool IsConnected(const NetKit::SystemAddress&) override { return true; }
    unsigned short NumberOfConnections() override { return 0; }
    unsigned short GetMaximumNumberOfPeers() override { return 0; }
    void SetIncomingPassword(const char*, int) override {}
    std::string GetIncomingPassword() override { return ""; }
    void DisableSecurity() override {}
    NetKit::SystemAddress GetInternalID() override { return Address("127.0.0.1", 9000); }
    NetKit::NetworkGUID GetGuid() override { return NetKit::NetworkGUID{ 42 }; }
    void SetOccasionalPing(bool) override {}
    void CloseConnection(const NetKit::SystemAddress& address, bool, unsigned char, NetKit::PacketPriority) override
    {
        closed.push_back(address);
    }
    bool Send(const std::uint8_t* data, std::size_t length, NetKit::PacketPriority, NetKit::PacketReliability reliability,
              unsigned char, const NetKit::SystemAddress& address, bool broadcast) override
    {
        sent.push_back({ std::vector<std::uint8_t>(data, data + length), address, broadcast, reliability });
        return true;
    }
    void Ping(const char* host, unsigned short port) override { pings.push_back(host + std::string(":") + std::to_string(port)); }
    NetKit::Packet* ReceivePacket() override
    {
        if (incoming.empty())
            return nullptr;
        NetKit::Packet* p = incoming.front();
        incoming.pop_front();
        return p;
    }
    void DeallocatePacket(NetKit::Packet* packet) override { delete packet; }

    void Inject(const std::vector<std::uint8_t>& bytes, const NetKit::SystemAddress& from)
    {
        NetKit::Packet* p = new NetKit::Packet;
        p->bytes = bytes;
        p->systemAddress = from;
        p->guid.g = from.port;
        incoming.push_back(p);
    }
    void Inject(const NetKit::BitStream& stream, const NetKit::SystemAddress& from)
    {
        Inject(std::vector<std::uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()), from);
    }
    // As a connected peer's own packet (Inject hands in the kit's events).
    void InjectFromPeer(const std::vector<std::uint8_t>& bytes, const NetKit::SystemAddress& from)
    {
        Inject(bytes, from);
        incoming.back()->fromPeer = true;
    }
    // The sent messages whose first byte is id, to address.
    std::vector<Sent> SentTo(const NetKit::SystemAddress& address, std::uint8_t id) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.to == address && !s.bytes.empty() && s.bytes[0] == id)
                out.push_back(s);
        return out;
    }

    std::deque<NetKit::Packet*> incoming;
    std::vector<Sent> sent;
    std::vector<NetKit::SystemAddress> closed;
    // "host:port" of each connect and ping asked for.
    std::vector<std::string> connects;
    std::vector<std::string> pings;
    bool m_Active = false;
};

// A player's command to remove its buffered calls (130) of every view and
// group: the player's index, -1 for itself.
inline std::vector<std::uint8_t> RemoveRPCsCommand(std::int32_t player)
{
    NetKit::BitStream s;
    s.Write(std::uint8_t(ID_REMOVE_RPCS));
    s.Write(player);
    NetworkViewID().Write(s);
    s.Write(0xFFFFFFFFu);
    return std::vector<std::uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}

} // namespace ManagerTest
