#pragma once
// A file on disk as a block cache that keeps a few blocks in memory, and the process-wide table of
// the few files kept open across all such caches.
#include "Runtime/Serialize/CacheBase.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

// An open read handle of one file path, owned by a FileCacherRead and parked in the open-file table.
class CachedFileHandle
{
public:
    explicit CachedFileHandle(const std::string& path) : m_Path(path) {}
    ~CachedFileHandle() { Close(); }
    bool Open();
    void Close();
    bool IsOpen() const { return m_File != nullptr; }
    // Reads size bytes at position; answers how many were read.
    size_t Read(void* dest, size_t position, size_t size);

private:
    std::string m_Path;
    FILE* m_File = nullptr;
};

// At most kSlots files open at a time; the least recently used one is closed to make room.
class OpenFileTable
{
public:
    enum { kSlots = 5 };
    static OpenFileTable& Get();
    // Makes the handle current, opening it (and closing another) when it is not open yet.
    // Answers whether the handle is open.
    bool MakeCurrent(CachedFileHandle& handle, const std::string& pathForMessages);
    void Remove(CachedFileHandle& handle);
    int CountOpen() const;

private:
    struct Slot
    {
        CachedFileHandle* handle = nullptr;
        UInt32 stamp = 0;
    };
    Slot m_Slots[kSlots];
    UInt32 m_Counter = 0;
};

class FileCacherRead : public CacheBase
{
public:
    FileCacherRead(const std::string& path, int blockSize, int maximumCachedBlocks);
    ~FileCacherRead() override;

    bool LockCacheBlock(int block, UInt8** first, UInt8** end) override;
    void LockCacheBlockForWrite(int, UInt8** first, UInt8** end) override;
    void UnlockCacheBlock(int block) override;
    bool SetFileLength(UInt32) override { return false; }
    UInt32 GetFileLength() const override { return m_FileSize; }
    bool DirectRead(UInt8* dest, size_t position, size_t size) override;
    int GetCacheBlockSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }

    size_t GetCachedBlockCount() const { return m_Blocks.size(); }
    bool IsBlockCached(int block) const { return m_Blocks.count(block) != 0; }

private:
    struct CacheBlock
    {
        std::unique_ptr<UInt8[]> data;
        SInt32 lockCount = 0;
        UInt32 stamp = 0;
        bool valid = true;
    };
    void FreeLeastRecentlyUsedBlock();
    size_t BlockByteCount(int block) const;

    std::map<SInt32, CacheBlock> m_Blocks;
    int m_BlockSize;
    int m_MaximumCachedBlocks;
    UInt32 m_FileSize = 0;
    UInt32 m_Counter = 0;
    std::string m_Path;
    CachedFileHandle m_File;
};
