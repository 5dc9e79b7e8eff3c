// The game's script plug-ins beside native baselines: a 100-entry layout read against a bare
// class-library reader, the 200 x 150 thumbnail encode against the system JPEG library, and the
// bilinear 1024 x 768 to 200 x 150 rescale against the imaging kit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Kits/Imaging/ImagingSurface.h"
#include "Tests/Benchmarks/BenchmarkJpeg.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
struct Bench
{
    bool ok = false;
    MonoClass* klass = nullptr;

    Bench()
    {
        // The plug-ins look at the home folder; keep the benchmark out of the real one.
        char pattern[] = "/tmp/quarn-bench-home-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            setenv("HOME", pattern, 1);
        TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
        if (!runtime.ok)
            return;
        klass = runtime.manager->FindClassInImages("PluginBenchmarks", TestSupport::GameScriptRuntime::kTableNamespace);
        ok = klass != nullptr && Call("Prepare");
    }

    bool Call(const char* name)
    {
        MonoMethod* m = mono_class_get_method_from_name(klass, name, 0);
        MonoObject* exception = nullptr;
        mono_runtime_invoke(m, nullptr, nullptr, &exception);
        return exception == nullptr;
    }

    MonoMethod* Method(const char* name) { return mono_class_get_method_from_name(klass, name, 0); }
};

Bench& Host()
{
    static Bench bench;
    return bench;
}

void RunManaged(benchmark::State& state, const char* name)
{
    Bench& host = Host();
    if (!host.ok)
    {
        state.SkipWithError("the game script runtime did not start");
        return;
    }
    MonoMethod* m = host.Method(name);
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(m, nullptr, nullptr, &exception));
        if (exception)
        {
            state.SkipWithError("the managed side threw");
            return;
        }
    }
}

void BM_LayoutRead100(benchmark::State& state) { RunManaged(state, "ReadLayout"); }
void BM_LayoutRead100BareReader(benchmark::State& state) { RunManaged(state, "ReadBare"); }
void BM_JpegEncode200x150(benchmark::State& state) { RunManaged(state, "EncodeThumbnail"); }
void BM_Bilinear1024x768To200x150(benchmark::State& state) { RunManaged(state, "Bilinear"); }

void BM_JpegEncode200x150SystemLibrary(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeRGBJpeg(200, 150, 75, [](int y, uint8_t* row) {
            for (int x = 0; x < 200; x++)
            {
                row[x * 3] = uint8_t(x * 255 / 200);
                row[x * 3 + 1] = uint8_t(y * 255 / 150);
                row[x * 3 + 2] = uint8_t((y * 200 + x) % 7 * 36);
            }
        }));
}

void BM_Bilinear1024x768To200x150ImagingKit(benchmark::State& state)
{
    Imaging::PixelFormat rgba{32, 0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u, false};
    std::vector<uint8_t> from(1024 * 768 * 4), to(200 * 150 * 4);
    for (size_t i = 0; i < from.size(); i++)
        from[i] = uint8_t(i * 7);
    Imaging::Surface src{1024, 768, 1024 * 4, from.data(), rgba};
    Imaging::Surface dst{200, 150, 200 * 4, to.data(), rgba};
    for (auto _ : state)
        benchmark::DoNotOptimize(Imaging::Blit(dst, src, Imaging::kScaleBilinear));
}
} // namespace

BENCHMARK(BM_LayoutRead100);
BENCHMARK(BM_LayoutRead100BareReader);
BENCHMARK(BM_JpegEncode200x150);
BENCHMARK(BM_JpegEncode200x150SystemLibrary);
BENCHMARK(BM_Bilinear1024x768To200x150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bilinear1024x768To200x150ImagingKit)->Unit(benchmark::kMillisecond);
