// Memory of a five-minute game of the shipped bundle (the menu, a table with three balls, the
// editor, back to the menu), played by replay with the player beside this binary on the Data folder
// ./play builds: paced in real time, and under the fixed clock with frames as fast as they can be
// made, on each of the two GL devices. Reports the peak resident memory and how resident memory
// grows per thousand frames: from a run of the whole game and one cut 30 s short, both ending on
// the menu and both launched with the driver's shaders already compiled, so that start-up, level
// loads and the first launch's compiling drop out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "Tests/Benchmarks/PlayerRunTiming.h"

namespace
{
// Touch points at 1024 x 768: the options bar's buttons, the table's plunger and flipper zones and
// the editor's palette.
std::string FiveMinuteGame(int quitAt)
{
    std::ostringstream r;
    auto tap = [&](double at, const char* where) { r << at << " touch began 0 " << where << "\n" << at + 0.1 << " touch ended 0 " << where << "\n"; };
    tap(3, "272 30");   // play
    for (double at = 14; at < 200; at += 7)
        r << at << " touch began 1 512 587\n" << at + 2.5 << " touch ended 1 512 587\n" << at + 4 << " touch began 2 120 587\n"
          << at + 4.4 << " touch ended 2 120 587\n" << at + 5.2 << " touch began 3 904 587\n" << at + 5.6 << " touch ended 3 904 587\n";
    tap(205, "592 30");   // the editor
    for (int part = 0; part < 4; ++part)
    {
        const double at = 215 + part * 4;
        const std::string button = std::to_string(305 + 60 * part) + " 713";
        r << at << " touch began 0 " << button << "\n" << at + 0.1 << " touch stationary 0 " << button << "\n" << at + 0.2
          << " touch moved 0 450 500\n" << at + 0.3 << " touch moved 0 " << 400 + part * 60 << " 400\n" << at + 0.4
          << " touch ended 0 " << 400 + part * 60 << " 400\n";
    }
    tap(250, "432 30");   // back to the menu
    std::string events = r.str();
    // Only what comes before the quit.
    std::istringstream in(events);
    std::ostringstream kept;
    for (std::string line; std::getline(in, line);)
        if (std::stod(line) < quitAt)
            kept << line << "\n";
    kept << quitAt << " quit\n";
    return kept.str();
}

struct MemoryRun
{
    bool ok = false;
    long frames = 0, residentKB = 0, peakKB = 0;
};

MemoryRun RunGame(const std::string& scratch, bool realTime, bool gles1, int quitAt)
{
    MemoryRun run;
    const std::filesystem::path bin = BenchPlayer::BinaryFolder();
    std::ofstream(scratch + "/replay.txt", std::ios::trunc) << FiveMinuteGame(quitAt);
    std::filesystem::remove_all(scratch + "/config");
    const std::string stats = scratch + "/stats.txt";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QUARN_GAME_SERVER QUARN_HEADLESS=1 ALSOFT_DRIVERS=null "
                                "QUARN_FRAME_STATS=1 " + std::string(realTime ? "QUARN_FRAME_TIME=0.033333 " : "") +
                                "HOME=" + scratch + " XDG_CONFIG_HOME=" + scratch + "/config XDG_DATA_HOME=" + scratch +
                                "/data XDG_CACHE_HOME=" + scratch + "/cache " + (bin / "player").string() +
                                (gles1 ? " --gles1" : "") + " --fixed-clock --seed 7 --size 1024x768 --data " + (bin / "Data").string() + " --replay " +
                                scratch + "/replay.txt >/dev/null 2>" + stats;
    if (std::system(command.c_str()) != 0)
        return run;
    std::ifstream in(stats);
    for (std::string line; std::getline(in, line);)
    {
        long paused = 0, objects = 0, coroutines = 0, pending = 0;
        if (line.rfind("frame stats: ", 0) == 0)
            std::sscanf(line.c_str(), "frame stats: %ld run, %ld paused", &run.frames, &paused);
        if (line.rfind("native records: ", 0) == 0)
            run.ok = std::sscanf(line.c_str(), "native records: %ld objects, %ld coroutines, %ld releases pending, %ld kB resident, %ld kB peak",
                                 &objects, &coroutines, &pending, &run.residentKB, &run.peakKB) == 5;
    }
    return run;
}

void BM_FiveMinuteGameMemory(benchmark::State& state)
{
    if (!BenchPlayer::HaveBundle())
    {
        state.SkipWithError("no player and Data folder beside the benchmark (run ./play once)");
        return;
    }
    const bool realTime = state.range(0) == 1;
    const bool gles1 = state.range(1) == 1;
    const std::string scratch = (std::filesystem::temp_directory_path() / ("quarn-bench-memory-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch);
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        // The first launch starts with no compiled shaders kept by the driver; the two after it
        // with those it left in the cache folder, as every launch after a player's first does.
        // Growth is read between the later two alone: the first launch's compiler scraps stay in
        // its heap and would read as memory the frames gave back.
        const MemoryRun first = RunGame(scratch, realTime, gles1, 270);
        const MemoryRun shorter = RunGame(scratch, realTime, gles1, 270);
        const MemoryRun whole = RunGame(scratch, realTime, gles1, 300);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        if (!first.ok || !shorter.ok || !whole.ok || whole.frames <= shorter.frames)
        {
            state.SkipWithError("a player run failed or printed no memory figures");
            break;
        }
        const long later = std::max(shorter.peakKB, whole.peakKB);
        state.counters["peak_MB"] = double(std::max(first.peakKB, later)) / 1024.0;
        state.counters["peak_first_launch_MB"] = double(first.peakKB) / 1024.0;
        state.counters["peak_later_launch_MB"] = double(later) / 1024.0;
        state.counters["growth_kB_per_1000_frames"] =
            double(whole.residentKB - shorter.residentKB) * 1000.0 / double(whole.frames - shorter.frames);
        state.counters["frames"] = double(whole.frames);
    }
    std::filesystem::remove_all(scratch);
}
// First argument 1: paced in real time; 0: the fixed clock, unpaced. Second: 0 the OpenGL ES 2.0
// device, 1 the ES 1.1 one.
BENCHMARK(BM_FiveMinuteGameMemory)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->ArgNames({"paced", "gles1"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
} // namespace
