// The built-in tables in the real player: every one builds in the play level without the builder's
// message, together they place every part model of the catalog, one holds the ten light targets the
// goal counts, and a replayed game on the default table plays the same way every time.
#include <algorithm>
#include <set>

#include "ContentNames.h"
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"

namespace
{
using namespace E2E;

constexpr int kTablesPlayLevel = 2;

std::vector<std::string> LineWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

TEST(BuiltinTablesRun, EveryBuiltinTableBuildsAndTogetherTheyPlaceEveryModel)
{
    const std::string root = Scratch("builtin-tables");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "BuiltinTablesProbe"}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", "600 quit\n");
    // No picture is compared: the game plays in the smallest drawable, where the driver draws it cheaper.
    const PlayerRun result = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "1",
                                             "--size", Replay::kPlayGame.Size()},
                                       nullptr, {{"HOME", run + "/home"}}, std::chrono::seconds(400));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::vector<std::string> done = LinesWith(result.out, "builtin-tables done ");
    ASSERT_EQ(done.size(), 1u) << result.out;

    std::set<int> models;
    // The goal counts ten light targets, so one table needs ten for its milestones to be reachable.
    size_t mostLightTargets = 0;
    const std::string lightTarget = "LightTarget" + std::string(ContentNames::PartFieldSeparator);
    const std::vector<std::string> tables = LinesWith(result.out, "builtin-tables ");
    for (const std::string& line : tables)
    {
        const std::vector<std::string> w = LineWords(line.substr(line.find("builtin-tables ")));
        if (w.size() < 2 || w[1] == "done")
            continue;
        SCOPED_TRACE(line);
        ASSERT_GE(w.size(), 9u);
        EXPECT_EQ(w[3], "False") << "the builder showed its message";
        EXPECT_EQ(w[5], "True") << "the table never became ready";
        EXPECT_EQ(w[7], "True") << "no ball";
        EXPECT_GT(w.size(), 9u) << "no parts";
        size_t lightTargets = 0;
        for (size_t i = 9; i < w.size(); ++i)
        {
            lightTargets += w[i].rfind(lightTarget, 0) == 0;
            // kind~model~group, then variant fields
            const size_t first = w[i].find(ContentNames::PartFieldSeparator[0]);
            if (first != std::string::npos)
                models.insert(std::atoi(w[i].c_str() + first + 1));
        }
        mostLightTargets = std::max(mostLightTargets, lightTargets);
    }
    EXPECT_GE(mostLightTargets, 10u) << "no built-in table has the ten light targets the goal counts";
    EXPECT_EQ(tables.size(), size_t(std::atoi(done[0].c_str() + done[0].rfind(' ') + 1)) + 1);
    const std::string catalog(ContentNames::PartModelList);
    const size_t modelCount = size_t(std::count(catalog.begin(), catalog.end(), ContentNames::PartModelListSeparator[0]) + 1);
    for (size_t model = 0; model < modelCount; ++model)
        EXPECT_TRUE(models.count(int(model))) << "no built-in table places model " << model << " of " << catalog;
}

// The default table played by keys alone: the plunger launches every ball and the flippers beat in
// a fixed rhythm until the third ball drains. Two runs of the same replay play the same game, in the
// smallest drawable (no picture is compared).
TEST(BuiltinTablesRun, TheSameReplayPlaysTheSameGame)
{
    const std::string root = Scratch("builtin-replay");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "GameOverProbe"}, {kTablesPlayLevel, "BallWatchProbe"}});
    std::string replay = Replay::Tap(3, Replay::kPlayGame.PlayButton(), 0);
    for (int i = 0; i < 40; ++i)
    {
        const double at = 6 + 4.0 * i;
        replay += std::to_string(at) + " key down Down\n" + std::to_string(at + 0.6) + " key up Down\n";
        for (const char* side : {"Left Shift", "Right Shift"})
        {
            const double beat = at + (side[0] == 'L' ? 1.0 : 2.6);
            replay += std::to_string(beat) + " key down " + side + "\n" + std::to_string(beat + 0.3) + " key up " + side + "\n";
        }
    }
    replay += "170 quit\n";
    std::vector<std::string> watched[2];
    std::string over[2];
    for (int i = 0; i < 2; ++i)
    {
        const std::string run = root + "/run" + std::to_string(i);
        std::filesystem::create_directories(run + "/home");
        WriteFile(run + "/replay.txt", replay);
        const PlayerRun result = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "3",
                                                 "--size", Replay::kPlayGame.Size()},
                                           nullptr, {{"HOME", run + "/home"}}, std::chrono::seconds(300));
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        watched[i] = LinesWith(result.out, "ball-watch ");
        WriteFile(run + "/out.txt", result.out);
        const std::vector<std::string> lines = LinesWith(result.out, "game-over ball ");
        ASSERT_EQ(lines.size(), 1u) << result.out;
        over[i] = lines[0];
    }
    EXPECT_EQ(over[0], over[1]);
    ASSERT_FALSE(watched[0].empty());
    for (size_t f = 0; f < std::min(watched[0].size(), watched[1].size()); ++f)
        ASSERT_EQ(watched[0][f], watched[1][f]) << "the runs part at frame " << f;
    EXPECT_EQ(watched[0].size(), watched[1].size());
}
} // namespace
