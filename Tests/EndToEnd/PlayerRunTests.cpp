// Runs the built player headless on a fixture bundle, drives it with replay files and
// checks its console lines, exit status and frame counts.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char kPlayer[] = QUARN_BINARY_DIR "/bin/player";

struct PlayerRun
{
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string Scratch(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(QUARN_BINARY_DIR) / "e2e-tests" / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A bundle the stand-in player accepts: a data folder with a main data file.
std::string MakeBundle(const std::string& root)
{
    WriteFile(root + "/Data/mainData", "");
    return root + "/Data";
}

// Starts the player; onStdout sees the output so far and may act on the process.
PlayerRun RunPlayer(const std::string& scratch, const std::vector<std::string>& args,
                    const std::function<void(pid_t, const std::string&)>& onStdout = nullptr)
{
    PlayerRun run;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QUARN_HEADLESS", "1", 1);
        setenv("QUARN_FRAME_STATS", "1", 1);
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kPlayer));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(kPlayer, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (open > 0 && std::chrono::steady_clock::now() < deadline)
    {
        if (poll(fds, 2, 1000) < 0)
            break;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0)
            {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            if (i == 0 && onStdout)
                onStdout(pid, run.out);
        }
    }
    if (open > 0)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    return run;
}

// The shell's life-cycle lines, without the accelerometer watchdog's.
std::vector<std::string> LifeCycleLines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.find("->") != std::string::npos && line != "-> force accelerometer registration")
            lines.push_back(line);
    return lines;
}

struct FrameStats
{
    bool found = false;
    int run = 0, paused = 0;
    double seconds = 0;
};

FrameStats ParseFrameStats(const std::string& err)
{
    FrameStats stats;
    const size_t pos = err.find("frame stats: ");
    if (pos != std::string::npos)
        stats.found = std::sscanf(err.c_str() + pos, "frame stats: %d run, %d paused, %lf s", &stats.run,
                                  &stats.paused, &stats.seconds) == 3;
    return stats;
}
}

TEST(PlayerRun, HeadlessRunEndsOnAReplayedQuit)
{
    const std::string scratch = Scratch("quit");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "2.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationWillTerminate()"};
    EXPECT_EQ(LifeCycleLines(run.out), expected) << run.out;
    const FrameStats stats = ParseFrameStats(run.err);
    ASSERT_TRUE(stats.found) << run.err;
    ASSERT_GT(stats.seconds, 1.5);
    // Paced at 30 frames per second: never faster, and not far slower even on a busy machine.
    const double rate = stats.run / stats.seconds;
    EXPECT_LE(rate, 31.5) << stats.run << " frames in " << stats.seconds << " s";
    EXPECT_GE(rate, 10.0) << stats.run << " frames in " << stats.seconds << " s";
    EXPECT_EQ(stats.paused, 0);
}

TEST(PlayerRun, FocusLossPausesThePlayerUntilFocusReturns)
{
    const std::string scratch = Scratch("focus");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt",
              "0.5 focus lost\n"
              "1.5 focus gained\n"
              "2.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationDidResignActive()",
                                               "-> applicationDidBecomeActive()", "-> applicationWillTerminate()"};
    EXPECT_EQ(LifeCycleLines(run.out), expected) << run.out;
    const FrameStats stats = ParseFrameStats(run.err);
    ASSERT_TRUE(stats.found) << run.err;
    // About a second of frames was skipped while the player was paused.
    EXPECT_GE(stats.paused, 10) << run.err;
    EXPECT_GE(stats.run, 10) << run.err;
}

TEST(PlayerRun, MissingMainDataEndsWithStatusOneAndTheDroppedLinesOnStderr)
{
    const std::string scratch = Scratch("nodata");
    std::filesystem::create_directories(scratch + "/Data");
    const PlayerRun run = RunPlayer(scratch, {"--data", scratch + "/Data"});

    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No mainData file was found, quitting player!\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("   engine intialization failed\n"), std::string::npos) << run.err;
    // The console was not open yet: nothing of it reached standard output.
    EXPECT_EQ(run.out.find("mainData"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("applicationWillTerminate"), std::string::npos) << run.out;
}

TEST(PlayerRun, TerminationSignalShutsDownLikeAQuit)
{
    const std::string scratch = Scratch("sigterm");
    const std::string data = MakeBundle(scratch + "/bundle");
    bool sent = false;
    const PlayerRun run = RunPlayer(scratch, {"--data", data}, [&](pid_t pid, const std::string& out) {
        if (!sent && out.find("-> applicationDidFinishLaunching()") != std::string::npos)
        {
            kill(pid, SIGTERM);
            sent = true;
        }
    });
    ASSERT_TRUE(sent) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("-> applicationWillTerminate()"), std::string::npos) << run.out;
}

TEST(PlayerRun, MalformedArgumentsAndReplaysAreRefusedBeforeStarting)
{
    const std::string scratch = Scratch("badreplay");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "0.5 focus lost\n0.2 quit\n");
    PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("replay.txt: line 2: time goes backwards"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("applicationDidFinishLaunching"), std::string::npos);

    run = RunPlayer(scratch, {"--frobnicate"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("unknown argument '--frobnicate'"), std::string::npos) << run.err;
}

TEST(PlayerRun, NativePluginFunctionsAreExportedFromTheExecutable)
{
    const std::string command = std::string("nm -D --defined-only ") + kPlayer;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        symbols.append(buffer, n);
    pclose(pipe);
    for (const char* name : {" AddAppleAttribute\n", " HasModifiedAttribute\n"})
        EXPECT_NE(symbols.find(name), std::string::npos) << name;
}
