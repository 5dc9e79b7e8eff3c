#pragma once
// The bundle cache: streamed bundles a download asks to keep are unpacked into a folder tree below
// the user's caches folder ("QuarnCache"), so a later run finds them without downloading again.
//   QuarnCache/Shared/__info              expiry time, 1, time of the oldest entry
//   QuarnCache/Shared/<sha1 name>/        one entry: the packed files and the entry's "__info"
//   QuarnCache/Temp/<guid>/__lock         entries being written
// Entries older than the expiration delay are deleted when the cache is scanned; the oldest go
// first when room is needed.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

struct BundleCacheEntry
{
    std::string path;
    uint64_t size = 0;
    int version = 0;
    int64_t time = 0;

    bool operator<(const BundleCacheEntry& other) const { return time < other.time; }
};

class BundleCache
{
public:
    static constexpr int64_t kExpirationDelay = 12960000;  // 150 days

    BundleCache();
    ~BundleCache();
    BundleCache(const BundleCache&) = delete;
    BundleCache& operator=(const BundleCache&) = delete;

    // Names the cache's folder below the root and, with startScan, accounts its entries on a thread.
    void Init(const std::string& name, bool startScan);
    // The cache's folder joined with relative; with create the folder is made (empty text on failure).
    std::string GetPath(const std::string& relative, bool create) const;
    // Deletes the oldest entries that are not in use until bytes fit; true when they do.
    bool FreeSpace(uint64_t bytes);
    // Accounts a finished entry folder (or deletes it when it has expired).
    void AddEntry(const std::string& folder, uint64_t size);
    bool WriteInfoFile(bool moveExpiry);
    void WaitForScan();

    uint64_t GetUsed();
    uint64_t GetMaximum() const { return m_Maximum; }
    void SetMaximum(uint64_t maximum) { m_Maximum = maximum; }
    bool GetAppendAbsoluteURL() const { return m_AppendAbsoluteURL; }
    void SetAppendAbsoluteURL(bool append) { m_AppendAbsoluteURL = append; }
    int64_t GetExpiryTime() const { return m_ExpiryTime; }
    std::vector<BundleCacheEntry> GetEntries();

private:
    static void* ScanThread(void* self);
    void Scan();

    bool m_AppendAbsoluteURL = true;
    std::string m_Name;
    int64_t m_ExpiryTime = INT32_MAX;
    uint64_t m_Used = 0;
    uint64_t m_Maximum = INT64_MAX;
    Thread m_Thread;
    Mutex m_Mutex;
    bool m_ScanDone = true;
    std::multiset<BundleCacheEntry> m_Entries;
};

class CachingManager
{
public:
    ~CachingManager();
    BundleCache* GetCurrentCache() { return m_Current; }
    void SetCurrentCache(const std::string& name, uint64_t maximum, bool appendAbsoluteURL);

private:
    BundleCache* m_Current = nullptr;
};

// Sets the manager up on first use: the "Shared" cache, and stale temporary folders removed.
CachingManager& GetCachingManager();
// Forgets the manager, so the next use sets it up again (tests move the caches folder).
void ResetCachingManager();

std::string GetCachePath(const std::string& relative, bool create);
// A new folder below "Temp" named by a fresh GUID; empty on failure.
std::string MakeTempFolderPath();
std::string BundleCacheEntryName(const BundleCache& cache, const std::string& url, int version);
// Writes the entry's "__info" with the current time; the bytes written, 0 on failure.
size_t WriteEntryInfo(const std::string& folder, const std::vector<std::string>& names);
std::string ComputeSHA1Hex(const void* bytes, size_t length);
