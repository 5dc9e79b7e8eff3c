#pragma once
// The real game server on loopback for runs of the real player: a test CA, the small seed and a
// request key, with the environment that points the game's settings at it.
#include <functional>
#include <memory>

#include "ContentNames.h"
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/GameServer/GameServerProcess.h"
#include "Tests/Support/GameServerFixture.h"

namespace E2E
{
inline const std::string kRequestKey = "e2e-request-key-9c41";

// A server on 127.0.0.1 with a test CA and the small seed (built-in "Classic", shared "Alpha" and
// "Beta", to which `addToSeed` may add), its files under `root`.
struct ServerUnderTest
{
    TestSupport::TestCertificates certificates;
    std::unique_ptr<TestSupport::GameServerProcess> process;

    explicit ServerUnderTest(const std::string& root, const std::function<void(const std::string& seed)>& addToSeed = nullptr)
    {
        std::filesystem::create_directories(root);
        if (!TestSupport::MakeTestCertificates(root, certificates))
            return;
        TestSupport::MakeSeedFolder(root + "/seed");
        if (addToSeed)
            addToSeed(root + "/seed");
        WriteFile(root + "/request.key", kRequestKey + "\n");
        process = std::make_unique<TestSupport::GameServerProcess>(
            root, std::vector<std::string>{"--data", root + "/data", "--listen", "127.0.0.1:0", "--tls-cert",
                                           certificates.certificateFile, "--tls-key", certificates.keyFile,
                                           "--key-file", root + "/request.key", "--import", root + "/seed"});
    }
    bool Up() const { return process && process->Port() != 0; }
};

// The game's settings for a server at `address` (ending in '/'), and a home of the run's own.
inline std::vector<std::pair<std::string, std::string>> GameEnvironment(const std::string& address, const std::string& run)
{
    return {{"QUARN_GAME_SERVER", address}, {"QUARN_GAME_KEY", kRequestKey}, {"HOME", run + "/home"}};
}

inline std::vector<std::pair<std::string, std::string>> GameEnvironment(const ServerUnderTest& server, const std::string& run)
{
    return GameEnvironment(server.process->Url("/"), run);
}

// A server like ServerUnderTest whose layout downloads each wait `milliseconds` before their reply,
// so that a download is still in flight when a replayed touch lands (on loopback it would be done
// within a frame). The wait is asked for in the server's environment, which only its start sets.
inline std::unique_ptr<ServerUnderTest> ServerWithSlowLayouts(const std::string& root, int milliseconds,
                                                              const std::function<void(const std::string& seed)>& addToSeed = nullptr)
{
    static const char* const kStall = "GAMESERVER_TEST_LAYOUT_STALL_MS";
    setenv(kStall, std::to_string(milliseconds).c_str(), 1);
    auto server = std::make_unique<ServerUnderTest>(root, addToSeed);
    unsetenv(kStall);
    return server;
}
} // namespace E2E
