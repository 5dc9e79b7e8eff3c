#pragma once
// Appends bytes to a block cache keeping exactly one block locked.
#include "Runtime/Serialize/CacheBase.h"

#include <cstring>

class CacheBlockWriter
{
public:
    CacheBlockWriter() = default;
    CacheBlockWriter(const CacheBlockWriter&) = delete;
    CacheBlockWriter& operator=(const CacheBlockWriter&) = delete;

    void InitWrite(CacheBase& cache);
    // Unlocks the block and sets the cache's length to the position. False when the cache could not
    // take that length or could not store every byte written.
    bool CompleteWriting();

    template<class T>
    void Write(const T& data)
    {
        // Strictly before the end: a value that exactly fills a block moves on to the next one.
        if (m_Current < m_CacheEnd && (size_t)(m_CacheEnd - m_Current) > sizeof(T))
        {
            std::memcpy(m_Current, &data, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            WriteAcrossBlocks(reinterpret_cast<const UInt8*>(&data), sizeof(T));
    }

    void WriteBytes(const void* source, size_t size);
    // Writes zero bytes up to the next multiple of 4.
    void Align();
    size_t GetPosition() const { return (size_t)(m_Current - m_CacheStart) + (size_t)m_Block * m_BlockSize; }
    CacheBase* GetCache() const { return m_Cache; }

private:
    void WriteAcrossBlocks(const UInt8* source, size_t size);
    void LockBlock(int block);

    UInt8* m_Current = nullptr;
    UInt8* m_CacheStart = nullptr;
    UInt8* m_CacheEnd = nullptr;
    int m_Block = -1;
    size_t m_BlockSize = 0;
    CacheBase* m_Cache = nullptr;
    bool m_Failed = false;
};
