/*
 * Implements the bit stream as a write position (m_BitsUsed) and a read position (m_ReadBit), both
 * counted in bits, over either an owned vector or borrowed bytes; GetData picks between them.
 * Writes append at the write position, first copying borrowed bytes into the owned vector.
 * Multi-byte values go through WriteBigEndian and ReadBigEndian. Every checked read tests
 * HasUnread before ReadBitsUnchecked moves the read position.
 */
#include "Kits/Network/NetworkBitStream.h"

#include <cstring>

namespace NetworkKit
{
BitStream::BitStream(const uint8_t* bytes, size_t length, bool copy)
{
    if (copy)
        WriteBytes(bytes, length);
    else
        Wrap(bytes, length);
}

void BitStream::Wrap(const uint8_t* bytes, size_t length)
{
    m_Owned.clear();
    m_Borrowed = bytes;
    // A null pointer gives an empty stream, whatever the length.
    m_BitsUsed = bytes ? length * 8 : 0;
    m_ReadBit = 0;
}

void BitStream::Reset()
{
    m_Owned.clear();
    m_Borrowed = nullptr;
    m_BitsUsed = 0;
    m_ReadBit = 0;
}

void BitStream::WriteBit(bool value)
{
    if (m_Borrowed)
    {
        // Writing to a wrapped stream first takes a copy of what it wraps.
        m_Owned.assign(m_Borrowed, m_Borrowed + GetNumberOfBytesUsed());
        m_Borrowed = nullptr;
    }
    const size_t byte = m_BitsUsed >> 3;
    // The byte index is at most the buffer size, so appending one zero byte always makes room for
    // the bit.
    if (byte >= m_Owned.size())
        m_Owned.push_back(0);
    if (value)
        m_Owned[byte] |= uint8_t(0x80u >> (m_BitsUsed & 7));
    else
        m_Owned[byte] &= uint8_t(~(0x80u >> (m_BitsUsed & 7)));
    ++m_BitsUsed;
}

void BitStream::WriteBits(const uint8_t* bits, size_t bitCount)
{
    // Fast path when the stream sits on a byte boundary and whole bytes are written: the bytes are
    // appended as they are. Example: with 16 bits used, writing 24 bits appends three bytes. In
    // every other case each bit goes through WriteBit.
    if ((m_BitsUsed & 7) == 0 && (bitCount & 7) == 0 && !m_Borrowed)
    {
        m_Owned.resize(m_BitsUsed / 8);
        m_Owned.insert(m_Owned.end(), bits, bits + bitCount / 8);
        m_BitsUsed += bitCount;
        return;
    }
    for (size_t i = 0; i < bitCount; ++i)
        WriteBit((bits[i >> 3] & (0x80u >> (i & 7))) != 0);
}

void BitStream::WriteBytes(const void* bytes, size_t length)
{
    if (length)
        WriteBits(static_cast<const uint8_t*>(bytes), length * 8);
}

void BitStream::WriteBigEndian(uint64_t value, size_t byteCount)
{
    uint8_t bytes[8];
    // Example: 0x0102 with byteCount 2 gives the bytes 01 02.
    for (size_t i = 0; i < byteCount; ++i)
        bytes[i] = uint8_t(value >> (8 * (byteCount - 1 - i)));
    WriteBits(bytes, byteCount * 8);
}

void BitStream::WriteUInt16(uint16_t value) { WriteBigEndian(value, 2); }
void BitStream::WriteUInt32(uint32_t value) { WriteBigEndian(value, 4); }
void BitStream::WriteUInt64(uint64_t value) { WriteBigEndian(value, 8); }

void BitStream::WriteFloat(float value)
{
    uint32_t raw;
    std::memcpy(&raw, &value, 4);
    WriteUInt32(raw);
}

void BitStream::WriteUIntBits(uint32_t value, int bitCount)
{
    for (int i = bitCount - 1; i >= 0; --i)
        WriteBit(((value >> i) & 1u) != 0);
}

bool BitStream::ReadUIntBits(uint32_t* value, int bitCount)
{
    // More than 32 bits would not fit in the result.
    if (bitCount < 0 || bitCount > 32 || !HasUnread(size_t(bitCount)))
        return false;
    const uint8_t* data = GetData();
    uint32_t result = 0;
    for (int i = 0; i < bitCount; ++i, ++m_ReadBit)
        result = (result << 1) | ((data[m_ReadBit >> 3] >> (7 - (m_ReadBit & 7))) & 1u);
    *value = result;
    return true;
}

void BitStream::WriteAddress(const Address& address)
{
    uint8_t bytes[6];
    WriteAddressBytes(address, bytes);
    WriteBits(bytes, 48);
}

bool BitStream::WriteString(const std::string& text)
{
    if (text.size() > kMaxStringLength)
        return false;
    WriteUInt16(uint16_t(text.size()));
    WriteBytes(text.data(), text.size());
    return true;
}

// Reads the other stream's buffer from its read position without moving that read position.
void BitStream::WriteStreamRemainder(const BitStream& other)
{
    const uint8_t* data = other.GetData();
    for (size_t bit = other.m_ReadBit; bit < other.m_BitsUsed; ++bit)
        WriteBit((data[bit >> 3] & (0x80u >> (bit & 7))) != 0);
}

// The caller has already checked HasUnread. out is zeroed first, so any bits past bitCount in its
// last byte come out as 0.
void BitStream::ReadBitsUnchecked(uint8_t* out, size_t bitCount)
{
    const uint8_t* data = GetData();
    std::memset(out, 0, (bitCount + 7) / 8);
    if ((m_ReadBit & 7) == 0)
    {
        std::memcpy(out, data + m_ReadBit / 8, bitCount / 8);
        // Example: for 12 bits, one whole byte is copied, then the mask 0xFF00 >> 4 = 0x0FF0 keeps
        // the top four bits of the next byte, stored as 0xF0.
        if (bitCount & 7)
            out[bitCount / 8] = uint8_t(data[(m_ReadBit + bitCount) / 8] & (0xFF00u >> (bitCount & 7)));
        m_ReadBit += bitCount;
        return;
    }
    for (size_t i = 0; i < bitCount; ++i, ++m_ReadBit)
        if (data[m_ReadBit >> 3] & (0x80u >> (m_ReadBit & 7)))
            out[i >> 3] |= uint8_t(0x80u >> (i & 7));
}

bool BitStream::ReadBit(bool* value)
{
    if (!HasUnread(1))
        return false;
    uint8_t bit;
    ReadBitsUnchecked(&bit, 1);
    *value = bit != 0;
    return true;
}

bool BitStream::ReadBits(uint8_t* out, size_t bitCount)
{
    if (!HasUnread(bitCount))
        return false;
    ReadBitsUnchecked(out, bitCount);
    return true;
}

bool BitStream::ReadBytes(void* out, size_t length)
{
    // Compared in bytes before multiplying by 8, so a huge length cannot overflow into a small bit
    // count.
    if (length > GetNumberOfUnreadBits() / 8)
        return false;
    return ReadBits(static_cast<uint8_t*>(out), length * 8);
}

bool BitStream::ReadBigEndian(uint64_t* value, size_t byteCount)
{
    uint8_t bytes[8];
    // byteCount is at most 8 here, which matches the local buffer.
    if (!ReadBits(bytes, byteCount * 8))
        return false;
    uint64_t result = 0;
    for (size_t i = 0; i < byteCount; ++i)
        result = (result << 8) | bytes[i];
    *value = result;
    return true;
}

bool BitStream::ReadUInt16(uint16_t* value)
{
    uint64_t wide;
    if (!ReadBigEndian(&wide, 2))
        return false;
    *value = uint16_t(wide);
    return true;
}

bool BitStream::ReadUInt32(uint32_t* value)
{
    uint64_t wide;
    if (!ReadBigEndian(&wide, 4))
        return false;
    *value = uint32_t(wide);
    return true;
}

bool BitStream::ReadUInt64(uint64_t* value) { return ReadBigEndian(value, 8); }

bool BitStream::ReadInt32(int32_t* value)
{
    uint32_t raw;
    if (!ReadUInt32(&raw))
        return false;
    *value = int32_t(raw);
    return true;
}

bool BitStream::ReadFloat(float* value)
{
    uint32_t raw;
    if (!ReadUInt32(&raw))
        return false;
    std::memcpy(value, &raw, 4);
    return true;
}

bool BitStream::ReadAddress(Address* address)
{
    uint8_t bytes[6];
    if (!ReadBits(bytes, 48))
        return false;
    return ReadAddressBytes(bytes, 6, address);
}

bool BitStream::ReadString(std::string* text)
{
    // A failed ReadUInt16 leaves the position alone. Once the length has been read, though, a
    // refusal must move back over it to keep the rule that a failed read changes nothing.
    const size_t start = m_ReadBit;
    uint16_t length;
    if (!ReadUInt16(&length))
        return false;
    if (length > kMaxStringLength || !HasUnread(size_t(length) * 8))
    {
        m_ReadBit = start;
        return false;
    }
    std::string result(length, '\0');
    ReadBitsUnchecked(reinterpret_cast<uint8_t*>(result.data()), size_t(length) * 8);
    *text = std::move(result);
    return true;
}

bool BitStream::IgnoreBits(size_t bitCount)
{
    if (!HasUnread(bitCount))
        return false;
    m_ReadBit += bitCount;
    return true;
}
} // namespace NetworkKit
