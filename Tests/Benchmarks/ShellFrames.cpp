// Frames of the shipped main menu (with its bar) in the player beside this binary, on the bundle
// ./play builds (its Data folder): headless, 1024 x 768, fixed clock, unpaced, offline, on ES 2.0 and
// ES 1.1. A frame's cost is the difference between two runs that quit 300 frames apart, divided by
// 300, so start-up and the level load drop out; the counter "budget share" is that cost over 33.3 ms
// (the menu should stay within 0.2 of it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kFrames = 300;  // 10 s of game time at the fixed clock's 1/30 s

std::filesystem::path BinaryFolder()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path();
}

// Wall seconds of one player run that quits at `quitAt` game seconds; negative when it failed.
double RunSeconds(const std::string& scratch, bool gles1, double quitAt)
{
    const std::filesystem::path bin = BinaryFolder();
    std::ofstream(scratch + "/replay.txt", std::ios::trunc) << quitAt << " quit\n";
    std::filesystem::remove_all(scratch + "/config");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QUARN_GAME_SERVER QUARN_HEADLESS=1 ALSOFT_DRIVERS=null "
                                "HOME=" + scratch + " XDG_CONFIG_HOME=" + scratch + "/config XDG_DATA_HOME=" + scratch +
                                "/data XDG_CACHE_HOME=" + scratch + "/cache " + (bin / "player").string() +
                                (gles1 ? " --gles1" : "") + " --fixed-clock --size 1024x768 --data " +
                                (bin / "Data").string() + " --replay " + scratch + "/replay.txt >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MenuFrame(benchmark::State& state, bool gles1)
{
    const std::filesystem::path bin = BinaryFolder();
    if (!std::filesystem::exists(bin / "player") || !std::filesystem::exists(bin / "Data/mainData"))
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
        const double a = RunSeconds(scratch, gles1, shortRun), b = RunSeconds(scratch, gles1, longRun);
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
