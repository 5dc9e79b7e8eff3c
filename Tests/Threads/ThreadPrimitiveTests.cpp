/*
 * Checks the threading primitives: a recursive mutex, per-thread values, quitting and joining
 * threads, priority mapping, splitting sleep times, and the record of the main thread. Each
 * cross-thread test starts a Thread and joins it with WaitForExit before checking what the other
 * thread did.
 */
#include <gtest/gtest.h>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadLocalValue.h"
#include <atomic>

namespace
{
// locked tells the main thread that the helper holds the mutex, and release tells the helper to
// let it go.
struct LockProbe
{
    Mutex* mutex;
    Semaphore locked;
    Semaphore release;
};

// Holds the mutex until release is signalled, so the main thread can probe a lock owned by someone
// else.
void* HoldLock(void* data)
{
    LockProbe* probe = static_cast<LockProbe*>(data);
    probe->mutex->Lock();
    probe->locked.Signal();
    probe->release.WaitForSignal();
    probe->mutex->Unlock();
    return nullptr;
}
}

TEST(Mutex, RecursiveForTheOwnerExclusiveForOthers)
{
    Mutex mutex;
    {
        Mutex::AutoLock outer(mutex);
        Mutex::AutoLock inner(mutex);
        // Taken a third time by the owner, so the Unlock that follows balances only this TryLock.
        EXPECT_TRUE(mutex.TryLock());
        mutex.Unlock();
        // The owner is not told "locked": it could take the lock again.
        EXPECT_FALSE(mutex.IsLocked());
    }

    LockProbe probe {&mutex, {}, {}};
    Thread holder;
    holder.Run(HoldLock, &probe);
    // From here until release is signalled, the helper owns the mutex.
    probe.locked.WaitForSignal();
    EXPECT_FALSE(mutex.TryLock());
    EXPECT_TRUE(mutex.IsLocked());
    probe.release.Signal();
    holder.WaitForExit(false);
    // After the join the mutex is free again. The Unlock balances the successful TryLock.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

namespace
{
ThreadSpecificValue gValue;

// Reads this thread's value before setting its own, then hands back what it read through result.
void* SetAndReadOwnValue(void* result)
{
    void* before = gValue.Get();
    gValue.Set(reinterpret_cast<void*>(0x20));
    *static_cast<void**>(result) = before;
    return gValue.Get();
}
}

TEST(ThreadSpecificValue, EachThreadSeesItsOwnValue)
{
    gValue.Set(reinterpret_cast<void*>(0x10));
    // Starts as 1, not null, so the check below fails if the thread never writes it.
    void* seenBefore = reinterpret_cast<void*>(1);
    Thread other;
    other.Run(SetAndReadOwnValue, &seenBefore);
    other.WaitForExit(false);
    EXPECT_EQ(seenBefore, nullptr);
    EXPECT_EQ(gValue.Get(), reinterpret_cast<void*>(0x10));
    // Clears the main thread's value, so later tests start with none.
    gValue.Set(nullptr);
}

namespace
{
// Runs until a quit request, checking every millisecond. Only WaitForExit(true) ends it.
void* PollForQuit(void* data)
{
    Thread* self = static_cast<Thread*>(data);
    while (!self->IsQuitSignaled())
        ThreadSleep(0.001);
    return nullptr;
}
}

TEST(Thread, WaitForExitRequestsQuitAndJoins)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    thread.Run(PollForQuit, &thread);
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.HasHandle());
    // Joining again is harmless.
    thread.WaitForExit(true);
}

TEST(Thread, SystemPriorityFollowsTheLevel)
{
    struct Case { int level; int expected; };
    // The arguments are level, minimum, maximum and normal. Below normal lands halfway from
    // minimum to normal: 15 + (31 - 15) / 2 = 23. The levels 3 and -1 fall back to the minimum.
    const Case cases[] = {
        {kLowPriority, 15}, {kBelowNormalPriority, 23}, {kNormalPriority, 31}, {kHighPriority, 47}, {3, 15}, {-1, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Thread::ComputeSystemPriority(c.level, 15, 47, 31), c.expected) << c.level;
    // Integer division rounds the half distance down.
    EXPECT_EQ(Thread::ComputeSystemPriority(kBelowNormalPriority, 0, 10, 5), 2);
}

TEST(Thread, PrioritySetBeforeStartIsKept)
{
    Thread thread;
    thread.SetPriority(kBelowNormalPriority);
    EXPECT_EQ(thread.GetPriority(), kBelowNormalPriority);
    // The fourth argument is the processor, which GetProcessor reports back.
    thread.Run(PollForQuit, &thread, 256 * 1024, 3);
    EXPECT_EQ(thread.GetPriority(), kBelowNormalPriority);
    EXPECT_EQ(thread.GetProcessor(), 3);
    thread.WaitForExit(true);
}

TEST(ThreadSleep, SplitsIntoSecondsAndWholeMicroseconds)
{
    struct Case { double seconds; long sec; long nsec; };
    // Anything under a whole microsecond is dropped: 2.0000004 s gives 0 ns and 0.0000019 s gives
    // 1000 ns. Zero and negative times both give an empty request.
    const Case cases[] = {
        {1.5, 1, 500000000}, {0.001, 0, 1000000}, {2.0000004, 2, 0}, {0.0000019, 0, 1000}, {0, 0, 0}, {-3, 0, 0},
    };
    for (const Case& c : cases)
    {
        timespec request = ThreadSleepRequest(c.seconds);
        EXPECT_EQ(request.tv_sec, c.sec) << c.seconds;
        EXPECT_EQ(request.tv_nsec, c.nsec) << c.seconds;
    }
}

namespace
{
// Atomic because the other thread writes it.
std::atomic<int> gMainAnswers {0};
void* AskIsMainThread(void*)
{
    if (IsMainThread())
        ++gMainAnswers;
    return nullptr;
}
}

TEST(Thread, OnlyTheRecordedThreadIsMain)
{
    // Marks the calling thread as main. Any other thread then gets false from IsMainThread.
    RecordMainThread();
    EXPECT_TRUE(IsMainThread());
    Thread other;
    other.Run(AskIsMainThread, nullptr);
    other.WaitForExit(false);
    EXPECT_EQ(gMainAnswers.load(), 0);
}
