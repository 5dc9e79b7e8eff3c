/*
 * Writes and checks a folder's list of managed files with their sizes and SHA-256 digests, and
 * keeps an optional cache of files already hashed. VerifyAssemblyDigestList checks each listed
 * line against the file's stat identity and rehashes the file unless a cache entry vouches for it.
 * It then rejects any unlisted managed file and, only on full success, prunes and rewrites the
 * cache. Cache entries are keyed by absolute path and carry the stat identity, so any change to a
 * file forces a fresh hash.
 */
#include "Runtime/Mono/AssemblyDigestList.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Sha256.h"

const char kAssemblyDigestListName[] = "AssemblyDigests";

namespace
{
namespace fs = std::filesystem;

bool HashFile(const fs::path& path, uint64_t* size, std::string* digest)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    Sha256 hash;
    // Reading 64 KiB chunks keeps memory flat for large assemblies.
    std::vector<char> chunk(1 << 16);
    uint64_t total = 0;
    while (in)
    {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = in.gcount();
        // A file whose size is an exact multiple of the chunk reaches its end with a zero-byte
        // read, which stops the loop here.
        if (got <= 0)
            break;
        hash.Update(chunk.data(), static_cast<size_t>(got));
        total += static_cast<uint64_t>(got);
    }
    // Only bad() counts as failure, because eof and fail are expected after the last short read.
    if (in.bad())
        return false;
    *digest = Sha256::ToHex(hash.Finish());
    *size = total;
    return true;
}

bool IsHexDigest(const std::string& text)
{
    // Only lower-case digits pass, so a digest written in upper case is treated as malformed.
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What the file system says about a file; any write, rename over it or change of its status
// changes at least one of these.
struct FileIdentity
{
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

int64_t Nanoseconds(const timespec& t)
{
    // For example, 2 s and 5 ns gives 2000000005.
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool ReadIdentity(const fs::path& file, FileIdentity* identity)
{
    struct stat status{};
    // stat follows symbolic links, so a link to a regular file is described by its target.
    // Directories and other non-regular entries fail.
    if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    identity->device = static_cast<uint64_t>(status.st_dev);
    identity->inode = static_cast<uint64_t>(status.st_ino);
    identity->size = static_cast<uint64_t>(status.st_size);
    identity->modifiedNs = Nanoseconds(status.st_mtim);
    identity->changedNs = Nanoseconds(status.st_ctim);
    return true;
}

struct RememberedFile
{
    std::string sha256;
    FileIdentity identity;
};

// A cache file that cannot be read or parsed remembers nothing: it can only spare work, never
// vouch for a file it does not describe exactly.
const size_t kMaxRememberedFiles = 512;

std::map<std::string, RememberedFile> ReadRememberedFiles(const std::string& path)
{
    std::map<std::string, RememberedFile> files;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Lines past kMaxRememberedFiles are ignored, so an oversized cache file cannot grow the map
    // without bound.
    while (files.size() < kMaxRememberedFiles && std::getline(in, line))
    {
        std::istringstream fields(line);
        RememberedFile file;
        std::string name;
        fields >> file.sha256 >> file.identity.device >> file.identity.inode >> file.identity.size >>
            file.identity.modifiedNs >> file.identity.changedNs;
        // A line with a missing or non-numeric field, or a malformed digest, is skipped rather
        // than failing the read.
        if (!fields || !IsHexDigest(file.sha256))
            continue;
        // The name is the rest of the line, so it may contain spaces. Only absolute paths are
        // kept, which are the keys verification writes, and a repeated name keeps its last line.
        std::getline(fields >> std::ws, name);
        if (!name.empty() && name.front() == '/')
            files[name] = file;
    }
    return files;
}

std::string FormatRememberedFiles(const std::map<std::string, RememberedFile>& files)
{
    std::string text;
    // The map is ordered, so the same entries always give the same text, which lets the caller
    // compare texts to skip an unneeded write.
    for (const auto& [name, file] : files)
    {
        const FileIdentity& id = file.identity;
        text += file.sha256 + " " + std::to_string(id.device) + " " + std::to_string(id.inode) + " " +
                std::to_string(id.size) + " " + std::to_string(id.modifiedNs) + " " + std::to_string(id.changedNs) +
                " " + name + "\n";
    }
    return text;
}

int64_t NowNs()
{
    timespec now{};
    // This is wall-clock time, the clock that file status times follow, so it can be compared with
    // changedNs.
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}
}  // namespace

bool IsPlainFileName(const std::string& name)
{
    // A name with an embedded NUL is rejected, since the system call would cut it short there.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool IsManagedFileName(const std::string& fileName)
{
    const std::string extension = fs::path(fileName).extension().string();
    // The comparison is case-sensitive: "A.DLL" is not covered.
    return extension == ".dll" || extension == ".mdb";
}

std::vector<AssemblyDigest> ComputeAssemblyDigests(const std::string& managedFolder, std::string* error)
{
    std::vector<AssemblyDigest> digests;
    std::error_code ec;
    // Iterator errors land in ec instead of throwing; a folder that cannot be opened yields no
    // entries.
    for (const fs::directory_entry& entry : fs::directory_iterator(managedFolder, ec))
    {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || !IsManagedFileName(name))
            continue;
        AssemblyDigest digest;
        digest.fileName = name;
        if (!HashFile(entry.path(), &digest.size, &digest.sha256))
        {
            if (error)
                *error = "cannot read \"" + entry.path().string() + "\"";
            // One unreadable file discards every digest, so a partial list is never returned.
            return {};
        }
        digests.push_back(digest);
    }
    // On a listing error the files hashed so far are still returned, so callers must check *error
    // and not the vector.
    if (ec && error)
        *error = "cannot list \"" + managedFolder + "\": " + ec.message();
    std::sort(digests.begin(), digests.end(),
              [](const AssemblyDigest& a, const AssemblyDigest& b) { return a.fileName < b.fileName; });
    return digests;
}

bool WriteAssemblyDigestList(const std::string& managedFolder, std::string* error)
{
    std::string failure;
    const std::vector<AssemblyDigest> digests = ComputeAssemblyDigests(managedFolder, &failure);
    // Failure is told by the error text, because an empty vector is also the answer for a folder
    // with no managed files.
    if (!failure.empty())
    {
        if (error)
            *error = failure;
        return false;
    }
    std::string text;
    for (const AssemblyDigest& digest : digests)
        text += digest.sha256 + " " + std::to_string(digest.size) + " " + digest.fileName + "\n";
    const std::string path = (fs::path(managedFolder) / kAssemblyDigestListName).string();
    if (!WriteTextFile(text, path))
    {
        if (error)
            *error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

std::string VerifyAssemblyDigestList(const std::string& managedFolder)
{
    // The default cache has an empty path, so every listed file is hashed.
    return VerifyAssemblyDigestList(managedFolder, VerifiedAssemblyCache());
}

std::string VerifyAssemblyDigestList(const std::string& managedFolder, const VerifiedAssemblyCache& cache)
{
    std::map<std::string, RememberedFile> remembered;
    if (!cache.path.empty())
        remembered = ReadRememberedFiles(cache.path);
    // The original text is kept so that an unchanged cache is not rewritten at the end.
    const std::string rememberedText = FormatRememberedFiles(remembered);
    std::error_code absoluteError;
    // If the folder cannot be made absolute, no key is formed, so the cache is neither consulted
    // nor written.
    const fs::path absoluteFolder = fs::absolute(managedFolder, absoluteError).lexically_normal();

    const fs::path listPath = fs::path(managedFolder) / kAssemblyDigestListName;
    std::ifstream in(listPath, std::ios::binary);
    if (!in)
        return "The assembly list \"" + listPath.string() + "\" is missing";

    std::set<std::string> listed;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        std::istringstream fields(line);
        std::string sha, sizeText, name;
        fields >> sha >> sizeText;
        std::getline(fields >> std::ws, name);
        // At most 19 digits keeps stoull in range, because 19 nines is below 2^64, which is about
        // 1.8e19.
        const bool sizeIsNumber = !sizeText.empty() && sizeText.size() <= 19 &&
                                  std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Any malformed line fails the whole check. The name checks stop an entry from reaching
        // outside the folder or naming a file the list does not cover.
        if (!IsHexDigest(sha) || !sizeIsNumber || !IsPlainFileName(name) || !IsManagedFileName(name))
            return "The assembly list \"" + listPath.string() + "\" is damaged at line " + std::to_string(lineNumber);
        listed.insert(name);

        const fs::path file = fs::path(managedFolder) / name;
        FileIdentity identity;
        if (!ReadIdentity(file, &identity))
            return "The assembly \"" + file.string() + "\" is missing";
        const uint64_t expectedSize = std::stoull(sizeText);
        // The size comes from stat, so a file of the wrong size fails without being read.
        if (identity.size != expectedSize)
            return "The assembly \"" + file.string() + "\" is damaged (its size differs from the bundle's list)";
        // The key is the absolute path: one cache serves every bundle launched from this account.
        const std::string key = absoluteError ? std::string() : (absoluteFolder / name).string();
        const auto known = key.empty() ? remembered.end() : remembered.find(key);
        // On a cache hit (same digest, identical identity) the file is not read.
        if (known != remembered.end() && known->second.sha256 == sha && known->second.identity == identity)
            continue;
        // A stale entry is dropped now and is re-added below only if the file has settled.
        if (known != remembered.end())
            remembered.erase(known);
        // The time is taken before reading, so any status change during or after hashing is later
        // than this and keeps the file out of the cache.
        const int64_t hashedAtNs = NowNs();
        uint64_t size = 0;
        std::string digest;
        if (!HashFile(file, &size, &digest))
            return "The assembly \"" + file.string() + "\" cannot be read";
        // The size is checked again against the bytes actually read, since the file can change
        // after stat.
        if (size != expectedSize || digest != sha)
            return "The assembly \"" + file.string() + "\" is damaged (its SHA-256 differs from the bundle's list)";
        // For example, with settleSeconds 3 a file whose status changed at 100 s and was hashed at
        // 102 s is not remembered; hashed at 103 s it is.
        const bool settled = identity.changedNs <= hashedAtNs - static_cast<int64_t>(cache.settleSeconds * 1e9);
        // A newline in the key would break the cache's one-entry-per-line format.
        if (!key.empty() && key.find('\n') == std::string::npos && settled)
            remembered[key] = RememberedFile{sha, identity};
    }

    // An unlisted assembly would be opened by the runtime's search unchecked.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(managedFolder, ec))
    {
        const std::string name = entry.path().filename().string();
        // Any entry with a managed extension counts, including a subfolder, and names must match a
        // listed line exactly.
        if (IsManagedFileName(name) && !listed.count(name))
            return "The assembly \"" + entry.path().string() + "\" is not in the bundle's assembly list";
    }
    // Written only once everything verified; a cache that cannot be written costs the next launch
    // its hashing, nothing else.
    if (!cache.path.empty() && !absoluteError)
    {
        // Files of this folder no longer listed are forgotten; when the cache is full, so are other
        // folders' files (bundles launched before and perhaps long gone).
        const std::string prefix = absoluteFolder.string() + "/";
        // The map can exceed the limit here because the read stops at kMaxRememberedFiles and this
        // folder's new entries are added on top.
        const bool full = remembered.size() > kMaxRememberedFiles;
        std::erase_if(remembered, [&](const auto& entry) {
            const bool here = entry.first.rfind(prefix, 0) == 0;
            // Entries under this folder survive only while still listed. For example, with prefix
            // "/b/Managed/", a key "/b/Managed/Old.dll" that is no longer listed is erased, while
            // other folders' keys go only when the cache is full.
            return here ? !listed.count(entry.first.substr(prefix.size())) : full;
        });
        const std::string text = FormatRememberedFiles(remembered);
        std::error_code ec;
        // Written also when empty the first time, so the cache folder holds the same files from
        // the first launch on whatever the files' age.
        if (text != rememberedText || !fs::exists(cache.path, ec))
        {
            // The parent folder is created first, since a first launch may find it absent; the
            // write result is not checked.
            CreateDirectoryRecursive(fs::path(cache.path).parent_path().string());
            WriteTextFile(text, cache.path);
        }
    }
    // An empty string means every check passed.
    return std::string();
}
