#pragma once
// Files over the C streams. Every failure is logged with the path (unless opened silently) and
// returns false or 0. Relative paths are resolved against the current directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

enum FilePermission
{
    kReadPermission = 0,      // "rb"
    kWritePermission = 1,     // "wb": created or truncated
    kReadWritePermission = 2, // "r+b"
    kAppendPermission = 3,    // "ab"
};

enum FileOpenFlags
{
    kFileFlagSilent = 1, // no message when opening fails
    kFileFlagRetry = 2,  // up to 5 attempts, 0.2 s apart
};

enum FileLockKind
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

class File
{
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const std::string& path, int permission, int flags = 0);
    bool Close();
    // Reads at position; returns the count read (short at the end of the file), 0 on failure.
    size_t Read(int64_t position, void* buffer, size_t length);
    // Reads at the current position.
    size_t Read(void* buffer, size_t length) { return Read(m_Position, buffer, length); }
    bool Write(const void* data, size_t length);
    bool WriteAt(int64_t position, const void* data, size_t length);
    // Advisory lock on the open file. Without wait, fails at once when it would block.
    bool Lock(int lockKind, bool wait);

    bool IsOpen() const { return m_Handle != nullptr; }
    // -1 after a failed transfer or seek.
    int64_t GetPosition() const { return m_Position; }
    const std::string& GetPath() const { return m_Path; }

    // How the retrying open waits between attempts (ThreadSleep unless replaced, e.g. by tests).
    typedef void (*RetryWait)(double seconds);
    static void SetRetryWaitFunction(RetryWait wait);

private:
    enum LastOperation { kNone, kRead, kWrite };
    bool SeekTo(int64_t position);

    int64_t m_Position = 0;
    std::string m_Path;
    FILE* m_Handle = nullptr;
    // The C streams need a seek between a read and a following write (and the other way round).
    LastOperation m_LastOperation = kNone;
};

bool IsFileCreated(const std::string& path);
bool IsDirectoryCreated(const std::string& path);
// False when a file is in the way; true when the directory exists or was created (0755).
bool CreateDirectoryIfMissing(const std::string& path);
// Creates the folder and any missing parents; false when a file is in the way or creation fails.
bool CreateDirectoryRecursive(const std::string& path);
// A file, or a directory with everything below it (symbolic links are removed, not followed).
bool DeleteFileOrDirectory(const std::string& path);
// A file is in use when it cannot be opened or another process holds a lock on it; a directory
// when anything below it is.
bool IsFileOrDirectoryInUse(const std::string& path);
// Adds AppendPathName(path, name) for each entry, skipping hidden, backup, "cvs" and ".tmp" names.
bool CollectDirectoryEntries(const std::string& path, std::set<std::string>& entries);
// True for names CollectDirectoryEntries leaves out.
bool IsIgnoredDirectoryEntry(const std::string& name);

// Size in bytes; 0 when the file cannot be opened.
uint64_t GetFileLength(const std::string& path);
bool ReadTextFile(std::string& text, const std::string& path);
// Exactly length bytes from the start; false when the file is shorter or cannot be opened.
bool ReadFileIntoBuffer(const std::string& path, void* buffer, size_t length);
// Writes a temporary file next to path and renames it over path: readers never see a partial file.
bool WriteBytesToFile(const void* data, size_t length, const std::string& path);
inline bool WriteTextFile(const std::string& text, const std::string& path)
{
    return WriteBytesToFile(text.data(), text.size(), path);
}
