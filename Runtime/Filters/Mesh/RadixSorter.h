#pragma once
// Sorts 32-bit keys by rank in linear time. Consecutive sorts start from the previous order, and
// every pass is stable, so sorting by the least important key first gives a lexicographic order.
#include <cstdint>
#include <vector>

class RadixSorter
{
public:
    // Afterwards GetRanks() lists the key positions in ascending key order (ties keep their
    // previous order). A count different from the previous one starts again from 0, 1, 2, ...
    RadixSorter& Sort(const uint32_t* keys, uint32_t count, bool signedKeys);
    const uint32_t* GetRanks() const { return m_Ranks.data(); }

private:
    std::vector<uint32_t> m_Ranks;
    std::vector<uint32_t> m_Ranks2;
    uint32_t m_Histogram[4][256];
    uint32_t m_Offsets[256];
};
