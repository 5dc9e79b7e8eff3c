// The player's start-up to its first frame, and the cost of a frame with nothing to do, headless on a
// built bundle: the Data folder beside this binary (what ./play builds) or QUARN_BENCH_DATA.
// The script runtime starts once per process, so start-up in this process is one measured iteration;
// the player's launch as a process is measured beside the machine's floor at the end.
#include <benchmark/benchmark.h>

#include "Classes/RegistrationLists.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "Kits/Host/HostOptions.h"
#include "Tests/Benchmarks/BenchBundle.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/Misc/Player.h"

namespace
{

bool StartPlayerOnce(benchmark::State& state)
{
    if (IsPlayerInitialized())
        return true;
    const std::string data = BenchDataFolder();
    if (!std::filesystem::exists(data + "/mainData") || !std::filesystem::exists(data + "/Managed/mscorlib.dll"))
    {
        state.SkipWithError(("no built bundle at " + data + " (run ./play once, or set QUARN_BENCH_DATA)").c_str());
        return false;
    }
    HostOptions options;
    options.headless = true;
    SetHostOptions(options);
    SetDataFolderOverride(data);
    RegisterPlayerSubsystems();
    PlayerInitApplication(GetBundlePath().c_str());
    // Frames as fast as they go: the limiter would otherwise measure its own sleep.
    SetTargetFrameRate(0);
    return true;
}
}

static void BM_StartupToFirstFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (IsPlayerInitialized())
        {
            state.SkipWithError("the player already started in this process; run this benchmark first");
            return;
        }
        const auto begin = std::chrono::steady_clock::now();
        if (!StartPlayerOnce(state))
            return;
        PlayerLoop(false, true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_IdleFrame(benchmark::State& state)
{
    if (!StartPlayerOnce(state))
        return;
    for (auto _ : state)
        PlayerLoop(false, true);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// Launch of the player process to its first frame beside this machine's floor for the same work: a
// bare program that makes a surfaceless GL ES 2.0 context, compiles one program and reads a pixel,
// plus the script runtime started on a program that only reaches Main. Measured in one run, turn
// about, so both see the same load; the ratio is the figure to watch.

namespace
{
double SecondsSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Wall seconds from starting a command to its first line of output ("ready" once it has done its
// work): the runtime's shutdown waits for its threads, which is no part of a start. Negative when it
// failed.
double SecondsToReady(const std::string& command)
{
    const auto begin = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1.0;
    char line[64] = {};
    const bool ready = std::fgets(line, sizeof line, pipe) && std::string(line).rfind("ready", 0) == 0;
    const double seconds = SecondsSince(begin);
    return pclose(pipe) == 0 && ready ? seconds : -1.0;
}

// Launch to the first frame as the player itself reports it (from the kernel's start of the
// process); negative when it failed.
double PlayerFirstFrameSeconds(const std::string& scratch, const std::string& data)
{
    const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string out = scratch + "/player.txt";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QUARN_GAME_SERVER QUARN_HEADLESS=1 ALSOFT_DRIVERS=null "
                                "HOME=" + Quoted(scratch) + " XDG_CONFIG_HOME=" + Quoted(scratch + "/config") +
                                " XDG_DATA_HOME=" + Quoted(scratch + "/data") + " XDG_CACHE_HOME=" + Quoted(scratch + "/cache") + " " +
                                Quoted((bin / "player").string()) + " --startup-times --fixed-clock --size 1024x768 --data " +
                                Quoted(data) + " --replay " + Quoted(scratch + "/quit.txt") + " >" + Quoted(out) + " 2>&1";
    if (std::system(command.c_str()) != 0)
        return -1.0;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
    {
        double ms = 0;
        const size_t at = line.find("startup first frame: ");
        // The first frame's own step has a line of the same name without "after launch".
        if (at != std::string::npos && line.find(" ms after launch") != std::string::npos &&
            std::sscanf(line.c_str() + at, "startup first frame: %lf", &ms) == 1)
            return ms / 1000.0;
    }
    return -1.0;
}
} // namespace

static void BM_LaunchToFirstFrameBesideTheFloor(benchmark::State& state)
{
    const std::string data = BenchDataFolder();
    if (!std::filesystem::exists(data + "/mainData"))
    {
        state.SkipWithError(("no built bundle at " + data + " (run ./play once, or set QUARN_BENCH_DATA)").c_str());
        return;
    }
    const std::string scratch = (std::filesystem::temp_directory_path() / ("quarn-bench-launch-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch);
    std::ofstream(scratch + "/quit.txt") << "0.2 quit\n";
    std::ofstream(scratch + "/Floor.cs") << "static class Floor { static int Main() { System.Console.WriteLine(\"ready\"); return 0; } }\n";
    if (std::system(("mcs -out:" + Quoted(scratch + "/Floor.exe") + " " + Quoted(scratch + "/Floor.cs") + " >/dev/null 2>&1").c_str()) != 0)
    {
        state.SkipWithError("mcs could not build the script runtime's floor program");
        return;
    }
    const std::string glFloorProgram = (std::filesystem::canonical("/proc/self/exe").parent_path() / "bench_gl_floor").string();
    const std::string glFloor = "env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(glFloorProgram) + " 2>/dev/null";
    const std::string scriptFloor = "mono-boehm " + Quoted(scratch + "/Floor.exe") + " 2>/dev/null";
    std::vector<double> players, floors;
    for (auto _ : state)
    {
        const double player = PlayerFirstFrameSeconds(scratch, data);
        const double gl = SecondsToReady(glFloor), script = SecondsToReady(scriptFloor);
        if (player < 0 || gl < 0 || script < 0)
        {
            state.SkipWithError("the player or a floor program failed");
            break;
        }
        players.push_back(player);
        floors.push_back(gl + script);
        state.SetIterationTime(player);
    }
    std::filesystem::remove_all(scratch);
    if (players.empty())
        return;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["launch_ms"] = median(players) * 1000.0;
    state.counters["floor_ms"] = median(floors) * 1000.0;
    state.counters["ratio"] = median(players) / median(floors);
}
BENCHMARK(BM_LaunchToFirstFrameBesideTheFloor)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
