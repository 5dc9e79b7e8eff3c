/*
 * Tests turning triangle lists into strips, along with two helpers: a stable radix sort that
 * reports ranks and a block-backed int array that exports one contiguous buffer. Small lists are
 * checked against exact strips. A grid is checked by reading its strip back into oriented
 * triangles with StripTriangles and comparing the multiset with the list's. Canonical rotates each
 * triangle's corners so equal triangles compare equal while a reversed winding still differs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "Runtime/Filters/Mesh/BlockIntArray.h"
#include "Runtime/Filters/Mesh/RadixSorter.h"
#include "Runtime/Filters/Mesh/TriangleStripper.h"

namespace
{
using Triangle = std::array<uint32_t, 3>;

// A triangle with its corners rotated so the smallest comes first (orientation kept).
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // Only rotations are used, never swaps, so winding is kept. For example (5,2,7) becomes
    // (2,7,5).
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// The non-degenerate triangles a strip draws, by the strip convention, with their multiplicity.
std::map<Triangle, int> StripTriangles(const std::vector<uint32_t>& strip)
{
    std::map<Triangle, int> triangles;
    // Every window of three consecutive indices is one strip triangle. A strip shorter than three
    // gives none.
    for (size_t k = 0; k + 2 < strip.size(); ++k)
    {
        uint32_t a = strip[k], b = strip[k + 1], c = strip[k + 2];
        // Windows that repeat an index are the degenerate joins between strip runs and draw
        // nothing.
        if (a == b || a == c || b == c)
            continue;
        // Odd windows are drawn reversed by the strip convention. For {0,1,2,3}, window 1 is
        // (1,2,3), read as (2,1,3).
        if (k & 1)
            std::swap(a, b);
        ++triangles[Canonical(a, b, c)];
    }
    return triangles;
}

struct StripCase
{
    const char* name;
    std::vector<uint32_t> list;
    // A list the stripper must refuse has an empty expected strip.
    std::vector<uint32_t> strip;  // empty: no strip
};
} // namespace

TEST(TriangleStrips, ExactStripsForSmallLists)
{
    // Disconnected triangles are joined by repeated indices such as 1,5,5,5, which make degenerate
    // windows. An edge shared by three faces, or fewer than three indices, is refused. A trailing
    // index that completes no triangle is dropped.
    const StripCase cases[] = {
        {"one triangle", {0, 1, 2}, {2, 0, 1}},
        {"two across an edge", {0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        {"quad", {0, 1, 2, 0, 2, 3}, {1, 2, 0, 3}},
        {"three in a row", {0, 1, 2, 2, 1, 3, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {"two apart are joined", {0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        {"degenerate face links to itself", {0, 0, 1}, {1, 0, 0}},
        {"trailing index ignored", {0, 1, 2, 9}, {2, 0, 1}},
        {"inconsistent neighbours", {0, 1, 2, 1, 2, 3}, {3, 2, 1, 0}},
        {"edge shared by three faces", {0, 1, 2, 1, 0, 3, 0, 1, 4}, {}},
        {"fewer than three indices", {0, 1}, {}},
    };
    for (const StripCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Prefilled with 77: a refusal must leave it as it is, and a success must replace it
        // entirely.
        std::vector<uint32_t> output{77};
        const int32_t made = TriangleListToStrip(c.list.data(), int32_t(c.list.size()), output);
        if (c.strip.empty())
        {
            EXPECT_EQ(made, 0);
            EXPECT_EQ(output, std::vector<uint32_t>{77}) << "a refused list leaves the output alone";
        }
        else
        {
            EXPECT_EQ(made, 1);
            EXPECT_EQ(output, c.strip);
        }
    }
}

TEST(TriangleStrips, OrientedGridKeepsEveryTriangleOnceWithItsWinding)
{
    // A 7 x 5 grid of quads, two consistently wound triangles each.
    const uint32_t columns = 7, rows = 5, stride = columns + 1;
    std::vector<uint32_t> list;
    std::map<Triangle, int> expected;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
        {
            const uint32_t v = y * stride + x;
            // The two triangles of each quad, both wound the same way.
            const uint32_t quad[6] = {v, v + 1, v + stride, v + 1, v + stride + 1, v + stride};
            list.insert(list.end(), quad, quad + 6);
            ++expected[Canonical(quad[0], quad[1], quad[2])];
            ++expected[Canonical(quad[3], quad[4], quad[5])];
        }
    std::vector<uint32_t> strip;
    ASSERT_EQ(TriangleListToStrip(list.data(), int32_t(list.size()), strip), 1);
    // The strip must draw each listed triangle exactly once and with its winding.
    EXPECT_EQ(StripTriangles(strip), expected);
}

TEST(TriangleStrips, InitRefusesWithoutFacesAndComputeNeedsInit)
{
    TriangleStripper stripper;
    StripResult result;
    // Compute before any Init fails.
    EXPECT_FALSE(stripper.Compute(result));
    const uint16_t narrow[6] = {0, 1, 2, 2, 1, 3};
    // A zero face count is refused and leaves the stripper unable to compute.
    EXPECT_FALSE(stripper.Init(0, narrow, nullptr));
    EXPECT_FALSE(stripper.Compute(result));
    // 16-bit corners are used when both widths are given.
    const uint32_t wide[6] = {5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(stripper.Init(2, narrow, wide));
    ASSERT_TRUE(stripper.Compute(result));
    ASSERT_EQ(result.stripCount, 1);
    // This is the strip of the 16-bit list {0,1,2,2,1,3}, not of the 32-bit indices 5 to 10.
    EXPECT_EQ(std::vector<uint32_t>(result.indices, result.indices + result.lengths[0]),
              (std::vector<uint32_t>{3, 2, 1, 0}));
}

TEST(RadixSorting, SignedAndUnsignedOrderStableTies)
{
    const uint32_t keys[6] = {5, 0x80000000u, 5, 1, 0xFFFFFFFFu, 0x100};
    RadixSorter sorter;
    // Ranks list the input indices in sorted order. Signed, 0x80000000 is the smallest and
    // 0xFFFFFFFF is -1, so they come first. The two 5s keep their input order, index 0 before
    // index 2.
    const uint32_t* ranks = sorter.Sort(keys, 6, true).GetRanks();
    EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 6), (std::vector<uint32_t>{1, 4, 3, 0, 2, 5}));
    RadixSorter unsignedSorter;
    ranks = unsignedSorter.Sort(keys, 6, false).GetRanks();
    // Unsigned, the same two keys are the largest and move to the end.
    EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 6), (std::vector<uint32_t>{3, 0, 2, 5, 1, 4}));

    // A second sort starts from the first one's order: ties keep it.
    const uint32_t secondary[6] = {1, 1, 0, 0, 1, 0};
    // The zeros keep the previous order among themselves (3, 2, 5), and so do the ones (1, 4, 0).
    ranks = sorter.Sort(secondary, 6, true).GetRanks();
    EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 6), (std::vector<uint32_t>{3, 2, 5, 1, 4, 0}));
}

TEST(BlockIntArrays, ExportKeepsOrderAcrossBlocks)
{
    BlockIntArray store;
    // An empty store exports no buffer.
    EXPECT_EQ(store.Export(), nullptr);
    const uint32_t count = 1024 + 2048 + 7;  // three blocks
    for (uint32_t i = 0; i < count; ++i)
        store.Add(i * 3);
    // The export is one contiguous run in insertion order, even though the values were added
    // across several blocks.
    const uint32_t* values = store.Export();
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(store.GetSize(), count);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(values[i], i * 3) << i;
}
