// The play level end to end on the shipped game: the menu's default selection (a built-in table)
// is started through the bar's play button, and the table is built from its layout file.
#include "Tests/EndToEnd/GameBundle.h"

namespace
{
using namespace E2E;

std::string LineWith(const std::string& out, const std::string& marker)
{
    const std::vector<std::string> lines = LinesWith(out, marker);
    return lines.empty() ? std::string() : lines[0];
}

TEST(PlayTableRun, TheDefaultBuiltinTableIsBuiltFromItsLayout)
{
    const std::string root = Scratch("play-table-default");
    const std::string data = MakeGameBundle(root, {{2, "PlayTableProbe"}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(run + "/home");
    // The bar's play button (top left of the 1024 x 768 screen) starts the selected table.
    WriteFile(run + "/replay.txt", "3 touch began 0 272 30\n3.1 touch ended 0 272 30\n120 quit\n");
    const PlayerRun result = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "1",
                                             "--size", "1024x768"},
                                       nullptr, {{"HOME", run + "/home"}}, std::chrono::seconds(240));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // The start-up level installed the built-in layouts; the menu's default is one of them.
    EXPECT_TRUE(std::filesystem::exists(run + "/home/Tables/Builtin/Classic.layt"));
    EXPECT_TRUE(std::filesystem::exists(run + "/home/Tables/Builtin/Crossfire.layt"));
    EXPECT_NE(LineWith(result.out, "play-table source 0 name Classic").find("Classic"), std::string::npos) << result.out;
    EXPECT_EQ(LineWith(result.out, "Table builder: reading layout "), "Table builder: reading layout Classic");
    EXPECT_EQ(LineWith(result.out, "Table builder: parts placed "), "Table builder: parts placed 12");

    // Parts carry their entries' names: kind, model number from the catalog, serial.
    const std::string parts = LineWith(result.out, "play-table parts ");
    for (const char* name : {"Wall~0~1", "WallLong~1~2", "WallLong~1~3", "Bumper~2~4", "Bumper~2~6", "Slingshot~3~7",
                             "ScoreLane~4~9", "ScoreLane~4~12"})
        EXPECT_NE(parts.find(std::string(" ") + name), std::string::npos) << name << " in " << parts;
    // The grid (288 cells) and the base make the surface; the three walls' bodies the bodies; no fills.
    EXPECT_EQ(LineWith(result.out, "play-table combined Combined Surface"), "play-table combined Combined Surface 6936");
    EXPECT_EQ(LineWith(result.out, "play-table combined Combined Bodies"), "play-table combined Combined Bodies 72");
    EXPECT_EQ(LineWith(result.out, "play-table combined Combined Fills"), "play-table combined Combined Fills 0");
    const std::string ball = LineWith(result.out, "play-table ball ");
    EXPECT_EQ(ball.rfind("play-table ball Ball(Clone) True at", 0), 0u) << ball;
    // The order of a build: parts, combining, the ball, and readiness 2 s after the ball.
    const std::vector<std::string> steps = LinesWith(result.out, "Table builder: ");
    std::vector<std::string> order;
    for (const std::string& line : steps)
        for (const char* step : {"parts placed", "meshes combined", "ball at (11.0, 0.0, -17.6)", "table ready"})
            if (line.find(step) != std::string::npos)
                order.push_back(step);
    EXPECT_EQ(order, (std::vector<std::string>{"parts placed", "meshes combined", "ball at (11.0, 0.0, -17.6)", "table ready"}));
}
} // namespace
