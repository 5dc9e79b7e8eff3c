/*
 * Implements the column-major 4x4 matrix routines. A scalar kernel sums each result entry in one
 * fixed order, and on SSE builds a column kernel broadcasts each rhs entry against whole lhs
 * columns in that same order. The _NEON entry points use the column kernel when SSE is compiled in
 * and the scalar kernel otherwise, while the _VFP ones always use the scalar kernel. The array
 * forms step 16 floats per matrix.
 */
#include "Runtime/GfxDevice/VectorUnit.h"

#include "Runtime/GfxDevice/VectorUnitDetail.h"

using namespace vector_unit_detail;

namespace
{
// Builds column c of the product from rhs column c: each row r sums lhs row r times that column,
// left to right. Example: res[9] (r 1, c 2) = ((lhs[1]*rhs[8] + lhs[5]*rhs[9]) + lhs[9]*rhs[10]) +
// lhs[13]*rhs[11].
inline void MultiplyScalar(const float* lhs, const float* rhs, float* res)
{
    for (int c = 0; c < 4; ++c)
    {
        // The column's four rhs entries are read before any of its results is written.
        const float b0 = rhs[c * 4 + 0], b1 = rhs[c * 4 + 1], b2 = rhs[c * 4 + 2], b3 = rhs[c * 4 + 3];
        for (int r = 0; r < 4; ++r)
            res[c * 4 + r] = ((lhs[r] * b0 + lhs[4 + r] * b1) + lhs[8 + r] * b2) + lhs[12 + r] * b3;
    }
}

#if QUARN_VECTOR_UNIT_SSE
// Each result column is lhs.c0*b0 + lhs.c1*b1 + lhs.c2*b2 + lhs.c3*b3, with the b values broadcast
// from rhs column c and added in the scalar kernel's order, so each lane matches the scalar result
// for its row.
inline void MultiplyColumns(const Columns& lhs, const float* rhs, float* res)
{
    for (int c = 0; c < 4; ++c)
    {
        __m128 s = _mm_mul_ps(lhs.c0, _mm_set1_ps(rhs[c * 4 + 0]));
        s = _mm_add_ps(s, _mm_mul_ps(lhs.c1, _mm_set1_ps(rhs[c * 4 + 1])));
        s = _mm_add_ps(s, _mm_mul_ps(lhs.c2, _mm_set1_ps(rhs[c * 4 + 2])));
        s = _mm_add_ps(s, _mm_mul_ps(lhs.c3, _mm_set1_ps(rhs[c * 4 + 3])));
        // An unaligned store, in keeping with the 4-byte alignment rule for matrices.
        _mm_storeu_ps(res + c * 4, s);
    }
}
#endif
}

extern "C" void CopyMatrix_NEON(const float* src, float* dst)
{
    std::memcpy(dst, src, 16 * sizeof(float));
}

extern "C" void TransposeMatrix4x4_NEON(const float* src, float* dst)
{
#if QUARN_VECTOR_UNIT_SSE
    __m128 c0 = _mm_loadu_ps(src), c1 = _mm_loadu_ps(src + 4), c2 = _mm_loadu_ps(src + 8), c3 = _mm_loadu_ps(src + 12);
    // The four columns are loaded as a register block and transposed in registers, so dst receives
    // src's rows as its columns.
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(dst, c0);
    _mm_storeu_ps(dst + 4, c1);
    _mm_storeu_ps(dst + 8, c2);
    _mm_storeu_ps(dst + 12, c3);
#else
    // Example: r 1, c 0 writes dst[1] from src[4].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            dst[r + 4 * c] = src[c + 4 * r];
#endif
}

extern "C" void MultiplyMatrices4x4_VFP(const float* lhs, const float* rhs, float* res)
{
    MultiplyScalar(lhs, rhs, res);
}

extern "C" void MultiplyMatrices4x4_NEON(const float* lhs, const float* rhs, float* res)
{
#if QUARN_VECTOR_UNIT_SSE
    // The lhs columns are loaded once, and the rhs entries are broadcast per column inside
    // MultiplyColumns.
    MultiplyColumns(LoadColumns(lhs), rhs, res);
#else
    MultiplyScalar(lhs, rhs, res);
#endif
}

extern "C" void MultiplyMatrixArray4x4_VFP(const float* lhs, const float* rhs, float* res, int count)
{
    for (int i = 0; i < count; ++i)
        MultiplyScalar(lhs + 16 * i, rhs + 16 * i, res + 16 * i);
}

extern "C" void MultiplyMatrixArray4x4_NEON(const float* lhs, const float* rhs, float* res, int count)
{
    for (int i = 0; i < count; ++i)
        MultiplyMatrices4x4_NEON(lhs + 16 * i, rhs + 16 * i, res + 16 * i);
}

void MultiplyMatrixArrayWithBase4x4_Scalar(const float* base, const float* lhs, const float* rhs, float* res, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float inner[16];
        // The inner product lands in a float array first, so base multiplies the already rounded
        // inner matrix.
        MultiplyScalar(lhs + 16 * i, rhs + 16 * i, inner);
        MultiplyScalar(base, inner, res + 16 * i);
    }
}

extern "C" void MultiplyMatrixArrayWithBase4x4_NEON(const float* base, const float* lhs, const float* rhs, float* res, int count)
{
#if QUARN_VECTOR_UNIT_SSE
    // The base stays in registers for the whole array.
    const Columns baseColumns = LoadColumns(base);
    for (int i = 0; i < count; ++i)
    {
        float inner[16];
        MultiplyColumns(LoadColumns(lhs + 16 * i), rhs + 16 * i, inner);
        // The same two-step rounding as the scalar form, with base's columns loaded once before
        // the loop.
        MultiplyColumns(baseColumns, inner, res + 16 * i);
    }
#else
    MultiplyMatrixArrayWithBase4x4_Scalar(base, lhs, rhs, res, count);
#endif
}
