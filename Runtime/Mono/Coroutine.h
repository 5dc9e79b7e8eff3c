#pragma once
// A running script coroutine: an enumerator stepped by the engine, resumed through delayed calls,
// asynchronous operations or the end of another coroutine. Main thread only; the managed handle's
// finalizer hands its release over to the main thread.
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"

class MonoBehaviour;
class AsyncOperation;
class Object;

struct Coroutine
{
    MonoObject* GetEnumerator() const;

    uint32_t m_EnumeratorHandle = 0;
    // Weak: the script's handle object (StartCoroutine's return value) while it lives, so a record
    // that has finished can clear the handle's pointer and go at once instead of waiting for a
    // finalizer that a conservative collector may never run.
    uint32_t m_ManagedHandle = 0;
    MonoMethod* m_OriginMethod = nullptr;
    MonoMethod* m_MoveNext = nullptr;
    MonoMethod* m_Current = nullptr;
    CompiledMethodEntry m_OriginEntry = nullptr;
    CompiledMethodEntry m_MoveNextEntry = nullptr;
    CompiledMethodEntry m_CurrentEntry = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    int m_RefCount = 1;
    bool m_IsReferencedByMono = false;
    bool m_DoneRunning = false;
    Coroutine* m_WaitingCoroutine = nullptr;   // the one waiting for this to end
    Coroutine* m_WaitingFor = nullptr;         // the one this waits for
    AsyncOperation* m_AsyncOperation = nullptr;
    ListNode<Coroutine> m_Node{this};

    static void Run(Coroutine* coroutine);
    static void ContinueCoroutine(Object* behaviour, void* coroutine);
    static void CleanupCoroutine(void* coroutine);
    static void Release(Coroutine* coroutine);
    // Main thread, from the finalizer queue.
    static void ReleaseFromManaged(void* coroutine);
    // Finalizer thread: only enqueues.
    static void EnqueueReleaseFromManaged(void* coroutine);

    // Live records (for tests and diagnostics).
    static int GetLiveCount();
};

typedef List<ListNode<Coroutine>> CoroutineList;
