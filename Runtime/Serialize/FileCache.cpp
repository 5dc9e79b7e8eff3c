/*
 * Reads a file on disk through a block cache: each locked block is read once from the file into a
 * heap buffer kept in a map, and unlocked blocks are freed least recently used first once the map
 * exceeds its limit. File handles are opened on demand through a single table of five slots shared
 * by every FileCacherRead, which closes its least recently used handle to open another, so a
 * cache's handle may be closed and reopened between reads. The cache is read-only: write locks are
 * empty and setting a length fails.
 */
#include "Runtime/Serialize/FileCache.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const kFileCacheSource = "Runtime/Serialize/FileCache";

std::string MakeAbsolute(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Falls back to the given path when no absolute form can be made.
    return error ? path : absolute.lexically_normal().string();
}
}

bool CachedFileHandle::Open()
{
    if (m_File)
        return true;
    // A few retries: a handle can be briefly unavailable while another file is being closed.
    for (int attempt = 0; attempt < 3 && !m_File; ++attempt)
    {
        m_File = std::fopen(m_Path.c_str(), "rb");
        // Other errors, such as a missing file, stop at once; the three tries are only for
        // interrupted calls and exhausted handle limits.
        if (!m_File && errno != EINTR && errno != EMFILE && errno != ENFILE)
            break;
        if (!m_File)
            usleep(1000);
    }
    return m_File != nullptr;
}

void CachedFileHandle::Close()
{
    if (m_File)
        std::fclose(m_File);
    m_File = nullptr;
}

size_t CachedFileHandle::Read(void* dest, size_t position, size_t size)
{
    // Answers 0 when the handle is closed or the seek fails; fread gives a short count at the end
    // of the file.
    if (!m_File || std::fseek(m_File, (long)position, SEEK_SET) != 0)
        return 0;
    return std::fread(dest, 1, size, m_File);
}

OpenFileTable& OpenFileTable::Get()
{
    static OpenFileTable table;
    return table;
}

bool OpenFileTable::MakeCurrent(CachedFileHandle& handle, const std::string& pathForMessages)
{
    m_Counter++;
    // Each call gets a newer stamp, so the slot with the smallest stamp is the least recently
    // used.
    for (Slot& slot : m_Slots)
    {
        if (slot.handle == &handle)
        {
            slot.stamp = m_Counter;
            // A handle already in a slot is reopened if it was closed, without logging a failure.
            return handle.IsOpen() || handle.Open();
        }
    }
    // Empty slots keep stamp 0, so they are taken before any used one.
    Slot* oldest = &m_Slots[0];
    for (Slot& slot : m_Slots)
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    if (oldest->handle)
        oldest->handle->Close();
    // The slot keeps the handle even when opening fails.
    oldest->handle = &handle;
    oldest->stamp = m_Counter;
    if (!handle.Open())
    {
        LogMessageString("Could not open file " + pathForMessages + " for read", 0, kFileCacheSource, 73, kLogModeError);
        return false;
    }
    return true;
}

void OpenFileTable::Remove(CachedFileHandle& handle)
{
    // Called from the cache's destructor, so no slot keeps a pointer to a destroyed handle; stamp
    // 0 makes the slot the first to be reused.
    for (Slot& slot : m_Slots)
    {
        if (slot.handle == &handle)
        {
            handle.Close();
            slot.handle = nullptr;
            slot.stamp = 0;
        }
    }
}

int OpenFileTable::CountOpen() const
{
    int count = 0;
    for (const Slot& slot : m_Slots)
        if (slot.handle && slot.handle->IsOpen())
            count++;
    return count;
}

FileCacherRead::FileCacherRead(const std::string& path, int blockSize, int maximumCachedBlocks)
    : m_BlockSize(blockSize), m_MaximumCachedBlocks(maximumCachedBlocks), m_Path(MakeAbsolute(path)), m_File(m_Path)
{
    struct stat info;
    // m_File is built from m_Path, which works because m_Path is declared before m_File; a stat
    // failure or an empty file leaves the length 0, so every block is empty.
    if (stat(m_Path.c_str(), &info) == 0 && info.st_size > 0)
        // File offsets and lengths of serialized data are 32-bit.
        m_FileSize = (UInt32)std::min<uint64_t>((uint64_t)info.st_size, 0xFFFFFFFFu);
}

FileCacherRead::~FileCacherRead()
{
    OpenFileTable::Get().Remove(m_File);
}

// Example: a 10000-byte file with 4096-byte blocks gives block 2 1808 bytes and block 3 none.
size_t FileCacherRead::BlockByteCount(int block) const
{
    const uint64_t start = (uint64_t)block * (uint64_t)m_BlockSize;
    if (block < 0 || start >= m_FileSize)
        return 0;
    return (size_t)std::min<uint64_t>((uint64_t)m_BlockSize, m_FileSize - start);
}

bool FileCacherRead::LockCacheBlock(int block, UInt8** first, UInt8** end)
{
    auto found = m_Blocks.find(block);
    if (found == m_Blocks.end())
    {
        // Eviction frees only unlocked blocks, so when all cached blocks are locked the map grows
        // past its limit.
        if ((int)m_Blocks.size() >= m_MaximumCachedBlocks)
            FreeLeastRecentlyUsedBlock();
        CacheBlock& entry = m_Blocks[block];
        entry.data.reset(new UInt8[m_BlockSize]);
        const size_t count = BlockByteCount(block);
        size_t read = 0;
        // A block past the end of the file reads nothing and stays valid; its range is empty.
        if (count > 0 && OpenFileTable::Get().MakeCurrent(m_File, m_Path))
            read = m_File.Read(entry.data.get(), (size_t)block * m_BlockSize, count);
        // A block that could not be read whole must not hand stale heap bytes to object data.
        if (read < count)
        {
            std::memset(entry.data.get() + read, 0, m_BlockSize - read);
            entry.valid = false;
        }
        found = m_Blocks.find(block);
    }
    CacheBlock& entry = found->second;
    entry.stamp = ++m_Counter;
    entry.lockCount++;
    *first = entry.data.get();
    *end = *first + BlockByteCount(block);
    // An invalid block stays cached, so every later lock of it also answers false.
    return entry.valid;
}

// Any writer finds no room, so a CacheBlockWriter on this cache fails.
void FileCacherRead::LockCacheBlockForWrite(int, UInt8** first, UInt8** end)
{
    *first = *end = EmptyBlockAddress();
}

void FileCacherRead::UnlockCacheBlock(int block)
{
    auto found = m_Blocks.find(block);
    if (found == m_Blocks.end())
        return;
    found->second.lockCount--;
    // Trims the map once a lock is released after it grew past its limit.
    if (found->second.lockCount == 0 && (int)m_Blocks.size() > m_MaximumCachedBlocks)
        FreeLeastRecentlyUsedBlock();
}

void FileCacherRead::FreeLeastRecentlyUsedBlock()
{
    auto oldest = m_Blocks.end();
    for (auto it = m_Blocks.begin(); it != m_Blocks.end(); ++it)
        if (it->second.lockCount == 0 && (oldest == m_Blocks.end() || it->second.stamp < oldest->second.stamp))
            oldest = it;
    if (oldest != m_Blocks.end())
        m_Blocks.erase(oldest);
}

bool FileCacherRead::DirectRead(UInt8* dest, size_t position, size_t size)
{
    // The range is reported but the read still runs; missing bytes come back as zero and the
    // result is false.
    if (position > m_FileSize || m_FileSize - position < size)
        LogMessageString("m_FileSize - position < size", 0, kFileCacheSource, 181, kLogModeFatal);
    size_t read = 0;
    if (OpenFileTable::Get().MakeCurrent(m_File, m_Path))
        read = m_File.Read(dest, position, size);
    if (read < size)
        std::memset(dest + read, 0, size - read);
    return read == size;
}
