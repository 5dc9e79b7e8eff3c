#pragma once
// Built bundles kept for reuse within one build folder: many cases build the very same bundle (the
// shipped content with the same probes), which costs seconds each, several times that in the
// sanitized builds. A bundle is kept under a hash of everything its build reads: the sources, every
// file of the content folder, the shared constants, the assemblies copied in, the system fonts the
// builder may pick, and this executable (which holds the builder). A case gets its own copy, so what
// it does to its bundle never reaches the next case.
//
// Safe with cases running in parallel processes: an entry is written whole into a folder of its own
// and then renamed to its key, so it either exists complete or not at all; two processes that build
// the same bundle at once both rename, and the loser drops its copy. Entries made by an older build
// of this executable are removed when a new one is stored. QUARN_E2E_BUNDLE_CACHE=0 turns it off.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Runtime/Utilities/Sha256.h"
#include "Tests/EndToEnd/FileBytes.h"
#include "Tools/BundleBuilder/BundleBuilder.h"

namespace E2E
{
class BundleKey
{
public:
    BundleKey()
    {
        Text("e2e bundle 1");
        // The builder is compiled into this executable: a rebuilt one may build other bytes.
        struct stat self{};
        if (stat("/proc/self/exe", &self) == 0)
            Text(std::to_string(self.st_size) + ":" + std::to_string(self.st_mtim.tv_sec) + "." +
                 std::to_string(self.st_mtim.tv_nsec));
        else
            m_Usable = false;
    }

    void Text(const std::string& text)
    {
        const uint64_t size = text.size();
        m_Hash.Update(&size, sizeof size);
        m_Hash.Update(text.data(), text.size());
    }

    // A file's bytes under its name; a file that cannot be read makes the key unusable.
    void File(const std::filesystem::path& path, const std::string& name)
    {
        std::string bytes;
        if (!ReadFileBytes(path.string(), bytes))
        {
            m_Usable = false;
            return;
        }
        Text(name);
        Text(bytes);
    }

    // Every regular file below a folder, by relative path, in path order.
    void Folder(const std::filesystem::path& folder)
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (it->is_regular_file())
                files.push_back(it->path());
        if (error)
            m_Usable = false;
        std::sort(files.begin(), files.end());
        Text(folder.string());
        for (const std::filesystem::path& file : files)
            File(file, std::filesystem::relative(file, folder).string());
    }

    // The system font folders as the builder searches them: names, sizes and times, not bytes.
    void SystemFonts()
    {
        std::vector<std::filesystem::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
        if (const char* home = std::getenv("HOME"))
            folders.push_back(std::filesystem::path(home) / ".local/share/fonts");
        std::vector<std::string> lines;
        for (const std::filesystem::path& folder : folders)
        {
            std::error_code error;
            for (std::filesystem::recursive_directory_iterator
                     it(folder, std::filesystem::directory_options::skip_permission_denied, error), end;
                 !error && it != end; it.increment(error))
            {
                struct stat info{};
                if (it->is_regular_file() && stat(it->path().c_str(), &info) == 0)
                    lines.push_back(it->path().string() + ":" + std::to_string(info.st_size) + ":" +
                                    std::to_string(info.st_mtim.tv_sec));
            }
        }
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines)
            Text(line);
    }

    bool Usable() const { return m_Usable; }
    std::string Finish() { return Sha256::ToHex(m_Hash.Finish()); }

private:
    Sha256 m_Hash;
    bool m_Usable = true;
};

inline bool BundleCacheEnabled()
{
    const char* setting = std::getenv("QUARN_E2E_BUNDLE_CACHE");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

inline std::filesystem::path BundleCacheFolder()
{
    return std::filesystem::path(QUARN_BINARY_DIR) / "e2e-bundle-cache";
}

// Held while a process builds the bundle of a key, so that a case starting meanwhile waits and then
// copies it instead of building it a second time. Released (and the lock file left) when destroyed.
class BundleBuildLock
{
public:
    explicit BundleBuildLock(const std::string& key)
    {
        std::error_code error;
        std::filesystem::create_directories(BundleCacheFolder(), error);
        m_Fd = open((BundleCacheFolder() / ("lock-" + key)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_Fd >= 0)
            while (flock(m_Fd, LOCK_EX) != 0 && errno == EINTR)
            {
            }
    }
    ~BundleBuildLock()
    {
        if (m_Fd >= 0)
            close(m_Fd);  // releases the lock
    }
    BundleBuildLock(const BundleBuildLock&) = delete;
    BundleBuildLock& operator=(const BundleBuildLock&) = delete;

private:
    int m_Fd = -1;
};

// Copies the kept bundle of `key` to dataFolder, all of it or all but its Managed folder; false when
// there is none (or the copy failed, which leaves the caller to build the bundle itself).
inline bool TakeCachedBundle(const std::string& key, const std::string& dataFolder, bool withManaged = true)
{
    const std::filesystem::path entry = BundleCacheFolder() / key / "Data";
    std::error_code error;
    if (!std::filesystem::is_directory(entry, error))
        return false;
    std::filesystem::remove_all(dataFolder, error);
    std::filesystem::create_directories(dataFolder, error);
    for (std::filesystem::directory_iterator it(entry, error), end; !error && it != end; it.increment(error))
        if (withManaged || it->path().filename() != "Managed")
            std::filesystem::copy(it->path(), std::filesystem::path(dataFolder) / it->path().filename(),
                                  std::filesystem::copy_options::recursive, error);
    if (error)
    {
        std::filesystem::remove_all(dataFolder, error);
        return false;
    }
    return true;
}

// The kept bundle that another build with the same base (everything but its own sources) left, named
// "base-<base key>", to build from incrementally: its generators' results and unchanged files are
// taken, what this build's sources change is written again.
inline bool TakeBaseBundle(const std::string& baseKey, const std::string& dataFolder)
{
    std::error_code error;
    const std::filesystem::path link = BundleCacheFolder() / ("base-" + baseKey);
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    return !error && TakeCachedBundle(target.filename().string(), dataFolder, false);
}

// Keeps a copy of a freshly built bundle under `key`. A failure only means the next case builds again.
inline void StoreCachedBundle(const std::string& key, const std::string& baseKey, const std::string& dataFolder)
{
    const std::filesystem::path root = BundleCacheFolder();
    std::error_code error;
    std::filesystem::create_directories(root, error);
    std::string staging = (root / "new-XXXXXX").string();
    if (error || mkdtemp(staging.data()) == nullptr)
        return;
    std::filesystem::copy(dataFolder, std::filesystem::path(staging) / "Data",
                          std::filesystem::copy_options::recursive, error);
    if (error || rename(staging.c_str(), (root / key).c_str()) != 0)
    {
        std::filesystem::remove_all(staging, error);
        return;
    }
    // The first bundle of a base becomes that base's (a link is made whole or not at all).
    symlink(key.c_str(), (root / ("base-" + baseKey)).c_str());
    // Entries (and abandoned staging folders) older than this executable cannot match its keys.
    struct stat self{};
    if (stat("/proc/self/exe", &self) != 0)
        return;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    {
        struct stat info{};
        if (lstat(it->path().c_str(), &info) == 0 && info.st_mtim.tv_sec < self.st_mtim.tv_sec)
        {
            // Renamed away first, so no process ever copies from a half-removed entry.
            std::string doomed = (root / "old-XXXXXX").string();
            std::error_code ignored;
            if (mkdtemp(doomed.data()) == nullptr)
                continue;
            rename(it->path().c_str(), (doomed + "/entry").c_str());
            std::filesystem::remove_all(doomed, ignored);
        }
    }
}
} // namespace E2E
