/*
 * Connects the GUI to the player loop through one static adapter whose overrides forward to the
 * event manager singleton and the text mesh generator. RegisterGUIModule installs the windows
 * ID-list hook and then the adapter; the manager is null until InitializeGUIClasses runs, and
 * forwarded calls do nothing until then.
 */
#include "Runtime/GUI/GUIModule.h"

#include "PlatformDependent/iPhonePlayer/iPhoneMouseEmulation.h"
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIEventManager.h"
#include "Runtime/GUI/GUIState.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
void* GUIStateWindowsIDList(uint32_t** handleSlot)
{
    GUIState& state = GetGUIState();
    *handleSlot = &state.windowsIDListHandle;
    // Returns the native list and, through handleSlot, the field where the managed wrapper's
    // handle is kept.
    return &state.windowsIDList;
}

class GUIModule : public GUIEventManagerInterface
{
public:
    void DoGUIEvents() override
    {
        if (GUIEventManager* manager = GUIEventManager::Get())
            manager->DoGUIEvents();
    }
    void Repaint() override
    {
        if (GUIEventManager* manager = GUIEventManager::Get())
            manager->Repaint();
    }
    void GarbageCollectTextMeshes() override { TextMeshGenerator2::GarbageCollect(); }
    void FlushTextMeshes() override { TextMeshGenerator2::Flush(); }
    void InitializeGUIClasses() override
    {
        GUIEventManager::InitializeClass();
        GUIClip::InitializeClass();
        // Looks the manager up on every event, so an event arriving while none exists is dropped.
        SetTouchMouseEventQueue([](const InputEvent& event) {
            if (GUIEventManager* manager = GUIEventManager::Get())
                manager->QueueEvent(event);
        });
    }
    void CleanupGUIClasses() override
    {
        // Unhooked first so no event reaches the manager deleted two lines later.
        SetTouchMouseEventQueue({});
        GUIClip::CleanupClass();
        GUIEventManager::CleanupClass();
        CleanupGUITextureMaterial();
        CleanupGUIStyleResources();
    }
};

// Static so the address handed over at registration stays valid for the whole process.
GUIModule gModule;
}

void RegisterGUIModule()
{
    SetGUIStateIDListHook(&GUIStateWindowsIDList);
    SetGUIEventManager(&gModule, "GUI event manager");
}
