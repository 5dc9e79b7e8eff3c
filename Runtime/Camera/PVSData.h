#pragma once
// Precomputed visibility of a level: a cell tree over space, object and cell classes, a bit matrix
// of which object class is visible from which cell class, and a region tree that lets moving
// objects be tested by their bounds. Decoded once from the scene's bit stream; read only after.
//
// Level files are outside input: a stream whose tables, trees or counts do not hold together is
// refused as a whole, and the scene then culls without visibility data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

class PVSData
{
public:
    enum
    {
        kVersion = 5,
        kMaxSymbolTreeNodes = 512,
        // Far beyond any level's cells times object classes; bounds the matrix a stream can ask for.
        kMaxMatrixBits = 1 << 24,
    };

    struct TreeNode
    {
        uint32_t childAAndAxis = 0;  // child A index in the low 30 bits, the axis in the top 2 (3: leaf)
        uint32_t childBOrValue = 0;
        float plane = 0;
        bool IsLeaf() const { return (childAAndAxis >> 30) == 3; }
        int GetAxis() const { return int(childAAndAxis >> 30); }
        uint32_t GetChildA() const { return childAAndAxis & 0x3fffffffu; }
    };

    // The bytes the decoded arrays take, from the header alone; 0 when the header is refused.
    static size_t ComputeSize(const uint8_t* data, size_t size);
    // Fills the record; false (and the record empty) when the stream is refused. objectArraySize is
    // the number of renderers the level lists for the data: object-table values must index it.
    bool Decode(const uint8_t* data, size_t size, size_t objectArraySize);
    void Clear();
    bool IsValid() const { return m_Valid; }

    int FindCell(const Vector3f& position) const;
    bool IsVisible(int objectSlot, int cell) const;
    int CountVisibleObjects(int cell) const;
    // Writes CountVisibleObjects(cell) object-array indices.
    void ListVisibleObjects(int cell, int* output) const;
    bool IsAABBVisible(int cell, const Vector3f& minimum, const Vector3f& maximum) const;

    int GetMatrixWidth() const { return m_Width; }
    int GetMatrixHeight() const { return m_Height; }
    int GetCellCount() const { return int(m_CellClasses.size()); }
    int GetObjectSlotCount() const { return int(m_ObjectClasses.size()); }
    int GetObjectCount() const { return int(m_Objects.size()); }
    bool GetMatrixBit(int column, int row) const;

private:
    bool m_Valid = false;
    int m_Width = 0;
    int m_Height = 0;
    Vector3f m_Min, m_Max;
    std::vector<int32_t> m_CellClasses;
    std::vector<int32_t> m_ObjectClasses;
    std::vector<int32_t> m_Objects;
    std::vector<TreeNode> m_CellTree;
    std::vector<TreeNode> m_RegionTree;
    std::vector<uint8_t> m_Matrix;
    mutable std::vector<uint32_t> m_Stack;  // region-tree walk, reused between queries
};
