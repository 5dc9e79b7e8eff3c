#pragma once
// The gameserver executable of this build as a child process, for the tests that run it.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Tests/Support/TestChildProcess.h"

namespace TestSupport
{
// The server's output is kept in files of its own.
class GameServerProcess
{
public:
    // Starts `gameserver` with the arguments and waits for its "listening on" line (Port() 0 when
    // it did not come, or the server ended first).
    explicit GameServerProcess(const std::string& outputFolder, std::vector<std::string> arguments)
    {
        // Each process of a test has files of its own, so a restart never reads the last one's port.
        static int sStarted = 0;
        const std::string stem = outputFolder + "/server" + std::to_string(++sStarted);
        m_Stdout = stem + ".out";
        m_Stderr = stem + ".err";
        const pid_t testProcess = getpid();
        m_Pid = fork();
        if (m_Pid == 0)
        {
            EndWithTheTestProcess(testProcess);
            freopen(m_Stdout.c_str(), "a", stdout);
            freopen(m_Stderr.c_str(), "a", stderr);
            const std::string program = std::string(QUARN_BINARY_DIR) + "/bin/gameserver";
            arguments.insert(arguments.begin(), program);
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        // Only a server that hangs at start-up meets this bound: on a loaded machine its import
        // alone has taken more than ten seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (m_Port == 0 && Running() && std::chrono::steady_clock::now() < deadline)
        {
            usleep(10000);
            std::ifstream out(m_Stdout);
            std::string line;
            while (std::getline(out, line))
                if (line.rfind("listening on 127.0.0.1:", 0) == 0)
                    m_Port = std::atoi(line.c_str() + 23);
        }
    }
    ~GameServerProcess() { Stop(SIGTERM); }
    GameServerProcess(const GameServerProcess&) = delete;
    GameServerProcess& operator=(const GameServerProcess&) = delete;

    int Port() const { return m_Port; }
    pid_t Pid() const { return m_Pid; }
    // The resident memory of the process in KiB, 0 when it cannot be read.
    long ResidentKiB() const
    {
        std::ifstream status("/proc/" + std::to_string(m_Pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return 0;
    }
    // How many sockets the process holds, its listening one included: the server holds one for each
    // connection from its accept to its close.
    int OpenSockets() const
    {
        int sockets = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator it("/proc/" + std::to_string(m_Pid) + "/fd", error), end;
             !error && it != end; it.increment(error))
        {
            char target[64] = {};
            // A descriptor closed meanwhile reads as nothing.
            if (readlink(it->path().c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("socket:", 0) == 0)
                ++sockets;
        }
        return sockets;
    }
    std::string Url(const std::string& target) const { return "https://127.0.0.1:" + std::to_string(m_Port) + target; }

    // Sends the signal and waits; the exit status (-1 if it was already gone).
    int Stop(int signal)
    {
        if (m_Pid <= 0)
            return -1;
        kill(m_Pid, signal);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
        return status;
    }

    bool Running()
    {
        int status = 0;
        return m_Pid > 0 && waitpid(m_Pid, &status, WNOHANG) == 0;
    }

    std::string Output() const
    {
        std::ifstream out(m_Stdout), err(m_Stderr);
        std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
        text.append((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        return text;
    }

private:
    std::string m_Stdout, m_Stderr;
    pid_t m_Pid = -1;
    int m_Port = 0;
};
}
