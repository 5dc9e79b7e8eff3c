// Frames of the shipped main menu (with its bar) in the player beside this binary, on the bundle
// ./play builds (its Data folder): headless, 1024 x 768, fixed clock, unpaced, offline, on ES 2.0 and
// ES 1.1. A frame's cost is the difference between two runs that quit 300 frames apart, divided by
// 300, so start-up and the level load drop out; the counter "budget share" is that cost over 33.3 ms
// (the menu should stay within 0.2 of it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unistd.h>

#include "Tests/Benchmarks/PlayerRunTiming.h"

namespace
{
constexpr int kFrames = 300;  // 10 s of game time at the fixed clock's 1/30 s

void MenuFrame(benchmark::State& state, bool gles1)
{
    if (!BenchPlayer::HaveBundle())
    {
        state.SkipWithError("no player or built bundle beside this binary (run ./play once)");
        return;
    }
    char pattern[] = "/tmp/quarn-bench-shell-XXXXXX";
    const std::string scratch = mkdtemp(pattern);
    // The menu is up well before the shorter run ends.
    const double shortRun = 3.0, longRun = shortRun + kFrames / 30.0;
    double frame = 0;
    for (auto _ : state)
    {
        const double a = BenchPlayer::RunSeconds(scratch, gles1, std::to_string(shortRun) + " quit\n"),
                     b = BenchPlayer::RunSeconds(scratch, gles1, std::to_string(longRun) + " quit\n");
        if (a < 0 || b < 0)
        {
            state.SkipWithError("the player failed");
            break;
        }
        frame = std::max(0.0, (b - a) / kFrames);
        state.SetIterationTime(frame);
    }
    state.counters["budget share"] = frame / (1.0 / 30.0);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
} // namespace

BENCHMARK_CAPTURE(MenuFrame, ES20, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(MenuFrame, ES11, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
