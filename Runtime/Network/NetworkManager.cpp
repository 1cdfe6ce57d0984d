/*
 * Runs a multiplayer session over one NetKit peer: it starts or joins a game, keeps the table of
 * players, and carries RPCs, view state and instantiated objects between machines. NetworkUpdate
 * drives it: packets taken from the peer go through HandlePacket and HandleMessage to a handler
 * from the table in FindMessageKind, and view state goes out afterwards at the send rate. RPC
 * packets are handed back to the peer, which calls the free RPC functions registered here, and
 * those find the manager again through GetNetworkManagerPtr. The server numbers the players, hands
 * out batches of view IDs, relays calls and buffers some for later players; the ViewIDAllocator
 * then answers who owns a view. Log lines caused by a peer's packet pass through a thread-local
 * PeerLineScope, which limits them.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Export/BaseClassBindings.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/RemoteProcedureNames.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <optional>

using NetKit::BitStream;
using NetKit::Packet;
using NetKit::SystemAddress;

namespace
{
const char* const kLogFile = "Runtime/Network/NetworkManager";
// Travels in the direct client's request and in the server's answer. The receiving side has to
// read it to reach the fields behind it, but turns no peer away over its value.
const int kProtocolVersion = 1;
// Together with the interval below this gives a connection attempt about 12 x 500 ms = 6 seconds
// before it is given up.
const unsigned kConnectAttempts = 12;
const unsigned kConnectIntervalMs = 500;
// Seconds, measured with Now(), between the ping sent by ConnectAfterPing and the moment
// NetworkUpdate stops waiting for the pong and reports the failure to scripts.
const double kPingConnectTimeout = 5.0;
// From the client's initialization request to the server's answer (129). A
// server that accepted the connection and never answers would otherwise
// leave the player waiting without a word.
const double kClientInitTimeout = 10.0;

// The level opens the log in steps: below 0 silences NetworkError, 0 lets errors through, 1 adds
// NetworkLogInfo and 2 adds NetworkLogFull. Without a manager it counts as 0, so errors are still
// written during startup and shutdown.
int CurrentDebugLevel()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

// The innermost scope on this thread, or null when no peer is to blame for the lines being
// written. While it is null, NetworkLogV lets each line through without asking the limiter.
thread_local PeerLineScope* tPeerLineScope = nullptr;

// The one way out of the networking code's lines. kind: null for the trace
// levels, else what the peer limiter tells lines apart by.
void NetworkLogV(int mode, const char* kind, const Object* context, const char* format, va_list args)
{
    // Asked before the text is formatted, so a flood of refused lines costs no formatting. A null
    // kind, as the trace levels pass, skips the limiter altogether.
    if (kind != nullptr && tPeerLineScope != nullptr && !tPeerLineScope->Admit(kind))
        return;
    // vsnprintf cuts longer text to 2047 characters and the terminator, so a long name sent by a
    // peer shortens the line instead of overrunning the buffer.
    char buffer[2048];
    vsnprintf(buffer, sizeof(buffer), format, args);
    LogDebugMessage(buffer, 0, kLogFile, 0, mode, context != nullptr ? context->GetInstanceID() : 0);
}

// The smallest packed view ID (the short forms).
const std::size_t kMinViewIDBits = 16;

// Tells the two failures of ReadNetworkInstantiate apart. That function sets refusedCount when the
// claimed number of view IDs cannot fit in the bits left, and such a count is at least 1; with any
// other failure the field keeps its old value. Callers therefore have to pass it a fresh payload
// structure.
void LogRefusedInstantiate(const SystemAddress& sender, const NetworkInstantiatePayload& fields)
{
    if (fields.refusedCount != 0)
        NetworkError(nullptr, "Dropped a Network.Instantiate from %s: its view ID count %u is more than it holds", sender.ToString().c_str(),
                     fields.refusedCount);
    else
        NetworkError(nullptr, "Dropped a Network.Instantiate from %s: its payload is short", sender.ToString().c_str());
}

// A relayed player is reached through the proxy, framed with 134 and its address.
bool SendRPCToAddress(NetKit::Peer& peer, const char* name, const BitStream& payload, const PlayerTable& player,
                      const SystemAddress& proxy, const std::uint64_t* timestamp)
{
    // The packet goes to the proxy's address; the player's own address rides in the relay header
    // so that the proxy knows whom to pass it on to. Sending straight to a relayed player's
    // address would use a connection this peer does not have.
    if (player.relayed)
        return peer.RPC(name, payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, proxy, timestamp, ID_PROXY_SERVER_MESSAGE,
                        player.playerAddress);
    return peer.RPC(name, payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, player.playerAddress, false, timestamp);
}

// The kit counts the data in bits, so the byte length is rounded up: 13 bits give (13 + 7) / 8 = 2
// bytes. The exact bit count goes along as well, so that reads stop at the last real bit and not
// at the padding.
BitStream ParametersStream(const NetKit::RPCParameters& parameters)
{
    return BitStream(parameters.input, (parameters.numberOfBitsOfData + 7) / 8, parameters.numberOfBitsOfData);
}

// The payload is read twice: here for the checks, then again from its start by
// MsgNetworkInstantiate, which builds the object. A server relays the call after that whether or
// not its own copy could be built. A payload that cannot be read, or a group closed to the sender,
// ends the call before anything is built or relayed.
void RPCNetworkInstantiate(NetKit::RPCParameters* parameters)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || parameters == nullptr)
        return;
    BitStream payload = ParametersStream(*parameters);
    NetworkInstantiatePayload fields;
    if (!ReadNetworkInstantiate(payload, fields))
    {
        LogRefusedInstantiate(parameters->sender, fields);
        return;
    }
    // This also turns away a sender that is not in the player table. The cast is harmless for
    // large values: 0xFFFFFFFF becomes -1, and MayReceiveGroup refuses negative groups as well as
    // those from 32 up.
    if (!manager->MayReceiveGroup(parameters->sender, static_cast<int>(fields.group)))
    {
        NetworkLogInfo(nullptr, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // A player may only create objects under view IDs of its own batches:
    // anyone else's would take over IDs the server or another player uses.
    if (manager->GetPeerType() == kServer)
    {
        // Cannot be -1 here, because MayReceiveGroup has just found the same address in the table.
        // That matters in the loop: FindOwner answers -1 for a batch nobody was given, and two -1
        // values would otherwise pass for ownership. Scene IDs belong to the server's player, so a
        // client cannot use those either.
        const int sender = manager->GetPlayerIndex(parameters->sender);
        for (const NetworkViewID& id : fields.viewIDs)
            if (manager->GetViewIDAllocator().FindOwner(id) != sender)
            {
                NetworkError(nullptr, "Dropped a Network.Instantiate from %s: view ID '%s' is not its own", parameters->sender.ToString().c_str(),
                             id.ToString().c_str());
                return;
            }
    }
    // The checks above have moved the read position to the end of the IDs. MsgNetworkInstantiate
    // reads the same fields from the first bit and leaves the position at the end again, hence the
    // second rewind before relaying.
    payload.ResetReadPointer();
    manager->MsgNetworkInstantiate(payload, parameters->sender, parameters->remoteTimestamp);
    payload.ResetReadPointer();
    // Mode 6 is binary 110: its low two bits are 2, which sends the call to the other players, and
    // bit 4 puts it in the buffer, so that players who join later create the object too. There is
    // no view for the call itself, hence the unassigned ID.
    manager->RelayRPC(parameters->functionName, 6, NetworkViewID::GetUnassignedViewID(), fields.group, parameters->remoteTimestamp,
                      parameters->sender, payload);
}

void RPCRequestViewIDBatch(NetKit::RPCParameters* parameters)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || parameters == nullptr)
        return;
    if (manager->GetPeerType() != kServer)
    {
        NetworkError(nullptr, "Dropped a view ID batch request from %s: only the server hands batches out",
                     parameters->sender.ToString().c_str());
        return;
    }
    // The answer needs more than the address: the entry supplies the player index the batch is
    // booked under, and tells SendRPCToAddress whether the player is reached directly or through
    // the proxy.
    const PlayerTable* entry = manager->FindPlayerByAddress(parameters->sender);
    if (entry == nullptr)
    {
        NetworkError(nullptr, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int player = entry->playerIndex;
    ViewIDAllocator& allocator = manager->GetViewIDAllocator();
    // The batch is booked to the player before the answer leaves, so FindOwner knows the owner by
    // the time an object under one of its IDs arrives. If the send fails, the number stays taken
    // and is not handed out again in this session.
    const UInt32 batch = allocator.AllocateBatch(player);
    BitStream answer;
    WriteUInt32(answer, batch);
    if (SendRPCToAddress(*manager->GetPeer(), "__RPCReceiveViewIDBatch", answer, *entry, manager->GetProxyAddress(), nullptr))
        NetworkLogFull(nullptr, "Sent batch %d of size %d to %d\n", static_cast<int>(batch), allocator.GetBatchSize(), player);
    else
        NetworkError(nullptr, "Failed to send RPC batch to client!");
}

// Runs on the client that asked for more view IDs. The batch counts only when it comes from
// m_ServerAddress, which MsgClientInit sets to the proxy's address for a client behind the proxy;
// a batch from elsewhere would make this client use IDs that the server booked to another player.
void RPCReceiveViewIDBatch(NetKit::RPCParameters* parameters)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || parameters == nullptr)
        return;
    BitStream payload = ParametersStream(*parameters);
    UInt32 batch = 0;
    if (ReadUInt32(payload, batch) && parameters->sender == manager->GetServerAddress())
    {
        ViewIDAllocator& allocator = manager->GetViewIDAllocator();
        allocator.FeedAvailableBatch(batch);
        // One answer settles one request. Initialize sets the counter back to 0 for each session,
        // so requests left open in an earlier game do not count in the next.
        --allocator.m_OutstandingRequests;
    }
    else
        NetworkError(nullptr, "Failed receiving RPC batch index");
}

// Destroys the object that holds the named view and, on a server, passes the call on to the other
// players. Ownership is checked on the server alone: a client takes the call as already checked
// there. A view that cannot be found is logged, yet a server still relays the call, since other
// players may hold the object.
void RPCNetworkDestroy(NetKit::RPCParameters* parameters)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || parameters == nullptr)
        return;
    BitStream payload = ParametersStream(*parameters);
    NetworkViewID viewID;
    if (!viewID.Read(payload))
    {
        NetworkError(nullptr, "Dropped a Network.Destroy from %s without a view ID", parameters->sender.ToString().c_str());
        return;
    }
    NetworkLogFull(nullptr, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // Only the owner may destroy a view: anyone else could remove every
    // player's objects, and the server would pass that on.
    if (manager->GetPeerType() == kServer &&
        manager->GetViewIDAllocator().FindOwner(viewID) != manager->GetPlayerIndex(parameters->sender))
    {
        NetworkError(nullptr, "Dropped a Network.Destroy of view '%s' from %s, which does not own it", viewID.ToString().c_str(),
                     parameters->sender.ToString().c_str());
        return;
    }
    // Stays 0 when the view is not found here, so the relayed call then counts as group 0 when
    // SendRPCToPlayers looks at each player's send mask.
    UInt32 group = 0;
    if (NetworkView* view = manager->ViewIDToNetworkView(viewID))
    {
        // Read before the object is destroyed, because DestroyObjectImmediately takes the view
        // down with its game object and the pointer is dead afterwards.
        group = static_cast<UInt32>(view->GetGroup());
        if (Quarn::GameObject* gameObject = view->GetGameObjectPtr())
        {
            // Without the delayed calls (tools, tests) it goes at once.
            if (GetManagerFromTableOrNull(kDelayedCallManager) != nullptr)
                DestroyObjectFromScripting(gameObject->GetInstanceID(), 0.0f);
            else
                DestroyObjectImmediately(gameObject);
        }
    }
    else
        NetworkError(nullptr, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                     viewID.ToString().c_str());
    if (manager->GetPeerType() == kServer)
    {
        // The view ID has been read from this stream already; receivers expect the whole payload,
        // so it is rewound first. The sender is left out of the relay, and no time stamp is
        // passed.
        payload.ResetReadPointer();
        manager->SendRPCToPlayers(parameters->functionName, payload, parameters->sender, nullptr, group);
    }
}

// The kit's own lines go with the manager's errors; those about a peer's
// packet go through the limiter as the manager's own do.
void KitLogLine(const char* line)
{
    // The text is passed as an argument and not as the format, so a percent sign in it, perhaps
    // from a name a peer chose, is printed as it stands.
    NetworkError(nullptr, "%s", line);
}

// Gives the kit's line a scope of its own, so that it counts against the peer that sent the
// packet. The kind has to come from the kit: the format is the same "%s" for all these lines, and
// the limiter would otherwise take quite different complaints for one kind.
void KitPeerLine(const SystemAddress& sender, const char* kind, const char* line)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
    {
        NetworkError(nullptr, "%s", line);
        return;
    }
    const PeerLineScope scope(*manager, sender, -1, kind);
    NetworkError(nullptr, "%s", line);
}

// The kit is given the address of this structure, so it has static storage and stays valid for as
// long as the process runs.
const NetKit::LogHooks kKitLogHooks = { &KitLogLine, &KitPeerLine };

double TimeManagerRealtime()
{
    // Without a time manager (tools, tests) the kit's clock stands in.
    if (GameManager* time = GetManagerFromTableOrNull(kTimeManager))
        return static_cast<TimeManager*>(time)->GetRealtime();
    return static_cast<double>(NetKit::GetTimeMS()) / 1000.0;
}
} // namespace

bool IsNetworkLogFull()
{
    return CurrentDebugLevel() > 1;
}

// Passes a null kind, so the peer limiter does not count or drop trace lines. The level is tested
// before the arguments are unpacked, which keeps a disabled trace cheap, though callers still pay
// for arguments such as ToString().
void NetworkLogFull(const Object* context, const char* format, ...)
{
    if (!IsNetworkLogFull())
        return;
    va_list args;
    va_start(args, format);
    NetworkLogV(kLog, nullptr, context, format, args);
    va_end(args);
}

void NetworkLogInfo(const Object* context, const char* format, ...)
{
    if (CurrentDebugLevel() <= 0)
        return;
    va_list args;
    va_start(args, format);
    NetworkLogV(kLog, nullptr, context, format, args);
    va_end(args);
}

// The format string doubles as the limiter's kind. Lines from one call therefore count as the same
// kind whatever addresses or numbers they contain, and a peer cannot get past the limit by varying
// them.
void NetworkError(const Object* context, const char* format, ...)
{
    if (CurrentDebugLevel() < 0)
        return;
    va_list args;
    va_start(args, format);
    NetworkLogV(kError, format, context, format, args);
    va_end(args);
}

// For failures the user has to hear about even with a negative debug level. The peer limiter still
// applies when a scope is open, as the format is passed as the kind here too.
void NetworkErrorAnyLevel(const Object* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkLogV(kError, format, context, format, args);
    va_end(args);
}

// Written at any debug level, but as an ordinary line and not as an error. Unlike the two trace
// functions it names a kind, so the limiter can hold it back.
void NetworkLogPlain(const Object* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkLogV(kLog, format, context, format, args);
    va_end(args);
}

// Scopes form a stack through m_Outer: the new one remembers the current scope and takes its place
// until it is destroyed. They have to be destroyed in reverse order of creation, as block-scoped
// objects are, or the thread's pointer would be left at a dead scope.
PeerLineScope::PeerLineScope(NetworkManager& manager, const SystemAddress& sender, int id, const char* kind)
    : m_Manager(&manager), m_Sender(sender), m_ID(id), m_Kind(kind), m_Outer(tPeerLineScope)
{
    tPeerLineScope = this;
}

// Adds a detail to the scope that is already open and takes over its sender, ID and kind. With no
// scope open there is nobody to charge the lines to, so it does not enter itself and the thread's
// pointer stays null.
PeerLineScope::PeerLineScope(const char* detail) : m_Detail(detail), m_Outer(tPeerLineScope)
{
    if (m_Outer == nullptr)
        return;
    m_Manager = m_Outer->m_Manager;
    m_Sender = m_Outer->m_Sender;
    m_ID = m_Outer->m_ID;
    m_Kind = m_Outer->m_Kind;
    tPeerLineScope = this;
}

PeerLineScope::~PeerLineScope()
{
    // A null manager marks a detail scope that did not enter itself. It changed nothing when it
    // was created, so it must change nothing on the way out.
    if (m_Manager != nullptr)
        tPeerLineScope = m_Outer;
}

PeerLineScope* PeerLineScope::Current()
{
    return tPeerLineScope;
}

// A kind given to the scope wins over the line's own format. DispatchRPC and the kit's hook rely
// on this where the format says too little about what went wrong.
bool PeerLineScope::Admit(const char* format)
{
    return m_Manager->AdmitPeerLine(m_Sender, m_Kind != nullptr ? m_Kind : format, m_Detail, m_ID);
}

NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetManagerFromTableOrNull(kNetworkManager));
}

// Dereferences the table entry without a test, so it is for code that runs while the manager
// exists. Code that may run earlier or later takes GetNetworkManagerPtr and checks for null.
NetworkManager& GetNetworkManager()
{
    return *GetNetworkManagerPtr();
}

// Binds the names of script RPCs to the common entry point RPCReceive. It compares a version
// number first, so the call in each NetworkUpdate costs one comparison until the list of names
// changes; then the whole list is registered again.
void NetworkManager::RegisterPendingRPCNames()
{
    const int version = GetRemoteProcedureNamesVersion();
    if (version == m_RPCNamesVersion)
        return;
    for (const std::string& name : GetRemoteProcedureNames())
        m_Peer->RegisterRPC(name.c_str(), &RPCReceive);
    m_RPCNamesVersion = version;
}

// Reads the fields in the order in which WriteNetworkInstantiate writes them: group, GUID words,
// component index, position, rotation, count, view IDs. There are no field markers in the stream,
// so a change in one function needs the same change in the other. On false, out may be partly
// filled and must not be used.
bool ReadNetworkInstantiate(BitStream& stream, NetworkInstantiatePayload& out)
{
    out.viewIDs.clear();
    BitstreamPacker packer(stream, true);
    packer.Serialize(out.group);
    for (UInt32& word : out.guid.data)
        packer.Serialize(word);
    char component = 0;
    packer.Serialize(component);
    // The packer handles the byte as a char, which may be signed. The cast brings it back to
    // 0..255, so that 255, the value for the whole game object, does not become -1.
    out.componentIndex = static_cast<UInt8>(component);
    packer.Serialize(out.position, -1.0f);
    packer.Serialize(out.rotation, -1.0f);
    // Stays 0 unless the read succeeds, and the ReadOK test below comes before its first use. A
    // view ID takes at least 16 bits, so with 40 bits left at most 40 / 16 = 2 IDs can follow and
    // a count of 3 is refused.
    UInt32 count = 0;
    packer.Serialize(count);
    if (!packer.ReadOK())
        return false;
    // The count is the peer's: it sizes nothing before the bits are there.
    if (count > stream.GetNumberOfUnreadBits() / kMinViewIDBits)
    {
        out.viewIDs.resize(0);
        out.refusedCount = count;
        return false;
    }
    out.viewIDs.resize(count);
    for (NetworkViewID& id : out.viewIDs)
        packer.Serialize(id);
    return packer.ReadOK();
}

// Works on copies because Serialize takes its argument by reference: the same packer call fills
// the variable when reading. The order of the calls is the message format.
void WriteNetworkInstantiate(BitStream& stream, const NetworkInstantiatePayload& in)
{
    BitstreamPacker packer(stream, false);
    UInt32 group = in.group;
    packer.Serialize(group);
    GUID guid = in.guid;
    for (UInt32& word : guid.data)
        packer.Serialize(word);
    char component = static_cast<char>(in.componentIndex);
    packer.Serialize(component);
    Vector3f position = in.position;
    Quaternionf rotation = in.rotation;
    packer.Serialize(position, -1.0f);
    packer.Serialize(rotation, -1.0f);
    UInt32 count = static_cast<UInt32>(in.viewIDs.size());
    packer.Serialize(count);
    for (NetworkViewID id : in.viewIDs)
        packer.Serialize(id);
}

// ---- ViewIDAllocator ----

void ViewIDAllocator::Initialize(int batchSize, int minimumViewIDs, int serverPlayer, int ownPlayer)
{
    // Starts a new numbering: owners, own batches and free ranges all go, so view IDs from an
    // earlier session no longer belong to anyone. The server calls this with its own index for
    // both players, a client with the values from the server's answer.
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_Available.clear();
    m_BatchSize = batchSize;
    m_MinimumViewIDs = minimumViewIDs;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
    m_OutstandingRequests = 0;
}

// A batch's number is its position in m_BatchOwners, which is how FindOwner later looks up the
// player. Entries are not removed when a player leaves, so numbers keep rising until Initialize
// and old objects keep their owner's number.
UInt32 ViewIDAllocator::AllocateBatch(int player)
{
    m_BatchOwners.push_back(player);
    return static_cast<UInt32>(m_BatchOwners.size() - 1);
}

// Turns a batch number into a range of IDs, stored as first ID and count: batch 3 with a batch
// size of 50 adds the pair (150, 50), which covers the IDs 150 to 199.
void ViewIDAllocator::FeedAvailableBatch(UInt32 batch)
{
    m_OwnBatches.push_back(batch);
    m_Available.emplace_back(batch * static_cast<UInt32>(m_BatchSize), static_cast<UInt32>(m_BatchSize));
}

// Finds the owner by arithmetic alone, without looking at a view, so it also works for IDs whose
// object does not exist yet. Scene IDs count as the server's; -1 means that nobody was given the
// batch.
int ViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.IsSceneID())
        return m_ServerPlayer;
    if (m_BatchSize <= 0)
        return -1;
    // ID 173 with a batch size of 50 falls in batch 173 / 50 = 3. The test above keeps a size of 0
    // from dividing by zero.
    const UInt32 batch = viewID.GetIDNumber() / static_cast<UInt32>(m_BatchSize);
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    // With batches of its own this machine can tell just two cases apart: its own batches and the
    // rest. The rest, including those of a third player, is put down to the server, from which a
    // client receives everything.
    return std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end() ? m_OwnPlayer : m_ServerPlayer;
}

// ---- NetworkManager ----

NetworkManager::NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
    // Installed before the peer is created, so lines the kit writes from then on come out through
    // the manager's log functions.
    NetKit::SetLogHooks(&kKitLogHooks);
    m_Peer = NetKit::CreatePeer();
    m_Peer->RegisterRPC("__RPCNetworkInstantiate", &RPCNetworkInstantiate);
    m_Peer->RegisterRPC("__RPCReceiveViewIDBatch", &RPCReceiveViewIDBatch);
    m_Peer->RegisterRPC("__RPCRequestViewIDBatch", &RPCRequestViewIDBatch);
    m_Peer->RegisterRPC("__RPCNetworkDestroy", &RPCNetworkDestroy);
    RegisterPendingRPCNames();
    m_Peer->SetOccasionalPing(true);
    // No session yet: the server is player 0 and this machine has no index, hence -1.
    // InitializeServer and MsgClientInit set the real values.
    m_NetworkViewIDAllocator.Initialize(50, m_MinimumAllocatableViewIDs, 0, -1);
    ResetServiceAddresses();
    // Uses the normal way out of a session to give the session's fields their idle values, such as
    // player ID -1 and sending switched off, so that the two cannot drift apart.
    Disconnect(0, true);
}

// Puts the three addresses back to unresolved. The Resolve functions then look up the default host
// at the next use, which keeps name lookups out of startup.
void NetworkManager::ResetServiceAddresses()
{
    m_ProxyAddress = UnresolvedServiceAddress("proxy");
    m_FacilitatorID = UnresolvedServiceAddress("facilitator");
    m_ConnTesterAddress = UnresolvedServiceAddress("connectionTester");
}

NetworkManager::~NetworkManager()
{
    // Gives back the references QueuePing took for pings that did not get their turn.
    for (PingTime* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    // The ping thread is joined before the rest is torn down, so that it does not run on while the
    // manager goes away.
    m_PingThread.WaitForExit(true);
    m_ConnTester.reset();
    // The buffered calls own their streams through plain pointers, so clearing the list alone
    // would leak them.
    for (BufferedRPC& rpc : m_BufferedRPCs)
        delete rpc.stream;
    m_BufferedRPCs.clear();
    // The lists leave their views unlinked as they go.
    NetKit::DestroyPeer(m_Peer);
    m_Peer = nullptr;
}

IMPLEMENT_OBJECT_CLASS(NetworkManager)

void NetworkManager::Awake(int mode)
{
    Super::Awake(mode);
    m_PrefabToAsset.clear();
    // Builds the reverse map, from a prefab's instance ID to its GUID. It is derived data and is
    // rebuilt whole; if two GUIDs name the same prefab, the one visited last remains.
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset[prefab.GetInstanceID()] = guid;
}

// The one clock, in seconds, for the timeouts, the send rate and the log limiter. Times from it
// must not be mixed with NetKit::GetTimeMS(), which stamps outgoing RPCs in milliseconds.
double NetworkManager::Now() const
{
    return m_Clock != nullptr ? m_Clock() : TimeManagerRealtime();
}

// hasValue separates a message that carries the value 0 from one without an argument.
// MsgClientInit uses the second form for kConnectedToServer.
void NetworkManager::SendToAllScripts(const MessageIdentifier& message, int value, bool hasValue)
{
    MessageData data;
    if (hasValue)
        data.SetData(value, kMessageDataInt);
    SendMessageToActiveGameObjects(message, data);
}

// True means that the peer is listening. Trouble with the facilitator or the proxy is logged but
// does not undo the start, since players can still connect directly; the proxy's own verdict
// arrives later in MsgProxyInitServer.
bool NetworkManager::InitializeServer(int connections, int port, const std::string& password)
{
    // A running session has to end through Disconnect first. Starting over it would leave the
    // players, buffered calls and view ID batches of the old game in place.
    if (m_PeerType != kDisconnected || connections < 0 || port < 0 || port > 65535)
    {
        NetworkErrorAnyLevel(nullptr, "Failed to initialize network interface. Is the listen port already in use?");
        return false;
    }
    if (!m_Peer->Startup(static_cast<unsigned short>(connections), 1, static_cast<unsigned short>(port), 0))
    {
        NetworkErrorAnyLevel(nullptr, "Failed to initialize network interface. Is the listen port already in use?");
        return false;
    }
    m_Peer->SetIncomingPassword(password.c_str(), static_cast<int>(password.size()));
    m_MaxConnections = connections;
    m_PeerType = kServer;
    // The server is player 0. MsgNewClient raises m_HighestPlayerID before using it, so the first
    // client becomes player 1.
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    // One bit per network group, all 32 open. NetworkUpdate tests these bits before it sends a
    // view's state.
    m_SendingEnabled = 0xFFFFFFFFu;
    m_NetworkViewIDAllocator.Initialize(50, m_MinimumAllocatableViewIDs, 0, 0);
    // Behind NAT a server keeps a connection to the facilitator, which
    // introduces clients to it.
    if (m_UseNat)
    {
        m_NatPunchthrough.Attach(m_Peer);
        ConnectToFacilitator();
    }
    if (m_UseProxy && ResolveProxyAddress())
    {
        if (!m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                             static_cast<int>(m_ProxyPassword.size()), kConnectAttempts, kConnectIntervalMs))
            NetworkErrorAnyLevel(nullptr, "Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
    }
    NetworkLogInfo(nullptr, "Running as server. Player ID is 0\n");
    // Sent once the role, player ID and allocator are in place, since the scripts that hear it may
    // start spawning objects at once.
    SendToAllScripts(kServerInitialized, 0);
    return true;
}

// Takes a reference of its own, so the caller may drop the ping while it waits. NetworkUpdate
// starts the queued pings one at a time in the order they came; a null ping is ignored.
void NetworkManager::QueuePing(PingTime* ping)
{
    if (ping == nullptr)
        return;
    ping->Retain();
    m_PingQueue.push_back(ping);
}

// Returns 0 when the attempt is under way, -2 when the proxy cannot be used and -3 for other
// failures. A 0 does not mean connected: the chain goes on with OnConnectionAccepted, which asks
// to be let in, and ends with MsgClientInit.
int NetworkManager::Connect(const std::string& host, int port, const std::string& password)
{
    SetUseNat(false);
    // The peer may already be running, for instance because ConnectAfterPing started it to send
    // its ping; starting it again is skipped then.
    if (!m_Peer->IsActive() && !m_Peer->Startup(2, 1, 0, 0))
    {
        NetworkErrorAnyLevel(nullptr, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    if (m_UseProxy)
    {
        // Behind the proxy this address is not connected to. It is kept in m_ServerAddress until
        // the proxy accepts, and OnConnectionAccepted then sends it along to say which server is
        // meant.
        SystemAddress server;
        server.binaryAddress = 0;
        if (!ResolveProxyAddress() || port < 0 || port > 65535 || !server.SetBinaryAddress(host.c_str()) ||
            !m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                             static_cast<int>(m_ProxyPassword.size()), kConnectAttempts, kConnectIntervalMs))
        {
            NetworkErrorAnyLevel(nullptr, "Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
            return -2;
        }
        NetworkLogInfo(nullptr, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
        server.port = static_cast<std::uint16_t>(port);
        m_ServerAddress = server;
        if (!password.empty())
            m_ServerPassword = password;
        m_AwaitingClientInit = true;
        // A negative time keeps the timeout in NetworkUpdate from running. The clock starts in
        // OnConnectionAccepted when the request goes out; until then the kit's own limit on
        // attempts applies.
        m_ClientInitSentTime = -1.0;
        return 0;
    }
    // The server's address is not stored on this path. OnConnectionAccepted takes it from the
    // packet that reports the connection, which gives the resolved address even when host is a
    // name.
    if (port < 0 || port > 65535 ||
        !m_Peer->Connect(host.c_str(), static_cast<unsigned short>(port), password.c_str(), static_cast<int>(password.size()),
                         kConnectAttempts, kConnectIntervalMs))
    {
        NetworkErrorAnyLevel(nullptr, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    m_AwaitingClientInit = true;
    m_ClientInitSentTime = -1.0;
    NetworkLogInfo(nullptr, "Running as client. No player ID set yet.");
    return 0;
}

// Sends a ping and connects once the target has answered. The return value 0 says just that the
// ping is out; after that either OnPong calls Connect, or NetworkUpdate gives up after 5 seconds
// and scripts get kFailedToConnect with -5.
int NetworkManager::ConnectAfterPing(const std::string& host, int port, const std::string& password)
{
    SetUseNat(false);
    SystemAddress target;
    if (port < 0 || port > 65535 || !target.SetBinaryAddress(host.c_str()) || (!m_Peer->IsActive() && !m_Peer->Startup(2, 1, 0, 0)))
    {
        NetworkErrorAnyLevel(nullptr, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    target.port = static_cast<std::uint16_t>(port);
    m_Peer->Ping(target.ToString(false).c_str(), target.port);
    // OnPong compares this with the pong's sender, so the port must already be part of target
    // here. The password is kept for the same later step, as Connect is called from there without
    // the user.
    m_PingConnectAddress = target;
    m_ServerPassword = password;
    m_PingConnectPending = true;
    m_PingConnectTime = Now();
    NetworkLogInfo(nullptr, "Pinging %s before connecting to it", target.ToString().c_str());
    return 0;
}

void NetworkManager::Disconnect(int blockMs, bool resetParams)
{
    // Scripts are told first, while the role, the player table and the peer are still there for
    // their handlers to use. The role check keeps them from hearing of a session that did not
    // exist.
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendToAllScripts(kDisconnectedFromServer, NetKit::ID_DISCONNECTION_NOTIFICATION);
    // The host's row leaves the master server while the peer can still say so.
    // Only a server registers: a client leaving its game keeps the host list
    // it may be browsing and the query peer that fetches it.
    MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    if (masterServer != nullptr && m_PeerType == kServer)
    {
        masterServer->UnregisterHost();
        masterServer->Disconnect();
    }
    // A negative wait would turn into a huge unsigned one, so it is raised to 0.
    m_Peer->Shutdown(static_cast<unsigned>(std::max(blockMs, 0)), 0, NetKit::LOW_PRIORITY);
    if (resetParams)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword(nullptr, 0);
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    // A game may have paused the queue, for instance while loading. Left paused, the next session
    // would receive no packets at all.
    m_MessageQueueRunning = true;
    m_SendingEnabled = 0;
    m_LevelPrefix = 0;
    for (BufferedRPC& rpc : m_BufferedRPCs)
        delete rpc.stream;
    m_BufferedRPCs.clear();
    m_ServerAddress = NetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    m_LastSendTime = -1.0;
    m_PingConnectPending = false;
    m_PingConnectAddress = NetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_AwaitingClientInit = false;
    m_ClientInitSentTime = -1.0;
    m_PeerLines.Clear();
    m_ConnectionsWithoutPlayers.clear();
    // The init indices start again from 0 in the next session, so the states the views keep under
    // them are cleared just below as well.
    m_UsedInitIndices = DynamicBitset();
    for (ListNode<NetworkView>& node : m_AllNetworkViews)
        node->ClearState();
}

void NetworkManager::OnPlayerQuit()
{
    InputManager* input = GetInputManagerPtr();
    // A quit notice without a real quit changes nothing here. Otherwise the manager returns to its
    // defaults after giving the disconnect up to 100 ms to go out.
    if (input == nullptr || !input->GetShouldQuit())
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    SetUseNat(false);
    m_MaxConnections = 0;
    m_PingThread.WaitForExit(true);
    m_UseProxy = false;
    m_ProxyPassword.clear();
    m_RelayPort = 0;
    ResetServiceAddresses();
    m_ConnTester.reset();
    m_ConnStatus = -1;
}

// Starting a test replaces one that is still running. The status becomes -2 when the tester's
// address cannot be resolved; otherwise it starts from the new tester's own status and
// NetworkUpdate refreshes it.
void NetworkManager::StartConnectionTest(bool natTypeTest)
{
    if (!ResolveConnectionTesterAddress())
    {
        m_ConnStatus = -2;
        return;
    }
    m_ConnTester = std::make_unique<ConnectionTester>(m_ConnTesterAddress, m_FacilitatorID,
                                        natTypeTest ? ConnectionTester::kNatTypeTest : ConnectionTester::kPublicAddressTest, Now());
    m_ConnStatus = m_ConnTester->GetStatus();
}

void NetworkManager::NetworkUpdate()
{
    // Comes before the first Receive, so that a call to a script RPC whose name has just been
    // added finds its handler in this same update.
    RegisterPendingRPCNames();
    // With the queue paused no packet is taken and they wait in the peer, while timeouts, pings,
    // the connection test and outgoing state below go on as usual.
    Packet* packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;

    if (m_PingConnectPending && Now() - m_PingConnectTime > kPingConnectTimeout)
    {
        m_PingConnectPending = false;
        NetworkError(nullptr, "Unable to connect internally to NAT target(s), no response.");
        SendToAllScripts(kFailedToConnect, -5);
    }

    // A time of 0 or more means that the request has been sent. Past the 10 seconds the connection
    // itself may be alive, so it is closed by hand here and then reported like a failed attempt.
    if (m_AwaitingClientInit && m_ClientInitSentTime >= 0.0 && Now() - m_ClientInitSentTime > kClientInitTimeout)
    {
        // Behind the proxy the open connection is the one to the proxy; m_ServerAddress still
        // names the game server at this stage, to which no connection exists.
        const SystemAddress server = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        NetworkErrorAnyLevel(nullptr, "The connection request to %s failed. Are you sure the server can be connected to?", server.ToString().c_str());
        m_AwaitingClientInit = false;
        m_ClientInitSentTime = -1.0;
        m_Peer->CloseConnection(server, true, 0, NetKit::LOW_PRIORITY);
        SendToAllScripts(kFailedToConnect, NetKit::ID_CONNECTION_ATTEMPT_FAILED);
    }
    LogLeftOutPeerLines();

    // One ping runs at a time on the single ping thread. The rest stay queued, and the next starts
    // in a later update, once the thread has finished.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        PingTime* ping = m_PingQueue.front();
        m_PingQueue.pop_front();
        // A finished run must be joined before the thread can run again.
        m_PingThread.WaitForExit(false);
        m_PingThread.SetPriority(Thread::kNormalPriority);
        m_PingThread.Run(&PingThread, ping);
    }

    // Port 0 stands for a peer that is not running. The tester is still updated then, so the
    // status moves on without a session.
    if (m_ConnTester != nullptr)
        m_ConnStatus = m_ConnTester->Update(Now(), m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0);

    if (m_PeerType == kServer)
        CloseConnectionsWithoutPlayers();

    bool endUpdate = false;
    while (packet != nullptr)
    {
        endUpdate = HandlePacket(*packet);
        // The packet is given back right after its handler, so a handler that needs bytes later
        // has to copy them; Message holds just a reference to the packet.
        m_Peer->DeallocatePacket(packet);
        packet = nullptr;
        // A handler may pause the queue through a script, or end the frame. Packets not taken yet
        // stay in the peer and are handled in a later update.
        if (endUpdate || !m_MessageQueueRunning)
            break;
        packet = m_Peer->Receive();
    }

    if (!m_Peer->IsActive() || endUpdate)
        return;

    const double now = Now();
    // At a rate of 15 the next state goes out once more than 1 / 15 = 0.067 seconds have passed
    // since the last. A rate of 0 or less switches state off and is tested first, before the
    // division. The start value -1 for the last time makes the first send come early.
    if (m_Sendrate > 0.0f && 1.0 / m_Sendrate + m_LastSendTime < now && !m_Players.empty())
    {
        const SystemAddress own = m_Peer->GetInternalID();
        for (ListNode<NetworkView>& node : m_Sources)
        {
            NetworkView& view = *node;
            // The mask with 31 keeps the shift inside the 32 bits, since shifting by 32 or more is
            // undefined.
            if ((m_SendingEnabled & (1u << (view.GetGroup() & 31))) == 0)
                continue;
            // A server sends the views on to everyone but their owner, who has the original. A
            // client sends just the views it owns, and only to the server, which spreads them.
            if (m_PeerType == kServer)
                view.SendToAllButOwner();
            else if (m_PeerType == kClient && view.GetOwnerAddress() == own)
                view.SendState(m_ServerAddress, false);
        }
        m_LastSendTime = now;
    }
    NetKit::Sleep(0);
}

// ---- The packet path ----
//
// Every packet goes through one gate (HandleMessage): the sender's lines
// pass the peer limiter, the kind is looked up in the one table below, the
// rules its row names are checked (who may send it, which role takes it),
// and a request for a player is held to the server's player limit and the
// sender's host's share; only then does the row's handler run. A message a
// player sent through the relay proxy comes through the same gate again,
// with its player as the sender, so relayed and direct players meet the same
// checks.

namespace
{
// What a kind of message must meet before its handler runs.
enum MessageRule : unsigned
{
    kFromAnyone = 0,
    // Taken by a server only.
    kServerOnly = 1u << 0,
    // From the proxy this server serves through.
    kFromProxy = 1u << 1,
    kFromMasterServer = 1u << 2,
    // NAT punch-through on, and from the facilitator.
    kFromFacilitator = 1u << 3,
    kNatOn = 1u << 4,
    // From the server a client connected to, while it waits to be let in.
    kFromAwaitedServer = 1u << 5,
    // A player behind the proxy may send it (inside 135).
    kRelayable = 1u << 6,
    // A request for a player: admitted within the player limit and the
    // host's share (AdmitPlayer).
    kAsksForPlayer = 1u << 7,
};
} // namespace

// One message on its way through HandleMessage, either a packet or the part of one that the proxy
// passed on. It refers to the packet and copies nothing, so it is valid only while HandlePacket
// runs.
struct NetworkManager::Message
{
    Packet& packet;
    // Who sent it: the packet's sender, or the player behind the proxy.
    SystemAddress sender;
    // Its identifier, behind a time stamp if there is one.
    int id = -1;
    // Where it begins in the packet (after the relay header when relayed),
    // and the byte after its identifier.
    std::size_t start = 0;
    // The four positions used are 1 for a plain message, 10 behind a time stamp, and 8 or 17 for
    // the same two inside a relayed packet.
    std::size_t body = 1;
    bool relayed = false;
    // Set by a handler after which the frame takes no more packets.
    bool endFrame = false;

    std::string From() const { return sender.ToString(); }
    // The message from its first byte, and from the byte after its identifier.
    BitStream Whole() const { return BitStream(packet.data() + start, packet.length() - start); }
    // The subtraction relies on HandleMessage having refused messages whose body would begin past
    // the end of the packet; without that test a short packet would give a huge length.
    BitStream Body() const { return BitStream(packet.data() + body, packet.length() - body); }
};

// One row of the table: an identifier, the rules that must hold and the code that runs. The
// handlers are lambdas without captures, which is what lets them be stored as plain function
// pointers.
struct NetworkManager::MessageKind
{
    int id;
    unsigned rules;
    void (*handle)(NetworkManager& manager, Message& message);
};

// Null means that the message is not known and HandleMessage logs it as unhandled. To add a
// message, give it a row with the rules it needs: a row for a player's message lacks nothing
// directly, but is refused through the proxy unless it has kRelayable.
const NetworkManager::MessageKind* NetworkManager::FindMessageKind(int id)
{
    typedef NetworkManager M;
    typedef Message& In;
    static const MessageKind kKinds[] = {
        { NetKit::ID_PING, kFromAnyone, [](M&, In) {} },
        { NetKit::ID_RPC, kRelayable, [](M& m, In in) { m.DispatchRPC(in); } },
        { NetKit::ID_CONNECTION_REQUEST_ACCEPTED, kFromAnyone, [](M& m, In in) { m.OnConnectionAccepted(in); } },
        { NetKit::ID_CONNECTION_ATTEMPT_FAILED, kFromAnyone, [](M& m, In in) { m.OnConnectionAttemptFailed(in); } },
        { NetKit::ID_NEW_INCOMING_CONNECTION, kFromAnyone, [](M& m, In in) { m.OnNewIncomingConnection(in); } },
        { NetKit::ID_NO_FREE_INCOMING_CONNECTIONS, kFromAnyone, [](M& m, In in) { m.OnConnectionRefused(in); } },
        { NetKit::ID_DISCONNECTION_NOTIFICATION, kRelayable, [](M& m, In in) { m.OnDisconnection(in); } },
        { NetKit::ID_CONNECTION_LOST, kFromAnyone, [](M& m, In in) { m.OnDisconnection(in); } },
        { NetKit::ID_RSA_PUBLIC_KEY_MISMATCH, kFromAnyone, [](M& m, In in) { m.OnConnectionRefused(in); } },
        { NetKit::ID_CONNECTION_BANNED, kFromAnyone, [](M& m, In in) { m.OnConnectionRefused(in); } },
        { NetKit::ID_INVALID_PASSWORD, kFromAnyone, [](M& m, In in) { m.OnConnectionRefused(in); } },
        { NetKit::ID_MODIFIED_PACKET, kFromAnyone,
          [](M&, In) { NetworkErrorAnyLevel(nullptr, "A packet has been tampered with in transit."); } },
        { NetKit::ID_PONG, kFromAnyone, [](M& m, In in) { m.OnPong(in); } },
        { ID_STATE_UPDATE, kRelayable, [](M& m, In in) { m.OnStateUpdate(in); } },
        { ID_STATE_INITIAL, kRelayable, [](M& m, In in) { m.OnStateUpdate(in); } },
        { ID_CLIENT_INIT, kFromAwaitedServer, [](M& m, In in) { m.MsgClientInit(in.Body(), in.packet); } },
        { ID_REMOVE_RPCS, kServerOnly | kRelayable,
          [](M& m, In in) {
              BitStream body = in.Body();
              m.MsgRemoveRPCs(body, in.sender);
          } },
        { ID_REQUEST_CLIENT_INIT, kServerOnly | kRelayable | kAsksForPlayer, [](M& m, In in) { m.OnRequestClientInit(in); } },
        { ID_PROXY_MESSAGE, kServerOnly | kFromProxy, [](M& m, In in) { m.OnProxyMessage(in); } },
        { ID_PROXY_INIT_SERVER, kServerOnly | kFromProxy, [](M& m, In in) { m.MsgProxyInitServer(in.packet); } },
        { NetKit::ID_DATABASE_QUERY_RESULT, kFromMasterServer, [](M&, In in) { GetMasterServerInterfacePtr()->ProcessPacket(in.packet); } },
        { NetKit::ID_DATABASE_UNKNOWN_TABLE, kFromMasterServer, [](M&, In in) { GetMasterServerInterfacePtr()->ProcessPacket(in.packet); } },
        { NetKit::ID_DATABASE_INCORRECT_PASSWORD, kFromMasterServer,
          [](M&, In in) { GetMasterServerInterfacePtr()->ProcessPacket(in.packet); } },
        { ID_MASTERSERVER_REGISTRATION_ID, kFromMasterServer, [](M&, In in) { GetMasterServerInterfacePtr()->ProcessPacket(in.packet); } },
        { ID_MASTERSERVER_MSG, kFromMasterServer, [](M&, In in) { GetMasterServerInterfacePtr()->ProcessPacket(in.packet); } },
        { ID_MASTERSERVER_REDIRECT, kFromMasterServer, [](M& m, In in) { m.MasterServerRedirect(in.packet); } },
        // The facilitator's answers come from the facilitator alone; the
        // punch-through client makes the other two itself.
        { NetKit::ID_NAT_TARGET_NOT_CONNECTED, kFromFacilitator, [](M& m, In in) { m.MsgNatResult(in.packet); } },
        { NetKit::ID_NAT_TARGET_CONNECTION_LOST, kFromFacilitator, [](M& m, In in) { m.MsgNatResult(in.packet); } },
        { NetKit::ID_NAT_PUNCHTHROUGH_FAILED, kNatOn, [](M& m, In in) { m.MsgNatResult(in.packet); } },
        { NetKit::ID_NAT_PUNCHTHROUGH_SUCCEEDED, kNatOn, [](M& m, In in) { m.MsgNatResult(in.packet); } },
        // One no plug-in took (the punch-through client takes those it
        // waits for). Anyone can send them from any address and port.
        { NetKit::ID_DATAGRAM, kFromAnyone,
          [](M&, In in) {
              NetworkError(nullptr, "Dropped a datagram from %s, which nothing here expects; more from there are dropped without a word",
                           in.From().c_str());
          } },
    };
    // By identifier, built once.
    static const std::array<const MessageKind*, 256> kByID = [] {
        // Starts out all null, so identifiers without a row are unknown. With two rows for one
        // identifier the later one would take the place of the earlier.
        std::array<const MessageKind*, 256> byID = {};
        for (const MessageKind& kind : kKinds)
            byID[static_cast<std::size_t>(kind.id)] = &kind;
        return byID;
    }();
    // The range test covers the -1 that PacketIdentifier gives for an empty packet.
    return id >= 0 && id < 256 ? kByID[static_cast<std::size_t>(id)] : nullptr;
}

bool NetworkManager::HandlePacket(Packet& packet)
{
    Message message = { packet, packet.systemAddress };
    message.id = PacketIdentifier(packet);
    // Every line a packet causes is the sender's (PeerLineScope).
    std::optional<PeerLineScope> scope;
    // Answers this process asked for get no scope, so their lines are written in full however busy
    // the limiter is. The optional lets the scope be opened on a condition and still last to the
    // end of the function.
    if (!IsAnswerToOwnRequest(packet))
        scope.emplace(*this, packet.systemAddress, message.id);
    // Has to come before the first byte is looked at below.
    if (packet.length() == 0)
    {
        NetworkError(nullptr, "Dropped an empty packet from %s", message.From().c_str());
        return false;
    }
    // Behind a time stamp (1 + 8 bytes) the message's identifier is byte 9;
    // a time stamp without it is an unhandled 27.
    if (packet.data()[0] == NetKit::ID_TIMESTAMP)
        message.body = 10;
    HandleMessage(message);
    return message.endFrame;
}

void NetworkManager::HandleMessage(Message& message)
{
    // A body may begin exactly at the end, as in a message that is nothing but its identifier. A
    // time stamp with nothing behind it is 9 bytes long while the body would begin at 10, so it
    // counts as unhandled.
    const MessageKind* kind = message.body > message.packet.length() ? nullptr : FindMessageKind(message.id);
    if (kind == nullptr || !MeetsRules(message, kind->rules))
    {
        if (message.relayed)
            NetworkError(nullptr, "Unhandled relayed message %d from %s", message.id, message.From().c_str());
        else
            NetworkError(nullptr, "Unhandled message %d from %s", message.id, message.From().c_str());
        return;
    }
    // Done after the rules, so that a request refused for its role or origin is not also measured
    // against the player limit.
    if ((kind->rules & kAsksForPlayer) != 0 && !AdmitPlayer(message))
        return;
    kind->handle(*this, message);
}

// All the rules of the row have to hold; each test below applies only if its bit is set. Being
// unresolved counts as not being the facilitator, because an address of 0 must not match a sender.
bool NetworkManager::MeetsRules(const Message& message, unsigned rules) const
{
    const SystemAddress& from = message.sender;
    if (message.relayed && (rules & kRelayable) == 0)
        return false;
    if ((rules & kServerOnly) != 0 && m_PeerType != kServer)
        return false;
    if ((rules & kFromProxy) != 0 && !FromProxy(from))
        return false;
    if ((rules & kFromMasterServer) != 0 && !FromMasterServer(from))
        return false;
    if ((rules & kFromFacilitator) != 0 && !(m_UseNat && m_FacilitatorID.binaryAddress != 0 && from == m_FacilitatorID))
        return false;
    if ((rules & kNatOn) != 0 && !m_UseNat)
        return false;
    // Only the server we connected to, and only once.
    if ((rules & kFromAwaitedServer) != 0 &&
        !(m_PeerType == kDisconnected && m_AwaitingClientInit && from == (m_UseProxy ? m_ProxyAddress : m_ServerAddress)))
        return false;
    return true;
}

bool NetworkManager::AdmitPlayer(const Message& message)
{
    // One player per connection: a connection that asks again would become
    // a player more each time, and stay as a ghost once it leaves.
    if (const PlayerTable* known = FindPlayerByAddress(message.sender))
    {
        NetworkError(nullptr, "Dropped a repeated initialization request from %s, which is player %d already", message.From().c_str(),
                     known->playerIndex);
        return false;
    }
    // Players behind the proxy share the limit with those connected
    // directly: the kit, which holds the connections to the limit, sees the
    // proxy's one connection for all of them.
    if (static_cast<int>(m_Players.size()) >= m_MaxConnections)
    {
        NetworkError(nullptr, "Refused a player from %s: the server has its %d players", message.From().c_str(), m_MaxConnections);
        return false;
    }
    // A host gets the share of players the kit gives it of connections,
    // through the proxy as directly, so one machine cannot take every place.
    const unsigned share = NetKit::GetPeerSettings().maximumConnectionsPerHost;
    unsigned atHost = 0;
    // Compares the address without the port, so several players behind one public address count
    // together. With a share of 4, a fifth request from that address is refused whatever port it
    // comes from.
    for (const PlayerTable& player : m_Players)
        atHost += player.playerAddress.binaryAddress == message.sender.binaryAddress;
    if (atHost >= share)
    {
        NetworkError(nullptr, "Refused a player from %s: its host has %u players, its share", message.From().c_str(), share);
        return false;
    }
    return true;
}

// Unwraps what the proxy passes on and sends it through HandleMessage with the player as its
// sender. The inner message cannot be another relayed one: the row for that identifier lacks
// kRelayable, so wrapping does not nest.
void NetworkManager::OnProxyMessage(Message& outer)
{
    // The inner message starts at byte 7, after the source address; a time
    // stamp there moves its identifier to byte 16.
    const Packet& packet = outer.packet;
    const std::size_t length = packet.length();
    // -1 marks a packet too short to hold an inner message. Both reads test the length first,
    // since the bytes come from the network.
    int inner = length > 7 ? packet.data()[7] : -1;
    if (inner == NetKit::ID_TIMESTAMP)
        inner = length > 16 ? packet.data()[16] : -1;
    SystemAddress source;
    BitStream in(packet.data(), length);
    in.IgnoreBits(8);
    if (inner < 0 || !in.Read(source))
    {
        NetworkError(nullptr, "Unhandled relayed message %d from %s", inner, outer.From().c_str());
        return;
    }
    m_ProxyAddress = packet.systemAddress;
    Message message = { outer.packet, source };
    message.id = inner;
    message.start = 7;
    // Without a time stamp the identifier is byte 7 and the body starts at 8. With one, byte 7 is
    // the time stamp's mark, bytes 8 to 15 hold the time, 16 is the identifier and the body starts
    // at 17.
    message.body = packet.data()[7] == NetKit::ID_TIMESTAMP ? 17 : 8;
    message.relayed = true;
    // What the proxy passes on is the relayed player's.
    const PeerLineScope scope(*this, source, inner);
    HandleMessage(message);
    // The loop in NetworkUpdate looks at the outer message alone, so a wish to end the frame has
    // to be carried over.
    outer.endFrame = message.endFrame;
}

void NetworkManager::DispatchRPC(const Message& message)
{
    // A server runs, relays, buffers and passes on a call in its sender's
    // name: only a player has one, and only on the path it was let in by
    // (a relayed player's calls come through the proxy, not from a direct
    // connection at its address). A connection that never became a player,
    // or was refused, would otherwise reach players through the server.
    if (m_PeerType == kServer && FindPlayerOnConnection(message.sender, message.relayed) == nullptr)
    {
        NetworkError(nullptr, "Dropped an RPC from %s, which is not a player%s", message.From().c_str(),
                     message.relayed ? " behind the proxy" : "");
        return;
    }
    // The kit's dispatch reads the call from its identifier on, as sent by
    // the player (behind the proxy: the packet less the relay header).
    Packet relayedRPC;
    // A direct packet already has the form the kit's dispatch expects and is passed on without a
    // copy. A relayed one is copied without its 7 header bytes and given the player's address, so
    // that the RPC functions see the player and not the proxy as the sender.
    if (message.relayed)
    {
        relayedRPC.systemAddress = message.sender;
        relayedRPC.guid = message.packet.guid;
        relayedRPC.bytes.assign(message.packet.data() + message.start, message.packet.data() + message.packet.length());
    }
    const Packet& rpc = message.relayed ? relayedRPC : message.packet;
    NetKit::Peer::RPCFault fault = NetKit::Peer::kRPCHandled;
    // Calls back into the functions registered in this file, such as RPCReceive or
    // RPCNetworkDestroy, before it returns. A non-null result is the text of what was wrong with
    // the packet.
    const char* error = m_Peer->HandleRPCPacket(rpc, &fault);
    if (error == nullptr)
        return;
    // The kit's text names the call: the kind of fault, not the name a peer
    // chose, is what the limiter counts.
    const PeerLineScope scope(*this, rpc.systemAddress, NetKit::ID_RPC,
                              fault == NetKit::Peer::kRPCUnregistered ? "a call of an unregistered RPC name" : "a malformed RPC packet");
    if (message.relayed)
        NetworkError(nullptr, "Error receiving proxy RPC: %s", error);
    else
        NetworkError(nullptr, "%s (from %s)", error, rpc.systemAddress.ToString().c_str());
}

// The same identifier reports each connection this process opened, so the address decides what was
// reached: master server, facilitator, proxy, or else the game server. The order matters, as the
// last part takes whatever is left for the server the client wanted to join.
void NetworkManager::OnConnectionAccepted(Message& message)
{
    const SystemAddress& from = message.sender;
    if (FromMasterServer(from))
    {
        GetMasterServerInterfacePtr()->ProcessPacket(message.packet);
        return;
    }
    if (from == m_FacilitatorID && m_FacilitatorID.binaryAddress != 0)
    {
        NetworkLogInfo(nullptr, "Connected to facilitator at %s\n", message.From().c_str());
        m_NatPunchthrough.SetFacilitator(from);
        // A client came here in order to reach a server, so the next step is to ask for the punch
        // through; MsgNatResult gets the outcome. A server has no such step: it keeps the
        // connection so that the facilitator can introduce clients to it.
        if (m_UseNat && m_PeerType != kServer)
        {
            NetworkLogInfo(nullptr, "Doing NAT punch through to %s using %s\n", m_ServerGUID.ToString().c_str(), message.From().c_str());
            if (!m_NatPunchthrough.OpenNAT(m_ServerGUID, from))
                NetworkErrorAnyLevel(nullptr, "Failed to ask NAT facilitator %s for a punch through", message.From().c_str());
        }
        return;
    }
    if (m_PeerType == kServer && !m_UseProxy && m_ProxyAddress.binaryAddress != 0 && from == m_ProxyAddress)
    {
        NetworkErrorAnyLevel(nullptr, "Connected to proxy server but proxy support not enabled.");
        message.endFrame = true;
        return;
    }
    // The proxy has to be asked for its relay service before clients can reach this server through
    // it. Its answer comes back as ID_PROXY_INIT_SERVER and ends in MsgProxyInitServer.
    if (m_PeerType == kServer && FromProxy(from))
    {
        m_BitStream.Reset();
        m_BitStream.Write(static_cast<std::uint8_t>(ID_PROXY_INIT_SERVER));
        WriteInt32(m_BitStream, 1);
        if (!m_Peer->Send(m_BitStream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, from, false))
            NetworkErrorAnyLevel(nullptr, "Failed to send server init to proxy server.");
        else
            NetworkLogInfo(nullptr, "Sending init req. to proxy server at %s", message.From().c_str());
        return;
    }
    if (m_PeerType == kServer)
    {
        NetworkError(nullptr, "Unhandled message %d from %s", message.id, message.From().c_str());
        return;
    }
    // A client reached the server, or the proxy that relays to it.
    m_BitStream.Reset();
    const bool throughProxy = m_UseProxy && FromProxy(from);
    if (throughProxy)
    {
        m_BitStream.Write(static_cast<std::uint8_t>(ID_PROXY_INIT_CLIENT));
        WriteInt32(m_BitStream, 1);
        m_BitStream.Write(m_ServerAddress);
        // The flag tells the reader whether a length and the bytes follow. The password goes
        // inside the message because the connection itself was opened with the proxy's password
        // and not with the game server's.
        m_BitStream.WriteBit(!m_ServerPassword.empty());
        if (!m_ServerPassword.empty())
        {
            WriteUInt32(m_BitStream, static_cast<UInt32>(m_ServerPassword.size()));
            m_BitStream.WriteBytes(m_ServerPassword.data(), m_ServerPassword.size());
        }
        m_BitStream.WriteBit(m_UseNat);
        WriteInt32(m_BitStream, 1);
    }
    else
    {
        m_BitStream.Write(static_cast<std::uint8_t>(ID_REQUEST_CLIENT_INIT));
        m_BitStream.Write(static_cast<std::int32_t>(kProtocolVersion));
        // From now on this is the address whose answer is accepted: the kFromAwaitedServer rule
        // compares the sender of ID_CLIENT_INIT with it.
        m_ServerAddress = from;
    }
    if (!m_Peer->Send(m_BitStream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, from, false))
        NetworkErrorAnyLevel(nullptr, "Failed to send client init to server.");
    // Starts the 10 second wait in NetworkUpdate. It is set even if the send failed, so the player
    // still gets a failure message in the end instead of waiting on.
    m_ClientInitSentTime = Now();
    if (throughProxy)
        NetworkLogInfo(nullptr, "Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
    NetworkLogInfo(nullptr, "Connected to %s\n", message.From().c_str());
}

void NetworkManager::OnConnectionAttemptFailed(Message& message)
{
    if (m_PeerType == kServer && FromMasterServer(message.sender))
    {
        NetworkErrorAnyLevel(nullptr, "The connection request to master server at %s failed. Are you sure it can be connected to?",
                             message.From().c_str());
        // The request the flags stand for will get no answer on this connection. Clearing them
        // lets a later registration or query start afresh.
        GetMasterServerInterfacePtr()->ResetPendingFlags();
        SendToAllScripts(kFailedToConnectToMasterServer, NetKit::ID_CONNECTION_ATTEMPT_FAILED);
        return;
    }
    NetworkErrorAnyLevel(nullptr, "The connection request to %s failed. Are you sure the server can be connected to?", message.From().c_str());
    m_AwaitingClientInit = false;
    SendToAllScripts(kFailedToConnect, NetKit::ID_CONNECTION_ATTEMPT_FAILED);
}

void NetworkManager::OnNewIncomingConnection(Message& message)
{
    // The tester server reaching us is the public-address test's success.
    if (m_ConnTesterAddress.binaryAddress != 0 && message.sender == m_ConnTesterAddress)
    {
        if (m_ConnTester != nullptr)
        {
            m_ConnStatus = 2;
            m_ConnTester->ReportTestSucceeded();
        }
        // The tester's connection is not a player's. It is kept out of the list of connections
        // waiting for a player, and the frame ends here.
        message.endFrame = true;
        return;
    }
    if (m_PeerType != kServer)
    {
        m_Peer->CloseConnection(message.sender, true, 0, NetKit::LOW_PRIORITY);
        NetworkError(nullptr, "New incoming connection but not a server.");
        message.endFrame = true;
        return;
    }
    NetworkLogInfo(nullptr, "New connection established (%s)", message.From().c_str());
    // The entry goes away when the peer becomes a player in MsgNewClient or disconnects. Otherwise
    // CloseConnectionsWithoutPlayers closes the connection after kClientInitTimeout.
    m_ConnectionsWithoutPlayers.emplace_back(message.sender, Now());
}

void NetworkManager::OnConnectionRefused(Message& message)
{
    const char* text = "";
    switch (message.id)
    {
    case NetKit::ID_NO_FREE_INCOMING_CONNECTIONS:
        text = "The system we attempted to connect to is not accepting new connections.";
        break;
    case NetKit::ID_RSA_PUBLIC_KEY_MISMATCH:
        text = "We preset an RSA public key which does not match what the system we connected to is using.";
        break;
    case NetKit::ID_CONNECTION_BANNED:
        text = "We are banned from the system we attempted to connect to.";
        break;
    // The table sends four identifiers here and three have a case above, so this is the wrong
    // password. The text depends on who refused, because the proxy has a password separate from
    // the game's.
    default:
        if (FromProxy(message.sender))
            text = "The proxy server is using a password and has refused our connection because we did not set it correctly.";
        else
            text = "The remote system is using a password and has refused our connection because we did not set the correct password.";
        break;
    }
    NetworkErrorAnyLevel(nullptr, "%s", text);
    // A refused connection lets nobody in: no later answer is awaited.
    m_AwaitingClientInit = false;
    SendToAllScripts(kFailedToConnect, message.id);
}

void NetworkManager::OnDisconnection(Message& message)
{
    const SystemAddress& from = message.sender;
    // Done for each kind of sender, so that the limiter does not keep records for addresses that
    // are gone.
    m_PeerLines.Forget(from);
    // Tested before the rest because a relayed player's address is not one this peer is connected
    // to, and comparing it with the services below could match by accident.
    if (message.relayed)
    {
        NetworkLogInfo(nullptr, "A proxied client has disconnected from this server. Player ID %d, IP %s", GetPlayerIndex(from),
                       message.From().c_str());
        ClientConnectionDisconnected(from, true);
        return;
    }
    ForgetConnectionWithoutPlayer(from);
    if (FromMasterServer(from))
    {
        NetworkLogInfo(nullptr, "Lost connection to master server, reconnecting and resending host info");
        MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
        // The answers the flags wait for were lost with the connection. They are cleared first, so
        // that SendHostUpdate does not start out believing that a request is still under way.
        masterServer->ResetPendingFlags();
        masterServer->SendHostUpdate();
        return;
    }
    // Connections closed on purpose after a move to another master server or facilitator, and the
    // tester's, end here in silence. Without this a server would go on to report a lost client
    // that was never in its table.
    if ((m_PeerType == kServer && (from == m_OldMasterServerID || from == m_OldFacilitatorID)) ||
        (m_ConnTesterAddress.binaryAddress != 0 && from == m_ConnTesterAddress))
        return;
    if (m_PeerType == kServer && from == m_FacilitatorID && m_FacilitatorID.binaryAddress != 0)
    {
        const std::string host = m_FacilitatorID.ToString(false);
        if (m_Peer->Connect(host.c_str(), m_FacilitatorID.port, "", 0, kConnectAttempts, kConnectIntervalMs))
            NetworkLogPlain(nullptr, "Connection lost to NAT facilitator, reconnecting.\n");
        else
        {
            NetworkErrorAnyLevel(nullptr, "Failed to reconnect to NAT facilitator at %s\n", message.From().c_str());
            message.endFrame = true;
        }
        return;
    }
    if (m_UseProxy && FromProxy(from))
    {
        NetworkLogFull(nullptr, "Lost connection to proxy server at %s", message.From().c_str());
        if (m_PeerType == kClient)
            ClientDisconnected(message.id);
        else if (m_PeerType == kServer)
        {
            // Every player it relayed left with it.
            std::vector<SystemAddress> relayed;
            // The addresses are collected first because ClientConnectionDisconnected erases from
            // m_Players and runs script handlers, either of which would break a walk over the
            // table.
            for (const PlayerTable& player : m_Players)
                if (player.relayed)
                    relayed.push_back(player.playerAddress);
            // A handler run for an earlier player may have removed this one already. Asking again
            // avoids the message about a client that was not in the list.
            for (const SystemAddress& address : relayed)
                if (FindPlayerOnConnection(address, true) != nullptr)
                    ClientConnectionDisconnected(address, true);
        }
        return;
    }
    if (m_PeerType == kServer)
    {
        NetworkLogInfo(nullptr, "A client has disconnected from this server. Player ID %d, IP %s", GetPlayerIndex(from),
                       message.From().c_str());
        ClientConnectionDisconnected(from, false);
    }
    else
    {
        NetworkLogPlain(nullptr, "The server has disconnected from the client. Most likely the server has shut down.");
        ClientDisconnected(message.id);
    }
}

void NetworkManager::OnPong(Message& message)
{
    NetworkLogPlain(nullptr, "Received pong from %s", message.From().c_str());
    // Only the host that was pinged: anyone can send a pong, and taking a
    // stranger's would connect the player to the stranger.
    if (!m_PingConnectPending || message.sender != m_PingConnectAddress)
        return;
    // Cleared before Connect, so that a second pong from the same host does not start a second
    // attempt. Connect logs its own failures.
    m_PingConnectPending = false;
    Connect(message.sender.ToString(false), message.sender.port, m_ServerPassword);
}

void NetworkManager::OnStateUpdate(Message& message)
{
    if (message.relayed)
        NetworkLogFull(nullptr, "State update from client %s, through proxy", message.From().c_str());
    // MsgStateUpdate reads from the shared stream and wants the message from its first byte, as
    // the time stamp and the identifier tell it how to read the rest.
    m_BitStream = message.Whole();
    MsgStateUpdate(message.sender);
}

void NetworkManager::OnRequestClientInit(Message& message)
{
    BitStream body = message.Body();
    if (message.relayed)
    {
        SInt32 version = 0;
        if (ReadInt32(body, version))
            NetworkLogFull(nullptr, "Proxy version %d", version);
        // The version was read for the log alone. MsgNewClient reads it again as its first field.
        body.ResetReadPointer();
    }
    MsgNewClient(body, message.sender, message.packet.guid, message.relayed);
}

// Finds the lowest free slot for a player's state in the views: with slots 0 and 2 in use it
// returns 1, with 0 to 2 in use the set grows and it returns 3. Unlike player indices these are
// used again, which keeps the sets in the views small.
int NetworkManager::AddPlayerInitIndex()
{
    int index = -1;
    for (std::size_t i = 0; i < m_UsedInitIndices.Size(); ++i)
        if (!m_UsedInitIndices.Test(i))
        {
            index = static_cast<int>(i);
            break;
        }
    if (index < 0)
    {
        index = static_cast<int>(m_UsedInitIndices.Size());
        m_UsedInitIndices.Resize(static_cast<std::size_t>(index) + 1);
    }
    m_UsedInitIndices.Set(static_cast<std::size_t>(index), true);
    for (ListNode<NetworkView>& node : m_AllNetworkViews)
    {
        // The slot may have belonged to a player who left. Its old marks must go, or the new
        // player would count as having received the initial state already; each view also starts
        // out in scope.
        node->SetInitState(index, false);
        node->SetScope(index, true);
    }
    return index;
}

bool NetworkManager::SendToPlayer(const PlayerTable& player, const BitStream& message, NetKit::PacketReliability reliability)
{
    return SendToPlayer(player.playerAddress, player.relayed, message, reliability);
}

bool NetworkManager::SendToPlayer(const SystemAddress& address, bool relayed, const BitStream& message, NetKit::PacketReliability reliability)
{
    if (!relayed)
        return m_Peer->Send(message, NetKit::HIGH_PRIORITY, reliability, 0, address, false);
    // The relayed form is the relay header with the player's address, followed by the message
    // unchanged. It goes to the proxy, which is the peer this server is connected to.
    BitStream relay;
    NetKit::WriteRelayHeader(relay, ID_PROXY_SERVER_MESSAGE, address);
    relay.Write(message);
    return m_Peer->Send(relay, NetKit::HIGH_PRIORITY, reliability, 0, m_ProxyAddress, false);
}

// Makes the sender a player. AdmitPlayer must have passed before, since nothing here looks at
// limits or at a player that is already known. The order is table, answer, buffered calls,
// scripts.
void NetworkManager::MsgNewClient(BitStream& in, const SystemAddress& address, const NetKit::NetworkGUID& guid, bool relayed)
{
    // Player indices keep rising through the session and are not used again. A late message or a
    // buffered call therefore cannot be taken for one of a newer player.
    const int playerIndex = ++m_HighestPlayerID;
    SInt32 version = 0;
    ReadInt32(in, version);
    NetworkLogFull(nullptr, "Network protocol version %d connected", version);

    ForgetConnectionWithoutPlayer(address);
    PlayerTable player;
    player.playerIndex = playerIndex;
    player.initIndex = AddPlayerInitIndex();
    player.playerAddress = address;
    player.relayed = relayed;
    player.guid = guid.ToString();
    m_Players.push_back(player);

    m_BitStream.Reset();
    if (relayed)
        NetworkLogInfo(nullptr, "Registering new proxied client %s", address.ToString().c_str());
    // MsgClientInit reads these fields in the same order: version, server's index, new player's
    // index, batch size, batch count, batch numbers.
    m_BitStream.Write(static_cast<std::uint8_t>(ID_CLIENT_INIT));
    WriteInt32(m_BitStream, kProtocolVersion);
    WriteInt32(m_BitStream, m_PlayerID);
    WriteInt32(m_BitStream, playerIndex);
    const int batchSize = m_NetworkViewIDAllocator.GetBatchSize();
    // Rounds up to whole batches: a minimum of 100 IDs in batches of 50 gives 99 / 50 + 1 = 2, and
    // 120 gives 119 / 50 + 1 = 3. Even a minimum of 0 yields one batch.
    const int count = (m_MinimumAllocatableViewIDs - 1) / batchSize + 1;
    WriteUInt32(m_BitStream, static_cast<UInt32>(batchSize));
    WriteUInt32(m_BitStream, static_cast<UInt32>(count));
    for (int i = 0; i < count; ++i)
        WriteUInt32(m_BitStream, m_NetworkViewIDAllocator.AllocateBatch(playerIndex));
    NetworkLogFull(nullptr, "Allocated %d batches of size %d for player %d", count, batchSize, playerIndex);
    if (SendToPlayer(player, m_BitStream, NetKit::RELIABLE_ORDERED))
        NetworkLogInfo(nullptr, "Sent initalization to player %d", playerIndex);
    else
        NetworkErrorAnyLevel(nullptr, "Failed to send initialization message to new client");

    // Sent after the answer, reliably and on the same ordered channel. The client thus knows its
    // player ID and has the server in its table before the first buffered call arrives; RPCReceive
    // would ignore a call from an unknown sender.
    SendBufferedRPCs(player);
    SendToAllScripts(kPlayerConnected, playerIndex);
}

// A true result also proves that the master server interface exists. The table rows with
// kFromMasterServer rely on this when they use the pointer without a test.
bool NetworkManager::FromMasterServer(const SystemAddress& address) const
{
    const MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    return masterServer != nullptr && masterServer->GetAddress().binaryAddress != 0 && address == masterServer->GetAddress();
}

bool NetworkManager::FromProxy(const SystemAddress& address) const
{
    // False while the proxy is switched off, even for its address. An address of 0 is unresolved
    // and must not match.
    return m_UseProxy && m_ProxyAddress.binaryAddress != 0 && address == m_ProxyAddress;
}

void NetworkManager::MsgProxyInitServer(Packet& packet)
{
    BitStream in(packet.data(), packet.length());
    in.IgnoreBits(8);
    SInt32 version = 0;
    std::uint16_t port = 0;
    if (!ReadInt32(in, version) || !in.Read(port))
    {
        NetworkError(nullptr, "Dropped a malformed relay service reply from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    NetworkLogFull(nullptr, "Proxy version %d", version);
    // Port 0 is the proxy's way of saying that it has none free. Scripts hear the outcome through
    // the same kServerInitialized message that InitializeServer sent with 0: -2 for a working
    // relay, -1 for none.
    if (port != 0)
    {
        m_RelayPort = port;
        NetworkLogFull(nullptr, "Successfully initialized relay service from proxy server. Using port %u.", static_cast<unsigned>(port));
        SendToAllScripts(kServerInitialized, -2);
    }
    else
    {
        NetworkLogFull(nullptr, "Failed to initialize relay service from proxy server. No available ports reported.");
        SendToAllScripts(kServerInitialized, -1);
    }
}

void NetworkManager::MasterServerRedirect(Packet& packet)
{
    MasterServerInterface* interface = GetMasterServerInterfacePtr();
    // Stores the address that is being left in m_OldMasterServerID. OnDisconnection needs it there
    // to pass over the end of that connection, which is closed next.
    if (!interface->TakeRedirect(packet, "host updates", m_OldMasterServerID))
        return;
    m_Peer->CloseConnection(m_OldMasterServerID, true, 0, NetKit::LOW_PRIORITY);
    // The new master server does not know this game yet, so the row is sent again at once.
    interface->SendHostUpdate();
}

void NetworkManager::ChangeFacilitator(const SystemAddress& facilitator)
{
    m_Peer->CloseConnection(m_FacilitatorID, true, 0, NetKit::LOW_PRIORITY);
    // Kept so that OnDisconnection can recognise the end of the old connection and does not try to
    // restore it.
    m_OldFacilitatorID = m_FacilitatorID;
    m_FacilitatorID = facilitator;
    m_NatPunchthrough.SetFacilitator(facilitator);
    if (m_OldFacilitatorID.binaryAddress != 0 && m_Peer->IsConnected(m_OldFacilitatorID))
    {
        const std::string host = m_FacilitatorID.ToString(false);
        if (!m_Peer->Connect(host.c_str(), m_FacilitatorID.port, "", 0, kConnectAttempts, kConnectIntervalMs))
            NetworkErrorAnyLevel(nullptr, "Internal problem connecting to new facilitator address");
    }
}

void NetworkManager::SetUseNat(bool useNat)
{
    // Attach and Detach run on a change alone, so callers such as Connect may set the value each
    // time.
    if (useNat == m_UseNat)
        return;
    m_UseNat = useNat;
    if (useNat)
        m_NatPunchthrough.Attach(m_Peer);
    else
        m_NatPunchthrough.Detach();
}

// True means that the attempt has started. The connection itself is reported to
// OnConnectionAccepted, where a client goes on to ask for its punch through.
bool NetworkManager::ConnectToFacilitator()
{
    if (!ResolveFacilitatorAddress())
        return false;
    m_NatPunchthrough.SetFacilitator(m_FacilitatorID);
    const std::string host = m_FacilitatorID.ToString(false);
    if (m_Peer->Connect(host.c_str(), m_FacilitatorID.port, "", 0, kConnectAttempts, kConnectIntervalMs))
        return true;
    NetworkErrorAnyLevel(nullptr, "Failed to connect to NAT facilitator at %s\n", m_FacilitatorID.ToString().c_str());
    return false;
}

// Starts the longest way into a game: connect to the facilitator, ask for a path to the server's
// GUID in OnConnectionAccepted, connect along that path in MsgNatResult, then ask to be let in as
// on a direct connection. Returns 0, or -2 without a facilitator, or -3 when the peer cannot
// start.
int NetworkManager::ConnectThroughNat(const NetKit::NetworkGUID& server, const std::string& password)
{
    if (!m_Peer->IsActive() && !m_Peer->Startup(2, 1, 0, 0))
    {
        NetworkErrorAnyLevel(nullptr, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    SetUseNat(true);
    // Both values are used in later frames: the GUID when the facilitator accepts the connection,
    // the password when the path to the server is open.
    m_ServerGUID = server;
    m_ServerPassword = password;
    if (!ConnectToFacilitator())
        return -2;
    m_AwaitingClientInit = true;
    m_ClientInitSentTime = -1.0;
    NetworkLogInfo(nullptr, "Running as client. No player ID set yet.");
    return 0;
}

// Takes the four outcomes of a punch through. Two come from the facilitator and carry the target's
// GUID; the other two say whether this side began the attempt. Just the side that began it has a
// player waiting, so just there a failure reaches scripts.
void NetworkManager::MsgNatResult(Packet& packet)
{
    const int id = packet.data()[0];
    BitStream in(packet.data(), packet.length());
    in.IgnoreBits(8);
    switch (id)
    {
    case NetKit::ID_NAT_TARGET_NOT_CONNECTED:
    case NetKit::ID_NAT_TARGET_CONNECTION_LOST:
    {
        NetKit::NetworkGUID target;
        if (!in.Read(target.g))
        {
            NetworkError(nullptr, "Dropped a malformed NAT message %d from %s", id, packet.systemAddress.ToString().c_str());
            return;
        }
        if (id == NetKit::ID_NAT_TARGET_NOT_CONNECTED)
            NetworkErrorAnyLevel(nullptr, "NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                               packet.systemAddress.ToString().c_str());
        else
            NetworkErrorAnyLevel(nullptr, "Connection to target %s lost\n", target.ToString().c_str());
        m_AwaitingClientInit = false;
        SendToAllScripts(kFailedToConnect, id);
        return;
    }
    case NetKit::ID_NAT_PUNCHTHROUGH_FAILED:
    {
        bool initiated = false;
        if (!in.Read(initiated))
        {
            NetworkError(nullptr, "Dropped a malformed NAT message %d from %s", id, packet.systemAddress.ToString().c_str());
            return;
        }
        // On the server's side a failed attempt is one client that could not get through. The
        // server runs on, so it logs the fact and sends no message.
        if (initiated)
        {
            NetworkErrorAnyLevel(nullptr, "Initiating NAT punchthrough attempt to target %s failed\n", packet.guid.ToString().c_str());
            m_AwaitingClientInit = false;
            SendToAllScripts(kFailedToConnect, id);
        }
        else
            NetworkErrorAnyLevel(nullptr, "Receiving NAT punchthrough attempt from target %s failed\n", packet.guid.ToString().c_str());
        return;
    }
    default:
    {
        // A whole byte here, while the failure case above reads a bool. The two messages are laid
        // out differently, so the reads cannot be shared.
        std::uint8_t initiated = 0;
        if (!in.Read(initiated))
        {
            NetworkError(nullptr, "Dropped a malformed NAT message %d from %s", id, packet.systemAddress.ToString().c_str());
            return;
        }
        const std::string from = packet.systemAddress.ToString();
        // The accepting side has nothing more to do: the other side opens the connection, which
        // then arrives as an ordinary incoming one.
        if (initiated != 1)
        {
            NetworkLogInfo(nullptr, "Successfully accepted NAT punchthrough connection from %s\n", from.c_str());
            return;
        }
        // A path that opens after the player gave up on connecting is not taken.
        if (!m_AwaitingClientInit)
            return;
        NetworkLogInfo(nullptr, "Successfully performed NAT punchthrough to %s\n", from.c_str());
        // Punching through may reveal a port other than the one the server listens on, so the
        // address of this packet is the one to use.
        m_ServerAddress = packet.systemAddress;
        const std::string host = packet.systemAddress.ToString(false);
        if (!m_Peer->Connect(host.c_str(), packet.systemAddress.port, m_ServerPassword.c_str(), static_cast<int>(m_ServerPassword.size()),
                             kConnectAttempts, kConnectIntervalMs))
            NetworkErrorAnyLevel(nullptr, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return;
    }
    }
}

bool NetworkManager::ResolveFacilitatorAddress()
{
    return ResolveServiceAddress(m_FacilitatorID, "facilitator",
                          "Cannot resolve facilitator address, make sure you are connected to the internet before attempting operations "
                          "which require access to the facilitator (like connection testing) or set the address to something "
                          "accessible to you.");
}

bool NetworkManager::ResolveConnectionTesterAddress()
{
    return ResolveServiceAddress(m_ConnTesterAddress, "connectionTester",
                          "Cannot resolve connection tester address, you must be connected to the internet before performing this or "
                          "set the address to something accessible to you.");
}

bool NetworkManager::ResolveProxyAddress()
{
    return ResolveServiceAddress(m_ProxyAddress, "proxy",
                          "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
}

void NetworkManager::MsgClientInit(BitStream in, const Packet& packet)
{
    SInt32 version = 0, serverID = 0, ownID = 0;
    UInt32 batchSize = 0, batchCount = 0;
    // Checked as a whole before anything is changed. The batch size is a divisor in FindOwner and
    // is cast to int, so 0 and values above 0x7FFFFFFF are refused. Each batch number takes 32
    // bits: with 64 bits left a count of 2 passes and 3 does not, which bounds the loop below.
    if (!ReadInt32(in, version) || !ReadInt32(in, serverID) || !ReadInt32(in, ownID) || !ReadUInt32(in, batchSize) ||
        !ReadUInt32(in, batchCount) || batchSize == 0 || batchSize > 0x7FFFFFFFu ||
        in.GetNumberOfUnreadBits() / 32 < batchCount)
    {
        NetworkError(nullptr, "Dropped a malformed client initialization from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    m_PlayerID = ownID;
    // Clears the allocator, so it has to come before the batches are fed.
    m_NetworkViewIDAllocator.Initialize(static_cast<int>(batchSize), m_MinimumAllocatableViewIDs, serverID, ownID);
    for (UInt32 i = 0; i < batchCount; ++i)
    {
        UInt32 batch = 0;
        ReadUInt32(in, batch);
        m_NetworkViewIDAllocator.FeedAvailableBatch(batch);
    }
    // On a client the server is entered as a player. MayReceiveGroup and GetPlayerIndex look the
    // sender up in the same table, so without this entry the server's own calls and state would be
    // ignored.
    PlayerTable server;
    server.playerIndex = serverID;
    server.initIndex = 0;
    server.playerAddress = packet.systemAddress;
    server.guid = packet.guid.ToString();
    m_Players.push_back(server);
    m_PeerType = kClient;
    // From here on packets come from the proxy's address. The checks that a message is from the
    // server compare with this field, and replies are sent to it.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    m_AwaitingClientInit = false;
    m_SendingEnabled = 0xFFFFFFFFu;
    // Sent when the role, the player ID and the view IDs are ready, so a handler can create
    // networked objects right away.
    SendToAllScripts(kConnectedToServer, 0, false);
    NetworkLogInfo(nullptr, "Set player ID to %d\n", ownID);
}

void NetworkManager::ClientConnectionDisconnected(const SystemAddress& address, bool relayed)
{
    // Every entry of that connection goes, in case the table ever held more
    // than one: an entry left behind is a player nobody can reach.
    bool found = false;
    for (;;)
    {
        auto it = std::find_if(m_Players.begin(), m_Players.end(),
                               [&](const PlayerTable& p) { return p.playerAddress == address && p.relayed == relayed && !p.isDisconnected; });
        if (it == m_Players.end())
            break;
        found = true;
        // Marked before scripts hear of it: calls they send in the handler skip this player, and a
        // nested disconnect of the same connection does not find the entry again.
        it->isDisconnected = true;
        // Copied out because the handler may change the table, after which the iterator is no
        // longer valid. The entry is searched for again by index below.
        const int index = it->playerIndex;
        const int initIndex = it->initIndex;
        SendToAllScripts(kPlayerDisconnected, index);
        // The size is tested because the handler may have ended the session: Disconnect replaces
        // the set with an empty one.
        if (initIndex >= 0 && static_cast<std::size_t>(initIndex) < m_UsedInitIndices.Size())
            m_UsedInitIndices.Set(static_cast<std::size_t>(initIndex), false);
        // The handlers may have changed the table.
        for (auto again = m_Players.begin(); again != m_Players.end(); ++again)
            if (again->playerIndex == index)
            {
                m_Players.erase(again);
                break;
            }
    }
    // A handler may have left entries marked but not erased.
    m_Players.erase(std::remove_if(m_Players.begin(), m_Players.end(),
                                   [&](const PlayerTable& p) { return p.playerAddress == address && p.relayed == relayed && p.isDisconnected; }),
                    m_Players.end());
    if (!found)
        NetworkErrorAnyLevel(nullptr, "A client which was not in the connected player list disconnected. ???");
}

bool NetworkManager::AdmitPeerLine(const SystemAddress& sender, const char* kind, const char* detail, int id)
{
    // A summary that has fallen due is written first, so that it stands before the line now asking
    // to be let in.
    LogLeftOutPeerLines();
    return m_PeerLines.Admit(sender, kind, id, Now(), detail);
}

void NetworkManager::LogLeftOutPeerLines()
{
    const int leftOut = m_PeerLines.TakeLeftOut(Now());
    if (leftOut == 0)
        return;
    // The summary is nobody's line: written outside any peer's scope.
    PeerLineScope* const scope = tPeerLineScope;
    // Besides leaving the summary unlimited, this stops a loop: with a scope set, NetworkError
    // would ask the limiter, which leads back to this function.
    tPeerLineScope = nullptr;
    NetworkError(nullptr, "Left out %d more lines about packets from peers (at most %d a second)", leftOut, PeerLogLimiter::kLinesPerSecond);
    tPeerLineScope = scope;
}

// Gives -1 for an empty packet. A time stamp's mark is followed by 8 bytes of time, so the real
// identifier is byte 9 and needs a packet of at least 10 bytes; a shorter one keeps the mark
// itself as its identifier.
int PacketIdentifier(const Packet& packet)
{
    if (packet.length() == 0)
        return -1;
    if (packet.data()[0] == NetKit::ID_TIMESTAMP && packet.length() >= 10)
        return packet.data()[9];
    return packet.data()[0];
}

namespace
{
// The kit raises these at the end of a connection attempt this process made.
bool IsOwnConnectionOutcome(int id)
{
    switch (id)
    {
    case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
    case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
    case NetKit::ID_NO_FREE_INCOMING_CONNECTIONS:
    case NetKit::ID_RSA_PUBLIC_KEY_MISMATCH:
    case NetKit::ID_CONNECTION_BANNED:
    case NetKit::ID_INVALID_PASSWORD:
    case NetKit::ID_MODIFIED_PACKET:
        return true;
    default:
        return false;
    }
}
} // namespace

bool NetworkManager::IsAnswerToOwnRequest(const Packet& packet) const
{
    // The kit raises these itself (a peer's copies never pass it): one for
    // each attempt this process made.
    if (packet.length() > 0 && IsOwnConnectionOutcome(packet.data()[0]))
        return true;
    // The master server answers the registration and queries this process
    // sends it: a service it chose, not a peer that reached it.
    if (FromMasterServer(packet.systemAddress))
        return true;
    // A pong counts as an answer only while a ping is open and from the host it was sent to.
    // Others are a stranger's and stay under the limiter.
    return packet.length() > 0 && packet.data()[0] == NetKit::ID_PONG && m_PingConnectPending &&
           packet.systemAddress == m_PingConnectAddress;
}

void NetworkManager::ForgetConnectionWithoutPlayer(const SystemAddress& address)
{
    // Removes each entry with the address, since the list may hold several connections from one
    // place.
    m_ConnectionsWithoutPlayers.erase(std::remove_if(m_ConnectionsWithoutPlayers.begin(), m_ConnectionsWithoutPlayers.end(),
                                                     [&](const auto& waiting) { return waiting.first == address; }),
                                      m_ConnectionsWithoutPlayers.end());
}

void NetworkManager::CloseConnectionsWithoutPlayers()
{
    // A connection only holds a slot: one that has not asked for a player
    // within the time a client gives its own initialization is closed, so
    // that connections nobody plays on cannot keep players out.
    const double now = Now();
    for (std::size_t i = 0; i < m_ConnectionsWithoutPlayers.size();)
    {
        // A copy and not a reference, because the entry is erased before the address is used for
        // the last time.
        const auto [address, since] = m_ConnectionsWithoutPlayers[i];
        if (now - since <= kClientInitTimeout)
        {
            ++i;
            continue;
        }
        // One close ends every connection at the address; the list is
        // walked again from its start.
        ForgetConnectionWithoutPlayer(address);
        // The erasure may have moved entries that were already passed. Each restart follows the
        // removal of at least one entry, so the walk comes to an end.
        i = 0;
        // A second connection from a player's address rides with the player
        // (the kit's deliberate second connection): closing the address
        // would close the player's too.
        // A relayed player at the same address and port is the proxy's
        // connection's, not this one's.
        if (FindPlayerOnConnection(address, false) != nullptr)
            continue;
        {
            // No packet is being handled here, so nothing else names the peer behind this line.
            // The inner block closes the scope before the limiter's records of the address are
            // dropped.
            const PeerLineScope scope(*this, address, NetKit::ID_NEW_INCOMING_CONNECTION);
            NetworkError(nullptr, "Closed the connection from %s, which asked for no player within %g seconds", address.ToString().c_str(),
                         kClientInitTimeout);
        }
        m_Peer->CloseConnection(address, true, 0, NetKit::LOW_PRIORITY);
        m_PeerLines.Forget(address);
    }
}

void NetworkManager::ClientDisconnected(int reason)
{
    // Scripts run while the role is still client and the table still holds the server. The peer
    // itself keeps running; shutting it down is left to Disconnect.
    SendToAllScripts(kDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_AwaitingClientInit = false;
    m_Players.clear();
}

void NetworkManager::MsgStateUpdate(const SystemAddress& sender)
{
    // Header and view checks; the view's state itself is read by the view.
    std::uint8_t id = 0;
    m_BitStream.Read(id);
    // Remains -1 when the sender put no time stamp in front, and the view gets that value as it
    // is.
    double timestamp = -1.0;
    if (id == NetKit::ID_TIMESTAMP)
    {
        UInt64 time = 0;
        ReadUInt64(m_BitStream, time);
        m_BitStream.Read(id);
        // The wire carries milliseconds and the view works in seconds: 2500 becomes 2.5.
        timestamp = static_cast<double>(time) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(m_BitStream))
    {
        NetworkError(nullptr, "Dropped a state update without a view ID from %s", sender.ToString().c_str());
        return;
    }
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        NetworkError(nullptr, "Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    // A sender who is not a player fails here too. So on a server the index looked up further down
    // is a real one, and the owner comparison cannot match on two values of -1.
    if (!MayReceiveGroup(sender, view->GetGroup()))
    {
        NetworkLogInfo(view, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                       viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    if (m_PeerType == kClient)
    {
        // An owner address other than 0 marks a view this client owns and moves itself. Taking
        // state for it would overwrite newer values with older ones.
        if (view->GetOwnerAddress().binaryAddress != 0)
        {
            NetworkError(view, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != m_ServerAddress)
        {
            NetworkError(view, "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                         sender.ToString().c_str());
            return;
        }
    }
    const int senderIndex = GetPlayerIndex(sender);
    // A player may only move what it owns: state for anyone else's view
    // (the server's included) would let any client take over any object.
    if (m_PeerType == kServer && m_NetworkViewIDAllocator.FindOwner(viewID) != senderIndex)
    {
        NetworkError(view, "Dropped a state update for view '%s' from %s, which does not own it", viewID.ToString().c_str(),
                     sender.ToString().c_str());
        return;
    }
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = senderIndex;
    info.viewID = viewID;
    // By now the stream stands right behind the view ID, which is where the view begins to read.
    // The identifier goes along because ordinary and initial state share this path.
    view->Unpack(m_BitStream, info, id);
}

// ---- Network instantiation ----

void NetworkManager::SetAssetToPrefab(const GUID& guid, Quarn::GameObject* prefab)
{
    // Keeps both directions in step, from GUID to prefab when receiving and from prefab to GUID
    // otherwise. A null prefab is entered under instance ID 0; MsgNetworkInstantiate tests for it.
    m_AssetToPrefab[guid] = prefab;
    m_PrefabToAsset[prefab != nullptr ? prefab->GetInstanceID() : 0] = guid;
}

// Builds a local copy of a prefab another machine has created. The copy is made without waking it,
// gets its view IDs, is woken, and then its scripts are told; this order lets their first code
// find the views under their final IDs. Returns null when nothing was created.
Object* NetworkManager::MsgNetworkInstantiate(BitStream& payload, const SystemAddress& sender, UInt64 timestamp)
{
    NetworkInstantiatePayload fields;
    if (!ReadNetworkInstantiate(payload, fields))
    {
        LogRefusedInstantiate(sender, fields);
        return nullptr;
    }
    const auto found = m_AssetToPrefab.find(fields.guid);
    if (found == m_AssetToPrefab.end())
    {
        NetworkError(nullptr, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    Quarn::GameObject* prefab = found->second;
    if (prefab == nullptr)
    {
        NetworkError(nullptr, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    // 255 means that the whole game object was asked for. Any other value picks one component by
    // position, and the number comes from the network, hence the bounds test.
    if (fields.componentIndex != 255)
    {
        if (fields.componentIndex >= prefab->GetComponentCount())
        {
            NetworkError(nullptr, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentPtrAtIndex(fields.componentIndex);
    }
    CloneMap cloneMap;
    Object* clone = InstantiateObjectNoAwake(source, fields.position, fields.rotation, cloneMap);
    if (clone == nullptr)
        return nullptr;
    // What comes back is of the kind that was passed in, so a cloned component has to be followed
    // to its game object before the transform can be found.
    Quarn::GameObject* cloneObject = clone->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic())
                                         ? static_cast<Quarn::GameObject*>(clone)
                                         : static_cast<Quarn::Component*>(clone)->GetGameObjectPtr();
    Transform* root = cloneObject != nullptr ? cloneObject->QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
        AssignViewIDs(*root, fields.viewIDs);
    AwakeClonedObjects(cloneMap);
    // Runs after waking because CallNetworkInstantiate skips scripts without an instance.
    if (root != nullptr)
        CallNetworkInstantiate(*root, sender, timestamp);
    return clone;
}

namespace
{
// Game object, then its components in order, then the children depth first;
// false once a visit asked to stop.
template<class Visit>
bool VisitHierarchy(Transform& transform, Visit& visit)
{
    // The order of this walk is part of the protocol: AssignViewIDs gives the n-th ID to the n-th
    // view it meets, so it must match the order in which the creating side listed them. Visiting
    // children before components, say, would pair the IDs with the wrong views.
    Quarn::GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return true;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (Quarn::Component* component = gameObject->GetComponentPtrAtIndex(i))
            if (!visit(*gameObject, *component))
                return false;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            if (!VisitHierarchy(*child, visit))
                return false;
    return true;
}
} // namespace

bool NetworkManager::AssignViewIDs(Transform& root, const std::vector<NetworkViewID>& viewIDs)
{
    std::size_t next = 0;
    bool missing = false;
    auto visit = [&](Quarn::GameObject&, Quarn::Component& component) {
        if (!component.IsDerivedFrom(NetworkView::GetClassIDStatic()))
            return true;
        // With 2 IDs for 3 views, the first two views get theirs and the third stops the walk. The
        // opposite case, more IDs than views, shows afterwards in next. In both cases the IDs
        // already set stay and the result is false.
        if (next >= viewIDs.size())
        {
            missing = true;
            return false;
        }
        static_cast<NetworkView&>(component).SetViewID(viewIDs[next++]);
        return true;
    };
    VisitHierarchy(root, visit);
    if (missing || next != viewIDs.size())
    {
        NetworkError(nullptr, "Network.Instantiate received non-matching number of view id's as contained in prefab");
        return false;
    }
    return true;
}

void NetworkManager::CallNetworkInstantiate(Transform& root, const SystemAddress& sender, UInt64 timestamp)
{
    auto visit = [&](Quarn::GameObject& gameObject, Quarn::Component& component) {
        // Returning true means go on. One component that does not qualify must not keep the
        // scripts behind it from being called.
        if (component.GetClassIDVirtual() != kMonoBehaviourClassID)
            return true;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (behaviour.GetScriptPtr() == nullptr)
        {
            NetworkError(&gameObject, "Network instantiated object, %s, has a missing script component attached", gameObject.GetName());
            return true;
        }
        if (behaviour.GetInstance() == nullptr)
            return true;
        if (MonoMethod* method = behaviour.GetMethod(kScriptNetworkInstantiate))
        {
            // The method gets no values from the wire, so an empty stream stands in for the
            // arguments. The sender and the time stamp are still passed, for the message
            // information.
            BitStream none;
            UnpackAndInvokeRPCMethod(behaviour, method, none, sender, NetworkViewID::GetUnassignedViewID(), timestamp, &behaviour);
        }
        return true;
    };
    VisitHierarchy(root, visit);
}

// ---- Lookups ----

int NetworkManager::GetPlayerIndex(const SystemAddress& address) const
{
    // Goes by address alone and takes the first match, direct or relayed. Where the path matters,
    // as when a server decides whether to run a call, FindPlayerOnConnection is the one to use.
    for (const PlayerTable& p : m_Players)
        if (p.playerAddress == address)
            return p.playerIndex;
    return -1;
}

PlayerTable* NetworkManager::FindPlayerByAddress(const SystemAddress& address)
{
    for (PlayerTable& p : m_Players)
        if (p.playerAddress == address)
            return &p;
    return nullptr;
}

const PlayerTable* NetworkManager::FindPlayerOnConnection(const SystemAddress& address, bool relayed) const
{
    // A relayed and a direct player can share an address and port, so the path has to match too.
    // Players marked as leaving no longer count.
    for (const PlayerTable& p : m_Players)
        if (p.playerAddress == address && p.relayed == relayed && !p.isDisconnected)
            return &p;
    return nullptr;
}

PlayerTable* NetworkManager::FindPlayerByIndex(int index)
{
    for (PlayerTable& p : m_Players)
        if (p.playerIndex == index)
            return &p;
    return nullptr;
}

bool NetworkManager::MayReceiveGroup(const SystemAddress& address, int group)
{
    const PlayerTable* p = FindPlayerByAddress(address);
    // The range is tested before the shift, because shifting by 32 or more is undefined and the
    // group may come from a peer. An unknown address may receive nothing.
    return p != nullptr && group >= 0 && group < 32 && (p->mayReceiveGroups & (1u << group)) != 0;
}

bool NetworkManager::MaySendGroup(const SystemAddress& address, int group)
{
    const PlayerTable* p = FindPlayerByAddress(address);
    if (p == nullptr)
    {
        NetworkLogInfo(nullptr, "NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
        return false;
    }
    // A separate mask from the one for receiving, so a player can be cut off from a group in one
    // direction and stay open in the other.
    return group >= 0 && group < 32 && (p->maySendGroups & (1u << group)) != 0;
}

namespace
{
// Raised on each change; the index in ViewIDToNetworkView is out of date as soon as its remembered
// version differs. It starts at 1, and m_ViewIndexBuilt covers the very first lookup.
unsigned gViewsVersion = 1;
}

void NetworkViewsChanged()
{
    // A file-level counter, so code that changes a view can call this without having a manager.
    ++gViewsVersion;
}

NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& viewID)
{
    // State messages name a view each: the index keeps a lookup from walking
    // every view. It answers what the walk below answers.
    if (!m_ViewIndexBuilt || m_ViewIndexVersion != gViewsVersion)
    {
        // The synchronized views go in first and emplace keeps an existing entry. If two views
        // share an ID, the index therefore gives the same one as the walk below.
        m_ViewIndex.clear();
        for (List<NetworkView>* list : { &m_Sources, &m_NonSyncSources })
            for (ListNode<NetworkView>& node : *list)
                m_ViewIndex.emplace(node->GetViewID(), node.GetData());
        m_ViewIndexVersion = gViewsVersion;
        m_ViewIndexBuilt = true;
    }
    const auto found = m_ViewIndex.find(viewID);
    // The view's current ID is compared again, since it may have changed after the index was
    // built. A stale entry then falls through to the walk instead of returning the wrong view.
    if (found != m_ViewIndex.end() && found->second->GetViewID() == viewID)
        return found->second;
    // A miss (or an ID read in place since) is searched the long way.
    for (ListNode<NetworkView>& node : m_Sources)
        if (node->GetViewID() == viewID)
            return node.GetData();
    for (ListNode<NetworkView>& node : m_NonSyncSources)
        if (node->GetViewID() == viewID)
            return node.GetData();
    NetworkError(nullptr, "View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
    return nullptr;
}

NetworkViewID NetworkManager::AllocateSceneViewID()
{
    // With scene IDs 4 and 9 in use the next is 10. With none it is 1, so 0 is not given out;
    // ValidateSceneViewID treats 0 as invalid.
    UInt32 highest = 0;
    for (ListNode<NetworkView>& node : m_AllNetworkViews)
        if (node->GetViewID().IsSceneID())
            highest = std::max(highest, node->GetViewID().GetIDNumber());
    return NetworkViewID::Scene(0, highest + 1);
}

NetworkViewID NetworkManager::ValidateSceneViewID(NetworkView* view, const NetworkViewID& viewID)
{
    // An ID stays as it is when it is a scene ID, is not 0 and is not held by another view. The
    // view itself is left out of the comparison, or it would collide with its own ID.
    bool valid = viewID.IsSceneID() && viewID.GetIDNumber() != 0;
    for (List<NetworkView>* list : { &m_Sources, &m_NonSyncSources })
        for (ListNode<NetworkView>& node : *list)
            if (valid && node.GetData() != view && node->GetViewID() == viewID)
                valid = false;
    if (valid)
        return viewID;
    NetworkLogPlain(nullptr, "Fixing invalid scene view ID %s", viewID.ToString().c_str());
    return AllocateSceneViewID();
}

void NetworkManager::AddNetworkView(ListNode<NetworkView>& node, bool synchronized)
{
    NetworkViewsChanged();
    // A node can be in one list at a time. Unlinking it first also makes this the way to move a
    // view between the synchronized and the other list.
    node.RemoveFromList();
    (synchronized ? m_Sources : m_NonSyncSources).push_back(node);
}

void NetworkManager::AddToAllViews(ListNode<NetworkView>& node)
{
    node.RemoveFromList();
    m_AllNetworkViews.push_back(node);
}

// ---- Remote procedure calls ----

void RPCReceive(NetKit::RPCParameters* parameters)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || parameters == nullptr)
        return;
    const char* name = parameters->functionName;
    const std::size_t bytes = (parameters->numberOfBitsOfData + 7) / 8;
    BitStream stream(parameters->input, bytes, parameters->numberOfBitsOfData);
    const std::string sender = parameters->sender.ToString();
    NetworkViewID viewID;
    // Three bits: the low two say where the call goes (1 or 2 to the other players, 3 to one
    // player) and bit 4 asks for it to be buffered.
    std::uint8_t mode = 0;
    if (!viewID.Read(stream) || !stream.ReadBits(&mode, 3))
    {
        NetworkError(nullptr, "Dropped RPC '%s' from %s: its view ID or mode could not be read", name, sender.c_str());
        return;
    }
    NetworkLogFull(nullptr, "Received RPC '%s'- mode %d - sender %s", name, mode & 3, sender.c_str());
    if ((mode & 3) == 3)
    {
        // In a call for one player this flag tells the two legs apart. Set, a player's index
        // follows and the server is to forward the call; clear, the call has arrived and runs
        // here.
        bool passOn = false;
        if (!stream.ReadBit(passOn))
        {
            NetworkError(nullptr, "Dropped RPC '%s' from %s: its target flag could not be read", name, sender.c_str());
            return;
        }
        if (passOn)
        {
            SInt32 target = -1;
            if (!ReadInt32(stream, target))
            {
                NetworkError(nullptr, "Dropped RPC '%s' from %s: its target player could not be read", name, sender.c_str());
                return;
            }
            // Only the server passes calls on; a client has nobody to pass them to.
            if (manager->GetPeerType() != kServer)
            {
                NetworkError(nullptr, "Dropped RPC '%s' from %s: only the server passes calls on", name, sender.c_str());
                return;
            }
            // The forwarded call is rebuilt: the same view ID and mode, the flag now clear, the
            // player index dropped, and the arguments copied as they are. With the flag left set,
            // the receiver would try to forward it again.
            BitStream out;
            viewID.Write(out);
            out.WriteBits(&mode, 3);
            out.Write0();
            out.WriteUnread(stream);
            manager->SendRPCToPlayer(name, out, target);
            return;
        }
    }
    NetworkView* view = manager->ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        NetworkError(nullptr, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name,
                     viewID.ToString().c_str());
        return;
    }
    if (!manager->MayReceiveGroup(parameters->sender, view->GetGroup()))
    {
        NetworkLogInfo(view, "RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    // A second stream over the complete payload, as the other players need the view ID and mode
    // too. The first one stands at the arguments, which is where the local call goes on reading.
    const BitStream payload(parameters->input, bytes, parameters->numberOfBitsOfData);
    // Relayed and buffered before the script runs here, since the script may destroy the view or
    // change the player table that the relay depends on.
    manager->RelayRPC(name, mode, viewID, static_cast<UInt32>(view->GetGroup()), parameters->remoteTimestamp, parameters->sender,
                      payload);
    if (Quarn::GameObject* gameObject = view->GetGameObjectPtr())
        InvokeRPCOnGameObject(*gameObject, name, stream, parameters->sender, viewID, parameters->remoteTimestamp, view);
}

void NetworkManager::RelayRPC(const char* name, int mode, const NetworkViewID& viewID, UInt32 group, UInt64 timestamp,
                              const SystemAddress& sender, const BitStream& payload)
{
    NetworkLogFull(nullptr, "Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, sender.ToString().c_str());
    if (m_PeerType != kServer)
        return;
    // Mode 6 has 6 & 3 = 2 and 6 & 4 = 4, so the call goes out and is buffered. Mode 4 is buffered
    // without going to anyone now, and mode 1 goes out without being kept.
    const int target = mode & 3;
    if (target == 1 || target == 2)
        SendRPCToPlayers(name, payload, sender, &timestamp, group);
    if ((mode & 4) != 0)
        AddRPCToBuffer(name, GetPlayerIndex(sender), viewID, group, payload);
}


void NetworkManager::SendRPCToPlayers(const char* name, const BitStream& payload, const SystemAddress& sender,
                                      const UInt64* timestamp, UInt32 group)
{
    // Guards the shift in the loop: a group outside the 32 bits of the masks reaches nobody.
    if (group >= 32)
        return;
    const std::uint64_t time = timestamp != nullptr ? *timestamp : 0;
    // A copy: sends do not change the table, but handlers of later Parts may.
    const std::vector<PlayerTable> players = m_Players;
    for (const PlayerTable& p : players)
    {
        // The sender has run the call already, players with the group closed are not to get it,
        // and those marked as leaving have no connection any more. A failed send is logged and the
        // others still get theirs.
        if (p.playerAddress == sender || (p.maySendGroups & (1u << group)) == 0 || p.isDisconnected)
            continue;
        if (!SendRPCToAddress(*m_Peer, name, payload, p, m_ProxyAddress, timestamp != nullptr ? &time : nullptr))
            NetworkError(nullptr, "Couldn't send RPC function '%s'\n", name);
    }
}

void NetworkManager::SendRPCToPlayer(const char* name, const BitStream& payload, int player)
{
    const PlayerTable* p = FindPlayerByIndex(player);
    if (p == nullptr)
    {
        NetworkError(nullptr, "Couldn't relay RPC call '%s' because the player %d is not connected", name, player);
        return;
    }
    // The call gets the server's present time, not the time stamp of the player who sent it.
    // SendRPCToPlayers in contrast passes the original stamp on.
    const std::uint64_t now = NetKit::GetTimeMS();
    if (!SendRPCToAddress(*m_Peer, name, payload, *p, m_ProxyAddress, &now))
        NetworkError(nullptr, "Couldn't relay RPC call '%s'", name);
}

void NetworkManager::AddRPCToBuffer(const char* name, int player, const NetworkViewID& viewID, UInt32 group,
                                    const BitStream& payload)
{
    BufferedRPC rpc;
    rpc.name = name;
    rpc.viewID = viewID;
    rpc.player = player;
    rpc.group = static_cast<UInt8>(group);
    // Whole bytes: the payload's bits rounded up.
    rpc.stream = new BitStream(payload.GetData(), payload.GetNumberOfBytesUsed());
    m_BufferedRPCs.push_back(rpc);
    NetworkLogInfo(nullptr, "Added RPC '%s' to buffer.", name);
}

void NetworkManager::SendBufferedRPCs(const PlayerTable& player)
{
    // The calls are replayed in the order they were buffered, so an object is created before later
    // calls to its view arrive. All carry the time of the replay, as the time of the original call
    // is not stored.
    const std::uint64_t now = NetKit::GetTimeMS();
    for (const BufferedRPC& rpc : m_BufferedRPCs)
        if (!SendRPCToAddress(*m_Peer, rpc.name.c_str(), *rpc.stream, player, m_ProxyAddress, &now))
            NetworkErrorAnyLevel(nullptr, "Couldn't send buffered RPCs to client");
}

// On a client this sends a request to the server, where MsgRemoveRPCs checks it and calls this
// function again. Elsewhere it deletes the matching entries. The player -1 and an unassigned view
// ID each match anything.
void NetworkManager::RemoveRPCs(int player, const NetworkViewID& viewID, UInt32 groupMask)
{
    if (m_PeerType == kClient)
    {
        m_BitStream.Reset();
        // Behind the proxy the command reaches the server relayed.
        if (m_UseProxy)
            m_BitStream.Write(static_cast<std::uint8_t>(ID_PROXY_CLIENT_MESSAGE));
        // MsgRemoveRPCs reads the fields behind this identifier in the order written here: player,
        // view ID, group mask.
        m_BitStream.Write(static_cast<std::uint8_t>(ID_REMOVE_RPCS));
        WriteInt32(m_BitStream, player);
        viewID.Write(m_BitStream);
        WriteUInt32(m_BitStream, groupMask);
        if (m_Peer->Send(m_BitStream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_ServerAddress, false))
            NetworkLogInfo(nullptr, "Sent remove RPCs player command to server");
        else
            NetworkError(nullptr, "Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto it = m_BufferedRPCs.begin(); it != m_BufferedRPCs.end();)
    {
        // Each bit of the mask is a group: a mask of 5 removes calls of the groups 0 and 2. All
        // three conditions have to hold for an entry to go.
        const bool groupMatches = it->group < 32 && (groupMask & (1u << it->group)) != 0;
        const bool viewMatches = viewID == it->viewID || viewID.IsUnassigned();
        const bool playerMatches = player == it->player || player == -1;
        if (groupMatches && viewMatches && playerMatches)
        {
            NetworkLogInfo(nullptr, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                           it->viewID.ToString().c_str(), it->player, static_cast<int>(it->group));
            delete it->stream;
            // erase returns the entry after the removed one, which is why the iterator is stepped
            // by hand in the other branch only.
            it = m_BufferedRPCs.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    NetworkLogInfo(nullptr, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::MsgRemoveRPCs(BitStream& in, const SystemAddress& sender)
{
    SInt32 player = 0;
    NetworkViewID viewID;
    UInt32 mask = 0;
    if (!ReadInt32(in, player) || !viewID.Read(in) || !ReadUInt32(in, mask))
    {
        NetworkError(nullptr, "Dropped a malformed remove RPCs command from %s", sender.ToString().c_str());
        return;
    }
    // A player removes its own buffered calls alone (-1 names itself):
    // anyone else's would let one player take away what every later
    // player is sent.
    const int own = GetPlayerIndex(sender);
    if (own < 0 || (player != -1 && player != own))
    {
        NetworkError(nullptr, "Dropped a remove RPCs command from %s for player %d's calls", sender.ToString().c_str(),
                     static_cast<int>(player));
        return;
    }
    // The sender's own index is passed even if it asked for -1. Inside RemoveRPCs a -1 matches
    // every player's calls, so handing it through would widen the request.
    RemoveRPCs(own, viewID, mask);
}
