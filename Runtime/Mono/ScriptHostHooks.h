#pragma once
// Entry points that later parts of the script host (coroutines) plug in. Unset, the internal
// calls that reach them do nothing.
#include "Runtime/Mono/MonoIncludes.h"

class Object;

typedef MonoObject* (*StartCoroutineFromScriptFunction)(Object* behaviour, MonoObject* routine);
typedef void (*ReleaseCoroutineFromManagedFunction)(void* nativeCoroutine);

void SetStartCoroutineFromScriptHook(StartCoroutineFromScriptFunction function);
StartCoroutineFromScriptFunction GetStartCoroutineFromScriptHook();
void SetReleaseCoroutineFromManagedHook(ReleaseCoroutineFromManagedFunction function);
ReleaseCoroutineFromManagedFunction GetReleaseCoroutineFromManagedHook();
