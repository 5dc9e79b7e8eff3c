// The shell's requests from the real player to the real game server on loopback: the menu's table
// list and rating, the HUD's rating, score submission at game end and rating submission, each
// followed to what the player shows and stores.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <set>

#include "Tests/EndToEnd/GameServerRun.h"

namespace
{
using namespace E2E;

// A shared table whose name needs percent-encoding in every request ('&', '#', and the space the
// file name turns into the file filler); it sorts first in the server's list.
const std::string kOddDisplayName = "A &#1";
const std::string kOddFileName = "A_&#1";

void AddOddTable(const std::string& seed)
{
    WriteFile(seed + "/shared/" + kOddFileName + std::string(ContentNames::LayoutExtension),
              TestSupport::SeedLayoutBytes(kOddFileName, "odd name"));
}

// Preferences that select the odd table of the server source, as a player who chose it last time.
void SelectOddTable(const std::string& run)
{
    WriteFile(run + "/config/QuarnPlayer/preferences",
              "QuarnUserDefaults 1\n"
              "s\t" + std::string(ContentNames::PrefTableName) + "\t" + kOddDisplayName + "\n"
              "i\t" + std::string(ContentNames::PrefTableSource) + "\t1\n"
              "end\t2\n");
}

// A loopback port nothing listens on.
int ClosedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// The menu's five star pictures: `full` full ones, then `empty` empty ones.
std::string Stars(int full, int empty)
{
    std::string names;
    for (int i = 0; i < full + empty; ++i)
        names += std::string(names.empty() ? "" : " ") + (i < full ? "StarFull" : "StarEmpty");
    return names;
}

// What one run of ShellServerProbe logged: each "shell-server <what> <rest>" line's rest.
struct ShellRun
{
    PlayerRun player;
    std::map<std::string, std::string> said;
};

ShellRun PlayThroughTheShell(const std::string& run, const std::string& data, const std::string& caFile,
                             std::vector<std::pair<std::string, std::string>> env)
{
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", "600 quit\n");
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock",
                                     "--seed", "7", "--size", "1024x768", "--ca-file", caFile};
    env.push_back({"ALSOFT_DRIVERS", "null"});
    ShellRun result;
    result.player = RunPlayer(run, args, nullptr, env, std::chrono::seconds(300));
    for (const std::string& line : LinesWith(result.player.out, "shell-server "))
    {
        const size_t what = line.find("shell-server ") + 13;
        const size_t space = line.find(' ', what);
        result.said[line.substr(what, space - what)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return result;
}

// The server answers the game's percent-encoded requests for a table whose name holds a space, '&'
// and '#': the menu lists it and reads its rating (0, unrated), the HUD reads the same, the game's
// score reaches the server with its digest (the reply, shown in the game-over box, counts it) and
// four stars rate the table. The quit stores the best score and the rated table, and the next
// start's menu shows the new rating. The key is in no output.
TEST(GameServerRun, APlayedGameSendsItsScoreAndARatingChangesTheStars)
{
    const std::string root = Scratch("game-server-run-score");
    ServerUnderTest server(root + "/server", AddOddTable);
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "ShellServerProbe"}});

    const std::string run = root + "/run";
    SelectOddTable(run);
    const ShellRun played = PlayThroughTheShell(run, data, server.certificates.caFile, GameEnvironment(server, run));
    EXPECT_EQ(played.player.status, 0) << played.player.err;
    EXPECT_EQ(played.said.count("menu"), 1u) << played.player.out;
    EXPECT_EQ(played.said.at("menu"), kOddDisplayName + " source 1 list " + kOddDisplayName + " | Alpha | Beta rating 0 stars " + Stars(0, 5))
        << played.player.out;
    EXPECT_EQ(played.said.at("hud-rating"), "0");
    const std::string score = played.said.at("score");
    EXPECT_GE(std::atoll(score.c_str()), 1234);
    EXPECT_EQ(played.said.at("reply"),
              std::string(ContentNames::ReplyCaption) + "Best on this table: " + score + " (1 scores)");
    // The HUD's stars show the new rating with the level's star pictures.
    EXPECT_EQ(played.said.at("rated"), "4 tables " + kOddDisplayName + " stars " + Stars(4, 1));
    const std::string preferences = ReadWhole(run + "/config/QuarnPlayer/preferences");
    EXPECT_NE(preferences.find(kOddDisplayName + "\\t" + score), std::string::npos) << preferences;
    EXPECT_NE(preferences.find("s\t" + std::string(ContentNames::PrefRatedTables) + "\t"), std::string::npos) << preferences;
    EXPECT_NE(preferences.find(kOddDisplayName, preferences.find(ContentNames::PrefRatedTables)), std::string::npos)
        << preferences;

    std::vector<std::pair<std::string, std::string>> menuOnly = GameEnvironment(server, run);
    menuOnly.push_back({"SHELL_PROBE_MENU_ONLY", "1"});
    const ShellRun again = PlayThroughTheShell(run, data, server.certificates.caFile, menuOnly);
    EXPECT_EQ(again.player.status, 0) << again.player.err;
    EXPECT_EQ(again.said.at("menu"), kOddDisplayName + " source 1 list " + kOddDisplayName + " | Alpha | Beta rating 4 stars " + Stars(4, 1))
        << again.player.out;
    for (const ShellRun* r : {&played, &again})
    {
        EXPECT_EQ(r->player.out.find(kRequestKey), std::string::npos);
        EXPECT_EQ(r->player.err.find(kRequestKey), std::string::npos);
    }
    EXPECT_TRUE(server.process->Running()) << server.process->Output();
}

// Without a server that answers, a game still ends in its game-over box, with no reply text and no
// stars (rating -1), and rating it changes nothing: offline (no settings) nothing is sent at all,
// as the server's count of scores shows afterwards; with the server down every request fails.
TEST(GameShellServerRun, WithoutAnAnsweringServerTheGameEndsWithNoReplyAndNoStars)
{
    const std::string root = Scratch("game-shell-server-run-down");
    ServerUnderTest server(root + "/server", AddOddTable);
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "ShellServerProbe"}});

    struct Case
    {
        const char* name;
        std::string address;  // empty: no settings at all
    };
    const Case cases[] = {
        {"offline", ""},
        {"down", "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string run = root + "/" + c.name;
        SelectOddTable(run);
        // Played before: the table is stored in the server source's folder, which is all the play
        // level can read without a server.
        WriteFile(GameDataFolder(run) + std::string(ContentNames::LayoutFolder1) + "/" + kOddFileName +
                      std::string(ContentNames::LayoutExtension),
                  TestSupport::SeedLayoutBytes(kOddFileName, "odd name"));
        std::vector<std::pair<std::string, std::string>> env = {{"HOME", run + "/home"}};
        if (!c.address.empty())
        {
            env = GameEnvironment(c.address, run);
            env.push_back({"HOME", run + "/home"});
        }
        const ShellRun played = PlayThroughTheShell(run, data, server.certificates.caFile, env);
        EXPECT_EQ(played.player.status, 0) << played.player.err;
        ASSERT_EQ(played.said.count("menu"), 1u) << played.player.out;
        EXPECT_NE(played.said.at("menu").find(" list " + kOddDisplayName + " rating -1 stars " + Stars(0, 5)), std::string::npos)
            << played.said.at("menu");
        EXPECT_EQ(played.said.at("hud-rating"), "-1");
        EXPECT_EQ(played.said.at("reply"), "");
        EXPECT_EQ(played.said.at("rated"), "-1 tables  stars " + Stars(0, 5));
    }

    // The offline game's score never reached the server: the first score it hears is the only one.
    const std::string run = root + "/online";
    SelectOddTable(run);
    const ShellRun online = PlayThroughTheShell(run, data, server.certificates.caFile, GameEnvironment(server, run));
    EXPECT_EQ(online.said.at("reply"),
              std::string(ContentNames::ReplyCaption) + "Best on this table: " + online.said.at("score") + " (1 scores)")
        << online.player.out;
}
}

namespace
{
// The reload key in the menu downloads the selected server table again, and a table downloaded
// again is a new table: its best score goes. Without the key the stored score stays.
TEST(GameShellServerRun, TheReloadKeyDownloadsTheServerTableAgainAndDropsItsBestScore)
{
    const std::string root = Scratch("game-shell-server-run-reload");
    ServerUnderTest server(root + "/server");
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "ShellRunProbe"}});
    for (const bool reload : {false, true})
    {
        SCOPED_TRACE(reload ? "reload" : "no reload");
        const std::string run = root + (reload ? "/reload" : "/kept");
        std::filesystem::create_directories(run + "/home");
        WriteFile(run + "/config/QuarnPlayer/preferences",
                  "QuarnUserDefaults 1\n"
                  "s\t" + std::string(ContentNames::PrefTableName) + "\tBeta\n"
                  "i\t" + std::string(ContentNames::PrefTableSource) + "\t1\n"
                  // Two best scores, the entries' and the list's separators escaped as the file keeps them.
                  "s\t" + std::string(ContentNames::PrefTableScores) + "\tAlpha\\t700\\nBeta\\t500\n"
                  "end\t3\n");
        WriteFile(run + "/replay.txt", std::string(reload ? "3 key down R\n3.1 key up R\n" : "") + "6 quit\n");
        std::vector<std::pair<std::string, std::string>> env = GameEnvironment(server, run);
        env.insert(env.end(), {{"QUARN_FRAME_TIME", "0.0333333"}, {"ALSOFT_DRIVERS", "null"}});
        const PlayerRun played = RunPlayer(run,
                                           {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--size",
                                            "1024x768", "--ca-file", server.certificates.caFile},
                                           nullptr, env, std::chrono::seconds(120));
        ASSERT_EQ(played.status, 0) << played.err;
        EXPECT_EQ(LinesWith(played.out, "shell-run menu Beta source 1 ").size(), 1u) << played.out;
        const std::string preferences = ReadWhole(run + "/config/QuarnPlayer/preferences");
        EXPECT_NE(preferences.find("Alpha\\t700"), std::string::npos) << preferences;
        EXPECT_EQ(preferences.find("Beta\\t500") == std::string::npos, reload) << preferences;
        EXPECT_TRUE(std::filesystem::exists(GameDataFolder(run) + std::string(ContentNames::LayoutFolder1) + "/Beta" +
                                            std::string(ContentNames::LayoutExtension)));
    }
}
}

namespace
{
// A touch while a server table downloads gives the download up: the menu falls back to the entry
// before it, and the table that never arrived leaves nothing in the downloads folder. The given-up
// reply, arriving later, is not taken for the table selected next: that one is stored with its own
// content. Every layout reply waits six seconds, so both downloads are still in flight at the
// touch and the reply of the first comes while the second is awaited.
TEST(GameShellServerRun, ATouchMidDownloadFallsBackAndLeavesNothingHalfWritten)
{
    const std::string root = Scratch("game-shell-server-run-touch");
    const std::string ext(ContentNames::LayoutExtension);
    std::unique_ptr<ServerUnderTest> server = ServerWithSlowLayouts(root + "/server", 6000, [&](const std::string& seed) {
        WriteFile(seed + "/shared/Gamma" + ext, TestSupport::SeedLayoutBytes("Gamma", "the third"));
    });
    ASSERT_TRUE(server->Up()) << (server->process ? server->process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "ShellRunProbe"}});

    const std::string run = root + "/run";
    const std::string downloads = GameDataFolder(run) + std::string(ContentNames::LayoutFolder1);
    // Beta, the middle of the server's three tables, is stored and selected.
    WriteFile(downloads + "/Beta" + ext, TestSupport::SeedLayoutBytes("Beta", "the second"));
    WriteFile(run + "/config/QuarnPlayer/preferences",
              "QuarnUserDefaults 1\n"
              "s\t" + std::string(ContentNames::PrefTableName) + "\tBeta\n"
              "i\t" + std::string(ContentNames::PrefTableSource) + "\t1\n"
              "end\t2\n");
    // The menu opens on the stored list's only entry; once the server's list is in, the arrows step
    // to Beta's own place and on to Gamma, whose download the touch gives up; then to Alpha.
    WriteFile(run + "/replay.txt", "3 key down Right\n3.1 key up Right\n3.5 key down Right\n3.6 key up Right\n"
                                   "4 touch began 1 60 400\n4.1 touch ended 1 60 400\n"
                                   "4.5 key down Left\n4.6 key up Left\n13 quit\n");
    std::vector<std::pair<std::string, std::string>> env = GameEnvironment(*server, run);
    env.insert(env.end(), {{"QUARN_FRAME_TIME", "0.0333333"}, {"ALSOFT_DRIVERS", "null"}});
    const PlayerRun played = RunPlayer(run,
                                       {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--size",
                                        "1024x768", "--ca-file", server->certificates.caFile},
                                       nullptr, env, std::chrono::seconds(120));
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(LinesWith(played.out, "shell-run select "),
              (std::vector<std::string>{"shell-run select Gamma source 1 index 2", "shell-run select Beta source 1 index 1",
                                        "shell-run select Alpha source 1 index 0"}))
        << played.out;

    std::set<std::string> stored;
    for (const auto& entry : std::filesystem::directory_iterator(downloads))
        stored.insert(entry.path().filename().string());
    EXPECT_EQ(stored, (std::set<std::string>{"Alpha" + ext, "Beta" + ext}));
    const std::string alpha = ReadWhole(downloads + "/Alpha" + ext);
    EXPECT_NE(alpha.find("the first"), std::string::npos);
    EXPECT_EQ(alpha.find("the third"), std::string::npos);
    EXPECT_TRUE(server->process->Running()) << server->process->Output();
}
}
