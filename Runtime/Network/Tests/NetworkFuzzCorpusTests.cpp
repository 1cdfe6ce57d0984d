/*
 * Feeds packet inputs to the fuzz entries as ordinary tests and expects 0 from each run. Two tests
 * replay the inputs saved on disk; the other three build well-formed messages, cut them at every
 * byte and pass the cut and then the whole message to FuzzNetworkPackets. FuzzInput encodes a role
 * byte and a list of packets in the layout that entry decodes, so the two must change together.
 * That entry builds a manager and deletes it again within one call, so no run leans on the one
 * before. Since it returns nothing but 0, what the generated runs can detect is a crash.
 */
#include "External/NetworkKit/LightweightDatabase.h"
#include "Runtime/Network/Tests/NetworkFuzzEntry.h"
#include "Runtime/Network/Tests/NetworkPeerFuzzEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Every input saved in the corpus folder through the entry, each expected to
// give 0; the number of inputs.
int ReplayNetworkCorpus(const char* folder, int (*entry)(const unsigned char*, size_t))
{
    // The count goes back to the caller because a folder without inputs would otherwise pass
    // without having tested anything. A folder that does not exist makes directory_iterator throw,
    // which fails the test too.
    int count = 0;
    for (const auto& input : std::filesystem::directory_iterator(std::string(QUARN_SOURCE_DIR "/fuzz/corpus/") + folder))
    {
        std::ifstream file(input.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, entry(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) << input.path();
        ++count;
    }
    return count;
}
} // namespace

// Every input the fuzzer saved goes through the same entry: none may crash.
TEST(NetworkFuzzCorpus, NetworkPacketsAreHandledOrDropped)
{
    EXPECT_GT(ReplayNetworkCorpus("network_packet", &FuzzNetworkPackets), 0);
}

// Every input saved for the connected peer goes through the kit to the
// server; the entry aborts if the peer stops being its one player.
TEST(NetworkFuzzCorpus, APeersPacketsThroughTheKitLeaveItTheServersOnePlayer)
{
    EXPECT_GT(ReplayNetworkCorpus("network_peer", &FuzzConnectedPeer), 0);
}

namespace
{
// One fuzz input: the role byte, then each packet as sender, length, bytes.
std::string FuzzInput(bool server, const std::vector<std::pair<int, std::vector<std::uint8_t>>>& packets, bool proxy = false,
                      bool nat = false)
{
    // The role bits are those the entry tests: 1 for a server, 2 for the proxy, 4 for NAT. A
    // server behind NAT gives 1 | 4 = 5, a plain client 0.
    std::string out(1, static_cast<char>((server ? 1 : 0) | (proxy ? 2 : 0) | (nat ? 4 : 0)));
    for (const auto& [sender, bytes] : packets)
    {
        out.push_back(static_cast<char>(sender));
        // One byte holds the length, so a longer packet is cut to 255 bytes here and in the append
        // below. Both must use the same limit: if they differed, the entry would read the surplus
        // bytes as the sender and length of a further packet.
        out.push_back(static_cast<char>(std::min<std::size_t>(bytes.size(), 255)));
        out.append(bytes.begin(), bytes.begin() + static_cast<long>(std::min<std::size_t>(bytes.size(), 255)));
    }
    return out;
}

std::vector<std::uint8_t> RPCBytes(const char* name, const NetKit::BitStream& payload)
{
    NetKit::BitStream packet;
    const std::uint64_t time = 5;
    NetKit::Peer::BuildRPC(packet, name, payload, &time);
    return std::vector<std::uint8_t>(packet.GetData(), packet.GetData() + packet.GetNumberOfBytesUsed());
}

std::vector<std::uint8_t> ClientInitBytes()
{
    NetKit::BitStream s;
    s.Write(std::uint8_t(ID_CLIENT_INIT));
    // After the identifier come the protocol version 1, the server's index 0, the client's own
    // index 1, batch size 50 and two batches, 0 and 1: 1 + 7 x 4 = 29 bytes.
    for (std::int32_t v : { 1, 0, 1, 50, 2, 0, 1 })
        s.Write(v);
    return std::vector<std::uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}
} // namespace

// The instantiation, destroy, batch and state messages whole and cut at every
// byte, from the owner, another player and the server, as server and client.
TEST(NetworkFuzzCorpus, InstantiationDestroyAndStateMessagesCutAtEveryLength)
{
    // The GUID is the one under which the entry registers its prefab, and that prefab has two
    // views, so two view IDs make the instantiation complete. Sender 1 joins first and gets the
    // IDs 0 to 99, which makes 3 and 4 its own.
    NetworkInstantiatePayload fields;
    fields.guid = GUID{ { 1, 2, 3, 4 } };
    fields.viewIDs = { NetworkViewID::Allocated(3), NetworkViewID::Allocated(4) };
    NetKit::BitStream instantiate;
    WriteNetworkInstantiate(instantiate, fields);
    NetKit::BitStream destroy;
    NetworkViewID::Allocated(3).Write(destroy);
    NetKit::BitStream batch;
    batch.Write(std::uint32_t(9));
    NetKit::BitStream state;
    state.Write(std::uint8_t(NetKit::ID_TIMESTAMP));
    state.Write(std::uint64_t(77));
    state.Write(std::uint8_t(ID_STATE_INITIAL));
    NetworkViewID::Allocated(3).Write(state);
    // Ten floats are as many as a transform's position (3), rotation (4) and scale (3) take.
    for (int i = 0; i < 10; ++i)
        state.Write(1.5f);
    const std::vector<std::vector<std::uint8_t>> messages = {
        RPCBytes("__RPCNetworkInstantiate", instantiate), RPCBytes("__RPCNetworkDestroy", destroy),
        RPCBytes("__RPCReceiveViewIDBatch", batch),       RPCBytes("__RPCRequestViewIDBatch", NetKit::BitStream()),
        std::vector<std::uint8_t>(state.GetData(), state.GetData() + state.GetNumberOfBytesUsed()),
    };
    const std::vector<std::uint8_t> join = { ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 };
    for (const std::vector<std::uint8_t>& message : messages)
        for (std::size_t length = 0; length <= message.size(); ++length)
        {
            // Length 0 gives an empty packet and the last length the whole message, so both ends
            // of the range are covered.
            const std::vector<std::uint8_t> cut(message.begin(), message.begin() + static_cast<long>(length));
            for (int sender = 0; sender < 3; ++sender)
            {
                // Senders 1 and 2 join first, so the message comes from the owner of the IDs, from
                // another player and, for sender 0, from an address that is no player. The whole
                // message after the cut one shows that the manager still takes packets after a
                // broken one.
                const std::string asServer = FuzzInput(true, { { 1, join }, { 2, join }, { sender, cut }, { sender, message } });
                EXPECT_EQ(0, FuzzNetworkPackets(reinterpret_cast<const unsigned char*>(asServer.data()), asServer.size()));
                // Sender 0 is the address the client connected to, so its initialisation has to
                // come first: without it the client would still be waiting when the message
                // arrives.
                const std::string asClient = FuzzInput(false, { { 0, ClientInitBytes() }, { sender, cut }, { sender, message } });
                EXPECT_EQ(0, FuzzNetworkPackets(reinterpret_cast<const unsigned char*>(asClient.data()), asClient.size()));
            }
        }
}

namespace
{
std::vector<std::uint8_t> StreamBytes(const NetKit::BitStream& s)
{
    return std::vector<std::uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}

// 135 from the proxy: the source's address, then the client's message.
std::vector<std::uint8_t> RelayedBytes(const std::vector<std::uint8_t>& inner)
{
    NetKit::BitStream s;
    s.Write(std::uint8_t(ID_PROXY_MESSAGE));
    s.Write(ManagerTest::Address("192.168.0.5", 5000));
    s.WriteBytes(inner.data(), inner.size());
    return StreamBytes(s);
}
} // namespace

// The master server's answers and the proxy's messages whole and cut at every
// byte, from the master server, the proxy and a stranger, as a server behind
// the proxy and as a client.
TEST(NetworkFuzzCorpus, MasterServerAndRelayedMessagesCutAtEveryLength)
{
    NetKit::DatabaseTable table;
    for (int c = 0; c < 13; ++c)
        table.columns.push_back({ "c" + std::to_string(c), c == 5 || c == 11 || c == 12 ? NetKit::DB_STRING
                                                            : c == 9                      ? NetKit::DB_BINARY
                                                                                          : NetKit::DB_NUMERIC });
    NetKit::DatabaseRow row;
    // Cells that get no value below stay empty, so the row mixes filled and unset cells of all
    // three column types.
    row.cells.resize(13);
    row.cells[5].SetBytes("Game");
    row.cells[9].SetBytes(std::string(16, '1'));
    row.cells[10].SetNumber(25000);
    row.cells[12].SetBytes("9");
    table.rows.push_back(row);
    NetKit::BitStream hosts;
    hosts.Write(std::uint8_t(NetKit::ID_DATABASE_QUERY_RESULT));
    NetKit::WriteTable(hosts, table);
    NetKit::BitStream rowID;
    rowID.Write(std::uint8_t(ID_MASTERSERVER_REGISTRATION_ID));
    rowID.Write(std::uint32_t(12));
    NetKit::BitStream redirect;
    redirect.Write(std::uint8_t(ID_MASTERSERVER_REDIRECT));
    redirect.Write(ManagerTest::Address("10.0.0.3", 4002));
    redirect.Write(ManagerTest::Address("10.0.0.2", 4001));
    NetKit::BitStream text;
    text.Write(std::uint8_t(ID_MASTERSERVER_MSG));
    // The length stands before the text, so a cut within the text leaves a length of 4 with fewer
    // bytes behind it.
    text.Write(std::int32_t(4));
    text.WriteBytes("news", 4);
    NetKit::BitStream state;
    state.Write(std::uint8_t(ID_STATE_UPDATE));
    NetworkViewID::Scene(0, 1).Write(state);
    state.Write(1.5f);
    NetKit::BitStream payload;
    NetworkViewID::Scene(0, 1).Write(payload);
    // Three zero bits after the view ID are RPC mode 0, a call for the server.
    payload.WriteBits(reinterpret_cast<const std::uint8_t*>("\0"), 3);
    const std::vector<std::vector<std::uint8_t>> messages = {
        StreamBytes(hosts),
        StreamBytes(rowID),
        StreamBytes(redirect),
        StreamBytes(text),
        { ID_PROXY_INIT_SERVER, 0, 0, 0, 1, 0x1F, 0x90 },
        RelayedBytes({ ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 }),
        RelayedBytes(StreamBytes(state)),
        RelayedBytes(RPCBytes("F", payload)),
        RelayedBytes({ NetKit::ID_DISCONNECTION_NOTIFICATION }),
    };
    for (const std::vector<std::uint8_t>& message : messages)
        for (std::size_t length = 0; length <= message.size(); ++length)
        {
            const std::vector<std::uint8_t> cut(message.begin(), message.begin() + static_cast<long>(length));
            for (int sender = 0; sender < 3; ++sender)
            {
                // With the proxy bit set, sender 1 is the proxy and the others are not, so the
                // relayed messages are tried on the path that may relay and on two that may not.
                // Nobody joins before, so the relayed state and RPC come from a source that is no
                // player yet.
                const std::string asServer = FuzzInput(true, { { sender, cut }, { sender, message } }, true);
                EXPECT_EQ(0, FuzzNetworkPackets(reinterpret_cast<const unsigned char*>(asServer.data()), asServer.size()));
                const std::string asClient = FuzzInput(false, { { 0, ClientInitBytes() }, { sender, cut }, { sender, message } });
                EXPECT_EQ(0, FuzzNetworkPackets(reinterpret_cast<const unsigned char*>(asClient.data()), asClient.size()));
            }
        }
}

// NAT punch-through traffic cut at every byte, from the server's address, the
// facilitator and the master server, as a client punching through and as a
// server behind NAT.
TEST(NetworkFuzzCorpus, NatPunchthroughMessagesCutAtEveryLength)
{
    // This is the address of sender 0. The entry uses a sender's port as its GUID, so the 64-bit
    // 25000 in the messages below names the very peer that the client asks the facilitator for.
    const NetKit::SystemAddress server = ManagerTest::Address("10.0.0.1", 25000);
    NetKit::BitStream notConnected, lost, connectAt, punch;
    notConnected.Write(std::uint8_t(NetKit::ID_NAT_TARGET_NOT_CONNECTED));
    notConnected.Write(std::uint64_t(25000));
    lost.Write(std::uint8_t(NetKit::ID_NAT_TARGET_CONNECTION_LOST));
    lost.Write(std::uint64_t(25000));
    connectAt.Write(std::uint8_t(NetKit::ID_NAT_CONNECT_AT));
    connectAt.Write(std::uint64_t(25000));
    connectAt.Write(server);
    // A single bit ends this message, so its last byte is only partly used.
    connectAt.Write1();
    punch.Write(std::uint8_t(NetKit::ID_DATAGRAM));
    punch.Write(std::uint8_t(NetKit::NAT_PUNCH));
    punch.Write(std::uint64_t(25000));
    const std::vector<std::vector<std::uint8_t>> messages = {
        StreamBytes(notConnected), StreamBytes(lost), StreamBytes(connectAt), StreamBytes(punch),
        { NetKit::ID_NAT_PUNCHTHROUGH_FAILED, 0x80 }, { NetKit::ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1 },
    };
    for (const std::vector<std::uint8_t>& message : messages)
        for (std::size_t length = 0; length <= message.size(); ++length)
        {
            const std::vector<std::uint8_t> cut(message.begin(), message.begin() + static_cast<long>(length));
            for (int sender = 0; sender < 3; ++sender)
                for (bool asServer : { false, true })
                {
                    // The introduction first, so that a punch has an attempt to meet.
                    const std::string input =
                        FuzzInput(asServer, { { 1, StreamBytes(connectAt) }, { sender, cut }, { sender, message } }, false, true);
                    EXPECT_EQ(0, FuzzNetworkPackets(reinterpret_cast<const unsigned char*>(input.data()), input.size()));
                }
        }
}
