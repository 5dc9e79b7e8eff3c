#pragma once
// The networking kit's bit stream: values are written and read most significant bit first, integers
// and floats in network byte order, so a stream is the same bytes on every machine.
//
// A stream either owns a growable buffer or wraps borrowed bytes without copying (Wrap); a wrapped
// stream is only read. Every read answers false when the stream holds fewer unread bits than the
// value needs, and then leaves both the value and the read position unchanged: a hostile length can
// never make a reader run past the end.
//
// Strings ("compressed" text): a 16-bit character count, then the characters as bytes. At most
// kMaxStringLength characters: longer texts are refused by the writer and by the reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Network/NetworkAddress.h"

namespace NetworkKit
{
class BitStream
{
public:
    static constexpr size_t kMaxStringLength = 4096;

    BitStream() = default;
    BitStream(const uint8_t* bytes, size_t length, bool copy);

    // Borrow bytes for reading (no copy); the caller keeps them alive while the stream reads.
    void Wrap(const uint8_t* bytes, size_t length);
    // Empties the stream (write and read positions 0), keeping the owned buffer's capacity.
    void Reset();
    void ResetReadPointer() { m_ReadBit = 0; }
    void SetReadOffset(size_t bit) { m_ReadBit = bit <= m_BitsUsed ? bit : m_BitsUsed; }

    // Writing.
    void WriteBit(bool value);
    void WriteBits(const uint8_t* bits, size_t bitCount);   // bits MSB first, from bits[0]
    void WriteBytes(const void* bytes, size_t length);
    void WriteUInt8(uint8_t value) { WriteBits(&value, 8); }
    void WriteUInt16(uint16_t value);
    void WriteUInt32(uint32_t value);
    void WriteUInt64(uint64_t value);
    void WriteInt32(int32_t value) { WriteUInt32(uint32_t(value)); }
    void WriteFloat(float value);
    // The low bitCount bits of value (at most 32), most significant first.
    void WriteUIntBits(uint32_t value, int bitCount);
    void WriteAddress(const Address& address);
    // False (nothing written) for a text longer than kMaxStringLength.
    bool WriteString(const std::string& text);
    // Appends the unread bits of another stream.
    void WriteStreamRemainder(const BitStream& other);

    // Reading.
    bool ReadBit(bool* value);
    bool ReadBits(uint8_t* out, size_t bitCount);            // out receives bitCount bits MSB first
    bool ReadBytes(void* out, size_t length);
    bool ReadUInt8(uint8_t* value) { return ReadBits(value, 8); }
    bool ReadUInt16(uint16_t* value);
    bool ReadUInt32(uint32_t* value);
    bool ReadUInt64(uint64_t* value);
    bool ReadInt32(int32_t* value);
    bool ReadFloat(float* value);
    bool ReadUIntBits(uint32_t* value, int bitCount);
    bool ReadAddress(Address* address);
    bool ReadString(std::string* text);
    bool IgnoreBits(size_t bitCount);

    size_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    size_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadBit; }
    size_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadBit; }
    const uint8_t* GetData() const { return m_Borrowed ? m_Borrowed : m_Owned.data(); }

private:
    bool HasUnread(size_t bitCount) const { return bitCount <= m_BitsUsed - m_ReadBit; }
    void ReadBitsUnchecked(uint8_t* out, size_t bitCount);
    bool ReadBigEndian(uint64_t* value, size_t byteCount);
    void WriteBigEndian(uint64_t value, size_t byteCount);

    std::vector<uint8_t> m_Owned;
    const uint8_t* m_Borrowed = nullptr;
    size_t m_BitsUsed = 0;
    size_t m_ReadBit = 0;
};
} // namespace NetworkKit
