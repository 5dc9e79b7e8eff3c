#pragma once
// A growable in-memory byte stream in native byte order: cooked collision meshes are written into
// one and read back from it when the kit builds its mesh.
#include <cstddef>
#include <cstdint>

class MemoryStream
{
public:
    // Over a caller's buffer of `size` bytes: read-only, the caller keeps the buffer.
    MemoryStream(const uint8_t* buffer, uint32_t size);
    // An owned, empty buffer of `capacity` bytes (0 is allowed).
    explicit MemoryStream(uint32_t capacity = 0);
    ~MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Reads stop at the bytes written: a read that would pass them copies nothing, leaves the
    // position where it was and answers false (typed reads then give 0).
    bool ReadBuffer(void* destination, uint32_t size);
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDword();
    float ReadFloat();
    double ReadDouble();

    // Appends; grows an owned buffer as needed. A stream over a caller's buffer refuses (false).
    bool StoreBuffer(const void* source, uint32_t size);
    bool StoreByte(uint8_t v) { return StoreBuffer(&v, 1); }
    bool StoreWord(uint16_t v) { return StoreBuffer(&v, 2); }
    bool StoreDword(uint32_t v) { return StoreBuffer(&v, 4); }
    bool StoreFloat(float v) { return StoreBuffer(&v, 4); }
    bool StoreDouble(double v) { return StoreBuffer(&v, 8); }

    void SeekRead(uint32_t position) { m_ReadPosition = position <= m_WritePosition ? position : m_WritePosition; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    uint32_t GetWritePosition() const { return m_WritePosition; }
    uint32_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetData() const { return m_Buffer; }
    bool OwnsBuffer() const { return m_OwnsBuffer; }

private:
    bool m_OwnsBuffer;
    uint32_t m_ReadPosition;
    uint32_t m_WritePosition;
    uint32_t m_Capacity;
    uint8_t* m_Buffer;
};
