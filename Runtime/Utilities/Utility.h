#pragma once
// Small shared helpers: highest set bit, triangle-strip counting and unrolling.
#include <cstddef>
#include <cstdint>
#include <vector>

// -1 for 0, otherwise the index (0-31) of the highest set bit.
inline int HighestBitIndex(uint32_t x)
{
    static const int8_t kLowBits[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    int r = 0;
    if (x & 0xFFFF0000u) { x >>= 16; r += 16; }
    if (x & 0x0000FF00u) { x >>= 8; r += 8; }
    if (x & 0x000000F0u) { x >>= 4; r += 4; }
    return r + kLowBits[x];
}

// Non-degenerate triangles of a strip (a triangle with two equal indices is degenerate).
int CountStripTriangles(const uint16_t* strip, size_t count);
int CountStripTriangles32(const uint32_t* strip, size_t count);
// Appends the strip's non-degenerate triangles as a list, keeping the strip's winding.
void StripToTriangleList(const uint16_t* strip, size_t count, std::vector<uint32_t>& triangles);
