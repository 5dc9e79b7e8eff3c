/*
 * Implements the block writer: the current block is filled in place, a write that reaches its end
 * finishes in the next block, and CompleteWriting records the length reached. Any byte the cache
 * cannot hold sets a failure flag that only CompleteWriting reports.
 */
#include "Runtime/Serialize/CacheWriter.h"

#include <algorithm>

void CacheBlockWriter::LockBlock(int block)
{
    m_Block = block;
    m_Cache->LockCacheBlockForWrite(block, &m_CacheStart, &m_CacheEnd);
    m_Current = m_CacheStart;
}

void CacheBlockWriter::InitWrite(CacheBase& cache)
{
    m_Cache = &cache;
    m_BlockSize = (size_t)cache.GetCacheBlockSize();
    m_Failed = false;
    LockBlock(0);
}

// Handles writes of at most one block size. Example with block size 4096: 8 bytes at offset 4090
// put 6 bytes in block 0 and 2 at the start of block 1, leaving the pointer at offset 2; 8 bytes
// at offset 4088 fill block 0 and leave the pointer at offset 0 of block 1.
void CacheBlockWriter::WriteAcrossBlocks(const UInt8* source, size_t size)
{
    const size_t position = GetPosition();
    const size_t room = m_Current < m_CacheEnd ? (size_t)(m_CacheEnd - m_Current) : 0;
    const size_t head = std::min(room, size);
    std::memcpy(m_Current, source, head);
    // Room short of the block's full size means the block itself ended early.
    if (head < size && (size_t)(m_CacheStart + m_BlockSize - m_Current) > head)
        m_Failed = true; // the block ended early: the cache cannot store these bytes

    const size_t target = position + size;
    const int block = (int)(target / m_BlockSize);
    // The old block is unlocked first, so only one block is ever locked.
    m_Cache->UnlockCacheBlock(m_Block);
    LockBlock(block);
    const size_t inBlock = target - (size_t)block * m_BlockSize;
    const size_t rest = size - head;
    const size_t blockRoom = (size_t)(m_CacheEnd - m_CacheStart);
    // Fails when the target block is too short to hold the rest.
    if (rest > inBlock || inBlock > blockRoom)
    {
        m_Failed = true;
        return;
    }
    std::memcpy(m_CacheStart + inBlock - rest, source + head, rest);
    m_Current = m_CacheStart + inBlock;
}

void CacheBlockWriter::WriteBytes(const void* data, size_t size)
{
    const UInt8* source = static_cast<const UInt8*>(data);
    if (m_Current < m_CacheEnd && (size_t)(m_CacheEnd - m_Current) > size)
    {
        std::memcpy(m_Current, source, size);
        m_Current += size;
        return;
    }
    while (size > 0)
    {
        // Pieces of at most one block size each cross at most one block end.
        const size_t piece = std::min(size, m_BlockSize);
        WriteAcrossBlocks(source, piece);
        source += piece;
        size -= piece;
    }
}

void CacheBlockWriter::Align()
{
    while ((size_t)(m_Current - m_CacheStart) % 4 != 0)
    {
        const UInt8 zero = 0;
        Write(zero);
    }
}

bool CacheBlockWriter::CompleteWriting()
{
    // Taken before unlocking, since GetPosition depends on m_Block.
    const size_t position = GetPosition();
    if (m_Block != -1)
        m_Cache->UnlockCacheBlock(m_Block);
    m_Block = -1;
    const bool lengthSet = m_Cache->SetFileLength((UInt32)position);
    return lengthSet && !m_Failed;
}
