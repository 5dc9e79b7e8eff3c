// The game's test harness, end to end on the shipped content: replays that play the same game every
// run (fixed clock, seed, screenshots), probes in the shipped levels, the test CA, offline play and the
// play window.
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/Support/LoopbackHttpServer.h"

namespace
{
using namespace E2E;

// Runs the player on `data` with the replay text; each run keeps its own config folder under `run`.
PlayerRun RunGame(const std::string& run, const std::string& data, const std::string& replay,
                  std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env = {})
{
    std::filesystem::create_directories(run);
    WriteFile(run + "/replay.txt", replay);
    std::vector<std::string> all = {"--data", data, "--replay", run + "/replay.txt"};
    all.insert(all.end(), args.begin(), args.end());
    return RunPlayer(run, all, nullptr, env, std::chrono::seconds(240));
}

std::vector<float> Floats(const std::string& line, const std::string& marker)
{
    std::vector<float> values;
    std::istringstream in(line.substr(line.find(marker) + marker.size()));
    std::string word;
    while (in >> word)
        values.push_back(std::strtof(word.c_str(), nullptr));
    return values;
}

// The per-frame lines of FrameClockProbe: {time, deltaTime, realtimeSinceStartup}.
std::vector<std::vector<float>> FrameClockLines(const std::string& out)
{
    std::vector<std::vector<float>> frames;
    for (const std::string& line : LinesWith(out, "frame-clock "))
        if (line.find("touch at") == std::string::npos)
            frames.push_back(Floats(line, "frame-clock "));
    return frames;
}

// Touches, keys, a shake of the device, three pictures, then quit.
std::string HarnessReplay(const std::string& shots)
{
    return "0.2 screenshot " + shots + "/shot1.png\n"
           "0.5 touch began 0 512 384\n"
           "0.6 touch moved 0 600 400\n"
           "0.7 touch ended 0 600 400\n"
           "0.8 key down Space\n"
           "0.9 key up Space\n"
           "1.0 touch began 1 100 700\n"
           "1.0 screenshot " + shots + "/shot2.png\n"
           "1.1 touch ended 1 100 700\n"
           "1.2 accel 0 -1 -0.2\n"
           "1.25 accel 1.8 0.6 -1\n"
           "1.3 accel -1.8 -0.6 -1\n"
           "1.35 accel 0 0 -1\n"
           "1.4 key down Left Shift\n"
           "1.5 key up Left Shift\n"
           "2.0 screenshot " + shots + "/shot3.png\n"
           "2.5 quit\n";
}

const std::vector<GameProbe> kHarnessProbes = {
    {kEveryLevel, "FrameClockProbe"}, {0, "RandomProbe"}, {kEveryLevel, "GameLinkProbe"}};

class GameHarnessRun : public ::testing::TestWithParam<bool>
{
};

// Same bundle, seed and replay under the fixed clock: the same console, pictures and preferences;
// another seed changes the random draws and nothing else.
TEST_P(GameHarnessRun, ReplaysPlayTheSameGameEveryRun)
{
    const bool gles1 = GetParam();
    const std::string root = Scratch(gles1 ? "game-harness-replay-es1" : "game-harness-replay-es2");
    const std::string data = MakeGameBundle(root, kHarnessProbes);
    std::vector<std::string> args = {"--fixed-clock", "--seed", "3", "--size", "1024x768"};
    if (gles1)
        args.push_back("--gles1");

    PlayerRun runs[2];
    for (int i = 0; i < 2; ++i)
    {
        const std::string run = root + "/run" + std::to_string(i);
        runs[i] = RunGame(run, data, HarnessReplay(run), args);
        ASSERT_EQ(runs[i].status, 0) << runs[i].out << runs[i].err;
    }
    EXPECT_FALSE(LinesWith(runs[0].out, "random-draws").empty()) << runs[0].out;
    EXPECT_EQ(runs[0].out, runs[1].out);
    for (const char* shot : {"shot1.png", "shot2.png", "shot3.png"})
    {
        const std::string first = ReadWhole(root + "/run0/" + shot);
        Picture picture;
        ASSERT_TRUE(ReadPNG(root + "/run0/" + shot, picture)) << shot;
        EXPECT_EQ(picture.width, 1024);
        EXPECT_EQ(picture.height, 768);
        EXPECT_TRUE(first == ReadWhole(root + "/run1/" + shot)) << shot << " differs between the runs";
    }
    EXPECT_EQ(ReadWhole(root + "/run0/config/QuarnPlayer/preferences"),
              ReadWhole(root + "/run1/config/QuarnPlayer/preferences"));

    if (gles1)
        return;
    args[2] = "4";
    const std::string run = root + "/seed4";
    const PlayerRun other = RunGame(run, data, HarnessReplay(run), args);
    ASSERT_EQ(other.status, 0) << other.err;
    const std::vector<std::string> before = LinesWith(runs[0].out, ""), after = LinesWith(other.out, "");
    ASSERT_EQ(before.size(), after.size());
    int drawsChanged = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        if (before[i].find("random-draws") != std::string::npos)
            drawsChanged += before[i] != after[i];
        else
            EXPECT_EQ(before[i], after[i]) << "line " << i;
    }
    EXPECT_GT(drawsChanged, 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, GameHarnessRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLES11" : "GLES20"; });

// Time.time is the frame index over 30 in every frame, paced or not; the time scale multiplies the
// step exactly; a touch replayed at 1.0 s reaches the frame whose time reads 1.0.
TEST(GameHarnessRun, TheFixedClockFollowsFramesNotTheWallClock)
{
    const std::string root = Scratch("game-harness-clock");
    // The menu stays up until it is touched; the start-up level leaves for it at once.
    const std::string data = MakeGameBundle(root, {{1, "FrameClockProbe"}});
    const std::string replay = "1.0 touch began 0 300 300\n1.1 touch ended 0 300 300\n3.0 quit\n";
    struct Case
    {
        const char* name;
        const char* frameTime;  // QUARN_FRAME_TIME, or null: unpaced
        const char* timeScale;
        float step;
    } cases[] = {{"unpaced", nullptr, "1", float(1 / 30.0)},
                 {"paced", "0.005", "1", float(1 / 30.0)},
                 {"scale 4", nullptr, "4", float(4 / 30.0)}};
    std::vector<std::vector<float>> unpaced;
    for (const Case& c : cases)
    {
        std::vector<std::pair<std::string, std::string>> env = {{"QUARN_PROBE_TIME_SCALE", c.timeScale}};
        if (c.frameTime)
            env.emplace_back("QUARN_FRAME_TIME", c.frameTime);
        const PlayerRun run = RunGame(root + "/" + c.name, data, replay, {"--fixed-clock"}, env);
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        const std::vector<std::vector<float>> frames = FrameClockLines(run.out);
        ASSERT_GT(frames.size(), 60u) << c.name << run.out;
        // The first frame after the level starts may read 0 with a default step; from then on each
        // frame is exactly one step further.
        const double scale = std::strtod(c.timeScale, nullptr);
        const long first = std::lround(frames[1][0] * 30 / scale);
        for (size_t i = 1; i < frames.size(); ++i)
        {
            ASSERT_EQ(frames[i][0], float((first + long(i) - 1) * scale / 30.0)) << c.name << " frame line " << i;
            ASSERT_EQ(frames[i][1], c.step) << c.name << " frame line " << i;
            ASSERT_NEAR(frames[i][2] - frames[i - 1][2], 1 / 30.0, 1e-4) << c.name << " real time, line " << i;
        }
        if (scale == 1)
        {
            const std::vector<std::string> touch = LinesWith(run.out, "frame-clock touch at ");
            ASSERT_EQ(touch.size(), 1u) << c.name;
            EXPECT_EQ(Floats(touch[0], "frame-clock touch at ")[0], 1.0f) << c.name;
        }
        if (c.frameTime == nullptr && scale == 1)
            unpaced = frames;
        else if (scale == 1)
            EXPECT_EQ(frames, unpaced) << "pacing changed the game clock";
    }
}

// A probe of its own assembly runs in every shipped level beside the game's scripts and reads the
// game's registry and settings (offline without any).
TEST(GameHarnessRun, AProbeRunsInEveryShippedLevelBesideTheGame)
{
    const std::string root = Scratch("game-harness-probe");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "GameLinkProbe"}, {kEveryLevel, "LevelWalkProbe"}});
    const PlayerRun run = RunGame(root + "/run", data, "120 quit\n", {"--fixed-clock", "--size", "1024x768"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> done = LinesWith(run.out, "level-walk done ");
    ASSERT_EQ(done.size(), 1u) << run.out;
    const int levels = std::atoi(done[0].substr(done[0].find("done ") + 5).c_str());
    const std::vector<std::string> probes = LinesWith(run.out, "game-probe level ");
    ASSERT_EQ(probes.size(), size_t(levels)) << run.out;
    for (const std::string& line : probes)
    {
        EXPECT_EQ(line.find("first level  "), std::string::npos) << line;
        EXPECT_NE(line.find(" online False screen 1024x768"), std::string::npos) << line;
    }
}

// A test CA: with --ca-file a probe's download from a loopback HTTPS server signed by it succeeds;
// without, it ends in a certificate error; an unreadable file stops the player at start.
TEST(GameHarnessRun, ACAFileLetsDownloadsTrustATestServer)
{
    const std::string root = Scratch("game-harness-ca");
    const std::string ext = root + "/leaf.ext";
    WriteFile(ext, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    const std::string command =
        "cd " + root + " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=QuarnTestCA -keyout ca.key -out ca.pem "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
        "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout key.pem -out leaf.csr && "
        "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile leaf.ext -out cert.pem"
        " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    LoopbackHttpServer server({"--tls", root + "/cert.pem", root + "/key.pem"}, true);
    ASSERT_NE(server.Port(), 0);
    const std::string data = MakeGameBundle(root, {{1, "DownloadProbe"}});
    const std::vector<std::pair<std::string, std::string>> env = {{"QUARN_PROBE_URL", server.Url("/status?code=200")}};

    const PlayerRun trusted = RunGame(root + "/trusted", data, "20 quit\n", {"--ca-file", root + "/ca.pem"}, env);
    EXPECT_EQ(trusted.status, 0) << trusted.err;
    EXPECT_EQ(LinesWith(trusted.out, "download-probe "), std::vector<std::string>{"download-probe text status 200"})
        << trusted.out;

    const PlayerRun refused = RunGame(root + "/refused", data, "20 quit\n", {}, env);
    EXPECT_EQ(refused.status, 0) << refused.err;
    const std::vector<std::string> error = LinesWith(refused.out, "download-probe ");
    ASSERT_EQ(error.size(), 1u) << refused.out;
    EXPECT_EQ(error[0].rfind("download-probe error ", 0), 0u) << error[0];
    EXPECT_NE(error[0].find("certificate"), std::string::npos) << error[0];

    for (const std::string& bad : {root + "/missing.pem", root})
    {
        const PlayerRun stopped = RunGame(root + "/bad", data, "1 quit\n", {"--ca-file", bad});
        EXPECT_EQ(stopped.status, 2) << bad;
        EXPECT_NE(stopped.err.find("cannot read the CA file"), std::string::npos) << stopped.err;
    }
}

// Counts the connections made to it (libcurl's proxy variables point here).
class ConnectionCounter
{
public:
    ConnectionCounter()
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_Socket, 16) != 0 ||
            getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] {
            for (;;)
            {
                const int client = accept(m_Socket, nullptr, nullptr);
                if (client < 0 || m_Stop)
                    break;
                ++m_Count;
                close(client);
            }
        });
    }
    ~ConnectionCounter()
    {
        m_Stop = true;
        shutdown(m_Socket, SHUT_RDWR);
        close(m_Socket);
        if (m_Thread.joinable())
            m_Thread.join();
    }
    int Port() const { return m_Port; }
    int Count() const { return m_Count; }

private:
    int m_Socket = -1;
    int m_Port = 0;
    std::atomic<int> m_Count{0};
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// Without settings the game plays offline: through every level it has, it opens no connection.
TEST(GameHarnessRun, WithoutSettingsTheGameOpensNoConnection)
{
    ConnectionCounter proxy;
    ASSERT_NE(proxy.Port(), 0);
    unsetenv("QUARN_GAME_SERVER");
    unsetenv("QUARN_GAME_KEY");
    const std::string root = Scratch("game-harness-offline");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "LevelWalkProbe"}});
    const std::string url = "http://127.0.0.1:" + std::to_string(proxy.Port());
    std::vector<std::pair<std::string, std::string>> env = {{"NO_PROXY", ""}, {"no_proxy", ""}};
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        env.emplace_back(name, url);
    // The replay's touches and keys, then the probe walks the levels and quits.
    std::string replay = HarnessReplay(root + "/run");
    replay = replay.substr(0, replay.find("2.5 quit")) + "600 quit\n";
    const PlayerRun run = RunGame(root + "/run", data, replay, {"--fixed-clock"}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LinesWith(run.out, "level-walk done ").size(), 1u) << run.out;
    EXPECT_FALSE(std::filesystem::exists(root + "/run/config/QuarnPlayer/game.conf"));
    EXPECT_EQ(proxy.Count(), 0);
}

// ./play opens a 1024 x 768 drawable unless given a size: its pictures are that size.
TEST(GameHarnessRun, PlayHeadlessDrawsTheGameWindowSize)
{
    const std::filesystem::path source(QUARN_SOURCE_DIR);
    if (std::filesystem::weakly_canonical(QUARN_BINARY_DIR) != std::filesystem::weakly_canonical(source / "build"))
        GTEST_SKIP() << "./play builds and runs the regular build folder, not " << QUARN_BINARY_DIR;
    const std::string root = Scratch("game-harness-play");
    WriteFile(root + "/replay.txt", "0.5 screenshot " + root + "/play.png\n1 quit\n");
    const std::string command = "cd " + root + " && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + root +
                                "/config XDG_DATA_HOME=" + root + "/data XDG_CACHE_HOME=" + root + "/cache " +
                                PlayCommand(source) + " --headless --replay " + root + "/replay.txt > " + root +
                                "/play.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadWhole(root + "/play.log");
    Picture picture;
    ASSERT_TRUE(ReadPNG(root + "/play.png", picture)) << ReadWhole(root + "/play.log");
    EXPECT_EQ(picture.width, 1024);
    EXPECT_EQ(picture.height, 768);
}
} // namespace
