/*
 * Passes script log calls into the engine log: the managed level picks the log mode, and the
 * message and context object's instance ID are forwarded.
 */
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Scripts' log lines name this source, whatever file logs them.
const char kDebugSource[] = "Runtime/ExportGenerated/iPhonePlayer-armv7/QuarnEngineDebug";
// Paired with kDebugSource as the fixed source position reported for every script log line.
const int kDebugSourceLine = 34;

void Debug_Internal_Log(int level, MonoString* message, MonoObject* context)
{
    // Level 0 logs, level 1 warns, and any other value, such as 2 or -1, is logged as an error.
    uint32_t mode = level == 0 ? kLogModeScriptLog : level == 1 ? kLogModeScriptWarning : kLogModeScriptError;
    LogMessageString(MonoStringToStd(message), 0, kDebugSource, kDebugSourceLine, mode, GetWrapperInstanceID(context));
}
} // namespace

void ExportDebugBindings(InternalCallList& list)
{
    list.Add("Debug", "Internal_Log", &Debug_Internal_Log);
}
