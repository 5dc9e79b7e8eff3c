/*
 * Implements File over a FILE* that tracks its own byte position and the kind of the last
 * transfer, seeking only when the requested position differs or the direction changes, plus path
 * functions that each resolve the path through MakeAbsolutePath before calling the system.
 * Failures go through FileError with a fixed tag per call site and come back as false or 0. Open
 * must succeed before Read, Write, WriteAt or Lock; the destructor closes. WriteBytesToFile writes
 * a uniquely named temporary file, syncs it and renames it over the target.
 */
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Threads/Thread.h"
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* kFileSource = "Runtime/Utilities/File";

static void FileError(const std::string& text, int line)
{
    LogMessage(text.c_str(), 0, kFileSource, line, kLogModeError);
}

// Shared by all File objects and loaded before each wait, so a replacement affects later attempts.
static std::atomic<File::RetryWait> gRetryWait {nullptr};

void File::SetRetryWaitFunction(RetryWait wait)
{
    gRetryWait.store(wait);
}

bool File::Open(const std::string& path, int permission, int flags)
{
    // Indexed by the permission value 0 to 3, matching FilePermission; out-of-range values are
    // rejected before indexing.
    static const char* const kModes[] = {"rb", "wb", "r+b", "ab"};
    Close();
    m_Path = path;
    if (permission < 0 || permission > 3)
    {
        if (!(flags & kFileFlagSilent))
            FileError("Failed to open file at path: " + path, 281);
        return false;
    }
    std::string absolute = MakeAbsolutePath(path);
    // kFileFlagRetry gives 5 attempts with 4 waits of 0.2 s between them, about 0.8 s at most.
    const int attempts = (flags & kFileFlagRetry) ? 5 : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        m_Handle = fopen(absolute.c_str(), kModes[permission]);
        if (m_Handle)
        {
            m_Position = 0;
            m_LastOperation = kNone;
            // Append writes go to the end, so the tracked position starts at the file's length; if
            // that seek fails it stays 0.
            if (permission == kAppendPermission && fseeko(m_Handle, 0, SEEK_END) == 0)
                m_Position = ftello(m_Handle);
            return true;
        }
        if (attempt < attempts)
        {
            RetryWait wait = gRetryWait.load();
            (wait ? wait : ThreadSleep)(0.2);
        }
    }
    if (!(flags & kFileFlagSilent))
        FileError("Failed to open file at path: " + path, 281);
    return false;
}

bool File::Close()
{
    if (m_Handle)
    {
        // A failed fclose is logged, but the state is cleared and Close still returns true.
        if (fclose(m_Handle) != 0)
            FileError("Closing file " + m_Path, 298);
        m_Handle = nullptr;
    }
    m_Path.clear();
    m_Position = 0;
    m_LastOperation = kNone;
    return true;
}

bool File::SeekTo(int64_t position)
{
    if (position < 0 || fseeko(m_Handle, static_cast<off_t>(position), SEEK_SET) != 0)
    {
        // -1 marks the position unknown; no valid position equals it, so the next positioned Read
        // or WriteAt seeks again.
        m_Position = -1;
        FileError("Seeking in file " + m_Path, 360);
        return false;
    }
    m_Position = position;
    return true;
}

size_t File::Read(int64_t position, void* buffer, size_t length)
{
    if (!m_Handle)
    {
        FileError("Reading failed because the file was not opened", 376);
        return 0;
    }
    // Skips the seek when reading on from where the last read ended; after a write the stream
    // needs a seek even at the same position.
    if ((position != m_Position || m_LastOperation == kWrite) && !SeekTo(position))
        return 0;
    m_LastOperation = kRead;
    size_t count = fread(buffer, 1, length, m_Handle);
    // A short count with the error flag set is a failure; without it the end of the file was
    // reached.
    if (count < length && ferror(m_Handle))
    {
        clearerr(m_Handle);
        m_Position = -1;
        FileError("Reading from file " + m_Path, 392);
        return 0;
    }
    // Stopping at the end of the file is no error; the next read continues from here.
    if (count < length)
        clearerr(m_Handle);
    m_Position += static_cast<int64_t>(count);
    return count;
}

bool File::Write(const void* data, size_t length)
{
    if (!m_Handle)
    {
        FileError("Writing failed because the file was not opened", 407);
        return false;
    }
    // Write continues at the tracked position and, after a read, seeks there first because the
    // stream requires it when switching to writing.
    if (m_LastOperation == kRead && !SeekTo(m_Position))
        return false;
    m_LastOperation = kWrite;
    if (fwrite(data, 1, length, m_Handle) != length)
    {
        clearerr(m_Handle);
        FileError("Writing to file " + m_Path, 416);
        return false;
    }
    m_Position += static_cast<int64_t>(length);
    return true;
}

bool File::WriteAt(int64_t position, const void* data, size_t length)
{
    if (!m_Handle)
    {
        FileError("Writing failed because the file was not opened", 449);
        return false;
    }
    if ((position != m_Position || m_LastOperation == kRead) && !SeekTo(position))
        return false;
    m_LastOperation = kWrite;
    if (fwrite(data, 1, length, m_Handle) != length)
    {
        clearerr(m_Handle);
        m_Position = -1;
        FileError("Writing to file " + m_Path, 461);
        return false;
    }
    m_Position += static_cast<int64_t>(length);
    return true;
}

bool File::Lock(int lockKind, bool wait)
{
    if (!m_Handle)
        return false;
    int operation;
    // Maps each lock kind onto a flock operation; any other value, including a combination of
    // kinds, fails.
    switch (lockKind)
    {
        case kFileLockShared: operation = LOCK_SH; break;
        case kFileLockExclusive: operation = LOCK_EX; break;
        case kFileLockUnlock: operation = LOCK_UN; break;
        default: return false;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
    if (!wait)
        operation |= LOCK_NB;
    int rc;
    // Retries when a signal interrupts the call, which can happen while it waits.
    do
        rc = flock(fileno(m_Handle), operation);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool IsFileCreated(const std::string& path)
{
    struct stat status;
    // stat follows symbolic links, so a link to a regular file counts as a file.
    return stat(MakeAbsolutePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectoryCreated(const std::string& path)
{
    DIR* dir = opendir(MakeAbsolutePath(path).c_str());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

bool CreateDirectoryIfMissing(const std::string& path)
{
    std::string absolute = MakeAbsolutePath(path);
    struct stat status;
    // An existing path answers by its kind: a directory is success, anything else blocks creation.
    if (stat(absolute.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    if (mkdir(absolute.c_str(), 0755) == 0)
        return true;
    // Someone else made it in the meantime: that is success too.
    return errno == EEXIST && IsDirectoryCreated(absolute);
}

bool CreateDirectoryRecursive(const std::string& path)
{
    std::string absolute = MakeAbsolutePath(path);
    // Trailing slashes are trimmed so the parent is taken from the last real name; a lone "/" is
    // kept.
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    std::string parent = DeleteLastPathNameComponent(absolute);
    // Recurses upward until a parent exists or there is none, creating each level on the way back;
    // a regular file on the path stops it.
    if (!parent.empty() && !IsDirectoryCreated(parent))
    {
        if (IsFileCreated(parent) || !CreateDirectoryRecursive(parent))
            return false;
    }
    return CreateDirectoryIfMissing(absolute);
}

static bool DeleteAbsolute(const std::string& path)
{
    struct stat status;
    // lstat rather than stat: a symbolic link is unlinked itself and its target is left alone.
    if (lstat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return unlink(path.c_str()) == 0;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool ok = true;
    // Stops at the first entry that cannot be deleted; entries already removed stay removed and
    // the directory is kept.
    while (struct dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!DeleteAbsolute(AppendPathName(path, name)))
        {
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok && rmdir(path.c_str()) == 0;
}

bool DeleteFileOrDirectory(const std::string& path)
{
    return DeleteAbsolute(MakeAbsolutePath(path));
}

bool IsIgnoredDirectoryEntry(const std::string& name)
{
    // Example: ".git", "notes~", "CVS" and "a.TMP" are ignored, the last two case-insensitively;
    // "data.tmpx" is not.
    if (name.empty() || name[0] == '.' || name.back() == '~')
        return true;
    if (StrICmp(name.c_str(), "cvs") == 0)
        return true;
    return name.size() >= 4 && StrICmp(name.c_str() + name.size() - 4, ".tmp") == 0;
}

bool CollectDirectoryEntries(const std::string& path, std::set<std::string>& entries)
{
    DIR* dir = opendir(MakeAbsolutePath(path).c_str());
    if (!dir)
        return false;
    while (struct dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        if (IsIgnoredDirectoryEntry(name))
            continue;
        // Entries are full paths built from the given path, and the set keeps them sorted and
        // unique.
        entries.insert(AppendPathName(path, name));
    }
    closedir(dir);
    return true;
}

bool IsFileOrDirectoryInUse(const std::string& path)
{
    struct stat status;
    if (stat(MakeAbsolutePath(path).c_str(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
    {
        std::set<std::string> entries;
        // A directory that cannot be listed reports not in use.
        if (!CollectDirectoryEntries(path, entries))
            return false;
        // The first busy entry makes the whole directory busy and ends the search.
        for (const std::string& entry : entries)
            if (IsFileOrDirectoryInUse(entry))
                return true;
        return false;
    }
    // Kinds other than regular files and directories never count as in use.
    if (!S_ISREG(status.st_mode))
        return false;
    File file;
    // A regular file that cannot be opened for reading counts as in use.
    if (!file.Open(path, kReadPermission, 0))
        return true;
    // A non-blocking exclusive lock succeeds only when nobody else holds a lock; it is released
    // straight away.
    bool locked = file.Lock(kFileLockExclusive, false);
    if (locked)
        file.Lock(kFileLockUnlock, false);
    file.Close();
    return !locked;
}

uint64_t GetFileLength(const std::string& path)
{
    struct stat status;
    if (stat(MakeAbsolutePath(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return static_cast<uint64_t>(status.st_size);
}

bool ReadTextFile(std::string& text, const std::string& path)
{
    text.clear();
    File file;
    if (!file.Open(path, kReadPermission, 0))
        return false;
    // The length comes from stat; the text is sized to it and read in one call, and any shorter
    // read clears the text and fails.
    uint64_t length = GetFileLength(path);
    text.resize(static_cast<size_t>(length));
    if (length > 0 && file.Read(0, text.data(), text.size()) != text.size())
    {
        text.clear();
        return false;
    }
    return true;
}

bool ReadFileIntoBuffer(const std::string& path, void* buffer, size_t length)
{
    File file;
    if (!file.Open(path, kReadPermission, 0))
        return false;
    // Fails when fewer than length bytes were read; bytes past length are never looked at.
    return file.Read(0, buffer, length) == length;
}

bool WriteBytesToFile(const void* data, size_t length, const std::string& path)
{
    // Shared by all callers so threads in one process writing the same path get different
    // temporary names.
    static std::atomic<unsigned> counter {0};
    std::string absolute = MakeAbsolutePath(path);
    std::string temp;
    int fd = -1;
    // O_EXCL makes an existing name fail with EEXIST, which moves to the next counter value; any
    // other error stops at once, and at most 100 names are tried.
    for (int tries = 0; tries < 100 && fd < 0; ++tries)
    {
        // The ".tmp" ending keeps a half-written file out of directory listings.
        temp = Format("%s.%d-%u.tmp", absolute.c_str(), static_cast<int>(getpid()), counter.fetch_add(1));
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        FileError("Failed to open file at path: " + path, 281);
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    // Loops because write may take fewer bytes than asked; EINTR retries, while 0 or another error
    // stops short.
    while (written < length)
    {
        ssize_t n = write(fd, bytes + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    // fsync before rename so the data is on disk before the target name points at it.
    bool ok = written == length && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (!ok)
    {
        unlink(temp.c_str());
        FileError("Writing to file " + path, 461);
        return false;
    }
    // The temporary file sits in the target's directory, so rename replaces the target in one
    // step.
    if (rename(temp.c_str(), absolute.c_str()) != 0)
    {
        unlink(temp.c_str());
        FileError("Writing to file " + path, 461);
        return false;
    }
    return true;
}
