// The real player against the real game server on loopback: the address and key reach the game
// through its settings' environment, the server's test CA through --ca-file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

#include "ContentNames.h"
#include "Tests/EndToEnd/GameServerRun.h"

namespace
{
using namespace E2E;

bool Accepts(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

std::string ListLine(const std::string& name, const std::string& info)
{
    return name + std::string(ContentNames::LayoutExtension) + std::string(ContentNames::ServerListFieldSeparator) + info;
}

// The menu fetches the server's list of shared layouts and shows them as its server tables, and its
// loader downloads a listed layout the game's reader takes whole; but only from a server whose
// certificate the player can check: without the CA the fetch fails and the menu lists nothing of the
// server's. The key is in no output either way.
TEST(GameServerRun, TheMenuListsAndDownloadsTheSharedLayoutsOfATrustedServer)
{
    const std::string root = Scratch("game-server-run-list");
    ServerUnderTest server(root + "/server");
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{1, "ServerListProbe"}});

    struct Case
    {
        const char* name;
        bool trustCA;
        std::vector<std::string> expected;
        bool certificateError;  // the player's log names a certificate problem
    };
    const Case cases[] = {
        {"trusted", true,
         {"server-list online " + ListLine("Alpha", "the first") + " | " + ListLine("Beta", "the second"),
          "server-list menu Alpha | Beta", "server-list layout Alpha read True info the first"},
         false},
        {"untrusted", false, {"server-list failed"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string run = root + "/" + c.name;
        std::filesystem::create_directories(run + "/home");
        // The probe quits once it has the server's answers, which take real time: no replay's quit
        // ends the run at a time they may come after (a run that hears nothing meets the run's limit).
        std::vector<std::string> args = {"--data", data};
        if (c.trustCA)
            args.insert(args.end(), {"--ca-file", server.certificates.caFile});
        const PlayerRun player = RunPlayer(run, args, nullptr, GameEnvironment(server, run), std::chrono::seconds(240));
        EXPECT_EQ(player.status, 0) << player.err;
        EXPECT_EQ(LinesWith(player.out, "server-list "), c.expected) << player.out;
        // The list fails on the certificate, not on the way to the server.
        EXPECT_EQ(!LinesWith(player.out, "certificate").empty(), c.certificateError) << player.out;
        EXPECT_EQ(player.out.find(kRequestKey), std::string::npos);
        EXPECT_EQ(player.err.find(kRequestKey), std::string::npos);
    }
    EXPECT_TRUE(server.process->Running()) << server.process->Output();
}

// The player ./play started for the run whose home is `home`: found by its program and environment,
// as it is a grandchild of the shell that runs ./play. 0 while there is none.
pid_t PlayerOfHome(const std::string& home)
{
    const std::filesystem::path player = std::filesystem::weakly_canonical(kPlayerPath);
    const std::string marker = "HOME=" + home;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path() / "exe", ignored) != player)
            continue;
        const std::string environment = ReadWhole((entry.path() / "environ").string());
        for (size_t at = 0; at < environment.size(); at = environment.find('\0', at) + 1)
        {
            if (environment.compare(at, marker.size() + 1, marker.c_str(), marker.size() + 1) == 0)
                return static_cast<pid_t>(std::atoi(name.c_str()));
            if (environment.find('\0', at) == std::string::npos)
                break;
        }
    }
    return 0;
}

// ./play runs a local server for the player and for no longer: its CA and keys are made once and
// kept private, the player reaches the server over TLS with that CA (it fetches the music list, no
// certificate or list error in its log), and once the player has quit nothing listens on the
// server's port. The player is ended as a user ends it, by a termination signal, once the list has
// come: a quit at a fixed time could come before the request on a loaded machine.
TEST(GameServerRun, PlayRunsALocalServerAsLongAsThePlayer)
{
    const std::filesystem::path source(QUARN_SOURCE_DIR);
    if (std::filesystem::weakly_canonical(QUARN_BINARY_DIR) != std::filesystem::weakly_canonical(source / "build"))
        GTEST_SKIP() << "./play builds and runs the regular build folder, not " << QUARN_BINARY_DIR;
    const std::string root = Scratch("game-server-run-play");
    const std::string serverHome = root + "/data/QuarnPlayer/GameServer";
    const std::string musicList = root + "/data/QuarnPlayer/" + std::string(ContentNames::MusicFolder) + "/" +
                                  std::string(ContentNames::MusicListFile);
    // Only a run that never hears the server meets this quit.
    WriteFile(root + "/replay.txt", "90 quit\n");
    std::string firstCA;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        std::filesystem::remove(musicList);
        const std::string log = root + "/play" + std::to_string(run) + ".log";
        const std::string command = "cd " + root + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QUARN_GAME_SERVER HOME=" +
                                    root + " XDG_CONFIG_HOME=" + root + "/config XDG_DATA_HOME=" + root +
                                    "/data XDG_CACHE_HOME=" + root + "/cache " + PlayCommand(source) +
                                    " --headless --replay " + root + "/replay.txt > " + log + " 2>&1";
        const pid_t play = fork();
        ASSERT_GE(play, 0);
        if (play == 0)
        {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = -1;
        bool ended = false;
        while (!(ended = waitpid(play, &status, WNOHANG) == play) && !std::filesystem::exists(musicList))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!ended)
        {
            const pid_t player = PlayerOfHome(root);
            EXPECT_NE(player, 0) << "no player of this run is running";
            if (player != 0)
                kill(player, SIGTERM);
            waitpid(play, &status, 0);
        }
        const std::string played = ReadWhole(log);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << played;
        EXPECT_TRUE(std::filesystem::exists(musicList)) << "the player never got the server's music list\n" << played;
        EXPECT_EQ(played.find("certificate"), std::string::npos) << played;
        EXPECT_EQ(played.find(std::string(ContentNames::LayoutListFailed)), std::string::npos) << played;
        EXPECT_EQ(played.find("playing offline"), std::string::npos) << played;

        const std::vector<std::string> listening = LinesWith(ReadWhole(serverHome + "/server.log"), "listening on 127.0.0.1:");
        ASSERT_EQ(listening.size(), 1u) << ReadWhole(serverHome + "/server.log");
        const int port = std::atoi(listening[0].c_str() + listening[0].rfind(':') + 1);
        EXPECT_FALSE(Accepts(port)) << "the server outlived the player on port " << port;

        for (const char* secret : {"ca.key", "server.key", "request.key"})
        {
            struct stat info = {};
            ASSERT_EQ(stat((serverHome + "/" + secret).c_str(), &info), 0) << secret;
            EXPECT_EQ(info.st_mode & 077, 0u) << secret;
        }
        const std::string ca = ReadWhole(serverHome + "/ca.pem");
        ASSERT_FALSE(ca.empty());
        if (run == 0)
            firstCA = ca;
        else
            EXPECT_EQ(ca, firstCA) << "the CA was made again";
    }
}
}
