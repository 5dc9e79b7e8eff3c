// The vector-unit routines against their scalar twins: a vector form stays only where it is
// clearly faster (1.5x or more); otherwise the fast name runs the scalar loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/SkinningRoutines.h"
#include "Runtime/GfxDevice/VectorUnit.h"
#include "Runtime/GfxDevice/VertexTransformRoutines.h"

namespace
{
// A fixed seed gives the same values in [-2, 2) on every run, so the vector and scalar forms get
// identical input.
std::vector<float> RandomFloats(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    std::vector<float> v(count);
    for (float& f : v)
        f = dist(rng);
    return v;
}

constexpr int kBones = 32;
constexpr int kVertices = 4096;

// Both 4x4 operands are built once, so only the product itself is timed.
void MatrixProduct(benchmark::State& state, void (*product)(const float*, const float*, float*))
{
    const std::vector<float> a = RandomFloats(16, 1), b = RandomFloats(16, 2);
    float out[16];
    for (auto _ : state)
    {
        product(a.data(), b.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void PaletteWithBase(benchmark::State& state, void (*build)(const float*, const float*, const float*, float*, int))
{
    const std::vector<float> base = RandomFloats(16, 3), lhs = RandomFloats(16 * kBones, 4), rhs = RandomFloats(16 * kBones, 5);
    // The output holds one 4x4 matrix per bone: 512 floats.
    std::vector<float> out(16 * kBones);
    for (auto _ : state)
    {
        build(base.data(), lhs.data(), rhs.data(), out.data(), kBones);
        benchmark::ClobberMemory();
    }
    // Items are counted as matrices, so the figure is per bone.
    state.SetItemsProcessed(state.iterations() * kBones);
}

void Skin(benchmark::State& state, const SkinVerticesRoutine (&table)[3][kSkinLayoutCount], int row, SkinLayout layout)
{
    // The row picks the bone count: row 0 gives 1, row 1 gives 2, and any other row gives 4.
    const int bones = row == 0 ? 1 : row == 1 ? 2 : 4;
    const int stride = SkinLayoutStride(layout);
    const std::vector<float> palette = RandomFloats(16 * kBones, 6);
    std::vector<uint8_t> source(static_cast<size_t>(stride) * kVertices), destination(source.size());
    const std::vector<float> values = RandomFloats(source.size() / 4, 7);
    // The source bytes are filled with random floats, so the routine never reads uninitialized
    // memory.
    std::memcpy(source.data(), values.data(), source.size());
    // An influence record holds one 4-byte weight per bone followed by one 4-byte index per bone.
    // With a single bone the weight is left out, so the record is 4, 16 or 32 bytes.
    const int influenceBytes = bones == 1 ? 4 : bones == 2 ? 16 : 32;
    std::vector<uint8_t> influences(static_cast<size_t>(influenceBytes) * kVertices);
    for (int v = 0; v < kVertices; ++v)
        for (int b = 0; b < bones; ++b)
        {
            const float w = 1.0f / bones;
            // Bone indices spread over the palette. For example, v=5, b=1 gives (35+13)%32=16.
            const int32_t index = (v * 7 + b * 13) % kBones;
            uint8_t* rec = &influences[static_cast<size_t>(v) * influenceBytes];
            if (bones > 1)
                std::memcpy(rec + 4 * b, &w, 4);
            // Indices follow the weights. With 4 bones and b=2, the weight goes at offset 8 and
            // the index at offset 24.
            std::memcpy(rec + (bones > 1 ? 4 * bones : 0) + 4 * b, &index, 4);
        }
    // The routine is looked up once, so the table lookup stays out of the timed loop.
    const SkinVerticesRoutine routine = table[row][layout];
    for (auto _ : state)
    {
        routine(palette.data(), source.data(), source.data() + source.size(), influences.data(), destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void Strided(benchmark::State& state, const TransformVerticesStridedRoutine (&table)[kStridedChannelsCount][kStridedMaxCopiedWords + 1],
             StridedChannels channels, int words)
{
    // A mesh vertex with every channel: position, normal, colour, two UV sets, tangent.
    constexpr int kStride = 12 + 12 + 4 + 8 + 8 + 16;
    // The stride is 60 bytes, so the source is 245,760 bytes.
    std::vector<uint8_t> source(static_cast<size_t>(kStride) * kVertices);
    const std::vector<float> values = RandomFloats(source.size() / 4, 8);
    std::memcpy(source.data(), values.data(), source.size());
    // The output size depends on the channel set and the number of copied words, and comes from
    // StridedOutputStride.
    std::vector<uint8_t> destination(static_cast<size_t>(StridedOutputStride(channels, words)) * kVertices);
    const std::vector<float> matrix = RandomFloats(16, 9);
    const TransformVerticesStridedRoutine routine = table[channels][words];
    for (auto _ : state)
    {
        // By the layout above, byte 24 is where the colour starts and byte 44 is where the tangent
        // starts in the first vertex.
        routine(source.data(), source.data() + source.size(), source.data() + 24, matrix.data(), destination.data(), kStride,
                source.data() + 44);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
}

// Each case is registered twice with identical arguments, once with the vector function and once
// with the scalar one, so the results can be compared directly.
BENCHMARK_CAPTURE(MatrixProduct, Vector, MultiplyMatrices4x4_NEON);
BENCHMARK_CAPTURE(MatrixProduct, Scalar, MultiplyMatrices4x4_VFP);
BENCHMARK_CAPTURE(PaletteWithBase, Vector, MultiplyMatrixArrayWithBase4x4_NEON);
BENCHMARK_CAPTURE(PaletteWithBase, Scalar, MultiplyMatrixArrayWithBase4x4_Scalar);

// The Vector and Scalar tables are indexed by the same row and layout, so each pair runs the same
// workload.
BENCHMARK_CAPTURE(Skin, OneBoneNormals_Vector, kSkinVerticesRoutines, 0, kSkinLayoutNormals);
BENCHMARK_CAPTURE(Skin, OneBoneNormals_Scalar, kSkinVerticesRoutinesScalar, 0, kSkinLayoutNormals);
BENCHMARK_CAPTURE(Skin, OneBoneNoNormals_Vector, kSkinVerticesRoutines, 0, kSkinLayoutNoNormals);
BENCHMARK_CAPTURE(Skin, OneBoneNoNormals_Scalar, kSkinVerticesRoutinesScalar, 0, kSkinLayoutNoNormals);
BENCHMARK_CAPTURE(Skin, TwoBonesNormals_Vector, kSkinVerticesRoutines, 1, kSkinLayoutNormals);
BENCHMARK_CAPTURE(Skin, TwoBonesNormals_Scalar, kSkinVerticesRoutinesScalar, 1, kSkinLayoutNormals);
BENCHMARK_CAPTURE(Skin, FourBonesNormals_Vector, kSkinVerticesRoutines, 2, kSkinLayoutNormals);
BENCHMARK_CAPTURE(Skin, FourBonesNormals_Scalar, kSkinVerticesRoutinesScalar, 2, kSkinLayoutNormals);
BENCHMARK_CAPTURE(Skin, FourBonesTangents_Vector, kSkinVerticesRoutines, 2, kSkinLayoutTangentsCopy4Ints);
BENCHMARK_CAPTURE(Skin, FourBonesTangents_Scalar, kSkinVerticesRoutinesScalar, 2, kSkinLayoutTangentsCopy4Ints);

// The second argument is the number of extra words copied per vertex, and it must stay within
// kStridedMaxCopiedWords.
BENCHMARK_CAPTURE(Strided, XYZ_0_Vector, kTransformVerticesStridedRoutines, kStridedXYZ, 0);
BENCHMARK_CAPTURE(Strided, XYZ_0_Scalar, kTransformVerticesStridedRoutinesVFP, kStridedXYZ, 0);
BENCHMARK_CAPTURE(Strided, XYZN_3_Vector, kTransformVerticesStridedRoutines, kStridedXYZN, 3);
BENCHMARK_CAPTURE(Strided, XYZN_3_Scalar, kTransformVerticesStridedRoutinesVFP, kStridedXYZN, 3);
BENCHMARK_CAPTURE(Strided, XYZNT_5_Vector, kTransformVerticesStridedRoutines, kStridedXYZNT, 5);
BENCHMARK_CAPTURE(Strided, XYZNT_5_Scalar, kTransformVerticesStridedRoutinesVFP, kStridedXYZNT, 5);
