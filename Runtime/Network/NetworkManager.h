#pragma once

// The network manager (manager-table slot 15): owns the game's kit peer and
// runs the multiplayer protocol. Once per frame it takes the packets that
// arrived and answers them by their first byte (the kit's connection events,
// the engine's own messages from 127 on, named RPCs) through one gate and
// one table of kinds, keeps the table of connected players (those behind the
// relay proxy with the others, within the player limit and each host's
// share), and drives the state sending of network views at the send rate. A
// process is a server (peer type 1), a client (2) or neither (0).
//
// No script reaches it: a server is started and pings are queued from native
// code only. Main thread only; the kit services its sockets on a thread of
// its own and the one ping thread measures queued PingTime records.

#include "External/NetworkKit/NatPunchthrough.h"
#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/PeerLogLimiter.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/DynamicBitset.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/LinkedList.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ConnectionTester;
class NetworkView;
class PingTime;
class Transform;
namespace Quarn
{
class GameObject;
}

// The engine's message identifiers.
enum
{
    ID_STATE_UPDATE = 127,
    ID_STATE_INITIAL = 128,
    ID_CLIENT_INIT = 129,
    ID_REMOVE_RPCS = 130,
    ID_REQUEST_CLIENT_INIT = 131,
    ID_PROXY_INIT_CLIENT = 132,
    ID_PROXY_CLIENT_MESSAGE = 133,
    ID_PROXY_SERVER_MESSAGE = 134,
    ID_PROXY_MESSAGE = 135,
    ID_PROXY_INIT_SERVER = 136,
    ID_CONNECTION_TESTER_REQUEST = 253,
    ID_CONNECTION_TESTER_BLOCKED = 254,
};

enum NetworkPeerType
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2,
};

struct PlayerTable
{
    int playerIndex = -1;
    int initIndex = 0;
    NetKit::SystemAddress playerAddress;
    UInt32 mayReceiveGroups = 0xFFFFFFFFu;
    UInt32 maySendGroups = 0xFFFFFFFFu;
    bool isDisconnected = false;
    bool relayed = false;
    std::string guid;
};

struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    int player = -1;
    UInt8 group = 0;
    NetKit::BitStream* stream = nullptr; // owned
};

// View-ID batches: the server records who owns each batch, a client the
// batches and ranges handed to it. Batch i covers ids i*size to i*size+size-1.
class ViewIDAllocator
{
public:
    void Initialize(int batchSize, int minimumViewIDs, int serverPlayer, int ownPlayer);
    // The new batch's index.
    UInt32 AllocateBatch(int player);
    void FeedAvailableBatch(UInt32 batch);
    // The player owning the view ID; -1 when nobody does (server side).
    int FindOwner(const NetworkViewID& viewID) const;

    int GetBatchSize() const { return m_BatchSize; }
    int GetMinimumViewIDs() const { return m_MinimumViewIDs; }
    const std::vector<UInt32>& GetOwnBatches() const { return m_OwnBatches; }
    const std::vector<int>& GetBatchOwners() const { return m_BatchOwners; }
    const std::vector<std::pair<UInt32, UInt32>>& GetAvailable() const { return m_Available; }
    int m_OutstandingRequests = 0;

private:
    std::vector<int> m_BatchOwners;
    std::vector<UInt32> m_OwnBatches;
    std::vector<std::pair<UInt32, UInt32>> m_Available;
    int m_BatchSize = 50;
    int m_MinimumViewIDs = 100;
    int m_OwnPlayer = -1;
    int m_ServerPlayer = 0;
};

// The payload of "__RPCNetworkInstantiate", in wire order.
struct NetworkInstantiatePayload
{
    UInt32 group = 0;
    GUID guid;
    UInt8 componentIndex = 255; // 255: the prefab's game object itself
    Vector3f position = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf(0, 0, 0, 1);
    std::vector<NetworkViewID> viewIDs; // in hierarchy order
    UInt32 refusedCount = 0;            // a count the payload could not hold
};
// False when the payload is short or its view-ID count is more than the bits
// left could hold (nothing is sized by such a count).
bool ReadNetworkInstantiate(NetKit::BitStream& stream, NetworkInstantiatePayload& out);
void WriteNetworkInstantiate(NetKit::BitStream& stream, const NetworkInstantiatePayload& in);

struct NetworkViewIDHash
{
    std::size_t operator()(const NetworkViewID& id) const
    {
        return std::hash<UInt64>()((static_cast<UInt64>(id.GetLevelPrefix()) << 33) ^ (static_cast<UInt64>(id.GetType()) << 32) ^
                                   id.GetIDNumber());
    }
};

struct GUIDLess
{
    bool operator()(const GUID& a, const GUID& b) const
    {
        return std::lexicographical_compare(a.data, a.data + 4, b.data, b.data + 4);
    }
};

class NetworkManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager, 149)
public:
    NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    // Pumps the peer's packets; the state-send pass at the send rate.
    void NetworkUpdate() override;
    // Only when the input manager's quit flag is set: everything back to
    // the start.
    void OnPlayerQuit() override;

    // 0, -2 (proxy unreachable) or -3 (the kit refused).
    int Connect(const std::string& host, int port, const std::string& password);
    void Disconnect(int blockMs, bool resetParams = true);
    // Whether connections go through NAT punch-through: the punch-through
    // client is on the peer while it is set.
    void SetUseNat(bool useNat);
    bool GetUseNat() const { return m_UseNat; }
    // Native only: connects to the server of that kit GUID through NAT
    // punch-through: the facilitator first, then the path it opens. 0, -2
    // (no facilitator) or -3 (the kit refused).
    int ConnectThroughNat(const NetKit::NetworkGUID& server, const std::string& password);
    // Native only: pings the host and connects to it once its pong arrives;
    // without an answer within 5 s "OnFailedToConnect" gets -5. 0, or -3
    // when the host does not resolve or the peer cannot start.
    int ConnectAfterPing(const std::string& host, int port, const std::string& password);
    bool IsPingConnectPending() const { return m_PingConnectPending; }
    NetKit::NatPunchthroughClient& GetNatPunchthroughClient() { return m_NatPunchthrough; }
    // Native only: serve and connect through the relay proxy.
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    void SetProxyAddress(const NetKit::SystemAddress& address) { m_ProxyAddress = address; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    UInt16 GetRelayPort() const { return m_RelayPort; }
    const NetKit::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorID; }
    void SetFacilitatorAddress(const NetKit::SystemAddress& address) { m_FacilitatorID = address; }
    // The default host, once, while the address is unresolved (binary 0).
    bool ResolveFacilitatorAddress();
    bool ResolveProxyAddress();
    // Leaves the current facilitator for another (a master server redirect).
    void ChangeFacilitator(const NetKit::SystemAddress& facilitator);
    int GetMaxConnections() const { return m_MaxConnections; }
    // Native only: starts a connection test against the tester server (a NAT
    // type test, or whether the public port is reachable), replacing one that
    // runs. Its result is read with GetConnectionTestStatus after updates.
    void StartConnectionTest(bool natTypeTest);
    int GetConnectionTestStatus() const { return m_ConnStatus; }
    void SetConnectionTesterAddress(const NetKit::SystemAddress& address) { m_ConnTesterAddress = address; }
    bool ResolveConnectionTesterAddress();
    // The clock every networking time-out reads; seconds.
    double GetTime() const { return Now(); }

    // Native only (no script entry): opens the peer as a server for up to
    // connections players on port (0: one of the system's). False when the
    // socket cannot be had.
    bool InitializeServer(int connections, int port, const std::string& password = "");
    // The queue holds a reference of its own (taken here), released by the
    // ping thread.
    void QueuePing(PingTime* ping);

    // ---- Lookups ----
    int GetPlayerIndex(const NetKit::SystemAddress& address) const;
    PlayerTable* FindPlayerByAddress(const NetKit::SystemAddress& address);
    PlayerTable* FindPlayerByIndex(int index);
    // The player let in on that connection: directly from the address, or
    // through the proxy for it.
    const PlayerTable* FindPlayerOnConnection(const NetKit::SystemAddress& address, bool relayed) const;
    bool MayReceiveGroup(const NetKit::SystemAddress& address, int group);
    bool MaySendGroup(const NetKit::SystemAddress& address, int group);
    NetworkView* ViewIDToNetworkView(const NetworkViewID& viewID);

    // ---- Network views ----
    void AddNetworkView(ListNode<NetworkView>& node, bool synchronized);
    void AddToAllViews(ListNode<NetworkView>& node);
    // Scene view IDs, outside play: the next is the highest scene id of all
    // views + 1; a view's ID stays when it is a scene ID other than 0 that no
    // other listed view carries, else it gets the next one.
    NetworkViewID AllocateSceneViewID();
    NetworkViewID ValidateSceneViewID(NetworkView* view, const NetworkViewID& viewID);
    // The first clear bit of the used initial-state indices, else a new one;
    // every view gets initial-state false and scope true for it.
    int AddPlayerInitIndex();

    // A message to one player, high priority on channel 0: a relayed player
    // through the proxy, framed with 134 and its address. False when refused.
    bool SendToPlayer(const PlayerTable& player, const NetKit::BitStream& message, NetKit::PacketReliability reliability);
    // The same to a player's address, through the proxy when it is relayed.
    bool SendToPlayer(const NetKit::SystemAddress& address, bool relayed, const NetKit::BitStream& message, NetKit::PacketReliability reliability);

    // ---- Remote procedure calls ----
    void RelayRPC(const char* name, int mode, const NetworkViewID& viewID, UInt32 group, UInt64 timestamp,
                  const NetKit::SystemAddress& sender, const NetKit::BitStream& payload);
    void SendRPCToPlayers(const char* name, const NetKit::BitStream& payload, const NetKit::SystemAddress& sender,
                         const UInt64* timestamp, UInt32 group);
    void SendRPCToPlayer(const char* name, const NetKit::BitStream& payload, int player);
    void AddRPCToBuffer(const char* name, int player, const NetworkViewID& viewID, UInt32 group, const NetKit::BitStream& payload);
    void SendBufferedRPCs(const PlayerTable& player);
    void RemoveRPCs(int player, const NetworkViewID& viewID, UInt32 groupMask);

    // ---- Network instantiation ----
    // Clones the prefab the payload names, gives its views the payload's IDs
    // in hierarchy order and lets the scripts know; the clone, or null.
    Object* MsgNetworkInstantiate(NetKit::BitStream& payload, const NetKit::SystemAddress& sender, UInt64 timestamp);
    // Components of each game object in order, then its children depth
    // first; each view takes the next ID until none is left. False (logged)
    // when IDs were left over or missing.
    bool AssignViewIDs(Transform& root, const std::vector<NetworkViewID>& viewIDs);
    // "OnNetworkInstantiate" of every script below root, in the same order.
    void CallNetworkInstantiate(Transform& root, const NetKit::SystemAddress& sender, UInt64 timestamp);
    void SetAssetToPrefab(const GUID& guid, Quarn::GameObject* prefab);
    const std::map<GUID, PPtr<Quarn::GameObject>, GUIDLess>& GetAssetToPrefab() const { return m_AssetToPrefab; }

    // ---- State ----
    int GetPeerType() const { return m_PeerType; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    double GetLastSendTime() const { return m_LastSendTime; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    const std::vector<PlayerTable>& GetPlayers() const { return m_Players; }
    const std::vector<BufferedRPC>& GetBufferedRPCs() const { return m_BufferedRPCs; }
    NetKit::Peer* GetPeer() { return m_Peer; }
    const NetKit::SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    bool GetUseProxy() const { return m_UseProxy; }
    const NetKit::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    ViewIDAllocator& GetViewIDAllocator() { return m_NetworkViewIDAllocator; }
    bool IsPingThreadRunning() const { return m_PingThread.IsRunning(); }
    std::size_t GetPingQueueSize() const { return m_PingQueue.size(); }
    List<NetworkView>& GetSynchronizedViews() { return m_Sources; }
    List<NetworkView>& GetNonSynchronizedViews() { return m_NonSyncSources; }
    List<NetworkView>& GetAllViews() { return m_AllNetworkViews; }
    const DynamicBitset& GetUsedInitIndices() const { return m_UsedInitIndices; }
    // The clock the send pass compares with (the time manager's real time
    // unless a test sets one); seconds.
    typedef double (*RealtimeClock)();
    void SetRealtimeClock(RealtimeClock clock) { m_Clock = clock; }

    // Registers the script RPC names kept since the last time
    // (RemoteProcedureNames.h) with the peer (all of them at construction).
    // Main thread.
    void RegisterPendingRPCNames();

protected:
    ~NetworkManager() override;

private:
    // ---- The packet path (NetworkManager.cpp) ----
    // A message as the gate sees it: direct, or a relayed player's.
    struct Message;
    // A row of the table from message kind to handler: what the kind must
    // meet first, and its handler.
    struct MessageKind;
    static const MessageKind* FindMessageKind(int id);
    // True when the frame takes no more packets after this one.
    bool HandlePacket(NetKit::Packet& packet);
    // The gate: the kind's row, its rules and, for a request for a player,
    // the player limit and the host's share, before its handler.
    void HandleMessage(Message& message);
    bool MeetsRules(const Message& message, unsigned rules) const;
    bool AdmitPlayer(const Message& message);
    // Handlers of the kinds too long for the table.
    void OnProxyMessage(Message& message);
    // The kit's dispatch of an RPC (direct, or relayed for a player behind
    // the proxy) and its refusal's line.
    void DispatchRPC(const Message& message);
    void OnConnectionAccepted(Message& message);
    void OnConnectionAttemptFailed(Message& message);
    void OnNewIncomingConnection(Message& message);
    void OnConnectionRefused(Message& message);
    void OnDisconnection(Message& message);
    void OnPong(Message& message);
    void OnStateUpdate(Message& message);
    void OnRequestClientInit(Message& message);

    void MsgNewClient(NetKit::BitStream& in, const NetKit::SystemAddress& player, const NetKit::NetworkGUID& guid, bool relayed);
    void ResetServiceAddresses();
    void MsgProxyInitServer(NetKit::Packet& packet);
    void MsgNatResult(NetKit::Packet& packet);
    bool ConnectToFacilitator();
    void MasterServerRedirect(NetKit::Packet& packet);
    bool FromMasterServer(const NetKit::SystemAddress& address) const;
    bool FromProxy(const NetKit::SystemAddress& address) const;
    // The message after its identifier, and the packet it came in.
    void MsgClientInit(NetKit::BitStream in, const NetKit::Packet& packet);
    // The command after its identifier, from a client (direct or relayed).
    void MsgRemoveRPCs(NetKit::BitStream& in, const NetKit::SystemAddress& sender);
    void MsgStateUpdate(const NetKit::SystemAddress& sender);
    // The players of that connection leave: those let in directly from the
    // address, or those relayed for it (relayed).
    void ClientConnectionDisconnected(const NetKit::SystemAddress& address, bool relayed);
    void ClientDisconnected(int reason);
    void SendToAllScripts(const MessageIdentifier& message, int value, bool hasValue = true);
    // The one test of whether a line caused by what sender sent is written
    // (PeerLineScope); the summary of lines left out goes first when due.
    friend class PeerLineScope;
    bool AdmitPeerLine(const NetKit::SystemAddress& sender, const char* kind, const char* detail, int id);
    void LogLeftOutPeerLines();
    // The packet is the answer to a connection or a ping this process asked
    // for, or the master server's: its lines are written whatever came
    // before.
    bool IsAnswerToOwnRequest(const NetKit::Packet& packet) const;
    // Incoming connections that have not asked for a player yet, with when
    // they came (Now()); closed when the initialization time-out passes.
    void CloseConnectionsWithoutPlayers();
    void ForgetConnectionWithoutPlayer(const NetKit::SystemAddress& address);
    double Now() const;

    float m_Sendrate = 15.0f;
    double m_LastSendTime = -1.0;
    int m_PeerType = kDisconnected;
    int m_PlayerID = -1;
    int m_HighestPlayerID = 0;
    int m_MinimumAllocatableViewIDs = 100;
    NetKit::Peer* m_Peer = nullptr;
    int m_LevelPrefix = 0;
    NetKit::BitStream m_BitStream;
    NetKit::SystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    std::vector<BufferedRPC> m_BufferedRPCs;
    List<NetworkView> m_Sources;
    List<NetworkView> m_NonSyncSources;
    List<NetworkView> m_AllNetworkViews;
    std::vector<PlayerTable> m_Players;
    int m_DebugLevel = 0;
    ViewIDAllocator m_NetworkViewIDAllocator;
    UInt32 m_SendingEnabled = 0;
    bool m_UseNat = false;
    NetKit::NatPunchthroughClient m_NatPunchthrough;
    NetKit::NetworkGUID m_ServerGUID;
    bool m_PingConnectPending = false;
    double m_PingConnectTime = 0.0;
    NetKit::SystemAddress m_PingConnectAddress;
    // Lines caused by what peers and strangers sent.
    PeerLogLimiter m_PeerLines;
    std::vector<std::pair<NetKit::SystemAddress, double>> m_ConnectionsWithoutPlayers;
    DynamicBitset m_UsedInitIndices;
    int m_MaxConnections = 0;
    Thread m_PingThread;
    std::deque<PingTime*> m_PingQueue;
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    NetKit::SystemAddress m_ProxyAddress;
    UInt16 m_RelayPort = 0;
    NetKit::SystemAddress m_FacilitatorID;
    NetKit::SystemAddress m_OldFacilitatorID;
    NetKit::SystemAddress m_OldMasterServerID;
    NetKit::SystemAddress m_ConnTesterAddress;
    std::unique_ptr<ConnectionTester> m_ConnTester;
    int m_ConnStatus = -1;
    std::map<GUID, PPtr<Quarn::GameObject>, GUIDLess> m_AssetToPrefab;
    std::map<int, GUID> m_PrefabToAsset; // by the prefab's instance ID
    bool m_MessageQueueRunning = true;
    // A connect was made and its 129 has not arrived yet.
    bool m_AwaitingClientInit = false;
    // When the request for it went (Now()); negative before.
    double m_ClientInitSentTime = -1.0;
    RealtimeClock m_Clock = nullptr;
    int m_RPCNamesVersion = -1;
    // The listed views by ID, first in search order (synchronized list, then
    // the other); rebuilt when any view's ID or listing changed since.
    std::unordered_map<NetworkViewID, NetworkView*, NetworkViewIDHash> m_ViewIndex;
    unsigned m_ViewIndexVersion = 0;
    bool m_ViewIndexBuilt = false;
};

// Called by network views whenever a view's ID or its listing changes, so the
// managers' view indices are rebuilt before their next lookup. Main thread.
void NetworkViewsChanged();

NetworkManager& GetNetworkManager();
NetworkManager* GetNetworkManagerPtr();

// The kit's handler of every script RPC name: reads the view ID and the mode,
// passes a call for one chosen player on (server), relays and buffers as the
// mode asks and invokes the script method on the view's game object.
void RPCReceive(NetKit::RPCParameters* parameters);

// Log lines by the manager's debug level: full above 1, info above 0, errors
// unless negative. The context object's instance ID goes with the line.
// Every line of the networking code goes through these: while a packet is
// handled (PeerLineScope), errors and plain lines pass the peer limiter; the
// full and info levels trace every packet when a developer asks for them,
// and print as asked.
void NetworkLogFull(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether full lines are written: lets a caller skip building their arguments.
bool IsNetworkLogFull();
void NetworkLogInfo(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkError(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// An error and a plain log line written whatever the debug level.
void NetworkErrorAnyLevel(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkLogPlain(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The identifier a packet's lines are told apart by: the first byte, or the
// one behind a whole timestamp; -1 for an empty packet.
int PacketIdentifier(const NetKit::Packet& packet);

// While it stands, the lines this thread writes through the functions above
// are caused by what sender sent (its identifier id): each is written once
// per sender, kind and identifier while the sender stays, within the peer
// limiter's rate (PeerLogLimiter.h). A line's kind is its format, or kind
// when one is given (for lines that pass on a text made elsewhere). Made
// where packets are taken (the manager's update, the master server's query
// peer, the kit's lines about peers); scopes nest, the inner one counts.
// Main thread.
class PeerLineScope
{
public:
    PeerLineScope(NetworkManager& manager, const NetKit::SystemAddress& sender, int id, const char* kind = nullptr);
    // Within the scope that stands (if any), lines are told apart by detail
    // too: a name the engine registered, such as the RPC method a fault is
    // about, so that faults of different methods each show once.
    explicit PeerLineScope(const char* detail);
    ~PeerLineScope();
    PeerLineScope(const PeerLineScope&) = delete;
    PeerLineScope& operator=(const PeerLineScope&) = delete;

    static PeerLineScope* Current();
    bool Admit(const char* format);

private:
    NetworkManager* m_Manager = nullptr; // null: no scope stood to narrow
    NetKit::SystemAddress m_Sender;
    int m_ID = -1;
    const char* m_Kind = nullptr;
    const char* m_Detail = nullptr;
    PeerLineScope* m_Outer = nullptr;
};

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}
