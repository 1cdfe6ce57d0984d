#pragma once

// The immediate-mode GUI's global manager. What exists so far: its life
// cycle, from the end of engine start-up to the end of clean-up. Main thread.

class GUIManager
{
public:
    // Once per frame, by the player loop: every queued GUI event (emulated
    // mouse events too) to the immediate-mode GUI. No event is queued yet.
    void DispatchQueuedEvents() {}
    // Once per rendered frame: the repaint event. No GUI is drawn yet.
    void Repaint() {}
};

// Creates the global manager; nothing when it exists.
void CreateGUIManager();
// Deletes it; nothing when there is none.
void DestroyGUIManager();
// Null outside CreateGUIManager .. DestroyGUIManager.
GUIManager* GetGUIManagerPtr();
