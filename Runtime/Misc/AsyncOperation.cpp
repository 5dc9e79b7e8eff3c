/*
 * Holds one completion callback together with its target, user data and cleanup. When a callback
 * is set, InvokeCompletionCallback or ClearCompletionCallback consumes all of them and runs any
 * stored cleanup.
 */
#include "Runtime/Misc/AsyncOperation.h"

AsyncOperation::AsyncOperation()
    : m_CompletionCallback(nullptr), m_Cleanup(nullptr), m_UserData(nullptr)
{
    // This Retain is the creator's reference; the last Release deletes the operation.
    Retain();
}

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::SetCompletionCallback(CompletionCallback* callback, Object* target, void* userData,
                                           CleanupUserData* cleanup)
{
    m_CompletionCallback = callback;
    m_Target = PPtr<Object>(target);
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_CompletionCallback == nullptr)
        return;
    // Forget the callback before running it, so a callback that asks again finds nothing to run.
    CompletionCallback* callback = m_CompletionCallback;
    CleanupUserData* cleanup = m_Cleanup;
    void* userData = m_UserData;
    m_CompletionCallback = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;

    // The target is held as a PPtr and looked up only now. If the target has been destroyed, the
    // callback is skipped, but the cleanup still receives the user data.
    if (Object* target = m_Target.Dereference())
        callback(target, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::ClearCompletionCallback()
{
    if (m_CompletionCallback == nullptr)
        return;
    CleanupUserData* cleanup = m_Cleanup;
    void* userData = m_UserData;
    m_CompletionCallback = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    if (cleanup != nullptr)
        cleanup(userData);
}
