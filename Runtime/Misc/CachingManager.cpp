/*
 * Keeps unpacked bundles on disk below the caches folder and accounts for them. BundleCache names
 * one cache folder and reads its info file, then scans its entry folders on a worker thread,
 * adding each entry's size and time under m_Mutex into a multiset ordered by time. FreeSpace
 * deletes entries from the oldest end of that set until a requested size fits under the maximum.
 * CachingManager owns the current cache, which the process-wide accessor creates on first use as
 * "Shared" and then deletes leftover temporary folders. The free functions build cache paths,
 * hashed entry names and the per-entry info files that a later scan reads back.
 */
#include "Runtime/Misc/CachingManager.h"

#include <nettle/sha1.h>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>

#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kInfoName = "__info";
const char* const kLockName = "__lock";

// Seconds since the epoch, the unit of every stored time, every expiry and kExpirationDelay.
int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::string CacheRoot()
{
    const std::string caches = GetCachesPath();
    // Empty when the platform gives no caches folder, and every path built below it is then empty
    // too.
    return caches.empty() ? std::string() : AppendPathName(caches, "QuarnCache");
}

std::string JoinBelow(const std::string& folder, const std::string& relative, bool create)
{
    // An empty relative names the folder itself. With create, the joined path is made as a
    // directory, and a failed creation returns empty text, so callers test for empty.
    const std::string path = relative.empty() ? folder : AppendPathName(folder, relative);
    if (create && !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}

// Bytes of every file below the folder; links are not followed.
uint64_t FolderSize(const std::string& folder)
{
    uint64_t size = 0;
    std::error_code error;
    // The first error, from the walk or from a status query, ends the loop, and the bytes counted
    // up to then are returned.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error))
            size += it->file_size(error);
    return size;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text;
    // A missing info file is normal (a fresh cache, an entry without one): no message.
    if (!IsFileCreated(path) || !ReadTextFile(text, path))
        return lines;
    // A last line without a newline is still returned, and an empty file gives no lines.
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::unique_ptr<CachingManager>& ManagerSlot()
{
    // Empty until GetCachingManager first runs, and empty again after ResetCachingManager.
    static std::unique_ptr<CachingManager> manager;
    return manager;
}

// Temporary folders of earlier runs that nobody writes any more.
void CleanTemporaryFolders()
{
    const std::string temp = GetCachePath("Temp", false);
    std::set<std::string> entries;
    if (temp.empty() || !CollectDirectoryEntries(temp, entries))
        return;
    for (const std::string& entry : entries)
    {
        // A folder survives only when it has a lock file and is in use. An unlocked folder, or a
        // locked one that nothing holds, is deleted.
        const bool locked = IsFileCreated(AppendPathName(entry, kLockName));
        if (locked && IsFileOrDirectoryInUse(entry))
            continue;
        DeleteFileOrDirectory(entry);
    }
}
} // namespace

BundleCache::BundleCache() = default;

BundleCache::~BundleCache()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Raising m_ScanDone makes Scan stop before its next entry, so the wait below does not sit
        // through the rest of a long walk.
        m_ScanDone = true;
    }
    m_Thread.WaitForExit(true);
}

void BundleCache::Init(const std::string& name, bool startScan)
{
    m_Name = name;
    // The default when there is no info file. A readable first line replaces it, and text that is
    // not a number gives 0.
    m_ExpiryTime = Now() + kExpirationDelay;
    const std::vector<std::string> lines = ReadLines(GetPath(kInfoName, false));
    if (!lines.empty())
        m_ExpiryTime = std::strtoll(lines[0].c_str(), nullptr, 10);
    // Without a scan nothing is counted, so m_Used and m_Entries keep what they already held.
    if (!startScan)
    {
        m_ScanDone = true;
        return;
    }
    {
        Mutex::AutoLock lock(m_Mutex);
        // The counts are reset before the thread starts, so GetUsed and GetEntries never mix old
        // totals with the new scan.
        m_ScanDone = false;
        m_Used = 0;
        m_Entries.clear();
    }
    m_Thread.Run(&BundleCache::ScanThread, this);
}

std::string BundleCache::GetPath(const std::string& relative, bool create) const
{
    const std::string folder = GetCachePath(m_Name, create);
    if (folder.empty())
        return folder;
    return JoinBelow(folder, relative, create);
}

// Static entry point for Thread::Run; self is the BundleCache that Init passed.
void* BundleCache::ScanThread(void* self)
{
    static_cast<BundleCache*>(self)->Scan();
    return nullptr;
}

void BundleCache::Scan()
{
    std::set<std::string> entries;
    CollectDirectoryEntries(GetPath("", false), entries);
    for (const std::string& entry : entries)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            if (m_ScanDone)
                break;
        }
        std::error_code error;
        // symlink_status does not follow links, so a link to a folder is not counted as an entry,
        // and an error counts as not a directory.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, error)))
            AddEntry(entry, FolderSize(entry));
    }
    Mutex::AutoLock lock(m_Mutex);
    WriteInfoFile(false);
    m_ScanDone = true;
}

void BundleCache::WaitForScan()
{
    m_Thread.WaitForExit(false);
}

void BundleCache::AddEntry(const std::string& folder, uint64_t size)
{
    int64_t time = 0;
    const std::vector<std::string> lines = ReadLines(AppendPathName(folder, kInfoName));
    // WriteEntryInfo writes -1 on the first line and the write time on the second. Any other
    // layout leaves time 0, so the entry never expires here and sorts as the oldest.
    if (lines.size() >= 2 && std::strtoll(lines[0].c_str(), nullptr, 10) < 0)
        time = std::strtoll(lines[1].c_str(), nullptr, 10);
    // Example: with Now() at 20,000,000 the cutoff is 7,040,000, so an entry stamped 7,000,000 is
    // deleted and never counted.
    if (time > 0 && time < Now() - kExpirationDelay)
    {
        DeleteFileOrDirectory(folder);
        return;
    }
    BundleCacheEntry entry;
    entry.path = folder;
    entry.size = size;
    entry.time = time;
    // Only an '@' after the last slash counts: "x/abc@3" gives version 3, and "a@b/abc" gives 0.
    const size_t at = folder.find_last_of('@');
    const size_t slash = folder.find_last_of('/');
    if (at != std::string::npos && (slash == std::string::npos || at > slash))
        entry.version = std::atoi(folder.c_str() + at + 1);
    Mutex::AutoLock lock(m_Mutex);
    m_Used += size;
    m_Entries.insert(entry);
}

bool BundleCache::WriteInfoFile(bool moveExpiry)
{
    const std::string folder = GetPath("", false);
    if (folder.empty() || !IsDirectoryCreated(folder))
        return false;
    Mutex::AutoLock lock(m_Mutex);
    if (moveExpiry)
        m_ExpiryTime = Now() + kExpirationDelay;
    // The set is ordered by time, so its first element is the oldest entry.
    const int64_t oldest = m_Entries.empty() ? 0 : m_Entries.begin()->time;
    const std::string text = Format("%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_ExpiryTime), 1,
                                    static_cast<unsigned long long>(oldest));
    return WriteTextFile(text, AppendPathName(folder, kInfoName));
}

bool BundleCache::FreeSpace(uint64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    // Free room is the maximum minus the use, with the use capped at the maximum so an over-full
    // cache counts as 0 free. Example: maximum 100, used 80, bytes 50 gives 20 free; deleting a
    // 40-byte oldest entry leaves 60 free and ends the loop.
    for (auto it = m_Entries.begin(); it != m_Entries.end() && m_Maximum - std::min(m_Used, m_Maximum) < bytes;)
    {
        const bool gone = !IsDirectoryCreated(it->path);
        // A folder that is already gone is only dropped from the account. A folder in use, or one
        // that fails to delete, is kept and the next one is tried.
        if (gone || (!IsFileOrDirectoryInUse(it->path) && DeleteFileOrDirectory(it->path)))
        {
            m_Used -= std::min(m_Used, it->size);
            it = m_Entries.erase(it);
        }
        else
            ++it;
    }
    return m_Maximum - std::min(m_Used, m_Maximum) >= bytes;
}

uint64_t BundleCache::GetUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Used;
}

std::vector<BundleCacheEntry> BundleCache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    return std::vector<BundleCacheEntry>(m_Entries.begin(), m_Entries.end());
}

CachingManager::~CachingManager()
{
    delete m_Current;
}

void CachingManager::SetCurrentCache(const std::string& name, uint64_t maximum, bool appendAbsoluteURL)
{
    // The old cache's destructor waits for its scan thread before the new cache starts scanning.
    delete m_Current;
    m_Current = new BundleCache();
    m_Current->SetMaximum(maximum);
    m_Current->SetAppendAbsoluteURL(appendAbsoluteURL);
    m_Current->Init(name, true);
}

CachingManager& GetCachingManager()
{
    std::unique_ptr<CachingManager>& slot = ManagerSlot();
    if (!slot)
    {
        slot = std::make_unique<CachingManager>();
        slot->SetCurrentCache("Shared", INT64_MAX, false);
        CleanTemporaryFolders();
    }
    return *slot;
}

void ResetCachingManager()
{
    ManagerSlot().reset();
}

std::string GetCachePath(const std::string& relative, bool create)
{
    const std::string root = CacheRoot();
    if (root.empty())
        return root;
    return JoinBelow(root, relative, create);
}

std::string MakeTempFolderPath()
{
    // Sets the manager up first, so the stale-folder cleanup runs before the new folder exists; it
    // would delete the new folder, which has no lock file yet.
    GetCachingManager();
    const std::string temp = GetCachePath("Temp", true);
    if (temp.empty())
        return temp;
    const std::string folder = AppendPathName(temp, GUIDToString(GenerateGUID()));
    return CreateDirectoryRecursive(folder) ? folder : std::string();
}

std::string BundleCacheEntryName(const BundleCache& cache, const std::string& url, int version)
{
    // Example: "dir/a.bundle?x=1" with version 2 becomes "a.bundle@2", and the SHA-1 of that text
    // in hex is the name. The query never affects it.
    std::string name = url.substr(url.find_last_of('/') == std::string::npos ? 0 : url.find_last_of('/') + 1);
    name = name.substr(0, name.find('?'));
    if (version != 0)
        name += Format("@%d", version);
    return ComputeSHA1Hex(name.data(), name.size());
}

size_t WriteEntryInfo(const std::string& folder, const std::vector<std::string>& names)
{
    // The third line counts the names that follow, one per line.
    std::string text = Format("%i\n%lld\n%i\n", -1, static_cast<long long>(Now()), static_cast<int>(names.size()));
    for (const std::string& name : names)
        text += name + "\n";
    return WriteTextFile(text, AppendPathName(folder, kInfoName)) ? text.size() : 0;
}

std::string ComputeSHA1Hex(const void* bytes, size_t length)
{
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, length, static_cast<const uint8_t*>(bytes));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, SHA1_DIGEST_SIZE, digest);
    std::string hex;
    // Two lowercase hex digits per digest byte.
    for (uint8_t byte : digest)
        hex += Format("%02x", byte);
    return hex;
}
