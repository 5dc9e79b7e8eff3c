#pragma once
// Block caches over memory: a growable byte vector (serializing an object to bytes and back) and a
// file that is already in memory as a list of blocks (streamed bundles, used in place).
#include "Runtime/Serialize/CacheBase.h"

#include <vector>

class MemoryCacher : public CacheBase
{
public:
    enum { kBlockSize = 256 };

    // The vector is the caller's; `length` is how many of its bytes are data.
    MemoryCacher(std::vector<UInt8>& bytes, UInt32 length);

    bool LockCacheBlock(int block, UInt8** first, UInt8** end) override;
    void LockCacheBlockForWrite(int block, UInt8** first, UInt8** end) override;
    void UnlockCacheBlock(int block) override;
    bool SetFileLength(UInt32 length) override;
    UInt32 GetFileLength() const override { return m_Length; }
    bool DirectRead(UInt8* dest, size_t position, size_t size) override;
    int GetCacheBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }

private:
    std::vector<UInt8>& m_Bytes;
    UInt32 m_Length;
    int m_LockCount;
};

class MemoryCacherReadBlocks : public CacheBase
{
public:
    enum { kBlockSize = 102400 };

    // blocks[i] holds bytes [i * kBlockSize, (i + 1) * kBlockSize) of a stream of `length` bytes;
    // neither the array nor the blocks are owned.
    MemoryCacherReadBlocks(UInt8** blocks, UInt32 length);

    bool LockCacheBlock(int block, UInt8** first, UInt8** end) override;
    void LockCacheBlockForWrite(int, UInt8** first, UInt8** end) override;
    void UnlockCacheBlock(int) override {}
    bool SetFileLength(UInt32) override { return false; }
    UInt32 GetFileLength() const override { return m_Length; }
    bool DirectRead(UInt8* dest, size_t position, size_t size) override;
    int GetCacheBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "none"; }

private:
    UInt8** m_Blocks;
    UInt32 m_Length;
};
