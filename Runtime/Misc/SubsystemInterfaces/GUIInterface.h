#pragma once
// What the player loop asks of the immediate-mode GUI and the text meshes. Until the GUI module
// installs itself, the calls do nothing.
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
};

GUIEventManagerInterface& GetGUIEventManager();
// null goes back to the do-nothing manager. The caller keeps ownership.
void SetGUIEventManager(GUIEventManagerInterface* manager);
