#pragma once

// The component that makes a game object known on the network: its view ID,
// the one observed component whose state it synchronises, its group and who
// owns it, and per player (by initial-state index) whether the player is in
// scope and has had the initial state.
//
// Main thread only.

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Utilities/DynamicBitset.h"
#include "Runtime/Utilities/LinkedList.h"

#include <vector>

class Animation;
class BitstreamPacker;
class MonoBehaviour;
class Rigidbody;
class Transform;
struct NetworkMessageInfo;

class NetworkView : public Behaviour
{
    DECLARE_OBJECT_CLASS(NetworkView, Behaviour, 148)
public:
    enum
    {
        kNoStateSynch = 0,
        kReliableDeltaCompressed = 1,
        kUnreliableBruteForce = 2,
    };

    NetworkView(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetDefaults() override;
    void Awake(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Outside play only (the data tool): an unassigned ID gets the next scene
    // ID, any other is kept when it is a valid scene ID no other view has.
    void SetupSceneViewID();
    // The data tool's pass over one level's views, in their order: each is
    // listed with the manager as an awake view is, then set up; all are
    // unlisted after. Outside play, with the manager in its slot.
    static void SetupSceneViewIDs(const std::vector<NetworkView*>& views);

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& viewID);
    const NetKit::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    int GetGroup() const { return m_Group; }
    void SetGroup(int group) { m_Group = group; }
    int GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int mode) { m_StateSynchronization = mode; }
    PPtr<Quarn::Component> GetObserved() const { return m_Observed; }
    void SetObserved(Quarn::Component* observed) { m_Observed = observed; }

    // Per initial-state index: in scope (a scope beyond the bits is
    // added, in scope) and initial state sent.
    bool GetScope(int index);
    void SetScope(int index, bool inScope);
    bool GetInitState(int index) const;
    void SetInitState(int index, bool sent);
    // On disconnect: initial-state bits gone, owner address 0.
    void ClearState();

    // The state send pass: updates (127) to recipients that had their
    // initial state, the initial state (128) to the others.
    void SendState(const NetKit::SystemAddress& target, bool broadcast);
    void SendToAllButOwner();

    // Writes a whole state message (header and the observed component's
    // values) into stream; true when any value changed (always for plain
    // packing). newState null: plain packing.
    bool Pack(NetKit::BitStream& stream, const UInt8* previousState, int previousSize, std::vector<UInt8>* newState, int messageID);
    // Reads the observed component's values from stream, which stands past
    // the view ID of a state message.
    void Unpack(NetKit::BitStream& stream, const NetworkMessageInfo& info, int messageID);

    const std::vector<UInt8>& GetLastSentState() const { return m_LastSentState; }
    const std::vector<UInt8>& GetLastReceivedState() const { return m_LastReceivedState; }

protected:
    ~NetworkView() override;

private:
    // Packs or unpacks by the observed component's class; false (and logged)
    // when the class has no packing or nothing is observed.
    bool SerializeObserved(BitstreamPacker& packer, const NetworkMessageInfo& info);

    NetworkViewID m_ViewID;
    PPtr<Quarn::Component> m_Observed;
    NetKit::SystemAddress m_OwnerAddress;
    int m_Group = 0;
    int m_StateSynchronization = kReliableDeltaCompressed;
    std::vector<UInt8> m_LastSentState;
    std::vector<UInt8> m_LastReceivedState;
    DynamicBitset m_InitState;
    DynamicBitset m_Scope;
    bool m_InitialStateReceived = false;
    ListNode<NetworkView> m_Node;
    ListNode<NetworkView> m_AllNode;
};

// The built-in packing of observed components, in the order the values go
// on the wire. Each returns the packer's has-changed flag.
bool SerializeRigidbodyState(Rigidbody& body, BitstreamPacker& packer);
bool SerializeTransformState(Transform& transform, BitstreamPacker& packer);
bool DeserializeTransformState(Transform& transform, BitstreamPacker& packer);
bool SerializeAnimationState(Animation& animation, BitstreamPacker& packer);
// A script's own packing: its "OnSerializeNetworkView" gets a managed stream
// pointing at packer for the call and info (sending: timestamp -1, sender -1).
// Nothing runs on an inactive game object or without the method.
bool SerializeMonoState(MonoBehaviour& behaviour, BitstreamPacker& packer, const NetworkMessageInfo& info);

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID");
}
