#include "External/NetworkKit/NetworkKit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netdb.h>

namespace NetKit
{

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
const NetworkGUID UNASSIGNED_NETWORK_GUID;

std::string SystemAddress::ToString(bool withPort) const
{
    char text[32];
    in_addr in;
    in.s_addr = binaryAddress;
    char dotted[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &in, dotted, sizeof(dotted));
    if (withPort)
        std::snprintf(text, sizeof(text), "%s:%u", dotted, static_cast<unsigned>(port));
    else
        std::snprintf(text, sizeof(text), "%s", dotted);
    return text;
}

bool SystemAddress::SetBinaryAddress(const char* host)
{
    if (host == nullptr)
        return false;
    const std::string dotted = LookupHostName(host);
    in_addr in;
    if (dotted.empty() || inet_pton(AF_INET, dotted.c_str(), &in) != 1)
        return false;
    binaryAddress = in.s_addr;
    return true;
}

std::string NetworkGUID::ToString() const
{
    return std::to_string(g);
}

std::string LookupHostName(const char* host)
{
    if (host == nullptr || *host == '\0')
        return std::string();
    if (std::strcmp(host, "localhost") == 0)
        return "127.0.0.1";
    in_addr in;
    if (inet_pton(AF_INET, host, &in) == 1)
        return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return std::string();
    char dotted[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, dotted, sizeof(dotted));
    freeaddrinfo(found);
    return dotted;
}

// ---- Named RPCs ----
// On the wire: byte 11, a byte telling whether a time follows, the time
// (64 bits), the name, the payload's bit count (32 bits), the payload bytes.

void Peer::RegisterRPC(const char* name, RPCHandler handler)
{
    for (auto& entry : m_RPCs)
        if (entry.first == name)
        {
            entry.second = handler;
            return;
        }
    m_RPCs.emplace_back(name, handler);
}

void Peer::UnregisterRPC(const char* name)
{
    for (auto it = m_RPCs.begin(); it != m_RPCs.end(); ++it)
        if (it->first == name)
        {
            m_RPCs.erase(it);
            return;
        }
}

static const std::size_t kMaxRPCNameLength = 255;

void Peer::BuildRPC(BitStream& out, const char* name, const BitStream& parameters, const std::uint64_t* timestamp)
{
    out.Write(static_cast<std::uint8_t>(ID_RPC));
    out.Write(static_cast<std::uint8_t>(timestamp != nullptr ? 1 : 0));
    if (timestamp != nullptr)
        out.Write(*timestamp);
    EncodeString(name, kMaxRPCNameLength, out);
    out.Write(static_cast<std::uint32_t>(parameters.GetNumberOfBitsUsed()));
    out.WriteBytes(parameters.GetData(), parameters.GetNumberOfBytesUsed());
}

const char* Peer::HandleRPCPacket(const Packet& packet)
{
    BitStream stream(packet.data(), packet.length());
    std::uint8_t id = 0, hasTime = 0;
    std::uint64_t time = 0;
    std::string name;
    std::uint32_t bits = 0;
    if (!stream.Read(id) || id != ID_RPC || !stream.Read(hasTime) || (hasTime != 0 && !stream.Read(time)) ||
        !DecodeString(name, kMaxRPCNameLength, stream) || !stream.Read(bits) ||
        stream.GetNumberOfUnreadBits() < (static_cast<std::size_t>(bits) + 7) / 8 * 8)
        return "Malformed RPC packet";
    RPCHandler handler = nullptr;
    for (const auto& entry : m_RPCs)
        if (entry.first == name)
            handler = entry.second;
    if (handler == nullptr)
    {
        m_RPCError = "Unregistered RPC function " + name;
        return m_RPCError.c_str();
    }
    RPCParameters parameters;
    parameters.input = stream.GetData() + stream.GetReadOffset() / 8;
    parameters.numberOfBitsOfData = bits;
    parameters.sender = packet.systemAddress;
    parameters.remoteTimestamp = time;
    parameters.functionName = name.c_str();
    handler(&parameters);
    return nullptr;
}

bool Peer::RPC(const char* name, const BitStream& parameters, PacketPriority priority, PacketReliability reliability,
               unsigned char channel, const SystemAddress& target, bool broadcast, const std::uint64_t* timestamp)
{
    BitStream out;
    BuildRPC(out, name, parameters, timestamp);
    return Send(out, priority, reliability, channel, target, broadcast);
}

bool Peer::RPC(const char* name, const BitStream& parameters, PacketPriority priority, PacketReliability reliability,
               unsigned char channel, const SystemAddress& relay, const std::uint64_t* timestamp, std::uint8_t relayID,
               const SystemAddress& receiver)
{
    BitStream out;
    WriteRelayHeader(out, relayID, receiver);
    BuildRPC(out, name, parameters, timestamp);
    return Send(out, priority, reliability, channel, relay, false);
}

void WriteRelayHeader(BitStream& out, std::uint8_t relayID, const SystemAddress& receiver)
{
    out.Write(relayID);
    out.WriteBytes(&receiver.binaryAddress, 4);
    out.WriteBytes(&receiver.port, 2);
}

bool ReadRelayHeader(const std::uint8_t* data, std::size_t length, SystemAddress& receiver)
{
    if (data == nullptr || length < kRelayHeaderBytes)
        return false;
    std::memcpy(&receiver.binaryAddress, data + 1, 4);
    std::memcpy(&receiver.port, data + 5, 2);
    return true;
}

// ---- Plug-ins ----

PeerPlugin::~PeerPlugin()
{
    if (m_Peer != nullptr)
        m_Peer->DetachPlugin(this);
}

void PeerPlugin::Attach(Peer* peer)
{
    Detach();
    if (peer != nullptr)
        peer->AttachPlugin(this);
}

void PeerPlugin::Detach()
{
    if (m_Peer != nullptr)
        m_Peer->DetachPlugin(this);
}

Peer::~Peer()
{
    for (PeerPlugin* plugin : m_Plugins)
    {
        plugin->m_Peer = nullptr;
        plugin->OnDetach();
    }
    for (Packet* packet : m_PluginPackets)
        delete packet;
}

void Peer::AttachPlugin(PeerPlugin* plugin)
{
    if (plugin == nullptr || plugin->m_Peer == this)
        return;
    if (plugin->m_Peer != nullptr)
        plugin->m_Peer->DetachPlugin(plugin);
    m_Plugins.push_back(plugin);
    plugin->m_Peer = this;
}

void Peer::DetachPlugin(PeerPlugin* plugin)
{
    auto it = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
    if (it == m_Plugins.end())
        return;
    m_Plugins.erase(it);
    plugin->m_Peer = nullptr;
    plugin->OnDetach();
}

void Peer::PushPluginPacket(Packet* packet)
{
    if (packet != nullptr)
        m_PluginPackets.push_back(packet);
}

Packet* Peer::Receive()
{
    for (std::size_t i = 0; i < m_Plugins.size(); ++i)
        m_Plugins[i]->Update(*this);
    for (;;)
    {
        if (!m_PluginPackets.empty())
        {
            Packet* packet = m_PluginPackets.front();
            m_PluginPackets.erase(m_PluginPackets.begin());
            return packet;
        }
        Packet* packet = ReceivePacket();
        if (packet == nullptr)
            return nullptr;
        bool kept = false;
        for (std::size_t i = 0; i < m_Plugins.size() && !kept; ++i)
            kept = m_Plugins[i]->OnReceive(*this, *packet);
        if (!kept)
            return packet;
        DeallocatePacket(packet);
    }
}

// ---- The factory ----

Peer* CreateEnetPeer();

namespace
{
std::mutex gFactoryMutex;
PeerFactory gFactory;
} // namespace

void SetPeerFactory(PeerFactory factory)
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    gFactory = std::move(factory);
}

Peer* CreatePeer()
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    return gFactory ? gFactory() : CreateEnetPeer();
}

void DestroyPeer(Peer* peer)
{
    delete peer;
}

} // namespace NetKit
