/*
 * Packs value streams into byte arrays at the bit level, filling each byte from its least
 * significant bit, with WriteBits and ReadBits doing all the bit work. Float streams are quantised
 * to codes spread over the stream's minimum and range. Integer streams use the width of their
 * largest value. Quaternions take a fixed 32 bits each. The float and integer decoders first check
 * IsWellFormed, which through HoldsItems refuses a width over 32 or too few bytes, and then fill a
 * caller buffer that must hold the items.
 */
#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace
{
bool HoldsItems(UInt32 count, int width, size_t bytes)
{
    if (width > 32)
        return false;
    // Rounds up to whole bytes. For example, 5 items of 3 bits take 15 bits, which is 2 bytes.
    return bytes >= ((uint64_t)count * (uint64_t)width + 7) / 8;
}

// Width 32 is handled apart, because shifting 1 by 32 is undefined.
UInt32 MaxCode(int width) { return width >= 32 ? 0xFFFFFFFFu : (UInt32(1) << width) - 1; }

void WriteBits(std::vector<UInt8>& data, uint64_t& bitPosition, UInt32 code, int width)
{
    int written = 0;
    while (written < width)
    {
        const size_t byteIndex = size_t(bitPosition / 8);
        const int bitInByte = int(bitPosition % 8);
        const int chunk = std::min(8 - bitInByte, width - written);
        // The bits are ORed in, so the target bytes must start at zero. At bit position 6 with
        // width 5, 2 bits go into the top of one byte and 3 into the bottom of the next.
        data[byteIndex] |= UInt8(((code >> written) & ((1u << chunk) - 1)) << bitInByte);
        written += chunk;
        bitPosition += (uint64_t)chunk;
    }
}

UInt32 ReadBits(const std::vector<UInt8>& data, uint64_t& bitPosition, int width)
{
    UInt32 code = 0;
    int read = 0;
    while (read < width)
    {
        const size_t byteIndex = size_t(bitPosition / 8);
        const int bitInByte = int(bitPosition % 8);
        const int chunk = std::min(8 - bitInByte, width - read);
        code |= UInt32((data[byteIndex] >> bitInByte) & ((1u << chunk) - 1)) << read;
        read += chunk;
        bitPosition += (uint64_t)chunk;
    }
    // The mask leaves 0 for a width of 0.
    return code & MaxCode(width);
}

template<class Value>
void EncodeInts(IntBitVector& vector, const Value* values, size_t count)
{
    UInt32 largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max<UInt32>(largest, values[i]);
    // A stream that is all zeros, or empty, has width 0 and no data bytes.
    const int width = BitWidthOf(largest);
    vector.m_NumItems = (UInt32)count;
    vector.m_BitSize = (UInt8)width;
    vector.m_Data.assign(((uint64_t)count * width + 7) / 8, 0);
    uint64_t bit = 0;
    for (size_t i = 0; i < count; ++i)
        WriteBits(vector.m_Data, bit, values[i], width);
}

template<class Value>
bool DecodeInts(const IntBitVector& vector, Value* out)
{
    if (!vector.IsWellFormed())
        return false;
    uint64_t bit = 0;
    for (UInt32 i = 0; i < vector.m_NumItems; ++i)
        out[i] = (Value)ReadBits(vector.m_Data, bit, vector.m_BitSize);
    return true;
}
} // namespace

// For example, 5 gives 3 and 0 gives 0.
int BitWidthOf(UInt32 value) { return 32 - std::countl_zero(value); }

void FloatBitVector::Encode(const float* values, size_t count, int bitWidth, bool widenByRange)
{
    float largest = -std::numeric_limits<float>::infinity();
    float smallest = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < count; ++i)
    {
        if (largest < values[i])
            largest = values[i];
        if (smallest > values[i])
            smallest = values[i];
    }
    m_Range = largest - smallest;
    if (widenByRange)
    {
        // log2 of a zero, infinite or NaN range has no integer value: leave the width as asked.
        const float growth = std::ceil(std::log2(m_Range));
        // The growth is clamped to ±64. A range of 10 adds 4 bits (log2 is 3.32, rounded up to 4),
        // and a range of 0.25 removes 2.
        if (std::isfinite(growth))
            bitWidth += (int)std::max(-64.0f, std::min(64.0f, growth));
    }
    // After widening, the width is clamped to 0..32.
    bitWidth = std::max(0, std::min(32, bitWidth));
    m_BitSize = (UInt8)bitWidth;
    // An empty stream keeps the untouched extremes: range -infinity, start +infinity.
    m_Start = smallest;
    m_NumItems = (UInt32)count;
    m_Data.assign(((uint64_t)count * bitWidth + 7) / 8, 0);
    // With all values equal the range is 0, t becomes NaN, and every code is 0.
    const float scale = 1.0f / m_Range;
    const UInt32 maxCode = MaxCode(bitWidth);
    uint64_t bit = 0;
    for (size_t i = 0; i < count; ++i)
    {
        float t = (values[i] - m_Start) * scale;
        if (t < 0.0f)
            t = 0.0f;
        if (t > 1.0f)
            t = 1.0f;
        // The product is rounded to single precision before truncation: that rounding decides some
        // codes of wide streams, and stored streams were made that way. At 32 bits it can reach
        // 2^32, which no code holds.
        const float scaled = (float)maxCode * t;
        UInt32 code = 0;
        if (!std::isnan(t))
            code = scaled >= 4294967296.0f ? 0xFFFFFFFFu : (UInt32)scaled;
        WriteBits(m_Data, bit, code, bitWidth);
    }
}

bool FloatBitVector::IsWellFormed() const { return HoldsItems(m_NumItems, m_BitSize, m_Data.size()); }

bool FloatBitVector::Decode(float* out, size_t firstItem, long long count) const
{
    if (!IsWellFormed())
        return false;
    const uint64_t items = count < 0 ? (uint64_t)m_NumItems : (uint64_t)count;
    // A negative count asks for m_NumItems items, so it succeeds only from item 0.
    if (firstItem + items > m_NumItems)
        return false;
    const UInt32 maxCode = MaxCode(m_BitSize);
    // At width 0, every item decodes to m_Start.
    if (m_BitSize == 0)
    {
        for (uint64_t j = 0; j < items; ++j)
            out[j] = m_Start;
        return true;
    }
    const float scale = 1.0f / m_Range;
    // Decoding starts at the bit where firstItem begins.
    uint64_t bit = (uint64_t)firstItem * m_BitSize;
    for (uint64_t j = 0; j < items; ++j)
        out[j] = (float)ReadBits(m_Data, bit, m_BitSize) / ((float)maxCode * scale) + m_Start;
    return true;
}

void IntBitVector::Encode(const UInt32* values, size_t count) { EncodeInts(*this, values, count); }
void IntBitVector::Encode(const UInt16* values, size_t count) { EncodeInts(*this, values, count); }
bool IntBitVector::IsWellFormed() const { return HoldsItems(m_NumItems, m_BitSize, m_Data.size()); }
bool IntBitVector::Decode(UInt32* out) const { return DecodeInts(*this, out); }
bool IntBitVector::Decode(UInt16* out) const { return DecodeInts(*this, out); }

namespace
{
float& Component(Quaternionf& q, int index) { return index == 0 ? q.x : index == 1 ? q.y : index == 2 ? q.z : q.w; }
float Component(const Quaternionf& q, int index) { return index == 0 ? q.x : index == 1 ? q.y : index == 2 ? q.z : q.w; }
// The component after the dropped one (wrapping around) gets 9 bits and the other two get 10. With
// the 3-bit header that makes 32 bits, the 4 bytes per quaternion assigned below.
int KeptComponentWidth(int component, int dropped) { return component == ((dropped + 1) & 3) ? 9 : 10; }
} // namespace

void QuatBitVector::Encode(const Quaternionf* quats, size_t count)
{
    m_NumItems = (UInt32)count;
    m_Data.assign((size_t)count * 4, 0);
    uint64_t bit = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Quaternionf& q = quats[i];
        int dropped = 0;
        // The component of largest magnitude is dropped. On a tie, the lower index wins.
        for (int c = 1; c < 4; ++c)
            if (std::fabs(Component(q, c)) > std::fabs(Component(q, dropped)))
                dropped = c;
        // The low 2 bits hold the dropped index, and the bit with value 4 holds its sign.
        const UInt32 header = UInt32(dropped) | (Component(q, dropped) < 0.0f ? 4u : 0u);
        WriteBits(m_Data, bit, header, 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            const int width = KeptComponentWidth(c, dropped);
            // This maps -1..1 onto 0..1. With 10 bits, 0.5 gives t 0.75 and code 767.
            float t = (Component(q, c) + 1.0f) * 0.5f;
            t = std::isnan(t) ? 0.0f : std::max(0.0f, std::min(1.0f, t));
            WriteBits(m_Data, bit, (UInt32)((float)MaxCode(width) * t), width);
        }
    }
}

bool QuatBitVector::Decode(Quaternionf* out) const
{
    if (!IsWellFormed())
        return false;
    uint64_t bit = 0;
    for (UInt32 i = 0; i < m_NumItems; ++i)
    {
        const UInt32 header = ReadBits(m_Data, bit, 3);
        const int dropped = int(header & 3);
        Quaternionf q;
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            const int width = KeptComponentWidth(c, dropped);
            const UInt32 code = ReadBits(m_Data, bit, width);
            // This maps the code back to -1..1. Code 767 at 10 bits gives about 0.4995.
            const float value = (float)((double)code / ((double)MaxCode(width) * 0.5) - 1.0);
            Component(q, c) = value;
            sum += value * value;
        }
        // Far from unit length the remainder can go negative; a zero keeps the result finite.
        const float rest = std::sqrt(std::max(0.0f, 1.0f - sum));
        // The dropped component is rebuilt from unit length, and the sign comes from the header
        // bit.
        Component(q, dropped) = (header & 4) ? -rest : rest;
        out[i] = q;
    }
    return true;
}
