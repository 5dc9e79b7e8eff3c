#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include <sched.h>

static const char* kJobSchedulerSource = "Runtime/Threads/JobScheduler";

JobScheduler::JobScheduler(int workerCount, int processor)
{
    if (workerCount < 0)
        workerCount = 0;
    if (workerCount > 0 && !m_Queue.Create(sizeof(JobInfo), 0))
        workerCount = 0;
    if (workerCount == 0)
        return;
    m_Workers.reset(new Thread[workerCount]);
    // Only workers that really started count: the destructor sends one stop record per worker and
    // waits for the queue to drain, which a worker that never ran would leave undone for ever.
    int started = 0;
    while (started < workerCount)
    {
        m_Workers[started].Run(WorkerLoop, this, 0, processor);
        if (!m_Workers[started].HasHandle())
            break;
        ++started;
    }
    m_WorkerCount = started;
    if (started == 0)
    {
        // Without any worker every job runs inside SubmitJob, as on a single processor.
        m_Workers.reset();
        m_Queue.Destroy();
    }
}

JobScheduler::~JobScheduler()
{
    if (m_WorkerCount == 0)
        return;
    JobInfo stop = {nullptr, nullptr, nullptr, -1};
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Queue.Push(&stop, false);
    while (m_Queue.Count() > 0)
        ThreadSleep(0.001);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    m_Workers.reset();
    m_Queue.Destroy();
}

void* JobScheduler::WorkerLoop(void* scheduler)
{
    JobScheduler* self = static_cast<JobScheduler*>(scheduler);
    while (self->ExecuteOneJob(true)) {}
    return nullptr;
}

int JobScheduler::CheckJobGroups()
{
    Mutex::AutoLock lock(m_GroupsMutex);
    for (int i = 0; i < kJobGroupCount; ++i)
    {
        JobGroup& group = m_Groups[i];
        if (!group.free)
            continue;
        group.free = false;
        group.submitted.store(0, std::memory_order_relaxed);
        group.done.store(0, std::memory_order_relaxed);
        return i;
    }
    LogMessage("JobScheduler: too many job groups", 0, kJobSchedulerSource, 205, kLogModeError);
    return -1;
}

bool JobScheduler::SubmitJob(int group, JobFunction function, void* userData, void** resultDestination)
{
    // -1 is what CheckJobGroups answers when every group is busy: it must never index the table.
    if (!IsValidGroup(group))
    {
        LogMessage("Invalid job group ID", 0, kJobSchedulerSource, 166, kLogModeError);
        return false;
    }
    // A job without a function would read as a worker's stop signal.
    if (!function)
        return false;

    if (m_WorkerCount == 0)
    {
        void* result = function(userData);
        if (resultDestination)
            *resultDestination = result;
        return true;
    }

    JobGroup& jobGroup = m_Groups[group];
    {
        Mutex::AutoLock lock(jobGroup.mutex);
        jobGroup.submitted.fetch_add(1, std::memory_order_relaxed);
    }
    JobInfo job = {function, userData, resultDestination, group};
    if (!m_Queue.Push(&job, false))
    {
        // No memory to grow the queue: take the job back so the group's wait still ends.
        Mutex::AutoLock lock(jobGroup.mutex);
        jobGroup.submitted.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

bool JobScheduler::ExecuteOneJob(bool blocking)
{
    JobInfo job;
    if (!m_Queue.Pop(&job, blocking))
        return false;
    if (!job.function)
    {
        // A stop signal is meant for a worker; a waiting caller that took one hands it back.
        if (!blocking)
            m_Queue.Push(&job, false);
        return false;
    }
    void* result = job.function(job.userData);
    if (job.resultDestination)
        __atomic_store_n(job.resultDestination, result, __ATOMIC_RELEASE);
    if (IsValidGroup(job.group))
    {
        JobGroup& jobGroup = m_Groups[job.group];
        Mutex::AutoLock lock(jobGroup.mutex);
        jobGroup.done.fetch_add(1, std::memory_order_release);
    }
    return true;
}

void JobScheduler::WaitForGroup(int group)
{
    if (!IsValidGroup(group))
    {
        LogMessage("Invalid job group ID", 0, kJobSchedulerSource, 213, kLogModeError);
        return;
    }
    JobGroup& jobGroup = m_Groups[group];
    if (m_WorkerCount > 0)
    {
        while (ExecuteOneJob(false)) {}
        while (jobGroup.done.load(std::memory_order_acquire) != jobGroup.submitted.load(std::memory_order_acquire))
            sched_yield();
    }
    Mutex::AutoLock lock(m_GroupsMutex);
    jobGroup.free = true;
}

static JobScheduler* gJobScheduler = nullptr;

void CreateJobScheduler()
{
    if (!gJobScheduler)
        gJobScheduler = new JobScheduler(GetProcessorCount() - 1, -1);
}

void DestroyJobScheduler()
{
    delete gJobScheduler;
    gJobScheduler = nullptr;
}

JobScheduler* GetJobSchedulerPtr()
{
    return gJobScheduler;
}

JobScheduler& GetJobScheduler()
{
    if (!gJobScheduler)
        CreateJobScheduler();
    return *gJobScheduler;
}
