// The shipped game exactly as it ships: the bundle built from Content/ with no probes, played by
// replayed touches under a fixed clock. Each built-in table is chosen with the menu's arrows, its
// preview shown, started from the preview and played: its ball launched by the plunger zone, the
// flipper zones beaten. The menu and the table match reviewed pictures on both GL devices, and on
// each table the knock of a bumper or slingshot hit is heard in the recorded sound.
#include <algorithm>
#include <set>
#include <sstream>

#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/EndToEnd/WaveReading.h"

namespace
{
using namespace E2E;

// The number of built-in tables; the menu's list of them is walked from its first entry.
constexpr int kShippedTableCount = 6;

// Touch points at 1024 x 768: the menu's right arrow and preview, the plunger zone and the flipper
// zones (the screen's lower middle and lower corners).
const char kShippedLeftArrow[] = "197 424", kShippedRightArrow[] = "467 424", kShippedPreview[] = "332 424";
const char kShippedPlunger[] = "512 587", kShippedLeftFlipper[] = "120 587", kShippedRightFlipper[] = "904 587";

struct ShippedTableRun
{
    PlayerRun played;
    std::string menuShot, tableShot;
    Recording sound;
    bool recorded = false;
    double playFrom = 0;  // seconds of the recording from which the ball is in play
};

std::string ShippedHold(double at, double seconds, const char* where, int finger)
{
    std::ostringstream line;
    line << at << " touch began " << finger << " " << where << "\n" << at + seconds << " touch ended " << finger << " "
         << where << "\n";
    return line.str();
}

// The left arrow tapped back to the list's first table, `steps` taps of the right arrow, the menu's
// picture, the preview tapped; on the table a picture before the launch, then rounds of: the plunger
// held and let go, a beat of each flipper.
ShippedTableRun PlayShippedTable(const std::string& root, const std::string& data, int steps, bool gles1)
{
    ShippedTableRun result;
    const std::string run = root + "/table" + std::to_string(steps);
    std::filesystem::create_directories(run + "/home");
    result.menuShot = run + "/menu.png";
    result.tableShot = run + "/table.png";
    std::string replay;
    double at = 2.0;
    for (int i = 0; i < kShippedTableCount; ++i, at += 0.6)
        replay += Replay::Tap(at, kShippedLeftArrow);
    for (int i = 0; i < steps; ++i, at += 0.6)
        replay += Replay::Tap(at, kShippedRightArrow);
    replay += Replay::Shot(at + 1.0, result.menuShot) + Replay::Tap(at + 1.5, kShippedPreview);
    const double table = at + 5.0;
    replay += Replay::Shot(table, result.tableShot);
    result.playFrom = table + 0.5;
    double round = table + 0.5;
    for (int i = 0; i < 5; ++i, round += 7.0)
        replay += ShippedHold(round, 2.5, kShippedPlunger, 1) + ShippedHold(round + 4.0, 0.4, kShippedLeftFlipper, 2) +
                  ShippedHold(round + 5.2, 0.4, kShippedRightFlipper, 3);
    std::ostringstream quit;
    quit << round + 1.0 << " quit\n";
    WriteFile(run + "/replay.txt", replay + quit.str());
    const std::string recording = run + "/sound.wav";
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "7",
                                     "--size", "1024x768"};
    std::vector<std::pair<std::string, std::string>> env = {{"HOME", run + "/home"}};
    if (gles1)
    {
        args.push_back("--gles1");
        env.push_back({"ALSOFT_DRIVERS", "null"});
    }
    else
    {
        // The sound is recorded on the wall clock: frames are paced to it for the sound to follow play.
        WriteFile(run + "/alsoft.conf", WaveDriverConfig(recording));
        env.insert(env.end(), {{"ALSOFT_CONF", run + "/alsoft.conf"}, {"QUARN_FRAME_TIME", "0.0333333"}});
    }
    result.played = RunPlayer(run, args, nullptr, env, std::chrono::seconds(300));
    result.recorded = !gles1 && ReadFloatWav(recording, result.sound);
    return result;
}

void EachBuiltinTableIsPreviewedAndPlayed(bool gles1)
{
    const std::string device = gles1 ? "ES11" : "ES20";
    const std::string root = Scratch("shipped-game-" + device);
    const std::string data = MakeGameBundle(root);
    std::set<std::string> played;
    for (int steps = 0; steps < kShippedTableCount; ++steps)
    {
        const ShippedTableRun run = PlayShippedTable(root, data, steps, gles1);
        ASSERT_EQ(run.played.status, 0) << run.played.err << run.played.out;
        // The table the play level built, one the arrows had not reached before.
        const std::vector<std::string> read = LinesWith(run.played.out, "Table builder: reading layout ");
        ASSERT_EQ(read.size(), 1u) << run.played.out;
        const std::string name = read[0].substr(read[0].rfind(' ') + 1);
        SCOPED_TRACE(name);
        EXPECT_TRUE(played.insert(name).second) << "reached twice";
        EXPECT_TRUE(MatchesReference(run.menuShot, "ShippedGameRun/menu-" + name + "-" + device + ".png", 8, 0.002));
        EXPECT_TRUE(MatchesReference(run.tableShot, "ShippedGameRun/table-" + name + "-" + device + ".png", 8, 0.002));
        if (gles1)
            continue;
        // The bumper's and the slingshot's hit, a 330 Hz knock at a pitch in [0.85, 1.15], stands out
        // of the table's other sounds in some tenth of a second of play.
        ASSERT_TRUE(run.recorded) << "no complete recording";
        const size_t tenth = size_t(run.sound.rate / 10);
        double knock = 0;
        for (size_t f = size_t(run.playFrom * run.sound.rate); f + tenth <= run.sound.Frames(); f += tenth / 2)
        {
            const double frequency = StrongestFrequency(run.sound, f, tenth, 250, 420);
            if (frequency >= 0.85 * 330 - 2 && frequency <= 1.15 * 330 + 2)
                knock = std::max(knock, Amplitude(run.sound, f, tenth, frequency));
        }
        EXPECT_GT(knock, 0.1) << "no bumper or slingshot was heard";
    }
    EXPECT_EQ(played.size(), size_t(kShippedTableCount));
}

TEST(ShippedGameRun, EachBuiltinTableIsPreviewedInTheMenuAndPlaysFromItOnES20)
{
    EachBuiltinTableIsPreviewedAndPlayed(false);
}

TEST(ShippedGameRun, EachBuiltinTableIsPreviewedInTheMenuAndPlaysFromItOnES11)
{
    EachBuiltinTableIsPreviewedAndPlayed(true);
}
} // namespace
