// One skinned mesh of 4096 vertices and 30 bones, 2 bones per vertex, position, normal and 8 or 12
// copied bytes: the job's vector-routine path against the plain loop it falls back to (12 copied
// bytes, or bounds wanted). Together they show what a layout the routines fit is worth per frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Filters/Deformation/SkinMesh.h"
#include "Runtime/Filters/Mesh/LodMesh.h"

namespace
{
constexpr int kBones = 30;
constexpr int kVertices = 4096;

void SkinFrame(benchmark::State& state, int copySize, bool withBounds)
{
    const int stride = 24 + copySize;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_int_distribution<int> bone(0, kBones - 1);
    std::vector<float> input(size_t(kVertices) * stride / 4);
    for (float& f : input)
        f = value(rng);
    std::vector<float> output(input.size());
    std::vector<BoneInfluence2> skin(kVertices);
    for (BoneInfluence2& s : skin)
        s = {{0.75f, 0.25f}, {bone(rng), bone(rng)}};
    std::vector<Matrix4x4f> bones(kBones), bindPoses(kBones);
    for (int b = 0; b < kBones; ++b)
        bones[b].SetTranslate(Vector3f(value(rng), value(rng), value(rng)));

    AABB bounds;
    SkinningJob job;
    job.boneMatrices = bones.data();
    job.bindPoses = bindPoses.data();
    job.boneCount = kBones;
    job.bonesPerVertex = 2;
    job.skin = skin.data();
    job.input = input.data();
    job.output = output.data();
    job.inputStride = job.outputStride = stride;
    job.skinNormals = true;
    job.normalOffset = 12;
    job.copyOffset = 24;
    job.copySize = copySize;
    job.vertexCount = kVertices;
    job.bounds = withBounds ? &bounds : nullptr;
    for (auto _ : state)
    {
        SkinMesh(job);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
}  // namespace

BENCHMARK_CAPTURE(SkinFrame, VectorRoutine_Copy8, 8, false);
BENCHMARK_CAPTURE(SkinFrame, PlainLoop_Copy12, 12, false);
BENCHMARK_CAPTURE(SkinFrame, PlainLoopWithBounds_Copy8, 8, true);
