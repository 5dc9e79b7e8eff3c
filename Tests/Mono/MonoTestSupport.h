#pragma once
// Helpers of the script-host tests: data folders made of links to the built assemblies, the
// start-up driver run in its own process, and lines of the probe sources.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace MonoTest
{
inline std::string ManagedDir() { return QUARN_MANAGED_DIR; }
inline std::string ProbeDir() { return QUARN_PROBE_DIR; }

// A fresh folder holding "Managed/<name>" links (plus the symbol file when there is one).
inline std::string MakeDataDir(const std::vector<std::pair<std::string, std::string>>& assemblies)
{
    char pattern[] = "/tmp/quarn-mono-XXXXXX";
    std::string root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/Managed");
    for (const auto& [name, target] : assemblies)
    {
        std::filesystem::create_symlink(target, root + "/Managed/" + name);
        if (std::filesystem::exists(target + ".mdb"))
            std::filesystem::create_symlink(target + ".mdb", root + "/Managed/" + name + ".mdb");
    }
    return root;
}

// Removes a data folder made by MakeDataDir when the test ends.
struct ScopedDataDir
{
    explicit ScopedDataDir(std::string p) : path(std::move(p)) {}
    ~ScopedDataDir() { std::error_code ignored; std::filesystem::remove_all(path, ignored); }
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;
    std::string path;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct DriverResult
{
    int exitCode = -1;
    std::string output;   // standard output and standard error together
};

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

inline DriverResult RunDriver(const std::vector<std::string>& args, const std::string& environment = "")
{
    std::string command = environment + " " + Quote(QUARN_SCRIPT_DRIVER);
    for (const std::string& a : args)
        command += " " + Quote(a);
    command += " 2>&1";
    DriverResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// 1-based number of the first line of a source file that holds the marker.
inline int MarkerLine(const std::string& relativePath, const std::string& marker)
{
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/" + relativePath);
    std::string line;
    for (int n = 1; std::getline(in, line); n++)
        if (line.find(marker) != std::string::npos)
            return n;
    return -1;
}

inline size_t CountOccurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        count++;
    return count;
}
} // namespace MonoTest
