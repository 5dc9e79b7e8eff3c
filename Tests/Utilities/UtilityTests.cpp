/*
 * Tests the bit scan HighestBitIndex and the triangle strip helpers that count and expand strips
 * while skipping degenerate windows.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/Utility.h"

TEST(HighestBitIndex, MatchesTheBitPosition)
{
    struct Case { uint32_t x; int index; };
    const Case cases[] = {
        {0, -1}, {1, 0}, {2, 1}, {3, 1}, {255, 7}, {256, 8}, {65535, 15}, {65536, 16},
        {0x80000000u, 31}, {0xFFFFFFFFu, 31}, {0x00F00000u, 23},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HighestBitIndex(c.x), c.index) << c.x;
    for (int bit = 0; bit < 32; ++bit)
        EXPECT_EQ(HighestBitIndex((1u << bit) | 1u), bit);
}

TEST(TriangleStrips, DegenerateWindowsAreSkippedAndWindingKept)
{
    const uint16_t strip[] = {0, 1, 2, 2, 3, 4};
    // The windows are 0-1-2, 1-2-2, 2-2-3 and 2-3-4; the two with a repeated index are degenerate,
    // which leaves 2.
    EXPECT_EQ(CountStripTriangles(strip, 6), 2);
    const uint32_t strip32[] = {0, 1, 2, 2, 3, 4, 70000};
    // The 32-bit version also counts the window 3-4-70000, whose last index is too large for 16
    // bits.
    EXPECT_EQ(CountStripTriangles32(strip32, 7), 3);

    std::vector<uint32_t> list = {9};
    StripToTriangleList(strip, 6, list);
    // Output is appended after the existing 9; the fourth window has an odd index, so its first
    // two indices swap to keep the winding, and 2-3-4 becomes 3-2-4.
    EXPECT_EQ(list, (std::vector<uint32_t>{9, 0, 1, 2, 3, 2, 4}));

    const uint16_t quad[] = {0, 1, 2, 3};
    list.clear();
    StripToTriangleList(quad, 4, list);
    EXPECT_EQ(list, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));

    // Fewer than three indices form no triangle.
    for (size_t count : {0u, 1u, 2u})
    {
        EXPECT_EQ(CountStripTriangles(strip, count), 0);
        list.clear();
        StripToTriangleList(strip, count, list);
        EXPECT_TRUE(list.empty());
    }
}
