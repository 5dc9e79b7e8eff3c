#pragma once
// Hands an asynchronous operation to scripts as a managed object of the given class (AsyncOperation
// or one derived from it), whose record field takes over the caller's reference; its finalizer gives
// the reference back. Without a class or runtime, the reference is released and null returned.
#include "Runtime/Mono/MonoIncludes.h"

class AsyncOperation;

MonoObject* CreateScriptAsyncOperation(AsyncOperation* operation, MonoClass* klass);
