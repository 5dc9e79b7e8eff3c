/*
 * Checks decoding of the PVS stream that EncodePVS builds from a PVSDescription. The matrix has
 * one column per object class and one row per cell class. FindCell walks the cell tree to a cell,
 * the matrix says which objects that cell sees, and boxes are placed through the region tree.
 * Decode must refuse, as a whole, any stream that breaks a size or index rule.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "Runtime/Camera/PVSData.h"
#include "Tests/Camera/PVSEncoder.h"

namespace
{
// Decodes against a renderer list of 3 by default, which the fixture's object indices fit. EXPECT
// records a failed decode without stopping the test.
PVSData Decoded(const PVSDescription& d, size_t objectArraySize = 3)
{
    const std::vector<uint8_t> bytes = EncodePVS(d);
    PVSData data;
    EXPECT_TRUE(data.Decode(bytes.data(), bytes.size(), objectArraySize));
    return data;
}

std::vector<int> Listed(const PVSData& data, int cell)
{
    // The buffer is sized from CountVisibleObjects before ListVisibleObjects fills it, so the two
    // must agree for every cell.
    std::vector<int> out(size_t(data.CountVisibleObjects(cell)));
    data.ListVisibleObjects(cell, out.data());
    return out;
}
} // namespace

TEST(PVSData, FieldsAreReadLeastSignificantBitFirst)
{
    PVSDescription d = TwoCellFixture();
    const std::vector<uint8_t> bytes = EncodePVS(d);
    // Bytes 4 and 5 are the version: 0x05 0x00.
    EXPECT_EQ(bytes[4], 0x05);
    EXPECT_EQ(bytes[5], 0x00);
    PVSData data;
    ASSERT_TRUE(data.Decode(bytes.data(), bytes.size(), 3));
    // TwoCellFixture yields a 3-column, 2-row matrix.
    EXPECT_EQ(data.GetMatrixWidth(), 3);
    EXPECT_EQ(data.GetMatrixHeight(), 2);
}

TEST(PVSData, CellsObjectsAndBoxesFollowTheTreesAndTheMatrix)
{
    const PVSData data = Decoded(TwoCellFixture());
    struct Case
    {
        Vector3f position;
        int cell;
        std::vector<int> visible;
    };
    // Points left of the split plane fall in cell 0 and points right of it in cell 1. A point on
    // the plane goes to child A, and the maximum corner counts as inside. Just past the bounds
    // gives cell -1, for which every object is listed.
    const Case cases[] = {
        {{-5, 0, 0}, 0, {0, 2}},
        {{5, 0, 0}, 1, {1}},
        {{0, 0, 0}, 0, {0, 2}},          // on the plane: child A
        {{10, 10, 10}, 1, {1}},          // exactly on the maximum is inside
        {{10.001f, 0, 0}, -1, {0, 1, 2}},  // outside: every object counts
    };
    for (const Case& c : cases)
    {
        const int cell = data.FindCell(c.position);
        EXPECT_EQ(cell, c.cell) << c.position.x;
        EXPECT_EQ(Listed(data, cell), c.visible) << c.position.x;
    }
    // Boxes go through the region tree: a box left of the plane is slot 0 (visible from cell 0 only).
    EXPECT_TRUE(data.IsAABBVisible(0, Vector3f(-5, -1, -1), Vector3f(-4, 1, 1)));
    EXPECT_FALSE(data.IsAABBVisible(1, Vector3f(-5, -1, -1), Vector3f(-4, 1, 1)));
    EXPECT_TRUE(data.IsAABBVisible(1, Vector3f(4, -1, -1), Vector3f(5, 1, 1)));
    // A box poking out of the data's bounds is always visible.
    EXPECT_TRUE(data.IsAABBVisible(1, Vector3f(-11, -1, -1), Vector3f(-4, 1, 1)));
}

TEST(PVSData, AnAbsentObjectClassIsNeverVisible)
{
    PVSDescription d = TwoCellFixture();
    // Class -1 gives object 2 no column, so no cell sees it and it drops out of the list.
    d.objectClasses[2] = -1;
    const PVSData data = Decoded(d);
    EXPECT_FALSE(data.IsVisible(2, 0));
    EXPECT_EQ(Listed(data, 0), std::vector<int>({0}));
}

TEST(PVSData, ANonSquareMatrixDecodesOverALargerQuadtree)
{
    PVSDescription d;
    d.width = 3;
    d.height = 3;
    d.cellClasses = {0, 1, 2};
    d.objectClasses = {0, 1, 2};
    d.objects = {0, 1, 2};
    // The set bits include the far corner (2,2) and both off-diagonal directions, so a wrong
    // mapping of the 3x3 matrix shows as a mismatched bit.
    d.visible = {{0, 0}, {2, 2}, {1, 2}, {2, 0}};
    PVSNode leaf;
    d.cellTree = {leaf};
    const PVSData data = Decoded(d);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(data.GetMatrixBit(column, row), d.visible.count({column, row}) == 1) << column << "," << row;
}

// Each case breaks one consistency rule of the stream; the whole stream is refused.
TEST(PVSData, InconsistentStreamsAreRefusedWhole)
{
    struct Case
    {
        const char* name;
        // spoil changes one field of a good fixture. objectArraySize lets a case shrink the
        // renderer list instead, making an in-range index too large.
        std::function<void(PVSDescription&)> spoil;
        size_t objectArraySize;
    };
    const Case cases[] = {
        {"version", [](PVSDescription& d) { d.version = 4; }, 3},
        {"row out of range", [](PVSDescription& d) { d.cellClasses[1] = 2; }, 3},
        {"column out of range", [](PVSDescription& d) { d.objectClasses[0] = 3; }, 3},
        {"object index past the renderer list", [](PVSDescription&) {}, 2},
        {"cell child pointing back", [](PVSDescription& d) { d.cellTree[0].childB = 0; }, 3},
        {"cell child past the end", [](PVSDescription& d) { d.cellTree[0].childA = 7; }, 3},
        {"region child pointing at itself", [](PVSDescription& d) {
             d.regionTree[1] = d.regionTree[0];
             d.regionTree[1].childA = 1;
         }, 3},
        {"axis 3", [](PVSDescription& d) { d.cellTree[0].axis = 3; }, 3},
        {"zero-width object table longer than the stream", [](PVSDescription& d) {
             // At zero bits per entry the 100000 entries take no room in the stream, so the count
             // itself must be refused.
             d.objectValueBits = 0;
             d.objects.assign(100000, 0);
         }, 3},
    };
    for (const Case& c : cases)
    {
        PVSDescription d = TwoCellFixture();
        c.spoil(d);
        const std::vector<uint8_t> bytes = EncodePVS(d);
        PVSData data;
        EXPECT_FALSE(data.Decode(bytes.data(), bytes.size(), c.objectArraySize)) << c.name;
        EXPECT_FALSE(data.IsValid()) << c.name;
        // After a refused decode, FindCell returns -1 even for a point that a good decode places
        // in cell 0.
        EXPECT_EQ(data.FindCell(Vector3f(-5, 0, 0)), -1) << c.name;
    }
}

TEST(PVSData, CountsTheStreamCannotHoldAreRefusedBeforeSizing)
{
    PVSDescription d = TwoCellFixture();
    std::vector<uint8_t> bytes = EncodePVS(d);
    // Object count (header bits 128..159 after the 5-bit width and four 20-bit sizes) set huge.
    PVSBitWriter header;
    // A header written field by field: 32 bits, version 5 in 16 bits, 20 in 5 bits, four 20-bit
    // sizes of 2, then the object and cell-tree counts and two more 32-bit counts.
    header.Write(0, 32);
    header.Write(5, 16);
    header.Write(20, 5);
    for (int i = 0; i < 4; ++i)
        header.Write(2, 20);
    header.Write(0xFFFFFFFFu, 32);  // objects
    header.Write(0x7FFFFFFFu, 32);  // cell-tree nodes
    header.Write(0, 32);
    header.Write(0, 32);
    PVSData data;
    EXPECT_FALSE(data.Decode(header.bytes.data(), header.bytes.size(), 3));
    // ComputeSize also gives 0 for this header, so nothing is ever sized from the huge counts.
    EXPECT_EQ(PVSData::ComputeSize(header.bytes.data(), header.bytes.size()), 0u);
    // Every truncation of a good stream is refused without reading past its end.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(data.Decode(bytes.data(), size, 3)) << size;
}

TEST(PVSData, SymbolTreesAreLimitedTo512Nodes)
{
    // A depth-9 tree has 1023 nodes.
    PVSBitWriter w;
    // The same header shape with all four counts zero and two empty index arrays, followed by a
    // 6-bit 8 and a single 1 bit ahead of the tree.
    w.Write(0, 32);
    w.Write(5, 16);
    w.Write(20, 5);
    w.Write(2, 20), w.Write(2, 20), w.Write(0, 20), w.Write(0, 20);
    w.Write(0, 32), w.Write(0, 32), w.Write(0, 32), w.Write(0, 32);
    WriteIndexArray(w, {});
    WriteIndexArray(w, {});
    w.Write(8, 6);
    w.Write(1, 1);
    // Writes a 1 bit for each inner node, and a 0 bit plus an 8-bit symbol for each leaf.
    // Recursing to depth 9 gives 512 leaves and 511 inner nodes.
    std::function<void(int)> deep = [&](int depth) {
        if (depth == 9)
        {
            w.Write(0, 1);
            w.Write(0, 8);
            return;
        }
        w.Write(1, 1);
        deep(depth + 1);
        deep(depth + 1);
    };
    deep(0);
    // Zero padding, so the refusal comes from the node limit rather than from the stream running
    // out.
    for (int i = 0; i < 200; ++i)
        w.Write(0, 32);
    PVSData data;
    EXPECT_FALSE(data.Decode(w.bytes.data(), w.bytes.size(), 3));
}
