#pragma once
// What tests and benchmarks of the game server share: a test CA and a server certificate for
// 127.0.0.1 made with openssl, a small seed folder, and the server as a process of its own.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ContentNames.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace TestSupport
{
struct TestCertificates
{
    std::string caFile;           // the CA the client trusts
    std::string certificateFile;  // the server's, signed by the CA, for IP 127.0.0.1
    std::string keyFile;
};

// Makes a CA and a server certificate under `folder`; false when openssl fails.
inline bool MakeTestCertificates(const std::string& folder, TestCertificates& out)
{
    out = {folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
    std::ofstream(folder + "/san.ext") << "subjectAltName=IP:127.0.0.1\n";
    const std::string quiet = " >/dev/null 2>&1";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commands[] = {
        "openssl req -x509" + ec + " -days 2 -subj /CN=GameServerTestCA -keyout " + folder + "/ca.key -out " + out.caFile,
        "openssl req" + ec + " -subj /CN=127.0.0.1 -keyout " + out.keyFile + " -out " + folder + "/server.csr",
        "openssl x509 -req -days 2 -in " + folder + "/server.csr -CA " + out.caFile + " -CAkey " + folder +
            "/ca.key -CAcreateserial -extfile " + folder + "/san.ext -out " + out.certificateFile,
    };
    for (const std::string& command : commands)
        if (std::system((command + quiet).c_str()) != 0)
            return false;
    return true;
}

// A layout the check accepts, named `name`, with `parts` bumpers.
inline LayoutFile::Layout SeedLayout(const std::string& name, const std::string& info, int parts = 2)
{
    LayoutFile::Layout layout;
    layout.layoutName = name;
    layout.infoText = info;
    layout.textureNumber = 1;
    for (int i = 0; i < parts; ++i)
    {
        LayoutFile::LayoutEntry entry;
        entry.objectName = "Bumper" + std::string(ContentNames::PartFieldSeparator) + "1" +
                           std::string(ContentNames::PartFieldSeparator) + std::to_string(i);
        entry.position[0] = (float)(i % 10) - 5;
        layout.entries.push_back(entry);
    }
    layout.points.assign(30, 0.0f);
    layout.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    return layout;
}

inline std::string SeedLayoutBytes(const std::string& name, const std::string& info, int parts = 2)
{
    const std::vector<uint8_t> bytes = LayoutFile::WriteLayout(SeedLayout(name, info, parts));
    return std::string(bytes.begin(), bytes.end());
}

// Two images, built-in "Classic", shared "Alpha" and "Beta", a music list of one track.
inline void MakeSeedFolder(const std::string& seed)
{
    namespace fs = std::filesystem;
    for (const char* folder : {"builtin", "shared", "images", "music"})
        fs::create_directories(seed + "/" + folder);
    const std::string ext(ContentNames::LayoutExtension);
    std::ofstream(seed + "/limits") << "models 8\nskins 4\n";
    std::ofstream(seed + "/highest") << "2\n";
    std::ofstream(seed + "/builtin/Classic" + ext, std::ios::binary) << SeedLayoutBytes("Classic", "built in");
    std::ofstream(seed + "/shared/Alpha" + ext, std::ios::binary) << SeedLayoutBytes("Alpha", "the first");
    std::ofstream(seed + "/shared/Beta" + ext, std::ios::binary) << SeedLayoutBytes("Beta", "the second");
    for (int n = 1; n <= 2; ++n)
        for (std::string_view prefix : {ContentNames::ServerImagePreviewPrefix, ContentNames::ServerImageTexturePrefix})
            std::ofstream(seed + "/images/" + std::string(prefix) + "00" + std::to_string(n) +
                              std::string(ContentNames::ServerImageExtension),
                          std::ios::binary)
                << "\xFF\xD8\xFF" << prefix << n;
    std::ofstream(seed + "/music/list") << "Tune" << ContentNames::ServerMusicFieldSeparator << "A tune"
                                        << ContentNames::ServerMusicFieldSeparator << "60";
    std::ofstream(seed + "/music/Tune" + std::string(ContentNames::ServerMusicTrackExtension), std::ios::binary)
        << "M.K. module bytes";
}

// The gameserver executable of this build as a child process, its output kept in files.
class GameServerProcess
{
public:
    // Starts `gameserver` with the arguments and waits for its "listening on" line (Port() 0 when
    // it did not come).
    explicit GameServerProcess(const std::string& outputFolder, std::vector<std::string> arguments)
    {
        // Each process of a test has files of its own, so a restart never reads the last one's port.
        static int sStarted = 0;
        const std::string stem = outputFolder + "/server" + std::to_string(++sStarted);
        m_Stdout = stem + ".out";
        m_Stderr = stem + ".err";
        m_Pid = fork();
        if (m_Pid == 0)
        {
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
        for (int i = 0; i < 1000 && m_Port == 0 && Running(); ++i)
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
