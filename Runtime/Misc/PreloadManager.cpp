#include "Runtime/Misc/PreloadManager.h"

#include "Runtime/Misc/AsyncOperations.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
PreloadManager* gPreloadManager = nullptr;

// The 0.5 MB of the original thread, scaled with the pointer size: frames are wider on 64-bit.
const size_t kLoadingThreadStackSize = 524288 / 4 * sizeof(void*);
// How often an idle loading thread looks at the queue.
const double kIdlePollSeconds = 0.1;
// How long the main thread sleeps between steps while it waits for the loading thread.
const double kPreloadSleepSeconds = 0.02;
// How often it looks again while the loading thread holds objects it has read but not yet let the
// main thread integrate: nothing signals the moment it does.
const double kIntegrationPollSeconds = 0.001;
const double kStopPollSeconds = 0.01;
} // namespace

PreloadManager::PreloadManager() = default;

PreloadManager::~PreloadManager()
{
    Stop();
}

float PreloadManager::IntegrationBudgetSeconds(int priority)
{
    switch (priority)
    {
        case kLowPriority: return 0.002f;
        case kBelowNormalPriority: return 0.004f;
        case kNormalPriority: return 0.010f;
        case kHighPriority: return 0.050f;
        default: return 0.004f;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        operation->Retain();
        m_Queue.push_back(operation);
    }
    m_WorkQueuedSemaphore.Signal();
}

size_t PreloadManager::FindHighestPriority() const
{
    // The earliest queued one wins among equal priorities.
    size_t best = 0;
    for (size_t i = 1; i < m_Queue.size(); ++i)
    {
        if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority())
            best = i;
    }
    return best;
}

bool PreloadManager::IsLoadingOrQueued()
{
    // Held by the loading thread for the whole of an operation, including its hand-over.
    if (m_LoadingMutex.IsLocked())
        return true;
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Current != nullptr || !m_Queue.empty();
}

void* PreloadManager::LoadingThreadEntry(void* self)
{
    static_cast<PreloadManager*>(self)->RunLoadingThread();
    return nullptr;
}

void PreloadManager::RunLoadingThread()
{
    void* domain = m_ScriptDomain;
    m_ScriptDomain = nullptr;
    bool attached = false;
    ScriptRuntimeInterface* runtime = m_ThreadScriptRuntime;
    if (domain != nullptr && runtime != nullptr)
    {
        runtime->AttachThread(domain);
        attached = true;
    }

    while (!m_Thread.IsQuitSignaled())
    {
        PreloadManagerOperation* operation = nullptr;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            if (!m_Queue.empty())
            {
                const size_t index = FindHighestPriority();
                operation = m_Queue[index];
                m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(index));
                m_Current = operation;
            }
        }
        if (operation == nullptr)
        {
            m_WorkQueuedSemaphore.WaitForSignal(kIdlePollSeconds);
            continue;
        }

        // No queue mutex while the operation works: the main thread keeps queuing and stepping.
        m_LoadingMutex.Lock();
        operation->Perform();
        if (operation->NeedsMainThreadStep())
        {
            m_HandedOver.store(operation, std::memory_order_release);
            m_MainThreadWorkSemaphore.Signal();
            m_HandOverSemaphore.WaitForSignal();
        }
        {
            Mutex::AutoLock lock(m_QueueMutex);
            m_Finished.push_back(operation);
            m_Current = nullptr;
        }
        m_LoadingMutex.Unlock();
        m_MainThreadWorkSemaphore.Signal();
    }

    if (attached)
        runtime->DetachThread();
}

void PreloadManager::StepPreloadQueueOnce()
{
    StartThreadIfWorkWaits();
    StepMainThread();
}

void PreloadManager::StartThreadIfWorkWaits()
{
    if (m_Thread.IsRunning())
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Queue.empty())
            return;
    }
    // A thread that stopped leaves its handle until it is joined.
    if (m_Thread.HasHandle())
        m_Thread.WaitForExit(false);
    // The thread keeps the runtime it was started with, whatever is installed later.
    m_ThreadScriptRuntime = &GetScriptRuntime();
    m_ScriptDomain = m_ThreadScriptRuntime->CurrentDomain();
    m_Thread.SetPriority(kBelowNormalPriority);
    m_Thread.Run(&PreloadManager::LoadingThreadEntry, this, kLoadingThreadStackSize);
}

void PreloadManager::StepMainThread()
{
    struct Depth
    {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_MainThreadStepDepth);
    GetRendering().UploadQueuedTextures();

    if (PersistentManager* persistentManager = GetPersistentManagerPtr())
        persistentManager->IntegrateLoadedObjects(IntegrationBudgetSeconds(GetLoadingPriority()));

    if (PreloadManagerOperation* operation = m_HandedOver.exchange(nullptr, std::memory_order_acq_rel))
    {
        operation->IntegrateMainThread();
        m_HandOverSemaphore.Signal();
    }

    ProcessFinishedOperations();
}

void PreloadManager::ProcessFinishedOperations()
{
    std::vector<PreloadManagerOperation*> finished;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        finished.swap(m_Finished);
    }
    for (PreloadManagerOperation* operation : finished)
    {
        operation->InvokeCompletionCallback();
        operation->Release();
    }
}

void PreloadManager::StepPreloadQueue()
{
    bool mustFinish = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustFinish = mustFinish || operation->MustFinishThisFrame();
        if (m_Current != nullptr)
            mustFinish = mustFinish || m_Current->MustFinishThisFrame();
    }
    if (mustFinish)
        WaitForPendingLoads();
    else
        StepPreloadQueueOnce();
}

void PreloadManager::WaitForPendingLoads()
{
    while (IsLoadingOrQueued())
    {
        StepPreloadQueueOnce();
        PersistentManager* persistentManager = GetPersistentManagerPtr();
        const bool objectsRead = persistentManager != nullptr && persistentManager->HasThreadLoadedObjects();
        // While objects wait for integration the next step has work at once. Objects of a scene the
        // loading thread is still reading may not be integrated yet: stepping on meanwhile took the
        // core from that thread (100,000s of empty steps in the first level's load on one core).
        if (objectsRead && persistentManager->IsIntegrationAllowed())
            continue;
        m_MainThreadWorkSemaphore.WaitForSignal(objectsRead ? kIntegrationPollSeconds : kPreloadSleepSeconds);
    }
}

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    m_WorkQueuedSemaphore.Signal();
    // An operation waiting for its main-thread step can only finish if the main thread steps. The
    // step must not start the thread: one that quit between the check and the step would otherwise be
    // started again with its quit request cleared, and this loop would wait for it for ever.
    while (m_Thread.IsRunning())
    {
        StepMainThread();
        ThreadSleep(kStopPollSeconds);
    }
    m_Thread.WaitForExit(true);
    ProcessFinishedOperations();

    std::vector<PreloadManagerOperation*> queued;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        queued.swap(m_Queue);
        m_Finished.clear();
    }
    // Released without their callbacks: nobody waits for work that will not run.
    for (PreloadManagerOperation* operation : queued)
    {
        operation->ClearCompletionCallback();
        operation->Release();
    }
    m_ScriptDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
        gPreloadManager = new PreloadManager();
    return *gPreloadManager;
}

PreloadManager* GetPreloadManagerIfExists()
{
    return gPreloadManager;
}

void StepPreloadQueue()
{
    GetPreloadManager().StepPreloadQueue();
}

void PreloadManager::FinishQueuedAndStop()
{
    if (m_MainThreadStepDepth == 0)
        WaitForPendingLoads();
    Stop();
}

void FinishPreloadQueueAndStop()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->FinishQueuedAndStop();
}

void StopPreloadManager()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->Stop();
}

void ReleasePreloadManager()
{
    if (gPreloadManager == nullptr)
        return;
    gPreloadManager->Stop();
    delete gPreloadManager;
    gPreloadManager = nullptr;
}
