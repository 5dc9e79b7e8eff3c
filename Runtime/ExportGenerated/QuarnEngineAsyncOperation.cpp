#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
void ReleaseOperation(void* record)
{
    static_cast<AsyncOperation*>(record)->Release();
}

// Runs on the runtime's finalizer thread: the last release may delete an operation the preload
// manager's main-thread steps still look at, so it is handed to the main thread.
void AsyncOperation_InternalDestroy(MonoObject* self)
{
    void** field = GetManagedRecordField(self);
    if (*field == nullptr)
        return;
    void* record = *field;
    *field = nullptr;
    EnqueueMainThreadRelease(&ReleaseOperation, record);
}
} // namespace

void ExportAsyncOperationBindings(InternalCallList& list)
{
    list.Add("AsyncOperation", "InternalDestroy", &AsyncOperation_InternalDestroy);
}
