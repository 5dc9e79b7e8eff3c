// The playfield parts' per-frame scripts: one player frame with a hundred running parts beside one
// with a hundred empty Update methods (the parts may cost at most three times as much); and the
// playfield picture's cut-out frame over a full grid beside the same alpha minimum over a plain
// float array of the picture (at most twice as much).
#include <benchmark/benchmark.h>

#include "Tests/Benchmarks/ManagedBenchmarkLoop.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
MonoClass* PartBenchmarks()
{
    static MonoClass* klass = [] {
        TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
        MonoClass* found = runtime.ok ? runtime.manager->FindClassInImages("PartBenchmarks", TestSupport::GameScriptRuntime::kTableNamespace)
                                      : nullptr;
        MonoObject* exception = nullptr;
        if (found != nullptr)
            mono_runtime_invoke(mono_class_get_method_from_name(found, "Prepare", 0), nullptr, nullptr, &exception);
        return exception == nullptr ? found : nullptr;
    }();
    return klass;
}

void RunFrames(benchmark::State& state, const char* name) { Bench::RunManagedMethod(state, PartBenchmarks(), name); }

void BM_FrameWith100RunningParts(benchmark::State& state) { RunFrames(state, "PartsFrame"); }
void BM_FrameWith100EmptyUpdates(benchmark::State& state) { RunFrames(state, "EmptyFrame"); }
void BM_PlayfieldCutOutFrame(benchmark::State& state) { RunFrames(state, "CutOutFrame"); }
void BM_PlayfieldAlphaMinimumPlain(benchmark::State& state) { RunFrames(state, "PlainAlphaMinimum"); }
} // namespace

BENCHMARK(BM_FrameWith100RunningParts);
BENCHMARK(BM_FrameWith100EmptyUpdates);
BENCHMARK(BM_PlayfieldCutOutFrame);
BENCHMARK(BM_PlayfieldAlphaMinimumPlain);
