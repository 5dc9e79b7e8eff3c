#pragma once
// Writes visibility-data streams for tests and fuzz seeds: the reader's format, with symbol trees
// that give every 8-bit symbol an 8-bit code and a quadtree that descends to 2 x 2 blocks.
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Math/Vector3.h"

struct PVSNode
{
    bool leaf = true;
    uint32_t value = 0;  // leaf: cell index or object slot
    uint32_t childA = 0, childB = 0;
    int axis = 0;
    float plane = 0;
};

struct PVSDescription
{
    int version = 5;
    int width = 0, height = 0;
    std::vector<int> cellClasses;    // row of each cell, -1 absent
    std::vector<int> objectClasses;  // column of each object slot, -1 absent
    std::vector<int> objects;        // object-array index of each object slot
    std::set<std::pair<int, int>> visible;  // (column, row)
    Vector3f minimum{-10, -10, -10}, maximum{10, 10, 10};
    std::vector<PVSNode> cellTree;
    std::vector<PVSNode> regionTree;
    int objectValueBits = 8;
};

class PVSBitWriter
{
public:
    void Write(uint64_t value, int bits)
    {
        for (int k = 0; k < bits; ++k)
        {
            if (m_Bit == 0)
                bytes.push_back(0);
            if ((value >> k) & 1)
                bytes.back() |= uint8_t(1u << m_Bit);
            m_Bit = (m_Bit + 1) & 7;
        }
    }
    void WriteFloat(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Write(bits, 32);
    }
    std::vector<uint8_t> bytes;

private:
    int m_Bit = 0;
};

inline void WriteIndexArray(PVSBitWriter& w, const std::vector<int>& values)
{
    w.Write(16, 5);
    for (int v : values)
    {
        w.Write(v >= 0 ? 1 : 0, 1);
        if (v >= 0)
            w.Write(uint32_t(v), 16);
    }
}

// A complete depth-8 tree: leaf L (in stream order) holds symbol L.
inline void WriteSymbolTree(PVSBitWriter& w, int depth = 0, int leaf = 0)
{
    if (depth == 8)
    {
        w.Write(0, 1);
        w.Write(uint32_t(leaf), 8);
        return;
    }
    w.Write(1, 1);
    WriteSymbolTree(w, depth + 1, leaf);
    WriteSymbolTree(w, depth + 1, leaf | (1 << (7 - depth)));
}

inline void WriteSymbol(PVSBitWriter& w, int symbol)
{
    // A 1 bit goes to the first subtree (the lower leaves).
    for (int depth = 0; depth < 8; ++depth)
        w.Write(((symbol >> (7 - depth)) & 1) ? 0 : 1, 1);
}

inline void WriteBlock(PVSBitWriter& w, const PVSDescription& d, int x, int y, int side)
{
    if (x >= d.width || y >= d.height)
        return;
    if (side == 2)
    {
        int symbol = 0;
        symbol |= d.visible.count({x, y}) ? 1 : 0;
        symbol |= d.visible.count({x + 1, y}) ? 2 : 0;
        symbol |= d.visible.count({x, y + 1}) ? 4 : 0;
        symbol |= d.visible.count({x + 1, y + 1}) ? 8 : 0;
        WriteSymbol(w, symbol);
        return;
    }
    WriteSymbol(w, 80);  // every quadrant: descend
    const int h = side / 2;
    WriteBlock(w, d, x + h, y + h, h);
    WriteBlock(w, d, x, y + h, h);
    WriteBlock(w, d, x + h, y, h);
    WriteBlock(w, d, x, y, h);
}

inline void WriteTree(PVSBitWriter& w, const std::vector<PVSNode>& nodes)
{
    for (const PVSNode& n : nodes)
    {
        w.Write(n.leaf ? 1 : 0, 1);
        if (n.leaf)
            w.Write(n.value, 32);
        else
        {
            w.Write(n.childA, 32);
            w.Write(n.childB, 32);
            w.Write(uint32_t(n.axis), 2);
            w.WriteFloat(n.plane);
        }
    }
}

inline std::vector<uint8_t> EncodePVS(const PVSDescription& d)
{
    PVSBitWriter w;
    w.Write(0, 32);
    w.Write(uint32_t(d.version), 16);
    w.Write(20, 5);
    w.Write(uint32_t(d.width), 20);
    w.Write(uint32_t(d.height), 20);
    w.Write(uint32_t(d.objectClasses.size()), 20);
    w.Write(uint32_t(d.cellClasses.size()), 20);
    w.Write(uint32_t(d.objects.size()), 32);
    w.Write(uint32_t(d.cellTree.size()), 32);
    w.Write(0, 32);
    w.Write(uint32_t(d.regionTree.size()), 32);
    WriteIndexArray(w, d.cellClasses);
    WriteIndexArray(w, d.objectClasses);
    w.Write(uint32_t(d.objectValueBits), 6);
    for (int v : d.objects)
        w.Write(uint32_t(v), d.objectValueBits);
    if (d.width * d.height > 0)
    {
        for (int tree = 0; tree < 3; ++tree)
        {
            w.Write(1, 1);
            WriteSymbolTree(w);
        }
        int side = 2;
        while (side < d.width || side < d.height)
            side *= 2;
        WriteBlock(w, d, 0, 0, side);
    }
    for (float f : {d.minimum.x, d.minimum.y, d.minimum.z, d.maximum.x, d.maximum.y, d.maximum.z})
        w.WriteFloat(f);
    WriteTree(w, d.cellTree);
    WriteTree(w, d.regionTree);
    return w.bytes;
}

// Two cells split at x = 0 (cell 0 for x <= 0), cell classes 0 and 1; three object slots in classes
// 0, 1, 2 pointing at objects 0, 1, 2; cell class 0 sees classes 0 and 2, class 1 sees class 1.
// The region tree splits at x = 0 too: slot 0 left, slot 1 right.
inline PVSDescription TwoCellFixture()
{
    PVSDescription d;
    d.width = 3;
    d.height = 2;
    d.cellClasses = {0, 1};
    d.objectClasses = {0, 1, 2};
    d.objects = {0, 1, 2};
    d.visible = {{0, 0}, {2, 0}, {1, 1}};
    PVSNode split;
    split.leaf = false;
    split.childA = 1;
    split.childB = 2;
    split.axis = 0;
    split.plane = 0;
    PVSNode left, right;
    left.value = 0;
    right.value = 1;
    d.cellTree = {split, left, right};
    d.regionTree = {split, left, right};
    return d;
}
