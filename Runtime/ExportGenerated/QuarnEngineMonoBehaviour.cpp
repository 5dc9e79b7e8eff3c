/*
 * Binds managed MonoBehaviour members to native code. These cover an empty constructor, starting
 * and stopping coroutines, and the useGUILayout flag, each resolving the wrapper to its native
 * MonoBehaviour. Coroutines start through a hook fetched from the script host on every call rather
 * than through the behaviour itself.
 */
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptHostHooks.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// The script instance is tied to its component by the host, not by its constructor.
void MonoBehaviour_CtorInternal(MonoObject* self) {}

// A null routine raises before the behaviour is looked up. The wrapper must resolve to an object
// of class MonoBehaviour, or it raises too.
MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    if (routine == nullptr)
        RaiseNullExceptionObject();
    Object* behaviour = ObjectFromScriptingWrapperOfClass(self, CLASS_MonoBehaviour);
    if (behaviour == nullptr)
        RaiseNullExceptionObject();
    StartCoroutineFromScriptFunction start = GetStartCoroutineFromScriptHook();
    // With no hook installed, the call returns null instead of raising.
    return start ? start(behaviour, routine) : nullptr;
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self)
{
    ScriptingSelf<MonoBehaviour>(self).StopAllCoroutines();
}

MonoBoolean MonoBehaviour_Get_Custom_PropUseGUILayout(MonoObject* self)
{
    // The native flag is returned as a MonoBoolean, and the setter treats any non-zero value as
    // true.
    return ScriptingSelf<MonoBehaviour>(self).GetUseGUILayout();
}

void MonoBehaviour_Set_Custom_PropUseGUILayout(MonoObject* self, MonoBoolean value)
{
    ScriptingSelf<MonoBehaviour>(self).SetUseGUILayout(value != 0);
}
} // namespace

void ExportMonoBehaviourBindings(InternalCallList& list)
{
    list.Add("MonoBehaviour", ".ctor", &MonoBehaviour_CtorInternal);
    list.Add("MonoBehaviour", "StartCoroutine_Auto", &MonoBehaviour_StartCoroutine_Auto);
    list.Add("MonoBehaviour", "StopAllCoroutines", &MonoBehaviour_StopAllCoroutines);
    list.Add("MonoBehaviour", "get_useGUILayout", &MonoBehaviour_Get_Custom_PropUseGUILayout);
    list.Add("MonoBehaviour", "set_useGUILayout", &MonoBehaviour_Set_Custom_PropUseGUILayout);
}
