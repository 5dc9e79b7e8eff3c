/*
 * Tests the GUI texture geometry builder, its fixed grid index table, the null-texture refusal in
 * DrawGUITextureNoBorders, and the node pool behind pooled standard containers.
 * BuildGUITextureGeometry takes a screen rectangle, a source rectangle, the texture size, and
 * left, right, top and bottom borders in texels. It fills a vertex array and returns the vertex
 * count, and the tests read vertices back by position.
 */
#include <gtest/gtest.h>

#include <list>

#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/Camera/RenderLayers/GUINodePool.h"
#include "Tests/Support/LogCapture.h"

namespace
{
const ColorRGBA8 kWhite(255, 255, 255, 255);

TEST(GUITextureGeometry, BordersSwitchBetweenTheQuadAndTheNineCellGrid)
{
    GUITextureVertex v[kGUITextureGridVertexCount];
    EXPECT_EQ(BuildGUITextureGeometry(Rectf(0, 0, 10, 10), Rectf(0, 0, 1, 1), 32, 32, 0, 0, 0, 0, kWhite, v), 4);
    // Any single nonzero border switches from 4 vertices to the 16 of a 4-by-4 grid.
    EXPECT_EQ(BuildGUITextureGeometry(Rectf(0, 0, 10, 10), Rectf(0, 0, 1, 1), 32, 32, 0, 0, 0, 1, kWhite, v), 16);
}

TEST(GUITextureGeometry, EachEdgeSnapsOnItsOwn)
{
    GUITextureVertex v[kGUITextureGridVertexCount];
    // Each edge is rounded from its own coordinate: the left edge 10.5 becomes 11 and the right
    // edge 10.5 + 20 = 30.5 becomes 31; the width is not rounded.
    BuildGUITextureGeometry(Rectf(10.5f, 3.4f, 20, 7.2f), Rectf(0, 0, 1, 1), 32, 32, 0, 0, 0, 0, kWhite, v);
    EXPECT_EQ(v[0].x, 11);  // (L, B)
    EXPECT_EQ(v[1].x, 31);  // (R, B)
    EXPECT_EQ(v[0].y, 11);  // 3.4 + 7.2 = 10.6 rounds to 11
    EXPECT_EQ(v[2].y, 3);   // (L, T)
    // The top of the rectangle (smaller y) shows the top of the texture.
    EXPECT_EQ(v[2].v, 1);
    EXPECT_EQ(v[0].v, 0);
}

TEST(GUITextureGeometry, BorderTexelsAreMeasuredAgainstTheWholeTexture)
{
    GUITextureVertex v[kGUITextureGridVertexCount];
    // Two widths show that the border columns keep their pixel size and texture coordinates and
    // only the middle stretches: 8 of 32 texels give u 0.25, and 4 give 1 - 4/32.
    for (float width : {40.0f, 200.0f})
    {
        BuildGUITextureGeometry(Rectf(0, 0, width, 50), Rectf(0, 0, 1, 1), 32, 64, 8, 4, 16, 2, kWhite, v);
        EXPECT_EQ(v[0].x, 0);
        EXPECT_EQ(v[1].x, 8);
        EXPECT_FLOAT_EQ(v[1].u, 0.25f);
        EXPECT_EQ(v[2].x, width - 4);
        EXPECT_FLOAT_EQ(v[2].u, 1 - 4.0f / 32);
        // Rows from the bottom edge (y 50) up to the top (y 0).
        EXPECT_EQ(v[0].y, 50);
        EXPECT_EQ(v[4].y, 48);
        EXPECT_FLOAT_EQ(v[4].v, 2.0f / 64);
        EXPECT_EQ(v[8].y, 16);
        EXPECT_FLOAT_EQ(v[8].v, 1 - 16.0f / 64);
        EXPECT_EQ(v[12].y, 0);
    }
}

TEST(GUITextureGeometry, TheGridIndicesCoverEveryCellWithTwoTriangles)
{
    for (int cell = 0; cell < 9; ++cell)
    {
        // Grid vertices are numbered row by row, four to a row, so each cell's corners are i, i +
        // 1, i + 4 and i + 5; the middle cell, 4, starts at vertex 5.
        const int i = (cell / 3) * 4 + cell % 3;
        const uint16_t* t = kGUITextureGridIndices + cell * 6;
        EXPECT_EQ(std::vector<int>(t, t + 6), (std::vector<int>{i, i + 4, i + 1, i + 1, i + 4, i + 5})) << cell;
    }
}

TEST(DrawGUITexture, ANullTextureIsRefusedWithItsMessage)
{
    TestSupport::LogCapture log;
    DrawGUITextureNoBorders(Rectf(0, 0, 10, 10), nullptr, kWhite, nullptr);
    EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{"DrawGUITexture: texture is null"});
}

TEST(GUINodePool, OrderedMapsAndRecordListsTakeTheirNodesFromThePool)
{
    // Taken first so the test checks growth, not absolute size: the 2000 map and list insertions
    // must add blocks.
    const size_t blocksBefore = GetSetNodePool().GetBlockCount();
    std::map<void*, void*, std::less<void*>, MemPoolAllocator<std::pair<void* const, void*>>> tree;
    std::list<std::pair<int, int>, MemPoolAllocator<std::pair<int, int>>> records;
    for (intptr_t i = 1; i <= 2000; ++i)
    {
        tree.emplace(reinterpret_cast<void*>(i), nullptr);
        records.emplace_back(int(i), int(i));
    }
    EXPECT_GT(GetSetNodePool().GetBlockCount(), blocksBefore);
    // Sorting in descending order puts 2000 at the front.
    records.sort([](auto& a, auto& b) { return a.first > b.first; });
    EXPECT_EQ(records.front().first, 2000);
    tree.clear();
    records.clear();
    // The pool's element size must be at least four pointers.
    EXPECT_GE(GetSetNodePoolElementSize(), sizeof(void*) * 4);
}
}
