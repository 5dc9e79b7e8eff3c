#pragma once
// Spreads independent work items over worker threads. Jobs are grouped; the caller that waits for a
// group runs queued jobs itself before it spins, so the work is shared with the workers.
// With no workers every job runs inside SubmitJob.
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedRingQueue.h"
#include <atomic>
#include <cstdint>
#include <memory>

typedef void* (*JobFunction)(void* userData);

class JobScheduler
{
public:
    enum { kJobGroupCount = 4 };

    explicit JobScheduler(int workerCount, int processor = -1);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // The first free group, now in use with its counts at 0; -1 (logged) when all groups are in use.
    int CheckJobGroups();
    // Queues (or, without workers, runs) one job. False when the group is not one of CheckJobGroups'
    // answers or the job has no function: the job has not run and the caller must do the work itself.
    bool SubmitJob(int group, JobFunction function, void* userData, void** resultDestination);
    // Runs queued jobs, waits for the group's jobs to finish, then frees the group.
    void WaitForGroup(int group);

    int GetWorkerCount() const { return m_WorkerCount; }

private:
    struct JobInfo
    {
        JobFunction function;
        void* userData;
        void** resultDestination;
        int group;
    };

    struct JobGroup
    {
        Mutex mutex;
        std::atomic<int> submitted {0};
        std::atomic<int> done {0};
        bool free = true;
    };

    static bool IsValidGroup(int group) { return group >= 0 && group < kJobGroupCount; }
    bool ExecuteOneJob(bool blocking);
    static void* WorkerLoop(void* scheduler);

    int m_WorkerCount = 0;
    std::unique_ptr<Thread[]> m_Workers;
    ThreadedRingQueue m_Queue;
    JobGroup m_Groups[kJobGroupCount];
    Mutex m_GroupsMutex;
};

// The engine's scheduler: workers = processor count minus one.
void CreateJobScheduler();
void DestroyJobScheduler();
// Null before CreateJobScheduler and after DestroyJobScheduler.
JobScheduler* GetJobSchedulerPtr();
JobScheduler& GetJobScheduler();
