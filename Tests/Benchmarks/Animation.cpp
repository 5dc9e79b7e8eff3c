// Sampling cost of the animation system beside plain loops doing the same arithmetic: the cached
// segment of AnimationCurve::EvaluateClamp against the bare polynomial (goal: at most 1.2x), and
// Animation::Sample of 1,000 float curves bound to one component against a loop that evaluates
// the same Hermite segments, scales them by the same weight and writes the same floats (goal: at
// most 1.5x). The sampling pair runs twice: curve i bound to field i (neighbouring targets), and
// curve i bound to a field far from curve i-1's (scattered targets).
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

// The field curve i animates: in order, or stepping 7 fields at a time (7 and 1000 share no
// factor, so every field is still animated once).
int FieldOfCurve(int curve, bool scattered)
{
    return scattered ? (curve * 7) % kFieldCount : curve;
}

struct Scene
{
    Quarn::GameObject* go = nullptr;
    ManyFloats* target = nullptr;
    Animation* animation = nullptr;
    AnimationClip* clip = nullptr;

    explicit Scene(bool scattered)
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
            record.attribute = FieldNames()[(size_t)FieldOfCurve(i, scattered)];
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

// Argument 0: curve i animates field i; 1: scattered fields.
static void BM_AnimationSample_1000FloatCurves(benchmark::State& state)
{
    Scene scene(state.range(0) != 0);
    for (auto _ : state)
    {
        scene.animation->Sample();
        benchmark::DoNotOptimize(scene.target->values[kFieldCount - 1]);
    }
}
BENCHMARK(BM_AnimationSample_1000FloatCurves)->Arg(0)->Arg(1);

// The same segments evaluated by hand, scaled by the state's weight and written to the same
// floats in the same order: straight into the array in order, through an index table scattered.
static void BM_PlainHermiteLoop_1000Floats(benchmark::State& state)
{
    const bool scattered = state.range(0) != 0;
    Scene scene(scattered);
    struct Segment
    {
        float start;
        float coeff[4];
    };
    std::vector<Segment> segments((size_t)kFieldCount);
    std::vector<int> fields((size_t)kFieldCount);
    for (int i = 0; i < kFieldCount; ++i)
    {
        const AnimationCurve& curve = scene.clip->GetFloatCurves()[(size_t)i].curve;
        AnimationCurve::Cache cache;
        curve.CalculateCacheData(cache, 1, 2, 0.0f);
        segments[(size_t)i].start = cache.time;
        std::copy(cache.coeff, cache.coeff + 4, segments[(size_t)i].coeff);
        fields[(size_t)i] = FieldOfCurve(i, scattered);
    }
    const AnimationState& animationState = *scene.animation->GetAnimationStates()[0];
    float t = animationState.GetWrappedTime();
    float weight = animationState.GetWeight();
    float* values = scene.target->values;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(weight);
        for (int i = 0; i < kFieldCount; ++i)
        {
            const Segment& segment = segments[(size_t)i];
            const float d = t - segment.start;
            const float* c = segment.coeff;
            const float value = (((c[0] * d + c[1]) * d + c[2]) * d + c[3]) * weight;
            if (scattered)
                values[fields[(size_t)i]] = value;
            else
                values[i] = value;
        }
        benchmark::DoNotOptimize(values[kFieldCount - 1]);
    }
}
BENCHMARK(BM_PlainHermiteLoop_1000Floats)->Arg(0)->Arg(1);

// Times inside the segment (1, 2), read from memory by both loops alike.
const std::vector<float>& SegmentTimes()
{
    static const std::vector<float> times = [] {
        std::vector<float> all;
        for (int i = 0; i < 64; ++i)
            all.push_back(1.0f + (float)i / 64.0f);
        return all;
    }();
    return times;
}

static void BM_EvaluateClamp_CachedSegment(benchmark::State& state)
{
    AnimationCurve curve;
    AddSegments(curve, 3);
    const std::vector<float>& times = SegmentTimes();
    curve.EvaluateClamp(times[0]);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.EvaluateClamp(times[i]));
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_EvaluateClamp_CachedSegment);

static void BM_BarePolynomial(benchmark::State& state)
{
    AnimationCurve curve;
    AddSegments(curve, 3);
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, 1, 2, 0.0f);
    const std::vector<float>& times = SegmentTimes();
    size_t i = 0;
    for (auto _ : state)
    {
        const float d = times[i] - cache.time;
        benchmark::DoNotOptimize(((cache.coeff[0] * d + cache.coeff[1]) * d + cache.coeff[2]) * d + cache.coeff[3]);
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_BarePolynomial);
