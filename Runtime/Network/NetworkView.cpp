/*
 * Packs the state of one observed component into network messages and applies such messages on the
 * receiving side. SendState picks the recipients, then calls Pack once for those due an update and
 * once for those due their first state. Unpack does the reverse, and both go through
 * SerializeObserved, so values are written and read in one order. In delta mode each side keeps
 * the last state as a baseline, and the two must advance in step. The remaining code keeps the
 * view's ID, owner, scope and place in the manager's lists current.
 */
#include "Runtime/Network/NetworkView.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/PackMonoRPC.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

// Both list nodes carry a pointer back to this view, so they must be unlinked before it goes away.
NetworkView::NetworkView(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Node(this), m_AllNode(this)
{
    m_OwnerAddress.binaryAddress = 0;
    m_OwnerAddress.port = 0xFFFF;
}

NetworkView::~NetworkView()
{
    // Unlinking here keeps the manager's lists from reaching a destroyed view.
    NetworkViewsChanged();
    m_Node.RemoveFromList();
    m_AllNode.RemoveFromList();
}

IMPLEMENT_OBJECT_CLASS(NetworkView)

void NetworkView::SetDefaults()
{
    Super::SetDefaults();
    // An observed component that is already set is kept; the game object's own Transform is only
    // the fallback.
    if (m_Observed.IsNull() && GetGameObjectPtr() != nullptr)
        m_Observed = QueryComponent<Transform>();
}

void NetworkView::Awake(int mode)
{
    Super::Awake(mode);
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        // The view joins the list of all views whether or not it is active; AddToManager handles
        // the other list.
        manager->AddToAllViews(m_AllNode);
        if (GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive())
            SetupSceneViewID();
        // The level prefix goes only onto scene IDs that came from a file. It is applied after
        // SetupSceneViewID, which may have replaced the ID.
        if ((mode & kAwakeLoadedFromFile) != 0 && m_ViewID.IsSceneID())
            m_ViewID.SetLevelPrefix(static_cast<UInt32>(manager->GetLevelPrefix()));
    }
    // This comes last so that a prefab ends with a default ID, whatever the steps above gave it.
    if (IsPrefab())
        m_ViewID = NetworkViewID();
    NetworkViewsChanged();
}

void NetworkView::SetupSceneViewID()
{
    // A running game keeps the IDs its scenes were built with: every peer
    // must number its scene views alike.
    NetworkManager* manager = GetNetworkManagerPtr();
    if (IsWorldPlaying() || manager == nullptr)
        return;
    if (m_ViewID.IsUnassigned())
    {
        NetworkLogInfo(this, "Allocating scene view ID to new object");
        m_ViewID = manager->AllocateSceneViewID();
    }
    else
        m_ViewID = manager->ValidateSceneViewID(this, m_ViewID);
    NetworkViewsChanged();
}

void NetworkView::SetupSceneViewIDs(const std::vector<NetworkView*>& views)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // Each view is listed just before it is set up, so while the third is handled, the first two
    // are still listed with it.
    for (NetworkView* view : views)
    {
        manager->AddToAllViews(view->m_AllNode);
        view->AddToManager();
        view->SetupSceneViewID();
    }
    // Unlisting needs a loop of its own: done in the first one, it would hide the earlier views
    // while the later ones get their IDs.
    for (NetworkView* view : views)
    {
        view->m_Node.RemoveFromList();
        view->m_AllNode.RemoveFromList();
    }
    NetworkViewsChanged();
}

void NetworkView::AddToManager()
{
    // The flag tells the manager whether the view synchronises state, judged by the mode at the
    // time of this call.
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddNetworkView(m_Node, m_StateSynchronization != kNoStateSynch);
}

void NetworkView::RemoveFromManager()
{
    NetworkViewsChanged();
    // Only m_Node is unlinked. The view stays in the list of all views until it is destroyed or
    // SetupSceneViewIDs takes it out.
    m_Node.RemoveFromList();
}

// Besides storing the ID, this works out the owner's address, which SendToAllButOwner later uses
// as the one to leave out. It needs the manager for that; without one the ID still changes, but
// owner and scope stay as they were.
void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkLogFull(this, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
                   viewID.ToString().c_str());
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
    {
        // Three cases follow: our own ID gives our internal address, a server looks the owner up
        // in its player table, and any other peer stores address 0 because it doesn't look up the
        // owner.
        const int owner = manager->GetViewIDAllocator().FindOwner(viewID);
        if (owner == manager->GetPlayerID())
            m_OwnerAddress = manager->GetPeer()->GetInternalID();
        else if (manager->GetPeerType() == kServer)
        {
            const PlayerTable* player = manager->FindPlayerByIndex(owner);
            m_OwnerAddress = player != nullptr ? player->playerAddress : NetKit::UNASSIGNED_SYSTEM_ADDRESS;
        }
        else
            m_OwnerAddress.binaryAddress = 0;
        // The scope bits grow to cover every initial-state index in use, and the added ones start
        // in scope. With 2 bits and 5 indices in use, bits 2 to 4 are added as true while 0 and 1
        // keep their values.
        const std::size_t used = manager->GetUsedInitIndices().Size();
        if (m_Scope.Size() < used)
            m_Scope.Resize(used, true);
    }
    m_ViewID = viewID;
    NetworkViewsChanged();
}

bool NetworkView::GetScope(int index)
{
    if (index < 0)
        return false;
    if (static_cast<std::size_t>(index) < m_Scope.Size())
        return m_Scope.Test(static_cast<std::size_t>(index));
    // An index past the end has no bit yet. Asking about it records it as in scope, which is why
    // this getter can't be const.
    SetScope(index, true);
    return true;
}

void NetworkView::SetScope(int index, bool inScope)
{
    if (index < 0)
        return;
    const std::size_t i = static_cast<std::size_t>(index);
    if (i < m_Scope.Size())
    {
        m_Scope.Set(i, inScope);
        NetworkLogInfo(this, "Scope index %d is now %s scope for %s", index, inScope ? "in" : "out of", m_ViewID.ToString().c_str());
        return;
    }
    m_Scope.Resize(i + 1, false);
    m_Scope.Set(i, inScope);
    NetworkLogInfo(this, "New scope index %d is now %s scope for %s", index, inScope ? "in" : "out of", m_ViewID.ToString().c_str());
}

bool NetworkView::GetInitState(int index) const
{
    // An index without a bit counts as not sent, so a new player is due the initial state.
    return index >= 0 && static_cast<std::size_t>(index) < m_InitState.Size() && m_InitState.Test(static_cast<std::size_t>(index));
}

void NetworkView::SetInitState(int index, bool sent)
{
    if (index < 0)
        return;
    const std::size_t i = static_cast<std::size_t>(index);
    if (i < m_InitState.Size())
    {
        m_InitState.Set(i, sent);
        NetworkLogInfo(this, "Initial state being sent to index %d", index);
        return;
    }
    // A missing bit already reads as not sent, so there is nothing to store.
    if (!sent)
        return;
    // Indices skipped by the growth must read as not sent: going from 1 bit to index 3 adds 1 and
    // 2 as false, and those players still get their initial state.
    m_InitState.Resize(i + 1, false);
    m_InitState.Set(i, true);
}

void NetworkView::ClearState()
{
    // With the bits gone, GetInitState is false for each index, so the next SendState treats every
    // recipient as new.
    m_InitState = DynamicBitset();
    m_OwnerAddress.binaryAddress = 0;
}

namespace
{
// These deltas are handed to the packer with each value. The position delta also serves velocity,
// angular velocity and scale.
const float kNetViewPositionDelta = 0.00001f;
const float kNetViewRotationDelta = 0.0001f;
const float kNetViewAnimationDelta = 0.01f;
} // namespace

// Works in two stages: the loop over the players records a route for each recipient and whether it
// is new, then one packed message goes to all recipients due an update and another to all new
// ones. One baseline, m_LastSentState, serves all recipients. Updates must be packed before the
// initial state, because the latter moves the baseline to the current values; in the other order
// the update would find no change and the older recipients would miss it.
void NetworkView::SendState(const NetKit::SystemAddress& target, bool broadcast)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || manager->GetPeer() == nullptr || m_StateSynchronization == kNoStateSynch)
        return;
    const bool isClient = manager->GetPeerType() == kClient;
    // Where each player's state goes, taken before packing: the scripts
    // that pack it may change the table. Only the route is kept, not a
    // copy of the table (whose every entry holds a string to copy).
    struct Recipient
    {
        NetKit::SystemAddress address;
        bool relayed;
        bool initial;
    };
    // This refers to the live table, so it must not be used once packing has begun.
    const std::vector<PlayerTable>& players = manager->GetPlayers();
    std::vector<Recipient> recipients;
    recipients.reserve(players.size());
    bool anyUpdates = false;
    bool anyInitials = false;
    for (const PlayerTable& player : players)
    {
        // When broadcasting, target is the one address left out; otherwise it is the only one
        // served.
        const bool addressHolds = broadcast ? player.playerAddress != target : player.playerAddress == target;
        // The mask keeps the shift within 32 bits, so group 33 tests the same bit as group 1.
        const bool groupHolds = (player.maySendGroups & (1u << (m_Group & 31))) != 0;
        // A client skips the address and group tests and sends to each player in its table that is
        // in scope. GetScope stands last so that a player already ruled out gets no scope bit
        // added.
        if (!((addressHolds && groupHolds) || isClient) || !GetScope(player.initIndex))
            continue;
        // Read before SetInitState below changes the answer; the recipient's copy is what later
        // sorts it into one of the two sends.
        const bool initial = !GetInitState(player.initIndex);
        recipients.push_back(Recipient { player.playerAddress, player.relayed, initial });
        anyInitials |= initial;
        anyUpdates |= !initial;
        if (initial)
            SetInitState(player.initIndex, true);
    }
    // The view's ID only goes into the full log's lines.
    const bool logFull = IsNetworkLogFull();

    NetKit::BitStream stream;
    if (anyUpdates)
    {
        const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
        std::vector<UInt8> newState;
        newState.reserve(m_LastSentState.size());
        // Delta mode compares with the last sent state and collects the new one. Plain mode passes
        // no baseline, and Pack then returns true whenever the observed component could be
        // handled.
        const bool changed = delta ? Pack(stream, m_LastSentState.data(), static_cast<int>(m_LastSentState.size()), &newState, ID_STATE_UPDATE)
                                   : Pack(stream, nullptr, 0, nullptr, ID_STATE_UPDATE);
        if (changed)
        {
            // A delta builds on the message before it, so it must arrive and in order. A plain
            // update carries every value, so the next one makes good a lost one.
            const NetKit::PacketReliability reliability = delta ? NetKit::RELIABLE_ORDERED : NetKit::UNRELIABLE_SEQUENCED;
            for (const Recipient& player : recipients)
            {
                if (player.initial)
                    continue;
                if (manager->SendToPlayer(player.address, player.relayed, stream, reliability))
                {
                    if (player.relayed && logFull)
                        NetworkLogFull(this, "Sending state update relay message through proxy, destination is %s",
                                       player.address.ToString().c_str());
                }
                else
                    NetworkError(this, player.relayed ? "Failed to send relayed state update" : "Failed to send state update");
            }
            if (logFull)
                NetworkLogFull(this, "Sending generic state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                               m_ViewID.ToString().c_str());
            // The baseline moves only when an update went out. After an unchanged pass it stays,
            // so slow drift is still measured from the earlier state.
            if (delta)
                m_LastSentState.swap(newState);
        }
    }

    if (anyInitials)
    {
        // Against no baseline, so every value goes out; in delta mode the
        // values still become the baseline of later updates.
        std::vector<UInt8> newState;
        const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
        Pack(stream, nullptr, 0, delta ? &newState : nullptr, ID_STATE_INITIAL);
        for (const Recipient& player : recipients)
        {
            if (!player.initial)
                continue;
            // Reliable in both modes: the sent bit is already set, so later passes won't repeat
            // this message, and in delta mode the receiver ignores updates until it has arrived.
            if (manager->SendToPlayer(player.address, player.relayed, stream, NetKit::RELIABLE_ORDERED))
            {
                if (player.relayed && logFull)
                    NetworkLogFull(this, "Sending initial state relay message through proxy, destination is %s",
                                   player.address.ToString().c_str());
            }
            else
                NetworkError(this, player.relayed ? "Failed to send relayed initial update" : "Failed to send initial update");
        }
        if (logFull)
            NetworkLogFull(this, "Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                           m_ViewID.ToString().c_str());
        if (delta)
            m_LastSentState.swap(newState);
    }
}

// Lays out the message as an optional proxy byte, the timestamp marker and 64-bit time, the
// message ID, the view ID and then the values. A reader has to consume them in this same order.
bool NetworkView::Pack(NetKit::BitStream& stream, const UInt8* previousState, int previousSize, std::vector<UInt8>* newState,
                       int messageID)
{
    // SendState uses one stream for both of its messages, so the previous content has to go first.
    stream.Reset();
    NetworkManager* manager = GetNetworkManagerPtr();
    // The proxy byte has to lead the message, and only a client that uses a proxy adds it.
    if (manager != nullptr && manager->GetPeerType() == kClient && manager->GetUseProxy())
        stream.Write(static_cast<std::uint8_t>(ID_PROXY_CLIENT_MESSAGE));
    stream.Write(static_cast<std::uint8_t>(NetKit::ID_TIMESTAMP));
    WriteUInt64(stream, NetKit::GetTimeMS());
    stream.Write(static_cast<std::uint8_t>(messageID));
    m_ViewID.Write(stream);
    // The last argument selects the direction: false writes here, true reads in Unpack.
    BitstreamPacker packer(stream, newState, previousState, previousSize, false);
    NetworkMessageInfo info;
    info.timestamp = -1.0;
    info.sender = -1;
    info.viewID = m_ViewID;
    // On failure the stream already holds the header, so the result, not the stream's length,
    // tells whether there is state to send.
    if (!SerializeObserved(packer, info))
        return false;
    return newState == nullptr || packer.HasChanged();
}

// Mirrors Pack for the part after the view ID. In delta mode the values are decoded against the
// last received state and collected into newState, which becomes the baseline only after a
// complete read.
void NetworkView::Unpack(NetKit::BitStream& stream, const NetworkMessageInfo& info, int messageID)
{
    if (messageID == ID_STATE_INITIAL)
    {
        m_InitialStateReceived = true;
        // The sender packed the initial state against no baseline, so the receiver must decode it
        // against an empty one.
        m_LastReceivedState.clear();
    }
    else if (m_StateSynchronization == kReliableDeltaCompressed && !m_InitialStateReceived)
    {
        // Without the initial state there is no baseline, and a delta can't be turned back into
        // values.
        NetworkError(this, "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                     m_ViewID.ToString().c_str());
        return;
    }
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    std::vector<UInt8> newState;
    newState.reserve(m_LastReceivedState.size());
    BitstreamPacker packer(stream, delta ? &newState : nullptr, delta ? m_LastReceivedState.data() : nullptr,
                           delta ? static_cast<int>(m_LastReceivedState.size()) : 0, true);
    SerializeObserved(packer, info);
    if (!packer.ReadOK())
    {
        // A short message is dropped whole: the baseline stays what was
        // last received in full.
        NetworkError(this, "Dropped a truncated state update for view ID %s", m_ViewID.ToString().c_str());
        return;
    }
    NetworkLogFull(this, "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    if (delta)
        m_LastReceivedState.swap(newState);
}

// Picks the packing by the observed component's class; the packer decides whether values are read
// or written. True means that the class was handled, not that a value changed, which Pack asks the
// packer separately.
bool NetworkView::SerializeObserved(BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    Object* observed = m_Observed;
    if (observed == nullptr)
    {
        if (packer.IsReading())
            NetworkLogInfo(this, "Receiving state for an object whose network view exists but the observed object no longer exists");
        return false;
    }
    if (observed->IsDerivedFrom(Rigidbody::GetClassIDStatic()))
    {
        SerializeRigidbodyState(static_cast<Rigidbody&>(*observed), packer);
        return true;
    }
    if (observed->IsDerivedFrom(Transform::GetClassIDStatic()))
    {
        Transform* transform = static_cast<Transform*>(observed);
        if (packer.IsReading())
            DeserializeTransformState(*transform, packer);
        else
            SerializeTransformState(*transform, packer);
        return true;
    }
    if (observed->IsDerivedFrom(Animation::GetClassIDStatic()))
    {
        SerializeAnimationState(static_cast<Animation&>(*observed), packer);
        return true;
    }
    // Scripts are matched by exact class ID, unlike the derived-class tests above.
    if (observed->GetClassIDVirtual() == kMonoBehaviourClassID)
    {
        SerializeMonoState(static_cast<MonoBehaviour&>(*observed), packer, info);
        return true;
    }
    if (packer.IsReading())
        NetworkError(this, "Network View synchronization error. Received packet but the observed class is not supported as a synchronization type");
    else
        NetworkError(this, "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                     observed->GetClassName().c_str());
    return false;
}

// The locals start with the body's current values and Serialize replaces them when reading. The
// body is touched only after all four have been read, so a short message can't leave it half
// updated. The order of the calls is the wire order.
bool SerializeRigidbodyState(Rigidbody& body, BitstreamPacker& packer)
{
    Vector3f position = body.GetPosition();
    Quaternionf rotation = body.GetRotation();
    Vector3f velocity = body.GetVelocity();
    Vector3f angularVelocity = body.GetAngularVelocity();
    packer.Serialize(position, kNetViewPositionDelta);
    packer.Serialize(rotation, kNetViewRotationDelta);
    packer.Serialize(velocity, kNetViewPositionDelta);
    packer.Serialize(angularVelocity, kNetViewPositionDelta);
    if (packer.IsReading() && packer.ReadOK())
    {
        body.SetPosition(position);
        body.SetRotation(rotation);
        body.SetVelocity(velocity);
        body.SetAngularVelocity(angularVelocity);
    }
    return packer.HasChanged();
}

// Its Serialize calls must keep the same order and deltas as those in DeserializeTransformState,
// which reads what this writes.
bool SerializeTransformState(Transform& transform, BitstreamPacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kNetViewPositionDelta);
    packer.Serialize(rotation, kNetViewRotationDelta);
    packer.Serialize(scale, kNetViewPositionDelta);
    return packer.HasChanged();
}

bool DeserializeTransformState(Transform& transform, BitstreamPacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kNetViewPositionDelta);
    packer.Serialize(rotation, kNetViewRotationDelta);
    packer.Serialize(scale, kNetViewPositionDelta);
    // Position, rotation and scale are set together, and only if all three were read.
    if (packer.ReadOK())
        transform.SetLocalTRS(position, rotation, scale);
    return packer.HasChanged();
}

bool SerializeAnimationState(Animation& animation, BitstreamPacker& packer)
{
    // The states are built before they are counted, as the loop relies on that count.
    animation.BuildAnimationStates();
    const int count = animation.GetStateCount();
    // Neither a count nor a name is sent, so values are matched by position alone: two states give
    // six values. Both peers need the same states in the same order.
    for (int i = 0; i < count; ++i)
    {
        AnimationState* state = animation.GetStateAtIndex(i);
        if (state == nullptr)
            continue;
        bool enabled = state->IsEnabled();
        float weight = state->GetWeight();
        // The time is narrowed to float, the type sent on the wire.
        float time = static_cast<float>(state->GetTime());
        packer.Serialize(enabled);
        packer.Serialize(weight, kNetViewAnimationDelta);
        packer.Serialize(time, kNetViewAnimationDelta);
        if (packer.IsReading() && packer.ReadOK())
        {
            state->SetEnabled(enabled);
            state->SetWeight(weight);
            state->SetTime(time);
        }
    }
    return packer.HasChanged();
}

// Wraps the packer in a managed stream object for the length of one script call. The script itself
// chooses which values to read or write, so both peers' scripts must agree on their order.
bool SerializeMonoState(MonoBehaviour& behaviour, BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    Quarn::GameObject* gameObject = behaviour.GetGameObjectPtr();
    MonoMethod* method = behaviour.GetMethod(kScriptSerializeNetworkView);
    MonoObject* instance = behaviour.GetInstance();
    MonoManager* mono = GetMonoManagerPtr();
    MonoClass* streamClass = mono != nullptr ? mono->GetCommonClasses().bitStream : nullptr;
    // Leaving here keeps the packer untouched, so no script values are read or written.
    if (gameObject == nullptr || !gameObject->IsActive() || method == nullptr || instance == nullptr || streamClass == nullptr)
        return packer.HasChanged();
    MonoClassField* pointerField = mono_class_get_field_from_name(streamClass, "m_Ptr");
    if (pointerField == nullptr)
        return packer.HasChanged();
    MonoObject* stream = mono_object_new(mono_domain_get(), streamClass);
    // Mono takes the address of the value to store, hence the pointer to a pointer.
    void* pointer = &packer;
    mono_field_set_value(stream, pointerField, &pointer);
    // The script gets a copy, so whatever it does to the message info can't reach the caller's
    // const one.
    NetworkMessageInfo sent = info;
    void* args[2] = { stream, &sent };
    // Taken before the call, since the script may destroy its own behaviour and the ID is still
    // needed for logging.
    const int instanceID = behaviour.GetInstanceID();
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, instance, args, &exception);
    // An exception is logged and goes no further. Values packed before it was thrown stay in the
    // stream.
    if (exception != nullptr)
        LogScriptException(exception, instanceID);
    // A script may keep the stream; it must not reach the packer once the
    // call is over.
    void* none = nullptr;
    mono_field_set_value(stream, pointerField, &none);
    return packer.HasChanged();
}

void NetworkView::SendToAllButOwner()
{
    // With broadcast set, the address passed is the one skipped.
    SendState(m_OwnerAddress, true);
}
