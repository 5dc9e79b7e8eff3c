// The player's start-up to its first frame, and the cost of a frame with nothing to do, headless on a
// built bundle: the Data folder beside this binary (what ./play builds) or QUARN_BENCH_DATA.
// The script runtime starts once per process, so start-up is one measured iteration.
#include <benchmark/benchmark.h>

#include "Classes/RegistrationLists.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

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
