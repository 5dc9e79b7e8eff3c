#pragma once
// The quantised form of a mesh's index buffer and channels: ten packed bit vectors. Float forms
// are stored first and integer forms after them, which is not their order in memory.
#include "Runtime/Filters/Mesh/PackedBitVector.h"

struct CompressedMesh
{
    DECLARE_SERIALIZE_NO_PPTR(CompressedMesh)
public:
    FloatBitVector m_Vertices;
    FloatBitVector m_UV;
    FloatBitVector m_BindPoses;
    FloatBitVector m_Normals;
    FloatBitVector m_Tangents;
    IntBitVector m_Weights;
    IntBitVector m_NormalSigns;
    IntBitVector m_TangentSigns;
    IntBitVector m_BoneIndices;
    IntBitVector m_Triangles;

    bool IsEmpty() const
    {
        return m_Vertices.m_NumItems == 0 && m_UV.m_NumItems == 0 && m_BindPoses.m_NumItems == 0 &&
               m_Normals.m_NumItems == 0 && m_Tangents.m_NumItems == 0 && m_Weights.m_NumItems == 0 &&
               m_NormalSigns.m_NumItems == 0 && m_TangentSigns.m_NumItems == 0 &&
               m_BoneIndices.m_NumItems == 0 && m_Triangles.m_NumItems == 0;
    }
};

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Vertices);
    TRANSFER(m_UV);
    TRANSFER(m_BindPoses);
    TRANSFER(m_Normals);
    TRANSFER(m_Tangents);
    TRANSFER(m_Weights);
    TRANSFER(m_NormalSigns);
    TRANSFER(m_TangentSigns);
    TRANSFER(m_BoneIndices);
    TRANSFER(m_Triangles);
}
