#include "Runtime/Filters/Mesh/RadixSorter.h"

#include <cstring>

RadixSorter& RadixSorter::Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
{
    if (count != m_Ranks.size())
    {
        // A rank array of another size holds positions the new keys do not have.
        m_Ranks.resize(count);
        m_Ranks2.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            m_Ranks[i] = i;
    }
    if (count == 0)
        return *this;

    bool sorted = true;
    for (uint32_t i = 1; i < count && sorted; ++i)
    {
        const uint32_t previous = keys[m_Ranks[i - 1]], current = keys[m_Ranks[i]];
        sorted = signedKeys ? int32_t(previous) <= int32_t(current) : previous <= current;
    }
    if (sorted)
        return *this;

    std::memset(m_Histogram, 0, sizeof m_Histogram);
    for (uint32_t i = 0; i < count; ++i)
        for (int byte = 0; byte < 4; ++byte)
            ++m_Histogram[byte][(keys[i] >> (8 * byte)) & 0xFF];

    for (int byte = 0; byte < 4; ++byte)
    {
        const uint32_t* histogram = m_Histogram[byte];
        if (histogram[(keys[0] >> (8 * byte)) & 0xFF] == count)
            continue;  // every key has this byte in common
        // Negative keys (top byte 128-255) go before the others in the last signed pass.
        const bool negativesFirst = signedKeys && byte == 3;
        uint32_t offset = 0;
        for (int step = 0; step < 256; ++step)
        {
            const int bucket = negativesFirst ? (step + 128) & 0xFF : step;
            m_Offsets[bucket] = offset;
            offset += histogram[bucket];
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t position = m_Ranks[i];
            m_Ranks2[m_Offsets[(keys[position] >> (8 * byte)) & 0xFF]++] = position;
        }
        m_Ranks.swap(m_Ranks2);
    }
    return *this;
}
