// The OnGUI half of the script component: its control-ID list and one script's GUI pass.
#include "Runtime/GUI/GUIState.h"
#include "Runtime/GUI/ManagedEvent.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// The native control-ID list of one behaviour and the handle of its managed twin.
struct GUIStateRecord
{
    // Native half that CreateIDListObject ties to the managed list.
    IDList list;
    // GC handle of the managed list; 0 means none exists yet or the last one was dropped.
    uint32_t handle = 0;
};

// Does nothing without a record. Afterwards GetGUIState starts over with a fresh record and list.
void MonoBehaviour::ReleaseGUIState()
{
    if (!m_GUIState)
        return;
    if (m_GUIState->handle)
    {
        // A list a script still holds must not reach the freed record.
        if (MonoObject* list = mono_gchandle_get_target(m_GUIState->handle))
            *GetManagedRecordField(list) = nullptr;
        mono_gchandle_free(m_GUIState->handle);
    }
    delete m_GUIState;
    m_GUIState = nullptr;
}

// Reuses the managed list while its handle still has a target whose record field is set. Otherwise
// it frees the handle, logs, and builds a new list. Returns null when the class cache is not
// loaded or lacks the ID-list class; the record then stays allocated with handle 0.
MonoObject* MonoBehaviour::GetGUIState()
{
    if (!m_GUIState)
        m_GUIState = new GUIStateRecord();
    if (m_GUIState->handle)
    {
        MonoObject* list = mono_gchandle_get_target(m_GUIState->handle);
        if (list && *GetManagedRecordField(list) != nullptr)
            return list;
        mono_gchandle_free(m_GUIState->handle);
        m_GUIState->handle = 0;
        // Only logs when the instance ID no longer maps to this object; the list is rebuilt either
        // way.
        if (LookupObjectByInstanceID(GetInstanceID()) != this)
            ErrorStringObject("dynamic_instanceID_cast<MonoBehaviour*> (GetInstanceID()) != this", GetInstanceID());
        ErrorStringObject(Format("GUI ID List is invalid. Recreating GUI ID List: %s class: %s", GetName(),
                                 GetScriptClassName().c_str()),
                          GetInstanceID());
    }
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    if (!classes || !classes->idList)
        return nullptr;
    m_GUIState->handle = CreateIDListObject(classes->idList, &m_GUIState->list);
    // A zero handle from CreateIDListObject means creation failed, so null is returned.
    return m_GUIState->handle ? mono_gchandle_get_target(m_GUIState->handle) : nullptr;
}

// Needs both a script instance and a kGUI method. Pending Main and Start run first, and since they
// can end the instance, its liveness is checked again before the GUI pass.
bool MonoBehaviour::CallOnGUIEvent(InputEvent& event, int layoutFlag, int secondFlag, int lastScriptFlag, int skinMode)
{
    MonoMethod* method = GetMethod(kGUI);
    if (GetInstance() == nullptr || method == nullptr)
        return false;
    CallMainAndStart();
    if (!IsScriptInstanceAlive())
        return false;
    return CallOnGUI(method, event, skinMode, layoutFlag, secondFlag, lastScriptFlag);
}

bool MonoBehaviour::CallOnGUI(MonoMethod* method, InputEvent& event, int skinMode, int layoutFlag, int secondFlag,
                              int lastScriptFlag)
{
    // Only a parameterless OnGUI can be called; any other signature is logged and reported as not
    // used.
    if (mono_signature_get_param_count(mono_method_signature(method)) != 0)
    {
        ErrorStringObject("Trying to call input method with no parameters but method requires parameters", GetInstanceID());
        return false;
    }
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    if (!classes || !classes->beginGUI || !classes->endGUI)
        return false;
    MonoObject* ids = GetGUIState();
    // The native event is wrapped in a pooled managed event for this scope, and beginGUI, OnGUI
    // and EndGUI all read that same object.
    ScopedManagedEvent pooled(event);
    MonoObject* managedEvent = pooled.Get();
    if (!ids || !managedEvent)
        return false;
    int instanceID = GetInstanceID();
    // Marks the behaviour as running a script call, so its deletion waits until this pass returns.
    RunningScriptCall running(*this);
    // Plain invokes: each exception below is logged once, here, with the behaviour as context.
    void* begin[] = {managedEvent, &skinMode, &instanceID, &layoutFlag, ids};
    MonoObject* exception = nullptr;
    // If beginGUI throws, neither OnGUI nor EndGUI runs.
    mono_runtime_invoke(classes->beginGUI, nullptr, begin, &exception);
    if (exception)
    {
        LogManagedException(exception, instanceID);
        return false;
    }

    MonoObject* instance = GetInstance();
    exception = nullptr;
    mono_runtime_invoke(method, instance, nullptr, &exception);
    // An exception from OnGUI is first offered to endGUIFromException. Only when that call returns
    // true without throwing is the exception left unlogged and the pass allowed to report its
    // result.
    if (exception)
    {
        bool closed = false;
        if (classes->endGUIFromException)
        {
            void* arguments[] = {exception};
            MonoObject* inner = nullptr;
            MonoObject* result = mono_runtime_invoke(classes->endGUIFromException, nullptr, arguments, &inner);
            if (inner)
                LogManagedException(inner, instanceID);
            closed = !inner && result && *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
        }
        if (!closed)
        {
            LogManagedException(exception, instanceID);
            return false;
        }
    }
    else
    {
        // An exception from EndGUI is logged but does not change the result.
        void* end[] = {&secondFlag, &lastScriptFlag, ids};
        MonoObject* endException = nullptr;
        mono_runtime_invoke(classes->endGUI, nullptr, end, &endException);
        if (endException)
            LogManagedException(endException, instanceID);
    }
    // Reports true only when the managed event's type field is 12 once the pass is over.
    return GetManagedEventRecord(managedEvent)->type == 12;
}
