#pragma once
// Helpers shared by the vector-unit routines' sources; not for other callers.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(__x86_64__)
#include <emmintrin.h>
#define QUARN_VECTOR_UNIT_SSE 1
#else
#define QUARN_VECTOR_UNIT_SSE 0
#endif

namespace vector_unit_detail
{
// Vertex streams are only 4-byte aligned and hold opaque words beside floats: every access goes
// through memcpy, which compiles to a plain load or store and never reinterprets NaN patterns.
inline float LoadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, sizeof(f));
    return f;
}
inline void StoreFloat(uint8_t* p, float f) { std::memcpy(p, &f, sizeof(f)); }

// x, y and z of a point transform: ((c0*x + c1*y) + c2*z) + c3.
inline void TransformPointColumnsFirst(const float* m, float x, float y, float z, float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = ((m[r] * x + m[4 + r] * y) + m[8 + r] * z) + m[12 + r];
}
// x, y and z of a point transform with the translation first: ((c3 + c0*x) + c1*y) + c2*z.
inline void TransformPointTranslationFirst(const float* m, float x, float y, float z, float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = ((m[12 + r] + m[r] * x) + m[4 + r] * y) + m[8 + r] * z;
}
// x, y and z of a direction transform: (c0*x + c1*y) + c2*z.
inline void TransformDirection(const float* m, float x, float y, float z, float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = (m[r] * x + m[4 + r] * y) + m[8 + r] * z;
}

#if QUARN_VECTOR_UNIT_SSE
struct Columns
{
    __m128 c0, c1, c2, c3;
};
inline Columns LoadColumns(const float* m)
{
    return {_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
}
inline __m128 Splat(const uint8_t* p) { return _mm_set1_ps(LoadFloat(p)); }
inline __m128 DirectionSSE(const Columns& m, __m128 x, __m128 y, __m128 z)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z));
}
// Stores lanes x, y, z and nothing after them.
inline void Store3(uint8_t* p, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
}
#endif
}
