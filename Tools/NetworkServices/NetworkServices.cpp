// Local stand-ins of the networking services, in one process on one kit peer:
// a master server (a table of host rows per game type; row identifiers,
// queries, removals, and on command a redirect or a text message), a NAT
// punch-through facilitator, a NAT type detection server that reports a
// configured type, a relay proxy and a connection-tester server that connects
// back to the port it is asked to try.
//
//   quarn-network-services [--port P] [--nat-type T] [--relay-port P] [--seconds S]
//
// It listens on 127.0.0.1 (port 0: one of the system's), prints "port N" once
// it does, and runs until its deadline (60 s unless --seconds), "quit" or the
// end of its standard input. Commands, one a line:
//   redirect HOST:PORT HOST:PORT   201 to every connection (master server, facilitator)
//   message TEXT                   202 to every connection
//   drop                           closes every connection without notice and forgets every row

#include "External/NetworkKit/LightweightDatabase.h"
#include "External/NetworkKit/NatPunchthrough.h"
#include "External/NetworkKit/NatTypeDetection.h"
#include "External/NetworkKit/NetworkKit.h"
#include "Platform/Base/CommandLine.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace NetKit;

namespace
{
// These byte values share the first byte of a packet with the kit's own ID_ values, and
// Services::Handle switches on both. kRequestClientInit is not handled there: it is only sent, as
// the first byte of the message the relay makes up for a new client.
const std::uint8_t kProxyInitClient = 132, kProxyClientMessage = 133, kProxyServerMessage = 134, kProxyMessage = 135,
                   kProxyInitServer = 136, kRegistrationID = 200, kRedirect = 201, kMessage = 202, kTesterRequest = 253,
                   kTesterBlocked = 254, kRequestClientInit = 131;

// One registered host. The id and the owner together identify it: updates and removals must match
// both, so one connection cannot change another's row by giving its id.
struct HostRow
{
    std::uint32_t id = 0;
    SystemAddress owner;
    std::string guid;
    std::vector<DatabaseCellUpdate> cells;
};

// The row as queries see it: four columns of the server's, the host's cells
// by name, its GUID.
const char* const kHostColumns[8] = { "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port",
                                      "Comment" };
// Runs parallel to kHostColumns, index for index. UpdateRow accepts a cell only if both name and
// type match, and Query puts column c at position 4 + c, so an entry added to one array needs its
// partner and a change to every 8.
const DatabaseColumnType kHostTypes[8] = { DB_NUMERIC, DB_STRING, DB_NUMERIC, DB_NUMERIC, DB_NUMERIC, DB_BINARY, DB_NUMERIC, DB_STRING };

bool ParseAddress(const std::string& text, SystemAddress& out)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    out.port = static_cast<std::uint16_t>(std::atoi(text.c_str() + colon + 1));
    return out.SetBinaryAddress(text.substr(0, colon).c_str());
}

// Holds the state of all the services behind one peer. The main loop calls Handle for packets and
// Command for input lines on the same thread, so nothing here is locked. The peer is held by
// reference and must outlive the object.
class Services
{
public:
    Services(Peer& peer, int natType, int relayPort) : m_Peer(peer), m_NatType(natType), m_RelayPort(relayPort) {}

    void Handle(Packet& packet)
    {
        // The switch below reads the first byte, and the relay case subtracts 1 from the length.
        if (packet.length() == 0)
            return;
        const SystemAddress from = packet.systemAddress;
        BitStream in(packet.data(), packet.length());
        // Skips the message's id byte, so each case reads from its first field.
        in.IgnoreBits(8);
        switch (packet.data()[0])
        {
        case ID_NEW_INCOMING_CONNECTION:
            // Only connections made to this peer are listed. The call backs it makes itself are
            // not, so Command's broadcasts skip them.
            m_Connected.push_back(from);
            break;
        case ID_CONNECTION_REQUEST_ACCEPTED:
            // A connection tester's call back got through.
            Forget(m_ConnectBacks, from);
            // Reaching the port was the whole test, so the connection is closed at once; only a
            // failed attempt is reported to the tester.
            m_Peer.CloseConnection(from, true, 0, LOW_PRIORITY);
            break;
        case ID_CONNECTION_ATTEMPT_FAILED:
        {
            auto it = m_ConnectBacks.find(Key(from));
            if (it != m_ConnectBacks.end())
            {
                const std::uint8_t blocked = kTesterBlocked;
                m_Peer.Send(&blocked, 1, HIGH_PRIORITY, RELIABLE, 0, it->second, false);
                m_ConnectBacks.erase(it);
            }
            break;
        }
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
            Disconnected(from);
            break;
        case ID_DATABASE_UPDATE_ROW:
            UpdateRow(in, packet);
            break;
        case ID_DATABASE_QUERY_REQUEST:
            Query(in, from);
            break;
        case ID_DATABASE_REMOVE_ROW:
        {
            DatabaseRequest request;
            if (ReadRemoveRowRequest(in, request))
                for (auto& [name, rows] : m_Tables)
                    if (name == request.table)
                        for (auto it = rows.begin(); it != rows.end(); ++it)
                            if (it->id == request.rowID && it->owner == from)
                            {
                                // Erasing invalidates the iterator, so the loop has to stop here.
                                rows.erase(it);
                                break;
                            }
            break;
        }
        case ID_NAT_TYPE_DETECTION_REQUEST:
        {
            const std::uint8_t result[2] = { ID_NAT_TYPE_DETECTION_RESULT, static_cast<std::uint8_t>(m_NatType) };
            m_Peer.Send(result, 2, HIGH_PRIORITY, RELIABLE, 0, from, false);
            break;
        }
        case kTesterRequest:
        {
            std::int32_t port = 0;
            // Checked before the cast to 16 bits, which would turn 70000 into 4464.
            if (!in.Read(port) || port <= 0 || port > 65535)
                break;
            SystemAddress target = from;
            target.port = static_cast<std::uint16_t>(port);
            // Keyed by the target because the outcome arrives under that address. A second request
            // for the same target replaces the first one's return address.
            m_ConnectBacks[Key(target)] = from;
            // A short attempt: the tester gives up after 10 s.
            m_Peer.Connect(target.ToString(false).c_str(), target.port, "", 0, 4, 500);
            break;
        }
        case kProxyInitServer:
        {
            std::int32_t version = 0;
            if (!in.Read(version))
                break;
            // There is one slot: a later server that asks takes the place of the earlier one, for
            // messages in both directions.
            m_ProxiedServer = from;
            BitStream reply;
            reply.Write(kProxyInitServer);
            reply.Write(std::int32_t(1));
            reply.Write(static_cast<std::uint16_t>(m_RelayPort));
            m_Peer.Send(reply, HIGH_PRIORITY, RELIABLE_ORDERED, 0, from, false);
            break;
        }
        case kProxyInitClient:
        {
            std::int32_t version = 0;
            SystemAddress server;
            // The server address is read only so that a message without one is dropped; it does
            // not choose the destination.
            if (!in.Read(version) || !in.Read(server))
                break;
            // Every client reaches the one server that asked for the relay.
            m_ProxyClients[Key(from)] = true;
            // The relay speaks for the client here: the server receives this opening message
            // wrapped with the client's address, as it does everything the client sends later.
            std::vector<std::uint8_t> inner = { kRequestClientInit, 0, 0, 0, 1 };
            Relay(from, inner.data(), inner.size());
            break;
        }
        case kProxyClientMessage:
            // Only clients that have sent kProxyInitClient are relayed. The id byte is cut off,
            // and Relay puts its own header in front.
            if (m_ProxyClients.count(Key(from)) != 0)
                Relay(from, packet.data() + 1, packet.length() - 1);
            break;
        case kProxyServerMessage:
        {
            if (from != m_ProxiedServer)
                break;
            SystemAddress receiver;
            // The header names the client to deliver to and is stripped, so the client receives
            // just the server's message.
            if (ReadRelayHeader(packet.data(), packet.length(), receiver))
                m_Peer.Send(packet.data() + kRelayHeaderBytes, packet.length() - kRelayHeaderBytes, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                            receiver, false);
            break;
        }
        default:
            break;
        }
    }

    // "redirect" and "message" fill one stream that the loop at the end sends to every connection.
    // "drop", a malformed redirect and unknown lines, "quit" among them, return before it.
    void Command(const std::string& line)
    {
        BitStream out;
        if (line.rfind("redirect ", 0) == 0)
        {
            const std::size_t space = line.find(' ', 9);
            SystemAddress master, facilitator;
            if (space == std::string::npos || !ParseAddress(line.substr(9, space - 9), master) ||
                !ParseAddress(line.substr(space + 1), facilitator))
                return;
            // Written only once both addresses have parsed, so no partial redirect goes out.
            out.Write(kRedirect);
            out.Write(master);
            out.Write(facilitator);
        }
        else if (line.rfind("message ", 0) == 0)
        {
            const std::string text = line.substr(8);
            out.Write(kMessage);
            // The text goes out as a length and its bytes, with no terminator: "hi" is a 2
            // followed by two bytes.
            out.Write(static_cast<std::int32_t>(text.size()));
            out.WriteBytes(text.data(), text.size());
        }
        else if (line == "drop")
        {
            // As a master server that restarted: no connections, no rows.
            for (const SystemAddress& a : m_Connected)
                m_Peer.CloseConnection(a, false, 0, LOW_PRIORITY);
            m_Connected.clear();
            // m_LastRowID is not reset, so a row id a host still holds from before the drop does
            // not match a row registered after it.
            m_Tables.clear();
            return;
        }
        else
            return;
        for (const SystemAddress& a : m_Connected)
            m_Peer.Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a, false);
    }

private:
    // Packs address and port into one map key, the port in the low 16 bits. The address is widened
    // before the shift so its high bits are kept: 0x7F000001 with port 80 gives 0x7F0000010050.
    static std::uint64_t Key(const SystemAddress& a) { return (std::uint64_t(a.binaryAddress) << 16) | a.port; }
    template<class Map>
    static void Forget(Map& map, const SystemAddress& a)
    {
        map.erase(Key(a));
    }

    // Wraps a client's message for the proxied server as id, client address, payload. All of a
    // client's traffic passes here, reliable and ordered on one channel, so the server sees its
    // opening message first and its goodbye last.
    void Relay(const SystemAddress& client, const std::uint8_t* message, std::size_t length)
    {
        BitStream out;
        out.Write(kProxyMessage);
        out.Write(client);
        out.WriteBytes(message, length);
        m_Peer.Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ProxiedServer, false);
    }

    // Serves both a notified departure and a lost connection, and does nothing for an address it
    // has no record of.
    void Disconnected(const SystemAddress& from)
    {
        for (auto it = m_Connected.begin(); it != m_Connected.end(); ++it)
            if (*it == from)
            {
                m_Connected.erase(it);
                break;
            }
        // A host that leaves takes its rows with it.
        for (auto& [name, rows] : m_Tables)
            for (auto it = rows.begin(); it != rows.end();)
                it = it->owner == from ? rows.erase(it) : it + 1;
        // erase returns how many entries it removed, so the goodbye is sent once, and only for a
        // relayed client. The server has no connection of its own to that client that could tell
        // it.
        if (m_ProxyClients.erase(Key(from)) != 0)
        {
            const std::uint8_t bye = ID_DISCONNECTION_NOTIFICATION;
            Relay(from, &bye, 1);
        }
    }

    // Creates or changes a row. An id that is missing, unknown or another connection's leads to a
    // new row, unless the mode allows only existing ones.
    void UpdateRow(BitStream& in, const Packet& packet)
    {
        DatabaseRequest request;
        if (!ReadUpdateRowRequest(in, request))
            return;
        // The tables have no passwords, so giving one at all is refused.
        if (!request.password.empty())
        {
            const std::uint8_t refused = ID_DATABASE_INCORRECT_PASSWORD;
            m_Peer.Send(&refused, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
            return;
        }
        // Indexing creates the table on first use. It stays when its last row goes, so a query
        // then gets an empty result instead of an unknown table error.
        std::vector<HostRow>& rows = m_Tables[request.table];
        HostRow* row = nullptr;
        if (request.hasRowID)
            for (HostRow& r : rows)
                if (r.id == request.rowID && r.owner == packet.systemAddress)
                    row = &r;
        if (row == nullptr)
        {
            if (request.mode == RUM_UPDATE_EXISTING_ROW)
                return;
            rows.push_back(HostRow());
            // Taken after push_back, which may move the rows and leave earlier pointers dangling.
            row = &rows.back();
            // Ids start at 1 and are shared by all tables.
            row->id = ++m_LastRowID;
            row->owner = packet.systemAddress;
            row->guid = packet.guid.ToString();
            // Query reads all eight cells of every row, including those the host never sent.
            row->cells.resize(8);
            BitStream answer;
            // Only a new row is answered; its host needs the id to update or remove it later.
            answer.Write(kRegistrationID);
            answer.Write(row->id);
            m_Peer.Send(answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
        }
        // Runs for new and existing rows alike. Columns not named keep their value, unknown names
        // and mismatched types are skipped, and the last of two updates to one column wins.
        for (const DatabaseCellUpdate& update : request.cells)
            for (int c = 0; c < 8; ++c)
                if (update.columnName == kHostColumns[c] && update.columnType == kHostTypes[c])
                    row->cells[c] = update;
    }

    // Uses only the table name and password of the request: the answer holds every row of the
    // table with all its columns.
    void Query(BitStream& in, const SystemAddress& from)
    {
        DatabaseRequest request;
        if (!ReadQueryRequest(in, request))
            return;
        auto it = m_Tables.find(request.table);
        if (!request.password.empty() || it == m_Tables.end())
        {
            // When both reasons apply, the password is the one reported.
            const std::uint8_t refused = request.password.empty() ? ID_DATABASE_UNKNOWN_TABLE : ID_DATABASE_INCORRECT_PASSWORD;
            m_Peer.Send(&refused, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, from, false);
            return;
        }
        DatabaseTable table;
        // Four columns of the server's, eight of the host's and the GUID make 13. The cells below
        // are filled by position and must keep this order.
        table.columns = { { "__id", DB_NUMERIC }, { "__address", DB_BINARY }, { "__ping", DB_NUMERIC }, { "__next", DB_NUMERIC } };
        for (int c = 0; c < 8; ++c)
            table.columns.push_back({ kHostColumns[c], kHostTypes[c] });
        table.columns.push_back({ "__GUID", DB_STRING });
        for (const HostRow& r : it->second)
        {
            DatabaseRow row;
            row.rowID = r.id;
            // Cells 2 and 3, "__ping" and "__next", stay as they are constructed.
            row.cells.resize(13);
            row.cells[0].SetNumber(r.id);
            row.cells[1].SetBytes(r.owner.ToString());
            // The host's cells follow the four leading columns, so "Port", index 6, lands in cell
            // 10.
            for (int c = 0; c < 8; ++c)
                row.cells[4 + c] = r.cells[c].cell;
            row.cells[12].SetBytes(r.guid);
            table.rows.push_back(row);
        }
        BitStream out;
        out.Write(static_cast<std::uint8_t>(ID_DATABASE_QUERY_RESULT));
        WriteTable(out, table);
        m_Peer.Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, from, false);
    }

    Peer& m_Peer;
    int m_NatType;
    int m_RelayPort;
    std::vector<SystemAddress> m_Connected;
    std::map<std::string, std::vector<HostRow>> m_Tables;
    std::uint32_t m_LastRowID = 0;
    // From the key of an address being tried to the address of the tester waiting for the outcome.
    std::map<std::uint64_t, SystemAddress> m_ConnectBacks;
    SystemAddress m_ProxiedServer;
    // Used as a set: only the presence of a key counts.
    std::map<std::uint64_t, bool> m_ProxyClients;
};
} // namespace

int main(int argc, char** argv)
{
    // The -1 lies outside the range the option accepts, so it means "not given" and leaves 0 free
    // to mean "none".
    long long port = 0, natType = NAT_TYPE_FULL_CONE, relayPort = -1;
    double seconds = 60.0;
    CommandLine commandLine("quarn-network-services", { "[--port P] [--nat-type T] [--relay-port P] [--seconds S]" },
                            "Serves on 127.0.0.1 until its deadline, \"quit\" or the end of its input, and prints\n"
                            "\"port N\" once it listens.");
    commandLine.AddWhole("--port", "P", 0, 65535, port, "the port to listen on (0, the default: one of the system's)");
    // A byte on the wire; unknown types too.
    commandLine.AddWhole("--nat-type", "T", 0, 255, natType, "the NAT type the detection server reports (default: full cone)");
    commandLine.AddWhole("--relay-port", "P", 0, 65535, relayPort, "the relay port handed out (0: none; default: its own)");
    commandLine.AddNumber("--seconds", "S", 0.0, 86400.0, seconds, "how long it serves at most (60)");
    const int parsed = commandLine.Parse(argc, argv);
    if (parsed != CommandLine::kGoOn)
        return parsed;
    // It serves the tests of one machine on 127.0.0.1, every server, client
    // and player of them one host: each may have its whole limit. (One port
    // plays the master server, the facilitator, the proxy and the tester,
    // and a game server's one peer may hold a connection to each.)
    const unsigned short kConnections = 64;
    // Starts from the current settings so that only the limit per host changes.
    PeerSettings settings = GetPeerSettings();
    settings.maximumConnectionsPerHost = kConnections;
    SetPeerSettings(settings);
    Peer* peer = CreatePeer();
    if (!peer->Startup(kConnections, 1, static_cast<unsigned short>(port), 0))
    {
        std::fprintf(stderr, "quarn-network-services: cannot listen on port %lld\n", port);
        return 1;
    }
    // Asked of the peer because with --port 0 the system has chosen the number.
    const unsigned short own = peer->GetInternalID().port;
    std::printf("port %u\n", static_cast<unsigned>(own));
    // Output to a pipe is buffered, and a parent process waiting for this line would otherwise not
    // see it.
    std::fflush(stdout);
    // The relay port it hands out: its own unless told otherwise (0: none).
    Services services(*peer, static_cast<int>(natType), relayPort < 0 ? own : static_cast<int>(relayPort));
    // It answers the kit's database and NAT type requests.
    peer->ServeKitRequests(true);
    NatPunchthroughServer facilitator;
    facilitator.Attach(peer);

    // Guards the queue between the reader thread and the main loop; inputClosed is atomic and
    // needs no lock.
    std::mutex commandsMutex;
    std::deque<std::string> commands;
    std::atomic<bool> inputClosed{ false };
    // getline blocks, so input is read on a thread of its own while the main loop keeps serving
    // packets.
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line))
        {
            std::lock_guard<std::mutex> lock(commandsMutex);
            commands.push_back(line);
        }
        inputClosed = true;
    });
    // Detached, not joined: at the deadline it may still be blocked in getline, and a join would
    // then hang.
    reader.detach();

    // The steady clock keeps the running time independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline && !inputClosed)
    {
        // Takes every waiting packet before the commands, so a connection already reported by the
        // peer is included in a broadcast of the same pass.
        while (Packet* packet = peer->Receive())
        {
            services.Handle(*packet);
            peer->DeallocatePacket(packet);
        }
        std::deque<std::string> pending;
        {
            std::lock_guard<std::mutex> lock(commandsMutex);
            // Swapping empties the queue under a short lock; the commands then run in input order
            // without holding up the reader.
            pending.swap(commands);
        }
        for (const std::string& line : pending)
        {
            // Ends the loop at its next check; lines already taken in this pass still run.
            if (line == "quit")
                inputClosed = true;
            services.Command(line);
        }
        // Gives up the processor between passes instead of spinning.
        Sleep(2);
    }
    peer->Shutdown(100, 0, LOW_PRIORITY);
    // The facilitator is detached while the peer it was attached to still exists.
    facilitator.Detach();
    DestroyPeer(peer);
    // Ends the process without leaving main. The reader may still be running and refers to main's
    // locals, which a normal return would destroy under it.
    std::_Exit(0);
}
