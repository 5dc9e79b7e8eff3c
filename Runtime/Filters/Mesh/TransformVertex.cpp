/*
 * Computes smooth vertex normals from a triangle list and transforms one interleaved vertex stream
 * into packed output. The transform hands the whole stream to the vector routines table when the
 * channel layout fits. Otherwise it walks each vertex in plain code with the same matrix.
 */
#include "Runtime/Filters/Mesh/TransformVertex.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/VertexTransformRoutines.h"
#include "Runtime/Math/Matrix4x4.h"

float InverseSqrtOrZero(float x)
{
    return x == 0.0f ? x : 1.0f / std::sqrt(x);
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    // Dot(v, v) is the squared length, so the factor is 1 / |v|: (3, 0, 4) becomes (0.6, 0, 0.8).
    return v * InverseSqrtOrZero(Dot(v, v));
}

void CalculateNormals(const Vector3f* positions, const int32_t* triangles, int32_t vertexCount, int32_t triangleCount,
                      Vector3f* outNormals)
{
    for (int32_t i = 0; i < vertexCount; ++i)
        outNormals[i] = Vector3f(0, 0, 0);
    for (int32_t t = 0; t < triangleCount; ++t)
    {
        // Cast to unsigned so a negative index such as -1 becomes 0xFFFFFFFF and fails the single
        // range check below.
        const uint32_t i0 = uint32_t(triangles[3 * t]), i1 = uint32_t(triangles[3 * t + 1]),
                       i2 = uint32_t(triangles[3 * t + 2]);
        if (i0 >= uint32_t(vertexCount) || i1 >= uint32_t(vertexCount) || i2 >= uint32_t(vertexCount))
            continue;
        // Left unnormalised, so a face twice as large pulls its corners' normals twice as hard.
        const Vector3f n = TriangleNormal(positions[i0], positions[i1], positions[i2]);
        outNormals[i0] = outNormals[i0] + n;
        outNormals[i1] = outNormals[i1] + n;
        outNormals[i2] = outNormals[i2] + n;
    }
    for (int32_t i = 0; i < vertexCount; ++i)
        outNormals[i] = NormalizeOrZero(outNormals[i]);
}

namespace
{
Vector3f ReadPackedVector3(const uint8_t* p)
{
    float v[3];
    // memcpy reads the three floats at any byte offset, whatever the alignment of p.
    std::memcpy(v, p, sizeof v);
    return Vector3f(v[0], v[1], v[2]);
}

uint8_t* AppendVector3(uint8_t* out, const Vector3f& v)
{
    const float values[3] = {v.x, v.y, v.z};
    std::memcpy(out, values, sizeof values);
    return out + sizeof values;
}

uint8_t* CopyBytes(uint8_t* out, const uint8_t* in, size_t size)
{
    // An absent channel writes nothing and leaves out where it was, so the packed output has no
    // gap for it.
    if (in)
    {
        std::memcpy(out, in, size);
        out += size;
    }
    return out;
}
} // namespace

void TransformVerticesStrided(const void* position, const void* normal, const void* color, const void* uv0,
                              const void* uv1, const void* tangent, void* output, const Matrix4x4f* matrix,
                              int32_t vertexCount, int32_t inputStride)
{
    if (vertexCount <= 0)
        return;
    // The number of 4-byte words copied unchanged: 1 for colour and 2 per texture set, so colour
    // plus uv0 gives 3.
    const int words = (color ? 1 : 0) + (uv0 ? 2 : 0) + (uv1 ? 2 : 0);
    const void* copySource = color ? color : uv0 ? uv0 : uv1;
    // The routines read the copied words back to back and the normal right after the position.
    const bool gapInCopy = color && uv1 && !uv0;
    // Either unsupported layout takes the per-vertex loop below.
    if (!gapInCopy && !(tangent && !normal))
    {
        const StridedChannels row = tangent ? kStridedXYZNT : normal ? kStridedXYZN : kStridedXYZ;
        const uint8_t* start = static_cast<const uint8_t*>(position);
        // The end pointer is one stride past the last vertex; size_t products keep vertexCount *
        // inputStride from overflowing int.
        kTransformVerticesStridedRoutines[row][words](start, start + size_t(vertexCount) * size_t(inputStride),
                                                      copySource, matrix->GetPtr(), output, inputStride, tangent);
        return;
    }
    const uint8_t* in[6] = {static_cast<const uint8_t*>(position), static_cast<const uint8_t*>(normal),
                            static_cast<const uint8_t*>(color),    static_cast<const uint8_t*>(uv0),
                            static_cast<const uint8_t*>(uv1),      static_cast<const uint8_t*>(tangent)};
    uint8_t* out = static_cast<uint8_t*>(output);
    for (int32_t v = 0; v < vertexCount; ++v)
    {
        const size_t offset = size_t(v) * size_t(inputStride);
        // The pointer to channel c of this vertex, or null when that channel is absent.
        auto at = [&](int c) { return in[c] ? in[c] + offset : nullptr; };
        // Positions take the translation (MultiplyPoint3); normals and tangents do not
        // (MultiplyVector3).
        out = AppendVector3(out, matrix->MultiplyPoint3(ReadPackedVector3(at(0))));
        if (normal)
            out = AppendVector3(out, matrix->MultiplyVector3(ReadPackedVector3(at(1))));
        out = CopyBytes(out, at(2), 4);
        out = CopyBytes(out, at(3), 8);
        out = CopyBytes(out, at(4), 8);
        if (tangent)
        {
            out = AppendVector3(out, matrix->MultiplyVector3(ReadPackedVector3(at(5))));
            // The tangent's w, 4 bytes after its xyz, is copied as is. With position, normal and
            // tangent, each vertex takes 12 + 12 + 16 = 40 output bytes.
            out = CopyBytes(out, at(5) + 12, 4);
        }
    }
}
