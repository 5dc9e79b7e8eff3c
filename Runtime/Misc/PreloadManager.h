#pragma once
// The loading thread and its queue of operations. An operation reads on the loading thread, may hand
// itself to the main thread for a step that must run there (waking objects, replacing the scene), and
// is reported complete on the main thread one step later. While the thread reads, the main thread
// keeps running frames and integrates thread-loaded objects a few milliseconds at a time.
//
// Locks: the queue mutex guards the queue, the finished list and the current operation and is never
// held while an operation works. The loading mutex is held by the loading thread from the start of an
// operation until it is on the finished list (including the wait for its main-thread step). The
// hand-over is one slot plus a semaphore. The persistent manager's locks (main, integration, object
// table, in that order) are taken only inside operations, never while holding the queue mutex.
#include <atomic>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

class PreloadManagerOperation : public AsyncOperation
{
public:
    PreloadManagerOperation() = default;

    bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
    float GetProgress() override { return m_Progress.load(std::memory_order_acquire); }
    int GetPriority() override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, while the loading thread waits; only when NeedsMainThreadStep answers true.
    virtual void IntegrateMainThread() {}
    virtual bool NeedsMainThreadStep() { return false; }
    // A load that must be complete before the frame that sees it queued goes on.
    virtual bool MustFinishThisFrame() { return false; }

protected:
    // Written on either thread, read by scripts on the main thread.
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    void SetDone() { m_Done.store(true, std::memory_order_release); }

private:
    std::atomic<int> m_Priority {0};
    std::atomic<bool> m_Done {false};
    std::atomic<float> m_Progress {0.0f};
};

// Reading script components creates managed objects, so the loading thread joins the script
// runtime's domain through the script-runtime connection (ScriptRuntimeInterface.h).
class ScriptRuntimeInterface;

class PreloadManager
{
public:
    PreloadManager();
    // Stops the thread (see Stop).
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference for the queue.
    void AddToQueue(PreloadManagerOperation* operation);

    // The loading thread's priority: 0 low, 1 below normal, 2 normal, 4 high. Starting the thread
    // sets it to 1.
    int GetLoadingPriority() const { return m_Thread.GetPriority(); }
    void SetLoadingPriority(int priority) { m_Thread.SetPriority(priority); }
    // Main-thread integration time per step for a thread priority.
    static float IntegrationBudgetSeconds(int priority);

    bool IsLoadingOrQueued();
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

    // Once per frame: one step, or every pending load to its end when one of them must finish now.
    void StepPreloadQueue();
    // One main-thread step: start the thread if work waits, integrate within the budget, run a
    // handed-over operation's main-thread step, report finished operations.
    void StepPreloadQueueOnce();
    void WaitForPendingLoads();
    // Lets the current operation finish (running its main-thread step), stops the thread, reports the
    // finished operations and releases the queued ones without calling them back. Queuing again
    // restarts the thread at the next step.
    void Stop();
    // Runs every queued operation to its end (with its callbacks), then stops. From inside an
    // operation's main-thread step, where that operation waits for this very call, it only stops.
    void FinishQueuedAndStop();

private:
    static void* LoadingThreadEntry(void* self);
    void RunLoadingThread();
    // The two halves of StepPreloadQueueOnce: Stop runs only the second.
    void StartThreadIfWorkWaits();
    void StepMainThread();
    // Queue mutex held.
    size_t FindHighestPriority() const;
    void ProcessFinishedOperations();

    Thread m_Thread;
    Semaphore m_HandOverSemaphore;
    // Wake the idle loading thread when work is queued (or it is to quit), and the main thread
    // waiting for pending loads when an operation is handed over or finished, so neither waits out
    // a whole polling interval; the intervals stay as the longest wait.
    Semaphore m_WorkQueuedSemaphore;
    Semaphore m_MainThreadWorkSemaphore;
    Mutex m_QueueMutex;
    Mutex m_LoadingMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_Finished;
    PreloadManagerOperation* m_Current = nullptr;
    // Written by the loading thread, taken by the main thread.
    std::atomic<PreloadManagerOperation*> m_HandedOver {nullptr};
    // Set on the main thread before the thread starts; the thread reads it once.
    void* m_ScriptDomain = nullptr;
    ScriptRuntimeInterface* m_ThreadScriptRuntime = nullptr;
    int m_MainThreadStepDepth = 0;
};

// The one manager, created on first use.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerIfExists();
// Per frame from the player loop.
void StepPreloadQueue();
// Stops the thread of the manager if it exists (at quit).
void StopPreloadManager();
// Before script assemblies load: the queued loads finish first, then the thread stops.
void FinishPreloadQueueAndStop();
// Stops and deletes the manager (player shut-down).
void ReleasePreloadManager();
