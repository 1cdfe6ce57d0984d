#pragma once

// The networking kit: UDP peers with reliable and sequenced channels, bit
// streams, named remote procedure calls. Our own layer, backed by ENet; it
// does not depend on the engine.
//
// A peer is made by the factory (CreatePeer), which tests replace with one of
// their own to inject packets. The ENet peer is serviced on a thread of its
// own: packets are queued there and taken on the caller's thread with
// Receive; every other call may come from any one thread at a time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NetKit
{

// The kit's message identifiers: the first byte of every packet.
enum MessageID : std::uint8_t
{
    ID_PING = 1,
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    // A datagram outside any connection (SendDatagram): the payload follows.
    ID_DATAGRAM = 70,
    ID_NAT_TARGET_CONNECTION_LOST = 71,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    ID_DATABASE_QUERY_RESULT = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    // The first identifier the engine may use for its own messages.
    ID_USER_PACKET_ENUM = 127,
};

enum PacketPriority
{
    HIGH_PRIORITY = 1,
    LOW_PRIORITY = 3,
};

enum PacketReliability
{
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
};

// An IPv4 address and a port. binaryAddress holds the address bytes in
// network order as stored in memory; port is in host order.
struct SystemAddress
{
    std::uint32_t binaryAddress = 0xFFFFFFFFu;
    std::uint16_t port = 0xFFFF;

    bool operator==(const SystemAddress& o) const { return binaryAddress == o.binaryAddress && port == o.port; }
    bool operator!=(const SystemAddress& o) const { return !(*this == o); }
    // "a.b.c.d:port".
    std::string ToString(bool withPort = true) const;
    // A dotted IPv4 address or a host name ("localhost" is 127.0.0.1); false
    // and the address unchanged when it does not resolve.
    bool SetBinaryAddress(const char* host);
};
extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

// A peer's 64-bit identity, drawn at random when the peer starts.
struct NetworkGUID
{
    std::uint64_t g = ~0ull;
    bool operator==(const NetworkGUID& o) const { return g == o.g; }
    std::string ToString() const;
};
extern const NetworkGUID UNASSIGNED_NETWORK_GUID;

// Bits written and read from the most significant bit of each byte down.
// Multi-byte values go in network byte order. Reads past the end fail and
// leave their target as it was.
class BitStream
{
public:
    BitStream() = default;
    // A copy of the bytes, all of them readable.
    BitStream(const std::uint8_t* data, std::size_t byteCount);
    // A copy of the first bitCount bits of the bytes.
    BitStream(const std::uint8_t* data, std::size_t byteCount, std::size_t bitCount);

    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }
    void ResetWritePointer() { m_BitsUsed = 0; m_Data.clear(); }

    // Right-aligned bit write of the bytes at data: whole bytes first, then
    // the low (bitCount % 8) bits of the last byte, most significant first.
    void WriteBits(const std::uint8_t* data, std::size_t bitCount);
    bool ReadBits(std::uint8_t* out, std::size_t bitCount);
    // The low bitCount bits of value (at most 32), most significant first.
    void WriteMSB(std::uint32_t value, unsigned bitCount)
    {
        // Small fields are the common case (view IDs, packed flags): one word
        // stored in place while the buffer has room for it.
        if (bitCount != 0 && (m_BitsUsed >> 3) + 8 <= m_Data.size())
            WriteMSBWord(value, bitCount);
        else
            WriteMSBSlow(value, bitCount);
    }
    // bitCount bits (at most 32) into the low bits of value, the first read
    // the most significant; false (value unchanged) when too few remain.
    bool ReadMSB(std::uint32_t& value, unsigned bitCount)
    {
        if (bitCount == 0 || GetNumberOfUnreadBits() < bitCount || (m_ReadOffset >> 3) + 8 > m_Data.size())
            return ReadMSBSlow(value, bitCount);
        // The field's bytes, most significant first, left-aligned in one word.
        std::uint64_t acc;
        std::memcpy(&acc, m_Data.data() + (m_ReadOffset >> 3), 8);
        acc = BigEndianWord(acc);
        value = static_cast<std::uint32_t>((acc << (m_ReadOffset & 7)) >> (64 - bitCount));
        m_ReadOffset += bitCount;
        return true;
    }
    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    void WriteBit(bool bit);
    bool ReadBit(bool& bit);
    // Bytes in order, from any bit position.
    void WriteBytes(const void* data, std::size_t byteCount);
    bool ReadBytes(void* out, std::size_t byteCount);

    void Write(bool value) { WriteBit(value); }
    void Write(std::uint8_t value) { WriteBytes(&value, 1); }
    void Write(std::uint16_t value);
    void Write(std::uint32_t value);
    void Write(std::int32_t value) { Write(static_cast<std::uint32_t>(value)); }
    void Write(std::uint64_t value);
    void Write(float value);
    bool Read(bool& value) { return ReadBit(value); }
    bool Read(std::uint8_t& value) { return ReadBytes(&value, 1); }
    bool Read(std::uint16_t& value);
    bool Read(std::uint32_t& value);
    bool Read(std::int32_t& value);
    bool Read(std::uint64_t& value);
    bool Read(float& value);
    // The complemented address as 32 raw bits, then the port.
    void Write(const SystemAddress& address);
    bool Read(SystemAddress& address);
    // Every bit of another stream, from its start.
    void Write(const BitStream& other);
    // The unread bits of another stream, from its read position on (which
    // is left as it was).
    void WriteUnread(const BitStream& other);

    void IgnoreBits(std::size_t bitCount);
    void SetReadOffset(std::size_t bit) { m_ReadOffset = bit; }
    std::size_t GetReadOffset() const { return m_ReadOffset; }
    std::size_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    std::size_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    std::size_t GetNumberOfUnreadBits() const { return m_BitsUsed > m_ReadOffset ? m_BitsUsed - m_ReadOffset : 0; }
    const std::uint8_t* GetData() const { return m_Data.data(); }

private:
    static constexpr std::size_t kSlackBytes = 8;
    void Reserve(std::size_t bitCount)
    {
        const std::size_t bytes = (m_BitsUsed + bitCount + 7) / 8;
        if (m_Data.size() < bytes)
            Grow(bytes);
    }
    void Grow(std::size_t byteCount);
    // A word's bytes in the stream's order, most significant first (its own
    // inverse).
    static std::uint64_t BigEndianWord(std::uint64_t word)
    {
        if constexpr (std::endian::native == std::endian::little)
            return __builtin_bswap64(word);
        else
            return word;
    }
    // The bits already in the current byte, then the field, left-aligned in
    // one word (at most 39 bits), stored whole: the bytes after the field lie
    // past the bits used, so clearing them loses nothing. The caller makes
    // sure the buffer holds the word.
    void WriteMSBWord(std::uint32_t value, unsigned bitCount)
    {
        std::uint8_t* p = m_Data.data() + (m_BitsUsed >> 3);
        const unsigned used = static_cast<unsigned>(m_BitsUsed & 7);
        std::uint64_t acc = (static_cast<std::uint64_t>(value) & ((std::uint64_t(1) << bitCount) - 1)) << (64 - used - bitCount);
        if (used != 0)
            acc |= static_cast<std::uint64_t>(p[0] & (0xFF00u >> used)) << 56;
        acc = BigEndianWord(acc);
        std::memcpy(p, &acc, 8);
        m_BitsUsed += bitCount;
    }
    void WriteMSBSlow(std::uint32_t value, unsigned bitCount);
    bool ReadMSBSlow(std::uint32_t& value, unsigned bitCount);
    void WriteChunk(unsigned value, unsigned count);
    unsigned ReadChunk(unsigned count);
    std::vector<std::uint8_t> m_Data;
    std::size_t m_BitsUsed = 0;
    std::size_t m_ReadOffset = 0;
};

// Texts on the wire: a 16-bit byte count, then the bytes. A text longer than
// maxCharacters is cut there when written and refused when read.
void EncodeString(const std::string& text, std::size_t maxCharacters, BitStream& stream);
bool DecodeString(std::string& text, std::size_t maxCharacters, BitStream& stream);

// The header a relay reads before the message it forwards: relayID, then the
// final receiver (or the source) as 6 raw bytes, the IPv4 address in network
// order and the port in the machine's order. Reading needs all 7 bytes.
const std::size_t kRelayHeaderBytes = 7;
void WriteRelayHeader(BitStream& out, std::uint8_t relayID, const SystemAddress& receiver);
bool ReadRelayHeader(const std::uint8_t* data, std::size_t length, SystemAddress& receiver);

// Milliseconds of a steady clock.
std::uint64_t GetTimeMS();
// Gives up the thread for at least ms milliseconds (0: yields).
void Sleep(unsigned ms);

struct Packet
{
    SystemAddress systemAddress;
    NetworkGUID guid;
    std::vector<std::uint8_t> bytes;
    // The bytes are what a connected peer sent, not an event of the kit or
    // of a plug-in.
    bool fromPeer = false;
    const std::uint8_t* data() const { return bytes.data(); }
    std::size_t length() const { return bytes.size(); }
};

// What an RPC handler receives. bitCount counts the payload's bits; timestamp
// is the sender's kit clock in ms, or 0 when the call carried none.
struct RPCParameters
{
    const std::uint8_t* input = nullptr;
    std::size_t numberOfBitsOfData = 0;
    SystemAddress sender;
    std::uint64_t remoteTimestamp = 0;
    const char* functionName = "";
};
typedef void (*RPCHandler)(RPCParameters* parameters);

// Where the kit reports what it refuses, which its user above the kit
// decides: the network manager installs its table as it is made
// (Runtime/Network/NetworkManager.cpp) and it stays for the process. Any
// thread that runs a peer.
struct LogHooks
{
    // One line without a line break. Without the table: written to standard
    // error.
    void (*writeLine)(const char* line);
    // A line about what a connected peer sent (sender), of a kind named by a
    // fixed text: the user above limits these as it limits its own lines
    // about peers. Null: written as writeLine writes.
    void (*writePeerLine)(const SystemAddress& sender, const char* kind, const char* line);
};
// The table must outlive its installation; null removes it.
void SetLogHooks(const LogHooks* hooks);

// The tunables of a kit peer. Time-outs in milliseconds.
struct PeerSettings
{
    // A connected peer that answers nothing for this long is lost (20).
    unsigned connectionTimeoutMs = 10000;
    // Packets above this many bytes are refused by the receiver.
    std::size_t maximumPacketSize = 32u * 1024u * 1024u;
    // Incoming connections one host (an IPv4 address, whatever the port)
    // may hold at once: past it a hello is refused (18). As many again may
    // be on their way in from there (the transport's connect not yet
    // answered, a handshake not yet done, or a refused or closed connection
    // not yet gone); a connect past them is turned away before it takes a
    // slot, and a handshake that has not said hello within
    // connectionTimeoutMs is dropped then. Counted by the host, not the
    // port, since one machine opens as many sockets as it likes; 4 leaves
    // room for a few players behind one shared address (a household's
    // router), each perhaps with a second connection made on purpose (see
    // Connect), and keeps one host from filling a server's slots. It is the kit's because the kit is what
    // accepts a connection, before its user hears of it; the network manager
    // holds a host's players to the same share, those behind the relay proxy
    // included. A peer whose users all share one host (the services'
    // stand-in, which serves tests on 127.0.0.1) raises it.
    unsigned maximumConnectionsPerHost = 4;
};

class Peer;

// A plug-in sees every packet its peer takes before the caller does, and may
// keep it; it also gets a turn on every Receive, packet or not, for its
// timers. The peer and the plug-in may go in either order.
class PeerPlugin
{
public:
    virtual ~PeerPlugin();
    Peer* GetPeer() const { return m_Peer; }
    // Onto the peer (off the one it was on); null only takes it off.
    void Attach(Peer* peer);
    void Detach();
    // True: the packet was the plug-in's and the caller does not see it.
    virtual bool OnReceive(Peer& peer, Packet& packet) = 0;
    virtual void Update(Peer&) {}
    virtual void OnDetach() {}

private:
    friend class Peer;
    Peer* m_Peer = nullptr;
};

class Peer
{
public:
    virtual ~Peer();

    // Opens the socket on the port (0: one of the system's) and accepts up
    // to maxConnections peers; false when the socket cannot be had.
    virtual bool Startup(unsigned short maxConnections, unsigned threadSleepMs, unsigned short port, int threadPriority) = 0;
    // Starts a connection attempt; its end arrives as a packet (14, 15, 18,
    // 23, 26). attempts x intervalMs is how long the transport's connect may
    // take; from there the hello's answer has connectionTimeoutMs, else 15.
    //
    // The handshake: the connecting side's hello is 'H', its GUID (8 bytes),
    // the password's length (2 bytes, low first), the password, and an
    // optional flag byte; the other side answers with its GUID or refuses
    // with a reason. A connect made while a connection to the same address
    // and port stands sets the flag (bit 0, "another connection"), and the
    // other side keeps both. Without the flag, a connection from the address
    // and port of an earlier one means the earlier one is dead: it is
    // reported lost (20) and dropped. The flag is why two builds of the kit
    // may not agree:
    // - a kit from before the flag refuses a hello one byte longer than it
    //   expects as tampered with: a flagged connect to it ends in 26, while
    //   the first connection to it stands as it was;
    // - a peer from before the flag never sets it: its second connection to
    //   a shared services port (a master server and a facilitator on one
    //   port, say) replaces its first, which is reported lost.
    // The kit sends the flag only when a connection to the same place
    // stands, so a first connection reads the same to every build.
    virtual bool Connect(const char* host, unsigned short port, const char* password, int passwordLength,
                         unsigned attempts = 12, unsigned intervalMs = 500) = 0;
    virtual void Shutdown(unsigned blockDurationMs, unsigned char channel = 0, PacketPriority priority = LOW_PRIORITY) = 0;
    virtual bool IsActive() const = 0;
    virtual bool IsConnected(const SystemAddress& address) = 0;
    virtual unsigned short NumberOfConnections() = 0;
    virtual unsigned short GetMaximumNumberOfPeers() = 0;
    virtual void SetIncomingPassword(const char* password, int length) = 0;
    virtual std::string GetIncomingPassword() = 0;
    // Nothing is encrypted by this kit: there is no security to disable.
    virtual void DisableSecurity() = 0;
    virtual SystemAddress GetInternalID() = 0;
    virtual NetworkGUID GetGuid() = 0;
    virtual void SetOccasionalPing(bool on) = 0;
    virtual void CloseConnection(const SystemAddress& address, bool notify, unsigned char channel = 0,
                                 PacketPriority priority = LOW_PRIORITY) = 0;
    // Sends to the address, or with broadcast to everyone but it. False when
    // nothing was queued.
    virtual bool Send(const std::uint8_t* data, std::size_t length, PacketPriority priority, PacketReliability reliability,
                      unsigned char channel, const SystemAddress& address, bool broadcast) = 0;
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, unsigned char channel,
              const SystemAddress& address, bool broadcast)
    {
        return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, channel, address, broadcast);
    }
    // An unconnected ping (answered with a pong, 28).
    virtual void Ping(const char* host, unsigned short port) = 0;

    // The next packet, or null. The caller gives it back with DeallocatePacket.
    // Packets the plug-ins made come first; packets a plug-in keeps never
    // come.
    Packet* Receive();
    virtual void DeallocatePacket(Packet* packet) = 0;
    // A datagram from the peer's own socket to an address it need not be
    // connected to; it arrives there as ID_DATAGRAM. False when not sent.
    virtual bool SendDatagram(const SystemAddress&, const std::uint8_t*, std::size_t) { return false; }
    // Whether nothing of the traffic so far is held any more: all it sent
    // was acknowledged and all it owes acknowledgements for went out. For
    // tools that must know an exchange is over, such as a fuzz target that
    // ends each input with nothing left over. A peer not started is settled.
    virtual bool IsSettled() { return true; }

    // What a connected peer's packet may carry, by its identifier (behind a
    // timestamp, 27, the one after it). The kit's own events (14, 15, 17 to
    // 23, 26, 28, 70, 72 to 74) never come from a peer. The kit services'
    // requests (75 to 77, 107) come only to a peer that serves them, and
    // their replies (69, 71, 78 to 80, 108) only from a service this peer
    // asked. Anything else is dropped before the caller sees it (plug-ins
    // see it first), with one log line per sender until it disconnects.
    void ServeKitRequests(bool serve) { m_ServesKitRequests = serve; }
    void ExpectServiceReplies(const SystemAddress& service);

    // Plug-ins, called in the order attached. A plug-in is on one peer at a
    // time.
    void AttachPlugin(PeerPlugin* plugin);
    void DetachPlugin(PeerPlugin* plugin);
    // A packet of a plug-in's making (allocated with new), for the next Receive.
    void PushPluginPacket(Packet* packet);

    // Named RPCs. An RPC arrives as a packet of kind 11; HandleRPCPacket runs
    // its handler and returns null, or an error text (which names the call
    // when it could be read); fault, when given, tells which.
    enum RPCFault
    {
        kRPCHandled,
        kRPCMalformed,
        kRPCUnregistered,
    };
    void RegisterRPC(const char* name, RPCHandler handler);
    void UnregisterRPC(const char* name);
    const char* HandleRPCPacket(const Packet& packet, RPCFault* fault = nullptr);
    // timestamp: null for none.
    bool RPC(const char* name, const BitStream& parameters, PacketPriority priority, PacketReliability reliability,
             unsigned char channel, const SystemAddress& target, bool broadcast, const std::uint64_t* timestamp);
    // The same call framed for a relay: byte relayID and the final
    // receiver's address first, sent to relay.
    bool RPC(const char* name, const BitStream& parameters, PacketPriority priority, PacketReliability reliability,
             unsigned char channel, const SystemAddress& relay, const std::uint64_t* timestamp, std::uint8_t relayID,
             const SystemAddress& receiver);
    // The RPC packet these calls send (from its identifier on).
    static void BuildRPC(BitStream& out, const char* name, const BitStream& parameters, const std::uint64_t* timestamp);

protected:
    // The peer's own next packet, or null.
    virtual Packet* ReceivePacket() = 0;

private:
    // True when the packet is a peer's and carries an identifier it may not.
    bool Refuses(const Packet& packet);

    std::vector<std::pair<std::string, RPCHandler>> m_RPCs;
    bool m_ServesKitRequests = false;
    std::vector<SystemAddress> m_Services;
    // Senders whose refused packets were logged, until they disconnect.
    std::vector<SystemAddress> m_Refused;
    std::string m_RPCError;
    std::vector<PeerPlugin*> m_Plugins;
    std::vector<Packet*> m_PluginPackets;
};

// The factory. A replacement (tests) makes peers of its own; null restores
// the ENet peer.
typedef std::function<Peer*()> PeerFactory;
void SetPeerFactory(PeerFactory factory);
Peer* CreatePeer();
void DestroyPeer(Peer* peer);

// The settings every ENet peer made from now on takes.
void SetPeerSettings(const PeerSettings& settings);
PeerSettings GetPeerSettings();

// Host-name lookup: the dotted IPv4 address, or empty.
std::string LookupHostName(const char* host);

} // namespace NetKit
