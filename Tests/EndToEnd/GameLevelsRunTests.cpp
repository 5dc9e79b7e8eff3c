// The shipped game walked through its five levels by the options bar on both GL devices: offline,
// fresh preferences, fixed clock, 1024 x 768. Every level starts without an error entry and the
// first frames of each match reviewed references.
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"

namespace
{
using namespace E2E;

// The bar's buttons along the top at 1024 x 768: four 160-wide buttons centred on the screen.
const char* const kTableButton = "272 30";
const char* const kMenuButton = "432 30";
const char* const kEditorButton = "592 30";
const char* const kAboutButton = "752 30";

class GameLevelsRun : public testing::TestWithParam<bool>
{
};

TEST_P(GameLevelsRun, TheBarWalksEveryLevelWithoutAnErrorAndEachFirstFrameMatches)
{
    const bool gles1 = GetParam();
    const std::string device = gles1 ? "ES11" : "ES20";
    const std::string root = Scratch("game-levels-run-" + device);
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "LevelsRunProbe"}});

    // Each picture is taken a moment after its level was asked for, before anything there depends
    // on more than the fixed clock. The start-up level holds for a tenth of a second of game time,
    // so the first frame the replay sees still shows it.
    const std::string run = root + "/run";
    WriteFile(run + "/replay.txt", Replay::Shot(0.0, run + "/startup.png") + Replay::Shot(2.0, run + "/menu.png") + Replay::Tap(2.5, kTableButton) +
                                       Replay::Shot(4.0, run + "/play.png") + Replay::Tap(4.5, kEditorButton) +
                                       Replay::Shot(6.0, run + "/editor.png") + Replay::Tap(6.5, kAboutButton) +
                                       Replay::Shot(8.0, run + "/about.png") + Replay::Tap(8.5, kMenuButton) + "10 quit\n");
    const std::vector<std::pair<std::string, std::string>> env = {{"HOME", run + "/home"}};
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "5",
                                     "--size", "1024x768"};
    if (gles1)
        args.push_back("--gles1");
    const PlayerRun played = RunPlayer(run, args, nullptr, env, std::chrono::seconds(240));
    ASSERT_EQ(played.status, 0) << played.err;

    EXPECT_EQ(LinesWith(played.out, "levels-run loaded "),
              (std::vector<std::string>{"levels-run loaded Startup", "levels-run loaded Menu", "levels-run loaded Table",
                                        "levels-run loaded Editor", "levels-run loaded About", "levels-run loaded Menu"}))
        << played.out;
    EXPECT_EQ(LinesWith(played.out, "levels-run error "), std::vector<std::string>{}) << played.out;
    EXPECT_EQ(played.out.find("Exception"), std::string::npos) << played.out;

    for (const char* picture : {"startup", "menu", "play", "editor", "about"})
    {
        SCOPED_TRACE(picture);
        EXPECT_TRUE(MatchesReference(run + "/" + picture + ".png", "GameLevelsRun/" + std::string(picture) + "-" + device + ".png",
                                     8, 0.002));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, GameLevelsRun, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "GLES11" : "GLES20"; });
}
