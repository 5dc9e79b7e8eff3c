#pragma once
// Strided vertex transform routines of the vector unit.
//
// Each routine reads count = (sourceEnd - source) / stride vertices of an interleaved stream,
// transforms them by one column-major 4x4 matrix and writes them packed, in this order:
//   position (12 bytes)  = ((M.c3 + M.c0*x) + M.c1*y) + M.c2*z   (w = 1, no division)
//   normal   (12 bytes)  = (M.c0*nx + M.c1*ny) + M.c2*nz, not renormalised      XYZN, XYZNT
//   k words  (4k bytes)  copied bit for bit from copySource                     k = 0..5
//   tangent  (16 bytes)  direction like the normal, w copied bit for bit        XYZNT
// Output stride: 12 (+12 with a normal) + 4k (+16 with a tangent).
//
// Arguments: source (the first position), sourceEnd = source + count * stride, copySource (the
// first copied word; unused and may be null when k is 0), matrix, destination, stride (bytes;
// advances the position, copy and tangent pointers alike), tangentSource (the first tangent;
// XYZNT only, pass null otherwise). The normal is read 12 bytes after each position. Pointers need
// 4-byte alignment only. Nothing is read or written outside the counted vertices. Nothing is
// fused, so each _NEON routine gives the same bits as its scalar twin, _VFP.
//
// All 36 routines share one signature (the tangent pointer is last) so that one table reaches them.
// The routines keep no state and may run on any thread.

extern "C" {
#define QUARN_DECLARE_STRIDED_ROUTINE(name)                                                                          \
    void name(const void* source, const void* sourceEnd, const void* copySource, const float* matrix, void* destination, \
              int stride, const void* tangentSource);
#define QUARN_DECLARE_STRIDED_ROW(channels, unit)                        \
    QUARN_DECLARE_STRIDED_ROUTINE(s_TransformVertices_Strided_##channels##_0_##unit) \
    QUARN_DECLARE_STRIDED_ROUTINE(s_TransformVertices_Strided_##channels##_1_##unit) \
    QUARN_DECLARE_STRIDED_ROUTINE(s_TransformVertices_Strided_##channels##_2_##unit) \
    QUARN_DECLARE_STRIDED_ROUTINE(s_TransformVertices_Strided_##channels##_3_##unit) \
    QUARN_DECLARE_STRIDED_ROUTINE(s_TransformVertices_Strided_##channels##_4_##unit) \
    QUARN_DECLARE_STRIDED_ROUTINE(s_TransformVertices_Strided_##channels##_5_##unit)

QUARN_DECLARE_STRIDED_ROW(XYZ, NEON)
QUARN_DECLARE_STRIDED_ROW(XYZN, NEON)
QUARN_DECLARE_STRIDED_ROW(XYZNT, NEON)
QUARN_DECLARE_STRIDED_ROW(XYZ, VFP)
QUARN_DECLARE_STRIDED_ROW(XYZN, VFP)
QUARN_DECLARE_STRIDED_ROW(XYZNT, VFP)

#undef QUARN_DECLARE_STRIDED_ROW
#undef QUARN_DECLARE_STRIDED_ROUTINE
}

using TransformVerticesStridedRoutine = void (*)(const void* source, const void* sourceEnd, const void* copySource,
                                                 const float* matrix, void* destination, int stride,
                                                 const void* tangentSource);

// Rows: XYZ, XYZN, XYZNT; column: the number of copied words k.
enum StridedChannels
{
    kStridedXYZ,
    kStridedXYZN,
    kStridedXYZNT,
    kStridedChannelsCount
};
constexpr int kStridedMaxCopiedWords = 5;
extern const TransformVerticesStridedRoutine kTransformVerticesStridedRoutines[kStridedChannelsCount][kStridedMaxCopiedWords + 1];    // _NEON
extern const TransformVerticesStridedRoutine kTransformVerticesStridedRoutinesVFP[kStridedChannelsCount][kStridedMaxCopiedWords + 1]; // scalar twins

// Packed output stride of a routine.
inline int StridedOutputStride(StridedChannels channels, int copiedWords)
{
    return 12 + (channels != kStridedXYZ ? 12 : 0) + 4 * copiedWords + (channels == kStridedXYZNT ? 16 : 0);
}
