/*
 * Decodes a packed bitstream of potentially visible sets and answers visibility queries from the
 * result. BitReader feeds the header, two class tables, an object table, a block-coded visibility
 * matrix, scene bounds and two split trees, in that order, and any bad count or range clears
 * everything. The cell tree maps a point to a cell, each cell and object slot maps to a matrix row
 * and column, and the region tree finds the object slots whose leaves a box can reach. The queries
 * treat points outside the bounds as having no cell, and boxes outside the bounds, or data without
 * trees, as visible.
 */
#include "Runtime/Camera/PVSData.h"

#include <algorithm>
#include <cstring>

namespace
{
// Reads little-endian bit fields: bit k of a value comes from stream position p+k, and position p
// is bit (p & 7) of byte p >> 3.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size) : m_Data(data), m_BitCount(uint64_t(size) * 8) {}

    // Running past the end sets a sticky failure flag and returns 0, dropping any bits already
    // gathered. For example, Read(3) on the byte 0xB4 takes bits 0, 1 and 2 (0, 0, 1) and returns
    // 4. Read(0) returns 0 and consumes nothing.
    uint32_t Read(int bits)
    {
        uint32_t value = 0;
        for (int k = 0; k < bits; ++k)
        {
            if (m_Position >= m_BitCount)
            {
                m_Failed = true;
                return 0;
            }
            const uint32_t bit = (m_Data[m_Position >> 3] >> (m_Position & 7)) & 1u;
            value |= bit << k;
            ++m_Position;
        }
        return value;
    }
    float ReadFloat()
    {
        const uint32_t bits = Read(32);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Clamped so that a reader which has already failed reports 0 rather than wrapping around.
    uint64_t Remaining() const { return m_Position >= m_BitCount ? 0 : m_BitCount - m_Position; }
    bool Failed() const { return m_Failed; }

private:
    const uint8_t* m_Data;
    uint64_t m_BitCount;
    uint64_t m_Position = 0;
    bool m_Failed = false;
};

struct Header
{
    uint32_t width = 0, height = 0, objectSlots = 0, cells = 0;
    uint32_t objects = 0, cellNodes = 0, regionNodes = 0;
};

// The five-bit width w sizes the four dimension fields, so each of them is below 2^31. The 32-bit
// field after cellNodes is read and discarded.
bool ReadHeader(BitReader& reader, Header& header)
{
    // The leading 32 bits are skipped unchecked; only the version is compared.
    reader.Read(32);
    if (reader.Read(16) != PVSData::kVersion)
        return false;
    const int w = (int)reader.Read(5);
    header.width = reader.Read(w);
    header.height = reader.Read(w);
    header.objectSlots = reader.Read(w);
    header.cells = reader.Read(w);
    header.objects = reader.Read(32);
    header.cellNodes = reader.Read(32);
    reader.Read(32);
    header.regionNodes = reader.Read(32);
    if (reader.Failed())
        return false;
    // The width and height limits below keep the matrix side, which doubles up to both, within int
    // range.
    if (uint64_t(header.width) * header.height > PVSData::kMaxMatrixBits)
        return false;
    // Every table entry and tree node takes at least one bit (a leaf 33): counts the rest of the
    // stream cannot hold are refused before anything is sized from them.
    const uint64_t leastBits = uint64_t(header.cells) + header.objectSlots + 33ull * header.cellNodes +
                               33ull * header.regionNodes;
    return leastBits <= reader.Remaining() && header.width < 0x40000000u && header.height < 0x40000000u;
}

// -1 for an absent entry; false when a value lies outside [-1, limit).
bool ReadIndexArray(BitReader& reader, uint32_t count, int64_t limit, std::vector<int32_t>& out)
{
    // A five-bit width, so stored values stay below 2^31 and fit int32_t once checked against
    // limit.
    const int width = (int)reader.Read(5);
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (reader.Read(1))
        {
            const uint32_t value = reader.Read(width);
            if (int64_t(value) >= limit)
                return false;
            out[i] = int32_t(value);
        }
        else
            out[i] = -1;
        if (reader.Failed())
            return false;
    }
    return true;
}

// A child index must point forward (so walks end) and stay inside the tree; the region tree's
// 0 means "no child".
bool ReadTree(BitReader& reader, uint32_t count, bool zeroMeansNone, std::vector<PVSData::TreeNode>& out)
{
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        PVSData::TreeNode& node = out[i];
        if (reader.Read(1))
        {
            // Axis 3 in the top two bits marks a leaf. Interior nodes are refused unless their
            // axis is 0 to 2, so the two kinds never collide.
            node.childAAndAxis = 3u << 30;
            node.childBOrValue = reader.Read(32);
            node.plane = 0;
        }
        else
        {
            // Child A shares its word with the axis, so only its low 30 bits are kept and checked.
            const uint32_t a = reader.Read(32) & 0x3fffffffu;
            const uint32_t b = reader.Read(32);
            const uint32_t axis = reader.Read(2);
            node.plane = reader.ReadFloat();
            if (axis > 2)
                return false;
            for (uint32_t child : {a, b})
            {
                if (zeroMeansNone && child == 0)
                    continue;
                // A child at or before i could form a cycle, so it is refused.
                if (child <= i || child >= count)
                    return false;
            }
            node.childAAndAxis = a | (axis << 30);
            node.childBOrValue = b;
        }
        if (reader.Failed())
            return false;
    }
    return true;
}

struct SymbolNode
{
    int16_t children[2] = {-1, -1};  // first, second
    uint8_t symbol = 0;
};

// A prefix code read as a preorder tree: a 1 bit opens an interior node whose first subtree
// follows, and a 0 bit is a leaf carrying an 8-bit symbol.
class SymbolTree
{
public:
    bool Read(BitReader& reader)
    {
        m_Nodes.clear();
        // Depth first without recursion: pending parent slots to fill.
        struct Slot
        {
            int parent;
            int which;
        };
        // Each pop pushes at most two, so depth never exceeds the node count plus one, and the
        // node limit bounds this array.
        Slot stack[PVSData::kMaxSymbolTreeNodes + 1];
        int depth = 0;
        stack[depth++] = {-1, 0};
        while (depth > 0)
        {
            const Slot slot = stack[--depth];
            if ((int)m_Nodes.size() >= PVSData::kMaxSymbolTreeNodes)
                return false;
            const int index = (int)m_Nodes.size();
            m_Nodes.push_back(SymbolNode());
            if (slot.parent >= 0)
                m_Nodes[slot.parent].children[slot.which] = (int16_t)index;
            if (reader.Read(1))
            {
                // The first subtree comes first in the stream: push it last.
                stack[depth++] = {index, 1};
                stack[depth++] = {index, 0};
            }
            else
                m_Nodes[index].symbol = (uint8_t)reader.Read(8);
            if (reader.Failed())
                return false;
        }
        return true;
    }
    // A 1 bit takes the first child and a 0 bit the second. A tree with a single leaf reads no
    // bits and always yields its symbol.
    uint8_t Decode(BitReader& reader) const
    {
        int node = 0;
        while (m_Nodes[node].children[0] >= 0)
            node = m_Nodes[node].children[reader.Read(1) ? 0 : 1];
        return m_Nodes[node].symbol;
    }
    bool Present() const { return !m_Nodes.empty(); }

private:
    std::vector<SymbolNode> m_Nodes;
};

class MatrixDecoder
{
public:
    MatrixDecoder(BitReader& reader, int width, int height, std::vector<uint8_t>& bits)
        : m_Reader(reader), m_Width(width), m_Height(height), m_Bits(bits)
    {
    }

    // Each of the three trees (2x2 blocks, 4x4 blocks, larger blocks) is stored only if its
    // presence bit is 1. Block fails if a size it needs has no tree.
    bool Run()
    {
        for (SymbolTree& tree : m_Trees)
        {
            if (m_Reader.Read(1) && !tree.Read(m_Reader))
                return false;
        }
        // The smallest power-of-two square of at least 2 that covers the matrix; for example,
        // width 5 and height 3 give side 8.
        int side = 2;
        while (side < m_Width || side < m_Height)
            side *= 2;
        return Block(0, 0, side) && !m_Reader.Failed();
    }

private:
    // Bits are row-major and LSB first within a byte. Cells of the padded square outside the real
    // matrix are dropped.
    void Set(int x, int y)
    {
        if (x < m_Width && y < m_Height)
        {
            const uint64_t bit = uint64_t(x) + uint64_t(y) * m_Width;
            m_Bits[bit >> 3] |= uint8_t(1u << (bit & 7));
        }
    }

    void Fill(int x, int y, int side)
    {
        for (int yy = y; yy < y + side && yy < m_Height; ++yy)
            for (int xx = x; xx < x + side && xx < m_Width; ++xx)
                Set(xx, yy);
    }

    // Blocks that start outside the matrix read no symbol, so the stream holds codes only for
    // blocks that overlap it.
    bool Block(int x, int y, int side)
    {
        if (x >= m_Width || y >= m_Height)
            return true;
        const SymbolTree& tree = m_Trees[side == 2 ? 0 : side == 4 ? 1 : 2];
        if (!tree.Present())
            return false;
        int symbol = tree.Decode(m_Reader);
        if (m_Reader.Failed())
            return false;
        // A 2x2 block's symbol is a four-bit cell mask: 1 top-left, 2 top-right, 4 bottom-left, 8
        // bottom-right.
        if (side == 2)
        {
            if (symbol & 1)
                Set(x, y);
            if (symbol & 2)
                Set(x + 1, y);
            if (symbol & 4)
                Set(x, y + 1);
            if (symbol & 8)
                Set(x + 1, y + 1);
            return true;
        }
        const int h = side / 2;
        // Larger blocks take one base-3 digit per quadrant in this order: 0 empty, 1 full, 2 coded
        // recursively. For example, symbol 7 = 1 + 2*3 fills quadrant (x+h, y+h), recurses into
        // (x, y+h) and leaves the other two empty.
        const int quadrants[4][2] = {{x + h, y + h}, {x, y + h}, {x + h, y}, {x, y}};
        for (int q = 0; q < 4; ++q)
        {
            const int digit = symbol % 3;
            symbol /= 3;
            if (digit == 1)
                Fill(quadrants[q][0], quadrants[q][1], h);
            else if (digit == 2 && !Block(quadrants[q][0], quadrants[q][1], h))
                return false;
        }
        return true;
    }

    BitReader& m_Reader;
    int m_Width, m_Height;
    std::vector<uint8_t>& m_Bits;
    SymbolTree m_Trees[3];
};
} // namespace

// Adds up the bytes the decoded tables would take (an int32 per cell, slot and object, a TreeNode
// per node, and the matrix rounded up to bytes) from the header alone. Returns 0 for a header
// Decode would refuse.
size_t PVSData::ComputeSize(const uint8_t* data, size_t size)
{
    BitReader reader(data, size);
    Header h;
    if (!ReadHeader(reader, h))
        return 0;
    return sizeof(int32_t) * (size_t(h.cells) + h.objectSlots + h.objects) +
           sizeof(TreeNode) * (size_t(h.cellNodes) + h.regionNodes) + (size_t(h.width) * h.height + 7) / 8;
}

void PVSData::Clear()
{
    m_Valid = false;
    m_Width = m_Height = 0;
    m_CellClasses.clear();
    m_ObjectClasses.clear();
    m_Objects.clear();
    m_CellTree.clear();
    m_RegionTree.clear();
    m_Matrix.clear();
}

// Cell classes index matrix rows (limit height) and object-slot classes index columns (limit
// width). Every object value must be below objectArraySize. On any failure the object is left
// cleared and invalid.
bool PVSData::Decode(const uint8_t* data, size_t size, size_t objectArraySize)
{
    Clear();
    BitReader reader(data, size);
    Header h;
    if (!ReadHeader(reader, h))
        return false;
    bool ok = ReadIndexArray(reader, h.cells, h.height, m_CellClasses) &&
              ReadIndexArray(reader, h.objectSlots, h.width, m_ObjectClasses);
    if (ok)
    {
        const int valueBits = (int)reader.Read(6);
        // Zero-width values read no bits; they still count one each, so the stream bounds the table.
        if (valueBits > 32 || uint64_t(std::max(valueBits, 1)) * h.objects > reader.Remaining())
            ok = false;
        else
        {
            m_Objects.resize(h.objects);
            for (uint32_t i = 0; i < h.objects && ok; ++i)
            {
                const uint32_t value = reader.Read(valueBits);
                ok = value < objectArraySize;
                m_Objects[i] = int32_t(value);
            }
        }
    }
    m_Width = int(h.width);
    m_Height = int(h.height);
    if (ok)
    {
        m_Matrix.assign((size_t(h.width) * h.height + 7) / 8, 0);
        // An empty matrix has no block codes, so the stream goes straight on to the bounds.
        if (h.width > 0 && h.height > 0)
            ok = MatrixDecoder(reader, m_Width, m_Height, m_Matrix).Run();
    }
    if (ok)
    {
        m_Min.x = reader.ReadFloat(), m_Min.y = reader.ReadFloat(), m_Min.z = reader.ReadFloat();
        m_Max.x = reader.ReadFloat(), m_Max.y = reader.ReadFloat(), m_Max.z = reader.ReadFloat();
        // The cell tree is required, while the region tree may have no nodes, in which case
        // IsAABBVisible always answers true.
        ok = !reader.Failed() && ReadTree(reader, h.cellNodes, false, m_CellTree) &&
             (h.regionNodes == 0 || ReadTree(reader, h.regionNodes, true, m_RegionTree));
    }
    if (!ok)
    {
        Clear();
        return false;
    }
    m_Valid = true;
    return true;
}

// Out-of-range coordinates read as not visible.
bool PVSData::GetMatrixBit(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_Width || row >= m_Height)
        return false;
    const uint64_t bit = uint64_t(column) + uint64_t(row) * m_Width;
    return (m_Matrix[bit >> 3] >> (bit & 7)) & 1;
}

// Descends from node 0 until a leaf and returns its stored value. Children always point forward,
// so the walk ends. Points outside the inclusive bounds, or a missing tree, give -1.
int PVSData::FindCell(const Vector3f& p) const
{
    if (m_CellTree.empty())
        return -1;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (p[axis] < m_Min[axis] || p[axis] > m_Max[axis])
            return -1;
    }
    uint32_t index = 0;
    for (;;)
    {
        const TreeNode& node = m_CellTree[index];
        if (node.IsLeaf())
            return int32_t(node.childBOrValue);
        // The side is chosen by the sign of plane + p[axis]: zero or below goes to child A.
        // IsAABBVisible applies the same split to whole boxes.
        index = node.plane + p[node.GetAxis()] <= 0 ? node.GetChildA() : node.childBOrValue;
    }
}

// An object slot or cell whose class entry is -1 is never visible.
bool PVSData::IsVisible(int objectSlot, int cell) const
{
    if (objectSlot < 0 || cell < 0 || objectSlot >= GetObjectSlotCount() || cell >= GetCellCount())
        return false;
    const int column = m_ObjectClasses[objectSlot];
    const int row = m_CellClasses[cell];
    if (column == -1 || row == -1)
        return false;
    return GetMatrixBit(column, row);
}

int PVSData::CountVisibleObjects(int cell) const
{
    // An invalid cell means no visibility data, so every object counts.
    if (cell < 0 || cell >= GetCellCount())
        return GetObjectCount();
    int count = 0;
    for (int i = 0; i < GetObjectCount(); ++i)
        count += IsVisible(i, cell) ? 1 : 0;
    return count;
}

// Writes the object values of the counted entries. output must hold CountVisibleObjects(cell) ints
// for the same cell.
void PVSData::ListVisibleObjects(int cell, int* output) const
{
    const bool all = cell < 0 || cell >= GetCellCount();
    for (int i = 0; i < GetObjectCount(); ++i)
    {
        if (all || IsVisible(i, cell))
            *output++ = m_Objects[i];
    }
}

bool PVSData::IsAABBVisible(int cell, const Vector3f& minimum, const Vector3f& maximum) const
{
    // Any case the data cannot decide counts as visible, as does a box reaching past the bounds.
    if (cell < 0 || cell >= GetCellCount() || m_CellTree.empty() || m_RegionTree.empty())
        return true;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (minimum[axis] < m_Min[axis] || maximum[axis] > m_Max[axis])
            return true;
    }
    const Vector3f center = (minimum + maximum) * 0.5f;
    const Vector3f extent = maximum - center;
    // Children always point forward, so the walk ends; an explicit stack keeps deep trees off the
    // call stack.
    m_Stack.clear();
    m_Stack.push_back(0);
    while (!m_Stack.empty())
    {
        const TreeNode& node = m_RegionTree[m_Stack.back()];
        m_Stack.pop_back();
        if (node.IsLeaf())
        {
            // Leaves hold object slots, and the walk stops at the first slot visible from the
            // cell.
            if (IsVisible(int32_t(node.childBOrValue), cell))
                return true;
            continue;
        }
        const int axis = node.GetAxis();
        // Across the axis the box covers signed distances d - e to d + e. Child B is searched when
        // some of that range lies above 0 and child A when some lies below, with 0 meaning no
        // child. A box straddling the plane visits both sides.
        const float d = node.plane + center[axis];
        const float e = extent[axis];
        if (-e < d && node.childBOrValue != 0)
            m_Stack.push_back(node.childBOrValue);
        if (d < e && node.GetChildA() != 0)
            m_Stack.push_back(node.GetChildA());
    }
    return false;
}
