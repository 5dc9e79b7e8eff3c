// The shipped game played whole by a replay, as a player would: start-up, the menu, the default
// built-in table started from the bar, each ball launched by the plunger zone, the flipper zones and
// a shake of the device during play, three balls lost, the game-over box, quit. And the play level's
// playfield picture built from the part masks on both GL devices.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/GameServerRun.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ServerTones.h"
#include "Tests/EndToEnd/ScreenshotReading.h"

namespace
{
using namespace E2E;

// The bar's play button, then, from when the table runs, rounds of: the plunger zone held 2.5 s and
// released, a tap of the left and of the right flipper zone. One shake of the device early in the
// first ball; two pictures of play; a quit long after any game has ended (the probe quits 30 frames
// into the game-over box). The game plays in the smallest drawable: its pictures are compared only
// with the other run's, and the driver draws every frame cheaper there.
std::string WholeGameReplay(const std::string& run)
{
    const Replay::GamePoints& on = Replay::kPlayGame;
    std::vector<std::pair<double, std::string>> events = {
        {3, "touch began 0 " + on.PlayButton()}, {3.1, "touch ended 0 " + on.PlayButton()},
        {16.5, "screenshot " + run + "/launched.png"}, {20, "screenshot " + run + "/playing.png"},
        {18, "accel 0 -1 -0.2"}, {18.05, "accel 2.2 0.6 -1"}, {18.1, "accel -2.2 -0.6 -1"}, {18.15, "accel 0 -1 -0.2"},
        {320, "quit"}};
    for (int round = 0; round < 40; ++round)
    {
        const double at = 14 + round * 7.0;
        events.insert(events.end(), {{at, "touch began 1 " + on.Plunger()}, {at + 2.5, "touch ended 1 " + on.Plunger()},
                                     {at + 4, "touch began 2 " + on.LeftFlipper()}, {at + 4.4, "touch ended 2 " + on.LeftFlipper()},
                                     {at + 5.2, "touch began 3 " + on.RightFlipper()}, {at + 5.6, "touch ended 3 " + on.RightFlipper()}});
    }
    // A replay runs forward in time.
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::ostringstream replay;
    for (const auto& [at, what] : events)
        replay << at << " " << what << "\n";
    return replay.str();
}

std::vector<long long> Numbers(const std::vector<std::string>& lines, const std::string& after)
{
    std::vector<long long> numbers;
    for (const std::string& line : lines)
    {
        const size_t at = line.find(after);
        numbers.push_back(at == std::string::npos ? -1 : std::atoll(line.c_str() + at + after.size()));
    }
    return numbers;
}

TEST(WholeGameRun, AReplayPlaysAGameToGameOverAndTheQuitStoresItsScore)
{
    const std::string root = Scratch("whole-game");
    // Online, so the music (three tone tracks) comes from the server and plays through the game:
    // its downloads finish whenever the network answers, which must not reach the game's random
    // draws or physics.
    ServerUnderTest server(root + "/server", AddTracks);
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kPlayLevel, "WholeGameProbe"}});
    PlayerRun runs[2];
    for (int i = 0; i < 2; ++i)
    {
        const std::string run = root + "/run" + std::to_string(i);
        std::filesystem::create_directories(run + "/home");
        WriteFile(run + "/replay.txt", WholeGameReplay(run));
        std::vector<std::pair<std::string, std::string>> env = GameEnvironment(server, run);
        env.push_back({"ALSOFT_DRIVERS", "null"});
        runs[i] = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "3",
                                  "--size", Replay::kPlayGame.Size(), "--ca-file", server.certificates.caFile},
                            nullptr, env, std::chrono::seconds(400));
        ASSERT_EQ(runs[i].status, 0) << runs[i].err << runs[i].out;
        // The server's tracks were fetched into the run's music cache.
        for (const Track& track : kTracks)
            EXPECT_TRUE(std::filesystem::exists(GameDataFolder(run) + "/" + std::string(ContentNames::MusicFolder) + "/" + track.name +
                                                std::string(ContentNames::ServerMusicTrackExtension)))
                << track.name;
    }
    const std::string& out = runs[0].out;
    EXPECT_FALSE(LinesWith(out, "Table builder: reading layout Classic").empty()) << out;

    // Three balls, each brought in and sent from the lane (z -17.6) to the top of the table by the
    // plunger zone; a ball that rolls back into the lane is sent up again, so there may be more
    // launches than balls, each of them full.
    EXPECT_EQ(LinesWith(out, "whole-game ball "),
              (std::vector<std::string>{"whole-game ball 1 left 3", "whole-game ball 2 left 2", "whole-game ball 3 left 1"}))
        << out;
    const std::vector<std::string> launches = LinesWith(out, "whole-game launch ");
    EXPECT_GE(launches.size(), 3u) << out;
    for (const std::string& launch : launches)
        EXPECT_GT(std::atof(launch.substr(launch.rfind(' ') + 1).c_str()), 15.0) << launch;
    EXPECT_EQ(LinesWith(out, "whole-game nudge "), std::vector<std::string>{"whole-game nudge 1"}) << out;

    // The game ended with points, both flipper zones having been held.
    const std::vector<std::string> over = LinesWith(out, "whole-game over score ");
    ASSERT_EQ(over.size(), 1u) << out;
    const long long score = Numbers(over, "score ")[0];
    EXPECT_GT(score, 0) << over[0];
    EXPECT_GT(Numbers(over, "left-flipper ")[0], 0) << over[0];
    EXPECT_GT(Numbers(over, "right-flipper ")[0], 0) << over[0];

    // The quit stored it as the table's best.
    const std::string preferences = ReadWhole(root + "/run0/config/QuarnPlayer/preferences");
    const std::string best = "s\tTableScores\t\\nClassic\\t" + std::to_string(score) + "\n";
    EXPECT_NE(preferences.find(best), std::string::npos) << best << " in\n" << preferences;

    // The same replay plays the same game.
    EXPECT_EQ(LinesWith(runs[1].out, "whole-game "), LinesWith(out, "whole-game "));
    EXPECT_EQ(ReadWhole(root + "/run1/config/QuarnPlayer/preferences"), preferences);
    for (const char* shot : {"launched.png", "playing.png"})
    {
        Picture picture;
        ASSERT_TRUE(ReadPNG(root + "/run0/" + shot, picture)) << shot;
        EXPECT_TRUE(ReadWhole(root + "/run0/" + shot) == ReadWhole(root + "/run1/" + shot)) << shot << " differs";
    }
}

class PlayfieldTextureGL : public testing::TestWithParam<bool>
{
};

// PlayfieldProbe builds the surface's picture from a ramp and masks of its own once the table is
// ready, on the device's real textures.
TEST_P(PlayfieldTextureGL, TheBuiltPictureKeepsTheSourceAndCutsOnlyUnderClearMasks)
{
    const RealDrawing drawing;  // the probe's playfield.png is read
    const bool gles1 = GetParam();
    const std::string root = Scratch(gles1 ? "playfield-texture-es1" : "playfield-texture-es2");
    const std::string data = MakeGameBundle(root, {{kMenuLevel, "MenuToPlayProbe"}, {kPlayLevel, "PlayfieldProbe"}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", "200 quit\n");
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "3",
                                     "--size", "1024x768"};
    if (gles1)
        args.push_back("--gles1");
    const PlayerRun played = RunPlayer(run, args, nullptr, {{"HOME", run + "/home"}, {"ALSOFT_DRIVERS", "null"}},
                                       std::chrono::seconds(240));
    ASSERT_EQ(played.status, 0) << played.err << played.out;
    const std::string& out = played.out;
    // The table's template picture shows; nothing shows after a clear and a request without a source.
    EXPECT_EQ(LinesWith(out, "playfield start "), std::vector<std::string>{"playfield start shown True"}) << out;
    // The level builds nothing more from its template: once the picture shows, the template is unloaded.
    EXPECT_EQ(LinesWith(out, "playfield template "), std::vector<std::string>{"playfield template kept False"}) << out;
    EXPECT_EQ(LinesWith(out, "playfield no-source "),
              std::vector<std::string>{"playfield no-source shown False ready False"}) << out;
    // The ready flag is set by the request and stays set until the picture shows, at 512 x 1024. The
    // picture shown is the one handed out before its upload, and its pixels are gone once uploaded:
    // the device's copy is the only one.
    for (const char* step : {"empty", "masks"})
        EXPECT_EQ(LinesWith(out, std::string("playfield ") + step + " requested"),
                  std::vector<std::string>{std::string("playfield ") + step +
                                           " requested True held True shown True ready False size 512x1024"
                                           " handed True readable False"})
            << out;
    // A new picture replaces the one shown before: that one is not kept beside it.
    EXPECT_EQ(LinesWith(out, "playfield replaced "), std::vector<std::string>{"playfield replaced alive False"})
        << out;
    // An empty grid leaves the picture as the source, rescaled.
    const std::vector<std::string> empty = LinesWith(out, "playfield empty difference ");
    ASSERT_EQ(empty.size(), 1u) << out;
    EXPECT_LT(std::atof(empty[0].substr(empty[0].rfind(' ') + 1).c_str()), 0.03) << empty[0];
    // An opaque mask keeps its cell, a clear one cuts it, a free cell is untouched.
    const std::vector<std::string> masks = LinesWith(out, "playfield masks kept ");
    ASSERT_EQ(masks.size(), 1u) << out;
    std::istringstream in(masks[0].substr(masks[0].find("kept")));
    std::string word;
    float kept = -1, cleared = -1, free = -1;
    in >> word >> kept >> word >> cleared >> word >> free;
    EXPECT_GT(kept, 0.95f) << masks[0];
    EXPECT_LT(cleared, 0.05f) << masks[0];
    EXPECT_GT(free, 0.95f) << masks[0];

    // What the screen shows: the masks' build on the surface, cell for cell, through the surface's
    // own renderer and lit material. Cell (column, row) of the 12 x 24 grid lies where the grid
    // puts it, at x = -11 + 2 column, z = -23 + 2 row on the 24 x 48 surface, which the probe's
    // camera shows at 16 pixels a unit about the screen's centre. Each cell shows only
    // its own colour, all cells of a colour equally lit; the cells checked are those the HUD leaves
    // uncovered. A picture built but not drawn, drawn shifted or flipped, fails here.
    EXPECT_EQ(LinesWith(out, "playfield screenshot "), std::vector<std::string>{"playfield screenshot playfield.png"}) << out;
    Picture screen;
    ASSERT_TRUE(ReadPNG(FindFile(run, "playfield.png"), screen)) << "no playfield.png under " << run;
    ASSERT_EQ(screen.width, 1024);
    ASSERT_EQ(screen.height, 768);
    int level[3] = {-1, -1, -1};
    int wrong = 0;
    std::ostringstream first;
    for (int row = 12; row <= 20; ++row)
        for (int column = 0; column <= 10; ++column)
        {
            const float x = -11.0f + 2 * column, z = -23.0f + 2 * row;
            const uint8_t* pixel = screen.At(int(512 + 16 * x), int(384 - 16 * z));
            const int own = (column + row) % 3;
            if (level[own] < 0)
                level[own] = pixel[own];
            bool right = pixel[own] > 30 && std::abs(pixel[own] - level[own]) <= 3;
            for (int channel = 0; channel < 3; ++channel)
                right &= channel == own || pixel[channel] <= 6;
            if (!right && wrong++ == 0)
                first << "cell " << column << "," << row << " shows " << int(pixel[0]) << " " << int(pixel[1]) << " "
                      << int(pixel[2]) << ", its colour is channel " << own;
        }
    EXPECT_EQ(wrong, 0) << first.str();
}

INSTANTIATE_TEST_SUITE_P(Devices, PlayfieldTextureGL, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "GLES11" : "GLES20"; });
} // namespace
