// The per-frame math paths: the 4x4 product, array transforms and cached world matrices.
#include <benchmark/benchmark.h>
#include <vector>

#include "Runtime/GfxDevice/VectorUnit.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/AnimationBlend.h"
#include "Runtime/Math/Matrix4x4.h"

static void BM_MultiplyMatrices4x4(benchmark::State& state)
{
    // The operands are built once outside the timed loop, so each iteration times only the
    // product; the _Scalar benchmark below builds the same TRS and perspective matrices, so the
    // two timings multiply identical inputs.
    Matrix4x4f a, b, out;
    a.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)), Vector3f(1, 2, 3));
    b.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    for (auto _ : state)
    {
        MultiplyMatrices4x4(a.m_Data, b.m_Data, out.m_Data);
        // Without DoNotOptimize the result is never read and the compiler could drop the
        // multiplication, leaving an empty loop.
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MultiplyMatrices4x4);

static void BM_MultiplyMatrices4x4_Scalar(benchmark::State& state)
{
    Matrix4x4f a, b, out;
    a.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)), Vector3f(1, 2, 3));
    b.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    for (auto _ : state)
    {
        // Same inputs and output as the benchmark above, so any difference in time comes from the
        // multiply routine alone.
        MultiplyMatrices4x4_Scalar(a.m_Data, b.m_Data, out.m_Data);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MultiplyMatrices4x4_Scalar);

static void BM_MultiplyPoints(benchmark::State& state)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)), Vector3f(1, 2, 3));
    // Every input point is (1, 2, 3); with Arg(1024) each iteration transforms 1024 points, and
    // out is sized to match so MultiplyPoints writes only within bounds.
    std::vector<Vector3f> in((size_t)state.range(0), Vector3f(1, 2, 3)), out(in.size());
    for (auto _ : state)
    {
        m.MultiplyPoints(in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Items are points, not calls: at Arg(1024) each iteration adds 1024, so the report reads as
    // points per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MultiplyPoints)->Arg(1024);

static void BM_Invert(benchmark::State& state)
{
    Matrix4x4f m, out;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)), Vector3f(1, 2, 3));
    for (auto _ : state)
    {
        // Invert's return value and the written matrix are both kept alive, so neither the call
        // nor its result can be removed.
        benchmark::DoNotOptimize(Matrix4x4f::Invert(m, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Invert);

static void BM_CalculateBlendWeights(benchmark::State& state)
{
    const int count = (int)state.range(0);
    // Every weight is 0.3 and out has one slot per entry.
    std::vector<float> weights((size_t)count, 0.3f), out((size_t)count);
    for (auto _ : state)
    {
        // The first callback gives 3 - j / 8, so with Arg(8) all eight entries get 3, and with
        // Arg(32) entries 0–7 get 3, 8–15 get 2, 16–23 get 1 and 24–31 get 0; the last callback
        // answers true for every index.
        CalculateLayeredBlendWeights(
            count, [](int j) { return 3 - j / 8; }, [&](int j) { return weights[(size_t)j]; }, [](int) { return true; },
            out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CalculateBlendWeights)->Arg(8)->Arg(32);

// A renderer asks for world matrices every frame; unchanged transforms must cost a copy, not a product.

namespace
{
std::vector<Transform*> MakeBenchmarkChain(int depth)
{
    // Engine classes are initialised before CreateObjectByClassID is called; each benchmark builds
    // its chain only once, so this runs once per benchmark.
    InitializeEngineClasses();
    std::vector<Transform*> chain;
    for (int i = 0; i < depth; ++i)
    {
        GameObject* go = static_cast<GameObject*>(CreateObjectByClassID(CLASS_GameObject, 0, nullptr, kCreateObjectDefault));
        Transform* t = static_cast<Transform*>(CreateObjectByClassID(CLASS_Transform, 0, nullptr, kCreateObjectDefault));
        t->Reset();
        go->AddComponentInternal(t);
        // Each transform after the first is parented to the one before it, so the chain is depth
        // levels deep and chain.back() is the deepest leaf.
        if (!chain.empty())
            t->SetParent(chain.back(), kSetParentNoOptions);
        // Every level has the same local offset of 1 along x, the same rotation and unit scale, so
        // the leaf's world matrix is a product over all 16 levels.
        t->SetLocalTRS(Vector3f(1, 0, 0), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)), Vector3f(1, 1, 1));
        chain.push_back(t);
    }
    return chain;
}
}

static void BM_WorldMatrixCached(benchmark::State& state)
{
    // A function-local static builds the chain on the first run only; repetitions reuse it,
    // keeping object creation out of the timing.
    static std::vector<Transform*> chain = MakeBenchmarkChain(16);
    Transform* leaf = chain.back();
    // Nothing in the chain changes inside this loop, so this times reading the leaf's matrix from
    // an unchanged hierarchy.
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf->GetLocalToWorldMatrix());
}
BENCHMARK(BM_WorldMatrixCached);

static void BM_WorldMatrixAfterRootChange(benchmark::State& state)
{
    // This chain is separate from the one above, so the root changes made here never reach
    // BM_WorldMatrixCached.
    static std::vector<Transform*> chain = MakeBenchmarkChain(16);
    Transform* leaf = chain.back();
    float x = 0.0f;
    for (auto _ : state)
    {
        // x grows by 0.001 each iteration, so every iteration sets a new root position before the
        // leaf, 16 levels below, is read.
        chain.front()->SetLocalPosition(Vector3f(x += 0.001f, 0, 0));
        benchmark::DoNotOptimize(leaf->GetLocalToWorldMatrix());
    }
}
BENCHMARK(BM_WorldMatrixAfterRootChange);
