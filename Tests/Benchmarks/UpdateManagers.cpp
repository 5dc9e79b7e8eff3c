// Cost of one update pass over many behaviours, and of scheduling and running delayed calls.
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"

class BenchBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS_WITH_ID(BenchBehaviour, Behaviour, 196)
public:
    BenchBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_Node(this) {}
    ~BenchBehaviour() override = default;
    void Update() override { ++updates; }
    BehaviourListNode m_Node;
    long updates = 0;
};

IMPLEMENT_CLASS(BenchBehaviour)

namespace
{
void BM_BehaviourManagerPass(benchmark::State& state)
{
    InitializeEngineClasses();
    CreateBehaviourManagers();
    std::vector<BenchBehaviour*> behaviours;
    for (int i = 0; i < state.range(0); ++i)
    {
        BenchBehaviour* b = CreateObject<BenchBehaviour>();
        // A handful of execution-order buckets, as scripts with ordering would give.
        GetBehaviourManager().AddBehaviour(b->m_Node, i % 4 - 1);
        behaviours.push_back(b);
    }
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    for (BenchBehaviour* b : behaviours)
        DeleteObject(b);
}
BENCHMARK(BM_BehaviourManagerPass)->Arg(100)->Arg(10000);

void NoOp(Object*, void*) {}

// Schedules a batch of one-shot calls and runs them in one pass, as coroutines resuming each frame do.
void BM_DelayedCallScheduleAndRun(benchmark::State& state)
{
    InitializeEngineClasses();
    TimeManager* time = CreateObject<TimeManager>();
    DelayedCallManager* calls = CreateObject<DelayedCallManager>();
    GameObject* target = CreateObject<GameObject>();
    SetManagerInTable(kTimeManager, time);
    SetManagerInTable(kDelayedCallManager, calls);
    time->Update();
    for (auto _ : state)
    {
        for (int i = 0; i < state.range(0); ++i)
            calls->ScheduleDelayedCall(&NoOp, target, 0.0f, nullptr, 0.0f, nullptr, DelayedCallManager::kRunDynamicFrameRate);
        calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    DeleteObject(target);
    DeleteObject(calls);
    DeleteObject(time);
}
BENCHMARK(BM_DelayedCallScheduleAndRun)->Arg(100)->Arg(10000);
} // namespace
