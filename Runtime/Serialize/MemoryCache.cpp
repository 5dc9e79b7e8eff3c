/*
 * Provides block-cache access over memory. MemoryCacher serves 256-byte blocks of a caller-owned
 * vector and grows it when a block is locked for writing. MemoryCacherReadBlocks serves
 * 102400-byte blocks from a caller's array of block pointers and hands writers only empty blocks.
 * Reads that start at or past the data get an empty block and still report success.
 */
#include "Runtime/Serialize/MemoryCache.h"

#include <algorithm>
#include <cstring>

MemoryCacher::MemoryCacher(std::vector<UInt8>& bytes, UInt32 length)
    : m_Bytes(bytes), m_Length(length), m_LockCount(0)
{
}

bool MemoryCacher::LockCacheBlock(int block, UInt8** first, UInt8** end)
{
    // Never hand out bytes beyond the vector, whatever length the caller claimed.
    const size_t available = std::min<size_t>(m_Length, m_Bytes.size());
    // The last block may be short: with a length of 600, block 2 starts at 512 and ends at 600 (88
    // bytes), while block 3 starts at 768 and gets the empty block.
    const size_t start = (size_t)block * kBlockSize;
    m_LockCount++;
    if (block < 0 || start >= available)
    {
        *first = *end = EmptyBlockAddress();
        return true;
    }
    *first = m_Bytes.data() + start;
    *end = *first + std::min<size_t>(kBlockSize, available - start);
    return true;
}

void MemoryCacher::LockCacheBlockForWrite(int block, UInt8** first, UInt8** end)
{
    // Growing covers the whole block, but m_Length is unchanged until SetFileLength sets it; for
    // example, block 2 needs 768 bytes.
    const size_t needed = (size_t)kBlockSize * (block + 1);
    if (m_Bytes.size() < needed)
        m_Bytes.resize(needed);
    m_LockCount++;
    *first = m_Bytes.data() + (size_t)block * kBlockSize;
    *end = *first + kBlockSize;
}

void MemoryCacher::UnlockCacheBlock(int)
{
    m_LockCount--;
}

bool MemoryCacher::SetFileLength(UInt32 length)
{
    m_Bytes.resize(length);
    m_Length = length;
    return true;
}

bool MemoryCacher::DirectRead(UInt8* dest, size_t position, size_t size)
{
    const size_t available = std::min<size_t>(m_Length, m_Bytes.size());
    // Bytes past the data are zero-filled and the call reports false: with 600 available, position
    // 590 and size 20 copy 10 bytes and zero 10.
    const size_t valid = position < available ? std::min(size, available - position) : 0;
    if (valid)
        std::memcpy(dest, m_Bytes.data() + position, valid);
    if (valid < size)
        std::memset(dest + valid, 0, size - valid);
    return valid == size;
}

MemoryCacherReadBlocks::MemoryCacherReadBlocks(UInt8** blocks, UInt32 length)
    : m_Blocks(blocks), m_Length(length)
{
}

bool MemoryCacherReadBlocks::LockCacheBlock(int block, UInt8** first, UInt8** end)
{
    // Block i is taken whole from m_Blocks[i]; only the final block is cut to m_Length.
    const size_t start = (size_t)block * kBlockSize;
    if (block < 0 || start >= m_Length)
    {
        *first = *end = EmptyBlockAddress();
        return true;
    }
    *first = m_Blocks[block];
    *end = *first + std::min<size_t>(kBlockSize, m_Length - start);
    return true;
}

void MemoryCacherReadBlocks::LockCacheBlockForWrite(int, UInt8** first, UInt8** end)
{
    // Read-only: a writer gets an empty block and its final SetFileLength reports the failure.
    *first = *end = EmptyBlockAddress();
}

bool MemoryCacherReadBlocks::DirectRead(UInt8* dest, size_t position, size_t size)
{
    return CopyFromCacheBlocks(*this, dest, position, size);
}
