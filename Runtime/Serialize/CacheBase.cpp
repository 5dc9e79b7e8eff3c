/*
 * Provides the shared zero block address for empty ranges and a helper that copies any byte range
 * out of a block cache by locking each overlapping block in turn.
 */
#include "Runtime/Serialize/CacheBase.h"

#include <algorithm>
#include <cstring>

UInt8* CacheBase::EmptyBlockAddress()
{
    // One static zero array, so every call answers the same address.
    alignas(16) static UInt8 empty[16] = {};
    return empty;
}

bool CopyFromCacheBlocks(CacheBase& cache, UInt8* dest, size_t position, size_t size)
{
    if (size == 0)
        return true;
    const size_t blockSize = (size_t)cache.GetCacheBlockSize();
    const size_t end = position + size;
    bool ok = true;
    // Visits every block overlapping [position, end). With block size 4096, position 4000 and size
    // 200, block 0 gives bytes 4000 to 4095 into dest[0..96) and block 1 gives 4096 to 4199 into
    // dest[96..200).
    for (size_t block = position / blockSize; block * blockSize < end; ++block)
    {
        UInt8* first;
        UInt8* blockEnd;
        // A failed lock still hands out a range, whose bytes the interface makes zero, so the copy
        // goes on.
        if (!cache.LockCacheBlock((int)block, &first, &blockEnd))
            ok = false;
        const size_t blockStart = block * blockSize;
        const size_t from = std::max(position, blockStart);
        const size_t to = std::min(end, blockStart + blockSize);
        const size_t available = (size_t)(blockEnd - first);
        const size_t validTo = std::min(to, blockStart + available);
        if (validTo > from)
            std::memcpy(dest + (from - position), first + (from - blockStart), validTo - from);
        if (validTo < to)
        {
            // Past the end of the data: no bytes to give.
            std::memset(dest + (std::max(from, validTo) - position), 0, to - std::max(from, validTo));
            ok = false;
        }
        cache.UnlockCacheBlock((int)block);
    }
    return ok;
}
