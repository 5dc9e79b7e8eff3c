// Two playfield costs beside their plain equivalents, in the game script fixture: a struck group of
// ten sounding parts reached through the hit-sound message beside the same ten one-shots played
// directly (at most 1.5x), and a trail ribbon's mesh rebuild beside filling arrays of the same sizes
// into a new mesh in C# (at most 1.3x). The fixture gets an audio manager on the loopback output so
// the one-shots are real channels.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/ToneGenerator.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Tests/Benchmarks/LoopbackAudio.h"
#include "Tests/Benchmarks/ManagedBenchmarkLoop.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
MonoClass* SoundAndRibbonBenchmarks()
{
    static MonoClass* klass = []() -> MonoClass* {
        TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
        if (!runtime.ok)
            return nullptr;
        MonoClass* found = runtime.manager->FindClassInImages("SoundAndRibbonBenchmarks", TestSupport::GameScriptRuntime::kTableNamespace);
        if (found == nullptr)
            return nullptr;
        AudioClip* clip = Bench::StartLoopbackAudioWithTone();
        void* args[] = {GetOrCreateManagedWrapper(clip)};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(mono_class_get_method_from_name(found, "Prepare", 1), nullptr, args, &exception);
        return exception == nullptr ? found : nullptr;
    }();
    return klass;
}

void Run(benchmark::State& state, const char* name) { Bench::RunManagedMethod(state, SoundAndRibbonBenchmarks(), name); }

void BM_TenHitSoundsThroughTheMessage(benchmark::State& state) { Run(state, "HitThroughMessage"); }
void BM_TenOneShotsPlayedDirectly(benchmark::State& state) { Run(state, "HitDirectly"); }
void BM_RibbonRebuild(benchmark::State& state) { Run(state, "RibbonRebuild"); }
void BM_SameMeshArraysFilledPlainly(benchmark::State& state) { Run(state, "PlainMeshFill"); }
} // namespace

BENCHMARK(BM_TenHitSoundsThroughTheMessage);
BENCHMARK(BM_TenOneShotsPlayedDirectly);
BENCHMARK(BM_RibbonRebuild);
BENCHMARK(BM_SameMeshArraysFilledPlainly);
