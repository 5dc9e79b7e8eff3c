#pragma once
// The GUI state every OnGUI call shares: the control-ID counter and the native control-ID lists
// (one per behaviour, one for the in-game windows) that the managed IDList wraps.
#include <cstdint>
#include <vector>

struct IDList
{
    struct Entry
    {
        int32_t hint;
        int32_t controlID;
    };
    uint32_t cursor = 0;
    std::vector<Entry> entries;

    // Moves the cursor to the first entry from the cursor on that holds the control ID.
    void SkipToControlID(int controlID);
    // The control ID of the next entry with this hint from the cursor on, or a fresh ID appended
    // at the end when there is none (or it holds 0).
    int CalculateNextFromHintList(int hint);
};

struct GUIState
{
    int32_t nextControlID = 1;
    // The control holding keyboard focus; 0 for none.
    int32_t keyboardControl = 0;
    IDList windowsIDList;
    // Handle of the managed IDList over windowsIDList; 0 until the script host makes it.
    uint32_t windowsIDListHandle = 0;
};

GUIState& GetGUIState();
