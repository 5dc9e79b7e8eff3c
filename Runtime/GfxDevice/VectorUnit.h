#pragma once
// 4x4 matrix routines of the CPU's vector unit.
//
// Matrices are 16 floats, column-major (row r, column c at r + 4c), at any 4-byte boundary; an
// array of matrices has no gaps. lhs * rhs transforms a vector by rhs first, then lhs:
// res[r + 4c] = ((lhs[r]*rhs[4c] + lhs[r+4]*rhs[4c+1]) + lhs[r+8]*rhs[4c+2]) + lhs[r+12]*rhs[4c+3],
// each product and sum rounded to float (never fused). The vector forms and the scalar forms use
// this one order, so they give the same bits on every build.
//
// Results must not overlap an operand: to multiply in place, multiply into a temporary and copy it
// back with CopyMatrix_NEON. The routines keep no state and may run on any thread.
//
// The _NEON names are the fast forms every caller uses (SSE on x86; portable loops elsewhere);
// the _VFP names are their scalar twins.

extern "C" {
// dst = src, bit for bit (NaN and denormal patterns included). Source first.
void CopyMatrix_NEON(const float* src, float* dst);
// dst[r + 4c] = src[c + 4r]. Source first.
void TransposeMatrix4x4_NEON(const float* src, float* dst);
// res = lhs * rhs.
void MultiplyMatrices4x4_NEON(const float* lhs, const float* rhs, float* res);
void MultiplyMatrices4x4_VFP(const float* lhs, const float* rhs, float* res);
// res[i] = lhs[i] * rhs[i] for i in [0, count). A count of 0 touches nothing.
void MultiplyMatrixArray4x4_NEON(const float* lhs, const float* rhs, float* res, int count);
void MultiplyMatrixArray4x4_VFP(const float* lhs, const float* rhs, float* res, int count);
// res[i] = base * (lhs[i] * rhs[i]) for i in [0, count): the inner product is rounded to floats
// first. Builds a skinning palette: base matrix, bone world matrices, bind poses.
void MultiplyMatrixArrayWithBase4x4_NEON(const float* base, const float* lhs, const float* rhs, float* res, int count);
}

// The scalar form of MultiplyMatrixArrayWithBase4x4_NEON, which has no scalar twin of its own.
void MultiplyMatrixArrayWithBase4x4_Scalar(const float* base, const float* lhs, const float* rhs, float* res, int count);

// The names the engine has always multiplied through.
inline void MultiplyMatrices4x4(const float* a, const float* b, float* out) { MultiplyMatrices4x4_NEON(a, b, out); }
inline void MultiplyMatrices4x4_Scalar(const float* a, const float* b, float* out) { MultiplyMatrices4x4_VFP(a, b, out); }
