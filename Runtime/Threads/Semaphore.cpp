/*
 * Wraps a process-private POSIX semaphore. Create and Destroy act at most once each, guarded by
 * m_Created. Failed calls are logged with errno rather than returned, except that the timed wait
 * reports whether it took a signal.
 */
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include <cerrno>
#include <ctime>

static void LogSemaphoreFailure(const char* what, int line)
{
    std::string text = Format("Failed to %s a semaphore (errno:%d)\n", what, errno);
    LogMessage(text.c_str(), 0, "Runtime/Threads/Semaphore", line, kLogModeError);
}

void Semaphore::Create()
{
    if (m_Created)
        return;
    if (sem_init(&m_Semaphore, 0, 0) != 0)
    {
        LogSemaphoreFailure("open", 98);
        return;
    }
    m_Created = true;
}

void Semaphore::Destroy()
{
    if (!m_Created)
        return;
    if (sem_destroy(&m_Semaphore) != 0)
        LogSemaphoreFailure("close", 108);
    m_Created = false;
}

void Semaphore::WaitForSignal()
{
    // A signal delivered to the thread interrupts the wait without consuming a count: wait again.
    int rc;
    do
        rc = sem_wait(&m_Semaphore);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        LogSemaphoreFailure("wait on", 118);
}

bool Semaphore::WaitForSignal(double seconds)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // The wait becomes an absolute deadline. For example, 1.5 s from a tv_nsec of 0.7e9 adds 1 to
    // tv_sec and takes tv_nsec to 1.2e9; the carry then makes it tv_sec +2 with tv_nsec at 0.2e9.
    const long long nanoseconds = (long long)(seconds * 1e9);
    deadline.tv_sec += time_t(nanoseconds / 1000000000);
    deadline.tv_nsec += long(nanoseconds % 1000000000);
    if (deadline.tv_nsec >= 1000000000)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    // A monotonic deadline: a change of the wall clock neither cuts the wait short nor stretches it.
    int rc;
    do
        rc = sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &deadline);
    while (rc != 0 && errno == EINTR);
    // A timeout is the expected way to return false and is not logged.
    if (rc != 0 && errno != ETIMEDOUT)
        LogSemaphoreFailure("wait on", 118);
    return rc == 0;
}

void Semaphore::Signal()
{
    if (sem_post(&m_Semaphore) != 0)
        LogSemaphoreFailure("post to", 128);
}
