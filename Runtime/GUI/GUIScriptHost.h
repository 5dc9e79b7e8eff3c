#pragma once
// What the GUI event manager asks of the script host: whether a behaviour still lives, whether it
// uses automatic layout, and the managed calls of one script's GUI pass and of the in-game
// windows. Every call that carries an event hands the host the native record; "used" means the
// managed copy's type was 12 afterwards. Until the script host installs its own, a named host
// answers that nothing lives.
#include "Runtime/BaseClasses/BaseObject.h"

class InputEvent;

class GUIScriptHost
{
public:
    virtual ~GUIScriptHost() = default;
    virtual const char* GetName() const = 0;
    virtual bool IsAlive(InstanceID behaviour) = 0;
    virtual bool GetUseGUILayout(InstanceID behaviour) = 0;
    // The behaviour's GUI pass: BeginGUI, OnGUI, EndGUI (or EndGUIFromException). True when used.
    virtual bool CallOnGUI(InstanceID behaviour, InputEvent& event, bool useLayout, bool windowsFlag) = 0;
    // BeginGUI for the windows' ID list, then BeginWindows. True when used.
    virtual bool CallWindows(InputEvent& event) = 0;
    virtual void BeginTabControlSearch() = 0;
    // Each guarded by whether the managed method exists.
    virtual void EndTabControlSearch(int direction) = 0;
    virtual void SetKeyboardControl(int controlID) = 0;
};

GUIScriptHost& GetGUIScriptHost();
// null installs the do-nothing host. The caller keeps ownership.
void SetGUIScriptHost(GUIScriptHost* host);
