// The shipped game exactly as it ships: the bundle built from Content/ with no probes, played by
// replayed touches under a fixed clock. Each built-in table is chosen with the menu's arrows, its
// preview shown, started from the preview and played: its ball launched by the plunger zone, the
// flipper zones beaten. The menu and the table match reviewed pictures on both GL devices, and on
// each table the knock of a bumper or slingshot hit is heard in the recorded sound.
// Then the hits one by one: a probe that only moves the real ball aims it at each kind of part,
// and the part's own sound is heard for each.
#include <algorithm>
#include <set>
#include <sstream>

#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/EndToEnd/WaveReading.h"
#include "ContentNames.h"

namespace
{
using namespace E2E;

// The number of built-in tables; the menu's list of them is walked from its first entry.
constexpr int kShippedTableCount = 6;
// The play level's index among the build's levels.
constexpr int kTablesPlayLevelIndex = 2;

// The game's own size, where the menu and the table are compared with their pictures.
constexpr Replay::GamePoints kShippedLook{1024, 768};

struct ShippedTableRun
{
    PlayerRun looked, played;
    std::string menuShot, tableShot;
    Recording sound;
    bool recorded = false;
    double playFrom = 0;  // seconds of the recording from which the ball is in play
};

std::string ShippedHold(double at, double seconds, const std::string& where, int finger)
{
    std::ostringstream line;
    line << at << " touch began " << finger << " " << where << "\n" << at + seconds << " touch ended " << finger << " "
         << where << "\n";
    return line.str();
}

// The left arrow tapped back to the list's first table, `steps` taps of the right arrow, the menu's
// picture (when a file is given), the preview tapped. With `byKeys` the arrows are the keyboard's,
// for a drawable too small to show the menu's own. Returns the replay's lines and sets `table` to
// the time the chosen table stands.
std::string ShippedMenuWalk(const Replay::GamePoints& game, int steps, const std::string& menuShot, double& table,
                            bool byKeys = false)
{
    std::string replay;
    double at = 2.0;
    for (int i = 0; i < kShippedTableCount; ++i, at += 0.6)
        replay += byKeys ? Replay::KeyPress(at, "Left") : Replay::Tap(at, game.MenuLeftArrow());
    for (int i = 0; i < steps; ++i, at += 0.6)
        replay += byKeys ? Replay::KeyPress(at, "Right") : Replay::Tap(at, game.MenuRightArrow());
    if (!menuShot.empty())
        replay += Replay::Shot(at + 1.0, menuShot);
    replay += Replay::Tap(at + 1.5, game.MenuPreview());
    table = at + 5.0;
    return replay;
}

// Each table is chosen from the menu twice. First at the game's own size by the menu's arrows, for
// the menu's picture and the table's before its launch, leaving right after. Then in the smallest
// drawable the zones can be touched in, by the arrow keys (the menu's arrows lie off its edge), and
// played: rounds of the plunger held and let go and a beat of each flipper. The play compares no
// picture, and the software driver's work grows with the pixels: at 1024 x 768 it was most of the
// case's time.
ShippedTableRun PlayShippedTable(const std::string& root, const std::string& data, int steps, bool gles1)
{
    ShippedTableRun result;
    const std::string run = root + "/table" + std::to_string(steps);
    std::filesystem::create_directories(run + "/home");
    result.menuShot = run + "/menu.png";
    result.tableShot = run + "/table.png";
    const std::string recording = run + "/sound.wav";
    const auto launch = [&](const std::string& replayFile, const Replay::GamePoints& game, std::chrono::seconds limit) {
        std::vector<std::string> args = {"--data", data, "--replay", replayFile, "--fixed-clock", "--seed", "7", "--size", game.Size()};
        std::vector<std::pair<std::string, std::string>> env = {{"HOME", run + "/home"}};
        if (gles1)
        {
            args.push_back("--gles1");
            env.push_back({"ALSOFT_DRIVERS", "null"});
        }
        else
        {
            // The sound is recorded in game time, so the recording follows play however fast frames come.
            env.push_back(SoundRecordingEnv(recording));
        }
        return RunPlayer(run, args, nullptr, env, limit);
    };

    double table = 0;
    std::string look = ShippedMenuWalk(kShippedLook, steps, result.menuShot, table);
    look += Replay::Shot(table, result.tableShot);
    std::ostringstream leave;
    leave << table + 0.5 << " quit\n";
    WriteFile(run + "/look.txt", look + leave.str());
    result.looked = launch(run + "/look.txt", kShippedLook, std::chrono::seconds(180));

    const Replay::GamePoints& game = Replay::kPlayGame;
    std::string replay = ShippedMenuWalk(game, steps, "", table, true);
    result.playFrom = table + 0.5;
    double round = table + 0.5;
    for (int i = 0; i < 5; ++i, round += 7.0)
        replay += ShippedHold(round, 2.5, game.Plunger(), 1) + ShippedHold(round + 4.0, 0.4, game.LeftFlipper(), 2) +
                  ShippedHold(round + 5.2, 0.4, game.RightFlipper(), 3);
    std::ostringstream quit;
    quit << round + 1.0 << " quit\n";
    WriteFile(run + "/replay.txt", replay + quit.str());
    std::filesystem::remove(recording);
    result.played = launch(run + "/replay.txt", game, std::chrono::seconds(300));
    result.recorded = !gles1 && ReadFloatWav(recording, result.sound);
    return result;
}

// The table the play level built (its layout's name), or "" unless exactly one was read.
std::string BuiltTable(const std::string& out)
{
    const std::vector<std::string> read = LinesWith(out, "Table builder: reading layout ");
    return read.size() == 1 ? read[0].substr(read[0].rfind(' ') + 1) : std::string();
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
        ASSERT_EQ(run.looked.status, 0) << run.looked.err << run.looked.out;
        ASSERT_EQ(run.played.status, 0) << run.played.err << run.played.out;
        // The table the play level built, one the arrows had not reached before, and the same in
        // both runs.
        const std::string name = BuiltTable(run.looked.out);
        ASSERT_FALSE(name.empty()) << run.looked.out;
        ASSERT_EQ(BuiltTable(run.played.out), name) << run.played.out;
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

// The hits themselves. Each built-in table is played from the menu with its ball aimed, by keys
// of a probe that only moves the real ball (it adds nothing and calls no part), at a bumper, a
// slingshot, a target and the rotor or a spinner's post in turn; what each part did is its own:
// the hit sound it chose, heard in the recording in the moment after its aim.
// Those parts sound in bands of pitch of their own, so each hit is told from the others.
struct HitBand
{
    const char* kind;  // the part's kind, as its name starts
    double low, high;  // where the clip's strongest pitch lies while it sounds, in Hz
};

// The clips over their random pitch: the bumper's 330 Hz knock at [0.85, 1.15], the slingshot's
// snap from 1700 Hz at [0.85, 1.15], the light target's 1320 Hz and the blink target's 990 Hz
// ping, the rotor's thud falling from 220 Hz at [0.75, 1.35] (above the bumper's lowest) and a
// spinner post's clink from 600 Hz at [0.75, 1.35].
const HitBand kHitBands[] = {{"Bumper", 278, 384},      {"Slingshot", 1400, 1960}, {"LightTarget", 1180, 1335},
                             {"BlinkTarget", 880, 1000}, {"Rotor", 160, 270},       {"Spinner", 440, 815}};

// The first time (recording seconds) in [from, to) at which the strongest pitch of [low - 40,
// high + 40] Hz over 40 ms lies in [low, high] at an amplitude above `floor`, in 20 ms steps; -1
// when there is none.
double FirstHit(const Recording& sound, double from, double to, const HitBand& band, double floor = 0.05)
{
    const size_t n = size_t(sound.rate * 0.04), hop = n / 2;
    const size_t end = std::min(sound.Frames(), size_t(std::max(0.0, to) * sound.rate));
    for (size_t f = size_t(std::max(0.0, from) * sound.rate); f < end && f + n <= sound.Frames(); f += hop)
    {
        double best = 0, bestFrequency = 0;
        for (double frequency = band.low - 40; frequency <= band.high + 40; frequency += 5)
            if (const double a = Amplitude(sound, f, n, frequency); a > best)
                best = a, bestFrequency = frequency;
        if (bestFrequency >= band.low && bestFrequency <= band.high && best > floor)
            return double(f) / sound.rate;
    }
    return -1;
}

const HitBand* BandOf(const std::string& partName)
{
    for (const HitBand& band : kHitBands)
        if (partName.rfind(std::string(band.kind) + std::string(ContentNames::PartFieldSeparator), 0) == 0)
            return &band;
    return nullptr;
}

struct AimedRun
{
    PlayerRun played;
    Recording sound;
    bool recorded = false;
};

// The table chosen on the menu (built-in tab) and started from the preview; the keys at their
// times once the table stands; screenshots as asked. The sound is recorded in game time; frames are
// paced to the wall clock all the same, since the table is built in the background in wall time and
// must stand before the first aim. A run with pictures plays at the game's own size, where they are
// compared; one without plays in the smallest drawable, which the software driver draws in a
// fraction of the CPU time (the aims move the ball by keys, and what the probe and the recording
// show is the same at any size).
AimedRun PlayAimedTable(const std::string& run, const std::string& data, const std::string& table,
                        const std::vector<std::pair<double, std::string>>& keys, const std::vector<std::pair<double, std::string>>& shots)
{
    const Replay::GamePoints& game = shots.empty() ? Replay::kPlayGame : kShippedLook;
    AimedRun result;
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/config/QuarnPlayer/preferences",
              "QuarnUserDefaults 1\n"
              "s\t" + std::string(ContentNames::PrefTableName) + "\t" + table + "\n"
              "i\t" + std::string(ContentNames::PrefTableSource) + "\t0\n"
              "end\t2\n");
    std::vector<std::pair<double, std::string>> lines;
    for (const auto& [at, key] : keys)
        lines.push_back({at, Replay::KeyPress(at, key)});
    for (const auto& [at, path] : shots)
        lines.push_back({at, Replay::Shot(at, path)});
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string replay = Replay::Tap(2.5, game.MenuPreview());
    for (const auto& line : lines)
        replay += line.second;
    std::ostringstream quit;
    quit << (lines.empty() ? 10.0 : lines.back().first) + 1.5 << " quit\n";
    WriteFile(run + "/replay.txt", replay + quit.str());
    const std::string recording = run + "/sound.wav";
    result.played = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "7", "--size", game.Size()},
                              nullptr, {{"HOME", run + "/home"}, {"QUARN_FRAME_TIME", "0.0333333"}, SoundRecordingEnv(recording)},
                              std::chrono::seconds(240));
    result.recorded = ReadFloatWav(recording, result.sound);
    WriteFile(run + "/out.txt", result.played.out);
    return result;
}

// The aims of a run ("part-aim <key> <part> ...") in the order their keys were pressed.
std::vector<std::vector<std::string>> AimLines(const std::string& out)
{
    std::vector<std::vector<std::string>> aims;
    for (const std::string& line : LinesWith(out, "part-aim "))
    {
        std::istringstream words(line.substr(line.find("part-aim ") + 9));
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (!w.empty() && w[0] != "score" && w[0] != "gate")
            aims.push_back(w);
    }
    return aims;
}

// The aims' keys start once the table stands and come two seconds apart.
constexpr double kAimFrom = 9.0, kAimEvery = 2.0;
// The probe sets the ball down at most 2.6 units off the part, rolling at 6 units a second: the hit,
// and the part's sound with it, comes within half a second of the aim's key (a tenth more covers the
// frame the key lands on and the 40 ms the pitch is read over). The rest of the two
// seconds is the ball's own way after the hit, where it meets other parts: off a bumper it may run
// into another part that knocks in the bumper's band, which must not stand for the bumper's hit.
constexpr double kHitWithin = 0.6;

struct HitsTable
{
    const char* name;
    const char* gate;  // the spinner's variant and gate height where the aim is at a spinner's post
};

void PrintTo(const HitsTable& table, std::ostream* out)
{
    *out << table.name;
}

class ShippedTableHits : public testing::TestWithParam<HitsTable>
{
};

TEST_P(ShippedTableHits, TheBallSoundsABumperASlingshotATargetAndARotorOrSpinnerPost)
{
    const std::string table = GetParam().name;
    const std::string root = Scratch("shipped-hits-" + table);
    const std::string data = MakeGameBundle(root, {{kTablesPlayLevelIndex, "PartAimProbe"}});
    std::vector<std::pair<double, std::string>> keys;
    double at = kAimFrom;
    // The target first: the ball's own way after the other hits may light a table's few targets,
    // which then sound no more.
    for (const char* key : {"G", "B", "N", "M"})
        keys.push_back({at, key}), at += kAimEvery;
    const AimedRun run = PlayAimedTable(root + "/run", data, table, keys, {});
    ASSERT_EQ(run.played.status, 0) << run.played.err << run.played.out;
    ASSERT_TRUE(run.recorded) << "no complete recording";
    const std::vector<std::vector<std::string>> aims = AimLines(run.played.out);
    ASSERT_EQ(aims.size(), keys.size()) << run.played.out;
    // The recording keeps the game's time, as the replay does: each aimed part's own sound is heard
    // as the ball meets it, right after its aim's key.
    std::set<std::string> kinds;
    for (size_t i = 0; i < aims.size(); ++i)
    {
        ASSERT_GE(aims[i].size(), 2u);
        SCOPED_TRACE(aims[i][0] + " " + aims[i][1]);
        const HitBand* band = BandOf(aims[i][1]);
        ASSERT_NE(band, nullptr) << "nothing of its kind to aim at";
        kinds.insert(band->kind);
        EXPECT_GE(FirstHit(run.sound, keys[i].first, keys[i].first + kHitWithin, *band), 0)
            << "no hit sound as the ball met the part, after the aim at " << keys[i].first << " s";
    }
    EXPECT_EQ(kinds.size(), aims.size()) << "an aim met a part of a kind aimed at before";
    if (GetParam().gate)
    {
        const std::vector<std::string> gate = LinesWith(run.played.out, "part-aim gate ");
        ASSERT_EQ(gate.size(), 1u) << run.played.out;
        EXPECT_EQ(gate[0].substr(gate[0].find("part-aim gate ")), std::string("part-aim gate ") + GetParam().gate);
    }
}

// Starlight's spinner stands in its second variant, a lower gate, the others' in their first.
INSTANTIATE_TEST_SUITE_P(ShippedGameRun, ShippedTableHits,
                         testing::Values(HitsTable{"Classic", "0 0.80"}, HitsTable{"Starlight", "1 0.50"}, HitsTable{"Crossfire", nullptr},
                                         HitsTable{"Carnival", nullptr}, HitsTable{"Skyway", "0 0.80"}, HitsTable{"Whirlwind", nullptr}),
                         [](const testing::TestParamInfo<HitsTable>& info) { return std::string(info.param.name); });

// The first time (recording seconds) from `from` at which a held tone of `frequency` sounds: its
// amplitude over 0.2 s above `floor` and above twice that of the pitches 30 Hz either side of it.
double HeldToneAt(const Recording& sound, double from, double frequency, double floor = 0.04)
{
    const size_t n = size_t(sound.rate * 0.2), hop = n / 4;
    for (size_t f = size_t(std::max(0.0, from) * sound.rate); f + n <= sound.Frames(); f += hop)
    {
        const double a = Amplitude(sound, f, n, frequency);
        if (a > floor && a > 2 * Amplitude(sound, f, n, frequency - 30) && a > 2 * Amplitude(sound, f, n, frequency + 30))
            return double(f) / sound.rate;
    }
    return -1;
}

// Starlight's ten light targets, each aimed at in turn, complete the table: each fifth of them
// sounds its milestone, a chord rising to the last two that only a table of ten reaches, and the
// HUD shows its table-complete box over the stopped game.
TEST(ShippedGameRun, StarlightsTenLightTargetsSoundEveryMilestoneAndCompleteTheTable)
{
    const std::string root = Scratch("shipped-complete");
    const std::string data = MakeGameBundle(root, {{kTablesPlayLevelIndex, "PartAimProbe"}});
    std::vector<std::pair<double, std::string>> keys;
    for (int i = 0; i < 10; ++i)
        keys.push_back({kAimFrom + i, "G"});
    const std::string shot = root + "/run/complete.png";
    const AimedRun run = PlayAimedTable(root + "/run", data, "Starlight", keys, {{kAimFrom + 11, shot}});
    ASSERT_EQ(run.played.status, 0) << run.played.err << run.played.out;
    ASSERT_TRUE(run.recorded) << "no complete recording";
    // The milestones' root notes, each heard after the one before.
    double after = 0;
    for (const double note : {523.25, 659.25, 783.99, 1046.5, 1318.51})
    {
        SCOPED_TRACE(note);
        const double heard = HeldToneAt(run.sound, after, note);
        ASSERT_GT(heard, 0) << "not heard after " << after << " s of the recording";
        after = heard + 0.1;
    }
    EXPECT_TRUE(MatchesReference(shot, "ShippedGameRun/complete-Starlight-ES20.png", 8, 0.002));
}
} // namespace
