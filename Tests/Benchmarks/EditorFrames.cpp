// Frames of the shipped layout editor in the player beside this binary (see PlayerRunTiming.h), on
// ES 2.0 and ES 1.1: the menu's bar opens the editor, the palette is scrolled to the track and one
// is held out onto the table. Then either nothing happens for 300 frames (idle), or the track's far
// end is dragged to and fro for 300 frames, so its tube is rebuilt every frame (dragging). A
// frame's cost is the difference from a run that quits when the set-up is done, over 300; the
// counter "drag over idle" is the dragging frame's cost over the idle one's (it should stay at 2
// or below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Tests/Benchmarks/PlayerRunTiming.h"

namespace
{
constexpr int kFrames = 300;  // 10 s of game time at the fixed clock's 1/30 s
constexpr double kSetUpDone = 6.0;

std::string Line(double at, const char* what)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.4f %s\n", at, what);
    return text;
}

std::string Touch(double at, const char* phase, int x, int y)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.4f touch %s 0 %d %d\n", at, phase, x, y);
    return text;
}

// The editor opened from the menu's bar, the palette's bar dragged and tapped so the track shows,
// and a track held out onto the table; its far end then shows at (588, 325).
std::string SetUp()
{
    return Touch(1.5, "began", 593, 30) + Touch(1.6, "ended", 593, 30) + Touch(3.0, "began", 290, 755) +
           Touch(3.1, "moved", 400, 755) + Touch(3.2, "moved", 500, 755) + Touch(3.3, "ended", 500, 755) +
           Touch(3.5, "began", 540, 755) + Touch(3.6, "ended", 540, 755) + Touch(4.0, "began", 365, 713) +
           Touch(4.1, "stationary", 365, 713) + Touch(4.2, "moved", 450, 500) + Touch(4.3, "moved", 600, 350) +
           Touch(4.4, "ended", 600, 350);
}

// The far end taken at kSetUpDone and moved every frame along a line to and fro.
std::string DragEnd()
{
    std::string replay = Touch(kSetUpDone, "began", 588, 325);
    for (int i = 1; i < kFrames; i++)
    {
        const int phase = i % 40;
        const double k = phase < 20 ? phase / 20.0 : (40 - phase) / 20.0;
        replay += Touch(kSetUpDone + i / 30.0, "moved", int(588 - 110 * k), int(325 - 25 * k));
    }
    return replay + Touch(kSetUpDone + kFrames / 30.0, "ended", 588, 325);
}

void EditorFrame(benchmark::State& state, bool gles1)
{
    if (!BenchPlayer::HaveBundle())
    {
        state.SkipWithError("no player or built bundle beside this binary (run ./play once)");
        return;
    }
    char pattern[] = "/tmp/quarn-bench-editor-XXXXXX";
    const std::string scratch = mkdtemp(pattern);
    const double longRun = kSetUpDone + kFrames / 30.0 + 0.1;
    double idle = 0, dragging = 0;
    for (auto _ : state)
    {
        const double base = BenchPlayer::RunSeconds(scratch, gles1, SetUp() + Line(kSetUpDone, "quit"));
        const double still = BenchPlayer::RunSeconds(scratch, gles1, SetUp() + Line(longRun, "quit"));
        const double moved = BenchPlayer::RunSeconds(scratch, gles1, SetUp() + DragEnd() + Line(longRun, "quit"));
        if (base < 0 || still < 0 || moved < 0)
        {
            state.SkipWithError("the player failed");
            break;
        }
        idle = std::max(0.0, (still - base) / kFrames);
        dragging = std::max(0.0, (moved - base) / kFrames);
        state.SetIterationTime(dragging);
    }
    state.counters["idle ms"] = idle * 1000;
    state.counters["drag over idle"] = idle > 0 ? dragging / idle : 0;
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
} // namespace

BENCHMARK_CAPTURE(EditorFrame, ES20, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(EditorFrame, ES11, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
