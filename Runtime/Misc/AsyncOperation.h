#pragma once
// Work that finishes later (level and asset loads) and that scripts may wait for. Shared by its
// creator, the preload manager and a waiting coroutine through a reference count.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/RefCounter.h"

class AsyncOperation
{
public:
    typedef void CompletionCallback(Object* object, void* userData);
    typedef void CleanupUserData(void* userData);

    // Starts with one reference, held by the creator.
    AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation();

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int priority) {}

    // Any thread.
    void Retain() { m_RefCounter.Retain(); }
    // Deletes the operation when this was the last reference.
    void Release()
    {
        if (m_RefCounter.Release())
            delete this;
    }
    int GetRetainCount() const { return m_RefCounter.GetCount(); }

    // Main thread only, like the three below. Setting a callback again replaces the stored one
    // without running the old cleanup.
    void SetCompletionCallback(CompletionCallback* callback, Object* target, void* userData, CleanupUserData* cleanup);
    bool HasCompletionCallback() const { return m_CompletionCallback != nullptr; }
    // Calls the callback on the target, if the target still exists, then the cleanup; at most once.
    void InvokeCompletionCallback();
    // Runs the cleanup without calling the callback.
    void ClearCompletionCallback();

private:
    RefCounter m_RefCounter;
    CompletionCallback* m_CompletionCallback;
    CleanupUserData* m_Cleanup;
    void* m_UserData;
    PPtr<Object> m_Target;
};
