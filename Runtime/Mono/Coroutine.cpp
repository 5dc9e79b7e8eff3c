#include "Runtime/Mono/Coroutine.h"

#include <atomic>

#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::atomic<int> gLiveCoroutines{0};

int ContextID(const Coroutine* coroutine)
{
    return coroutine->m_Behaviour ? coroutine->m_Behaviour->GetInstanceID() : 0;
}

// Takes the reference the scheduled call holds; its cleanup drops it.
void Schedule(Coroutine* coroutine, float delay, int mode)
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr || coroutine->m_Behaviour == nullptr)
        return;
    coroutine->m_RefCount++;
    calls->ScheduleDelayedCall(&Coroutine::ContinueCoroutine, PPtr<Object>(coroutine->m_Behaviour), delay, coroutine, 0.0f,
                               &Coroutine::CleanupCoroutine, mode);
}

// An awaited operation finished: the operation reference goes before the step, so that the step
// may wait for another operation.
void ContinueAfterAsyncOperation(Object* behaviour, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        operation->Release();
    }
    Coroutine::ContinueCoroutine(behaviour, userData);
}

float WaitSeconds(MonoObject* wait)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(wait), "m_Seconds");
    float seconds = 0.0f;
    if (field)
        mono_field_get_value(wait, field, &seconds);
    return seconds;
}

// Returns true when the coroutine is to step again at once: it yielded a coroutine that has
// already finished, so nothing would ever wake it later.
bool ProcessCurrent(Coroutine* coroutine, MonoObject* current)
{
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    MonoBehaviour* behaviour = coroutine->m_Behaviour;
    if (current == nullptr || cache == nullptr)
    {
        Schedule(coroutine, 0.0f, DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
        return false;
    }
    MonoClass* klass = mono_object_get_class(current);
    auto is = [klass](MonoClass* base) { return base != nullptr && mono_class_is_subclass_of(klass, base, false); };

    if (is(cache->waitForSeconds))
        Schedule(coroutine, WaitSeconds(current), DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
    else if (is(cache->waitForFixedUpdate))
        Schedule(coroutine, 0.0f, DelayedCallManager::kRunFixedFrameRate);
    else if (is(cache->waitForEndOfFrame))
        Schedule(coroutine, 0.0f, DelayedCallManager::kEndOfFrame);
    else if (is(cache->coroutine) && *GetManagedRecordField(current) == nullptr)
        return true;  // a handle whose record has finished and gone
    else if (is(cache->coroutine))
    {
        Coroutine* awaited = static_cast<Coroutine*>(*GetManagedRecordField(current));
        if (awaited->m_DoneRunning)
            return true;
        if (awaited->m_WaitingCoroutine != nullptr)
        {
            LogMessage("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
                       0, QUARN_LOG_SOURCE, __LINE__, kLogModeLog, ContextID(coroutine));
        }
        else
        {
            awaited->m_WaitingCoroutine = coroutine;
            coroutine->m_WaitingFor = awaited;
            coroutine->m_RefCount++;
        }
    }
    else if (is(cache->www) && *GetManagedRecordField(current) != nullptr)
    {
        // The wait holds a reference to the coroutine until it resumes it or its object dies.
        coroutine->m_RefCount++;
        WaitForAsyncOperation(static_cast<WWW*>(*GetManagedRecordField(current)), &Coroutine::ContinueCoroutine,
                              behaviour, coroutine, &Coroutine::CleanupCoroutine);
    }
    else if (is(cache->asyncOperation) && *GetManagedRecordField(current) != nullptr)
    {
        AsyncOperation* operation = static_cast<AsyncOperation*>(*GetManagedRecordField(current));
        const int nextFrame = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;
        if (operation->IsDone())
            Schedule(coroutine, 0.0f, nextFrame);
        else if (!operation->HasCompletionCallback())
        {
            coroutine->m_RefCount++;
            coroutine->m_AsyncOperation = operation;
            operation->Retain();
            operation->SetCompletionCallback(&ContinueAfterAsyncOperation, behaviour, coroutine, &Coroutine::CleanupCoroutine);
        }
        else
        {
            LogMessage("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                       0, QUARN_LOG_SOURCE, __LINE__, kLogModeError, ContextID(coroutine));
            Schedule(coroutine, 0.0f, nextFrame);
        }
    }
    else
        Schedule(coroutine, 0.0f, DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
    return false;
}

void DeleteRecord(Coroutine* coroutine)
{
    if (coroutine->m_ManagedHandle)
        mono_gchandle_free(coroutine->m_ManagedHandle);
    gLiveCoroutines--;
    delete coroutine;
}

// A finished record still named by a live script handle: the handle forgets it, so its finalizer
// has nothing to release and the record goes now. False when the handle is already unreachable:
// its finalizer may be running and releases the record itself.
bool DetachFromManagedHandle(Coroutine* coroutine)
{
    MonoObject* handle = coroutine->m_ManagedHandle ? mono_gchandle_get_target(coroutine->m_ManagedHandle) : nullptr;
    if (handle == nullptr)
        return false;
    *GetManagedRecordField(handle) = nullptr;
    coroutine->m_IsReferencedByMono = false;
    return true;
}
} // namespace

MonoObject* Coroutine::GetEnumerator() const
{
    return m_EnumeratorHandle ? mono_gchandle_get_target(m_EnumeratorHandle) : nullptr;
}

int Coroutine::GetLiveCount() { return gLiveCoroutines; }

void Coroutine::Run(Coroutine* coroutine)
{
    // One round per step; a yield of a finished coroutine steps again here rather than by recursion.
    for (;;)
    {
        MonoObject* enumerator = coroutine->GetEnumerator();
        coroutine->m_RefCount++;
        MonoException* exception = nullptr;
        bool more = enumerator != nullptr &&
                    InvokeBoolMethodDirect(coroutine->m_MoveNext, coroutine->m_MoveNextEntry, enumerator, &exception);
        const int noted = coroutine->m_RefCount;
        Release(coroutine);
        // Nobody else held it: it was stopped during the step and may be gone now.
        if (noted == 1)
            return;

        if (exception)
        {
            LogManagedException(reinterpret_cast<MonoObject*>(exception), ContextID(coroutine));
            return;
        }
        if (!more)
        {
            // Finished from here on, even while references keep the record: a waiter resumed below
            // may yield this coroutine again and must not wait for an end that has passed.
            coroutine->m_DoneRunning = true;
            if (Coroutine* waiter = coroutine->m_WaitingCoroutine)
            {
                waiter->m_WaitingFor = nullptr;
                coroutine->m_WaitingCoroutine = nullptr;
                if (waiter->m_Behaviour != nullptr)
                    Run(waiter);
                Release(waiter);
            }
            return;
        }
        if (coroutine->m_Behaviour == nullptr)
            return;

        // The runtime's invoke: a compiled entry would drop the yielded object.
        MonoObject* current = InvokeMethodDirect(coroutine->m_Current, nullptr, enumerator, &exception);
        if (exception)
        {
            LogManagedException(reinterpret_cast<MonoObject*>(exception), ContextID(coroutine));
            return;
        }
        if (!ProcessCurrent(coroutine, current))
            return;
    }
}

void Coroutine::ContinueCoroutine(Object* behaviour, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (behaviour == nullptr || static_cast<Object*>(coroutine->m_Behaviour) != behaviour)
    {
        LogMessage("Coroutine continue failure", 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError, 0);
        return;
    }
    Run(coroutine);
}

void Coroutine::CleanupCoroutine(void* userData)
{
    Release(static_cast<Coroutine*>(userData));
}

void Coroutine::Release(Coroutine* coroutine)
{
    if (--coroutine->m_RefCount > 0)
        return;
    coroutine->m_DoneRunning = true;
    if (Coroutine* waiter = coroutine->m_WaitingCoroutine)
    {
        // A coroutine waiting for a stopped one is never resumed.
        coroutine->m_WaitingCoroutine = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    if (Coroutine* awaited = coroutine->m_WaitingFor)
    {
        awaited->m_WaitingCoroutine = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_Node.RemoveFromList();
    // The completion callback held a reference: with none left its cleanup has already run, so
    // only the operation itself is let go.
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        operation->Release();
    }
    if (coroutine->m_EnumeratorHandle)
    {
        mono_gchandle_free(coroutine->m_EnumeratorHandle);
        coroutine->m_EnumeratorHandle = 0;
    }
    if (!coroutine->m_IsReferencedByMono || DetachFromManagedHandle(coroutine))
        DeleteRecord(coroutine);
}

void Coroutine::ReleaseFromManaged(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (!coroutine->m_IsReferencedByMono)
        return;
    if (coroutine->m_RefCount != 0)
    {
        coroutine->m_IsReferencedByMono = false;
        return;
    }
    if (coroutine->m_Node.IsInList())
        LogMessage("coroutine->m_Node.is_attached()", 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError, 0);
    coroutine->m_Node.RemoveFromList();
    DeleteRecord(coroutine);
}

void Coroutine::EnqueueReleaseFromManaged(void* coroutine)
{
    EnqueueMainThreadRelease(&Coroutine::ReleaseFromManaged, coroutine);
}

// --- The behaviour's side.

Coroutine* MonoBehaviour::StartCoroutineRecord(MonoObject* enumerator, MonoMethod* origin, const char* originName)
{
    MonoClass* klass = enumerator ? mono_object_get_class(enumerator) : nullptr;
    MonoMethod* moveNext = klass ? FindParameterlessInstanceMethod(klass, "MoveNext") : nullptr;
    MonoMethod* current = klass ? FindInstanceMethodEndingWith(klass, "get_Current") : nullptr;
    if (moveNext == nullptr || current == nullptr)
    {
        std::string text = originName ? std::string("Coroutine '") + originName + "' couldn't be started!"
                                      : std::string("Coroutine couldn't be started!");
        LogMessageString(text, 0, QUARN_LOG_SOURCE, __LINE__, kLogModeLog, GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = new Coroutine();
    gLiveCoroutines++;
    // Held strongly: the record is the only thing keeping a waiting enumerator alive.
    coroutine->m_EnumeratorHandle = mono_gchandle_new(enumerator, false);
    coroutine->m_OriginMethod = origin;
    coroutine->m_OriginEntry = origin ? GetCompiledMethodPointer(mono_domain_get(), origin) : nullptr;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_MoveNextEntry = GetCompiledMethodPointer(mono_domain_get(), moveNext);
    coroutine->m_Current = current;
    coroutine->m_Behaviour = this;
    m_ActiveCoroutines.push_back(coroutine->m_Node);
    Coroutine::Run(coroutine);
    return coroutine;
}

MonoObject* MonoBehaviour::StartCoroutineFromScript(MonoObject* enumerator)
{
    if (!IsActive())
    {
        LogMessageString(std::string("Coroutine couldn't be started because the the game object '") + GetName() + "' is inactive!",
                         0, QUARN_LOG_SOURCE, __LINE__, kLogModeError, GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = StartCoroutineRecord(enumerator, nullptr, nullptr);
    if (coroutine == nullptr)
        return nullptr;
    if (coroutine->m_RefCount <= 1)
    {
        Coroutine::Release(coroutine);
        return nullptr;
    }
    Coroutine::Release(coroutine);
    coroutine->m_IsReferencedByMono = true;
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    MonoObject* handle = cache ? CreateManagedObject(cache->coroutine) : nullptr;
    if (handle == nullptr)
    {
        coroutine->m_IsReferencedByMono = false;
        return nullptr;
    }
    *GetManagedRecordField(handle) = coroutine;
    coroutine->m_ManagedHandle = mono_gchandle_new_weakref(handle, false);
    return handle;
}

Coroutine* MonoBehaviour::CreateCoroutine(MonoMethod* origin, MonoObject* returned)
{
    if (returned == nullptr || !ReturnsEnumerator(origin))
        return nullptr;
    Coroutine* coroutine = StartCoroutineRecord(returned, origin, mono_method_get_name(origin));
    if (coroutine == nullptr)
        return nullptr;
    const int count = coroutine->m_RefCount;
    Coroutine::Release(coroutine);
    return count > 1 ? coroutine : nullptr;
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines.empty())
        return;
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelDelayedCallsByCallback(PPtr<Object>(this), &Coroutine::ContinueCoroutine, &Coroutine::ContinueCoroutine);
    while (!m_ActiveCoroutines.empty())
    {
        Coroutine* coroutine = m_ActiveCoroutines.front().GetData();
        coroutine->m_Node.RemoveFromList();
        coroutine->m_Behaviour = nullptr;
        if (Coroutine* awaited = coroutine->m_WaitingFor)
        {
            awaited->m_WaitingCoroutine = nullptr;
            coroutine->m_WaitingFor = nullptr;
            Coroutine::Release(coroutine);
        }
        else if (AsyncOperation* operation = coroutine->m_AsyncOperation)
        {
            // Clearing the callback runs its cleanup, which drops the reference it held.
            coroutine->m_AsyncOperation = nullptr;
            operation->ClearCompletionCallback();
            operation->Release();
        }
    }
}
