#pragma once

// The native driver of the immediate-mode GUI: the list of behaviours with a
// GUI method, the queue of events the input layer produces (touches emulated
// as mouse events), one event pass per queued event after input processing,
// one repaint pass after the cameras rendered, the order of the behaviours by
// their GUI depth with the in-game windows at depth 0 among them, the tab-key
// focus search, the keyboard focus kept on a behaviour that still draws GUI,
// and whether the GUI used the mouse. One instance for the run, between
// InitializeGUIManager and CleanupGUIManager. Main thread.

#include "Runtime/GUI/GUIEvent.h"
#include "Runtime/Utilities/LinkedList.h"

#include <mono/metadata/object.h>

#include <deque>
#include <vector>

class MonoBehaviour;

class GUIManager
{
public:
    // Appends the behaviour's node; the behaviour unlinks it when it leaves
    // its managers.
    void AddGUIBehaviour(ListNode<MonoBehaviour>& node) { m_GUIBehaviours.push_back(node); }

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
    struct OrderedBehaviour
    {
        int depth;
        MonoBehaviour* behaviour;
        int instanceID;
    };

    bool DoWindows(GUIEvent& event);
    bool HandleBehaviour(const OrderedBehaviour& record, GUIEvent& event, bool windows);

    List<MonoBehaviour> m_GUIBehaviours;
    std::deque<GUIEvent> m_Queue;
    int m_Depth = 1;
    bool m_MouseUsed = false;
    bool m_InRepaintPass = false;
    std::vector<OrderedBehaviour> m_OrderedBehaviours;
    std::vector<int> m_LayoutIDs;
    int m_KeyboardDirection = 0;
    float m_LastInputEventTime = 0.0f;
    GUIEvent m_CurrentEvent;
    int m_KeyboardFocusInstanceID = 0;
    MonoBehaviour* m_CurrentBehaviour = nullptr;
};

// Creates the instance; nothing when it exists. During engine start-up.
void InitializeGUIManager();
// Deletes it; nothing when there is none. During engine clean-up.
void CleanupGUIManager();
// Null outside InitializeGUIManager .. CleanupGUIManager.
GUIManager* GetGUIManagerState();

// A new managed Event holding a copy of event's fields (not its command
// name); null without the managed class. GUIEventOf gives the native view of
// a managed Event's data, read and written in place.
MonoObject* GUIEventToScriptObject(const GUIEvent& event);
GUIEvent* GUIEventOf(MonoObject* managedEvent);
