/*
 * Binds ScriptableObject's construction hook, which passes the new managed object to the engine's
 * check on managed construction.
 */
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self)
{
    CheckScriptableObjectManagedConstruction(self);
}
} // namespace

void ExportScriptableObjectBindings(InternalCallList& list)
{
    list.Add("ScriptableObject", "Internal_CreateScriptableObject",
             &ScriptableObject_Internal_CreateScriptableObject);
}
