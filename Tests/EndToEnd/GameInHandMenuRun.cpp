// The main menu as a player meets it, on the shipped content with the real game server on loopback:
// the shared list is fetched a page at a time as the player comes to it, a restored choice plays
// the table it names, a table's description shows, and a layout folder that cannot be listed ends
// in a message with a way back instead of a stuck menu or level.
#include <fstream>
#include <set>

#include "Tests/EndToEnd/GameServerRun.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ServerTones.h"

namespace
{
using namespace E2E;

// At 1024 x 768: the button of the table builder's message box.
const char* const kMenuHandMessageButton = "512 434";

// Preferences of a player who last chose `table` on tab `source` (0 built-in, 1 shared, 2 own).
void MenuHandChoice(const std::string& run, const std::string& table, int source)
{
    WriteFile(run + "/config/QuarnPlayer/preferences",
              "QuarnUserDefaults 1\n"
              "s\t" + std::string(ContentNames::PrefTableName) + "\t" + table + "\n"
              "i\t" + std::string(ContentNames::PrefTableSource) + "\t" + std::to_string(source) + "\n"
              "end\t2\n");
}

// A run of the shipped game with MenuHandProbe, paced at the frame rate so that the server's
// replies land in game time as they would on a device.
PlayerRun MenuHandRun(const std::string& run, const std::string& data, const std::string& replay,
                      std::vector<std::pair<std::string, std::string>> env, const std::string& caFile = {})
{
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", replay);
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock",
                                     "--seed", "7", "--size", "1024x768"};
    if (!caFile.empty())
        args.insert(args.end(), {"--ca-file", caFile});
    env.push_back({"ALSOFT_DRIVERS", "null"});
    env.push_back({"QUARN_FRAME_TIME", "0.0333"});
    if (std::none_of(env.begin(), env.end(), [](const auto& entry) { return entry.first == "HOME"; }))
        env.push_back({"HOME", run + "/home"});
    return RunPlayer(run, args, nullptr, env, std::chrono::seconds(300));
}

// The last menu line the probe logged ("menu-hand menu ..."), without its prefix.
std::string MenuHandLastMenu(const std::string& out)
{
    const std::vector<std::string> lines = LinesWith(out, "menu-hand menu ");
    if (lines.empty())
        return "";
    const std::string& last = lines.back();
    return last.substr(last.find("menu-hand menu ") + 15);
}

// The list pages the server's access log shows asked for, in order.
std::vector<std::string> MenuHandListRequests(const std::string& accessLog)
{
    std::ifstream in(accessLog);
    std::vector<std::string> pages;
    std::string line;
    const std::string list = "GET " + std::string(ContentNames::ServerListPath);
    while (std::getline(in, line))
        if (line.rfind(list, 0) == 0)
            pages.push_back(line.substr(4));
    return pages;
}

// A server like ServerUnderTest with 145 shared tables beside the seed's "Alpha" and "Beta" (three
// pages: "Alpha", "Beta", "Z000" ... "Z144", unrated tables in the order they came) and an access
// log of every request it answers.
struct MenuHandPagedServer
{
    TestSupport::TestCertificates certificates;
    std::unique_ptr<TestSupport::GameServerProcess> process;
    std::string accessLog;

    explicit MenuHandPagedServer(const std::string& root) : accessLog(root + "/access.log")
    {
        std::filesystem::create_directories(root);
        if (!TestSupport::MakeTestCertificates(root, certificates))
            return;
        TestSupport::MakeSeedFolder(root + "/seed");
        for (int i = 0; i < 145; ++i)
        {
            char name[8];
            snprintf(name, sizeof name, "Z%03d", i);
            WriteFile(root + "/seed/shared/" + name + std::string(ContentNames::LayoutExtension),
                      TestSupport::SeedLayoutBytes(name, std::string("shared ") + name));
        }
        WriteFile(root + "/request.key", kRequestKey + "\n");
        process = std::make_unique<TestSupport::GameServerProcess>(
            root, std::vector<std::string>{"--data", root + "/data", "--listen", "127.0.0.1:0", "--tls-cert",
                                           certificates.certificateFile, "--tls-key", certificates.keyFile, "--key-file",
                                           root + "/request.key", "--import", root + "/seed", "--access-log", accessLog});
    }
    bool Up() const { return process && process->Port() != 0; }
};
}

// The menu asks for the page of the shared list it shows and no other: the first at start, the next
// when the player comes to the last table held, and as many as a restored choice needs to find the
// table it names. The list keeps the server's order and the selection its table.
TEST(MenuPagesRun, TheMenuFetchesOnlyThePagesItShows)
{
    struct Case
    {
        const char* name;
        std::string restored;  // the shared table chosen last time
        std::string replay;    // what the player does before quitting at 12 s
        std::vector<std::string> pages;
        std::string menu;      // the menu's last state: held tables, whole list, selection
    };
    const std::string list(ContentNames::ServerListPath), page(ContentNames::ServerListPageSeparator);
    const Case cases[] = {
        {"the first table", "Alpha", "", {list + page + "0 200"}, "source 1 held 50 complete False selected 0 Alpha"},
        {"stepping past the last table held", "Z047", Replay::KeyPress(8, "Right"),
         {list + page + "0 200", list + page + "1 200"}, "source 1 held 100 complete False selected 50 Z048"},
        {"a table on the last page", "Z118", "",
         {list + page + "0 200", list + page + "1 200", list + page + "2 200"},
         "source 1 held 147 complete True selected 120 Z118"},
    };
    const std::string root = Scratch("menu-pages-run");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "MenuHandProbe"}});
    MenuHandPagedServer server(root + "/server");
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t asked = MenuHandListRequests(server.accessLog).size();
        const std::string run = root + "/run" + std::to_string(&c - cases);
        MenuHandChoice(run, c.restored, 1);
        const PlayerRun played = MenuHandRun(run, data, c.replay + "12 quit\n",
                                             GameEnvironment(server.process->Url("/"), run), server.certificates.caFile);
        ASSERT_EQ(played.status, 0) << played.err;
        const std::vector<std::string> requests = MenuHandListRequests(server.accessLog);
        EXPECT_EQ(std::vector<std::string>(requests.begin() + (long)std::min(asked, requests.size()), requests.end()), c.pages);
        const std::string menu = MenuHandLastMenu(played.out);
        EXPECT_EQ(menu.substr(0, menu.find(" info ")), c.menu) << played.out;
    }
}

// After a restart on the Shared tab the menu plays the table it names. The player's stored shared
// tables ("Beta", "Gamma") stand in until the server's list comes, in which "Gamma" has another
// place: the selection follows the name, never the place.
TEST(GameInHandRun, ARestoredSharedSelectionPlaysTheNamedTable)
{
    const std::string root = Scratch("game-in-hand-menu-restored");
    ServerUnderTest server(root + "/server", [](const std::string& seed) {
        WriteFile(seed + "/shared/Gamma" + std::string(ContentNames::LayoutExtension), TestSupport::SeedLayoutBytes("Gamma", "the third"));
    });
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "MenuHandProbe"}});
    const std::string run = root + "/run";
    const std::string stored = run + "/data/QuarnPlayer" + std::string(ContentNames::LayoutFolder1);
    std::filesystem::create_directories(stored);
    for (const std::string name : {"Beta", "Gamma"})
        WriteFile(stored + "/" + name + std::string(ContentNames::LayoutExtension),
                  TestSupport::SeedLayoutBytes(name, "stored " + name));
    MenuHandChoice(run, "Gamma", 1);

    std::vector<std::pair<std::string, std::string>> env = GameEnvironment(server, run);
    env.push_back({"MENU_HAND_PLAY", "1"});
    const PlayerRun played = MenuHandRun(run, data, "14 quit\n", env, server.certificates.caFile);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(LinesWith(played.out, "menu-hand play "), std::vector<std::string>{"menu-hand play Gamma"}) << played.out;
    EXPECT_EQ(LinesWith(played.out, "menu-hand built "), std::vector<std::string>{"menu-hand built Gamma info stored Gamma"})
        << played.out;
}

// A table of the player's own saved with a description shows it in the menu's info line.
TEST(GameInHandRun, ASavedTablesDescriptionShowsInTheMenu)
{
    const std::string root = Scratch("game-in-hand-menu-description");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "MenuHandProbe"}});
    const std::string run = root + "/run";
    const std::string own = run + "/data/QuarnPlayer" + std::string(ContentNames::LayoutFolder2);
    std::filesystem::create_directories(own);
    WriteFile(own + "/Mine" + std::string(ContentNames::LayoutExtension),
              TestSupport::SeedLayoutBytes("Mine", "Two bumpers and a long ramp"));
    MenuHandChoice(run, "Mine", 2);
    const PlayerRun played = MenuHandRun(run, data, "8 quit\n", {});
    ASSERT_EQ(played.status, 0) << played.err;
    const std::string menu = MenuHandLastMenu(played.out);
    EXPECT_EQ(menu, "source 2 held 0 complete False selected 0 Mine info " + std::string(ContentNames::InfoCaption) +
                        "Two bumpers and a long ramp fault none")
        << played.out;
}

// The built-in tables' folder is a file: the menu says so and keeps working, and playing a table
// ends in the table builder's message box, whose button leads back to the menu.
TEST(GameInHandRun, AnUnlistableLayoutFolderEndsInTheMessageBox)
{
    const std::string root = Scratch("game-in-hand-menu-unlistable");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "MenuHandProbe"}});
    const std::string run = root + "/run";
    const std::string folder = run + "/data/QuarnPlayer" + std::string(ContentNames::LayoutFolder0);
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    WriteFile(folder, "not a folder");
    MenuHandChoice(run, "Classic", 0);
    // The message box's button, pressed every half second once the level may show it.
    std::string replay;
    for (double at = 6; at < 20; at += 0.5)
        replay += Replay::Tap(at, kMenuHandMessageButton, 0);
    std::vector<std::pair<std::string, std::string>> env = {{"MENU_HAND_PLAY", "1"}};
    const PlayerRun played = MenuHandRun(run, data, replay + "22 quit\n", env);
    ASSERT_EQ(played.status, 0) << played.err;
    const std::string all = played.out + played.err;
    EXPECT_EQ(all.find("Exception"), std::string::npos) << all;
    // The menu names the fault and stays; the play level's box opens and its button leads back.
    EXPECT_NE(played.out.find("fault " + std::string(ContentNames::ListFaultCaption)), std::string::npos) << played.out;
    EXPECT_EQ(LinesWith(played.out, "menu-hand message").size(), 1u) << played.out;
    EXPECT_NE(played.out.find(ContentNames::BuildFileMessageEnd), std::string::npos) << played.out;
    const size_t box = played.out.find("menu-hand message");
    EXPECT_NE(played.out.find("menu-hand menu ", box == std::string::npos ? played.out.size() : box), std::string::npos)
        << "the box's button leads back to the menu\n" << played.out;
}

// A track that cannot be had is skipped and the next one plays; the music never stops for the
// session. The server has lost TuneB's file (it still lists it); a cached track whose bytes are no
// module is passed over offline and fetched again online.
TEST(GameInHandRun, AFailedMusicTrackIsSkippedAndTheNextPlays)
{
    struct Case
    {
        const char* name;
        bool connected;
        std::vector<std::string> cached;  // tracks in the cache before the run
        const char* garbled;              // the cached track whose bytes are no module, if any
    };
    const Case cases[] = {
        {"a download that fails", true, {}, nullptr},
        {"an unreadable cached track offline", false, {"TuneA", "TuneB", "TuneC"}, "TuneB"},
        {"an unreadable cached track online", true, {"TuneA"}, "TuneA"},
    };
    const std::string root = Scratch("game-in-hand-menu-music");
    ServerUnderTest server(root + "/server", [](const std::string& seed) {
        AddTracks(seed);
        std::filesystem::remove(seed + "/music/TuneB" + std::string(ContentNames::ServerMusicTrackExtension));
    });
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "MusicProbe"}});
    const auto scrambled = [](std::string bytes) {
        for (char& ch : bytes)
            ch = static_cast<char>(ch ^ 0x5A);
        return bytes;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string run = root + "/run" + std::to_string(&c - cases);
        const std::string folder = GameDataFolder(run) + "/" + std::string(ContentNames::MusicFolder);
        std::filesystem::create_directories(run + "/home");
        std::filesystem::create_directories(folder);
        std::string list;
        for (const Track& track : kTracks)
        {
            list += std::string(list.empty() ? "" : ContentNames::ServerMusicEntrySeparator) + track.name +
                    std::string(ContentNames::ServerMusicFieldSeparator) + "a tone" +
                    std::string(ContentNames::ServerMusicFieldSeparator) + "1";
            if (std::find(c.cached.begin(), c.cached.end(), track.name) == c.cached.end())
                continue;
            const bool garbled = c.garbled != nullptr && track.name == std::string(c.garbled);
            WriteFile(folder + "/" + track.name + std::string(ContentNames::ServerMusicTrackExtension),
                      scrambled(garbled ? std::string(400, 'x') : ToneModule(track.frequency)));
        }
        if (!c.connected)
            WriteFile(folder + "/" + std::string(ContentNames::MusicListFile), list);
        std::vector<std::pair<std::string, std::string>> env =
            c.connected ? GameEnvironment(server, run) : std::vector<std::pair<std::string, std::string>>{{"HOME", run + "/home"}};
        env.push_back({"MUSIC_PROBE_PLAYS", "4"});
        env.push_back({"ALSOFT_DRIVERS", "null"});
        WriteFile(run + "/replay.txt", "100 quit\n");
        const PlayerRun played = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "3",
                                                 "--ca-file", server.certificates.caFile},
                                           nullptr, env, std::chrono::seconds(300));
        ASSERT_EQ(played.status, 0) << played.err;
        std::vector<std::string> tracks;
        for (const std::string& line : LinesWith(played.out, "music playing "))
            tracks.push_back(line.substr(line.find("music playing ") + 14));
        // Four tracks in a row from the two that can be had; TuneB is tried and skipped.
        ASSERT_EQ(tracks.size(), 4u) << played.out;
        EXPECT_EQ(std::set<std::string>(tracks.begin(), tracks.end()), std::set<std::string>({"TuneA", "TuneC"})) << played.out;
        EXPECT_TRUE(LinesWith(played.out, "music failed").empty()) << played.out;
        EXPECT_FALSE(LinesWith(played.out, std::string(ContentNames::MusicDownloadError) + ": TuneB").empty()) << played.out;
        if (c.connected)
        {
            // What is cached is the server's track, the damaged copy replaced; the server's missing
            // reply is never kept as a track.
            EXPECT_EQ(scrambled(ReadWhole(folder + "/TuneA" + std::string(ContentNames::ServerMusicTrackExtension))),
                      ReadWhole(root + "/server/seed/music/TuneA" + std::string(ContentNames::ServerMusicTrackExtension)));
            EXPECT_FALSE(std::filesystem::exists(folder + "/TuneB" + std::string(ContentNames::ServerMusicTrackExtension)));
        }
    }
}
