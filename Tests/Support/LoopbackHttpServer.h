#pragma once
// Starts Tests/Support/loopback_http_server.py on a free loopback port for the lifetime of the
// object (the server ends when its stdin closes). See the script for its routes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class LoopbackHttpServer
{
public:
    // extraArgs: "--tls", cert, key; "--files", folder.
    explicit LoopbackHttpServer(std::vector<std::string> extraArgs = {}, bool tls = false) : m_Tls(tls)
    {
        int toChild[2], fromChild[2];
        // If a pipe cannot be made, no child starts and Port stays 0.
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            const std::string script = std::string(QUARN_SOURCE_DIR) + "/Tests/Support/loopback_http_server.py";
            std::vector<std::string> args = {"python3", script};
            args.insert(args.end(), extraArgs.begin(), extraArgs.end());
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execvp("python3", argv.data());
            // This runs only when execvp fails; _exit skips the exit handlers and stream buffers
            // copied from the parent.
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_Stdin = toChild[1];
        FILE* out = fdopen(fromChild[0], "r");
        // This blocks until the script prints its port; output that is not a number, or an early
        // exit, leaves the port at 0.
        if (out != nullptr && fscanf(out, "%d", &m_Port) != 1)
            m_Port = 0;
        if (out != nullptr)
            fclose(out);
    }

    ~LoopbackHttpServer()
    {
        // Stdin is closed first so the script can end on its own; then SIGTERM and waitpid reap
        // the child.
        if (m_Stdin >= 0)
            close(m_Stdin);
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_Port; }
    std::string Url(const std::string& path) const
    {
        return std::string(m_Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
    }

private:
    pid_t m_Pid = -1;
    int m_Stdin = -1;
    int m_Port = 0;
    bool m_Tls = false;
};
