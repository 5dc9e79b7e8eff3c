#pragma once
// A system thread with a priority that may be set before or after it starts.
#include <pthread.h>
#include <cstddef>
#include <cstdint>

typedef pthread_t ThreadID;

enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread. stackSize 0 takes the system's default; processor is kept only (-1 for none).
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processor = -1);
    // Joins the thread; with requestQuit the entry function sees IsQuitSignaled() first.
    void WaitForExit(bool requestQuit = true);

    bool IsRunning() const { return __atomic_load_n(&m_Running, __ATOMIC_ACQUIRE); }
    bool IsQuitSignaled() const { return __atomic_load_n(&m_QuitRequested, __ATOMIC_ACQUIRE); }
    void SignalQuit() { __atomic_store_n(&m_QuitRequested, true, __ATOMIC_RELEASE); }

    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    int GetProcessor() const { return m_Processor; }
    bool HasHandle() const { return m_HasHandle; }

    // System priority the thread gets for a priority level, within the policy's [minimum, maximum].
    static int ComputeSystemPriority(int priority, int minimum, int maximum, int normal);

    static void Sleep(double seconds);
    static ThreadID GetCurrentThreadID() { return pthread_self(); }

private:
    static void* RunThreadWrapper(void* self);

    pthread_t m_Thread {};
    bool m_HasHandle = false;
    int m_NormalPriority = 0;
    int m_Processor = -1;
    void* m_UserData = nullptr;
    EntryFunction m_Entry = nullptr;
    bool m_Running = false;
    bool m_QuitRequested = false;
    int m_Priority = kNormalPriority;
};

// Sleeps the calling thread; the time is kept to whole microseconds.
void ThreadSleep(double seconds);

// Splits seconds into the nanosleep request (whole seconds, rest in nanoseconds kept to microseconds).
struct timespec ThreadSleepRequest(double seconds);

inline ThreadID GetCurrentThreadID() { return pthread_self(); }

// The player records its main thread first thing; if nobody did, the first thread that asks becomes it.
void SetMainThreadID(ThreadID id);
inline void RecordMainThread() { SetMainThreadID(pthread_self()); }
bool IsMainThread();
