// Lookup by instance ID against the same probe on a bare dense hash map: the engine's lookup should
// cost no more than the probe itself (no lock, no extra indirection).
#include <vector>

#include <benchmark/benchmark.h>
#include <sparsehash/dense_hash_map>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"

namespace
{
// Hash functor that sends each key through HashInstanceID, so the bare map's probe pays for the
// same hash function as part of its cost.
struct JenkinsHash
{
    size_t operator()(InstanceID id) const { return HashInstanceID(id); }
};

// One pool shared by every benchmark in this file that only ever grows: a call for 1000 after one
// for 50000 reuses the existing objects, and a call for 50000 after 1000 keeps the first 1000 and
// creates 49000 more, so later runs may see more live objects than they asked for.
std::vector<Object*>& Population(int count)
{
    static std::vector<Object*> objects;
    // Called on every use because the first benchmark to run must bring the engine classes up
    // before CreateObjectByClassID is used.
    InitializeEngineClasses();
    while ((int)objects.size() < count)
        objects.push_back(CreateObjectByClassID(CLASS_EditorExtension));
    return objects;
}

void LookupObjectByInstanceIDHit(benchmark::State& state)
{
    std::vector<Object*>& objects = Population((int)state.range(0));
    std::vector<InstanceID> ids;
    for (int i = 0; i < state.range(0); ++i)
        ids.push_back(objects[(size_t)i]->GetInstanceID());
    // The index walks the IDs in creation order and wraps; with 1000 IDs, index 999 goes back to
    // 0.
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LookupObjectByInstanceID(ids[i]));
        i = (i + 1) % ids.size();
    }
}

void BareDenseHashMapHit(benchmark::State& state)
{
    std::vector<Object*>& objects = Population((int)state.range(0));
    // The size hint of 0xFFFF covers the largest argument, 50000, so the inserts below do not grow
    // the table.
    google::dense_hash_map<InstanceID, Object*, JenkinsHash> map(0xFFFF);
    // dense_hash_map needs its empty key set before any insert and its deleted key set before any
    // erase; -1 and -2 therefore must never be real instance IDs.
    map.set_empty_key(-1);
    map.set_deleted_key(-2);
    std::vector<InstanceID> ids;
    for (int i = 0; i < state.range(0); ++i)
    {
        map.insert(std::make_pair(objects[(size_t)i]->GetInstanceID(), objects[(size_t)i]));
        ids.push_back(objects[(size_t)i]->GetInstanceID());
    }
    size_t i = 0;
    for (auto _ : state)
    {
        auto it = map.find(ids[i]);
        // Turning a miss into nullptr keeps the result shaped like a lookup that returns an object
        // pointer.
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
        i = (i + 1) % ids.size();
    }
}

void LookupObjectByInstanceIDMiss(benchmark::State& state)
{
    Population((int)state.range(0));
    // Even IDs 2, 4, 6 and so on are probed in turn, so no ID is asked twice within a run.
    InstanceID id = 2;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LookupObjectByInstanceID(id));
        id += 2;
    }
}
}

BENCHMARK(LookupObjectByInstanceIDHit)->Arg(1000)->Arg(50000);
BENCHMARK(BareDenseHashMapHit)->Arg(1000)->Arg(50000);
BENCHMARK(LookupObjectByInstanceIDMiss)->Arg(1000);
