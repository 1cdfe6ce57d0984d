/*
 * Queues GUI events and runs each of them over the listening behaviours. ProcessQueuedEvents sends
 * queued events front to back until one is used, while Repaint draws back to front with an event
 * made from the latest one. Both go through DoGUIEvent, which first gives behaviours without
 * layout their turn, then runs a layout pass over the others to learn their depths, sorts them and
 * sends the real event. Scripts may add or remove behaviours or start a nested pass during a turn,
 * so the running walks are chained through m_Walk and their pending turns kept up to date. The
 * copying of GUIEvent, which owns its command name, is here too.
 */
#include "Runtime/GUI/GUIManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
GUIManager* gGUIManager = nullptr;
// Counted across managers, so a new manager never repeats an old number.
int gPassSerial = 0;
// Borrowed, not owned: the hooks must outlive their use here. Null means no scripting, and the
// calls through it are skipped.
const GUIScriptHooks* gScriptHooks = nullptr;

// strdup allocates with malloc, so the copy must be released with free and not delete.
char* Duplicate(const char* text)
{
    return text ? strdup(text) : nullptr;
}
} // namespace

// Duplicates the command name; a plain member copy would leave two events freeing the same string.
GUIEvent::GUIEvent(const GUIEvent& other)
    : type(other.type)
    , mousePosition(other.mousePosition)
    , delta(other.delta)
    , button(other.button)
    , modifiers(other.modifiers)
    , pressure(other.pressure)
    , clickCount(other.clickCount)
    , character(other.character)
    , keyCode(other.keyCode)
    , commandName(Duplicate(other.commandName))
{
}

GUIEvent& GUIEvent::operator=(const GUIEvent& other)
{
    if (this != &other)
    {
        type = other.type;
        mousePosition = other.mousePosition;
        delta = other.delta;
        button = other.button;
        modifiers = other.modifiers;
        pressure = other.pressure;
        clickCount = other.clickCount;
        character = other.character;
        keyCode = other.keyCode;
        SetCommandName(other.commandName);
    }
    return *this;
}

GUIEvent::~GUIEvent()
{
    std::free(commandName);
}

void GUIEvent::SetCommandName(const char* name)
{
    // Copied before the old name is freed, since name may be this event's own command name.
    char* copy = Duplicate(name);
    std::free(commandName);
    commandName = copy;
}

void SetGUIScriptHooks(const GUIScriptHooks* hooks)
{
    gScriptHooks = hooks;
}

// ---- The manager ----

void GUIManager::QueueEvent(const GUIEvent& event)
{
    if (event.type == GUIEvent::kMouseMove)
    {
        // A move is only remembered, not queued: the next Repaint takes its mouse position from
        // here, and any number of moves costs no event pass.
        m_CurrentEvent = event;
        return;
    }
    if (event.type == GUIEvent::kIgnore)
        return;
    // Drags and other events do not count as input for this time.
    if (event.type == GUIEvent::kMouseDown || event.type == GUIEvent::kMouseUp || event.type == GUIEvent::kKeyDown)
    {
        if (TimeManager* time = GetTimeManagerPtr())
            m_LastInputEventTime = static_cast<float>(time->GetRealtime());
    }
    m_CurrentEvent = event;
    m_Queue.push_back(event);
}

void GUIManager::ProcessQueuedEvents()
{
    while (!m_Queue.empty())
    {
        // The event is handled in place and leaves the queue afterwards. Events that scripts queue
        // meanwhile go to the back and are handled by this same loop.
        DoGUIEvent(m_Queue.front(), true);
        m_Queue.pop_front();
    }
}

void GUIManager::Repaint()
{
    // Cleared before the pass, so that whatever the pass sets stands after it.
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    // Works on a copy, because the clip stack rewrites an event's mouse position and
    // m_CurrentEvent must keep the original for later repaints.
    GUIEvent repaint(m_CurrentEvent);
    repaint.type = GUIEvent::kRepaint;
    DoGUIEvent(repaint, false);
}

// DoGUIEvent clears m_CurrentBehaviour at its end, so after a pass the answer is false.
bool GUIManager::CurrentScriptHasKeyboardFocus() const
{
    return m_CurrentBehaviour != nullptr && m_KeyboardFocusInstanceID == m_CurrentBehaviour->GetGUIInstanceID();
}

bool GUIManager::DoWindows(GUIEvent& event)
{
    return gScriptHooks != nullptr && gScriptHooks->doWindows(event);
}

bool GUIManager::HandleBehaviour(const OrderedBehaviour& record, GUIEvent& event, bool windows)
{
    // Another behaviour's GUI may have destroyed this one.
    if (Object::IDToPointer(record.instanceID) == nullptr)
        return false;
    m_CurrentBehaviour = record.behaviour;
    return record.behaviour->DoGUI(event, 1, 1, windows ? 1 : 0, 0);
}

// Searches the innermost walk first, then outwards, each from its current turn. A nested walk
// covers only the list before the outer one's first pending node, so the first hit is also the
// earliest pending node in the list.
ListNode<GUIListener>* GUIManager::FirstPendingNode() const
{
    for (const Walk* walk = m_Walk; walk != nullptr; walk = walk->outer)
    {
        const std::vector<GUIWalkEntry>& entries = *walk->entries;
        for (size_t i = walk->turn; i < entries.size(); ++i)
        {
            if (entries[i].state == GUIWalkEntry::kPending)
                return entries[i].node;
        }
    }
    return nullptr;
}

void GUIManager::AddDuringWalk(ListNode<GUIListener>& node)
{
    // A node that is in the list already keeps its place, as push_back of a
    // linked node would not: unlink first, then place.
    node.RemoveFromList();
    // Must come before the search below, which could otherwise return this very node as the place
    // to insert it. A behaviour removed and added again thus also loses its turn in the running
    // passes.
    SetPendingTurns(node, nullptr);
    // Placed before the first pending node, the newcomer is in the part of the list already
    // walked.
    if (ListNode<GUIListener>* pending = FirstPendingNode())
        node.InsertBefore(*pending);
    else
        m_GUIBehaviours.push_back(node);
}

// With layout null the pending turns are cancelled, otherwise their layout flag is replaced; turns
// already reached stay as they are. Nested passes can each hold an entry for the same node, so the
// whole chain is visited.
void GUIManager::SetPendingTurns(const ListNode<GUIListener>& node, const bool* layout)
{
    for (Walk* walk = m_Walk; walk != nullptr; walk = walk->outer)
    {
        for (GUIWalkEntry& entry : *walk->entries)
        {
            if (entry.node != &node || entry.state != GUIWalkEntry::kPending)
                continue;
            if (layout != nullptr)
            {
                entry.layout = *layout ? 1 : 0;
                // Only ever raised: if the last layout behaviour switches its layout off, the flag
                // stays set and costs no more than one fruitless scan.
                walk->layouts |= *layout;
            }
            else
                entry.state = GUIWalkEntry::kGone;
        }
    }
}

int GUIManager::GetPassSerial() const
{
    return gPassSerial;
}

// Runs one event over the list, with type switched to layout in between and then restored. The
// result tells whether a window or a layout behaviour used the event in a front-to-back pass; a
// repaint answers false.
bool GUIManager::DoGUIEvent(GUIEvent& event, bool frontToBack)
{
    // Wraps to 1, so 0 stands only for the time before the first pass.
    gPassSerial = gPassSerial == INT_MAX ? 1 : gPassSerial + 1;
    // Nothing runs while the walk's turns are gathered, so every turn sees
    // the list as a walk moving each node back at its turn would: a
    // behaviour added meanwhile waits for the next pass (AddGUIBehaviour),
    // one removed before its turn is skipped (ForgetGUIBehaviour).
    std::vector<GUIWalkEntry> nestedEntries;
    // The outermost walk reuses the member vector for its room. A nested one needs its own, since
    // the outer walk is still stepping through that vector.
    Walk walk { m_Walk == nullptr ? &m_WalkEntries : &nestedEntries, 0, m_Walk, false };
    std::vector<GUIWalkEntry>& entries = *walk.entries;
    {
        // The part of the list an outer walk has not reached is its own.
        const ListNode<GUIListener>* stop = m_Walk != nullptr ? FirstPendingNode() : nullptr;
        // Filled in place: the records keep their room from pass to pass.
        size_t count = 0;
        for (List<GUIListener>::iterator i = m_GUIBehaviours.begin(); i != m_GUIBehaviours.end() && &*i != stop; ++i)
        {
            // Grows ahead of need, from 0 to 16, then 32; the resize after the loop trims the size
            // to the turns found but keeps the memory.
            if (count == entries.size())
                entries.resize(count < 8 ? 16 : count * 2);
            GUIListener& behaviour = **i;
            GUIWalkEntry& entry = entries[count++];
            entry.slot = behaviour.GetGUIBatchSlot();
            entry.instanceID = behaviour.GetGUIInstanceID();
            entry.state = GUIWalkEntry::kPending;
            entry.layout = static_cast<std::uint8_t>(behaviour.GetUseGUILayout());
            entry.behaviour = &behaviour;
            entry.node = &*i;
            walk.layouts |= entry.layout;
        }
        entries.resize(count);
    }
    if (entries.empty())
    {
        m_MouseUsed = false;
        return false;
    }
    const GUIScriptHooks* script = gScriptHooks;

    const int savedType = event.type;
    int tabDirection = 0;
    // The typed character decides: a tab (9) or a back tab (25).
    if (event.type == GUIEvent::kKeyDown && (event.character == 9 || event.character == 25))
    {
        // Bit 0 of the modifiers reverses the search. It begins before any behaviour runs and ends
        // after the last, and only if nobody used the key.
        tabDirection = (event.modifiers & 1) != 0 ? -1 : 1;
        if (script != nullptr)
            script->beginTabControlSearch();
    }

    // The turns, in order; a run of behaviours whose passes are bound goes
    // through the managed batch.
    const bool batches = script != nullptr && script->canRunBatches();
    m_Walk = &walk;
    for (size_t i = 0; i < entries.size();)
    {
        // FirstPendingNode starts its search here, so this must be current before any script runs.
        walk.turn = i;
        GUIWalkEntry& entry = entries[i];
        if (entry.state != GUIWalkEntry::kPending)
        {
            ++i;
            continue;
        }
        if (entry.layout == 0 && entry.slot > 0 && batches)
        {
            // The batch covers a run of entries and returns the index at which this loop goes on.
            i = script->runBatch(entries, i, event, m_Depth, m_CurrentBehaviour, gPassSerial);
            continue;
        }
        // Marked before the call, so that a list change made inside it treats this turn as over.
        // Behaviours with layout are only marked here; their GUI runs in the layout phase below.
        entry.state = GUIWalkEntry::kReached;
        if (entry.layout == 0)
        {
            m_Depth = 1;
            m_CurrentBehaviour = entry.behaviour;
            entry.behaviour->DoGUI(event, 0, 0, 0, 0);
        }
        ++i;
    }
    // From here on no turn of this walk counts as pending, though its entries are still read
    // below.
    m_Walk = walk.outer;
    m_LayoutBehaviours.clear();
    for (size_t i = 0; walk.layouts && i < entries.size(); ++i)
    {
        if (entries[i].state == GUIWalkEntry::kReached && entries[i].layout != 0)
            m_LayoutBehaviours.push_back(LayoutBehaviour { entries[i].instanceID, entries[i].behaviour });
    }

    bool used = false;
    if (!m_LayoutBehaviours.empty())
    {
        // Layout: every layout behaviour once, and the depth each sets.
        event.type = GUIEvent::kLayout;
        DoWindows(event);
        m_OrderedBehaviours.clear();
        // The windows go with the behaviour whose count, over those still
        // there at their turn, reaches the number remembered: a behaviour
        // gone before its turn is not counted.
        size_t reached = 0;
        for (const LayoutBehaviour& layout : m_LayoutBehaviours)
        {
            // Instance IDs are never reused: while the ID finds an object,
            // it is the listener's.
            if (Object::IDToPointer(layout.instanceID) == nullptr)
                continue;
            ++reached;
            // The default depth, set anew for each behaviour so that none inherits the previous
            // one's; whatever the call leaves in m_Depth becomes its sort key.
            m_Depth = 1;
            m_CurrentBehaviour = layout.behaviour;
            layout.behaviour->DoGUI(event, 1, 1, reached == m_LayoutBehaviours.size() ? 1 : 0, 0);
            // Asked again because the call itself may have destroyed the behaviour.
            if (Object::IDToPointer(layout.instanceID) != nullptr)
                m_OrderedBehaviours.push_back(OrderedBehaviour { m_Depth, layout.behaviour, layout.instanceID });
        }
        // Lower depths come first and are in front. Being stable, the sort keeps behaviours of
        // equal depth in list order.
        std::stable_sort(m_OrderedBehaviours.begin(), m_OrderedBehaviours.end(),
                         [](const OrderedBehaviour& a, const OrderedBehaviour& b) { return a.depth < b.depth; });

        // The keyboard focus stays with a behaviour that still draws GUI.
        bool focusKept = false;
        for (const OrderedBehaviour& record : m_OrderedBehaviours)
            focusKept |= record.instanceID == m_KeyboardFocusInstanceID && m_KeyboardFocusInstanceID != 0;
        // If the focused behaviour is gone, the focus passes to the frontmost one, or to none.
        if (!focusKept)
            m_KeyboardFocusInstanceID = m_OrderedBehaviours.empty() ? 0 : m_OrderedBehaviours.front().instanceID;

        event.type = savedType;
        const size_t count = m_OrderedBehaviours.size();
        if (frontToBack)
        {
            bool windowsDone = false;
            for (size_t i = 0; i < count && !used; ++i)
            {
                const OrderedBehaviour record = m_OrderedBehaviours[i];
                // Windows lie between the depths up to 0 and those above. With depths -1, 0 and 2,
                // the first two get the event, then the windows, then depth 2. If no depth is
                // above 0, the windows come just before the last behaviour.
                if (!windowsDone && (i + 1 == count || record.depth > 0))
                {
                    windowsDone = true;
                    if (DoWindows(event))
                    {
                        used = true;
                        break;
                    }
                    used = HandleBehaviour(record, event, true);
                }
                else
                    used = HandleBehaviour(record, event, false);
            }
            if (savedType == GUIEvent::kMouseDown)
            {
                // A click that nothing used takes the keyboard away from the control that held it.
                if (!used && script != nullptr)
                    script->releaseKeyboardControl();
                // Adds up over the presses and releases; a repaint, or a pass with no behaviours,
                // clears it.
                m_MouseUsed = m_MouseUsed || used;
            }
            else if (savedType == GUIEvent::kMouseUp)
                m_MouseUsed = m_MouseUsed || used;
        }
        else
        {
            m_InRepaintPass = true;
            m_MouseUsed = false;
            DoWindows(event);
            bool windowsGiven = false;
            // Draws from the back, so that the front ends up on top; testing before the decrement
            // lets the unsigned index stop at 0.
            for (size_t back = count; back-- > 0;)
            {
                const bool last = back == 0;
                bool windows = false;
                // Gives the windows to the same behaviour as the front-to-back pass does: with
                // depths -1, 0 and 2 it is depth 2, the next one forward being at 0. If all are
                // above 0, it is the frontmost.
                if (!windowsGiven && (last || m_OrderedBehaviours[back - 1].depth <= 0))
                {
                    windows = true;
                    windowsGiven = true;
                }
                HandleBehaviour(m_OrderedBehaviours[back], event, windows);
            }
            m_InRepaintPass = false;
            used = false;
        }
    }

    if (tabDirection != 0 && !used && script != nullptr)
        script->endTabControlSearch(tabDirection);
    m_CurrentBehaviour = nullptr;
    return used;
}

void InitializeGUIManager()
{
    if (gGUIManager == nullptr)
        gGUIManager = new GUIManager();
}

// The pointer is reset, so GetGUIManagerState answers null afterwards and InitializeGUIManager can
// make a new manager.
void CleanupGUIManager()
{
    delete gGUIManager;
    gGUIManager = nullptr;
}

GUIManager* GetGUIManagerState()
{
    return gGUIManager;
}
