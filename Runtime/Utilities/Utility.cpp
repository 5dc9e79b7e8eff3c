/*
 * Counts and unrolls triangle strips, skipping every window of three indices that repeats an
 * index.
 */
#include "Runtime/Utilities/Utility.h"

template <typename Index>
static int CountStrip(const Index* strip, size_t count)
{
    int triangles = 0;
    // A strip of n indices has n-2 windows. For {0,1,2,2,3}, only (0,1,2) of the three windows
    // counts, giving 1. Fewer than three indices give 0.
    for (size_t i = 0; i + 2 < count; ++i)
    {
        Index a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a != b && a != c && b != c)
            ++triangles;
    }
    return triangles;
}

int CountStripTriangles(const uint16_t* strip, size_t count)
{
    return CountStrip(strip, count);
}

int CountStripTriangles32(const uint32_t* strip, size_t count)
{
    return CountStrip(strip, count);
}

void StripToTriangleList(const uint16_t* strip, size_t count, std::vector<uint32_t>& triangles)
{
    // 3*count bounds the indices appended, since each of the count-2 windows adds at most three.
    triangles.reserve(triangles.size() + 3 * count);
    for (size_t i = 0; i + 2 < count; ++i)
    {
        uint32_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || a == c || b == c)
            continue;
        // Every other window of a strip is wound the other way round.
        if (i & 1)
            triangles.insert(triangles.end(), {b, a, c});
        else
            triangles.insert(triangles.end(), {a, b, c});
    }
}
