#pragma once

// The native driver of the immediate-mode GUI: the list of behaviours with a
// GUI method (its listeners, GUIListener.h), the queue of events the input layer produces (touches emulated
// as mouse events), one event pass per queued event after input processing,
// one repaint pass after the cameras rendered, the order of the behaviours by
// their GUI depth with the in-game windows at depth 0 among them, the tab-key
// focus search, the keyboard focus kept on a behaviour that still draws GUI,
// and whether the GUI used the mouse. One instance for the run, between
// InitializeGUIManager and CleanupGUIManager. Main thread.

#include "Runtime/GUI/GUIEvent.h"
#include "Runtime/GUI/GUIListener.h"
#include "Runtime/Utilities/LinkedList.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// One behaviour's turn in the walk of an event pass over the GUI behaviours.
// A run of turns of behaviours without the GUI layout is called from inside
// managed code in one call (GUIUtility.RunGUIBatch reads and writes these in
// place), rather than one call into the runtime per behaviour.
struct GUIWalkEntry
{
    enum State : std::uint8_t
    {
        // Left the list before its turn (or never to be reached).
        kGone = 0,
        kPending = 1,
        kReached = 2,
    };
    // The managed GUI's number for the behaviour's bound pass; 0: the
    // behaviour's turn is DoGUI's.
    std::int32_t slot;
    std::int32_t instanceID;
    std::uint8_t state;
    // Read at its turn: a layout behaviour is only remembered for the layout.
    std::uint8_t layout;
    std::uint8_t padding0[2];
    std::int32_t padding1;
    GUIListener* behaviour;
    ListNode<GUIListener>* node;
};

class GUIManager
{
public:
    // Appends the behaviour's node; the behaviour unlinks it when it leaves
    // its managers.
    // During a walk the node goes before the behaviours whose turn has not
    // come, as if each visited node had moved to the back at its turn: it
    // waits for the next pass.
    void AddGUIBehaviour(ListNode<GUIListener>& node)
    {
        if (m_Walk != nullptr)
            AddDuringWalk(node);
        else
            m_GUIBehaviours.push_back(node);
    }
    // The behaviour's node leaves the list (or its behaviour goes): a turn
    // still to come in a running walk is skipped.
    void ForgetGUIBehaviour(const ListNode<GUIListener>& node)
    {
        if (m_Walk != nullptr)
            SetPendingTurns(node, nullptr);
    }
    // The behaviour's layout flag changed: a turn still to come in a running
    // walk follows it.
    void GUILayoutChanged(const ListNode<GUIListener>& node, bool layout)
    {
        if (m_Walk != nullptr)
            SetPendingTurns(node, &layout);
    }

    // A mouse move only becomes the current event; type 11 is dropped; any
    // other becomes the current event and is queued (a mouse down, mouse up
    // or key down also records the real time as the last input time).
    void QueueEvent(const GUIEvent& event);
    // Once per frame, by the player loop after input: every queued event
    // through the GUI behaviours, oldest first; the queue ends empty.
    void ProcessQueuedEvents();
    // Once per rendered frame after the cameras: clears the text-field-input
    // flag and runs a repaint of the current event.
    void Repaint();
    // One pass of event over the GUI behaviours: front to back for input
    // (smallest depth first, stopping at the first that uses it), back to
    // front for the repaint. Whether the event was used.
    bool DoGUIEvent(GUIEvent& event, bool frontToBack);

    // The events waiting for the next pass, oldest first.
    const std::deque<GUIEvent>& GetQueuedEvents() const { return m_Queue; }
    // The last event queued, or the last mouse move.
    const GUIEvent& GetCurrentEvent() const { return m_CurrentEvent; }

    // ---- State for the managed GUI's internal calls ----
    int GetDepth() const { return m_Depth; }
    void SetDepth(int depth) { m_Depth = depth; }
    bool GetMouseUsed() const { return m_MouseUsed; }
    // Only during the repaint pass; ignored otherwise.
    void SetMouseUsed(bool used)
    {
        if (m_InRepaintPass)
            m_MouseUsed = used;
    }
    int GetKeyboardDirection() const { return m_KeyboardDirection; }
    void SetKeyboardDirection(int direction) { m_KeyboardDirection = direction; }
    void SetKeyboardFocusInstanceID(int instanceID) { m_KeyboardFocusInstanceID = instanceID; }
    int GetKeyboardFocusInstanceID() const { return m_KeyboardFocusInstanceID; }
    // Whether the behaviour whose GUI runs owns the keyboard focus.
    bool CurrentScriptHasKeyboardFocus() const;
    // Real time in seconds of the last mouse down, mouse up or key down; 0
    // before the first.
    float GetLastInputEventTime() const { return m_LastInputEventTime; }
    size_t GetGUIBehaviourCount() const { return m_GUIBehaviours.size(); }
    // The number of the running (or last) event pass over the behaviours,
    // counted for the whole run, never 0: the managed GUI keeps what it
    // found missing for the rest of a pass.
    int GetPassSerial() const;

private:
    // A walk over the GUI behaviours being run, innermost first.
    struct Walk
    {
        std::vector<GUIWalkEntry>* entries;
        // No turn before this one is still pending.
        size_t turn;
        Walk* outer;
        // Whether a turn is, or was, a layout behaviour's.
        bool layouts;
    };

    struct OrderedBehaviour
    {
        int depth;
        GUIListener* behaviour;
        int instanceID;
    };
    // A layout behaviour reached in the walk, for the layout pass.
    struct LayoutBehaviour
    {
        int instanceID;
        GUIListener* behaviour;
    };

    bool DoWindows(GUIEvent& event);
    bool HandleBehaviour(const OrderedBehaviour& record, GUIEvent& event, bool windows);
    void AddDuringWalk(ListNode<GUIListener>& node);
    void SetPendingTurns(const ListNode<GUIListener>& node, const bool* layout);
    // The node of the first turn still to come in the running walks: the
    // list's part from there on belongs to them.
    ListNode<GUIListener>* FirstPendingNode() const;

    List<GUIListener> m_GUIBehaviours;
    std::deque<GUIEvent> m_Queue;
    int m_Depth = 1;
    bool m_MouseUsed = false;
    bool m_InRepaintPass = false;
    std::vector<OrderedBehaviour> m_OrderedBehaviours;
    std::vector<LayoutBehaviour> m_LayoutBehaviours;
    // The outermost walk's turns; a nested walk has its own.
    std::vector<GUIWalkEntry> m_WalkEntries;
    Walk* m_Walk = nullptr;
    int m_KeyboardDirection = 0;
    float m_LastInputEventTime = 0.0f;
    GUIEvent m_CurrentEvent;
    int m_KeyboardFocusInstanceID = 0;
    GUIListener* m_CurrentBehaviour = nullptr;
};

// Creates the instance; nothing when it exists. During engine start-up.
void InitializeGUIManager();
// Deletes it; nothing when there is none. During engine clean-up.
void CleanupGUIManager();
// Null outside InitializeGUIManager .. CleanupGUIManager.
GUIManager* GetGUIManagerState();

// What the GUI manager asks of the managed GUI, which sits above it with the
// scripting bridge (Runtime/Mono/GUIScriptCalls.h): the in-game windows, the
// tab key's search through the controls, the keyboard control, and runs of
// the behaviours' bound passes in one call. The scripting bridge installs the
// table as the managed runtime starts (InitializeMonoRuntime) and removes it
// as the runtime ends. Main thread.
struct GUIScriptHooks
{
    // The in-game windows' step for event (the managed GUI's begin with the
    // windows' control-ID list, then the windows' begin). Whether it used
    // the event. Without the table: false, as without windows.
    bool (*doWindows)(GUIEvent& event);
    // A tab or back tab key begins the search for the next control; it ends
    // in direction (1 forward, -1 back) when no behaviour used the key.
    // Without the table: nothing.
    void (*beginTabControlSearch)();
    void (*endTabControlSearch)(int direction);
    // A mouse down that no behaviour used takes the keyboard from every
    // control. Without the table: nothing.
    void (*releaseKeyboardControl)();
    // Whether runs of bound passes may go through the managed batch; asked
    // once per event pass. Without the table: false, every turn is DoGUI's.
    bool (*canRunBatches)();
    // The walk's turns from first on, run by the managed batch, which sets
    // depth and currentBehaviour (the manager's own) as each turn runs.
    // The index of the turn it stopped at, which the manager runs (or
    // finishes) itself; entries.size() when it ran them all. Only asked
    // when canRunBatches answered true.
    size_t (*runBatch)(std::vector<GUIWalkEntry>& entries, size_t first, GUIEvent& event, int& depth, GUIListener*& currentBehaviour,
                       int passSerial);
};
// The table must outlive its installation; null removes it.
void SetGUIScriptHooks(const GUIScriptHooks* hooks);
