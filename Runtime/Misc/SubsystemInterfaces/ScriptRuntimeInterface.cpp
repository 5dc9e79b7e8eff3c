/*
 * Holds the script runtime connection, built on first use with a file-local do-nothing runtime as
 * its fallback. GetScriptRuntime returns whichever is in use, and SetScriptRuntime installs.
 */
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"

namespace
{
ScriptRuntimeInterface gDoNothing;
}

SubsystemConnection<ScriptRuntimeInterface>& ScriptRuntimeConnection()
{
    static SubsystemConnection<ScriptRuntimeInterface> connection("script runtime", gDoNothing);
    return connection;
}

ScriptRuntimeInterface& GetScriptRuntime()
{
    return ScriptRuntimeConnection().Get();
}

void SetScriptRuntime(ScriptRuntimeInterface* runtime, const char* implementationName)
{
    ScriptRuntimeConnection().Install(runtime, implementationName);
}
