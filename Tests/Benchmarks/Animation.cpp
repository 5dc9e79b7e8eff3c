// Sampling cost of the animation system beside plain loops doing the same arithmetic: the cached
// segment of AnimationCurve::EvaluateClamp against the bare polynomial (goal: at most 1.2x), and
// Animation::Sample of 1,000 float curves bound to one component against a loop that evaluates
// the same Hermite segments and writes the same floats (goal: at most 1.5x).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
constexpr int kFieldCount = 1000;

// A component with many float fields, each a separate animation target. The ID is one the engine
// leaves free below its class-ID limit.
class ManyFloats : public Behaviour
{
    REGISTER_DERIVED_CLASS_WITH_ID(ManyFloats, Behaviour, 199)
    DECLARE_OBJECT_SERIALIZE(ManyFloats)
public:
    ManyFloats(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    float values[kFieldCount] = {};
};

const std::vector<std::string>& FieldNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int i = 0; i < kFieldCount; ++i)
            all.push_back("v" + std::to_string(i));
        return all;
    }();
    return names;
}

template<class TransferFunction>
void ManyFloats::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    for (int i = 0; i < kFieldCount; ++i)
        transfer.Transfer(values[i], FieldNames()[(size_t)i].c_str(), 0);
}
} // namespace

IMPLEMENT_CLASS(ManyFloats)
IMPLEMENT_OBJECT_SERIALIZE(ManyFloats)

namespace
{
void AddSegments(AnimationCurve& curve, int seed)
{
    for (int k = 0; k < 4; ++k)
    {
        Keyframe key((float)k, (float)((seed * 7 + k * 3) % 11));
        key.inSlope = key.outSlope = (float)((seed + k) % 5) - 2.0f;
        curve.AddKey(key);
    }
}

struct Scene
{
    Quarn::GameObject* go = nullptr;
    ManyFloats* target = nullptr;
    Animation* animation = nullptr;
    AnimationClip* clip = nullptr;

    Scene()
    {
        static bool initialized = [] {
            InitializeEngineClasses();
            return true;
        }();
        (void)initialized;
        go = CreateObject<Quarn::GameObject>();
        Transform* transform = CreateObject<Transform>();
        transform->Reset();
        go->AddComponentInternal(transform);
        go->Activate();
        target = CreateObject<ManyFloats>();
        target->SetEnabled(false);
        go->AddComponentInternal(target);
        clip = CreateObject<AnimationClip>();
        clip->SetName("many");
        clip->SetWrapMode(8);
        for (int i = 0; i < kFieldCount; ++i)
        {
            FloatCurve record;
            record.classID = ManyFloats::GetClassIDStatic();
            record.attribute = FieldNames()[(size_t)i];
            AddSegments(record.curve, i);
            clip->GetFloatCurves().push_back(record);
        }
        clip->AwakeAfterLoad(0);
        animation = CreateObject<Animation>();
        animation->SetPlayAutomatically(false);
        go->AddComponentInternal(animation);
        animation->GetClips().push_back(clip);
        animation->BuildAnimationStates();
        AnimationState& state = *animation->GetAnimationStates()[0];
        state.SetEnabled(true);
        state.SetWeight(1.0f);
        state.SetTime(1.5);
        animation->Sample();
    }
};
} // namespace

static void BM_AnimationSample_1000FloatCurves(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        scene.animation->Sample();
        benchmark::DoNotOptimize(scene.target->values[kFieldCount - 1]);
    }
}
BENCHMARK(BM_AnimationSample_1000FloatCurves);

// The same segments evaluated by hand and written to the same floats.
static void BM_PlainHermiteLoop_1000Floats(benchmark::State& state)
{
    Scene scene;
    struct Segment
    {
        float coeff[4];
    };
    std::vector<Segment> segments((size_t)kFieldCount);
    for (int i = 0; i < kFieldCount; ++i)
    {
        const AnimationCurve& curve = scene.clip->GetFloatCurves()[(size_t)i].curve;
        AnimationCurve::Cache cache;
        curve.CalculateCacheData(cache, 1, 2, 0.0f);
        std::copy(cache.coeff, cache.coeff + 4, segments[(size_t)i].coeff);
    }
    const float d = 0.5f;
    for (auto _ : state)
    {
        for (int i = 0; i < kFieldCount; ++i)
        {
            const float* c = segments[(size_t)i].coeff;
            scene.target->values[i] = 1.0f * (((c[0] * d + c[1]) * d + c[2]) * d + c[3]);
        }
        benchmark::DoNotOptimize(scene.target->values[kFieldCount - 1]);
    }
}
BENCHMARK(BM_PlainHermiteLoop_1000Floats);

static void BM_EvaluateClamp_CachedSegment(benchmark::State& state)
{
    AnimationCurve curve;
    AddSegments(curve, 3);
    float t = 1.25f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(curve.EvaluateClamp(t));
    }
}
BENCHMARK(BM_EvaluateClamp_CachedSegment);

static void BM_BarePolynomial(benchmark::State& state)
{
    AnimationCurve curve;
    AddSegments(curve, 3);
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, 1, 2, 0.0f);
    float t = 1.25f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t);
        const float d = t - cache.time;
        benchmark::DoNotOptimize(((cache.coeff[0] * d + cache.coeff[1]) * d + cache.coeff[2]) * d + cache.coeff[3]);
    }
}
BENCHMARK(BM_BarePolynomial);
