#pragma once

// Behaviours (components that can be switched on and off) and the managers
// that update them.
//
// A behaviour is a member of its manager(s) exactly while it is enabled, its
// game object is active and it has been awoken. Each manager keeps, per integer
// key, the active behaviours in the order they joined; the player loop runs a
// manager once per frame (or per fixed step) and the manager calls the
// behaviours' update slot, lower keys first. Behaviours that join during an
// update wait in a pending list until the next update; any behaviour may leave
// at any time, also during an update, without another being skipped.
//
// Main thread only.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Utilities/LinkedList.h"

#include <cstdint>
#include <map>
#include <vector>

class Behaviour;

// Counts the changes to the managers' lists: every link or unlink of a
// behaviour node, whoever makes it. A walk order copied from a list at one
// count is still that list's order while the count stays.
inline std::uint64_t gBehaviourListChanges = 0;

// The link of a behaviour in one manager; a behaviour class embeds one per
// manager it can join, pointing back at the behaviour. It counts its own
// unlinks; the managers count the links they make.
class BehaviourListNode : public ListNode<Behaviour>
{
public:
    explicit BehaviourListNode(Behaviour* data = nullptr) : ListNode<Behaviour>(data) {}
    // The base unlinks the node after this.
    ~BehaviourListNode()
    {
        if (IsInList())
            ++gBehaviourListChanges;
    }
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        ++gBehaviourListChanges;
        ListNode<Behaviour>::RemoveFromList();
    }
};
typedef List<Behaviour> BehaviourList;

class Behaviour : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(Behaviour, Quarn::Component, 8)
public:
    Behaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_Enabled(true), m_IsAddedToManager(false) {}

    // Called by BehaviourManager and UpdateManager.
    virtual void Update() {}
    // Called by FixedBehaviourManager.
    virtual void FixedUpdate() {}
    // Called by LateBehaviourManager.
    virtual void LateUpdate() {}
    // Stores the flag and joins or leaves the managers as the game object's
    // state allows; an unchanged value does nothing.
    virtual void SetEnabled(bool enabled);
    // Joins the manager(s) the class needs (BaseBehaviourManager::AddBehaviour
    // with its own nodes). Called only while not a member.
    virtual void AddToManager() = 0;
    // Leaves them (BaseBehaviourManager::RemoveBehaviour). Called only while a member.
    virtual void RemoveFromManager() = 0;

    // Runs the component's awake, then joins when enabled on an active game object.
    void Awake(int mode) override;
    // Leaves the managers; the enabled flag stays.
    void Deactivate(DeactivateMode mode) override;

    // Where in its managed instance the behaviour's update slot reads first
    // (0 for the start), so that a manager's walk can fetch it ahead.
    int GetScriptReadOffset() const { return m_ScriptReadOffset; }

    // The slots a manager's walk calls, for their skip tests.
    enum WalkSlot
    {
        kUpdateSlot = 0,
        kFixedUpdateSlot = 1,
        kLateUpdateSlot = 2,
        kWalkSlotCount = 3,
    };
    // Whether the slot would return at once without doing anything, as a
    // byte of the managed instance tells (SetSkipTest). A walk then does not
    // call it: the call costs more than such a slot does.
    bool SkipsSlot(int slot) const
    {
        const std::int32_t offset = m_SkipOffsets[slot];
        if (offset < 0)
            return false;
        const unsigned char* instance = reinterpret_cast<const unsigned char*>(GetScriptObject());
        return instance != nullptr && (instance[offset] != 0) == m_SkipWhenSet[slot];
    }

    bool GetEnabled() const { return m_Enabled; }
    bool IsAddedToManager() const { return m_IsAddedToManager; }
    // Joins when active and enabled, leaves otherwise; nothing when that is
    // already the case. The flag is set before AddToManager / RemoveFromManager.
    void UpdateManagerState(bool active);

    // The component's fields, then "m_Enabled" (UInt8) aligned to 4.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The start-up callbacks: create and delete the four managers.
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~Behaviour() override = default;

    void SetScriptReadOffset(int offset) { m_ScriptReadOffset = offset; }
    // The slot is skipped while the byte at offset in the managed instance
    // is set (whenSet) or clear; a negative offset never skips. Only for a
    // slot whose call would then do nothing at all.
    void SetSkipTest(int slot, int offset, bool whenSet)
    {
        m_SkipOffsets[slot] = offset;
        m_SkipWhenSet[slot] = whenSet;
    }

private:
    bool m_Enabled;
    bool m_IsAddedToManager;
    bool m_SkipWhenSet[kWalkSlotCount] = {};
    std::int32_t m_ScriptReadOffset = 0;
    std::int32_t m_SkipOffsets[kWalkSlotCount] = { -1, -1, -1 };
};

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    UInt8 enabled = m_Enabled ? 1 : 0;
    transfer.Transfer(enabled, "m_Enabled", 0x101);
    if (transfer.IsReading())
        m_Enabled = enabled != 0;
    transfer.Align();
}

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;
    // Leaves every node still in a list unlinked; the behaviours are untouched.
    virtual ~BaseBehaviourManager() = default;

    // Integrates the pending behaviours, then calls every active behaviour's
    // slot, lower keys first and in joining order within a key.
    virtual void Update() = 0;

    // Appends node to the pending list of key (created on first use); it
    // becomes active at the next update. A linked node is unlinked first.
    void AddBehaviour(BehaviourListNode& node, int key);
    // Unlinks node from whatever list holds it; an unlinked node is left alone.
    void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }
    // Moves every key's pending behaviours, in order, to the back of its active list.
    void IntegrateLists();

    // How many behaviours are active (pending ones not counted), for tests and
    // statistics.
    std::size_t GetActiveCount() const;

protected:
    struct OrderEntry
    {
        ListNode<Behaviour>* node;
        Behaviour* behaviour;
    };

    struct KeyLists
    {
        BehaviourList active;
        BehaviourList pending;
        // The active list in its order, as at the count orderChanges (a
        // count that no list had means none).
        std::vector<OrderEntry> order;
        std::uint64_t orderChanges = ~std::uint64_t(0);
    };

    // A walk of one key's order that has not touched the lists yet.
    struct OrderWalk
    {
        KeyLists* lists;
        BehaviourList* walk;
        // The entries before this one have been called (or are being called).
        std::size_t next;
        bool left;
    };

    // The one walk of every manager, as on the lists: each node moves back
    // to the active list just before its behaviour's slot runs, so a
    // behaviour removed before its turn is never called and one removed
    // after it skips nobody. A walk on the lists during which nothing
    // changed is followed by a copy of the key's order; while no node is
    // linked or unlinked anywhere after that, the key's walk follows the
    // copy instead and leaves the nodes where they are (WalkInOrder).
    template<void (Behaviour::*Slot)(), int SkipSlot>
    void CommonUpdate()
    {
        IntegrateLists();
        ++m_WalkDepth;
        for (auto& [key, lists] : m_Lists)
        {
            if (lists.active.empty())
                continue;
            BehaviourList walk;
            const std::uint64_t changes = gBehaviourListChanges;
            const bool inOrder = lists.orderChanges == changes;
            if (inOrder)
                WalkInOrder<Slot, SkipSlot>(lists, walk);
            else
                walk.swap(lists.active);
            while (!walk.empty())
            {
                ListNode<Behaviour>& node = walk.front();
                lists.active.push_back(node);
                // The behaviours after this one are fetched while its slot
                // runs: a slot that returns at once is shorter than a cache
                // miss, so the next one's own fields are asked for one step
                // ahead of its managed instance, whose address they hold.
                // Only hints: the slot may remove either, and nothing after
                // it reads them.
                if (!walk.empty())
                {
                    const Behaviour& next = *walk.front().GetData();
                    PrefetchInstance(next);
                    if (const ListNode<Behaviour>* after = walk.front().GetNext(); after != &*walk.end())
                        PrefetchFields(*after->GetData());
                }
                (node.GetData()->*Slot)();
            }
            // The order is copied after a walk on the lists that nothing
            // changed: a key whose behaviours come and go every frame costs
            // no copy. A walk entered from a slot does not copy.
            if (!inOrder && m_WalkDepth == 1 && gBehaviourListChanges == changes)
                RefreshOrder(lists);
        }
        --m_WalkDepth;
    }

    // Calls the slots in the key's copied order while nothing changes; at a
    // change, the entries not called yet are left in walk and the others in
    // the active list, as the walk on the lists would have them.
    template<void (Behaviour::*Slot)(), int SkipSlot>
    void WalkInOrder(KeyLists& lists, BehaviourList& walk)
    {
        OrderWalk state{ &lists, &walk, 0, false };
        OrderWalk* const outer = m_OrderWalk;
        m_OrderWalk = &state;
        const std::uint64_t changes = lists.orderChanges;
        const OrderEntry* const entries = lists.order.data();
        const std::size_t count = lists.order.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            // A walk entered from a slot leaves this one (a change too),
            // and the order may then be another array.
            if (gBehaviourListChanges != changes)
            {
                if (!state.left)
                    LeaveOrderWalk(state);
                break;
            }
            // Behaviours ahead are fetched while this slot runs, their
            // instances from fields fetched steps earlier. Only hints.
            if (i + 2 < count)
                PrefetchInstance(*entries[i + 2].behaviour);
            if (i + 4 < count)
                PrefetchFields(*entries[i + 4].behaviour);
            state.next = i + 1;
            Behaviour* const behaviour = entries[i].behaviour;
            if (!behaviour->SkipsSlot(SkipSlot))
                (behaviour->*Slot)();
        }
        m_OrderWalk = outer;
    }

    // Copies the key's active list into its order, as at the current count.
    static void RefreshOrder(KeyLists& lists);
    // Puts the nodes of an order walk where the walk on the lists would have
    // them now: the ones called in the active list, the others in its walk.
    static void LeaveOrderWalk(OrderWalk& state);

    // The lines of a behaviour object that a walk's slot reads: its header
    // with the instance and the update fields after it.
    static void PrefetchFields(const Behaviour& behaviour)
    {
        const char* object = reinterpret_cast<const char*>(&behaviour);
        __builtin_prefetch(object);
        __builtin_prefetch(object + 64);
        __builtin_prefetch(object + 128);
        __builtin_prefetch(object + 191);
    }

    static void PrefetchInstance(const Behaviour& behaviour)
    {
        if (const char* instance = reinterpret_cast<const char*>(behaviour.GetScriptObject()))
        {
            __builtin_prefetch(instance);
            __builtin_prefetch(instance + behaviour.GetScriptReadOffset());
        }
    }

    // Node-based: the lists of a key never move once created.
    std::map<int, KeyLists> m_Lists;
    // The order walk under way, or null.
    OrderWalk* m_OrderWalk = nullptr;
    // How many walks of this manager are under way (more than one when a
    // slot runs the manager's walk itself).
    int m_WalkDepth = 0;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::Update, Behaviour::kUpdateSlot>(); }
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::FixedUpdate, Behaviour::kFixedUpdateSlot>(); }
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::LateUpdate, Behaviour::kLateUpdateSlot>(); }
};

class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::Update, Behaviour::kUpdateSlot>(); }
};

// The process-wide managers, between Behaviour::InitializeClass and CleanupClass.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();

// The Camera (class 20) of the first game object tagged "MainCamera" whose
// camera is enabled, or null.
Behaviour* FindMainCamera();
