#pragma once
// 4x4 matrix product on the CPU's vector unit.

// out = a * b for column-major 4x4 float matrices. out must not alias a or b. Every build gives
// bit-identical results: each column sums its four products in the same order as the scalar form.
void MultiplyMatrices4x4(const float* a, const float* b, float* out);
// The portable form, kept for testing the vector path against it.
void MultiplyMatrices4x4_Scalar(const float* a, const float* b, float* out);
