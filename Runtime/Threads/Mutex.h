#pragma once
// Recursive lock guarding the engine's shared tables: a thread that holds it may lock it again.
#include <pthread.h>

class Mutex
{
public:
    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was taken (always for the owning thread).
    bool TryLock();
    // True when another thread holds the lock. The owning thread gets false: the lock is recursive.
    bool IsLocked();

private:
    pthread_mutex_t m_Mutex;
};
