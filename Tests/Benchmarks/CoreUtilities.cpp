// Pool allocation against the general heap, the job scheduler's fan-out, and string formatting.
#include <benchmark/benchmark.h>
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/Word.h"
#include <vector>

static void BM_MemoryPoolAllocateFree(benchmark::State& state)
{
    // The 48 matches the block size of the heap benchmark, so both sides allocate blocks of the
    // same size.
    MemoryPool pool(false, "bench", 48, 32768);
    // All 1024 blocks are live at once before any is freed. Each allocation counts as one item.
    std::vector<void*> live(1024);
    for (auto _ : state)
    {
        for (void*& p : live)
            p = pool.Allocate();
        for (void* p : live)
            pool.Deallocate(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}
BENCHMARK(BM_MemoryPoolAllocateFree);

static void BM_HeapAllocateFree(benchmark::State& state)
{
    std::vector<void*> live(1024);
    for (auto _ : state)
    {
        for (void*& p : live)
            p = ::operator new(48);
        for (void* p : live)
            ::operator delete(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}
BENCHMARK(BM_HeapAllocateFree);

static void* SpinJob(void* data)
{
    // volatile makes all 2000 steps happen, so each job does a fixed amount of work.
    volatile float x = *static_cast<float*>(data);
    for (int i = 0; i < 2000; ++i)
        x = x * 1.0001f + 0.5f;
    return nullptr;
}

static void BM_JobSchedulerGroup(benchmark::State& state)
{
    // The scheduler is built with the benchmark argument: 0, 1 or 3.
    JobScheduler scheduler(static_cast<int>(state.range(0)));
    std::vector<float> inputs(64, 1.0f);
    for (auto _ : state)
    {
        // A new group each iteration; all 64 jobs must finish before the next iteration starts.
        int group = scheduler.CheckJobGroups();
        for (float& input : inputs)
            scheduler.SubmitJob(group, SpinJob, &input, nullptr);
        scheduler.WaitForGroup(group);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}
BENCHMARK(BM_JobSchedulerGroup)->Arg(0)->Arg(1)->Arg(3);

static void BM_Format(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Format("%s (Filename: %s Line: %li)", "message", "Runtime/Misc/Player", 42L));
}
BENCHMARK(BM_Format);
