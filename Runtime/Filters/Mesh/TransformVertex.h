#pragma once
// Small stateless vertex utilities shared by mesh editing, combining and batching; any thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

// 1 / sqrt(x), or 0 for x = 0.
float InverseSqrtOrZero(float x);
// The unit vector along v; the zero vector stays zero.
Vector3f NormalizeOrZero(const Vector3f& v);
// (b - a) x (c - a): not normalised, its length twice the triangle's area.
inline Vector3f TriangleNormal(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return Cross(b - a, c - a); }

// Smooth vertex normals of a triangle list: area-weighted face normals summed per vertex and
// normalised. A vertex no triangle uses gets (0, 0, 0). Triangles naming a vertex outside
// vertexCount are skipped.
void CalculateNormals(const Vector3f* positions, const int32_t* triangles, int32_t vertexCount, int32_t triangleCount,
                      Vector3f* outNormals);

// Transforms vertexCount vertices of one interleaved stream (channels in vertex-channel order, each
// pointer null when absent, all advancing by inputStride) by matrix into packed output: position,
// normal, colour, first and second texture coordinates, tangent, each only when present. Normals
// and tangent directions are not renormalised; colours, texture coordinates and the tangent's
// fourth value are copied unchanged. The vector routines run wherever the layout lets them.
void TransformVerticesStrided(const void* position, const void* normal, const void* color, const void* uv0,
                              const void* uv1, const void* tangent, void* output, const Matrix4x4f* matrix,
                              int32_t vertexCount, int32_t inputStride);
