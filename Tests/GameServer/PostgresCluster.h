#pragma once
// A PostgreSQL server of the test's own: initdb in a temporary folder, listening only on a socket
// in that folder, stopped and removed with the object, or when the test process ends without
// running its destructor. Run as root, it runs as the package's "postgres" account (the server
// refuses to run as root).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{
class PostgresCluster
{
public:
    PostgresCluster()
    {
        std::string pattern = "/tmp/gameserver-pg-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
        {
            m_Error = "no temporary folder";
            return;
        }
        m_Folder = pattern;
        const std::string bin = ServerBinaries();
        if (bin.empty())
        {
            m_Error = "no PostgreSQL server installed under /usr/lib/postgresql";
            return;
        }
        if (geteuid() == 0)
        {
            const passwd* account = getpwnam("postgres");
            if (account == nullptr || chown(m_Folder.c_str(), account->pw_uid, account->pw_gid) != 0)
            {
                m_Error = "no postgres account to run the server as";
                return;
            }
            m_As = "runuser -u postgres -- ";
        }
        m_Bin = bin;
        m_Port = std::to_string(20000 + getpid() % 20000);
        const std::string quiet = " >>" + m_Folder + "/setup.log 2>&1";
        if (std::system((m_As + bin + "/initdb -D " + m_Folder + "/data -U postgres -A trust --no-locale -E UTF8 --no-sync" + quiet).c_str()) != 0)
        {
            m_Error = "initdb failed (see " + m_Folder + "/setup.log)";
            return;
        }
        const std::string options = "-k " + m_Folder + " -p " + m_Port + " -c listen_addresses= -c fsync=off";
        if (std::system((m_As + bin + "/pg_ctl -D " + m_Folder + "/data -l " + m_Folder + "/server.log -w -o '" +
                         options + "' start" + quiet).c_str()) != 0)
        {
            m_Error = "the server did not start (see " + m_Folder + "/server.log)";
            return;
        }
        m_Running = true;
        WatchForTheTestProcessEnd();
    }

    ~PostgresCluster()
    {
        if (m_Running)
            std::system((m_As + m_Bin + "/pg_ctl -D " + m_Folder + "/data -m immediate -w stop >/dev/null 2>&1").c_str());
        if (!m_Folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folder, ignored);
        }
        if (m_Watch >= 0)
        {
            const char done = 1;
            (void)!write(m_Watch, &done, 1);
            close(m_Watch);
        }
    }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool Running() const { return m_Running; }
    const std::string& Error() const { return m_Error; }

    // A new empty database; its connection URI, or empty when it could not be made.
    std::string CreateDatabase(const std::string& name)
    {
        if (!m_Running)
            return {};
        const std::string command = m_As + m_Bin + "/createdb -h " + m_Folder + " -p " + m_Port + " -U postgres " + name +
                                    " >>" + m_Folder + "/setup.log 2>&1";
        if (std::system(command.c_str()) != 0)
            return {};
        return "postgresql:///" + name + "?host=" + m_Folder + "&port=" + m_Port + "&user=postgres";
    }

    // Stops the server (fast: sessions are ended) or starts it again on the same port.
    bool Stop() { return Control("-m fast stop"); }
    bool Start()
    {
        const std::string options = "-k " + m_Folder + " -p " + m_Port + " -c listen_addresses= -c fsync=off";
        return Control("-l " + m_Folder + "/server.log -o '" + options + "' start");
    }

    // Freezes every process of the server (SIGSTOP), as a machine that stopped answering, or lets
    // them go on (SIGCONT).
    void Signal(int signal)
    {
        const pid_t postmaster = ServerPid();
        if (postmaster <= 0)
            return;
        kill((pid_t)postmaster, signal);
        for (const auto& entry : std::filesystem::directory_iterator("/proc"))
        {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state;
            long parent = 0;
            if (stat >> pid >> name >> state >> parent && parent == postmaster)
                kill((pid_t)std::atol(pid.c_str()), signal);
        }
    }

    // The server's main process, or 0 when it is not running.
    pid_t ServerPid() const
    {
        std::ifstream pidFile(m_Folder + "/data/postmaster.pid");
        long postmaster = 0;
        pidFile >> postmaster;
        return static_cast<pid_t>(postmaster > 0 ? postmaster : 0);
    }

private:
    // The server is a daemon of its control program, out of the kernel's reach when the test process
    // dies (a case killed at its time limit runs no destructor). A watcher outside the test's process
    // tree (the time limit's kill takes the tree) waits on a pipe only the test process writes: end of
    // file without the destructor's byte means the test process is gone, and the watcher stops the
    // server and removes its folder.
    void WatchForTheTestProcessEnd()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        const std::string cleanUp = m_As + m_Bin + "/pg_ctl -D " + m_Folder + "/data -m immediate -w stop >/dev/null 2>&1; rm -rf " + m_Folder;
        const pid_t middle = fork();
        if (middle == 0)
        {
            if (fork() != 0)
                _exit(0);
            close(fds[1]);
            setsid();
            char done = 0;
            ssize_t got;
            while ((got = read(fds[0], &done, 1)) < 0 && errno == EINTR)
            {
            }
            if (got == 1)
                _exit(0);
            execl("/bin/sh", "sh", "-c", cleanUp.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        if (middle < 0)
        {
            close(fds[1]);
            return;
        }
        waitpid(middle, nullptr, 0);
        m_Watch = fds[1];
    }

    bool Control(const std::string& action)
    {
        return std::system((m_As + m_Bin + "/pg_ctl -D " + m_Folder + "/data -w " + action + " >>" + m_Folder +
                            "/setup.log 2>&1").c_str()) == 0;
    }

    // The newest installed server's programs.
    static std::string ServerBinaries()
    {
        std::string best;
        std::error_code code;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", code))
            if (std::filesystem::exists(entry.path() / "bin/initdb") &&
                (best.empty() || std::stoi(entry.path().filename().string()) > std::stoi(std::filesystem::path(best).parent_path().filename().string())))
                best = (entry.path() / "bin").string();
        return best;
    }

    std::string m_Folder, m_Bin, m_As, m_Port, m_Error;
    bool m_Running = false;
    int m_Watch = -1;
};
}
