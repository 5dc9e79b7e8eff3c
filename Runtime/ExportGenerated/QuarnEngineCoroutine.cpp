/*
 * Holds two host-supplied hook pointers for coroutines. It also binds Coroutine.ReleaseCoroutine,
 * which passes the coroutine's native record to the release hook. The start hook is only stored
 * and returned here; the setters and getters are plain reads and writes of the two globals.
 */
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptHostHooks.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// Both hooks stay null until the host sets them.
StartCoroutineFromScriptFunction gStartCoroutine = nullptr;
ReleaseCoroutineFromManagedFunction gReleaseCoroutine = nullptr;

// Runs on the runtime's finalizer thread: the hook must only hand the record over.
void Coroutine_ReleaseCoroutine(MonoObject* self)
{
    // When the record is null, or no release hook has been set, the call does nothing.
    void* record = *GetManagedRecordField(self);
    if (record != nullptr && gReleaseCoroutine != nullptr)
        gReleaseCoroutine(record);
}
} // namespace

void SetStartCoroutineFromScriptHook(StartCoroutineFromScriptFunction function) { gStartCoroutine = function; }
StartCoroutineFromScriptFunction GetStartCoroutineFromScriptHook() { return gStartCoroutine; }
void SetReleaseCoroutineFromManagedHook(ReleaseCoroutineFromManagedFunction function) { gReleaseCoroutine = function; }
ReleaseCoroutineFromManagedFunction GetReleaseCoroutineFromManagedHook() { return gReleaseCoroutine; }

void ExportCoroutineBindings(InternalCallList& list)
{
    list.Add("Coroutine", "ReleaseCoroutine", &Coroutine_ReleaseCoroutine);
}
