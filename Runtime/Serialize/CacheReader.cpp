/*
 * Implements the block reader's slow paths: locking and relocking the single current block, bounds
 * checks against both the cache length and the object's range, and reads that cross block ends or
 * span many blocks. Once any check fails the reader is marked out of bounds, its block collapses
 * to the current pointer, and every later read yields zeros instead of cache bytes. InitRead must
 * come first and End last, so that the locked block is released.
 */
#include "Runtime/Serialize/CacheReader.h"

#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
const char* const kCacheWrapSource = "Runtime/Serialize/CacheWrap";
}

std::string CorruptedFileMessage(const std::string& pathName)
{
    return "The file '" + pathName + "' is corrupted! Remove it and launch quarn again!\n[Position out of bounds!]";
}

void CacheBlockReader::LockBlock(int block)
{
    UInt8* first;
    UInt8* end;
    const bool valid = m_Cache->LockCacheBlock(block, &first, &end);
    m_Block = block;
    m_CacheStart = first;
    // Every locked block ends at the range end at the latest, so that the inline fast path can
    // never run past the object's bytes into the next object's.
    const size_t blockStart = (size_t)block * m_CacheSize;
    // Example: with block size 4096 and range end 5000, block 1 (start 4096) gets at most 904
    // usable bytes and block 2 gets an empty range.
    if (m_MaximumPosition <= blockStart)
        end = first;
    else if ((size_t)(end - first) > m_MaximumPosition - blockStart)
        end = first + (m_MaximumPosition - blockStart);
    m_CacheEnd = end;
    m_Current = first;
    // The pointers are set before reporting, so MarkCorrupted collapses the freshly locked block
    // to empty.
    if (!valid)
        MarkCorrupted();
}

void CacheBlockReader::UnlockBlock()
{
    if (m_Block != -1)
        m_Cache->UnlockCacheBlock(m_Block);
    // -1 marks that no block is held, which GetBytesLeft treats as no bytes left.
    m_Block = -1;
}

void CacheBlockReader::InitRead(CacheBase& cache, size_t start, size_t size)
{
    m_Cache = &cache;
    m_CacheSize = (size_t)cache.GetCacheBlockSize();
    m_MinimumPosition = start;
    m_MaximumPosition = start + size;
    m_OutOfBoundsRead = false;
    // The start block is locked before Seek, so the pointers are valid even when Seek rejects
    // start as out of bounds.
    LockBlock((int)(start / m_CacheSize));
    Seek(start);
}

size_t CacheBlockReader::End()
{
    const size_t position = GetPosition();
    // A size of 0 checks only that the final position lies inside the range and the cache length.
    CheckBounds(position, 0);
    UnlockBlock();
    return position;
}

void CacheBlockReader::MarkCorrupted()
{
    // Reports at most once per reader, and not at all before InitRead has set a cache.
    if (m_OutOfBoundsRead || !m_Cache)
        return;
    LogMessageString(CorruptedFileMessage(m_Cache->GetPathName()), 0, kCacheWrapSource, 263, kLogModeFatal);
    SetOutOfBounds();
}

void CacheBlockReader::SetOutOfBounds()
{
    m_OutOfBoundsRead = true;
    // Collapse the block so that the inline fast paths fail too and every later read yields zeros.
    if (m_Current < m_CacheEnd)
        m_CacheEnd = m_Current;
}

bool CacheBlockReader::CheckBounds(size_t position, size_t size)
{
    if (m_OutOfBoundsRead)
        return false;
    const size_t end = position + size;
    // One message per reader, naming the first test that failed: a read past the end of a stream
    // usually passes both the cache's end and the range's.
    int line = 0;
    if (end > m_Cache->GetFileLength())
        line = 263;
    else if (end > m_MaximumPosition)
        line = 269;
    else if (position < m_MinimumPosition)
        line = 275;
    if (line == 0)
        return true;
    LogMessageString(CorruptedFileMessage(m_Cache->GetPathName()), 0, kCacheWrapSource, line, kLogModeFatal);
    SetOutOfBounds();
    return false;
}

size_t CacheBlockReader::GetBytesLeft() const
{
    if (m_OutOfBoundsRead || m_Block == -1)
        return 0;
    const size_t position = GetPosition();
    // Bounded by the smaller of the range end and the cache length.
    const size_t end = std::min<size_t>(m_MaximumPosition, m_Cache->GetFileLength());
    return position < end ? end - position : 0;
}

bool CacheBlockReader::CheckReadCount(SInt32 count, size_t minimumElementSize)
{
    if (m_OutOfBoundsRead)
        return false;
    // Compares by division so that count times the element size cannot overflow. With 100 bytes
    // left and a minimum size of 4, a count of 25 passes and 26 is corruption; a minimum size of 0
    // checks only the sign.
    if (count < 0 || (minimumElementSize != 0 && (size_t)count > GetBytesLeft() / minimumElementSize))
    {
        MarkCorrupted();
        return false;
    }
    return true;
}

void CacheBlockReader::Seek(size_t position)
{
    // A rejected position leaves the pointer where it was, with the reader now out of bounds.
    if (!CheckBounds(position, 0))
        return;
    const int block = (int)(position / m_CacheSize);
    // Moving within the held block only resets the pointer.
    if (block != m_Block)
    {
        UnlockBlock();
        LockBlock(block);
    }
    m_Current = m_CacheStart + (position - (size_t)block * m_CacheSize);
}

void CacheBlockReader::ReadAcrossBlocks(UInt8* dest, size_t size)
{
    const size_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        std::memset(dest, 0, size);
        return;
    }
    size_t done = 0;
    // When the pointer sits at the end of a full block, GetPosition names the start of the next
    // one, so this Seek locks that block before copying.
    Seek(position);
    while (done < size)
    {
        if (m_Current >= m_CacheEnd)
            Seek(position + done);
        const size_t available = m_Current < m_CacheEnd ? (size_t)(m_CacheEnd - m_Current) : 0;
        if (available == 0 || m_OutOfBoundsRead)
        {
            // The cache gave fewer bytes than its length promised.
            std::memset(dest + done, 0, size - done);
            MarkCorrupted();
            return;
        }
        const size_t piece = std::min(available, size - done);
        std::memcpy(dest + done, m_Current, piece);
        m_Current += piece;
        done += piece;
    }
}

void CacheBlockReader::ReadBytes(void* destination, size_t size)
{
    UInt8* dest = static_cast<UInt8*>(destination);
    // Fast path inside the held block; the first test fails when Align has moved the pointer past
    // the block end.
    if (m_Current <= m_CacheEnd && (size_t)(m_CacheEnd - m_Current) >= size)
    {
        std::memcpy(dest, m_Current, size);
        m_Current += size;
        return;
    }
    size_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        std::memset(dest, 0, size);
        return;
    }
    const size_t end = position + size;
    // Head piece up to the next block boundary.
    const size_t offsetInBlock = position % m_CacheSize;
    if (offsetInBlock != 0)
    {
        const size_t head = std::min(size, m_CacheSize - offsetInBlock);
        ReadAcrossBlocks(dest, head);
        dest += head;
        position += head;
    }
    // Whole blocks straight from the cache.
    const size_t limit = std::min<size_t>(end, m_Cache->GetFileLength());
    const size_t wholeBytes = position < limit ? ((limit - position) / m_CacheSize) * m_CacheSize : 0;
    if (wholeBytes && !m_OutOfBoundsRead)
    {
        // DirectRead does not go through the locked block, so the Seek after it relocks the block
        // at the new position.
        if (!m_Cache->DirectRead(dest, position, wholeBytes))
            MarkCorrupted();
        dest += wholeBytes;
        position += wholeBytes;
        Seek(position);
    }
    // The tail, at most one block at a time.
    while (position < end)
    {
        const size_t piece = std::min(end - position, m_CacheSize);
        // After corruption the rest of dest is only zeroed.
        if (m_OutOfBoundsRead)
            std::memset(dest, 0, piece);
        else
            ReadAcrossBlocks(dest, piece);
        dest += piece;
        position += piece;
    }
}

void CacheBlockReader::Skip(size_t size)
{
    // Past the held block, Seek bounds-checks the target; a skip beyond the range marks the reader
    // out of bounds and leaves the position unchanged.
    if (m_Current <= m_CacheEnd && (size_t)(m_CacheEnd - m_Current) >= size)
        m_Current += size;
    else
        Seek(GetPosition() + size);
}

void CacheBlockReader::Align()
{
    // Offset 5 becomes 8 and 8 stays 8. There is no bounds check here; the next read performs it.
    const size_t offset = (size_t)(m_Current - m_CacheStart);
    m_Current = m_CacheStart + ((offset + 3) & ~(size_t)3);
}
