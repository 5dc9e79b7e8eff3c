#pragma once
// The quantised form of a mesh's index buffer and channels: ten packed bit vectors. Float forms
// are stored first and integer forms after them, which is not their order in memory.
#include <string>

#include "Runtime/Filters/Mesh/PackedBitVector.h"

class Mesh;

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

    // Fills a fresh record from the mesh's index buffer and channels. Levels 1 to 3 share one set of
    // widths; any other level asks for width 0, which keeps only each float stream's start.
    void Encode(const Mesh& mesh, int level);
    // Rebuilds the mesh's index buffer and channels; the mesh's index width must already be set.
    // Records come from downloaded bundles: one whose counts do not describe a single mesh is
    // refused before anything is allocated, `error` says why and the mesh is left untouched.
    bool Decode(Mesh& mesh, std::string& error) const;
    // Checks the counts and widths of every stream against each other without decoding the data.
    bool Validate(std::string& error) const;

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
