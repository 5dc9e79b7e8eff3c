/*
 * Holds bytes in one contiguous block with separate read and write positions. Writes append at the
 * write position and grow an owned block; reads copy out from the read position and may not pass
 * what was written. A stream over a caller's block starts with all its bytes readable and refuses
 * every write.
 */
#include "Runtime/Dynamics/MemoryStream.h"

#include <cstdlib>
#include <cstring>

namespace
{
// A store of up to this many bytes adds exactly this much capacity, and a larger store adds twice
// its own size.
const uint32_t kGrowthStep = 4096;
}

// A null buffer gives an empty stream whatever size says, so every read of one or more bytes fails
// before touching the pointer.
MemoryStream::MemoryStream(const uint8_t* buffer, uint32_t size)
    : m_OwnsBuffer(false), m_ReadPosition(0), m_WritePosition(buffer ? size : 0), m_Capacity(buffer ? size : 0),
      m_Buffer(const_cast<uint8_t*>(buffer))
{
}

MemoryStream::MemoryStream(uint32_t capacity)
    : m_OwnsBuffer(true), m_ReadPosition(0), m_WritePosition(0), m_Capacity(0), m_Buffer(nullptr)
{
    if (capacity > 0)
    {
        m_Buffer = static_cast<uint8_t*>(std::malloc(capacity));
        // If the allocation fails, the stream stays empty with capacity 0, and the first store
        // tries to allocate again.
        m_Capacity = m_Buffer ? capacity : 0;
    }
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer)
        std::free(m_Buffer);
}

bool MemoryStream::ReadBuffer(void* destination, uint32_t size)
{
    // Written as a difference so that position + size cannot wrap.
    if (size > m_WritePosition - m_ReadPosition)
        return false;
    if (size > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, size);
    m_ReadPosition += size;
    return true;
}

uint8_t MemoryStream::ReadByte()
{
    uint8_t v = 0;
    // The value starts at 0 and a failed read copies nothing, so a read past the end yields 0.
    ReadBuffer(&v, sizeof v);
    return v;
}

uint16_t MemoryStream::ReadWord()
{
    uint16_t v = 0;
    ReadBuffer(&v, sizeof v);
    return v;
}

uint32_t MemoryStream::ReadDword()
{
    uint32_t v = 0;
    ReadBuffer(&v, sizeof v);
    return v;
}

float MemoryStream::ReadFloat()
{
    float v = 0.0f;
    ReadBuffer(&v, sizeof v);
    return v;
}

double MemoryStream::ReadDouble()
{
    double v = 0.0;
    ReadBuffer(&v, sizeof v);
    return v;
}

bool MemoryStream::StoreBuffer(const void* source, uint32_t size)
{
    // A caller's buffer is not ours to grow or free.
    if (!m_OwnsBuffer)
        return false;
    // Grows when the free space is not strictly larger than the store. For example, capacity 4096
    // with 4000 bytes written and a 96-byte store gives 4096 + 4096 = 8192.
    if (size >= m_Capacity - m_WritePosition)
    {
        const uint64_t grown = uint64_t(m_Capacity) + (size <= kGrowthStep ? kGrowthStep : 2 * uint64_t(size));
        if (grown > UINT32_MAX)
            return false;
        uint8_t* buffer = static_cast<uint8_t*>(std::malloc((size_t)grown));
        if (!buffer)
            return false;
        // Only the written prefix is copied into the new block; the rest of the old capacity held
        // nothing readable.
        if (m_WritePosition > 0)
            std::memcpy(buffer, m_Buffer, m_WritePosition);
        std::free(m_Buffer);
        m_Buffer = buffer;
        m_Capacity = (uint32_t)grown;
    }
    if (size > 0)
        std::memcpy(m_Buffer + m_WritePosition, source, size);
    m_WritePosition += size;
    return true;
}
