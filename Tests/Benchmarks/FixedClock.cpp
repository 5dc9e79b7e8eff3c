// 300 frames of the shipped first level under the fixed clock, unpaced, beside the same frames paced
// at 1/30 s (QUARN_FRAME_TIME): the player executable beside this binary on the bundle ./play builds
// (its Data folder), headless, with a replay that quits at 10 s of game time. Unpaced runs should
// take at most a fifth of the paced time, start-up included.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
std::filesystem::path BinaryFolder()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path();
}

void PlayerFrames(benchmark::State& state, bool paced)
{
    const std::filesystem::path bin = BinaryFolder();
    if (!std::filesystem::exists(bin / "player") || !std::filesystem::exists(bin / "Data/mainData"))
    {
        state.SkipWithError("no player or built bundle beside this binary (run ./play once)");
        return;
    }
    char pattern[] = "/tmp/quarn-bench-clock-XXXXXX";
    const std::string scratch = mkdtemp(pattern);
    std::ofstream(scratch + "/replay.txt") << "10 quit\n";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QUARN_HEADLESS=1 XDG_CONFIG_HOME=" + scratch +
                                "/config XDG_DATA_HOME=" + scratch + "/data XDG_CACHE_HOME=" + scratch + "/cache " +
                                (paced ? "QUARN_FRAME_TIME=0.0333333 " : "") + (bin / "player").string() +
                                " --fixed-clock --size 1024x768 --data " + (bin / "Data").string() + " --replay " +
                                scratch + "/replay.txt >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("the player failed");
            break;
        }
    state.counters["frames"] = 300;
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
} // namespace

BENCHMARK_CAPTURE(PlayerFrames, Unpaced, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(PlayerFrames, PacedAt30PerSecond, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
