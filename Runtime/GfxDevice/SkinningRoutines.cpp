/*
 * Implements the skinning routines declared in the header as one template, instantiated per bone
 * count (1, 2 or 4) and per vertex layout. The instances are exported through macros under C names
 * and collected into three tables of function pointers. SkinTraits turns a bone count and a layout
 * into compile-time byte offsets, the stride and the influence record size. The SSE or scalar loop
 * then walks source, influences and destination in step, one record of each per vertex. The _NEON
 * names take the SSE loop when QUARN_VECTOR_UNIT_SSE is set and the scalar loop otherwise; the
 * _VFP names always take the scalar translation-first loop.
 */
#include "Runtime/GfxDevice/SkinningRoutines.h"

#include <cstddef>

#include "Runtime/GfxDevice/VectorUnitDetail.h"

using namespace vector_unit_detail;

namespace
{
// Where the position's four terms are summed in which order (see the header).
enum class PositionSum
{
    // Position as ((c0*x + c1*y) + c2*z) + c3; kVectorSum picks it for every combination except
    // one bone without normals.
    ColumnsFirst,
    // Position as (c2*z + c3) + (c0*x + c1*y), the order of the one-bone routines without normals.
    SplitHalves,
    // Position as ((c3 + c0*x) + c1*y) + c2*z; it is reached only through SkinTranslationFirst,
    // which always runs the scalar loop.
    TranslationFirst
};

// Compile-time layout of one vertex and one influence record. Worked for
// kSkinLayoutTangentsCopy4Ints with 4 bones: normals and tangents are on, the 16-byte block sits
// at offset 24, the tangent at 40, the stride is 56 and the influence record is 32 bytes. For
// kSkinLayoutNoNormals the block sits at 12 and the stride is 20, matching SkinLayoutStride.
template <int Bones, SkinLayout Layout>
struct SkinTraits
{
    static constexpr bool kNormals = Layout != kSkinLayoutNoNormals && Layout != kSkinLayoutNoNormalsCopy4Ints;
    static constexpr bool kTangents = Layout == kSkinLayoutTangents || Layout == kSkinLayoutTangentsCopy4Ints;
    static constexpr int kBlockBytes = (Layout == kSkinLayoutNormalsCopy4Ints || Layout == kSkinLayoutNoNormalsCopy4Ints ||
                                        Layout == kSkinLayoutTangentsCopy4Ints)
                                           ? 16
                                           : 8;
    static constexpr int kNormalOffset = 12;
    // Without normals the block follows the 12-byte position directly.
    static constexpr int kBlockOffset = kNormals ? 24 : 12;
    static constexpr int kTangentOffset = kBlockOffset + kBlockBytes;
    // Without tangents the stride ends where the tangent would start, for example 24 + 8 = 32 for
    // kSkinLayoutNormals.
    static constexpr int kStride = kTangentOffset + (kTangents ? 16 : 0);
    // One bone uses a bare int32 index. Two bones use 2 weights then 2 indices (16 bytes), and
    // four bones use 4 weights then 4 indices (32 bytes).
    static constexpr int kInfluenceBytes = Bones == 1 ? 4 : Bones == 2 ? 16 : 32;
    // Only one bone without normals sums the position in split halves; every other combination
    // sums column by column.
    static constexpr PositionSum kVectorSum =
        (Bones == 1 && !kNormals) ? PositionSum::SplitHalves : PositionSum::ColumnsFirst;
};

// Returns the address of the bone's 16-float matrix. The index is read through memcpy instead of
// casting the byte pointer. It is not range-checked, so the caller must keep every index inside
// the palette.
inline const float* PaletteEntry(const float* palette, const uint8_t* index)
{
    int32_t bone;
    std::memcpy(&bone, index, sizeof(bone));
    // Each matrix is 16 floats, so bone 3 starts at palette + 48.
    return palette + 16 * static_cast<ptrdiff_t>(bone);
}

// Rows 0-2 of the blended matrix (the fourth row never reaches the output). One bone needs no blend.
template <int Bones>
inline const float* BlendScalar(const float* palette, const uint8_t* influence, float* blended)
{
    // One bone returns the palette matrix itself, so nothing is copied and blended stays unused.
    if constexpr (Bones == 1)
        return PaletteEntry(palette, influence);
    else
    {
        const float* m[Bones];
        float w[Bones];
        for (int b = 0; b < Bones; ++b)
        {
            // Weights come first in the record and bone indices after them: for two bones, weights
            // at bytes 0 and 4, indices at bytes 8 and 12.
            w[b] = LoadFloat(influence + 4 * b);
            m[b] = PaletteEntry(palette, influence + 4 * Bones + 4 * b);
        }
        for (int i = 0; i < 16; ++i)
        {
            // Indices 3, 7, 11 and 15 are the fourth row of the column-major matrix. No output
            // uses that row, so those entries of blended stay unwritten.
            if ((i & 3) == 3)
                continue;
            // The first two bones are summed as a pair, and bones 3 and 4 are added one at a time.
            // This keeps the header's grouping, the same grouping BlendSSE uses.
            float s = m[0][i] * w[0] + m[1][i] * w[1];
            if constexpr (Bones == 4)
                s = (s + m[2][i] * w[2]) + m[3][i] * w[3];
            blended[i] = s;
        }
        return blended;
    }
}

template <int Bones, SkinLayout Layout, PositionSum Sum>
void SkinScalar(const float* palette, const void* source, const void* sourceEnd, const void* influences, void* destination)
{
    using T = SkinTraits<Bones, Layout>;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    // The vertex count comes from the byte span. A span that is not a whole number of strides
    // drops its tail, and sourceEnd == source gives zero iterations.
    const size_t count = static_cast<size_t>(static_cast<const uint8_t*>(sourceEnd) - src) / T::kStride;
    // The three cursors advance together: source and destination by one stride, influences by one
    // record.
    for (size_t v = 0; v < count; ++v, src += T::kStride, dst += T::kStride, influence += T::kInfluenceBytes)
    {
        float blended[16];
        // s points into the palette for one bone, otherwise into blended, whose rows 0-2 are
        // filled.
        const float* s = BlendScalar<Bones>(palette, influence, blended);
        const float x = LoadFloat(src), y = LoadFloat(src + 4), z = LoadFloat(src + 8);
        float out[3];
        if constexpr (Sum == PositionSum::ColumnsFirst)
            TransformPointColumnsFirst(s, x, y, z, out);
        else if constexpr (Sum == PositionSum::TranslationFirst)
            TransformPointTranslationFirst(s, x, y, z, out);
        else
            for (int r = 0; r < 3; ++r)
                out[r] = (s[8 + r] * z + s[12 + r]) + (s[r] * x + s[4 + r] * y);
        // Only 12 bytes are written, because the stream stores no w for the position.
        std::memcpy(dst, out, 12);
        if constexpr (T::kNormals)
        {
            const uint8_t* n = src + T::kNormalOffset;
            TransformDirection(s, LoadFloat(n), LoadFloat(n + 4), LoadFloat(n + 8), out);
            std::memcpy(dst + T::kNormalOffset, out, 12);
        }
        // The block is copied as bytes, never transformed, so whatever bit pattern it holds
        // arrives unchanged.
        std::memcpy(dst + T::kBlockOffset, src + T::kBlockOffset, T::kBlockBytes);
        if constexpr (T::kTangents)
        {
            const uint8_t* t = src + T::kTangentOffset;
            TransformDirection(s, LoadFloat(t), LoadFloat(t + 4), LoadFloat(t + 8), out);
            std::memcpy(dst + T::kTangentOffset, out, 12);
            // The tangent's fourth float is carried over from the source, not transformed.
            std::memcpy(dst + T::kTangentOffset + 12, t + 12, 4);
        }
    }
}

#if QUARN_VECTOR_UNIT_SSE
// SSE form of BlendScalar: each Columns member holds one matrix column, and the weighted sum runs
// column by column in the same grouping, all four rows at once.
template <int Bones>
inline Columns BlendSSE(const float* palette, const uint8_t* influence)
{
    if constexpr (Bones == 1)
        return LoadColumns(PaletteEntry(palette, influence));
    else
    {
        const Columns p0 = LoadColumns(PaletteEntry(palette, influence + 4 * Bones));
        const Columns p1 = LoadColumns(PaletteEntry(palette, influence + 4 * Bones + 4));
        const __m128 w0 = Splat(influence), w1 = Splat(influence + 4);
        Columns s = {_mm_add_ps(_mm_mul_ps(p0.c0, w0), _mm_mul_ps(p1.c0, w1)),
                     _mm_add_ps(_mm_mul_ps(p0.c1, w0), _mm_mul_ps(p1.c1, w1)),
                     _mm_add_ps(_mm_mul_ps(p0.c2, w0), _mm_mul_ps(p1.c2, w1)),
                     _mm_add_ps(_mm_mul_ps(p0.c3, w0), _mm_mul_ps(p1.c3, w1))};
        // Bones 3 and 4 are added one at a time onto the pair sum, keeping the scalar order.
        if constexpr (Bones == 4)
        {
            const Columns p2 = LoadColumns(PaletteEntry(palette, influence + 4 * Bones + 8));
            const Columns p3 = LoadColumns(PaletteEntry(palette, influence + 4 * Bones + 12));
            const __m128 w2 = Splat(influence + 8), w3 = Splat(influence + 12);
            s.c0 = _mm_add_ps(_mm_add_ps(s.c0, _mm_mul_ps(p2.c0, w2)), _mm_mul_ps(p3.c0, w3));
            s.c1 = _mm_add_ps(_mm_add_ps(s.c1, _mm_mul_ps(p2.c1, w2)), _mm_mul_ps(p3.c1, w3));
            s.c2 = _mm_add_ps(_mm_add_ps(s.c2, _mm_mul_ps(p2.c2, w2)), _mm_mul_ps(p3.c2, w3));
            s.c3 = _mm_add_ps(_mm_add_ps(s.c3, _mm_mul_ps(p2.c3, w2)), _mm_mul_ps(p3.c3, w3));
        }
        return s;
    }
}

template <int Bones, SkinLayout Layout, PositionSum Sum>
void SkinSSE(const float* palette, const void* source, const void* sourceEnd, const void* influences, void* destination)
{
    using T = SkinTraits<Bones, Layout>;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    // The vertex count is computed the same way as in SkinScalar: the tail is truncated, and an
    // empty span gives no iterations.
    const size_t count = static_cast<size_t>(static_cast<const uint8_t*>(sourceEnd) - src) / T::kStride;
    for (size_t v = 0; v < count; ++v, src += T::kStride, dst += T::kStride, influence += T::kInfluenceBytes)
    {
        const Columns s = BlendSSE<Bones>(palette, influence);
        const __m128 x = Splat(src), y = Splat(src + 4), z = Splat(src + 8);
        __m128 p;
        // Column-first adds the translation column c3 after the direction part. Any other Sum
        // takes the split-halves grouping, written out exactly as in the scalar loop.
        if constexpr (Sum == PositionSum::ColumnsFirst)
            p = _mm_add_ps(DirectionSSE(s, x, y, z), s.c3);
        else
            p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s.c2, z), s.c3), _mm_add_ps(_mm_mul_ps(s.c0, x), _mm_mul_ps(s.c1, y)));
        // Whole-register stores: the fourth lane lands on the next part of this vertex, which is
        // written after it, so nothing outside the vertex is touched.
        _mm_storeu_ps(reinterpret_cast<float*>(dst), p);
        // The normal is stored as a full register. Its fourth lane falls on the block, which the
        // memcpy below rewrites from the source.
        if constexpr (T::kNormals)
        {
            const uint8_t* n = src + T::kNormalOffset;
            _mm_storeu_ps(reinterpret_cast<float*>(dst + T::kNormalOffset), DirectionSSE(s, Splat(n), Splat(n + 4), Splat(n + 8)));
        }
        std::memcpy(dst + T::kBlockOffset, src + T::kBlockOffset, T::kBlockBytes);
        if constexpr (T::kTangents)
        {
            const uint8_t* t = src + T::kTangentOffset;
            // The fourth lane of this store falls on the tangent's w, which the next memcpy
            // rewrites from the source.
            _mm_storeu_ps(reinterpret_cast<float*>(dst + T::kTangentOffset), DirectionSSE(s, Splat(t), Splat(t + 4), Splat(t + 8)));
            std::memcpy(dst + T::kTangentOffset + 12, t + 12, 4);
        }
    }
}
#endif

// Backs the _NEON routines: the SSE loop where the build enables it, else the scalar loop, both in
// the layout's kVectorSum order.
template <int Bones, SkinLayout Layout>
void SkinFast(const float* palette, const void* source, const void* sourceEnd, const void* influences, void* destination)
{
#if QUARN_VECTOR_UNIT_SSE
    SkinSSE<Bones, Layout, SkinTraits<Bones, Layout>::kVectorSum>(palette, source, sourceEnd, influences, destination);
#else
    SkinScalar<Bones, Layout, SkinTraits<Bones, Layout>::kVectorSum>(palette, source, sourceEnd, influences, destination);
#endif
}

// Backs the _VFP routines: always the scalar loop, with the translation column added first.
template <int Bones, SkinLayout Layout>
void SkinTranslationFirst(const float* palette, const void* source, const void* sourceEnd, const void* influences, void* destination)
{
    SkinScalar<Bones, Layout, PositionSum::TranslationFirst>(palette, source, sourceEnd, influences, destination);
}

// Runs the scalar loop in the same kVectorSum order as SkinFast; these instances fill the scalar
// reference table.
template <int Bones, SkinLayout Layout>
void SkinReference(const float* palette, const void* source, const void* sourceEnd, const void* influences, void* destination)
{
    SkinScalar<Bones, Layout, SkinTraits<Bones, Layout>::kVectorSum>(palette, source, sourceEnd, influences, destination);
}
}

// Defines two extern "C" entry points for each name: name_NEON over SkinFast and name_VFP over
// SkinTranslationFirst.
#define QUARN_DEFINE_SKIN_ROUTINE(name, bones, layout)                                                                 \
    extern "C" void name##_NEON(const float* palette, const void* source, const void* sourceEnd, const void* influences, \
                                void* destination)                                                                     \
    {                                                                                                                  \
        SkinFast<bones, layout>(palette, source, sourceEnd, influences, destination);                                  \
    }                                                                                                                  \
    extern "C" void name##_VFP(const float* palette, const void* source, const void* sourceEnd, const void* influences,  \
                               void* destination)                                                                      \
    {                                                                                                                  \
        SkinTranslationFirst<bones, layout>(palette, source, sourceEnd, influences, destination);                      \
    }

// Expands to six layouts per bone count, with suffixes in SkinLayout order so that QUARN_SKIN_ROW
// lines them up with the table columns.
#define QUARN_DEFINE_SKIN_FAMILY(prefix, bones)                                             \
    QUARN_DEFINE_SKIN_ROUTINE(prefix, bones, kSkinLayoutNormals)                             \
    QUARN_DEFINE_SKIN_ROUTINE(prefix##_Copy4Ints, bones, kSkinLayoutNormalsCopy4Ints)        \
    QUARN_DEFINE_SKIN_ROUTINE(prefix##_NoNormals, bones, kSkinLayoutNoNormals)               \
    QUARN_DEFINE_SKIN_ROUTINE(prefix##_NoNormals_Copy4Ints, bones, kSkinLayoutNoNormalsCopy4Ints) \
    QUARN_DEFINE_SKIN_ROUTINE(prefix##_Tangents, bones, kSkinLayoutTangents)                 \
    QUARN_DEFINE_SKIN_ROUTINE(prefix##_Tangents_Copy4Ints, bones, kSkinLayoutTangentsCopy4Ints)

// Three families of 1, 2 and 4 bones, each with six layouts and two units, give 36 exported
// functions.
QUARN_DEFINE_SKIN_FAMILY(s_SkinVertices, 1)
QUARN_DEFINE_SKIN_FAMILY(s_SkinVertices2Bones, 2)
QUARN_DEFINE_SKIN_FAMILY(s_SkinVertices4Bones, 4)

#define QUARN_SKIN_ROW(prefix, unit)                                                                      \
    {                                                                                                     \
        prefix##_##unit, prefix##_Copy4Ints_##unit, prefix##_NoNormals_##unit, prefix##_NoNormals_Copy4Ints_##unit, \
            prefix##_Tangents_##unit, prefix##_Tangents_Copy4Ints_##unit                                  \
    }

const SkinVerticesRoutine kSkinVerticesRoutines[3][kSkinLayoutCount] = {
    QUARN_SKIN_ROW(s_SkinVertices, NEON), QUARN_SKIN_ROW(s_SkinVertices2Bones, NEON), QUARN_SKIN_ROW(s_SkinVertices4Bones, NEON)};
const SkinVerticesRoutine kSkinVerticesRoutinesVFP[3][kSkinLayoutCount] = {
    QUARN_SKIN_ROW(s_SkinVertices, VFP), QUARN_SKIN_ROW(s_SkinVertices2Bones, VFP), QUARN_SKIN_ROW(s_SkinVertices4Bones, VFP)};

#define QUARN_SKIN_REFERENCE_ROW(bones)                                                                            \
    {                                                                                                              \
        SkinReference<bones, kSkinLayoutNormals>, SkinReference<bones, kSkinLayoutNormalsCopy4Ints>,               \
            SkinReference<bones, kSkinLayoutNoNormals>, SkinReference<bones, kSkinLayoutNoNormalsCopy4Ints>,       \
            SkinReference<bones, kSkinLayoutTangents>, SkinReference<bones, kSkinLayoutTangentsCopy4Ints>          \
    }
// Rows follow the same bone order (1, 2, 4) as the other two tables, so one [row][layout] pair
// selects matching routines in all three.
const SkinVerticesRoutine kSkinVerticesRoutinesScalar[3][kSkinLayoutCount] = {
    QUARN_SKIN_REFERENCE_ROW(1), QUARN_SKIN_REFERENCE_ROW(2), QUARN_SKIN_REFERENCE_ROW(4)};

int SkinLayoutStride(SkinLayout layout)
{
    static const int kStrides[kSkinLayoutCount] = {32, 40, 20, 28, 48, 56};
    // Layouts out of range, kSkinLayoutCount included, give 0.
    return layout >= 0 && layout < kSkinLayoutCount ? kStrides[layout] : 0;
}

SkinVerticesRoutine FindSkinVerticesRoutine(int bonesPerVertex, bool normals, bool tangents, int copiedWords)
{
    // Only 1, 2 and 4 bones have routines; 3 or any other count maps to -1.
    const int row = bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
    // Tangents without normals have no layout, and only blocks of 2 words (8 bytes) or 4 words (16
    // bytes) exist.
    if (row < 0 || (tangents && !normals) || (copiedWords != 2 && copiedWords != 4))
        return nullptr;
    // The base layout plus one selects the 16-byte block variant. Example: 2 bones, normals, no
    // tangents and 4 words give row 1 and kSkinLayoutNormals + 1, which is
    // kSkinLayoutNormalsCopy4Ints.
    const int layout = (tangents ? kSkinLayoutTangents : normals ? kSkinLayoutNormals : kSkinLayoutNoNormals) + (copiedWords == 4 ? 1 : 0);
    // Picks only from the _NEON table; the _VFP and scalar tables are not consulted here.
    return kSkinVerticesRoutines[row][layout];
}
