#pragma once
// A virtual X server (Xvfb) for the window tests: started on a free display number, stopped when the
// object goes. Unavailable (with the reason) when Xvfb is not installed or does not come up; the
// tests then skip with that message.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace E2E
{
class VirtualDisplay
{
public:
    explicit VirtualDisplay(const std::string& screen = "1280x1024x24")
    {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string xvfb;
        for (const char* path : candidates)
            if (access(path, X_OK) == 0)
                xvfb = path;
        if (xvfb.empty())
        {
            m_Reason = "Xvfb is not installed (scripts/install-deps.sh installs it)";
            return;
        }
        // A display number no other server holds: the lock file names the holder.
        for (int number = 90 + getpid() % 300; number < 1000; ++number)
            if (!std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            {
                m_Number = number;
                break;
            }
        const std::string display = ":" + std::to_string(m_Number);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            // The server's chatter would mix with the test's output.
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execl(xvfb.c_str(), "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(m_Number);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            {
                m_Pid = -1;
                m_Reason = "Xvfb " + display + " stopped at start-up";
                return;
            }
            if (std::filesystem::exists(socket))
            {
                m_Display = display;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_Reason = "Xvfb " + display + " did not come up";
    }

    ~VirtualDisplay()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Available() const { return !m_Display.empty(); }
    const std::string& Display() const { return m_Display; }
    const std::string& Reason() const { return m_Reason; }

private:
    pid_t m_Pid = -1;
    int m_Number = 0;
    std::string m_Display;
    std::string m_Reason;
};
}
