#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Hands every log entry to the scripts' registered callback.
void ScriptLogCallback(const std::string& message, const std::string& stackTrace, LogType type)
{
    if (!IsScriptRuntimeRunning())
        return;
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    if (cache == nullptr || cache->callLogCallback == nullptr)
        return;
    AttachCurrentThreadToScriptRuntime();
    int managedType = (int)type;
    void* args[] = {CreateMonoStringFromStd(message), CreateMonoStringFromStd(stackTrace), &managedType};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(cache->callLogCallback, nullptr, args, &exception);
    if (exception)
        LogManagedException(exception);
}

void Application_SetLogCallbackDefined(mono_bool defined, mono_bool threaded)
{
    SetLogCallback(defined ? &ScriptLogCallback : nullptr, threaded != 0);
}
} // namespace

void ExportApplicationBindings(InternalCallList& list)
{
    list.Add("Application", "SetLogCallbackDefined", reinterpret_cast<const void*>(&Application_SetLogCallbackDefined));
}
