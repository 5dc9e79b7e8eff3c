// The play level end to end on the shipped game: the menu's default selection (a built-in table)
// is started through the bar's play button, and the table is built from its layout file.
#include "Kits/Host/HostUserDefaults.h"
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/GameServer/GameServerProcess.h"
#include "Tests/Support/GameServerFixture.h"
#include "Tools/LayoutFile/LayoutFile.h"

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
    const RealDrawing drawing;  // the probe's help.png is read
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
    EXPECT_TRUE(std::filesystem::exists(GameDataFolder(run) + "/Tables/Builtin/Classic.layt"));
    EXPECT_TRUE(std::filesystem::exists(GameDataFolder(run) + "/Tables/Builtin/Crossfire.layt"));
    EXPECT_NE(LineWith(result.out, "play-table source 0 name Classic").find("Classic"), std::string::npos) << result.out;
    EXPECT_EQ(LineWith(result.out, "Table builder: reading layout "), "Table builder: reading layout Classic");
    EXPECT_EQ(LineWith(result.out, "Table builder: parts placed "), "Table builder: parts placed 15");

    // Parts carry their entries' names: kind, model number from the catalog, serial.
    const std::string parts = LineWith(result.out, "play-table parts ");
    for (const char* name : {"Wall~0~1", "WallLong~1~2", "Wall~0~3", "Bumper~2~4", "Bumper~2~6", "Slingshot~3~7",
                             "ScoreLane~4~9", "ScoreLane~4~12"})
        EXPECT_NE(parts.find(std::string(" ") + name), std::string::npos) << name << " in " << parts;
    // The grid (288 cells of 24 vertices, less the three the bumpers and the two the light targets
    // hide) and the base make the surface; the three walls' bodies the bodies; no fills.
    EXPECT_EQ(LineWith(result.out, "play-table combined Combined Surface"), "play-table combined Combined Surface 6816");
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

    // A first start shows the help over the table being built: the HUD's help picture, whose
    // plunger arrow is the only peach colour on the screen.
    EXPECT_EQ(LineWith(result.out, "play-table help "), "play-table help HelpPicture showHelp True viewReady False");
    Picture help;
    ASSERT_TRUE(ReadPNG(FindFile(run, "help.png"), help)) << "no help.png under " << run;
    int peach = 0;
    for (int y = 0; y < help.height; ++y)
        for (int x = 0; x < help.width; ++x)
            peach += Near(help.At(x, y), 255, 217, 153, 14);
    EXPECT_GT(peach, 1000) << "the help picture is not on the screen";
}
// The player's own file of a built-in name is kept by the start-up install, so these runs start the
// default table on the layouts written here.
TEST(PlayTableRun, ABrokenLayoutLeavesForTheMenuAndAMissingModelShowsTheMessage)
{
    const std::string root = Scratch("play-table-broken");
    const std::string data = MakeGameBundle(root, {{2, "PlayTableProbe"}, {kEveryLevel, "GameLinkProbe"}});
    struct Case
    {
        const char* name;
        const char* third;      // the third entry's part name
        float x;                // its x
        const char* expect;     // a line of the run
        int menuVisits;         // times the menu level started
    } cases[] = {
        // The touch lands below the builder's message window, where no second message box may
        // offer a way out: the window stays up and the menu is not visited again.
        {"model 99", "Bumper~99~3", 0, "play-table message parts 2 ball none ready False", 1},
        {"model not a number", "Bumper~x~3", 0, "Table builder: unreadable layout Classic", 2},
        {"no group", "Bumper~2", 0, "Table builder: unreadable layout Classic", 2},
        {"off the table", "Bumper~2~3", 1e9f, "Table builder: unreadable layout Classic", 2},
        {"track level 21", "Ramp~2~3|0|0|0|0|0|21", 0, "Table builder: unreadable layout Classic", 2},
    };
    for (const Case& c : cases)
    {
        const std::string run = root + "/" + std::to_string(&c - cases);
        std::filesystem::create_directories(GameDataFolder(run) + "/Tables/Builtin");
        LayoutFile::Layout layout;
        layout.layoutName = "Classic";
        for (const char* name : {"Wall~0~1", "Bumper~2~2", c.third, "Bumper~2~4"})
        {
            LayoutFile::LayoutEntry entry;
            entry.objectName = name;
            entry.position[0] = name == c.third ? c.x : 2;
            layout.entries.push_back(entry);
        }
        std::string error;
        ASSERT_TRUE(LayoutFile::WriteLayoutFile(GameDataFolder(run) + "/Tables/Builtin/Classic.layt", layout, error)) << error;
        WriteFile(run + "/replay.txt", "3 touch began 0 272 30\n3.1 touch ended 0 272 30\n"
                                       "5.5 touch began 0 450 476\n5.6 touch ended 0 450 476\n12 quit\n");
        const PlayerRun result = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "1",
                                                 "--size", "1024x768"},
                                           nullptr, {{"HOME", run + "/home"}}, std::chrono::seconds(240));
        ASSERT_EQ(result.status, 0) << c.name << result.out << result.err;
        EXPECT_FALSE(LinesWith(result.out, c.expect).empty()) << c.name << "\n" << result.out;
        EXPECT_EQ(LinesWith(result.out, "game-probe level Menu ").size(), size_t(c.menuVisits)) << c.name;
        EXPECT_TRUE(LinesWith(result.out, "Table builder: ball at").empty()) << c.name;
    }
}

// A shared table picked in an earlier session (the preferences) is fetched from the game server,
// built and stored with the downloaded layouts; the next session builds it from that copy with the
// server gone.
TEST(PlayTableRun, ASharedTableIsDownloadedOnceAndThenReadLocally)
{
    const std::string root = Scratch("play-table-shared");
    const std::string data = MakeGameBundle(root, {{2, "PlayTableProbe"}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(run + "/home");
    HostUserDefaults preferences(run + "/config/QuarnPlayer/preferences");
    preferences.SetString("TableName", "Alpha");
    preferences.SetInt("TableSource", 1);
    ASSERT_TRUE(preferences.Synchronize());
    WriteFile(run + "/replay.txt", "3 touch began 0 272 30\n3.1 touch ended 0 272 30\n30 quit\n");
    const std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "1",
                                           "--size", "1024x768"};
    const std::string server = root + "/server";
    std::filesystem::create_directories(server);
    TestSupport::TestCertificates certificates;
    ASSERT_TRUE(TestSupport::MakeTestCertificates(server, certificates));
    TestSupport::MakeSeedFolder(server + "/seed");
    WriteFile(server + "/request.key", "play-table-key\n");
    {
        TestSupport::GameServerProcess process(server, {"--data", server + "/data", "--listen", "127.0.0.1:0", "--tls-cert",
                                                        certificates.certificateFile, "--tls-key", certificates.keyFile,
                                                        "--key-file", server + "/request.key", "--import", server + "/seed"});
        ASSERT_NE(process.Port(), 0) << process.Output();
        std::vector<std::string> online = args;
        online.insert(online.end(), {"--ca-file", certificates.caFile});
        const PlayerRun first = RunPlayer(run, online, nullptr,
                                          {{"HOME", run + "/home"}, {"QUARN_GAME_SERVER", process.Url("/")},
                                           {"QUARN_GAME_KEY", "play-table-key"}},
                                          std::chrono::seconds(240));
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        EXPECT_FALSE(LineWith(first.out, "play-table source 1 name Alpha ").empty()) << first.out;
        EXPECT_EQ(LineWith(first.out, "Table builder: parts placed "), "Table builder: parts placed 2") << first.out;
        EXPECT_FALSE(LineWith(first.out, "play-table ball Ball(Clone) True").empty()) << first.out;
    }
    ASSERT_TRUE(std::filesystem::exists(GameDataFolder(run) + "/Tables/Downloaded/Alpha.layt"));
    const PlayerRun second = RunPlayer(run, args, nullptr, {{"HOME", run + "/home"}}, std::chrono::seconds(240));
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(LineWith(second.out, "Table builder: parts placed "), "Table builder: parts placed 2") << second.out;
    EXPECT_FALSE(LineWith(second.out, "play-table ball Ball(Clone) True").empty()) << second.out;
}

// ./play's local server is not empty: the content builder writes a seed (the built-in tables, shared
// tables, pictures and music) with the same bytes every time, and the game server imports it whole.
TEST(ServerSeedBuild, TheSeedHoldsTheBuiltinTablesAndTheServerImportsIt)
{
    const std::string root = Scratch("server-seed-build");
    const std::string bin = std::string(QUARN_BINARY_DIR) + "/bin/";
    std::string seeds[2];
    for (int i = 0; i < 2; ++i)
    {
        seeds[i] = root + "/seed" + std::to_string(i);
        const std::string command = bin + "bundlebuilder --server-seed " + seeds[i] + " " + BundleTools::DefaultContentFolder() +
                                    " " + root + "/Data > " + root + "/build.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadWhole(root + "/build.log");
    }
    for (const char* file : {"builtin/Classic.layt", "builtin/Crossfire.layt", "shared/Ring.layt", "shared/Lane_Gallery.layt",
                             "images/pv001.jpg", "images/tx002.jpg", "highest", "limits", "music/list", "music/BumperBounce.mod",
                             "music/NightLanes.mod", "music/MultiballRush.mod"})
    {
        const std::string first = ReadWhole(seeds[0] + "/" + file);
        EXPECT_FALSE(first.empty()) << file;
        EXPECT_TRUE(first == ReadWhole(seeds[1] + "/" + file)) << file << " differs between two builds";
    }
    EXPECT_EQ(ReadWhole(seeds[0] + "/highest"), "2\n");
    // Three tracks, so that offline play can keep three cached; each listed by the name the game
    // turns into its file name (name plus the track extension).
    const std::string list = ReadWhole(seeds[0] + "/music/list");
    size_t entries = 0;
    for (size_t at = 0; at <= list.size();)
    {
        const size_t end = std::min(list.find(ContentNames::ServerMusicEntrySeparator, at), list.size());
        const std::string entry = list.substr(at, end - at);
        const std::string name = entry.substr(0, entry.find(ContentNames::ServerMusicFieldSeparator));
        EXPECT_FALSE(ReadWhole(seeds[0] + "/music/" + name + std::string(ContentNames::ServerMusicTrackExtension)).empty())
            << "listed track without its file: " << entry;
        ++entries;
        at = end + ContentNames::ServerMusicEntrySeparator.size();
    }
    EXPECT_EQ(entries, 3u) << list;
    // The palette's size is the part catalog's; the skins are the levels' three (the editor offers
    // each, so the server takes a table saved with any).
    const std::string limits = ReadWhole(seeds[0] + "/limits");
    EXPECT_EQ(limits.rfind("models ", 0), 0u) << limits;
    EXPECT_NE(limits.find("\nskins 3\n"), std::string::npos) << limits;
    const std::string import = bin + "gameserver --data " + root + "/server --import " + seeds[0] + " > " + root +
                               "/import.log 2>&1";
    EXPECT_EQ(std::system(import.c_str()), 0) << ReadWhole(root + "/import.log");
}
} // namespace
