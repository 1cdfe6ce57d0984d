#pragma once

// Control-ID lists: every behaviour with a GUI method owns one, and the
// in-game windows share one more, held by the GUI global state. Within a pass
// a control asks with a hint of its own; the same hints in the same order
// get the same IDs back every pass, so a control keeps its ID (and with it
// its hot and keyboard focus) from frame to frame. IDs come from one counter
// shared by every list and never reset, so they are unique for the run.
// Main thread.

#include <cstdint>
#include <utility>
#include <vector>

struct IDList
{
    // The ID for the next control asking with hint: the entry of that hint
    // at or after the read index, or a fresh ID appended at the end.
    int CalculateNextFromHintList(int hint);
    // Moves the read index to the first entry at or after it whose control ID
    // is id; nothing when there is none.
    void SkipToControlID(int id);
    // Back to the first entry, keeping the entries, for the next pass.
    void ResetIdx() { index = 0; }

    uint32_t index = 0;
    // (hint, control ID)
    std::vector<std::pair<int, int>> entries;
};

struct GUIGlobalState
{
    int nextControlID = 1;
    IDList windowsIDList;
    // GC handle of the managed IDList bound to windowsIDList; 0 when none.
    uint32_t windowsIDListHandle = 0;
};

GUIGlobalState& GetGUIGlobalState();
