#include "Runtime/Filters/Mesh/TransformVertex.h"

#include <cmath>

float InverseSqrtOrZero(float x)
{
    return x == 0.0f ? x : 1.0f / std::sqrt(x);
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    return v * InverseSqrtOrZero(Dot(v, v));
}

void CalculateNormals(const Vector3f* positions, const int32_t* triangles, int32_t vertexCount, int32_t triangleCount,
                      Vector3f* outNormals)
{
    for (int32_t i = 0; i < vertexCount; ++i)
        outNormals[i] = Vector3f(0, 0, 0);
    for (int32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t i0 = uint32_t(triangles[3 * t]), i1 = uint32_t(triangles[3 * t + 1]),
                       i2 = uint32_t(triangles[3 * t + 2]);
        if (i0 >= uint32_t(vertexCount) || i1 >= uint32_t(vertexCount) || i2 >= uint32_t(vertexCount))
            continue;
        const Vector3f n = TriangleNormal(positions[i0], positions[i1], positions[i2]);
        outNormals[i0] = outNormals[i0] + n;
        outNormals[i1] = outNormals[i1] + n;
        outNormals[i2] = outNormals[i2] + n;
    }
    for (int32_t i = 0; i < vertexCount; ++i)
        outNormals[i] = NormalizeOrZero(outNormals[i]);
}
