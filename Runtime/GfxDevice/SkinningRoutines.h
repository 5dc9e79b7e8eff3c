#pragma once
// CPU skinning routines of the vector unit.
//
// Each routine walks an interleaved vertex stream and, per vertex, blends 1, 2 or 4 matrices of a
// palette with the vertex's weights, transforms the position (w = 1), the normal and the tangent's
// direction (w = 0, not renormalised) and copies a block of 8 or 16 bytes (texture coordinates)
// unchanged; the tangent's w is copied too. Source and destination have the same layout:
//
//   suffix                 channels                    block  stride
//   (none)                 position, normal            8      32
//   _Copy4Ints             position, normal            16     40
//   _NoNormals             position                    8      20
//   _NoNormals_Copy4Ints   position                    16     28
//   _Tangents              position, normal, tangent   8      48
//   _Tangents_Copy4Ints    position, normal, tangent   16     56
//
// in the order position (3 floats), normal (3 floats), block, tangent (4 floats).
//
// Arguments: palette (column-major 4x4 floats, one per bone), source, sourceEnd = source + count *
// stride (any count, 0 included), influences (one record per vertex), destination. Influence
// records: one bone: an int32 bone index; two bones: BoneInfluence2 {float weight[2]; int32
// boneIndex[2]}; four bones: BoneInfluence {float weight[4]; int32 boneIndex[4]}. Weights enter
// the blend as they are (not normalised); every bone index, even with weight 0, must be inside the
// palette. The destination must overlap nothing else. Pointers need 4-byte alignment only.
//
// Blend: S = ((P0*w0 + P1*w1) + P2*w2) + P3*w3 column by column; the position is
// ((S.c0*x + S.c1*y) + S.c2*z) + S.c3, except in the one-bone _NoNormals pair, which sums
// (S.c2*z + S.c3) + (S.c0*x + S.c1*y). The _VFP twins add the translation first:
// ((S.c3 + S.c0*x) + S.c1*y) + S.c2*z. Nothing is fused, so each _NEON routine gives the same bits
// as its scalar reference in kSkinVerticesRoutinesScalar.
//
// The routines keep no state and may run on any thread at once.

extern "C" {
#define QUARN_DECLARE_SKIN_ROUTINE(name)                                                                    \
    void name(const float* palette, const void* source, const void* sourceEnd, const void* influences, \
              void* destination);

#define QUARN_DECLARE_SKIN_FAMILY(prefix, unit)            \
    QUARN_DECLARE_SKIN_ROUTINE(prefix##_##unit)                \
    QUARN_DECLARE_SKIN_ROUTINE(prefix##_Copy4Ints_##unit)      \
    QUARN_DECLARE_SKIN_ROUTINE(prefix##_NoNormals_##unit)      \
    QUARN_DECLARE_SKIN_ROUTINE(prefix##_NoNormals_Copy4Ints_##unit) \
    QUARN_DECLARE_SKIN_ROUTINE(prefix##_Tangents_##unit)       \
    QUARN_DECLARE_SKIN_ROUTINE(prefix##_Tangents_Copy4Ints_##unit)

QUARN_DECLARE_SKIN_FAMILY(s_SkinVertices, NEON)
QUARN_DECLARE_SKIN_FAMILY(s_SkinVertices2Bones, NEON)
QUARN_DECLARE_SKIN_FAMILY(s_SkinVertices4Bones, NEON)
QUARN_DECLARE_SKIN_FAMILY(s_SkinVertices, VFP)
QUARN_DECLARE_SKIN_FAMILY(s_SkinVertices2Bones, VFP)
QUARN_DECLARE_SKIN_FAMILY(s_SkinVertices4Bones, VFP)

#undef QUARN_DECLARE_SKIN_FAMILY
#undef QUARN_DECLARE_SKIN_ROUTINE
}

using SkinVerticesRoutine = void (*)(const float* palette, const void* source, const void* sourceEnd,
                                     const void* influences, void* destination);

// Rows: 1, 2, 4 bones. Columns: the six layouts in the order of the table above.
enum SkinLayout
{
    kSkinLayoutNormals,
    kSkinLayoutNormalsCopy4Ints,
    kSkinLayoutNoNormals,
    kSkinLayoutNoNormalsCopy4Ints,
    kSkinLayoutTangents,
    kSkinLayoutTangentsCopy4Ints,
    kSkinLayoutCount
};
extern const SkinVerticesRoutine kSkinVerticesRoutines[3][kSkinLayoutCount];       // the _NEON routines
extern const SkinVerticesRoutine kSkinVerticesRoutinesVFP[3][kSkinLayoutCount];    // their _VFP twins
extern const SkinVerticesRoutine kSkinVerticesRoutinesScalar[3][kSkinLayoutCount]; // same order as _NEON, scalar

// Vertex stride in bytes of a layout.
int SkinLayoutStride(SkinLayout layout);

// The _NEON routine for a skinning job: bones per vertex 1, 2 or 4; tangents need normals; the
// copied block is 2 or 4 words. Null when no routine fits: the caller then runs its own loop.
SkinVerticesRoutine FindSkinVerticesRoutine(int bonesPerVertex, bool normals, bool tangents, int copiedWords);
