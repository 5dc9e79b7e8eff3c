// The play rules a person meets within minutes, on the shipped game under replays: nudges in the gap
// after a drain, a multi-ball whose first ball drains before the other, the real ball on the raised
// tracks of the built-in tables, and test play in the editor. The probes watch; where a replay alone
// would need luck (a ball in the drain or in the multi-ball hole at a given moment, a ball on a
// track) they move the real ball, and they add nothing to the table.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "Kits/Host/HostUserDefaults.h"
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"

namespace
{
using namespace E2E;

constexpr int kPlayRuleLevel = 2;
// The bar's play button starts the selected table. These runs compare no picture: they play in the
// smallest drawable, where the driver draws every frame cheaper.
const std::string kPlayRuleStart = Replay::Tap(3, Replay::kPlayGame.PlayButton(), 0);

// Replay lines at frame numbers (the fixed clock runs 30 frames a second), so that events a few
// frames apart land where they are meant to.
struct PlayRuleReplay
{
    std::ostringstream text;

    PlayRuleReplay& At(int frame, const std::string& event)
    {
        // Half a frame early: frame n starts at n/30 s and takes what is due by then.
        text << std::fixed << std::setprecision(4) << (frame - 0.5) / 30 << " " << event << "\n";
        return *this;
    }
    // A key held for one frame.
    PlayRuleReplay& Key(int frame, const std::string& name) { return At(frame, "key down " + name).At(frame + 1, "key up " + name); }
};

// The given lines of the run's console that start with `marker`, the marker taken off.
std::vector<std::string> PlayRuleLines(const std::string& out, const std::string& marker)
{
    std::vector<std::string> lines;
    for (const std::string& line : LinesWith(out, marker))
        lines.push_back(line.substr(line.find(marker) + marker.size()));
    return lines;
}

std::string PlayRuleJoined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// The number after `word` in a line of words, NaN without one.
double PlayRuleAfter(const std::string& line, const std::string& word)
{
    std::istringstream in(line);
    std::string token;
    while (in >> token)
        if (token == word && in >> token)
            return std::atof(token.c_str());
    return std::nan("");
}

// A built bundle with `probe` in the play level, played from the menu with `table` (a built-in one)
// selected as a restored session would have it.
PlayerRun PlayRuleTable(const std::string& root, const std::string& probe, const std::string& table, const std::string& replay)
{
    const std::string data = MakeGameBundle(root, {{kPlayRuleLevel, probe}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(run + "/home");
    HostUserDefaults preferences(run + "/config/QuarnPlayer/preferences");
    preferences.SetString("TableName", table);
    preferences.SetInt("TableSource", 0);
    EXPECT_TRUE(preferences.Synchronize());
    WriteFile(run + "/replay.txt", kPlayRuleStart + replay);
    return RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "5", "--size", Replay::kPlayGame.Size()},
                     nullptr, {{"HOME", run + "/home"}, {"ALSOFT_DRIVERS", "null"}}, std::chrono::seconds(240));
}

std::vector<std::string> PlayRuleOnly(const std::vector<std::string>& lines, const std::string& start)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0)
            kept.push_back(line);
    return kept;
}
} // namespace

// Three nudges with the first ball in the lane, the ball drained (key K), and three more close behind
// in the 2 s before the next ball: the sixth tilts the table while no ball is in play. The tilt
// counts, but it takes no ball: the drained one stays in the drain and the next one stays in the
// lane, before and after the tilt has passed, and nothing scores.
TEST(GameInHandRun, NudgesAfterADrainLeaveTheBallsAndTheScoreAlone)
{
    PlayRuleReplay replay;
    const int drain = 500;
    replay.Key(drain - 20, "N").Key(drain - 15, "N").Key(drain - 10, "N").Key(drain, "K");
    replay.Key(drain + 2, "N").Key(drain + 6, "N").Key(drain + 10, "N");
    replay.Key(drain + 30, "L").Key(drain + 150, "L").At(drain + 160, "quit");
    const PlayerRun played = PlayRuleTable(Scratch("game-in-hand-tilt"), "PlayRuleProbe", "Classic", replay.text.str());
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    const std::vector<std::string> lines = PlayRuleLines(played.out, "play-rule ");
    const std::string all = PlayRuleJoined(lines);

    EXPECT_EQ(PlayRuleOnly(lines, "left "), (std::vector<std::string>{"left 3", "left 2"})) << all;
    EXPECT_EQ(PlayRuleOnly(lines, "score "), std::vector<std::string>{"score 0"}) << all;
    // The tilt came in the gap: after the drain counted, before the next ball.
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    ASSERT_LT(at("tilted True"), lines.size()) << all;
    EXPECT_LT(at("left 2"), at("tilted True")) << all;
    EXPECT_LT(at("tilted True"), at("followed 2")) << all;
    EXPECT_LT(at("tilted True"), at("tilted False")) << all;

    const std::vector<std::string> looks = PlayRuleOnly(lines, "look ");
    const std::vector<std::string> first = PlayRuleOnly(lines, "first ");
    ASSERT_EQ(looks.size(), 2u) << all;
    ASSERT_EQ(first.size(), 2u) << all;
    for (size_t i = 0; i < looks.size(); ++i)
    {
        SCOPED_TRACE(looks[i]);
        EXPECT_EQ(looks[i].rfind("look followed 2 on-table True ", 0), 0u);
        EXPECT_GT(PlayRuleAfter(looks[i], "x"), 10.0) << "the next ball left the lane";
        EXPECT_GT(PlayRuleAfter(looks[i], "z"), -19.0) << "the next ball left the lane";
        EXPECT_EQ(first[i].rfind("first on-table False ", 0), 0u) << first[i];
        EXPECT_LT(PlayRuleAfter(first[i], "z"), -20.0) << "the drained ball came back: " << first[i];
    }
}

// Skyway's multi-ball: the first ball dropped into the multi-ball hole (key J) releases the hole's
// spare; the first ball is drained as soon as both are out (key K). The followed ball and the camera
// go over to the spare, which rolls down the table with the table's slope like any ball and is the
// one whose loss costs a ball.
TEST(GameInHandRun, AMultiBallWhoseFirstBallDrainsHandsTheCameraOver)
{
    PlayRuleReplay replay;
    replay.Key(480, "J").Key(575, "K");
    for (int frame = 580; frame < 700; frame += 20)
        replay.Key(frame, "L");
    replay.At(710, "quit");
    const PlayerRun played = PlayRuleTable(Scratch("game-in-hand-multiball"), "PlayRuleProbe", "Skyway", replay.text.str());
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    const std::vector<std::string> lines = PlayRuleLines(played.out, "play-rule ");
    const std::string all = PlayRuleJoined(lines);
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };

    ASSERT_LT(at("phase 2"), lines.size()) << "no multi-ball\n" << all;
    // The drain of the first ball hands over at once and costs no ball: one ball is left on the table.
    ASSERT_LT(at("followed 2"), lines.size()) << all;
    EXPECT_LT(at("phase 2"), at("followed 2")) << all;
    ASSERT_LT(at("followed 2") + 1, lines.size()) << all;
    EXPECT_EQ(lines[at("followed 2") + 1], "phase 1") << all;
    EXPECT_EQ(PlayRuleOnly(lines, "left ").front(), "left 3") << all;
    // The spare comes out of its hole and rolls down to the drain as any ball does.
    ASSERT_LT(at("left 2"), lines.size()) << "the spare never drained\n" << all;
    EXPECT_LT(at("followed 2"), at("left 2")) << all;

    // While the spare is on the table the camera follows it: no wide view is left up, and the
    // pivot stands on the spare's side of the table (the drained ball lies below the drain line).
    int followedLooks = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].rfind("look followed 2 on-table True ", 0) != 0)
            continue;
        SCOPED_TRACE(lines[i]);
        ++followedLooks;
        EXPECT_EQ(PlayRuleAfter(lines[i], "mode"), 0.0) << "the camera is not following";
        const double z = PlayRuleAfter(lines[i], "z"), pivot = PlayRuleAfter(lines[i], "pivot-z");
        if (std::abs(z) > 2)
            EXPECT_EQ(z > 0, pivot > 0) << "the camera looks away from the ball in play";
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1].rfind("first on-table False ", 0), 0u) << lines[i + 1];
    }
    EXPECT_GE(followedLooks, 3) << all;
}

// Every built-in table with a raised track: the real ball put into each raised track rides it to
// its far end at the track's height; it is never pulled down to the playfield on the way.
TEST(GameInHandRun, TheRealBallRidesEveryRaisedTrackOfTheBuiltinTables)
{
    std::ifstream in(BundleTools::DefaultContentFolder() + "/Layouts/BuiltinLayouts.json");
    const Json layouts = Json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    std::map<std::string, int> raisedTracks;
    for (const Json& object : layouts["objects"])
    {
        if (!object.contains("params") || !object["params"].contains("parts"))
            continue;
        for (const Json& part : object["params"]["parts"])
        {
            // A track's suffix: "|x|y|z|kind|variant|level".
            const std::string suffix = part.value("suffix", std::string());
            if (part.value("kind", std::string()) == "Track" && std::atoi(suffix.substr(suffix.rfind('|') + 1).c_str()) > 0)
                ++raisedTracks[object["params"]["name"].get<std::string>()];
        }
    }
    ASSERT_FALSE(raisedTracks.empty()) << "no built-in table has a raised track";
    const std::string root = Scratch("game-in-hand-tracks");
    for (const auto& [table, count] : raisedTracks)
    {
        SCOPED_TRACE(table);
        const PlayerRun played = PlayRuleTable(root + "/" + table, "TrackHoverProbe", table, "40 quit\n");
        ASSERT_EQ(played.status, 0) << played.out << played.err;
        const std::vector<std::string> lines = PlayRuleLines(played.out, "track-hover ");
        ASSERT_EQ(PlayRuleOnly(lines, "done "), std::vector<std::string>{"done " + std::to_string(count)}) << PlayRuleJoined(lines);
        for (const std::string& line : PlayRuleOnly(lines, "level "))
        {
            SCOPED_TRACE(line);
            // At 8 units a second the ball needs several frames to the far end; on the way its
            // centre stays over the track's floor, 2 units a level up.
            EXPECT_GE(PlayRuleAfter(line, "frames"), 5.0);
            EXPECT_GT(PlayRuleAfter(line, "lowest"), 2.0 * PlayRuleAfter(line, "level"));
        }
    }
}

// Test play from the editor's play button: the plunger zone held and let go launches the ball up
// the table as in play, and the camera, once its fly-in is done, follows the ball up.
TEST(GameInHandRun, TestPlayInTheEditorFollowsTheBallAndLaunchesItFromThePlungerZone)
{
    const std::string root = Scratch("game-in-hand-test-play");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "TestPlayProbe"}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(run + "/home");
    // The editor's play tool at 1024 x 768, then the plunger zone (the middle of the screen's
    // lower part) held 2.5 s.
    WriteFile(run + "/replay.txt", "3 touch began 0 914 713\n3.1 touch ended 0 914 713\n"
                                   "7.5 key down L\n7.6 key up L\n"
                                   "8 touch began 1 512 587\n10.5 touch ended 1 512 587\n"
                                   "11 key down L\n11.1 key up L\n12 key down L\n12.1 key up L\n13 quit\n");
    const PlayerRun played = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "5",
                                             "--size", "1024x768"},
                                       nullptr, {{"HOME", run + "/home"}, {"ALSOFT_DRIVERS", "null"}}, std::chrono::seconds(240));
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    const std::vector<std::string> lines = PlayRuleLines(played.out, "test-play ");
    const std::string all = PlayRuleJoined(lines);
    ASSERT_FALSE(lines.empty()) << played.out;
    EXPECT_EQ(lines[0], "on") << all;
    const std::vector<std::string> launches = PlayRuleOnly(lines, "launch ");
    ASSERT_EQ(launches.size(), 1u) << all;
    EXPECT_GT(PlayRuleAfter(launches[0], "top"), 15.0) << all;

    const std::vector<std::string> looks = PlayRuleOnly(lines, "look ");
    ASSERT_EQ(looks.size(), 3u) << all;
    // Before the launch the ball waits in the lane; after it, ball and view go up the table.
    EXPECT_LT(PlayRuleAfter(looks[0], "ball-z"), -17.0) << all;
    EXPECT_GT(PlayRuleAfter(looks[1], "ball-z"), PlayRuleAfter(looks[0], "ball-z")) << all;
    EXPECT_GT(PlayRuleAfter(looks[2], "ball-z"), PlayRuleAfter(looks[1], "ball-z")) << all;
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(looks[i].rfind("look view-ready True ", 0), 0u) << all;
    EXPECT_GT(PlayRuleAfter(looks[2], "pivot-z"), PlayRuleAfter(looks[1], "pivot-z") + 1) << all;
    EXPECT_GT(PlayRuleAfter(looks[2], "camera-z"), PlayRuleAfter(looks[1], "camera-z") + 1) << all;
}
