#pragma once

// The master server's client (manager-table slot 16): a directory of running
// games, one table per game type in the kit's lightweight database. A server
// registers its game as one row and refreshes it over the network manager's
// own peer (so the master server sees the game's public address); host-list
// queries go over a second peer this interface owns. The master server
// answers with a row identifier (200), the rows (78), a redirect (201) or a
// text (202).
//
// Main thread only.

#include "External/NetworkKit/LightweightDatabase.h"
#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Network/NetworkUtility.h"

#include <string>
#include <vector>

// The identifiers of the master server's own messages.
enum
{
    ID_MASTERSERVER_REGISTRATION_ID = 200,
    ID_MASTERSERVER_REDIRECT = 201,
    ID_MASTERSERVER_MSG = 202,
};

struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> IP;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, 155)
public:
    MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }

    // A packet of the query peer, or master-server traffic of the network
    // manager's peer.
    void ProcessPacket(const NetKit::Packet& packet);
    // A redirect (201) from the master server on either peer: the facilitator
    // changes, this interface takes the new master server (the one it leaves
    // in former) and its pending flags are cleared; false (logged) when the
    // packet is malformed. purpose names what moves in the log.
    bool TakeRedirect(const NetKit::Packet& packet, const char* purpose, NetKit::SystemAddress& former);
    void ResetPendingFlags();
    void Disconnect();

    void NetworkUpdate() override;
    void OnPlayerQuit() override;

    // ---- Settings and state ----
    // Unresolved (binary address 0) until a host and port are set or the
    // default is resolved.
    const NetKit::SystemAddress& GetAddress() const { return m_MasterServerID; }
    void SetAddress(const NetKit::SystemAddress& address) { m_MasterServerID = address; }
    void SetAddress(const std::string& host, int port);
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_IsDedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_IsDedicatedServer = dedicated; }
    int GetRowID() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    bool IsQueryPending() const { return m_PendingQuery; }
    bool IsRegistrationPending() const { return m_PendingRegister; }
    const std::string& GetGameType() const { return m_GameType; }
    NetKit::Peer* GetQueryPeer() const { return m_Peer; }
    const std::vector<NetKit::DatabaseCellUpdate>& GetRegistrationCells() const { return m_HostDatabaseEntry; }
    // True when the address is resolved (resolving the default first).
    bool ResolveAddress();
    // Where the host's own addresses come from (tests stand in for a
    // machine without any); null restores the machine's.
    typedef int (*LocalAddressSource)(char (&addresses)[kMaxLocalIPAddresses][kLocalIPAddressLength]);
    static void SetLocalAddressSource(LocalAddressSource source);

protected:
    ~MasterServerInterface() override;

private:
    bool ConnectForRegistration();
    void ConnectToMasterServer();
    // False when no connection is under way (and no answer will come).
    bool ConnectForQuery();
    enum RowChange
    {
        kRowUnchanged,
        kRowChanged,
        // No local address to publish: nothing may be sent.
        kRowWithoutAddress,
    };
    RowChange PrepareHostCells(const std::string& gameName, const std::string& comment);
    // False (and an error) when the row could not go out.
    bool SendRow(const std::uint32_t* rowID);
    void ReadHostList(const NetKit::Packet& packet);
    bool ManagerPeerConnected() const;
    double Now() const;

    NetKit::Peer* m_Peer = nullptr;
    NetKit::LightweightDatabaseClient m_DatabaseClient;
    NetKit::LightweightDatabaseClient m_RegistrationClient;
    bool m_PendingRegister = false;
    bool m_PendingQuery = false;
    bool m_PendingHostUpdate = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int m_RowID = -1;
    bool m_Registered = false;
    double m_LastHostUpdateTime = 0.0;
    NetKit::SystemAddress m_MasterServerID;
    NetKit::ProtocolVersion m_Version{ { 2, 0, 0 } };
    int m_UpdateRate = 10;
    std::vector<NetKit::DatabaseCellUpdate> m_HostDatabaseEntry;
    bool m_IsDedicatedServer = false;
    double m_LastQueryTime = 0.0;
};

MasterServerInterface& GetMasterServerInterface();
MasterServerInterface* GetMasterServerInterfacePtr();

// The default endpoints of the master server, facilitator, proxy and
// connection-tester server: the "network" entries of the service settings
// ("host", "port" each), else 127.0.0.1 and ports of our own.
struct NetworkServiceEndpoint
{
    std::string host;
    int port = 0;
};
NetworkServiceEndpoint GetNetworkServiceEndpoint(const char* service);
// Binary address 0 (unresolved) and the service's default port.
NetKit::SystemAddress UnresolvedServiceAddress(const char* service);
// An unresolved address takes the service's default host; false (and the
// error) when that does not resolve.
bool ResolveServiceAddress(NetKit::SystemAddress& address, const char* service, const char* error);
