/*
 * Lets the GUI system drive script components through its script host interface. Per-behaviour
 * calls arrive as instance IDs, which are resolved to MonoBehaviours and passed on to their OnGUI
 * pass. Window, tab-search and keyboard calls go straight to static managed methods found in the
 * script class cache. A single file-local host, gHost, is installed by InstallMonoGUIScriptHost
 * and removed by UninstallMonoGUIScriptHost only while it is still the current host.
 */
#include "Runtime/Mono/MonoGUIScriptHost.h"

#include "Runtime/GUI/GUIScriptHost.h"
#include "Runtime/GUI/GUIState.h"
#include "Runtime/GUI/ManagedEvent.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"

namespace
{
// Accepts only objects whose class ID is exactly CLASS_MonoBehaviour, so a stale ID or another
// kind of object gives null.
MonoBehaviour* BehaviourOf(InstanceID id)
{
    Object* object = LookupObjectByInstanceID(id);
    return object && object->GetClassID() == CLASS_MonoBehaviour ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// A null method does nothing, so an entry the cache never resolved is silently skipped; exceptions
// are logged without an object as context.
void CallLogged(MonoMethod* method, void** arguments)
{
    if (!method)
        return;
    MonoObject* exception = nullptr;
    CallStaticMonoMethodEx(method, arguments, &exception);
    if (exception)
        LogManagedException(exception);
}

class MonoGUIScriptHost : public GUIScriptHost
{
public:
    const char* GetName() const override { return "script components"; }

    bool IsAlive(InstanceID behaviour) override
    {
        MonoBehaviour* b = BehaviourOf(behaviour);
        return b && b->IsScriptInstanceAlive();
    }

    bool GetUseGUILayout(InstanceID behaviour) override
    {
        MonoBehaviour* b = BehaviourOf(behaviour);
        return b && b->GetUseGUILayout();
    }

    bool CallOnGUI(InstanceID behaviour, InputEvent& event, bool useLayout, bool windowsFlag) override
    {
        MonoBehaviour* b = BehaviourOf(behaviour);
        if (!b)
            return false;
        // The same layout value goes in as both the layout flag and the flag EndGUI receives, the
        // windows flag becomes lastScriptFlag, and the skin mode stays 0.
        const int layout = useLayout ? 1 : 0;
        return b->CallOnGUIEvent(event, layout, layout, windowsFlag ? 1 : 0);
    }

    // Needs the class cache, beginGUI, beginWindows and the windows ID-list handle from the GUI
    // state. It passes instance ID 0 and skin mode 0 because no behaviour owns this pass. Unlike
    // the per-script pass, an exception in beginGUI does not stop beginWindows from running.
    bool CallWindows(InputEvent& event) override
    {
        const ScriptClassCache* c = GetScriptClassCacheIfLoaded();
        const uint32_t handle = GetGUIState().windowsIDListHandle;
        if (!c || !c->beginGUI || !c->beginWindows || !handle)
            return false;
        MonoObject* ids = mono_gchandle_get_target(handle);
    ScopedManagedEvent pooled(event);
    MonoObject* managedEvent = pooled.Get();
    if (!ids || !managedEvent)
            return false;
        int skinMode = 0, instanceID = 0, layout = 1, editorWindow = 0;
        void* begin[] = {managedEvent, &skinMode, &instanceID, &layout, ids};
        CallLogged(c->beginGUI, begin);
        void* windows[] = {managedEvent, &skinMode, ids, &editorWindow};
        CallLogged(c->beginWindows, windows);
        // The result is read from the managed event's type after the calls, as in the per-script
        // pass.
        return GetManagedEventRecord(managedEvent)->type == 12;
    }

    void BeginTabControlSearch() override
    {
        if (const ScriptClassCache* c = GetScriptClassCacheIfLoaded())
            CallLogged(c->beginTabControlSearch, nullptr);
    }

    void EndTabControlSearch(int direction) override
    {
        if (const ScriptClassCache* c = GetScriptClassCacheIfLoaded())
        {
            void* arguments[] = {&direction};
            CallLogged(c->endTabControlSearch, arguments);
        }
    }

    void SetKeyboardControl(int controlID) override
    {
        if (const ScriptClassCache* c = GetScriptClassCacheIfLoaded())
        {
            void* arguments[] = {&controlID};
            CallLogged(c->setKeyboardControl, arguments);
        }
    }
};

MonoGUIScriptHost gHost;
} // namespace

void InstallMonoGUIScriptHost()
{
    SetGUIScriptHost(&gHost);
}

void UninstallMonoGUIScriptHost()
{
    // Clears the host only when gHost is current, so a host installed after it stays in place.
    if (&GetGUIScriptHost() == &gHost)
        SetGUIScriptHost(nullptr);
}
