#pragma once
// A PostgreSQL server of the test's own: initdb in a temporary folder, listening only on a socket
// in that folder, stopped and removed with the object. Run as root, it runs as the package's
// "postgres" account (the server refuses to run as root).
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string>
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
        std::ifstream pidFile(m_Folder + "/data/postmaster.pid");
        long postmaster = 0;
        pidFile >> postmaster;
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

private:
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
};
}
