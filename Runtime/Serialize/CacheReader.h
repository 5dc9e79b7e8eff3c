#pragma once
// Reads a byte range of a block cache keeping exactly one block locked. Fixed-size values are a
// pointer comparison and a copy; only values that cross a block end go through the cache.
#include "Runtime/Serialize/CacheBase.h"

#include <cstring>
#include <string>

// The message logged for every kind of corrupt or truncated object data.
std::string CorruptedFileMessage(const std::string& pathName);

class CacheBlockReader
{
public:
    CacheBlockReader() = default;
    CacheBlockReader(const CacheBlockReader&) = delete;
    CacheBlockReader& operator=(const CacheBlockReader&) = delete;

    // Reads [start, start + size) of the cache.
    void InitRead(CacheBase& cache, size_t start, size_t size);
    // Unlocks the block and answers the absolute position reached.
    size_t End();

    template<class T>
    void Read(T& data)
    {
        if (m_Current <= m_CacheEnd && (size_t)(m_CacheEnd - m_Current) >= sizeof(T))
        {
            std::memcpy(&data, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            ReadAcrossBlocks(reinterpret_cast<UInt8*>(&data), sizeof(T));
    }

    // Any number of bytes; whole blocks are copied by the cache's direct read.
    void ReadBytes(void* dest, size_t size);
    void Skip(size_t size);
    void Seek(size_t position);
    // Continues at the next multiple of 4 (block sizes are multiples of 4, so this is absolute).
    void Align();

    size_t GetPosition() const { return (size_t)(m_Current - m_CacheStart) + (size_t)m_Block * m_CacheSize; }
    size_t GetRangeStart() const { return m_MinimumPosition; }
    size_t GetRangeEnd() const { return m_MaximumPosition; }
    // Bytes between the position and the end of the range (0 once out of bounds).
    size_t GetBytesLeft() const;

    bool IsOutOfBounds() const { return m_OutOfBoundsRead; }
    // Reports the data as corrupt (once per reader); every later read yields zeros.
    void MarkCorrupted();
    CacheBase* GetCache() const { return m_Cache; }

    // Checks a count read from the stream against the bytes left: negative, or more elements of at
    // least minimumElementSize bytes than could fit, is corruption (reported here).
    bool CheckReadCount(SInt32 count, size_t minimumElementSize);

private:
    void ReadAcrossBlocks(UInt8* dest, size_t size);
    void SetOutOfBounds();
    bool CheckBounds(size_t position, size_t size);
    void LockBlock(int block);
    void UnlockBlock();

    UInt8* m_Current = nullptr;
    UInt8* m_CacheStart = nullptr;
    UInt8* m_CacheEnd = nullptr;
    CacheBase* m_Cache = nullptr;
    int m_Block = -1;
    size_t m_CacheSize = 0;
    size_t m_MinimumPosition = 0;
    size_t m_MaximumPosition = 0;
    bool m_OutOfBoundsRead = false;
};
