#include "Runtime/Network/NetworkView.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/NetworkManager.h"

NetworkView::NetworkView(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Node(this), m_AllNode(this)
{
    m_OwnerAddress.binaryAddress = 0;
    m_OwnerAddress.port = 0xFFFF;
}

NetworkView::~NetworkView()
{
    m_Node.RemoveFromList();
    m_AllNode.RemoveFromList();
}

IMPLEMENT_OBJECT_CLASS(NetworkView)

void NetworkView::InitializeClass()
{
    SetRemoteProcedureHook(&RegisterRPCHook);
}

void NetworkView::CleanupClass()
{
    SetRemoteProcedureHook(nullptr);
}

void NetworkView::SetDefaults()
{
    Super::SetDefaults();
    if (m_Observed.IsNull() && GetGameObjectPtr() != nullptr)
        m_Observed = QueryComponent<Transform>();
}

void NetworkView::Awake(int mode)
{
    Super::Awake(mode);
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        manager->AddToAllViews(m_AllNode);
        if ((mode & kAwakeLoadedFromFile) != 0 && m_ViewID.IsSceneID())
            m_ViewID.SetLevelPrefix(static_cast<UInt32>(manager->GetLevelPrefix()));
    }
    if (IsPrefab())
        m_ViewID = NetworkViewID();
}

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddNetworkView(m_Node, m_StateSynchronization != kNoStateSynch);
}

void NetworkView::RemoveFromManager()
{
    m_Node.RemoveFromList();
}

void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkLogFull(this, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
                   viewID.ToString().c_str());
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
    {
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
        const std::size_t used = manager->GetUsedInitIndices().Size();
        if (m_Scope.Size() < used)
            m_Scope.Resize(used, true);
    }
    m_ViewID = viewID;
}

bool NetworkView::GetScope(int index)
{
    if (index < 0)
        return false;
    if (static_cast<std::size_t>(index) < m_Scope.Size())
        return m_Scope.Test(static_cast<std::size_t>(index));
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
    if (!sent)
        return;
    m_InitState.Resize(i + 1, false);
    m_InitState.Set(i, true);
}

void NetworkView::ClearState()
{
    m_InitState = DynamicBitset();
    m_OwnerAddress.binaryAddress = 0;
}

void NetworkView::SendState(const NetKit::SystemAddress&, bool) {}

void NetworkView::SendToAllButOwner()
{
    SendState(m_OwnerAddress, true);
}
