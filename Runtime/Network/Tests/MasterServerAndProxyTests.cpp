// The master server's client and the relay proxy's messages, over in-memory
// kit peers: packets are handed in as if they had arrived from the master
// server, the proxy or anyone else, and what went out is read back.

#include "External/NetworkKit/LightweightDatabase.h"
#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/MemoryPeer.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MasterServerTest
{
using ManagerTest::Address;
using ManagerTest::MemoryPeer;

// The peer factory in SetUp stores each peer here as it is made. SetUp reads it once after
// creating the manager and again after the master server interface, which is how the tests tell
// the two peers apart.
MemoryPeer* gNewestPeer = nullptr;
// Seconds. The clock stands still unless a test adds to it, so limits such as "exactly 10 s" can
// be hit without sleeping.
double gClock = 100.0;
double StepClock() { return gClock; }

const NetKit::SystemAddress kMaster = Address("10.0.0.9", 23466);
const NetKit::SystemAddress kProxy = Address("10.0.0.8", 10746);
const NetKit::SystemAddress kStranger = Address("10.0.0.7", 4000);
const NetKit::SystemAddress kClientBehindProxy = Address("192.168.1.20", 5123);

// Copies the used bytes out, so the result may outlive the stream it came from.
std::vector<std::uint8_t> Bytes(const NetKit::BitStream& s)
{
    return std::vector<std::uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}

// A match lies within a single line: text spread over two log lines is not found, and an empty log
// gives false.
bool Logged(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// 135: the source's address, then the client's message.
NetKit::BitStream Relayed(const NetKit::SystemAddress& source, const std::vector<std::uint8_t>& inner)
{
    NetKit::BitStream s;
    s.Write(std::uint8_t(ID_PROXY_MESSAGE));
    // The address takes six bytes, four of IPv4 and two of port, so after the one-byte identifier
    // the client's own message starts at offset 7.
    s.Write(source);
    s.WriteBytes(inner.data(), inner.size());
    return s;
}

// A host row as the master server sends it: four columns of its own, the
// eight registration cells, the host's GUID.
NetKit::DatabaseTable HostTable(const std::vector<std::string>& ipCells)
{
    NetKit::DatabaseTable table;
    // Names, types and the cell numbers set below go by the same index; a column inserted in one
    // place has to be inserted in all three.
    const char* names[13] = { "__id", "__address", "__ping", "__next", "NAT", "Game name", "Connected players", "Player limit",
                              "Password protected", "IP address", "Port", "Comment", "__GUID" };
    const NetKit::DatabaseColumnType types[13] = { NetKit::DB_NUMERIC, NetKit::DB_BINARY, NetKit::DB_NUMERIC, NetKit::DB_NUMERIC,
                                                   NetKit::DB_NUMERIC, NetKit::DB_STRING,  NetKit::DB_NUMERIC, NetKit::DB_NUMERIC,
                                                   NetKit::DB_NUMERIC, NetKit::DB_BINARY,  NetKit::DB_NUMERIC, NetKit::DB_STRING,
                                                   NetKit::DB_STRING };
    for (int i = 0; i < 13; ++i)
        table.columns.push_back({ names[i], types[i] });
    std::uint32_t id = 1;
    for (const std::string& ip : ipCells)
    {
        // Cells 0 to 3 and cell 11, the comment, stay as default cells. That is why the host list
        // test expects an empty comment.
        NetKit::DatabaseRow row;
        row.rowID = id++;
        // Makes the cells exist before they are set by index; there has to be one for each of the
        // 13 columns.
        row.cells.resize(13);
        row.cells[4].SetNumber(1);
        row.cells[5].SetBytes("Arena");
        row.cells[6].SetNumber(3);
        row.cells[7].SetNumber(9);
        row.cells[8].SetNumber(1);
        // The caller's bytes go in unchanged, zero bytes and odd sizes included, so a test can
        // pass a cell that is not made of whole slots.
        row.cells[9].SetBytes(ip);
        row.cells[10].SetNumber(25000);
        row.cells[12].SetBytes("77");
        table.rows.push_back(row);
    }
    return table;
}

std::string Slots(std::initializer_list<const char*> addresses)
{
    std::string out;
    for (const char* a : addresses)
    {
        std::string slot(16, '\0');
        // Replaces as many characters as the address has, so the slot keeps its 16 bytes. An
        // address longer than 16 characters would make the slot grow and shift those after it.
        slot.replace(0, std::string(a).size(), a);
        out += slot;
    }
    return out;
}

// Holds a network manager and a master server interface, each over a memory peer of its own.
// Registration and the master server's messages to a host go through the manager's peer (m_Peer),
// host list queries and their answers through m_QueryPeer. Some tests call TearDown and SetUp
// themselves between cases, so the pair has to be repeatable within one test.
class MasterServerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so that the flag outlives the fixture object: gtest makes a new fixture for each
        // test, while the classes are to be registered once per process.
        static bool done = false;
        SetUpTestClassesOnce(done, [] {
            InstallRuntimeHooks();
            RegisterAllClasses();
        }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
        // Has to come before the two objects are created, since their peers are picked up from
        // gNewestPeer right after.
        NetKit::SetPeerFactory([] { return gNewestPeer = new MemoryPeer; });
        // Undoes what the previous test or case added to the clock.
        gClock = 100.0;
        m_Manager = NewObject<NetworkManager>();
        GetManagerTable().managers[kNetworkManager] = m_Manager;
        m_Manager->SetDefaults();
        m_Manager->SetRealtimeClock(&StepClock);
        m_Manager->SetDebugLevel(2);
        // Has to be read before the master server interface exists, because creating that one
        // replaces gNewestPeer with the query peer.
        m_Peer = gNewestPeer;
        m_Master = NewObject<MasterServerInterface>();
        GetManagerTable().managers[kMasterServerInterfaceManager] = m_Master;
        m_Master->SetDefaults();
        m_QueryPeer = gNewestPeer;
        m_Master->SetAddress(kMaster);
    }
    // Takes things down in the reverse order of SetUp, and clears each manager table entry so that
    // it does not keep pointing at a deleted object.
    void TearDown() override
    {
        DeleteObjectLowLevel(m_Master);
        GetManagerTable().managers[kMasterServerInterfaceManager] = nullptr;
        DeleteObjectLowLevel(m_Manager);
        GetManagerTable().managers[kNetworkManager] = nullptr;
        // The factory is process-wide; left in place, it would hand memory peers to later tests of
        // the same program.
        NetKit::SetPeerFactory(nullptr);
    }
    // Hands one packet to the manager's peer and runs one manager update, which handles it before
    // this returns. Answers to host list queries do not go this way: they are injected into
    // m_QueryPeer and taken by the interface's own update.
    void Deliver(const std::vector<std::uint8_t>& bytes, const NetKit::SystemAddress& from)
    {
        m_Peer->Inject(bytes, from);
        m_Manager->NetworkUpdate();
    }
    // Decodes the row updates sent to the master server since the peer's sent list was last
    // cleared, so tests clear that list just before the step they look at. A message that cannot
    // be parsed fails the test but is still counted in the result.
    std::vector<NetKit::DatabaseRequest> RowUpdatesSent()
    {
        std::vector<NetKit::DatabaseRequest> out;
        for (const ManagerTest::Sent& s : m_Peer->SentTo(kMaster, NetKit::ID_DATABASE_UPDATE_ROW))
        {
            NetKit::BitStream in(s.bytes.data(), s.bytes.size());
            // Skips the message identifier, which the reader does not expect.
            in.IgnoreBits(8);
            NetKit::DatabaseRequest request;
            EXPECT_TRUE(NetKit::ReadUpdateRowRequest(in, request));
            out.push_back(request);
        }
        return out;
    }

    NetworkManager* m_Manager = nullptr;
    MasterServerInterface* m_Master = nullptr;
    MemoryPeer* m_Peer = nullptr;
    MemoryPeer* m_QueryPeer = nullptr;
};

class ProxyFixture : public MasterServerFixture
{
protected:
    // The proxy is set before the server starts, so the server comes up as a proxied one. What it
    // sent while starting is discarded, and the tests count their own messages from zero.
    void SetUp() override
    {
        MasterServerFixture::SetUp();
        m_Manager->SetUseProxy(true);
        m_Manager->SetProxyAddress(kProxy);
        // A failure here returns from SetUp alone. gtest then skips the test's body, but a test
        // that calls SetUp itself carries on with its next statement.
        ASSERT_TRUE(m_Manager->InitializeServer(8, 0));
        m_Peer->sent.clear();
    }
};
} // namespace MasterServerTest

using namespace MasterServerTest;

// Each message is delivered to a fresh manager, once from the master server and, for several
// kinds, once from a stranger. The log shows which way it was handled, and the row identifier
// shows whether it had an effect.
TEST_F(MasterServerFixture, MasterServerMessagesAreTakenOnlyFromTheMasterServerAndTheirLengthsAreChecked)
{
    NetKit::BitStream row;
    row.Write(std::uint8_t(ID_MASTERSERVER_REGISTRATION_ID));
    row.Write(std::uint32_t(41));
    NetKit::BitStream text;
    text.Write(std::uint8_t(ID_MASTERSERVER_MSG));
    text.Write(std::int32_t(5));
    text.WriteBytes("hello", 5);
    // Claims 6 characters with 5 present, one past the end: the smallest overrun there is.
    NetKit::BitStream longText;
    longText.Write(std::uint8_t(ID_MASTERSERVER_MSG));
    longText.Write(std::int32_t(6));
    longText.WriteBytes("hello", 5);
    NetKit::BitStream negative;
    negative.Write(std::uint8_t(ID_MASTERSERVER_MSG));
    negative.Write(std::int32_t(-1));
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        NetKit::SystemAddress from;
        const char* logged;
        // The identifier the interface should hold afterwards; -1 means that it was given none.
        int rowID;
    };
    const Case cases[] = {
        { "row identifier", Bytes(row), kMaster, "Received identifier 41 from master server", 41 },
        { "row identifier from someone else", Bytes(row), kStranger, "Unhandled message 200 from 10.0.0.7:4000", -1 },
        { "text", Bytes(text), kMaster, "Message from master server: hello", -1 },
        { "text from someone else", Bytes(text), kStranger, "Unhandled message 202 from", -1 },
        { "text longer than the bytes present", Bytes(longText), kMaster, "whose length 6 is past its end", -1 },
        { "negative length", Bytes(negative), kMaster, "whose length -1 is past its end", -1 },
        { "unknown table", { NetKit::ID_DATABASE_UNKNOWN_TABLE }, kMaster, "Unkown game type", -1 },
        { "unknown table from someone else", { NetKit::ID_DATABASE_UNKNOWN_TABLE }, kStranger, "Unhandled message 79 from", -1 },
        { "wrong password", { NetKit::ID_DATABASE_INCORRECT_PASSWORD }, kMaster, "Incorrect master server password", -1 },
        { "host list from someone else", { NetKit::ID_DATABASE_QUERY_RESULT, 0, 0, 0, 0 }, kStranger, "Unhandled message 78 from", -1 },
        { "redirect from someone else", { ID_MASTERSERVER_REDIRECT }, kStranger, "Unhandled message 201 from", -1 },
        { "short redirect", { ID_MASTERSERVER_REDIRECT, 1, 2 }, kMaster, "Dropped a malformed redirect", -1 },
    };
    for (const Case& c : cases)
    {
        // gtest has already run SetUp, so each round first ends the state it finds. The last
        // round's state is left to gtest's own TearDown.
        TearDown();
        SetUp();
        // No server is started in this fixture, so the peer is started by hand before a packet is
        // delivered.
        m_Peer->Startup(1, 0, 0, 0);
        // Made after SetUp, so nothing logged while the objects were created can satisfy a case.
        LogCapture log;
        Deliver(c.bytes, c.from);
        // Kept in a variable because up to two searches are made in the same lines.
        const std::vector<std::string> lines = log.Take();
        EXPECT_TRUE(Logged(lines, c.logged)) << c.name;
        EXPECT_EQ(c.rowID, m_Master->GetRowID()) << c.name;
        // Picks out the two bad-length cases by their expected text. For these, the part that is
        // present, "hello" in the first one, must not be shown as a message either.
        if (std::string(c.logged).find("past its end") != std::string::npos)
        {
            EXPECT_FALSE(Logged(lines, "Message from master server:")) << c.name << ": nothing is read";
        }
    }
}

TEST_F(MasterServerFixture, HostListRowsBecomeHostDataAndMalformedAddressCellsAreReported)
{
    struct Case
    {
        const char* name;
        std::string ipCell;
        std::vector<std::string> addresses;
        // Whether the address cell should be reported. It is compared for equality, so well-formed
        // cells also have to stay unreported.
        bool malformed;
    };
    const Case cases[] = {
        { "three slots", Slots({ "10.1.0.1", "10.1.0.2", "192.168.0.3" }), { "10.1.0.1", "10.1.0.2", "192.168.0.3" }, false },
        { "an empty second slot ends the list", Slots({ "10.1.0.1", "" }), { "10.1.0.1" }, false },
        { "40 bytes", std::string(40, '1'), {}, true },
    };
    for (const Case& c : cases)
    {
        // The rows carry no game type; the hosts get theirs from the query that asked for them,
        // hence the "arena" expected below.
        m_Master->QueryHostList("arena");
        NetKit::BitStream result;
        result.Write(std::uint8_t(NetKit::ID_DATABASE_QUERY_RESULT));
        NetKit::WriteTable(result, HostTable({ c.ipCell }));
        LogCapture log;
        m_QueryPeer->Inject(Bytes(result), kMaster);
        m_Master->NetworkUpdate();
        // A bad address cell does not cost the host its place in the list: the 40-byte case still
        // gives one host, with no addresses.
        ASSERT_EQ(1u, m_Master->GetHostList().size()) << c.name;
        const HostData& host = m_Master->GetHostList()[0];
        EXPECT_EQ(c.addresses, host.IP) << c.name;
        EXPECT_EQ("arena", host.gameType);
        EXPECT_EQ("Arena", host.gameName);
        EXPECT_EQ(1, host.useNat);
        EXPECT_EQ(3, host.connectedPlayers);
        EXPECT_EQ(9, host.playerLimit);
        EXPECT_EQ(25000, host.port);
        EXPECT_TRUE(host.passwordProtected);
        EXPECT_EQ("", host.comment);
        EXPECT_EQ("77", host.guid);
        // 40 is not a multiple of the 16-byte slot: two slots take 32 bytes and 8 are left over.
        // The three-slot cell has 48 bytes and passes.
        EXPECT_EQ(c.malformed, Logged(log.Take(), "Malformed data inside IP information packet. Size was 40")) << c.name;
    }

    // A row without its GUID is not a host; the list is replaced by each answer.
    NetKit::DatabaseTable table = HostTable({ Slots({ "10.1.0.1" }), Slots({ "10.1.0.2" }) });
    // Empties the GUID of the first of two rows, so the host left has to be the second one,
    // 10.1.0.2.
    table.rows[0].cells[12] = NetKit::DatabaseCell();
    NetKit::BitStream result;
    result.Write(std::uint8_t(NetKit::ID_DATABASE_QUERY_RESULT));
    NetKit::WriteTable(result, table);
    LogCapture log;
    m_QueryPeer->Inject(Bytes(result), kMaster);
    m_Master->NetworkUpdate();
    ASSERT_EQ(1u, m_Master->GetHostList().size());
    EXPECT_EQ(std::vector<std::string>{ "10.1.0.2" }, m_Master->GetHostList()[0].IP);
    EXPECT_TRUE(Logged(log.Take(), "Received malformed data in the host list from the master server"));

    // A table whose row count the message cannot hold: no rows, an error.
    NetKit::BitStream truncated;
    truncated.Write(std::uint8_t(NetKit::ID_DATABASE_QUERY_RESULT));
    truncated.Write(std::uint32_t(0));
    // Claims a million rows with no bytes behind the count, so the count has to be checked against
    // what the message holds.
    truncated.Write(std::uint32_t(1000000));
    m_QueryPeer->Inject(Bytes(truncated), kMaster);
    m_Master->NetworkUpdate();
    // The list held one host before this answer, so a broken answer empties it rather than leaving
    // the old hosts in place.
    EXPECT_TRUE(m_Master->GetHostList().empty());
    EXPECT_TRUE(Logged(log.Take(), "Received malformed data in the host list"));
}

TEST_F(MasterServerFixture, RegistrationNeedsARunningServerAndIsNotRepeatedWithinTwoSeconds)
{
    LogCapture log;
    m_Master->RegisterHost("arena", "Friday", "");
    EXPECT_TRUE(Logged(log.Take(), "It's not possible to register a host until it is running."));
    EXPECT_TRUE(m_Peer->sent.empty()) << "nothing but the event";
    // Still no server running, yet the empty game type is what gets reported: the texts are
    // checked whether or not a server runs.
    m_Master->RegisterHost("", "Friday", "");
    EXPECT_TRUE(Logged(log.Take(), "Empty game type given during host registration, aborting"));
    m_Master->RegisterHost("arena", "", "");
    EXPECT_TRUE(Logged(log.Take(), "Empty game name given during host registration, aborting"));

    ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
    // Drops what starting the server sent, so that the updates counted next come from the
    // registration.
    m_Peer->sent.clear();
    m_Master->RegisterHost("arena", "Friday", "bring snacks");
    std::vector<NetKit::DatabaseRequest> rows = RowUpdatesSent();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("arena", rows[0].table);
    EXPECT_EQ((NetKit::ProtocolVersion{ { 2, 0, 0 } }), rows[0].version);
    // The master server has not given out an identifier yet, so the first update goes without one.
    // Once a 200 has arrived, updates name their row, as the refresh test shows.
    EXPECT_FALSE(rows[0].hasRowID);
    ASSERT_EQ(8u, rows[0].cells.size());
    // The same names in the same order as columns 4 to 11 of HostTable: a host sends these eight,
    // and the master server returns them among its own.
    const char* columns[8] = { "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port",
                               "Comment" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(columns[i], rows[0].cells[i].columnName);
    EXPECT_EQ("Friday", rows[0].cells[1].cell.bytes);
    EXPECT_EQ(1.0, rows[0].cells[2].cell.number) << "the host counts itself";
    // The limit of 4 given to InitializeServer plus the host itself, in line with the player count
    // above.
    EXPECT_EQ(5.0, rows[0].cells[3].cell.number);
    // The server was started with port 0, so the row publishes the port in use and not the one
    // asked for.
    EXPECT_EQ(9000.0, rows[0].cells[6].cell.number);
    // Whole 16-byte slots. The number of addresses depends on the machine, so it is not checked.
    EXPECT_EQ(0u, rows[0].cells[5].cell.bytes.size() % 16);
    // Registered as soon as the row is sent; no answer from the master server has been delivered
    // at this point.
    EXPECT_TRUE(m_Master->IsRegistered());

    // 1.5 s after the first registration, which is inside the 2 s limit.
    gClock += 1.5;
    m_Peer->sent.clear();
    m_Master->RegisterHost("arena", "Friday", "bring snacks");
    EXPECT_TRUE(RowUpdatesSent().empty()) << "a second registration within 2 s is ignored";
}

// Three updates part the two conditions for a refresh: at 10 s the time is not up, at 10.5 s it is
// up but the row is the same, and then, at the same clock reading, a new player has changed the
// row.
TEST_F(MasterServerFixture, ARegisteredHostRefreshesOnlyAChangedRowAfterMoreThanTheUpdateRate)
{
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
    m_Master->RegisterHost("arena", "Friday", "");
    NetKit::BitStream row;
    row.Write(std::uint8_t(ID_MASTERSERVER_REGISTRATION_ID));
    row.Write(std::uint32_t(7));
    // Gives the host row identifier 7, which its later updates have to carry.
    Deliver(Bytes(row), kMaster);
    m_Peer->sent.clear();

    // The clock has not moved since the registration, so exactly 10 s have passed. The limit has
    // to be exceeded, not just reached.
    gClock += 10.0;
    m_Master->NetworkUpdate();
    EXPECT_TRUE(RowUpdatesSent().empty()) << "exactly 10 s";
    gClock += 0.5;
    m_Master->NetworkUpdate();
    EXPECT_TRUE(RowUpdatesSent().empty()) << "the row did not change";

    // A player joins, which raises the "Connected players" cell from 1 to 2 and makes the row
    // differ from the one sent.
    m_Peer->Inject(std::vector<std::uint8_t>({ ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 }), kStranger);
    m_Manager->NetworkUpdate();
    m_Peer->sent.clear();
    // The clock still reads 110.5, as in the update before. A refresh is due only if that update,
    // which found nothing to send, did not start the wait anew.
    m_Master->NetworkUpdate();
    std::vector<NetKit::DatabaseRequest> rows = RowUpdatesSent();
    ASSERT_EQ(1u, rows.size());
    EXPECT_TRUE(rows[0].hasRowID);
    EXPECT_EQ(7u, rows[0].rowID);
    EXPECT_EQ(2.0, rows[0].cells[2].cell.number);

    // A lost master server: the host registers its row again.
    m_Peer->sent.clear();
    m_Peer->Inject(std::vector<std::uint8_t>({ NetKit::ID_CONNECTION_LOST }), kMaster);
    gClock += 0.1;
    m_Manager->NetworkUpdate();
    // The player who joined from kStranger is still there after the master server's loss.
    EXPECT_FALSE(m_Manager->GetPlayers().empty()) << "the master server is not a player";
}

namespace MasterServerTest
{
// Stands in for the machine's address lookup and finds none: it returns a count of zero and leaves
// the buffer untouched. The parameter type has to match what SetLocalAddressSource takes.
int NoLocalAddresses(char (&)[kMaxLocalIPAddresses][kLocalIPAddressLength])
{
    return 0;
}
} // namespace MasterServerTest

TEST_F(MasterServerFixture, OnlyAServerLeavingItsGameUnregistersAndStopsTheQueryPeer)
{
    // A client browsing the host list leaves its game: the list's game type
    // and the query peer stay.
    m_Master->QueryHostList("arena");
    ASSERT_TRUE(m_QueryPeer->IsActive());
    ASSERT_EQ(0, m_Manager->Connect("10.0.0.5", 25000, ""));
    const NetKit::SystemAddress server = Address("10.0.0.5", 25000);
    Deliver({ NetKit::ID_CONNECTION_REQUEST_ACCEPTED }, server);
    // The server's 129: the identifier, three 32-bit signed values and two unsigned ones, 21 bytes
    // in all. Its fields have to keep this order and these widths for the manager to become a
    // client.
    NetKit::BitStream init;
    init.Write(std::uint8_t(ID_CLIENT_INIT));
    for (std::int32_t v : { 1, 0, 1 })
        init.Write(v);
    init.Write(std::uint32_t(50));
    init.Write(std::uint32_t(0));
    Deliver(Bytes(init), server);
    ASSERT_EQ(kClient, m_Manager->GetPeerType());
    // Clears what connecting sent, so that a row removal found below could only come from leaving
    // the game.
    m_Peer->sent.clear();
    m_Manager->Disconnect(0, true);
    EXPECT_TRUE(m_QueryPeer->IsActive());
    EXPECT_EQ("arena", m_Master->GetGameType());
    EXPECT_TRUE(m_Peer->SentTo(kMaster, NetKit::ID_DATABASE_REMOVE_ROW).empty());

    // A registered server leaving removes its row and stops the query peer.
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0));
    m_Master->RegisterHost("arena", "Friday", "");
    ASSERT_TRUE(m_Master->IsRegistered());
    m_Peer->sent.clear();
    m_Manager->Disconnect(0, true);
    EXPECT_EQ(1u, m_Peer->SentTo(kMaster, NetKit::ID_DATABASE_REMOVE_ROW).size());
    EXPECT_FALSE(m_QueryPeer->IsActive());
    EXPECT_FALSE(m_Master->IsRegistered());
}

TEST_F(MasterServerFixture, AHostWithoutARegistrableRowSendsNone)
{
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0));

    // Never registered: a lost master server is not a reason to register.
    m_Peer->sent.clear();
    Deliver({ NetKit::ID_CONNECTION_LOST }, kMaster);
    EXPECT_TRUE(RowUpdatesSent().empty());

    // Registered, then unregistered: the same.
    m_Master->RegisterHost("arena", "Friday", "");
    m_Master->UnregisterHost();
    // Well past both the 2 s registration limit and the 10 s update rate, so neither can be the
    // reason that nothing is sent here, nor that the registration below fails.
    gClock += 30.0;
    m_Peer->sent.clear();
    Deliver({ NetKit::ID_DISCONNECTION_NOTIFICATION }, kMaster);
    m_Master->NetworkUpdate();
    EXPECT_TRUE(RowUpdatesSent().empty());

    // No address of its own to publish: the registration fails, and says so.
    MasterServerInterface::SetLocalAddressSource(&NoLocalAddresses);
    LogCapture log;
    m_Master->RegisterHost("arena", "Friday", "");
    // The source is set on the class, not on the object, so it is put back before the checks and
    // does not reach later tests.
    MasterServerInterface::SetLocalAddressSource(nullptr);
    EXPECT_TRUE(Logged(log.Take(), "Could not retreive internal IP address. Host registration failed."));
    EXPECT_TRUE(RowUpdatesSent().empty());
    EXPECT_FALSE(m_Master->IsRegistered());
}

TEST_F(MasterServerFixture, QueriesWaitForTheConnectionAndAnIdleQueryPeerIsShutDown)
{
    m_QueryPeer->incoming.clear();
    // The memory peer reports every address connected; a fresh query peer is not active.
    m_Master->QueryHostList("arena");
    EXPECT_TRUE(m_Master->IsQueryPending());
    EXPECT_TRUE(m_QueryPeer->IsActive());
    // Nothing goes out although the memory peer reports the address as connected: the query waits
    // for the acceptance message itself, which is injected further down.
    EXPECT_TRUE(m_QueryPeer->sent.empty());
    // Dropped and not queued: the game type stays "arena", and a single query goes out once the
    // connection is accepted.
    m_Master->QueryHostList("other");
    EXPECT_EQ("arena", m_Master->GetGameType()) << "a query while another is pending is dropped";

    m_QueryPeer->Inject(std::vector<std::uint8_t>({ NetKit::ID_CONNECTION_REQUEST_ACCEPTED }), kMaster);
    m_Master->NetworkUpdate();
    EXPECT_FALSE(m_Master->IsQueryPending());
    const std::vector<ManagerTest::Sent> queries = m_QueryPeer->SentTo(kMaster, NetKit::ID_DATABASE_QUERY_REQUEST);
    ASSERT_EQ(1u, queries.size());
    NetKit::BitStream in(queries[0].bytes.data(), queries[0].bytes.size());
    in.IgnoreBits(8);
    NetKit::DatabaseRequest request;
    ASSERT_TRUE(NetKit::ReadQueryRequest(in, request));
    EXPECT_EQ("arena", request.table);
    EXPECT_EQ((NetKit::ProtocolVersion{ { 2, 0, 0 } }), request.version);

    // Counted from the update that sent the query, as the clock has not moved since. Exactly 20 s
    // keeps the peer running; 20.5 s shuts it down.
    gClock += 20.0;
    m_Master->NetworkUpdate();
    EXPECT_TRUE(m_QueryPeer->IsActive()) << "exactly 20 s";
    gClock += 0.5;
    m_Master->NetworkUpdate();
    EXPECT_FALSE(m_QueryPeer->IsActive());
}

TEST_F(ProxyFixture, RelayedMessagesAreTakenOnlyFromTheProxyAndShortOnesAreDropped)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        NetKit::SystemAddress from;
        const char* logged;
    };
    // A relayed message needs more than 7 bytes, one of identifier and six of address, or its
    // inner identifier is reported as -1. A time stamp, 27, takes 8 more bytes before the real
    // identifier, so that case ends at 16 bytes with none. A relay reply is 7 bytes long, and the
    // short one has 3.
    const Case cases[] = {
        { "relayed message from someone else", Bytes(Relayed(kClientBehindProxy, { ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 })), kStranger,
          "Unhandled message 135 from 10.0.0.7:4000" },
        { "relay reply from someone else", { ID_PROXY_INIT_SERVER, 0, 0, 0, 1, 0, 5 }, kStranger, "Unhandled message 136 from" },
        { "no inner message", { ID_PROXY_MESSAGE, 1, 2, 3, 4, 5, 6 }, kProxy, "Unhandled relayed message -1 from 10.0.0.8:10746" },
        { "time stamp without its message", { ID_PROXY_MESSAGE, 1, 2, 3, 4, 5, 6, 27, 0, 0, 0, 0, 0, 0, 0, 0 }, kProxy,
          "Unhandled relayed message -1 from" },
        { "unknown inner message", Bytes(Relayed(kClientBehindProxy, { 99 })), kProxy, "Unhandled relayed message 99 from" },
        { "short relay reply", { ID_PROXY_INIT_SERVER, 0, 0 }, kProxy, "Dropped a malformed relay service reply" },
    };
    for (const Case& c : cases)
    {
        // A fresh server each: a sender's repeated fault is logged once.
        TearDown();
        // Runs ProxyFixture's version, so each case has a server set up for the proxy again and
        // not just a bare manager.
        SetUp();
        LogCapture log;
        Deliver(c.bytes, c.from);
        EXPECT_TRUE(Logged(log.Take(), c.logged)) << c.name;
        EXPECT_TRUE(m_Manager->GetPlayers().empty()) << c.name;
        // The port starts at 0 in each round, so a reply that was wrongly accepted would show
        // here, as the stranger's carries port 5.
        EXPECT_EQ(0, m_Manager->GetRelayPort()) << c.name;
    }
}

TEST_F(ProxyFixture, TheRelayReplySetsThePortAndARelayedClientJoinsThroughTheProxy)
{
    LogCapture log;
    // The last two bytes are the port; zero means that the proxy had none to give, and the relay
    // port stays unset.
    Deliver({ ID_PROXY_INIT_SERVER, 0, 0, 0, 1, 0, 0 }, kProxy);
    EXPECT_EQ(0, m_Manager->GetRelayPort());
    EXPECT_TRUE(Logged(log.Take(), "Failed to initialize relay service from proxy server. No available ports reported."));
    // The port comes high byte first: 0x1F * 256 + 0x90 = 7936 + 144 = 8080.
    Deliver({ ID_PROXY_INIT_SERVER, 0, 0, 0, 1, 0x1F, 0x90 }, kProxy);
    EXPECT_EQ(8080, m_Manager->GetRelayPort());
    EXPECT_TRUE(Logged(log.Take(), "Successfully initialized relay service from proxy server. Using port 8080."));

    // The server's connection to the proxy asks for the relay service.
    Deliver({ NetKit::ID_CONNECTION_REQUEST_ACCEPTED }, kProxy);
    ASSERT_EQ(1u, m_Peer->SentTo(kProxy, ID_PROXY_INIT_SERVER).size());
    EXPECT_EQ((std::vector<std::uint8_t>{ ID_PROXY_INIT_SERVER, 0, 0, 0, 1 }), m_Peer->SentTo(kProxy, ID_PROXY_INIT_SERVER)[0].bytes);

    m_Peer->sent.clear();
    Deliver(Bytes(Relayed(kClientBehindProxy, { ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 })), kProxy);
    ASSERT_EQ(1u, m_Manager->GetPlayers().size());
    const PlayerTable& player = m_Manager->GetPlayers()[0];
    EXPECT_TRUE(player.relayed);
    EXPECT_EQ(kClientBehindProxy, player.playerAddress);
    // 134, the player's address (network-order IPv4, the port in the
    // machine's order), then the 129 a direct player gets.
    const std::vector<ManagerTest::Sent> replies = m_Peer->SentTo(kProxy, ID_PROXY_SERVER_MESSAGE);
    ASSERT_EQ(1u, replies.size());
    const std::vector<std::uint8_t>& bytes = replies[0].bytes;
    // The range compared next ends at offset 8, so a shorter reply has to stop the test here.
    ASSERT_GT(bytes.size(), 8u);
    // The port goes out low byte first: 5123 is 0x1403, so the bytes are 3 and 20. This is the
    // order of a little-endian machine, unlike the port in the relay reply above, which has its
    // high byte first.
    EXPECT_EQ((std::vector<std::uint8_t>{ 192, 168, 1, 20, 5123 & 0xFF, 5123 >> 8, ID_CLIENT_INIT }),
              std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 8));

    // A relayed RPC reaches the players through the proxy with the same framing.
    NetKit::BitStream payload;
    payload.Write(std::uint8_t(5));
    m_Peer->sent.clear();
    // kStranger is not a player here, and the relayed player, the single one on the server, gets
    // the call.
    m_Manager->SendRPCToPlayers("F", payload, kStranger, nullptr, 0);
    const std::vector<ManagerTest::Sent> rpcs = m_Peer->SentTo(kProxy, ID_PROXY_SERVER_MESSAGE);
    ASSERT_EQ(1u, rpcs.size());
    NetKit::BitStream expected;
    expected.Write(std::uint8_t(ID_PROXY_SERVER_MESSAGE));
    // Address and port are copied as they lie in memory, which gives the byte order the server
    // uses in its own 134 header. The RPC is built straight after them, without a header of its
    // own.
    expected.WriteBytes(&kClientBehindProxy.binaryAddress, 4);
    expected.WriteBytes(&kClientBehindProxy.port, 2);
    NetKit::Peer::BuildRPC(expected, "F", payload, nullptr);
    EXPECT_EQ(Bytes(expected), rpcs[0].bytes);

    // The relayed client leaves.
    Deliver(Bytes(Relayed(kClientBehindProxy, { NetKit::ID_DISCONNECTION_NOTIFICATION })), kProxy);
    EXPECT_TRUE(m_Manager->GetPlayers().empty());
    EXPECT_TRUE(Logged(log.Take(), "A proxied client has disconnected from this server. Player ID 1, IP 192.168.1.20:5123"));
}

TEST_F(ProxyFixture, ARelayedClientIsOnePlayerRemovesItsOwnCallsAndLeavesWithTheProxy)
{
    const NetKit::SystemAddress other = ManagerTest::Address("192.168.1.21", 5124);
    const std::vector<std::uint8_t> join = { ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1 };
    Deliver(Bytes(Relayed(kClientBehindProxy, join)), kProxy);
    // Starts after the first join, so the lines it holds come from the repeated request and what
    // follows.
    LogCapture log;
    Deliver(Bytes(Relayed(kClientBehindProxy, join)), kProxy);
    Deliver(Bytes(Relayed(other, join)), kProxy);
    ASSERT_EQ(2u, m_Manager->GetPlayers().size());
    // The repeated request used up no number: the next client is player 2, not 3.
    EXPECT_EQ(2, m_Manager->GetPlayers()[1].playerIndex);
    EXPECT_TRUE(Logged(log.Take(), "Dropped a repeated initialization request from 192.168.1.20:5123, which is player 1 already"));

    // 130 relayed: a player's own buffered calls go, another's stay.
    NetKit::BitStream payload;
    payload.Write(std::int32_t(1));
    // The two calls differ in nothing but the player, 1 and 2, so what is left in the buffer shows
    // whose call was removed.
    m_Manager->AddRPCToBuffer("F", 1, NetworkViewID::Scene(0, 1), 0, payload);
    m_Manager->AddRPCToBuffer("F", 2, NetworkViewID::Scene(0, 1), 0, payload);
    // Player 1 names player 2, and both calls stay.
    Deliver(Bytes(Relayed(kClientBehindProxy, ManagerTest::RemoveRPCsCommand(2))), kProxy);
    EXPECT_EQ(2u, m_Manager->GetBufferedRPCs().size());
    // With -1, player 1's own call goes and player 2's stays.
    Deliver(Bytes(Relayed(kClientBehindProxy, ManagerTest::RemoveRPCsCommand(-1))), kProxy);
    ASSERT_EQ(1u, m_Manager->GetBufferedRPCs().size());
    EXPECT_EQ(2, m_Manager->GetBufferedRPCs()[0].player);

    // The proxy's connection goes, and every player it relayed with it.
    Deliver({ NetKit::ID_CONNECTION_LOST }, kProxy);
    EXPECT_TRUE(m_Manager->GetPlayers().empty());
    const std::vector<std::string> lines = log.Take();
    // The proxy is not a player, so its loss must not be reported as that of an unknown one.
    EXPECT_FALSE(Logged(lines, "not in the connected player list"));
}
