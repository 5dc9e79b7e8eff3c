#include "Runtime/GfxDevice/VectorUnit.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define QUARN_VECTOR_UNIT_SSE 1
#endif

void MultiplyMatrices4x4_Scalar(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
    {
        const float b0 = b[c * 4 + 0], b1 = b[c * 4 + 1], b2 = b[c * 4 + 2], b3 = b[c * 4 + 3];
        for (int r = 0; r < 4; ++r)
        {
            float s = a[r] * b0;
            s = s + a[4 + r] * b1;
            s = s + a[8 + r] * b2;
            s = s + a[12 + r] * b3;
            out[c * 4 + r] = s;
        }
    }
}

void MultiplyMatrices4x4(const float* a, const float* b, float* out)
{
#if QUARN_VECTOR_UNIT_SSE
    const __m128 a0 = _mm_loadu_ps(a + 0);
    const __m128 a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8);
    const __m128 a3 = _mm_loadu_ps(a + 12);
    for (int c = 0; c < 4; ++c)
    {
        __m128 s = _mm_mul_ps(a0, _mm_set1_ps(b[c * 4 + 0]));
        s = _mm_add_ps(s, _mm_mul_ps(a1, _mm_set1_ps(b[c * 4 + 1])));
        s = _mm_add_ps(s, _mm_mul_ps(a2, _mm_set1_ps(b[c * 4 + 2])));
        s = _mm_add_ps(s, _mm_mul_ps(a3, _mm_set1_ps(b[c * 4 + 3])));
        _mm_storeu_ps(out + c * 4, s);
    }
#else
    MultiplyMatrices4x4_Scalar(a, b, out);
#endif
}
