#pragma once

// The immediate-mode GUI's global manager. What exists so far: its life
// cycle, from the end of engine start-up to the end of clean-up. Main thread.

class GUIManager
{
};

// Creates the global manager; nothing when it exists.
void CreateGUIManager();
// Deletes it; nothing when there is none.
void DestroyGUIManager();
// Null outside CreateGUIManager .. DestroyGUIManager.
GUIManager* GetGUIManagerPtr();
