// The real player against the real game server on loopback: the address and key reach the game
// through its settings' environment, the server's test CA through --ca-file.
#include "ContentNames.h"
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/GameServer/GameServerProcess.h"
#include "Tests/Support/GameServerFixture.h"

namespace
{
using namespace E2E;

const std::string kRequestKey = "e2e-request-key-9c41";

// A server on 127.0.0.1 with a test CA and the small seed (built-in "Classic", shared "Alpha" and
// "Beta"), its files under `root`.
struct ServerUnderTest
{
    TestSupport::TestCertificates certificates;
    std::unique_ptr<TestSupport::GameServerProcess> process;

    explicit ServerUnderTest(const std::string& root)
    {
        std::filesystem::create_directories(root);
        if (!TestSupport::MakeTestCertificates(root, certificates))
            return;
        TestSupport::MakeSeedFolder(root + "/seed");
        WriteFile(root + "/request.key", kRequestKey + "\n");
        process = std::make_unique<TestSupport::GameServerProcess>(
            root, std::vector<std::string>{"--data", root + "/data", "--listen", "127.0.0.1:0", "--tls-cert",
                                           certificates.certificateFile, "--tls-key", certificates.keyFile,
                                           "--key-file", root + "/request.key", "--import", root + "/seed"});
    }
    bool Up() const { return process && process->Port() != 0; }
};

std::vector<std::pair<std::string, std::string>> GameEnvironment(const ServerUnderTest& server, const std::string& run)
{
    return {{"QUARN_GAME_SERVER", server.process->Url("/")}, {"QUARN_GAME_KEY", kRequestKey}, {"HOME", run + "/home"}};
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
        WriteFile(run + "/replay.txt", "90 quit\n");
        std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt"};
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
}
