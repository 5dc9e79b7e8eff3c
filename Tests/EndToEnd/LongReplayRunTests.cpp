// The shipped game replayed under the fixed clock, where frames are made as fast as the machine
// allows: whatever a frame makes (draw work queued in the driver, sound, garbage) must be released
// frame by frame, so a long replay peaks where a short one does.
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"

#include <cstdio>
#include <sstream>

using namespace E2E;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LONG_REPLAY_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LONG_REPLAY_UNDER_ASAN 1
#endif

namespace
{
// The menu's play button, then rounds of the plunger and both flippers until `seconds`, then quit.
// Both runs play in the smallest drawable the zones can be touched in: the test weighs memory
// against the number of frames, compared at one size, and the software driver's work grows with
// the pixels. A smaller picture only makes a leak stand out more against the short run's peak.
std::string TableReplay(int seconds)
{
    const Replay::GamePoints& at = Replay::kPlayGame;
    std::ostringstream replay;
    replay << "3 touch began 0 " << at.PlayButton() << "\n3.1 touch ended 0 " << at.PlayButton() << "\n";
    for (double t = 14; t + 6 < seconds; t += 7)
        replay << t << " touch began 1 " << at.Plunger() << "\n" << t + 2.5 << " touch ended 1 " << at.Plunger() << "\n"
               << t + 4 << " touch began 2 " << at.LeftFlipper() << "\n" << t + 4.4 << " touch ended 2 " << at.LeftFlipper() << "\n"
               << t + 5.2 << " touch began 3 " << at.RightFlipper() << "\n" << t + 5.6 << " touch ended 3 " << at.RightFlipper() << "\n";
    replay << seconds << " quit\n";
    return replay.str();
}

long PeakKB(const std::string& err)
{
    const size_t at = err.find("native records: ");
    long objects = 0, coroutines = 0, pending = 0, resident = 0, peak = -1;
    if (at == std::string::npos ||
        std::sscanf(err.c_str() + at, "native records: %ld objects, %ld coroutines, %ld releases pending, %ld kB resident, %ld kB peak",
                    &objects, &coroutines, &pending, &resident, &peak) != 5)
        return -1;
    return peak;
}

TEST(LongReplayRun, ATwentyMinuteFixedClockReplayPeaksWhereATwoMinuteOneDoes)
{
#ifdef LONG_REPLAY_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory and quarantine are not the player's memory";
#endif
    const std::string root = Scratch("long-replay");
    const std::string data = MakeGameBundle(root);
    long peaks[2] = {};
    const int lengths[2] = {120, 1200};
    for (int i = 0; i < 2; ++i)
    {
        const std::string run = root + "/run" + std::to_string(i);
        std::filesystem::create_directories(run + "/home");
        WriteFile(run + "/replay.txt", TableReplay(lengths[i]));
        const PlayerRun result = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "5",
                                                 "--size", Replay::kPlayGame.Size()},
                                           nullptr,
                                           {{"HOME", run + "/home"}, {"ALSOFT_DRIVERS", "null"}, {"QUARN_FRAME_STATS", "1"}},
                                           std::chrono::seconds(1400));
        ASSERT_EQ(result.status, 0) << result.err;
        // The play button was met: the frames are the table's, not the menu's.
        EXPECT_NE(result.out.find("Table builder: running"), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("frame stats: " + std::to_string(lengths[i] * 30) + " run"), std::string::npos)
            << result.err;
        peaks[i] = PeakKB(result.err);
        ASSERT_GT(peaks[i], 0) << result.err;
    }
    // Ten times the frames may cost a little more heap for what the game keeps (scores, layouts),
    // never memory in proportion to the frames.
    EXPECT_LE(peaks[1], peaks[0] + peaks[0] / 20) << "2 min: " << peaks[0] << " kB, 20 min: " << peaks[1] << " kB";
}
} // namespace
