/*
 * Turns a sequence of hints into control IDs by searching forward from a read index, so entries
 * already passed are not handed out twice in a pass.
 */
#include "Runtime/GUI/IDList.h"

#include <cstddef>

int IDList::CalculateNextFromHintList(int hint)
{
    for (std::size_t i = index; i < entries.size(); ++i)
    {
        if (entries[i].first != hint)
            continue;
        index = static_cast<uint32_t>(i + 1);
        if (entries[i].second != 0)
            return entries[i].second;
        break;
    }
    const int id = GetGUIGlobalState().nextControlID++;
    entries.emplace_back(hint, id);
    // The index ends past the new entry, so the old entries a failed search ran over are out of
    // reach until ResetIdx.
    index = static_cast<uint32_t>(entries.size());
    return id;
}

void IDList::SkipToControlID(int id)
{
    for (std::size_t i = index; i < entries.size(); ++i)
    {
        if (entries[i].second == id)
        {
            // It stays on the entry, not past it, so asking next with that entry's hint returns id
            // again.
            index = static_cast<uint32_t>(i);
            return;
        }
    }
}

GUIGlobalState& GetGUIGlobalState()
{
    // Kept until exit: the managed windows list may refer to it until the end.
    static GUIGlobalState* const state = new GUIGlobalState();
    return *state;
}
