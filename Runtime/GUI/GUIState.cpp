/*
 * Keeps the shared GUI state and replays control-ID lists: a cursor walks each list in order, so a
 * control asking with the same hint at the same place as last pass gets its old ID back.
 */
#include "Runtime/GUI/GUIState.h"

#include <cstddef>

GUIState& GetGUIState()
{
    static GUIState state;
    return state;
}

void IDList::SkipToControlID(int controlID)
{
    for (size_t i = cursor; i < entries.size(); ++i)
    {
        if (entries[i].controlID == controlID)
        {
            cursor = uint32_t(i);
            return;
        }
    }
}

// With entries {5,10},{7,11} and cursor 0, hint 7 returns 11 with cursor 2; hint 9 matches
// nothing, so {9, nextControlID} is appended and the counter grows.
int IDList::CalculateNextFromHintList(int hint)
{
    for (size_t i = cursor; i < entries.size(); ++i)
    {
        if (entries[i].hint != hint)
            continue;
        cursor = uint32_t(i + 1);
        if (entries[i].controlID != 0)
            return entries[i].controlID;
        break;
    }
    const int id = GetGUIState().nextControlID++;
    entries.push_back({hint, id});
    cursor = uint32_t(entries.size());
    return id;
}
