// The game's script plug-ins beside native baselines: a 100-entry layout read against a bare
// class-library reader; the 200 x 150 thumbnail encode against the system JPEG library, and the
// encoder's worker start with its fixed 5 ms pause alone (which the encode includes); the bilinear
// 1024 x 768 to 200 x 150 rescale against the imaging kit, and on the calling thread alone; and the
// longest orbit track rebuilt as the editor does while its part is dragged (tube and swept rail)
// against a native loop that fills vertex and index arrays of the same sizes. A rebuild should stay
// within 5 times its native loop and under 3 ms, a tenth of a 30 fps frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kits/Imaging/ImagingSurface.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
struct Bench
{
    bool ok = false;
    std::string error = "the game script runtime did not start";
    MonoClass* klass = nullptr;

    Bench()
    {
        // The plug-ins look at the home folder; keep the benchmark out of the real one.
        char pattern[] = "/tmp/quarn-bench-home-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            setenv("HOME", pattern, 1);
        TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
        if (!runtime.ok)
        {
            error += ": " + runtime.error;
            return;
        }
        TestSupport::RegisterTrackSupportTag();
        klass = runtime.manager->FindClassInImages("PluginBenchmarks", TestSupport::GameScriptRuntime::kTableNamespace);
        ok = klass != nullptr && Call("Prepare");
    }

    bool Call(const char* name)
    {
        MonoMethod* m = mono_class_get_method_from_name(klass, name, 0);
        MonoObject* exception = nullptr;
        mono_runtime_invoke(m, nullptr, nullptr, &exception);
        if (exception == nullptr)
            return true;
        MonoString* text = mono_object_to_string(exception, nullptr);
        char* utf8 = text ? mono_string_to_utf8(text) : nullptr;
        error = std::string(name) + " threw: " + (utf8 ? utf8 : "");
        mono_free(utf8);
        return false;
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
        state.SkipWithError(host.error.c_str());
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
void BM_JpegEncoderStartAndPause(benchmark::State& state) { RunManaged(state, "PauseOnly"); }
void BM_Bilinear1024x768To200x150(benchmark::State& state) { RunManaged(state, "Bilinear"); }
void BM_Bilinear1024x768To200x150OneWorker(benchmark::State& state) { RunManaged(state, "BilinearOneWorker"); }

void BM_TrackFrameWithoutRebuild(benchmark::State& state) { RunManaged(state, "IdleFrame"); }
void BM_OrbitRebuildTube(benchmark::State& state) { RunManaged(state, "RebuildOrbitTube"); }
void BM_OrbitRebuildRail(benchmark::State& state) { RunManaged(state, "RebuildOrbitRail"); }

int ManagedCount(const char* name)
{
    Bench& host = Host();
    if (!host.ok)
        return -1;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(host.Method(name), nullptr, nullptr, &exception);
    return exception || !result ? -1 : *static_cast<int*>(mono_object_unbox(result));
}

// A ring of `ring` corners carried along a quarter circle, written as positions, normals and
// texture coordinates until `vertexCount` vertices, then quads between consecutive rings until
// `indexCount` indices: the arrays a rebuild fills, without the engine around it.
void FillTrackArrays(int vertexCount, int indexCount, int ring, std::vector<float>& positions, std::vector<float>& normals,
                     std::vector<float>& uv, std::vector<int>& indices)
{
    positions.resize(size_t(vertexCount) * 3);
    normals.resize(size_t(vertexCount) * 3);
    uv.resize(size_t(vertexCount) * 2);
    indices.resize(size_t(indexCount));
    const int frames = (vertexCount + ring - 1) / ring;
    for (int v = 0; v < vertexCount; ++v)
    {
        const int frame = v / ring, corner = v % ring;
        const float along = 1.5707963f * float(frame) / float(frames > 1 ? frames - 1 : 1);
        const float angle = 6.2831853f * float(corner) / float(ring);
        const float c = std::cos(angle), s = std::sin(angle);
        const float cx = 20.0f * std::cos(along), cz = 20.0f * std::sin(along);
        const float tx = -std::sin(along), tz = std::cos(along);
        normals[size_t(v) * 3] = c * tz;
        normals[size_t(v) * 3 + 1] = s;
        normals[size_t(v) * 3 + 2] = -c * tx;
        positions[size_t(v) * 3] = cx + 0.7f * c * tz;
        positions[size_t(v) * 3 + 1] = 0.5f + 0.7f * s;
        positions[size_t(v) * 3 + 2] = cz - 0.7f * c * tx;
        uv[size_t(v) * 2] = float(corner) / float(ring);
        uv[size_t(v) * 2 + 1] = float(frame);
    }
    for (int i = 0; i + 5 < indexCount; i += 6)
    {
        const int quad = i / 6;
        const int a = quad % std::max(vertexCount - ring, 1), b = (a + 1) % vertexCount;
        indices[size_t(i)] = a;
        indices[size_t(i) + 1] = (a + ring) % vertexCount;
        indices[size_t(i) + 2] = b;
        indices[size_t(i) + 3] = b;
        indices[size_t(i) + 4] = (a + ring) % vertexCount;
        indices[size_t(i) + 5] = (b + ring) % vertexCount;
    }
}

void RunNativeTrack(benchmark::State& state, const char* vertices, const char* indices, int ring)
{
    const int vertexCount = ManagedCount(vertices), indexCount = ManagedCount(indices);
    if (vertexCount <= 0 || indexCount <= 0)
    {
        state.SkipWithError("the managed track was not built");
        return;
    }
    std::vector<float> positions, normals, uv;
    std::vector<int> triangles;
    for (auto _ : state)
    {
        FillTrackArrays(vertexCount, indexCount, ring, positions, normals, uv, triangles);
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(triangles.data());
    }
    state.counters["vertices"] = vertexCount;
    state.counters["indices"] = indexCount;
}

void BM_OrbitTubeNativeArrays(benchmark::State& state) { RunNativeTrack(state, "OrbitTubeVertices", "OrbitTubeIndices", 12); }
void BM_OrbitRailNativeArrays(benchmark::State& state) { RunNativeTrack(state, "OrbitRailVertices", "OrbitRailIndices", 8); }

void BM_JpegEncode200x150SystemLibrary(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    for (auto _ : state)
    {
        EncodeRGBToJPEG(200, 150, 75, [](int y, uint8_t* row) {
            for (int x = 0; x < 200; x++)
            {
                row[x * 3] = uint8_t(x * 255 / 200);
                row[x * 3 + 1] = uint8_t(y * 255 / 150);
                row[x * 3 + 2] = uint8_t((y * 200 + x) % 7 * 36);
            }
        }, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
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
BENCHMARK(BM_JpegEncoderStartAndPause);
BENCHMARK(BM_JpegEncode200x150SystemLibrary);
BENCHMARK(BM_Bilinear1024x768To200x150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bilinear1024x768To200x150OneWorker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bilinear1024x768To200x150ImagingKit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackFrameWithoutRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbitRebuildTube)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbitTubeNativeArrays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbitRebuildRail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbitRailNativeArrays)->Unit(benchmark::kMicrosecond);
