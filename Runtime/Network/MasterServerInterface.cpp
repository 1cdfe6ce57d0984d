/*
 * Announces this process's game to a master server and fetches the lists of other hosts.
 * Registrations and row updates go over the network manager's peer, queries over a peer owned
 * here. A request made without a connection stores what it needs, sets a pending flag and
 * connects; ProcessPacket repeats it when the connection is accepted. NetworkUpdate has to be
 * called regularly: it refreshes the registered row and handles the query peer's packets. A
 * redirect replaces the server's address and forgets which row contents were sent.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include "Platform/App/ServiceSettings.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <optional>

using NetKit::BitStream;
using NetKit::DatabaseCell;
using NetKit::DatabaseCellUpdate;
using NetKit::Packet;
using NetKit::SystemAddress;

namespace
{
// Never null, because the setter puts the default back for a null source; PrepareHostCells calls
// it unchecked.
MasterServerInterface::LocalAddressSource gLocalAddresses = &GetLocalIPAddresses;

// Twelve attempts at 500 ms apart give a server about 6 seconds to answer before the connection
// counts as failed.
const unsigned kMasterServerConnectAttempts = 12;
const unsigned kMasterServerConnectIntervalMs = 500;
// In seconds, like Now(). RegisterHost drops a call that comes sooner than this after the last row
// was sent.
const double kMinimumRegistrationInterval = 2.0;
// Seconds without a QueryHostList call after which NetworkUpdate closes the query peer.
const double kQueryPeerIdleSeconds = 20.0;
const int kDefaultUpdateRate = 10;

// Our own defaults when the service settings name none.
const char* const kDefaultHost = "127.0.0.1";
// Each port is used when the service's settings entry has no integer port in the range 0 to 65535.
const int kDefaultMasterServerPort = 23466;
const int kDefaultFacilitatorPort = 50005;
const int kDefaultProxyPort = 10746;
const int kDefaultTesterPort = 10737;

// The value tells listeners what happened. With kMasterServerEvent, 0 is an empty game type, 1 an
// empty game name, 2 a server that is not running, 3 a row identifier received and 4 a host added
// to the list. Connection events carry either a kit message identifier or -2, -3 or -5 for a start
// that failed locally.
void SendEvent(const MessageIdentifier& message, int value)
{
    MessageData data;
    data.SetData(value, kMessageDataInt);
    SendMessageToActiveGameObjects(message, data);
}

void SetNumber(DatabaseCellUpdate& update, const char* name, double value)
{
    // Name and type are set along with the value each time, because ResetPendingFlags replaces the
    // cells with blank ones.
    update.columnName = name;
    update.columnType = NetKit::DB_NUMERIC;
    update.cell.SetNumber(value);
}

void SetBytes(DatabaseCellUpdate& update, const char* name, NetKit::DatabaseColumnType type, const std::string& value)
{
    update.columnName = name;
    update.columnType = type;
    update.cell.SetBytes(value);
}

bool HasText(const DatabaseCell& cell)
{
    return !cell.isEmpty && !cell.bytes.empty();
}
} // namespace

// Host and port fall back to their defaults separately, so an entry may name just one of them. An
// unknown service name gets the master server's port.
NetworkServiceEndpoint GetNetworkServiceEndpoint(const char* service)
{
    NetworkServiceEndpoint endpoint;
    endpoint.host = kDefaultHost;
    // Copied into a string so that the comparisons below compare text and not pointers.
    const std::string name = service;
    endpoint.port = name == "facilitator" ? kDefaultFacilitatorPort
                    : name == "proxy"     ? kDefaultProxyPort
                    : name == "connectionTester" ? kDefaultTesterPort
                                                 : kDefaultMasterServerPort;
    // Loaded on the first call and kept for the life of the process.
    static const std::shared_ptr<const ServiceSettings> settings = ServiceSettings::LoadShared(DefaultServiceSettingsPath());
    const nlohmann::json& entry = settings->Find(std::string("network.") + service);
    if (entry.is_object())
    {
        // The type is checked before get, which throws when the JSON value is of another type.
        if (entry.contains("host") && entry["host"].is_string())
            endpoint.host = entry["host"].get<std::string>();
        if (entry.contains("port") && entry["port"].is_number_integer())
        {
            const int port = entry["port"].get<int>();
            // A port out of range is ignored, not cut down: callers narrow it to 16 bits, where
            // 70000 would become 4464.
            if (port >= 0 && port <= 65535)
                endpoint.port = port;
        }
    }
    return endpoint;
}

void MasterServerInterface::SetLocalAddressSource(LocalAddressSource source)
{
    // Passing null restores the real address lookup.
    gLocalAddresses = source != nullptr ? source : &GetLocalIPAddresses;
}

SystemAddress UnresolvedServiceAddress(const char* service)
{
    SystemAddress address;
    // Address zero means not resolved yet. Only the port is filled in, so no name lookup happens
    // until ResolveServiceAddress is called.
    address.binaryAddress = 0;
    address.port = static_cast<std::uint16_t>(GetNetworkServiceEndpoint(service).port);
    return address;
}

bool ResolveServiceAddress(SystemAddress& address, const char* service, const char* error)
{
    // An address once resolved is kept, so the host name is not looked up again until something
    // sets the address back to zero.
    if (address.binaryAddress != 0)
        return true;
    if (!address.SetBinaryAddress(GetNetworkServiceEndpoint(service).host.c_str()))
    {
        // Put back to zero whatever the failed lookup left behind, so the next call tries again.
        address.binaryAddress = 0;
        NetworkErrorAnyLevel(nullptr, "%s", error);
        return false;
    }
    return true;
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return static_cast<MasterServerInterface*>(GetManagerFromTableOrNull(kMasterServerInterfaceManager));
}

MasterServerInterface& GetMasterServerInterface()
{
    // The manager must exist already; code that may run earlier or later has to use the pointer
    // form and test it.
    return *GetMasterServerInterfacePtr();
}

MasterServerInterface::MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
    m_Peer = NetKit::CreatePeer();
    m_RegistrationClient = NetKit::LightweightDatabaseClient();
    // PrepareHostCells compares and fills cells 0 to 7 by index, so all eight must exist from the
    // start.
    m_HostDatabaseEntry.resize(8);
    m_MasterServerID = UnresolvedServiceAddress("masterServer");
    // The idle time of the query peer counts from here until the first query.
    m_LastQueryTime = Now();
}

MasterServerInterface::~MasterServerInterface()
{
    // Both clients let go of their peers first. The registration client sits on the network
    // manager's peer, which is not destroyed here.
    m_DatabaseClient.Detach();
    m_RegistrationClient.Detach();
    NetKit::DestroyPeer(m_Peer);
    m_Peer = nullptr;
}

IMPLEMENT_OBJECT_CLASS(MasterServerInterface)

double MasterServerInterface::Now() const
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        return manager->GetTime();
    // Without a network manager the kit's milliseconds are used, turned into seconds: 1500 becomes
    // 1.5.
    return static_cast<double>(NetKit::GetTimeMS()) / 1000.0;
}

void MasterServerInterface::SetAddress(const std::string& host, int port)
{
    SystemAddress address;
    address.binaryAddress = 0;
    address.port = static_cast<std::uint16_t>(port);
    // A name that cannot be resolved is stored as address zero, so the rest of the class sees it
    // as unresolved.
    if (!address.SetBinaryAddress(host.c_str()))
        address.binaryAddress = 0;
    m_MasterServerID = address;
}

bool MasterServerInterface::ResolveAddress()
{
    return ResolveServiceAddress(m_MasterServerID, "masterServer",
                                 "Cannot resolve master server address, you must be connected to the internet before using it or set "
                                 "the address to something accessible to you.");
}

bool MasterServerInterface::ManagerPeerConnected() const
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // The unresolved address is ruled out first, so that the peer is asked only about a real one.
    return manager != nullptr && m_MasterServerID.binaryAddress != 0 && manager->GetPeer()->IsActive() &&
           manager->GetPeer()->IsConnected(m_MasterServerID);
}

void MasterServerInterface::ConnectToMasterServer()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    const std::string host = m_MasterServerID.ToString(false);
    if (!manager->GetPeer()->Connect(host.c_str(), m_MasterServerID.port, "", 0, kMasterServerConnectAttempts, kMasterServerConnectIntervalMs))
    {
        NetworkErrorAnyLevel(nullptr, "Internal error while attempting to connect to master server\n");
        SendEvent(kFailedToConnectToMasterServer, -5);
        // No answer will come to clear a pending registration: the next
        // registration must be free to try again.
        return;
    }
    NetworkLogInfo(nullptr, "Attempting to connect to master server at %s:%d", host.c_str(), static_cast<int>(m_MasterServerID.port));
    // Set also when a host update needed the connection. On acceptance ProcessPacket then
    // registers again from the stored names before it runs the waiting update.
    m_PendingRegister = true;
}

// True means a row can be sent right now. False covers both a failure and a connection just begun,
// so callers must stop there and leave the rest to ProcessPacket.
bool MasterServerInterface::ConnectForRegistration()
{
    if (!ResolveAddress())
        return false;
    if (ManagerPeerConnected())
        return true;
    ConnectToMasterServer();
    return false;
}

// Collects the host's present data, compares it with the cells of the last call and rewrites them
// only if something differs. The result tells the caller whether there is a row to send and
// whether it is new.
MasterServerInterface::RowChange MasterServerInterface::PrepareHostCells(const std::string& gameName, const std::string& comment)
{
    NetworkManager& manager = GetNetworkManager();
    char addresses[kMaxLocalIPAddresses][kLocalIPAddressLength] = {};
    const int count = gLocalAddresses(addresses);
    // Every client drops a row without addresses: sending it would only
    // look like a registration.
    if (count <= 0)
    {
        NetworkErrorAnyLevel(nullptr, "Could not retreive internal IP address. Host registration failed.");
        return kRowWithoutAddress;
    }
    // The addresses go into one cell as slots of equal width. The explicit length keeps the zero
    // bytes inside and between them, which ReadHostList needs to split the cell again.
    const std::string ipCell(&addresses[0][0], static_cast<std::size_t>(count) * kLocalIPAddressLength);

    // A server that also plays counts itself in both numbers: 3 connected players and a maximum of
    // 8 are listed as 4 of 9, on a dedicated server as 3 of 8.
    const int own = m_IsDedicatedServer ? 0 : 1;
    const double useNat = manager.GetUseNat() ? 1.0 : 0.0;
    const double players = static_cast<double>(manager.GetPlayers().size() + own);
    const double limit = static_cast<double>(manager.GetMaxConnections() + own);
    const double password = manager.GetPeer()->GetIncomingPassword().empty() ? 0.0 : 1.0;
    // An inactive peer gives port 0, and ReadHostList refuses rows with that port.
    const double port = manager.GetPeer()->IsActive() ? static_cast<double>(manager.GetPeer()->GetInternalID().port) : 0.0;

    std::vector<DatabaseCellUpdate>& c = m_HostDatabaseEntry;
    // An empty cell equals nothing, not even zero or an empty text, so the blank cells left by
    // ResetPendingFlags make the row count as changed.
    const auto numberIs = [&c](int i, double value) { return !c[i].cell.isEmpty && c[i].cell.number == value; };
    const auto textIs = [&c](int i, const std::string& value) { return !c[i].cell.isEmpty && c[i].cell.bytes == value; };
    if (numberIs(0, useNat) && textIs(1, gameName) && numberIs(2, players) && numberIs(3, limit) && numberIs(4, password) &&
        textIs(5, ipCell) && numberIs(6, port) && textIs(7, comment))
        return kRowUnchanged;

    // The positions matter as well as the names: the comparison above and the log line in
    // RegisterHost use the same indices.
    SetNumber(c[0], "NAT", useNat);
    SetBytes(c[1], "Game name", NetKit::DB_STRING, gameName);
    SetNumber(c[2], "Connected players", players);
    SetNumber(c[3], "Player limit", limit);
    SetNumber(c[4], "Password protected", password);
    SetBytes(c[5], "IP address", NetKit::DB_BINARY, ipCell);
    SetNumber(c[6], "Port", port);
    SetBytes(c[7], "Comment", NetKit::DB_STRING, comment);
    return kRowChanged;
}

// Sends all eight cells, not just the changed ones. rowID is null while the server has not told us
// the identifier of our row.
bool MasterServerInterface::SendRow(const std::uint32_t* rowID)
{
    if (m_RegistrationClient.UpdateRow(m_Version, m_GameType, "", NetKit::RUM_UPDATE_OR_ADD_ROW, rowID, m_HostDatabaseEntry,
                                       m_MasterServerID))
        return true;
    NetworkError(nullptr, "The host's row could not be sent to the master server");
    return false;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment)
{
    // Dropped without an event. SendHostUpdate sets the same time, so a refresh just sent also
    // holds back a registration for two seconds.
    if (m_PendingRegister || Now() - m_LastHostUpdateTime < kMinimumRegistrationInterval)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (gameType.empty())
    {
        NetworkErrorAnyLevel(nullptr, "Empty game type given during host registration, aborting");
        SendEvent(kMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        NetworkErrorAnyLevel(nullptr, "Empty game name given during host registration, aborting");
        SendEvent(kMasterServerEvent, 1);
        return;
    }
    // The null test has to come first, since the other conditions use the manager. Port 0 means
    // there is no port others could connect to.
    if (manager == nullptr || !manager->GetPeer()->IsActive() || manager->GetPeer()->GetInternalID().port == 0 ||
        manager->GetPeerType() != kServer)
    {
        NetworkErrorAnyLevel(nullptr, "It's not possible to register a host until it is running.");
        SendEvent(kMasterServerEvent, 2);
        return;
    }
    // Stored before connecting, because ProcessPacket repeats the registration from these members
    // once the server accepts.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    // The row goes out over the game server's own peer, not over the query peer.
    m_RegistrationClient.Attach(manager->GetPeer());
    if (!ConnectForRegistration())
        return;

    // An unchanged row is still sent here, unlike in SendHostUpdate: an explicit registration goes
    // out each time.
    if (PrepareHostCells(m_GameName, m_Comment) == kRowWithoutAddress)
        return;
    // Set before sending, so a failed send also waits out the minimum interval.
    m_LastHostUpdateTime = Now();
    if (!SendRow(nullptr))
        return;
    const std::vector<DatabaseCellUpdate>& c = m_HostDatabaseEntry;
    NetworkLogFull(nullptr,
                   "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                   manager->GetUseNat() ? "" : "non-", m_GameName.c_str(), static_cast<int>(c[2].cell.number),
                   static_cast<int>(c[3].cell.number), c[4].cell.number != 0.0 ? "password protected" : "not password protected",
                   m_Comment.c_str());
    // Set when the row has been sent, without waiting for an answer. It turns on the periodic
    // refresh and keeps NetworkUpdate from closing the query peer as idle.
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    // One waiting update is enough, since the cells are filled only when it is sent and so hold
    // the latest data.
    if (m_PendingHostUpdate)
    {
        NetworkLogInfo(nullptr, "Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    // Nothing to refresh for a host that never registered (or unregistered):
    // an empty row would only be rejected by every client.
    if (GetNetworkManagerPtr() == nullptr || m_GameType.empty() || m_GameName.empty())
        return;
    if (!ConnectForRegistration())
    {
        // Sent once the connection is accepted.
        m_PendingHostUpdate = true;
        return;
    }
    // Stops for an unchanged row as well as for one without addresses. The time is not renewed
    // then, so once the interval has passed NetworkUpdate keeps checking on each call and a change
    // goes out at once.
    if (PrepareHostCells(m_GameName, m_Comment) != kRowChanged)
        return;
    m_LastHostUpdateTime = Now();
    // -1 means that no identifier has arrived from the server yet, so the row is sent without one.
    if (m_RowID == -1)
    {
        if (!SendRow(nullptr))
            return;
        NetworkLogInfo(nullptr, "Sent new host update to master server");
    }
    else
    {
        const std::uint32_t row = static_cast<std::uint32_t>(m_RowID);
        if (!SendRow(&row))
            return;
        NetworkLogInfo(nullptr, "Sent host update to master server with identifier %d", m_RowID);
    }
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        // The row is removed only over a connection that already exists; none is opened for it.
        // The local state below is cleared in either case.
        if (ManagerPeerConnected())
        {
            // A client made for this one call, so the removal does not depend on
            // m_RegistrationClient being attached.
            NetKit::LightweightDatabaseClient client;
            client.Attach(manager->GetPeer());
            client.RemoveRow(m_GameType, "", static_cast<std::uint32_t>(m_RowID), m_MasterServerID);
        }
        if (manager->GetPeerType() == kServer)
            m_RegistrationClient.Detach();
    }
    // With the names gone SendHostUpdate returns early, and with m_Registered false NetworkUpdate
    // does not call it.
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Set before any check, so that repeated calls keep the query peer from being closed as idle
    // even while a query is pending.
    m_LastQueryTime = Now();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        NetworkErrorAnyLevel(nullptr, "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    if (!ResolveAddress())
        return;
    // With a connection in place the query goes out at once and its answer arrives as
    // ID_DATABASE_QUERY_RESULT. Otherwise ProcessPacket repeats it on acceptance.
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_MasterServerID))
    {
        m_DatabaseClient.Attach(m_Peer);
        m_DatabaseClient.QueryTable(m_Version, m_GameType, "", m_MasterServerID);
    }
    else if (ConnectForQuery())
    {
        // Only a connection under way answers; a failed start leaves no
        // query pending, so the next one tries again.
        m_PendingQuery = true;
    }
}

bool MasterServerInterface::ConnectForQuery()
{
    if (!ResolveAddress())
        return false;
    // The peer is started again when needed, because NetworkUpdate, Disconnect and OnPlayerQuit
    // shut it down between queries.
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, 0, 0))
    {
        SendEvent(kFailedToConnectToMasterServer, -2);
        return false;
    }
    m_DatabaseClient.Attach(m_Peer);
    const std::string host = m_MasterServerID.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_MasterServerID.port, "", 0, kMasterServerConnectAttempts, kMasterServerConnectIntervalMs))
    {
        if (m_Peer->GetMaximumNumberOfPeers() < m_Peer->NumberOfConnections())
            NetworkErrorAnyLevel(nullptr, "Internal error while connecting to master server. Too many connected peers.");
        else
        {
            NetworkErrorAnyLevel(nullptr, "Internal error while attempting to connect to master server.");
            SendEvent(kFailedToConnectToMasterServer, -3);
        }
        return false;
    }
    return true;
}

// Forgets what was waiting or sent on the registration side. The stored names stay, so the host
// can be registered again.
void MasterServerInterface::ResetPendingFlags()
{
    m_PendingRegister = false;
    m_PendingHostUpdate = false;
    m_Registered = false;
    // A master server we lost or were sent away from may not hold the row:
    // the next update sends it whether it changed or not.
    m_HostDatabaseEntry.assign(8, DatabaseCellUpdate());
}

void MasterServerInterface::Disconnect()
{
    // Closes only the query peer; the network manager's peer, which carries the registration, is
    // left alone. The next query starts this one again.
    m_Peer->Shutdown(200, 0, NetKit::LOW_PRIORITY);
    m_DatabaseClient.Detach();
}

void MasterServerInterface::ReadHostList(const Packet& packet)
{
    if (GetNetworkManagerPtr() != nullptr && GetNetworkManager().GetDebugLevel() > 0)
        NetworkLogInfo(nullptr, "Incoming host list query response from master server.");
    // An answer replaces the list, it does not add to it. Cleared before parsing, so a malformed
    // table leaves the list empty.
    m_HostList.clear();
    BitStream in(packet.data(), packet.length());
    // Skips the one-byte message identifier in front of the table.
    in.IgnoreBits(8);
    NetKit::DatabaseTable table;
    if (!NetKit::ReadTable(in, table))
    {
        NetworkErrorAnyLevel(nullptr, "Received malformed data in the host list from the master server\n");
        return;
    }
    for (const NetKit::DatabaseRow& row : table.rows)
    {
        const std::vector<DatabaseCell>& c = row.cells;
        // The size test must come first, as cells up to 12 are read below. The host's own cells
        // sit four places later than in PrepareHostCells: the game name moves from 1 to 5, the
        // address from 5 to 9, the port from 6 to 10. A row without name, address, port or guid is
        // skipped and the rest are still read.
        if (c.size() < 13 || !HasText(c[5]) || !HasText(c[9]) || c[10].isEmpty || c[10].number == 0.0 || !HasText(c[12]))
        {
            NetworkErrorAnyLevel(nullptr, "Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = static_cast<int>(c[4].number);
        host.gameType = m_GameType;
        host.gameName = c[5].bytes;
        host.connectedPlayers = static_cast<int>(c[6].number);
        host.playerLimit = static_cast<int>(c[7].number);
        const std::string& ip = c[9].bytes;
        // The cell must be a whole number of slots. Reading stops at the first slot that starts
        // with a zero byte, and strnlen keeps an address that fills its slot from running into the
        // next. With a bad size the host is still listed, but without addresses.
        if (ip.size() % kLocalIPAddressLength != 0)
            NetworkErrorAnyLevel(nullptr, "Malformed data inside IP information packet. Size was %d", static_cast<int>(ip.size()));
        else
            for (std::size_t at = 0; at < ip.size() && ip[at] != '\0'; at += kLocalIPAddressLength)
                host.IP.push_back(std::string(ip.c_str() + at, strnlen(ip.c_str() + at, kLocalIPAddressLength)));
        host.port = static_cast<int>(c[10].number);
        // Password and comment may be empty: the host then counts as open and its comment is an
        // empty text.
        host.passwordProtected = !c[8].isEmpty && c[8].number != 0.0;
        host.comment = c[11].isEmpty ? std::string() : c[11].bytes;
        host.guid = c[12].bytes;
        m_HostList.push_back(std::move(host));
        // Sent once for each host accepted: three good rows give three events, an empty list none.
        SendEvent(kMasterServerEvent, 4);
    }
}

bool MasterServerInterface::TakeRedirect(const Packet& packet, const char* purpose, SystemAddress& former)
{
    BitStream in(packet.data(), packet.length());
    in.IgnoreBits(8);
    SystemAddress masterServer, facilitator;
    // Both addresses are read before anything is changed, so a malformed redirect leaves the
    // present master server and facilitator in place.
    if (!in.Read(masterServer) || !in.Read(facilitator))
    {
        NetworkError(nullptr, "Dropped a malformed redirect from master server (%s)", packet.systemAddress.ToString().c_str());
        return false;
    }
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->ChangeFacilitator(facilitator);
    // Handed back so that the caller can tell which server was in use before; not set when the
    // redirect is refused.
    former = m_MasterServerID;
    m_MasterServerID = masterServer;
    ResetPendingFlags();
    NetworkLogInfo(nullptr, "Redirecting master server %s to %s", purpose, masterServer.ToString().c_str());
    NetworkLogInfo(nullptr, "Changing facilitator location to %s", facilitator.ToString().c_str());
    return true;
}

void MasterServerInterface::ProcessPacket(const Packet& packet)
{
    // The switch below reads the first byte, which an empty packet does not have.
    if (packet.length() == 0)
        return;
    const std::string from = packet.systemAddress.ToString();
    switch (packet.data()[0])
    {
    case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
        NetworkLogInfo(nullptr, "Connected to master server at %s", from.c_str());
        if (m_PendingRegister)
        {
            // The flag has to be cleared first, or RegisterHost would return at once because a
            // registration is pending.
            m_PendingRegister = false;
            // Copies are passed because RegisterHost takes references and assigns to these same
            // members.
            const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
            RegisterHost(type, name, comment);
        }
        if (m_PendingQuery)
        {
            // Cleared before the call for the same reason: QueryHostList does nothing while a
            // query is pending.
            m_PendingQuery = false;
            const std::string type = m_GameType;
            QueryHostList(type);
        }
        // Runs after the registration, so when that has just sent the row, the update finds the
        // cells unchanged and sends nothing more.
        if (m_PendingHostUpdate)
        {
            m_PendingHostUpdate = false;
            SendHostUpdate();
        }
        break;
    case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
        NetworkErrorAnyLevel(nullptr, "Failed to connect to master server at %s", from.c_str());
        SendEvent(kFailedToConnectToMasterServer, NetKit::ID_CONNECTION_ATTEMPT_FAILED);
        // No answer to the query can come any more. Without this each later QueryHostList would
        // return early.
        m_PendingQuery = false;
        break;
    case NetKit::ID_DISCONNECTION_NOTIFICATION:
        NetworkLogInfo(nullptr, "Disconnected from master server");
        SendEvent(kDisconnectedFromMasterServer, NetKit::ID_DISCONNECTION_NOTIFICATION);
        m_PendingQuery = false;
        break;
    case NetKit::ID_CONNECTION_LOST:
        NetworkErrorAnyLevel(nullptr, "Connection with master server lost");
        SendEvent(kDisconnectedFromMasterServer, NetKit::ID_CONNECTION_LOST);
        m_PendingQuery = false;
        break;
    case NetKit::ID_CONNECTION_BANNED:
        NetworkErrorAnyLevel(nullptr, "Temporarily banned from the master server");
        SendEvent(kFailedToConnectToMasterServer, NetKit::ID_CONNECTION_BANNED);
        break;
    case NetKit::ID_DATABASE_QUERY_RESULT:
        ReadHostList(packet);
        break;
    case NetKit::ID_DATABASE_UNKNOWN_TABLE:
        NetworkErrorAnyLevel(nullptr, "Unkown game type");
        break;
    case NetKit::ID_DATABASE_INCORRECT_PASSWORD:
        NetworkErrorAnyLevel(nullptr, "Incorrect master server password");
        break;
    case ID_MASTERSERVER_REGISTRATION_ID:
    {
        BitStream in(packet.data(), packet.length());
        in.IgnoreBits(8);
        UInt32 row = 0;
        if (!ReadUInt32(in, row))
        {
            NetworkError(nullptr, "Dropped a malformed row identifier from master server (%s)", from.c_str());
            break;
        }
        NetworkLogInfo(nullptr, "Received identifier %u from master server", row);
        SendEvent(kMasterServerEvent, 3);
        // From now on SendHostUpdate names this row when it sends, and UnregisterHost removes it
        // by this number.
        m_RowID = static_cast<int>(row);
        break;
    }
    case ID_MASTERSERVER_REDIRECT:
    {
        SystemAddress former;
        if (!TakeRedirect(packet, "host list queries", former))
            break;
        // The query peer is still connected to the former server. It is closed first so that the
        // query below connects to the new one.
        Disconnect();
        // A copy, since QueryHostList assigns its argument to this same member. With no game type
        // there is nothing to ask for and the new server is first contacted by the next request.
        const std::string type = m_GameType;
        if (!type.empty())
            QueryHostList(type);
        break;
    }
    case ID_MASTERSERVER_MSG:
    {
        // The length is the sender's: a text longer than the bytes present
        // is an error and nothing is read.
        BitStream in(packet.data(), packet.length());
        in.IgnoreBits(8);
        SInt32 length = 0;
        // The negative test must come before the cast, which would make the length huge. With 96
        // unread bits, 12 bytes are present: a length of 12 passes, 13 is refused.
        if (!ReadInt32(in, length) || length < 0 || static_cast<std::size_t>(length) > in.GetNumberOfUnreadBits() / 8)
        {
            NetworkError(nullptr, "Dropped a message from master server (%s) whose length %d is past its end", from.c_str(), length);
            break;
        }
        if (length > 0)
        {
            std::string text(static_cast<std::size_t>(length), '\0');
            in.ReadBytes(text.data(), text.size());
            NetworkLogPlain(nullptr, "Message from master server: %s", text.c_str());
        }
        break;
    }
    default:
        NetworkError(nullptr, "Unknown message from master server (%s) %d", from.c_str(), packet.data()[0]);
        break;
    }
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_Peer == nullptr)
        return;
    const double now = Now();
    // The rate is in seconds, so a rate of 10 refreshes the row when more than 10 have passed
    // since the last one. Zero or less turns the refresh off. A pending registration will send the
    // row itself, so no update is started beside it.
    if (m_Registered && m_UpdateRate > 0 && now - m_LastHostUpdateTime > m_UpdateRate && m_GameName.size() > 1 && !m_PendingRegister)
        SendHostUpdate();
    if (m_Peer->IsActive())
    {
        // A registered host, or one about to be, keeps the peer open; otherwise it closes once the
        // last query is more than 20 seconds old.
        if (!m_Registered && !m_PendingRegister && now - m_LastQueryTime > kQueryPeerIdleSeconds)
            m_Peer->Shutdown(50, 0, NetKit::LOW_PRIORITY);
        while (Packet* packet = m_Peer->Receive())
        {
            // The master server answers this peer's own queries; what anyone
            // else sends here is that sender's to answer for in the log.
            std::optional<PeerLineScope> scope;
            NetworkManager* manager = GetNetworkManagerPtr();
            // The scope lasts until the end of this pass through the loop, so it covers the error
            // logged below and does not carry over to the next packet.
            if (manager != nullptr && packet->systemAddress != m_MasterServerID)
                scope.emplace(*manager, packet->systemAddress, PacketIdentifier(*packet));
            // The query peer listens for the master server alone: a redirect
            // or host list from anyone else is not taken.
            if (packet->systemAddress == m_MasterServerID)
                ProcessPacket(*packet);
            else if (packet->length() > 0)
                NetworkError(nullptr, "Unhandled message %d from %s", packet->data()[0], packet->systemAddress.ToString().c_str());
            m_Peer->DeallocatePacket(packet);
        }
    }
}

void MasterServerInterface::OnPlayerQuit()
{
    // Puts the object back to about the state it had when made, so that nothing set during play
    // reaches the next run.
    m_Peer->Shutdown(100, 0, NetKit::LOW_PRIORITY);
    m_HostList.clear();
    // Drops an address set by SetAddress or by a redirect and goes back to the configured port, to
    // be resolved again at the next use.
    m_MasterServerID = UnresolvedServiceAddress("masterServer");
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RowID = -1;
    // Cleared together: a flag left set would make the next registration, query or update wait for
    // an answer that is not coming.
    m_PendingRegister = m_PendingQuery = m_PendingHostUpdate = false;
    m_Registered = false;
    m_UpdateRate = kDefaultUpdateRate;
    m_IsDedicatedServer = false;
}
