#pragma once
// What the player loop asks of the immediate-mode GUI and the text meshes. Until the GUI module
// installs itself, the calls do nothing.
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

class GUIEventManagerInterface
{
public:
    virtual ~GUIEventManagerInterface() = default;
    // Sends every queued input event to the scripts' GUI functions.
    virtual void DoGUIEvents() {}
    // Clears the input manager's text-field flag, then sends one repaint event to the scripts.
    virtual void Repaint() {}
    // Frees cached text meshes unused for 6 or more render frames.
    virtual void GarbageCollectTextMeshes() {}
    // Deletes every cached text mesh (after a level load and at engine clean-up).
    virtual void FlushTextMeshes() {}
    // Engine start: the GUI event manager, then the GUI clip; engine stop undoes both.
    virtual void InitializeGUIClasses() {}
    virtual void CleanupGUIClasses() {}
};

GUIEventManagerInterface& GetGUIEventManager();
// null uninstalls (the do-nothing manager answers). The caller keeps ownership.
void SetGUIEventManager(GUIEventManagerInterface* manager, const char* implementationName = "GUI");
SubsystemConnection<GUIEventManagerInterface>& GUIConnection();
void RegisterNoGUI();
