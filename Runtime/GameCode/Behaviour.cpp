#include "Runtime/GameCode/Behaviour.h"

#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdlib>

namespace
{
BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;

const int kCameraClassID = 20;
} // namespace

// ---- Behaviour ----

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    UpdateManagerState(IsActive());
}

void Behaviour::Awake(int mode)
{
    Super::Awake(mode);
    UpdateManagerState(IsActive());
}

void Behaviour::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    UpdateManagerState(false);
}

void Behaviour::UpdateManagerState(bool active)
{
    const bool shouldBeAdded = active && m_Enabled;
    if (shouldBeAdded == m_IsAddedToManager)
        return;
    m_IsAddedToManager = shouldBeAdded;
    if (shouldBeAdded)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::InitializeClass()
{
    // A second start-up in one process (two fuzz entries replayed by one
    // test) keeps the managers that behaviours may have joined already.
    if (gBehaviourManager != nullptr)
        return;
    gBehaviourManager = new BehaviourManager();
    gFixedBehaviourManager = new FixedBehaviourManager();
    gLateBehaviourManager = new LateBehaviourManager();
    gUpdateManager = new UpdateManager();
}

void Behaviour::CleanupClass()
{
    delete gBehaviourManager;
    delete gFixedBehaviourManager;
    delete gLateBehaviourManager;
    delete gUpdateManager;
    gBehaviourManager = nullptr;
    gFixedBehaviourManager = nullptr;
    gLateBehaviourManager = nullptr;
    gUpdateManager = nullptr;
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Behaviour)

// ---- Managers ----

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int key)
{
    ++gBehaviourListChanges;
    m_Lists[key].pending.push_back(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    // From a slot: the walk under way must not take up what joins now, and
    // the copies the walks under way make are not whole.
    if (m_OrderWalk != nullptr && !m_OrderWalk->left)
        LeaveOrderWalk(*m_OrderWalk);
    if (m_WalkDepth > 0)
        ++gBehaviourListChanges;
    for (auto& [key, lists] : m_Lists)
    {
        if (!lists.pending.empty())
            ++gBehaviourListChanges;
        lists.active.splice(lists.active.end(), lists.pending);
        if (!lists.pending.empty())
        {
            // The splice always empties the pending list; only broken list code gets here.
            LogDebugMessage("listPair.second->empty()", 0, __FILE__, __LINE__, kAssert);
            std::abort();
        }
    }
}

void BaseBehaviourManager::RefreshOrder(KeyLists& lists)
{
    lists.order.clear();
    for (ListNode<Behaviour>& node : lists.active)
        lists.order.push_back(OrderEntry{ &node, node.GetData() });
    lists.orderChanges = gBehaviourListChanges;
}

// The active list has only lost entries since its order was copied (what
// joins goes to the pending lists, and integrating them leaves the walk
// first), so the entries called that are still listed come first in it.
void BaseBehaviourManager::LeaveOrderWalk(OrderWalk& state)
{
    state.left = true;
    ++gBehaviourListChanges;
    BehaviourList& active = state.lists->active;
    BehaviourList& walk = *state.walk;
    const std::vector<OrderEntry>& order = state.lists->order;
    walk.swap(active);
    std::size_t called = 0;
    while (!walk.empty())
    {
        ListNode<Behaviour>& node = walk.front();
        while (called < state.next && order[called].node != &node)
            ++called;
        if (called == state.next)
            break;
        active.push_back(node);
        ++called;
    }
}

std::size_t BaseBehaviourManager::GetActiveCount() const
{
    std::size_t count = 0;
    for (const auto& [key, lists] : m_Lists)
        count += lists.active.size();
    return count;
}

BehaviourManager& GetBehaviourManager()
{
    return *gBehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *gFixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *gLateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *gUpdateManager;
}

Behaviour* FindMainCamera()
{
    std::vector<Quarn::GameObject*> cameras;
    FindGameObjectsWithTag(kMainCameraTag, cameras);
    for (Quarn::GameObject* gameObject : cameras)
    {
        Behaviour* camera = static_cast<Behaviour*>(gameObject->QueryComponentByClassID(kCameraClassID));
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}
