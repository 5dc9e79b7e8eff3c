// The frame of the play level, headless on llvmpipe at 1024 x 768, one case per GL ES device and
// built-in table: the default table (playfield, walls, flippers, plunger lane, bumpers) and the
// heaviest one (both tracks, fills, the mirror's second camera, holes and targets), its ball
// launched and rolling, the flippers working, the touch-zone hints and the HUD. Each frame is one iteration; the
// counters give the median and the 99th percentile against the frame budget: the median at most
// half of 33.3 ms, the 99th percentile at most 1.5 times the median.
//
// llvmpipe draws on one thread inside the frame (LP_NUM_THREADS=0 unless the caller sets it): with
// its worker threads, a frame waits on every one of them being scheduled, and on a machine shared
// with other work the 99th percentile measures the machine's load rather than the frame. The
// main thread's own CPU time per frame is reported beside the wall time, and the spread of fixed
// reference work run between the frames: on a loaded machine that ratio, not 1, is what the frame's
// own is to be read against. Causes of spikes that no clock shows are counted too: collections of
// the script heap, the bytes it handed out, methods the JIT compiled, the main thread's waits of its
// own and its preemptions, and which frames over 1.3x the median had any of them. QUARN_BENCH_FRAME_LIST=<file> writes every frame's figures to the file,
// QUARN_BENCH_JIT_LIST=<file> the methods compiled in each.
//
// The bundle is the Data folder beside this binary (what ./play builds) or QUARN_BENCH_DATA. A
// player starts once per process and a device once per player, so each case runs the player in a
// child process and reads back the frame times it measured.
#include <benchmark/benchmark.h>

#include "Classes/RegistrationLists.h"
#include "PlatformDependent/iPhonePlayer/AllocatorSettings.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ContentNames.h"
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include "Runtime/Mono/ManagedHeapStats.h"
#include "Runtime/Mono/MonoManager.h"
#include <mono/metadata/profiler.h>
#include <mono/metadata/debug-helpers.h>
#include "Kits/Host/HostInput.h"
#include "Kits/Host/HostOptions.h"
#include "Tests/Benchmarks/BenchBundle.h"
#include "PlatformDependent/iPhonePlayer/HostInputBridge.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace
{
constexpr int kMeasuredFrames = 600;
constexpr double kBudgetMs = 1000.0 / 30.0;
// The built-in table with the most to draw and simulate.
constexpr const char* kHeaviestTable = "Skyway";


using Clock = std::chrono::steady_clock;

// One frame as the shell runs it: the frame's input, then the player loop with rendering, until
// the rasteriser has finished its pixels (llvmpipe draws on its own threads, behind the loop).
void Frame()
{
    HostInputBridgeProcessInput();
    PlayerRunFrame();
    GetGfxDevice().FinishRendering();
}

void Frames(int count)
{
    for (int i = 0; i < count; ++i)
        Frame();
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void Key(const char* name, bool down)
{
    if (HostInputSink* sink = GetHostInputSink())
        sink->OnKey(name, down);
}

// Picks the built-in table the next play level builds, as the menu's list does.
void SelectTable(const char* name)
{
    MonoClass* state = GetMonoManager().FindClassInImages("GameState", "");
    MonoClassField* field = state ? mono_class_get_field_from_name(state, "tableName") : nullptr;
    if (field == nullptr)
        _exit(4);
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), state), field, mono_string_new(mono_domain_get(), name));
}

// In the child: starts the player on the bundle, headless at 1024 x 768, and runs it to the menu.
void StartChildPlayer(bool gles1, const std::string& data)
{
    HostOptions options;
    options.headless = true;
    options.forceES1 = gles1;
    options.width = 1024;
    options.height = 768;
    SetHostOptions(options);
    ApplyPlayerAllocatorSettings();
    setenv("LP_NUM_THREADS", "0", 0);
    SetDataFolderOverride(data);
    RegisterPlayerSubsystems();
    PlayerInitApplication(GetBundlePath().c_str());
    // Frames as fast as they go: the limiter would otherwise measure its own sleep. The game's
    // clock steps 1/30 s a frame, as on the device, so each frame does the physics steps of one.
    SetTargetFrameRate(0);
    static FixedFrameClock frameClock;
    GetTimeManagerPtr()->SetTimeSource(&frameClock);
    GetTimeManagerPtr()->ResetTime();
    Frames(30);  // start-up screen, then the menu
}

// The play level on the table, once it runs (8 game seconds at 4x), with the plunger pulled for
// half a second and let go.
void PlayWithBall(const char* table)
{
    SelectTable(table);
    PlayerLoadLevel(std::string(ContentNames::LevelPlay), -1, false);
    Frames(90);
    Key("Down", true);
    Frames(15);
    Key("Down", false);
    Frames(10);
}

// Each flipper rises and falls every 40 frames, out of step with the other.
void WorkFlippers(int frame)
{
    const int at = frame % 40;
    if (at == 0 || at == 12)
        Key(at == 0 ? "Left Shift" : "Right Shift", true);
    if (at == 6 || at == 18)
        Key(at == 6 ? "Left Shift" : "Right Shift", false);
}

// What each measured frame records, in this order: its wall time and its main thread's CPU time
// (seconds), the script heap's bytes handed out and collections during it, the methods the JIT
// compiled during it, and the wall time of the fixed reference work run right after it.
// The main thread's context switches in the frame tell a wait of ours (voluntary: a lock, a sleep,
// a condition another thread must signal) from a wait for a core (involuntary: preempted).
enum FrameField { kWall, kCpu, kHeapBytes, kCollections, kJitCompiles, kReference, kVoluntarySwitches, kInvoluntarySwitches, kFieldCount };

std::atomic<int> gJitCompiles{0};
// QUARN_BENCH_JIT_LIST=<file>: the methods the JIT compiled during the measured frames, by frame.
FILE* gJitList = nullptr;
std::atomic<int> gMeasuredFrame{-1};

void CountJitCompile(MonoProfiler*, MonoMethod* method, MonoJitInfo*)
{
    gJitCompiles.fetch_add(1, std::memory_order_relaxed);
    if (gJitList && gMeasuredFrame >= 0)
        if (char* name = mono_method_full_name(method, true))
        {
            std::fprintf(gJitList, "frame %d %s\n", gMeasuredFrame.load(), name);
            mono_free(name);
        }
}

// QUARN_BENCH_ALLOC_TRACE=<file>: every script allocation of the measured frames, with its class
// and the nearest script methods, goes to the file; for finding what allocates per frame.
FILE* gAllocTrace = nullptr;
bool gTracing = false;

mono_bool TraceFrame(MonoMethod* method, int32_t, int32_t, mono_bool managed, void* data)
{
    int& depth = *static_cast<int*>(data);
    if (!managed || method == nullptr)
        return false;
    std::fprintf(gAllocTrace, " < %s.%s", mono_class_get_name(mono_method_get_class(method)), mono_method_get_name(method));
    return ++depth >= 6;
}

void TraceAllocation(MonoProfiler*, MonoObject* object)
{
    if (!gTracing)
        return;
    gTracing = false;  // the trace itself must not be traced
    MonoClass* klass = mono_object_get_class(object);
    std::fprintf(gAllocTrace, "%s.%s %u", mono_class_get_namespace(klass), mono_class_get_name(klass), mono_object_get_size(object));
    int depth = 0;
    mono_stack_walk_no_il(&TraceFrame, &depth);
    std::fputc('\n', gAllocTrace);
    gTracing = true;
}

// Memory-bound work of a fixed size, about a frame's worth of the rasteriser's kind: its spread from
// run to run, measured between the frames, is the machine's own share of the frames' spread.
double ReferenceWork()
{
    static std::vector<uint32_t> buffer(2u << 20, 1u);
    const Clock::time_point begin = Clock::now();
    uint32_t sum = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (size_t i = 0; i < buffer.size(); i += 4)
            buffer[i] = sum += buffer[i] * 2654435761u + uint32_t(pass);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// In the child: starts the player on the bundle, goes from the menu to the play level, waits for
// the table to run, launches the ball and measures frames with the flippers working. Writes the
// kFieldCount values of each frame to `out`, field by field.
[[noreturn]] void RunChild(int out, bool gles1, const char* table, const std::string& data)
{
    const char* tracePath = std::getenv("QUARN_BENCH_ALLOC_TRACE");
    if (tracePath && *tracePath)
    {
        gAllocTrace = std::fopen(tracePath, "w");
        mono_profiler_enable_allocations();
    }
    if (const char* jitList = std::getenv("QUARN_BENCH_JIT_LIST"); jitList && *jitList)
        gJitList = std::fopen(jitList, "w");
    StartChildPlayer(gles1, data);
    MonoProfilerHandle profiler = mono_profiler_create(nullptr);
    mono_profiler_set_jit_done_callback(profiler, &CountJitCompile);
    if (gAllocTrace)
        mono_profiler_set_gc_allocation_callback(profiler, &TraceAllocation);
    PlayWithBall(table);
    std::vector<double> values(size_t(kMeasuredFrames) * kFieldCount);
    auto field = [&](FrameField f, int frame) -> double& { return values[size_t(f) * kMeasuredFrames + size_t(frame)]; };
    ReferenceWork();
    for (int i = 0; i < kMeasuredFrames; ++i)
    {
        WorkFlippers(i);
        gMeasuredFrame = i;
        const int jitBefore = gJitCompiles.load();
        const ManagedHeapStats heapBefore = ReadManagedHeapStats();
        const Clock::time_point begin = Clock::now();
        const double cpuBegin = ThreadCpuSeconds();
        rusage switchesBefore{}, switchesAfter{};
        getrusage(RUSAGE_THREAD, &switchesBefore);
        gTracing = gAllocTrace != nullptr;
        Frame();
        gTracing = false;
        getrusage(RUSAGE_THREAD, &switchesAfter);
        field(kCpu, i) = ThreadCpuSeconds() - cpuBegin;
        field(kVoluntarySwitches, i) = double(switchesAfter.ru_nvcsw - switchesBefore.ru_nvcsw);
        field(kInvoluntarySwitches, i) = double(switchesAfter.ru_nivcsw - switchesBefore.ru_nivcsw);
        field(kWall, i) = std::chrono::duration<double>(Clock::now() - begin).count();
        const ManagedHeapStats heapAfter = ReadManagedHeapStats();
        field(kHeapBytes, i) = double(heapAfter.bytesHandedOut - heapBefore.bytesHandedOut);
        field(kCollections, i) = double(heapAfter.collections - heapBefore.collections);
        field(kJitCompiles, i) = gJitCompiles.load() - jitBefore;
        field(kReference, i) = ReferenceWork();
    }
    gMeasuredFrame = -1;
    if (gAllocTrace)
        std::fclose(gAllocTrace);
    if (gJitList)
        std::fclose(gJitList);
    if (const char* list = std::getenv("QUARN_BENCH_FRAME_LIST"); list && *list)
        if (FILE* file = std::fopen(list, "w"))
        {
            for (int i = 0; i < kMeasuredFrames; ++i)
                std::fprintf(file, "frame %d %.3f ms cpu %.3f ms heap %.0f B gc %.0f jit %.0f reference %.3f ms waits %.0f preempted %.0f\n", i,
                             field(kWall, i) * 1000.0, field(kCpu, i) * 1000.0, field(kHeapBytes, i), field(kCollections, i),
                             field(kJitCompiles, i), field(kReference, i) * 1000.0, field(kVoluntarySwitches, i),
                             field(kInvoluntarySwitches, i));
            std::fclose(file);
        }
    const size_t bytes = values.size() * sizeof(double);
    const bool written = write(out, values.data(), bytes) == ssize_t(bytes);
    _exit(written ? 0 : 3);
}

// Runs `child` in a forked process that writes `values.size()` doubles to the pipe it is given
// and exits 0; false with an error text when the pipe, the child or its output fails.
template<class Child>
bool ReadChildRun(Child child, std::vector<double>& values, std::string& error)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        error = "no pipe";
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        child(fds[1]);
        _exit(6);
    }
    close(fds[1]);
    size_t got = 0;
    char* at = reinterpret_cast<char*>(values.data());
    const size_t want = values.size() * sizeof(double);
    for (ssize_t n; got < want && (n = read(fds[0], at + got, want - got)) > 0;)
        got += size_t(n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != want || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        error = "the player's child run failed (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

// The fields of a child run's frames, each a column of kMeasuredFrames values, or an error text.
std::vector<std::vector<double>> MeasureInChild(bool gles1, const char* table, const std::string& data, std::string& error)
{
    std::vector<double> values(size_t(kMeasuredFrames) * kFieldCount);
    if (!ReadChildRun([&](int out) { RunChild(out, gles1, table, data); }, values, error))
        return {};
    std::vector<std::vector<double>> fields;
    for (int f = 0; f < kFieldCount; ++f)
        fields.emplace_back(values.begin() + f * kMeasuredFrames, values.begin() + (f + 1) * kMeasuredFrames);
    return fields;
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void BM_PlayLevelFrame(benchmark::State& state)
{
    const bool gles1 = state.range(0) == 1;
    const char* table = state.range(1) == 1 ? kHeaviestTable : ContentNames::DefaultTableName.data();
    // QUARN_BENCH_TABLE: another built-in table in the heaviest one's place, to look into it.
    if (const char* other = std::getenv("QUARN_BENCH_TABLE"); other && *other && state.range(1) == 1)
        table = other;
    const std::string data = BenchDataFolder();
    if (!std::filesystem::exists(data + "/mainData") || !std::filesystem::exists(data + "/Managed/mscorlib.dll"))
    {
        state.SkipWithError(("no built bundle at " + data + " (run ./play once, or set QUARN_BENCH_DATA)").c_str());
        return;
    }
    std::string error;
    const std::vector<std::vector<double>> fields = MeasureInChild(gles1, table, data, error);
    if (fields.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<double>& times = fields[kWall];
    const std::vector<double>& cpu = fields[kCpu];
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(times[i++ % times.size()]);
    const double median = Percentile(times, 0.5) * 1000.0, p99 = Percentile(times, 0.99) * 1000.0;
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["p99_over_median"] = p99 / median;
    state.counters["cpu_median_ms"] = Percentile(cpu, 0.5) * 1000.0;
    state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99) * 1000.0;
    state.counters["cpu_p99_over_median"] = Percentile(cpu, 0.99) / Percentile(cpu, 0.5);
    // The same ratio for fixed work run between the frames: what the machine's load alone makes of
    // a frame's spread. A frame ratio well above it is the frame's own.
    state.counters["reference_p99_over_median"] = Percentile(fields[kReference], 0.99) / Percentile(fields[kReference], 0.5);
    // What the frames themselves do that stalls, none of it bound to the wall clock: collections of
    // the script heap, bytes it handed out (steady play should hand out none), methods compiled.
    double collections = 0, bytes = 0, compiles = 0;
    // Frames over 1.3x the median, and how many of them collected, allocated or compiled.
    double spikes = 0, spikesCollecting = 0, spikesAllocating = 0, spikesCompiling = 0, spikesWaiting = 0, spikesPreempted = 0;
    double waitingFrames = 0;
    for (int frame = 0; frame < kMeasuredFrames; ++frame)
    {
        collections += fields[kCollections][frame];
        bytes += fields[kHeapBytes][frame];
        compiles += fields[kJitCompiles][frame];
        waitingFrames += fields[kVoluntarySwitches][frame] > 0;
        if (times[frame] * 1000.0 <= median * 1.3)
            continue;
        spikesWaiting += fields[kVoluntarySwitches][frame] > 0;
        spikesPreempted += fields[kInvoluntarySwitches][frame] > 0;
        spikes += 1;
        spikesCollecting += fields[kCollections][frame] > 0;
        spikesAllocating += fields[kHeapBytes][frame] > 0;
        spikesCompiling += fields[kJitCompiles][frame] > 0;
    }
    state.counters["collections"] = collections;
    state.counters["managed_bytes_per_frame"] = bytes / kMeasuredFrames;
    state.counters["jit_compiles"] = compiles;
    state.counters["spikes"] = spikes;
    state.counters["spikes_collecting"] = spikesCollecting;
    state.counters["spikes_allocating"] = spikesAllocating;
    state.counters["spikes_compiling"] = spikesCompiling;
    // Frames whose main thread gave up its core of its own accord, and spikes that did so or were
    // preempted: a spike that only ever was preempted waited for the machine, not for us.
    state.counters["frames_waiting"] = waitingFrames;
    state.counters["spikes_waiting"] = spikesWaiting;
    state.counters["spikes_preempted"] = spikesPreempted;
    // Within budget: the median at most half the 30 fps frame, the 99th percentile at most 1.5x it.
    state.counters["within_budget"] = median <= kBudgetMs * 0.5 && p99 <= median * 1.5 ? 1 : 0;
    state.SetLabel(std::string(table) + (gles1 ? ", OpenGL ES 1.1" : ", OpenGL ES 2.0"));
}
} // namespace

BENCHMARK(BM_PlayLevelFrame)->Name("BenchGameFrame/GLES20")->Args({0, 0})->Iterations(kMeasuredFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayLevelFrame)->Name("BenchGameFrame/GLES11")->Args({1, 0})->Iterations(kMeasuredFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayLevelFrame)->Name("BenchGameFrame/Heaviest/GLES20")->Args({0, 1})->Iterations(kMeasuredFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayLevelFrame)->Name("BenchGameFrame/Heaviest/GLES11")->Args({1, 1})->Iterations(kMeasuredFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the HUD and the options bar add to the frame of the play level: the default table as above,
// its measured frames in blocks with the two objects' scripts enabled and disabled by turns (their
// Update and OnGUI run or not; the table, the flippers and the ball go on either way). The counter
// "budget_share" is the median frame with them less the median frame without, over 33.3 ms: the
// two should add at most 0.05 of the frame.

// The collector's count of every byte it ever handed out: unlike the heap's used size, which the
// collector brings up to date only when it collects, it moves with each allocation.
extern "C" size_t GC_get_total_bytes(void);

namespace
{
// Frames per block; the first frames after a switch are left out of the medians, so that enabling
// the scripts again is not counted as their frame cost.
constexpr int kOverlayBlock = 10, kOverlaySettle = 2;

std::vector<Behaviour*> ScriptsOf(std::initializer_list<const char*> objectNames)
{
    std::vector<Behaviour*> scripts;
    for (const char* name : objectNames)
        if (Transform* found = FindGameObjectByPath(name))
        {
            GameObject& object = found->GetGameObject();
            for (int i = 0; i < object.GetComponentCount(); ++i)
                if (Component& component = object.GetComponentAtIndex(i); component.IsDerivedFrom<MonoBehaviour>())
                    scripts.push_back(static_cast<Behaviour*>(&component));
        }
    return scripts;
}

// In the child: the play level as RunChild reaches it, then the measured frames with the HUD's and
// the bar's scripts switched every block. Writes each frame's time, then its main thread's CPU
// time, then the bytes the script heap handed out in it, then 1 or 0 for each frame (scripts on,
// off), 2 for a frame left out; last the bytes handed out per frame of the menu on its way there.
[[noreturn]] void RunOverlayChild(int out, bool gles1, const std::string& data)
{
    StartChildPlayer(gles1, data);
    // The menu as it stands once its preview is in (offline: no downloads).
    constexpr int kMenuFrames = 60;
    const size_t menuBefore = GC_get_total_bytes();
    Frames(kMenuFrames);
    const double menuBytes = double(GC_get_total_bytes() - menuBefore) / kMenuFrames;
    PlayWithBall(ContentNames::DefaultTableName.data());
    const std::vector<Behaviour*> overlay = ScriptsOf({"HUD", "Bar"});
    if (overlay.size() < 2)
        _exit(5);
    std::vector<double> values(kMeasuredFrames * 4 + 1);
    values.back() = menuBytes;
    for (int i = 0; i < kMeasuredFrames; ++i)
    {
        const bool on = (i / kOverlayBlock) % 2 == 0;
        if (i % kOverlayBlock == 0)
            for (Behaviour* script : overlay)
                script->SetEnabled(on);
        WorkFlippers(i);
        const Clock::time_point begin = Clock::now();
        const double cpuBegin = ThreadCpuSeconds();
        const size_t heapBefore = GC_get_total_bytes();
        Frame();
        const size_t heapAfter = GC_get_total_bytes();
        values[kMeasuredFrames + i] = ThreadCpuSeconds() - cpuBegin;
        values[i] = std::chrono::duration<double>(Clock::now() - begin).count();
        values[kMeasuredFrames * 2 + i] = double(heapAfter - heapBefore);
        values[kMeasuredFrames * 3 + i] = i % kOverlayBlock < kOverlaySettle ? 2 : on ? 1 : 0;
    }
    const size_t bytes = values.size() * sizeof(double);
    _exit(write(out, values.data(), bytes) == ssize_t(bytes) ? 0 : 3);
}

void BM_HudAndBarShare(benchmark::State& state)
{
    const bool gles1 = state.range(0) == 1;
    const std::string data = BenchDataFolder();
    if (!std::filesystem::exists(data + "/mainData") || !std::filesystem::exists(data + "/Managed/mscorlib.dll"))
    {
        state.SkipWithError(("no built bundle at " + data + " (run ./play once, or set QUARN_BENCH_DATA)").c_str());
        return;
    }
    std::vector<double> values(kMeasuredFrames * 4 + 1);
    std::string error;
    if (!ReadChildRun([&](int out) { RunOverlayChild(out, gles1, data); }, values, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> with, without, cpuWith, cpuWithout;
    double heapGrowth[2] = {0, 0}, heapFrames[2] = {0, 0};
    for (int i = 0; i < kMeasuredFrames; ++i)
    {
        const double flag = values[kMeasuredFrames * 3 + i];
        if (flag == 2)
            continue;
        (flag == 1 ? with : without).push_back(values[i]);
        (flag == 1 ? cpuWith : cpuWithout).push_back(values[kMeasuredFrames + i]);
        heapGrowth[int(flag)] += values[kMeasuredFrames * 2 + i];
        heapFrames[int(flag)] += 1;
    }
    const double withMs = Percentile(with, 0.5) * 1000.0, withoutMs = Percentile(without, 0.5) * 1000.0;
    // On a machine shared with other work the wall times carry its load; the main thread's CPU
    // time (llvmpipe draws on it here) is the steadier figure of the two.
    const double cpuMs = (Percentile(cpuWith, 0.5) - Percentile(cpuWithout, 0.5)) * 1000.0;
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(with[i++ % with.size()]);
    state.counters["median_ms"] = withMs;
    state.counters["median_without_ms"] = withoutMs;
    state.counters["hud_bar_ms"] = withMs - withoutMs;
    state.counters["budget_share"] = (withMs - withoutMs) / kBudgetMs;
    state.counters["cpu_hud_bar_ms"] = cpuMs;
    state.counters["cpu_budget_share"] = cpuMs / kBudgetMs;
    // What the script heap hands out in a frame, with and without the two: their scripts should
    // allocate nothing per frame.
    state.counters["managed_bytes_per_frame"] = heapFrames[1] > 0 ? heapGrowth[1] / heapFrames[1] : 0.0;
    state.counters["managed_bytes_per_frame_without"] = heapFrames[0] > 0 ? heapGrowth[0] / heapFrames[0] : 0.0;
    state.counters["menu_managed_bytes_per_frame"] = values.back();
    state.counters["within_budget"] = (withMs - withoutMs) <= kBudgetMs * 0.05 ? 1 : 0;
    state.SetLabel(std::string(ContentNames::DefaultTableName) + (gles1 ? ", OpenGL ES 1.1" : ", OpenGL ES 2.0"));
}
} // namespace

BENCHMARK(BM_HudAndBarShare)->Name("BenchGameFrame/HudAndBar/GLES20")->Arg(0)->Iterations(kMeasuredFrames / 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HudAndBarShare)->Name("BenchGameFrame/HudAndBar/GLES11")->Arg(1)->Iterations(kMeasuredFrames / 2)->UseManualTime()->Unit(benchmark::kMillisecond);
