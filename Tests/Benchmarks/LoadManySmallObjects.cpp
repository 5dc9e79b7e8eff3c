// Loading a file of many small objects as a scene (loading-thread read, one preallocated ID run, then
// integration and wake-up in class order), beside a plain read of the same bytes from disk: the
// difference is what creating, reading and integrating objects costs over the I/O itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Minimal serialized object (an integer, a float and a link to another object), registered under
// class ID 198.
class BenchSmallObject : public EditorExtension
{
    REGISTER_DERIVED_CLASS_WITH_ID(BenchSmallObject, EditorExtension, 198)
    DECLARE_OBJECT_SERIALIZE(BenchSmallObject)
public:
    BenchSmallObject(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
    ~BenchSmallObject() override {}

    SInt32 m_Value = 0;
    float m_Weight = 1.0f;
    PPtr<Object> m_Next;
};
} // namespace

IMPLEMENT_CLASS(BenchSmallObject)
IMPLEMENT_OBJECT_SERIALIZE(BenchSmallObject)

template<class TransferFunction>
void BenchSmallObject::Transfer(TransferFunction& transfer)
{
    // The base class's fields are transferred first, then these three in this order; the same
    // template runs for writing and reading, so the order is the file layout on both sides.
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Weight);
    TRANSFER(m_Next);
}

namespace
{
struct SceneFile
{
    std::string folder;
    std::string path;
};

// Gathers every live BenchSmallObject and deletes it, so no such object from writing or from an
// earlier round is in memory when the next load starts.
void DeleteAllBenchObjects()
{
    std::vector<Object*> objects;
    Object::CollectDerivedObjects(BenchSmallObject::GetClassIDStatic(), &objects);
    for (Object* object : objects)
        DeleteObject(object);
}

// Writes `count` linked objects once per count and returns the file.
const SceneFile& MakeScene(int count)
{
    // Cache of written files keyed by count, found by a linear scan; the second call for the same
    // count returns the same file without writing again.
    static std::vector<std::pair<int, SceneFile>> made;
    for (const auto& entry : made)
        if (entry.first == count)
            return entry.second;

    // Marks the calling thread and brings the classes up before any object is created.
    RecordMainThread();
    InitializeEngineClasses();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable array.
    char pattern[] = "/tmp/loading-bench-XXXXXX";
    SceneFile file;
    file.folder = mkdtemp(pattern);
    file.path = file.folder + "/level0";
    {
        PathNamePersistentManager manager(2);
        BenchSmallObject* previous = nullptr;
        // Path IDs run from 1 to count and each object links to the next one; with count 3 the
        // chain is 1 → 2 → 3, and the last link stays null.
        for (int i = 1; i <= count; ++i)
        {
            BenchSmallObject* object = static_cast<BenchSmallObject*>(CreateObjectByClassID(BenchSmallObject::GetClassIDStatic()));
            object->m_Value = i;
            if (previous)
                previous->m_Next = object;
            manager.MakeObjectPersistentAtPathID(object->GetInstanceID(), file.path, i);
            previous = object;
        }
        manager.WriteFile(file.path);
        // Deleted once written, so every load has to create the objects afresh.
        DeleteAllBenchObjects();
    }
    made.emplace_back(count, file);
    // At exit, removes the folder of every file made.
    std::atexit([] {
        for (const auto& entry : made)
            std::filesystem::remove_all(entry.second.folder);
    });
    return made.back().second;
}

void BM_LoadSceneOfSmallObjects(benchmark::State& state)
{
    const SceneFile& file = MakeScene(int(state.range(0)));
    // One manager serves every round; the stream is unloaded after each round so the next one
    // reads the file again.
    PathNamePersistentManager manager(2);
    for (auto _ : state)
    {
        manager.LoadWholeFileOnLoadingThread(file.path, nullptr, nullptr, -1, true);
        manager.IntegrateAllThreadLoadedObjects();
        // Timing pauses so that deleting the loaded objects and unloading the stream are not
        // counted.
        state.PauseTiming();
        DeleteAllBenchObjects();
        // Each round opens the file afresh, as the plain read does.
        manager.UnloadStream(file.path);
        state.ResumeTiming();
    }
    // Items are objects loaded and bytes are the file's size per round, the same figures the plain
    // read reports, so the two compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(file.path)));
}

void BM_PlainReadOfTheSameBytes(benchmark::State& state)
{
    const SceneFile& file = MakeScene(int(state.range(0)));
    // Sized to the file once, so each fread asks for the whole file in one call.
    std::vector<char> buffer(size_t(std::filesystem::file_size(file.path)));
    for (auto _ : state)
    {
        FILE* stream = fopen(file.path.c_str(), "rb");
        size_t read = fread(buffer.data(), 1, buffer.size(), stream);
        fclose(stream);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * int64_t(buffer.size()));
}
} // namespace

BENCHMARK(BM_LoadSceneOfSmallObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadOfTheSameBytes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
