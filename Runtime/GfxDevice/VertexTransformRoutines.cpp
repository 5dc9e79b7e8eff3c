/*
 * Generates the 36 strided vertex transform routines from two templates parameterised by channel
 * set and copied-word count. StridedTraits fixes the packed output layout at compile time.
 * TransformScalar is the portable loop, and TransformSSE is the register version, which computes
 * each sum in the same order. Both advance the position, copy and tangent pointers by the input
 * stride while the output pointer advances by the packed stride. Macros instantiate a _NEON and a
 * _VFP entry point for every combination, and two tables index them by [channels][words] for
 * run-time selection.
 */
#include "Runtime/GfxDevice/VertexTransformRoutines.h"

#include <cstddef>

#include "Runtime/GfxDevice/VectorUnitDetail.h"

using namespace vector_unit_detail;

namespace
{
// Output offsets for one routine. Example: XYZNT with 2 words puts the normal at 12, the words at
// 24 and the tangent at 32, for an output stride of 48, which agrees with StridedOutputStride.
template <StridedChannels Channels, int Words>
struct StridedTraits
{
    static constexpr bool kNormal = Channels != kStridedXYZ;
    static constexpr bool kTangent = Channels == kStridedXYZNT;
    // The words follow the normal when there is one, and otherwise come straight after the
    // position.
    static constexpr int kWordsOffset = kNormal ? 24 : 12;
    static constexpr int kTangentOffset = kWordsOffset + 4 * Words;
    static constexpr int kOutputStride = kTangentOffset + (kTangent ? 16 : 0);
};

// The number of whole vertices between source and sourceEnd; a partial tail is dropped. Example:
// 100 bytes at stride 32 gives 3. A stride of 0 or less, or an end at or before the start, gives
// 0, so nothing is touched.
inline size_t StridedCount(const void* source, const void* sourceEnd, int stride)
{
    if (stride <= 0)
        return 0;
    const ptrdiff_t bytes = static_cast<const uint8_t*>(sourceEnd) - static_cast<const uint8_t*>(source);
    return bytes > 0 ? static_cast<size_t>(bytes) / static_cast<size_t>(stride) : 0;
}

template <StridedChannels Channels, int Words>
void TransformScalar(const void* source, const void* sourceEnd, const void* copySource, const float* m, void* destination,
                     int stride, const void* tangentSource)
{
    using T = StridedTraits<Channels, Words>;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint8_t* copy = static_cast<const uint8_t*>(copySource);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangentSource);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    // copy and tangent are only dereferenced or advanced when the template uses them, so
    // copySource and tangentSource are never read when unused and may be null.
    const size_t count = StridedCount(source, sourceEnd, stride);
    for (size_t v = 0; v < count; ++v, src += stride, dst += T::kOutputStride)
    {
        float out[3];
        // Translation-first order, the same order as TransformSSE's register sum, so both give
        // identical bits.
        TransformPointTranslationFirst(m, LoadFloat(src), LoadFloat(src + 4), LoadFloat(src + 8), out);
        std::memcpy(dst, out, 12);
        if constexpr (T::kNormal)
        {
            // The normal sits 12 bytes after each input position and is transformed without
            // translation or renormalisation.
            TransformDirection(m, LoadFloat(src + 12), LoadFloat(src + 16), LoadFloat(src + 20), out);
            std::memcpy(dst + 12, out, 12);
        }
        if constexpr (Words > 0)
        {
            std::memcpy(dst + T::kWordsOffset, copy, 4 * Words);
            // The copied words step by the input stride, not the output stride, because they live
            // in the same interleaved stream.
            copy += stride;
        }
        if constexpr (T::kTangent)
        {
            TransformDirection(m, LoadFloat(tangent), LoadFloat(tangent + 4), LoadFloat(tangent + 8), out);
            std::memcpy(dst + T::kTangentOffset, out, 12);
            // The tangent's w is copied as raw bytes, so its bit pattern passes through unchanged.
            std::memcpy(dst + T::kTangentOffset + 12, tangent + 12, 4);
            tangent += stride;
        }
    }
}

#if QUARN_VECTOR_UNIT_SSE
template <StridedChannels Channels, int Words>
void TransformSSE(const void* source, const void* sourceEnd, const void* copySource, const float* matrix, void* destination,
                  int stride, const void* tangentSource)
{
    using T = StridedTraits<Channels, Words>;
    // The matrix columns are loaded once for the whole stream.
    const Columns m = LoadColumns(matrix);
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint8_t* copy = static_cast<const uint8_t*>(copySource);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangentSource);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const size_t count = StridedCount(source, sourceEnd, stride);
    for (size_t v = 0; v < count; ++v, src += stride, dst += T::kOutputStride)
    {
        // The sum is ((c3 + c0*x) + c1*y) + c2*z, the scalar path's order; lane 3 holds a value
        // that is never kept.
        const __m128 p = _mm_add_ps(_mm_add_ps(_mm_add_ps(m.c3, _mm_mul_ps(m.c0, Splat(src))), _mm_mul_ps(m.c1, Splat(src + 4))),
                                    _mm_mul_ps(m.c2, Splat(src + 8)));
        // A whole-register store spills its fourth lane onto the next part of this output vertex,
        // which is written after it; the last part of a vertex gets an exact store.
        if constexpr (T::kOutputStride > 12)
            _mm_storeu_ps(reinterpret_cast<float*>(dst), p);
        else
            Store3(dst, p);
        if constexpr (T::kNormal)
        {
            const __m128 n = DirectionSSE(m, Splat(src + 12), Splat(src + 16), Splat(src + 20));
            // When more follows the normal (words or a tangent, so the stride is above 24), the
            // full store's fourth lane lands on that data, which is written next. Otherwise the
            // exact three-lane store keeps the write inside the vertex.
            if constexpr (T::kOutputStride > 24)
                _mm_storeu_ps(reinterpret_cast<float*>(dst + 12), n);
            else
                Store3(dst + 12, n);
        }
        if constexpr (Words > 0)
        {
            std::memcpy(dst + T::kWordsOffset, copy, 4 * Words);
            copy += stride;
        }
        if constexpr (T::kTangent)
        {
            // The tangent is the last part of a vertex, and this 16-byte store ends exactly at the
            // vertex's end; its fourth lane is then replaced by the source tangent's w.
            _mm_storeu_ps(reinterpret_cast<float*>(dst + T::kTangentOffset),
                          DirectionSSE(m, Splat(tangent), Splat(tangent + 4), Splat(tangent + 8)));
            std::memcpy(dst + T::kTangentOffset + 12, tangent + 12, 4);
            tangent += stride;
        }
    }
}
#endif

// Chooses the register version at compile time; without SSE, the _NEON entry points run the same
// loop as the _VFP ones.
template <StridedChannels Channels, int Words>
void TransformFast(const void* source, const void* sourceEnd, const void* copySource, const float* matrix, void* destination,
                   int stride, const void* tangentSource)
{
#if QUARN_VECTOR_UNIT_SSE
    TransformSSE<Channels, Words>(source, sourceEnd, copySource, matrix, destination, stride, tangentSource);
#else
    TransformScalar<Channels, Words>(source, sourceEnd, copySource, matrix, destination, stride, tangentSource);
#endif
}
}

// Defines one _NEON and one _VFP extern "C" entry point per channel set and word count, all with
// the shared signature.
#define QUARN_DEFINE_STRIDED_ROUTINE(channels, words)                                                                    \
    extern "C" void s_TransformVertices_Strided_##channels##_##words##_NEON(                                              \
        const void* source, const void* sourceEnd, const void* copySource, const float* matrix, void* destination,       \
        int stride, const void* tangentSource)                                                                           \
    {                                                                                                                    \
        TransformFast<kStrided##channels, words>(source, sourceEnd, copySource, matrix, destination, stride, tangentSource); \
    }                                                                                                                    \
    extern "C" void s_TransformVertices_Strided_##channels##_##words##_VFP(                                               \
        const void* source, const void* sourceEnd, const void* copySource, const float* matrix, void* destination,       \
        int stride, const void* tangentSource)                                                                           \
    {                                                                                                                    \
        TransformScalar<kStrided##channels, words>(source, sourceEnd, copySource, matrix, destination, stride, tangentSource); \
    }
// Word counts 0 to 5, matching kStridedMaxCopiedWords.
#define QUARN_DEFINE_STRIDED_ROW(channels)      \
    QUARN_DEFINE_STRIDED_ROUTINE(channels, 0)   \
    QUARN_DEFINE_STRIDED_ROUTINE(channels, 1)   \
    QUARN_DEFINE_STRIDED_ROUTINE(channels, 2)   \
    QUARN_DEFINE_STRIDED_ROUTINE(channels, 3)   \
    QUARN_DEFINE_STRIDED_ROUTINE(channels, 4)   \
    QUARN_DEFINE_STRIDED_ROUTINE(channels, 5)

// Three channel sets times six word counts, each in both forms, gives the 36 routines.
QUARN_DEFINE_STRIDED_ROW(XYZ)
QUARN_DEFINE_STRIDED_ROW(XYZN)
QUARN_DEFINE_STRIDED_ROW(XYZNT)

#define QUARN_STRIDED_TABLE_ROW(channels, unit)                                                                           \
    {                                                                                                                     \
        s_TransformVertices_Strided_##channels##_0_##unit, s_TransformVertices_Strided_##channels##_1_##unit,             \
            s_TransformVertices_Strided_##channels##_2_##unit, s_TransformVertices_Strided_##channels##_3_##unit,         \
            s_TransformVertices_Strided_##channels##_4_##unit, s_TransformVertices_Strided_##channels##_5_##unit          \
    }

const TransformVerticesStridedRoutine kTransformVerticesStridedRoutines[kStridedChannelsCount][kStridedMaxCopiedWords + 1] = {
    QUARN_STRIDED_TABLE_ROW(XYZ, NEON), QUARN_STRIDED_TABLE_ROW(XYZN, NEON), QUARN_STRIDED_TABLE_ROW(XYZNT, NEON)};
// Laid out like the table above, with one row per StridedChannels value in enum order and one
// column per word count, but holding the scalar forms.
const TransformVerticesStridedRoutine kTransformVerticesStridedRoutinesVFP[kStridedChannelsCount][kStridedMaxCopiedWords + 1] = {
    QUARN_STRIDED_TABLE_ROW(XYZ, VFP), QUARN_STRIDED_TABLE_ROW(XYZN, VFP), QUARN_STRIDED_TABLE_ROW(XYZNT, VFP)};
