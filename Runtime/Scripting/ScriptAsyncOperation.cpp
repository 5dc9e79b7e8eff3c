#include "Runtime/Scripting/ScriptAsyncOperation.h"

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/MonoUtility.h"

MonoObject* CreateScriptAsyncOperation(AsyncOperation* operation, MonoClass* klass)
{
    if (operation == nullptr)
        return nullptr;
    MonoObject* wrapper = klass ? mono_object_new(mono_domain_get(), klass) : nullptr;
    if (wrapper == nullptr)
    {
        // The operation goes on; only the script's handle to it is missing.
        operation->Release();
        return nullptr;
    }
    *GetManagedRecordField(wrapper) = operation;
    return wrapper;
}
