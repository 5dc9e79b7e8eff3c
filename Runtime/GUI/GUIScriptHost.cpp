/*
 * Keeps the installed script host behind a pointer that is never null: a static do-nothing host
 * stands in whenever none is installed, so GetGUIScriptHost needs no check.
 */
#include "Runtime/GUI/GUIScriptHost.h"

namespace
{
// No script host: no behaviour is known, so no OnGUI runs.
class NoGUIScriptHost : public GUIScriptHost
{
public:
    const char* GetName() const override { return "no GUI scripts"; }
    // With every behaviour dead, Dispatch skips them all.
    bool IsAlive(InstanceID) override { return false; }
    bool GetUseGUILayout(InstanceID) override { return false; }
    bool CallOnGUI(InstanceID, InputEvent&, bool, bool) override { return false; }
    bool CallWindows(InputEvent&) override { return false; }
    void BeginTabControlSearch() override {}
    void EndTabControlSearch(int) override {}
    void SetKeyboardControl(int) override {}
};

NoGUIScriptHost gNoHost;
GUIScriptHost* gHost = &gNoHost;
}

GUIScriptHost& GetGUIScriptHost()
{
    return *gHost;
}

void SetGUIScriptHost(GUIScriptHost* host)
{
    gHost = host ? host : &gNoHost;
}
