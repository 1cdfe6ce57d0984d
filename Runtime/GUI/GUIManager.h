#pragma once

// The immediate-mode GUI's global manager. What exists so far: its life
// cycle, from the end of engine start-up to the end of clean-up, the queue of
// events that the input layer feeds (emulated mouse events), the current
// event and the time of the last input event. Main thread.

#include "Runtime/GUI/GUIEvent.h"

#include <vector>

class GUIManager
{
public:
    // Once per frame, by the player loop: every queued GUI event (emulated
    // mouse events too) to the immediate-mode GUI, oldest first; the queue is
    // empty afterwards. No GUI behaviour receives them yet.
    void DispatchQueuedEvents();
    // Once per rendered frame: clears the input manager's text-field-input
    // flag. No GUI is drawn yet.
    void Repaint();

    // The events waiting for the next dispatch, oldest first.
    const std::vector<GUIEvent>& GetQueuedEvents() const { return m_Queue; }
    // The last event queued, or the last mouse move.
    const GUIEvent& GetCurrentEvent() const { return m_CurrentEvent; }
    // Real time in seconds of the last mouse down, mouse up or key down; 0
    // before the first.
    float GetLastInputEventTime() const { return m_LastInputEventTime; }

private:
    friend void QueueGUIEvent(GUIManager& gui, const GUIEvent& event);

    std::vector<GUIEvent> m_Queue;
    GUIEvent m_CurrentEvent;
    float m_LastInputEventTime = 0.0f;
};

// Hands an event to the GUI: a mouse move only becomes the current event, an
// event of type kIgnore is dropped, any other becomes the current event and
// is queued (a mouse down, mouse up or key down also records the time).
void QueueGUIEvent(GUIManager& gui, const GUIEvent& event);

// Creates the global manager; nothing when it exists.
void CreateGUIManager();
// Deletes it; nothing when there is none.
void DestroyGUIManager();
// Null outside CreateGUIManager .. DestroyGUIManager.
GUIManager* GetGUIManagerPtr();
