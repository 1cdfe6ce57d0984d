/*
 * Gives peers of whatever transport their shared behaviour: address text, remote calls by name,
 * plug-ins, a filter on incoming packets, logging and creation. Receive drives most of it: it
 * updates the plug-ins, hands out packets they queued, then offers transport packets to the
 * plug-ins and drops those that Refuses rejects. RPC packs a call for Send, and HandleRPCPacket
 * unpacks one and runs its handler. Log hooks and the factory are global, whereas handlers,
 * plug-ins and refusals belong to one peer.
 */
#include "External/NetworkKit/NetworkKit.h"

#include "External/NetworkKit/LightweightDatabase.h"
#include "External/NetworkKit/NatTypeDetection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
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

// Returns dotted IPv4 text, empty when nothing was found. Dotted input and localhost skip
// getaddrinfo, which can block while it resolves a name.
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
    // A name is held once, so registering it again replaces its handler. A null handler makes
    // HandleRPCPacket report the name as unregistered.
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

// The receiver finds the payload by whole bytes, so out must stand on a byte boundary at the call.
// A payload of 13 bits is announced as 13 and sent as 2 bytes.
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

// Returns null once the handler has run, otherwise an error text. The text for an unregistered
// name lives in m_RPCError and lasts until that string changes.
const char* Peer::HandleRPCPacket(const Packet& packet, RPCFault* fault)
{
    RPCFault unused;
    RPCFault& result = fault != nullptr ? *fault : unused;
    result = kRPCMalformed;
    BitStream stream(packet.data(), packet.length());
    std::uint8_t id = 0, hasTime = 0;
    std::uint64_t time = 0;
    std::string name;
    std::uint32_t bits = 0;
    // The payload check rounds up to whole bytes: 13 bits need 16 unread ones. Widening before
    // adding 7 keeps a count near 2^32 from wrapping where size_t has 64 bits.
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
        result = kRPCUnregistered;
        m_RPCError = "Unregistered RPC function " + name;
        return m_RPCError.c_str();
    }
    RPCParameters parameters;
    // input and functionName are good only during the handler's call, since both rest on locals
    // here. remoteTimestamp is 0 without a time.
    parameters.input = stream.GetData() + stream.GetReadOffset() / 8;
    parameters.numberOfBitsOfData = bits;
    parameters.sender = packet.systemAddress;
    parameters.remoteTimestamp = time;
    parameters.functionName = name.c_str();
    result = kRPCHandled;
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

// Byte 0 is relayID, bytes 1 to 4 the address, 5 and 6 the port, the offsets ReadRelayHeader uses.
// Both are copied as they lie in memory, not complemented as BitStream writes a SystemAddress.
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
    // Keeps the peer from holding a dangling pointer. The derived part is already gone, so its own
    // OnDetach can run only if Detach was called earlier.
    if (m_Peer != nullptr)
        m_Peer->DetachPlugin(this);
}

// Attaching again to the same peer runs OnDetach and moves the plug-in to the end of the calling
// order; a null peer only detaches.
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
        // Cleared before OnDetach so that a Detach called from there finds no peer and leaves
        // m_Plugins alone during this loop.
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
    // List and pointer are settled before OnDetach, so the plug-in may attach itself elsewhere
    // from within it.
    m_Plugins.erase(it);
    plugin->m_Peer = nullptr;
    plugin->OnDetach();
}

// The peer owns the packet until Receive hands it out. Queued packets leave in order and pass
// neither OnReceive nor Refuses.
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
        // Checked on each pass, so a packet queued by OnReceive comes out before the next one from
        // the transport.
        if (!m_PluginPackets.empty())
        {
            Packet* packet = m_PluginPackets.front();
            m_PluginPackets.erase(m_PluginPackets.begin());
            return packet;
        }
        Packet* packet = ReceivePacket();
        if (packet == nullptr)
            return nullptr;
        // The first plug-in to keep a packet ends the search, and Refuses is skipped. The packet
        // is deallocated below, so the plug-in must copy what it needs.
        bool kept = false;
        for (std::size_t i = 0; i < m_Plugins.size() && !kept; ++i)
            kept = m_Plugins[i]->OnReceive(*this, *packet);
        if (!kept && !Refuses(*packet))
            return packet;
        DeallocatePacket(packet);
    }
}

// ---- What a peer may send ----

namespace
{
enum class KitMessage
{
    Open,    // not the kit's: the caller's to read
    Event,   // raised by the kit alone
    Request, // to a kit service
    Reply,   // from a kit service
};

// Named ids are sorted first and the ranges catch the rest, so a new id from 69 to 80 is an Event,
// refused from peers, until it has a case here.
KitMessage ClassifyKitMessage(std::uint8_t id)
{
    switch (id)
    {
    case ID_DATABASE_QUERY_REQUEST:
    case ID_DATABASE_UPDATE_ROW:
    case ID_DATABASE_REMOVE_ROW:
    case ID_NAT_TYPE_DETECTION_REQUEST:
        return KitMessage::Request;
    case ID_NAT_TARGET_NOT_CONNECTED:
    case ID_NAT_TARGET_CONNECTION_LOST:
    case ID_DATABASE_QUERY_RESULT:
    case ID_DATABASE_UNKNOWN_TABLE:
    case ID_DATABASE_INCORRECT_PASSWORD:
    case ID_NAT_TYPE_DETECTION_RESULT:
        return KitMessage::Reply;
    case ID_CONNECTION_REQUEST_ACCEPTED:
    case ID_CONNECTION_ATTEMPT_FAILED:
    case ID_MODIFIED_PACKET:
    case ID_PONG:
        return KitMessage::Event;
    default:
        // 17 to 23, and what is left of 69 to 80 (the datagram, the punch
        // results and the unused 72).
        return (id >= ID_NEW_INCOMING_CONNECTION && id <= ID_INVALID_PASSWORD) || (id >= 69 && id <= 80) ? KitMessage::Event
                                                                                                          : KitMessage::Open;
    }
}

// A pointer, not a copy: the hooks must stay alive while anything may log. The release store pairs
// with the acquire loads, so a logging thread sees the hooks' fields filled in.
std::atomic<const LogHooks*> gLogHooks{ nullptr };

void KitLog(const std::string& line)
{
    const LogHooks* hooks = gLogHooks.load(std::memory_order_acquire);
    if (hooks != nullptr)
        hooks->writeLine(line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void KitPeerLog(const SystemAddress& sender, const char* kind, const std::string& line)
{
    const LogHooks* hooks = gLogHooks.load(std::memory_order_acquire);
    if (hooks != nullptr && hooks->writePeerLine != nullptr)
        hooks->writePeerLine(sender, kind, line.c_str());
    else
        KitLog(line);
}
} // namespace

void SetLogHooks(const LogHooks* hooks)
{
    gLogHooks.store(hooks, std::memory_order_release);
}

void Peer::ExpectServiceReplies(const SystemAddress& service)
{
    if (std::find(m_Services.begin(), m_Services.end(), service) == m_Services.end())
        m_Services.push_back(service);
}

bool Peer::Refuses(const Packet& packet)
{
    const SystemAddress& from = packet.systemAddress;
    if (!packet.fromPeer)
    {
        // The sender is gone: a new connection from there is logged afresh.
        if (packet.length() > 0 && (packet.data()[0] == ID_DISCONNECTION_NOTIFICATION || packet.data()[0] == ID_CONNECTION_LOST))
            m_Refused.erase(std::remove(m_Refused.begin(), m_Refused.end(), from), m_Refused.end());
        return false;
    }
    if (packet.length() == 0)
        return false;
    std::uint8_t id = packet.data()[0];
    // A timestamped packet has its real id at index 9, behind the marker byte and 8 bytes of time;
    // a shorter one is judged by the marker.
    if (id == ID_TIMESTAMP && packet.length() >= 10)
        id = packet.data()[9];
    switch (ClassifyKitMessage(id))
    {
    case KitMessage::Open:
        return false;
    case KitMessage::Request:
        if (m_ServesKitRequests)
            return false;
        break;
    case KitMessage::Reply:
        if (std::find(m_Services.begin(), m_Services.end(), from) != m_Services.end())
            return false;
        break;
    case KitMessage::Event:
        break;
    }
    // One line per sender until its connection ends, so repeated packets can't flood the log.
    if (std::find(m_Refused.begin(), m_Refused.end(), from) == m_Refused.end())
    {
        m_Refused.push_back(from);
        KitPeerLog(from, "a peer's packet carrying the kit's own message",
                   "Dropped a packet from " + from.ToString() + " carrying the kit's own message " + std::to_string(id) +
                       "; more of them from there are dropped without a word");
    }
    return true;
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
    // Held while the factory runs, so a factory must not call CreatePeer or SetPeerFactory: the
    // mutex isn't recursive and would deadlock.
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    return gFactory ? gFactory() : CreateEnetPeer();
}

void DestroyPeer(Peer* peer)
{
    delete peer;
}

} // namespace NetKit
