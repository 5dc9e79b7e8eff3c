#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include <atomic>
#include <cmath>
#include <cerrno>
#include <ctime>

static const char* kThreadSource = "Runtime/Threads/Thread";

static void ThreadError(const char* text, int line)
{
    LogMessage(text, 0, kThreadSource, line, kLogModeError);
}

Thread::Thread() = default;

Thread::~Thread()
{
    if (IsRunning() || m_HasHandle)
        ThreadError("***Thread was not cleaned up!***", 312);
    // A thread still running here would write into a destroyed object: ask it to quit and wait for
    // it rather than leave it loose.
    if (m_HasHandle)
    {
        SignalQuit();
        pthread_join(m_Thread, nullptr);
        m_HasHandle = false;
    }
}

void* Thread::RunThreadWrapper(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    void* result = thread->m_Entry(thread->m_UserData);
    __atomic_store_n(&thread->m_Running, false, __ATOMIC_RELEASE);
    return result;
}

int Thread::ComputeSystemPriority(int priority, int minimum, int maximum, int normal)
{
    switch (priority)
    {
        case kLowPriority: return minimum;
        case kBelowNormalPriority: return minimum + (normal - minimum) / 2;
        case kNormalPriority: return normal;
        case kHighPriority: return maximum;
        default: return minimum;
    }
}

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processor)
{
    m_Entry = entry;
    m_UserData = userData;
    __atomic_store_n(&m_QuitRequested, false, __ATOMIC_RELEASE);
    __atomic_store_n(&m_Running, true, __ATOMIC_RELEASE);

    pthread_attr_t attr;
    pthread_attr_t* attrPtr = nullptr;
    if (stackSize != 0)
    {
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stackSize);
        attrPtr = &attr;
    }
    int rc = pthread_create(&m_Thread, attrPtr, RunThreadWrapper, this);
    if (attrPtr)
        pthread_attr_destroy(attrPtr);
    if (rc != 0)
    {
        // Nothing runs: leave the object joinable-free so WaitForExit and the destructor stay quiet.
        __atomic_store_n(&m_Running, false, __ATOMIC_RELEASE);
        LogMessage(Format("Failed to create thread (error %d)", rc).c_str(), 0, kThreadSource, 340, kLogModeError);
        return;
    }
    m_HasHandle = true;

    int outputPolicy = 0;
    sched_param param {};
    if (pthread_getschedparam(m_Thread, &outputPolicy, &param) != 0)
    {
        // A short entry function may already have finished; the thread inherited our scheduling,
        // so our own priority is its normal one.
        if (IsRunning())
            ThreadError("pthread_getschedparam(m_Thread, &outputPolicy, &param)", 347);
        pthread_getschedparam(pthread_self(), &outputPolicy, &param);
    }
    m_NormalPriority = param.sched_priority;
    m_Processor = processor;

    if (m_Priority != kNormalPriority)
    {
        // Applied through SetPriority, which acts only on a change from the stored value.
        int wanted = m_Priority;
        m_Priority = kNormalPriority;
        SetPriority(wanted);
    }
}

void Thread::SetPriority(int priority)
{
    // A thread that has finished has no priority left to change.
    if (m_HasHandle && IsRunning() && priority != m_Priority)
    {
        int policy = 0;
        sched_param param {};
        if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
            ThreadError("pthread_getschedparam(m_Thread, &policy, &param)", 75);
        int minimum = sched_get_priority_min(policy);
        int maximum = sched_get_priority_max(policy);
        param.sched_priority = ComputeSystemPriority(priority, minimum, maximum, m_NormalPriority);
        if (pthread_setschedparam(m_Thread, policy, &param) != 0)
            ThreadError("pthread_setschedparam(m_Thread, policy, &param)", 108);
    }
    m_Priority = priority;
}

void Thread::WaitForExit(bool requestQuit)
{
    if (IsRunning() && requestQuit)
        SignalQuit();
    if (m_HasHandle)
    {
        int rc = pthread_join(m_Thread, nullptr);
        if (rc != 0)
            LogMessage(Format("Error joining threads: %d", rc).c_str(), 0, kThreadSource, 367, kLogModeError);
        m_HasHandle = false;
    }
    if (IsRunning())
        ThreadError("Thread shouldn't be running anymore", 373);
    __atomic_store_n(&m_Running, false, __ATOMIC_RELEASE);
}

struct timespec ThreadSleepRequest(double seconds)
{
    struct timespec request {};
    if (!(seconds > 0.0))
        return request;
    double whole = std::floor(seconds);
    long micros = static_cast<long>((seconds - whole) * 1000000.0);
    if (micros >= 1000000)
        micros = 999999;
    request.tv_sec = static_cast<time_t>(whole);
    request.tv_nsec = micros * 1000;
    return request;
}

void ThreadSleep(double seconds)
{
    struct timespec request = ThreadSleepRequest(seconds);
    struct timespec remaining {};
    // A signal cuts the sleep short; sleep the rest so callers get the pause they asked for.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

void Thread::Sleep(double seconds)
{
    ThreadSleep(seconds);
}

namespace
{
std::atomic<bool> gMainThreadRecorded {false};
std::atomic<pthread_t> gMainThread {};
}

void SetMainThreadID(ThreadID id)
{
    gMainThread.store(id, std::memory_order_release);
    gMainThreadRecorded.store(true, std::memory_order_release);
}

bool IsMainThread()
{
    if (!gMainThreadRecorded.load(std::memory_order_acquire))
    {
        // Nobody recorded the main thread: the first thread to ask claims it, exactly once.
        static std::atomic_flag claimed = ATOMIC_FLAG_INIT;
        if (!claimed.test_and_set())
            SetMainThreadID(pthread_self());
        else
            while (!gMainThreadRecorded.load(std::memory_order_acquire)) {}
    }
    return pthread_equal(gMainThread.load(std::memory_order_acquire), pthread_self()) != 0;
}
