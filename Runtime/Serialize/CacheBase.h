#pragma once
// A byte stream presented as numbered blocks of one fixed size, locked one at a time.
#include "Runtime/Serialize/SerializeUtility.h"

#include <cstddef>
#include <string>

class CacheBase
{
public:
    virtual ~CacheBase() {}

    // Locks block `block` for reading: [first, end) are its valid bytes (empty past the length).
    // Returns false when the block's bytes could not be produced; they are then zero and the
    // caller treats the data as corrupt.
    virtual bool LockCacheBlock(int block, UInt8** first, UInt8** end) = 0;
    // Locks block `block` for writing, growing the storage when the cache can.
    virtual void LockCacheBlockForWrite(int block, UInt8** first, UInt8** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual bool SetFileLength(UInt32 length) = 0;
    virtual UInt32 GetFileLength() const = 0;
    // Copies [position, position + size) straight into dest, bypassing the blocks. Returns false
    // when the bytes could not all be produced (dest is then zero where they are missing).
    virtual bool DirectRead(UInt8* dest, size_t position, size_t size) = 0;
    virtual int GetCacheBlockSize() const = 0;
    virtual std::string GetPathName() const = 0;

protected:
    // The address handed out for blocks that lie wholly past the end of the data: a valid pointer,
    // so that empty ranges compare and subtract cleanly.
    static UInt8* EmptyBlockAddress();
};

// Copies [position, position + size) block by block through read locks. Returns false when a block
// could not be produced (its part of dest is zero).
bool CopyFromCacheBlocks(CacheBase& cache, UInt8* dest, size_t position, size_t size);
