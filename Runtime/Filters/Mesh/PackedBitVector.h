#pragma once
// Packed bit vectors: items of one bit width stored back to back in a byte array, least significant
// bit first. Three record forms share the stored type name "PackedBitVector": quantised floats,
// unsigned integers and unit quaternions at 32 bits. Records arrive from downloaded bundles, so
// decoding checks the stored width and byte count against the claimed item count and refuses
// (returns false, writes nothing) instead of reading past the data.
#include <cstddef>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct FloatBitVector
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)
public:
    UInt32 m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    UInt8 m_BitSize = 0;
    std::vector<UInt8> m_Data;

    // Quantises count values between their smallest and largest to bitWidth bits (truncating), the
    // width optionally grown by log2 of the range so the absolute precision stays about 2^-bitWidth.
    void Encode(const float* values, size_t count, int bitWidth, bool widenByRange);
    // Writes count items starting at firstItem; count -1 means all items.
    bool Decode(float* out, size_t firstItem = 0, long long count = -1) const;
    bool IsWellFormed() const;
};

struct IntBitVector
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)
public:
    UInt32 m_NumItems = 0;
    UInt8 m_BitSize = 0;
    std::vector<UInt8> m_Data;

    void Encode(const UInt32* values, size_t count);
    void Encode(const UInt16* values, size_t count);
    bool Decode(UInt32* out) const;
    bool Decode(UInt16* out) const;
    bool IsWellFormed() const;
};

// The bit width of a value: 0 for 0, 1 for 1, 5 for 31.
int BitWidthOf(UInt32 value);

struct QuatBitVector
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)
public:
    UInt32 m_NumItems = 0;
    std::vector<UInt8> m_Data;

    // Each quaternion takes 32 bits: the index and sign of its largest component, then the other
    // three at 9, 10 and 10 bits; the dropped one is rebuilt from unit length.
    void Encode(const Quaternionf* quats, size_t count);
    bool Decode(Quaternionf* out) const;
    bool IsWellFormed() const { return (uint64_t)m_Data.size() >= (uint64_t)m_NumItems * 4; }
};

template<class TransferFunction>
void FloatBitVector::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Range);
    TRANSFER(m_Start);
    TRANSFER(m_Data);
    transfer.Align();
    TRANSFER(m_BitSize);
    transfer.Align();
}

template<class TransferFunction>
void IntBitVector::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Data);
    transfer.Align();
    TRANSFER(m_BitSize);
    transfer.Align();
}

template<class TransferFunction>
void QuatBitVector::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Data);
    transfer.Align();
}
