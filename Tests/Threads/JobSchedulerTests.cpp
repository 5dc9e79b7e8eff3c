/*
 * Exercises the job scheduler with zero, one and three workers. Jobs are submitted into one of a
 * fixed number of groups, taken with CheckJobGroups and released by WaitForGroup. Each job's
 * return value goes into the result slot given to SubmitJob. Other tests cover bad group ids,
 * running without workers, the global scheduler's worker count, and a scheduler whose worker
 * threads fail to start.
 */
#include <gtest/gtest.h>
#include "Runtime/Threads/JobScheduler.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Tests/Support/LogCapture.h"
#include <atomic>
#include <pthread.h>
#include <vector>

using TestSupport::LogCapture;

namespace
{
// One job's input and output. runs, when not null, counts how many times the job ran across
// threads.
struct Work
{
    int input;
    int output;
    std::atomic<int>* runs;
};

// Squares the input, counts the run, and returns input + 1000 as a pointer, so a test can tell
// which job's result reached which slot.
void* Square(void* data)
{
    Work* work = static_cast<Work*>(data);
    work->output = work->input * work->input;
    if (work->runs)
        work->runs->fetch_add(1);
    return reinterpret_cast<void*>(static_cast<intptr_t>(work->input + 1000));
}

class JobSchedulerTest : public ::testing::TestWithParam<int>
{
};
}

TEST_P(JobSchedulerTest, EveryJobRunsOnceAndItsResultIsPublished)
{
    // The parameter is the worker count the scheduler is built with.
    JobScheduler scheduler(GetParam());
    EXPECT_EQ(scheduler.GetWorkerCount(), GetParam());
    for (int round = 0; round < 20; ++round)
    {
        const int kJobs = 100;
        std::atomic<int> runs {0};
        // Both vectors are sized before any submit, so the addresses handed to the jobs stay valid
        // until WaitForGroup returns.
        std::vector<Work> work(kJobs);
        std::vector<void*> results(kJobs, nullptr);
        // A group is taken each round and freed by WaitForGroup. All 20 rounds succeed only if
        // waiting hands the group back.
        int group = scheduler.CheckJobGroups();
        ASSERT_GE(group, 0);
        for (int i = 0; i < kJobs; ++i)
        {
            work[i] = {i + round, 0, &runs};
            ASSERT_TRUE(scheduler.SubmitJob(group, Square, &work[i], &results[i]));
        }
        scheduler.WaitForGroup(group);
        EXPECT_EQ(runs.load(), kJobs);
        for (int i = 0; i < kJobs; ++i)
        {
            EXPECT_EQ(work[i].output, (i + round) * (i + round));
            // For example, job 5 in round 2 squares 7 into 49 and returns the pointer value 1007.
            EXPECT_EQ(results[i], reinterpret_cast<void*>(static_cast<intptr_t>(i + round + 1000)));
        }
    }
}

TEST_P(JobSchedulerTest, GroupsAreIndependentAndAFifthIsRefused)
{
    LogCapture log;
    JobScheduler scheduler(GetParam());
    int groups[4];
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(groups[i] = scheduler.CheckJobGroups(), i);
    // The fifth request gets -1 and logs its error once.
    EXPECT_EQ(scheduler.CheckJobGroups(), -1);
    EXPECT_EQ(log.Count("JobScheduler: too many job groups"), 1);

    // The -1 of a refused group must not reach the group table; the job is not run.
    std::atomic<int> runs {0};
    Work work {3, 0, &runs};
    EXPECT_FALSE(scheduler.SubmitJob(-1, Square, &work, nullptr));
    EXPECT_FALSE(scheduler.SubmitJob(4, Square, &work, nullptr));
    scheduler.WaitForGroup(-1);
    scheduler.WaitForGroup(7);
    // Each of the two bad submits and the two bad waits logs once.
    EXPECT_EQ(log.Count("Invalid job group ID"), 4);
    EXPECT_EQ(runs.load(), 0);
    // A job with no function is refused.
    EXPECT_FALSE(scheduler.SubmitJob(groups[0], nullptr, &work, nullptr));

    std::vector<Work> jobs(8, Work {2, 0, &runs});
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(scheduler.SubmitJob(groups[i % 4], Square, &jobs[i], nullptr));
    // Waiting in reverse order of the groups still finishes every job.
    for (int i = 3; i >= 0; --i)
        scheduler.WaitForGroup(groups[i]);
    EXPECT_EQ(runs.load(), 8);
    // All four are free again.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(scheduler.CheckJobGroups(), i);
}

// Zero workers covers the path where jobs run inside SubmitJob itself.
INSTANTIATE_TEST_SUITE_P(Workers, JobSchedulerTest, ::testing::Values(0, 1, 3));

TEST(JobScheduler, WithoutWorkersJobsRunInsideSubmit)
{
    JobScheduler scheduler(0);
    int group = scheduler.CheckJobGroups();
    Work work {7, 0, nullptr};
    void* result = nullptr;
    // With no workers, the job has already run and written its output and result before SubmitJob
    // returns.
    EXPECT_TRUE(scheduler.SubmitJob(group, Square, &work, &result));
    EXPECT_EQ(work.output, 49);
    EXPECT_EQ(result, reinterpret_cast<void*>(1007));
    scheduler.WaitForGroup(group);
    // Waiting frees the group, so the same id is handed out again.
    EXPECT_EQ(scheduler.CheckJobGroups(), group);
}

TEST(JobScheduler, GlobalSchedulerHasOneWorkerPerExtraProcessor)
{
    CreateJobScheduler();
    ASSERT_NE(GetJobSchedulerPtr(), nullptr);
    int processors = GetProcessorCount();
    // For example, four processors give three workers, and a single processor gives none.
    EXPECT_EQ(GetJobScheduler().GetWorkerCount(), processors > 1 ? processors - 1 : 0);
    DestroyJobScheduler();
    EXPECT_EQ(GetJobSchedulerPtr(), nullptr);
}

namespace
{
// Makes every thread started with the default attributes fail for as long as it lives: a default
// stack far beyond the address space cannot be mapped.
class UnstartableThreads
{
public:
    // Saves the current default thread attributes, then sets a default stack of 2^50 bytes.
    UnstartableThreads()
    {
        pthread_getattr_default_np(&m_Saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        // Counts as applied only if both the stack size and the new default were accepted.
        m_Applied = pthread_attr_setstacksize(&huge, size_t(1) << 50) == 0 && pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    // Restores the saved defaults, then releases the saved attribute object.
    ~UnstartableThreads()
    {
        pthread_setattr_default_np(&m_Saved);
        pthread_attr_destroy(&m_Saved);
    }
    bool Applied() const { return m_Applied; }

private:
    pthread_attr_t m_Saved;
    bool m_Applied = false;
};
}

TEST(JobScheduler, WorkersThatCannotStartAreNotCounted)
{
    LogCapture log;
    JobScheduler* scheduler = nullptr;
    {
        // The scope ends right after the scheduler is built, so only its workers meet the huge
        // stack. Later threads start normally.
        UnstartableThreads noThreads;
        if (!noThreads.Applied())
            GTEST_SKIP() << "the default thread stack size cannot be changed here";
        scheduler = new JobScheduler(3);
    }
    // At least one worker's start failed and was logged.
    EXPECT_GE(log.Count("Failed to create thread"), 1);
    // Counted phantom workers would never take their stop records, and the destructor would wait
    // for the queue to drain for ever: leak the scheduler rather than hang the test run.
    ASSERT_EQ(scheduler->GetWorkerCount(), 0);

    // Jobs still run, inside SubmitJob, and the group still completes.
    int group = scheduler->CheckJobGroups();
    Work work {5, 0, nullptr};
    void* result = nullptr;
    // With no started workers, the job runs within SubmitJob, as in the zero-worker case.
    EXPECT_TRUE(scheduler->SubmitJob(group, Square, &work, &result));
    EXPECT_EQ(work.output, 25);
    EXPECT_EQ(result, reinterpret_cast<void*>(1005));
    scheduler->WaitForGroup(group);
    delete scheduler;
}
