// ENet, loaded when the first peer starts rather than when a process starts:
// mapping and relocating it costs every start, and a game may never go
// online. The functions below carry ENet's own names and forward to the
// library, so the peer calls ENet as usual; without the library its failure
// answers come back (no host is made, so no peer starts) and a line says why.
#include <enet/enet.h>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace
{
void* Library()
{
    static std::once_flag once;
    static void* library = nullptr;
    std::call_once(once, [] {
        library = dlopen("libenet.so.7", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            const char* why = dlerror();
            std::fprintf(stderr, "Networking: cannot load libenet.so.7 (%s); no peer starts\n", why ? why : "unknown reason");
        }
    });
    return library;
}

// The library's function <name>, looked up once; null without the library.
#define QUARN_ENET_FUNCTION(name)                                                                \
    static const auto function = [] {                                                            \
        void* library = Library();                                                               \
        return library ? reinterpret_cast<decltype(&::name)>(dlsym(library, #name)) : nullptr; \
    }()
} // namespace

extern "C" {

int enet_initialize(void)
{
    QUARN_ENET_FUNCTION(enet_initialize);
    return function ? function() : -1;
}

ENetHost* enet_host_create(const ENetAddress* address, size_t peerCount, size_t channelLimit, enet_uint32 incomingBandwidth, enet_uint32 outgoingBandwidth)
{
    QUARN_ENET_FUNCTION(enet_host_create);
    return function ? function(address, peerCount, channelLimit, incomingBandwidth, outgoingBandwidth) : nullptr;
}

void enet_host_destroy(ENetHost* host)
{
    QUARN_ENET_FUNCTION(enet_host_destroy);
    if (function)
        function(host);
}

ENetPeer* enet_host_connect(ENetHost* host, const ENetAddress* address, size_t channelCount, enet_uint32 data)
{
    QUARN_ENET_FUNCTION(enet_host_connect);
    return function ? function(host, address, channelCount, data) : nullptr;
}

int enet_host_service(ENetHost* host, ENetEvent* event, enet_uint32 timeout)
{
    QUARN_ENET_FUNCTION(enet_host_service);
    return function ? function(host, event, timeout) : -1;
}

void enet_host_flush(ENetHost* host)
{
    QUARN_ENET_FUNCTION(enet_host_flush);
    if (function)
        function(host);
}

ENetPacket* enet_packet_create(const void* data, size_t length, enet_uint32 flags)
{
    QUARN_ENET_FUNCTION(enet_packet_create);
    return function ? function(data, length, flags) : nullptr;
}

void enet_packet_destroy(ENetPacket* packet)
{
    QUARN_ENET_FUNCTION(enet_packet_destroy);
    if (function)
        function(packet);
}

int enet_peer_send(ENetPeer* peer, enet_uint8 channel, ENetPacket* packet)
{
    QUARN_ENET_FUNCTION(enet_peer_send);
    return function ? function(peer, channel, packet) : -1;
}

void enet_peer_timeout(ENetPeer* peer, enet_uint32 limit, enet_uint32 minimum, enet_uint32 maximum)
{
    QUARN_ENET_FUNCTION(enet_peer_timeout);
    if (function)
        function(peer, limit, minimum, maximum);
}

void enet_peer_reset(ENetPeer* peer)
{
    QUARN_ENET_FUNCTION(enet_peer_reset);
    if (function)
        function(peer);
}

void enet_peer_disconnect(ENetPeer* peer, enet_uint32 data)
{
    QUARN_ENET_FUNCTION(enet_peer_disconnect);
    if (function)
        function(peer, data);
}

void enet_peer_disconnect_now(ENetPeer* peer, enet_uint32 data)
{
    QUARN_ENET_FUNCTION(enet_peer_disconnect_now);
    if (function)
        function(peer, data);
}

void enet_peer_disconnect_later(ENetPeer* peer, enet_uint32 data)
{
    QUARN_ENET_FUNCTION(enet_peer_disconnect_later);
    if (function)
        function(peer, data);
}

int enet_socket_get_address(ENetSocket socket, ENetAddress* address)
{
    QUARN_ENET_FUNCTION(enet_socket_get_address);
    return function ? function(socket, address) : -1;
}

int enet_socket_send(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers, size_t bufferCount)
{
    QUARN_ENET_FUNCTION(enet_socket_send);
    return function ? function(socket, address, buffers, bufferCount) : -1;
}
}
