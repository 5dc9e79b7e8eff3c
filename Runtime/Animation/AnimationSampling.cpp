// Sampling of the Animation component: blending the playing states into the bound targets.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/AnimationBlend.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// A state takes part in blending curve curveIndex only if it has a clip, is enabled, weighs more
// than 0.0001, has a curve array with an entry at that index and uses kBlend; additive states are
// left to SampleAdditive.
bool CountsForCurveBlending(const AnimationState& state, int curveIndex)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > 0.0001f && state.GetCurves() != nullptr &&
           state.GetCurves()[curveIndex] != nullptr && state.GetBlendMode() == AnimationState::kBlend;
}

// Float and bool targets get their owner's after-load call once per run of curves on one object.
class AfterLoadCalls
{
public:
    // Calls the after-load hook of the previously pending object as soon as a different object is
    // written, so consecutive writes to one object cost one call. Writes to A, A, B, A give three
    // calls: A when B arrives, B when A returns, and A again from the destructor.
    void Wrote(Object* target)
    {
        if (m_Pending && m_Pending != target)
            m_Pending->AwakeAfterLoad(0);
        m_Pending = target;
    }
    // Flushes the last pending object when the sampling pass that owns this goes out of scope.
    ~AfterLoadCalls()
    {
        if (m_Pending)
            m_Pending->AwakeAfterLoad(0);
    }

private:
    // The object written most recently whose after-load call is still owed; null before the first
    // write.
    Object* m_Pending = nullptr;
};

// One target: a weighted sum of the contributing states' values, written by target type.
class TargetBlend
{
public:
    explicit TargetBlend(const BoundCurve& bound) : m_Bound(bound), m_Code(TargetTypeCode(bound.targetType)) {}

    // Accumulates the curve value times weight; the curve is cast by the target's type code, so
    // the curve at this index must be of the matching kind.
    void Add(AnimationState::CurvePointer curve, float time, float weight)
    {
        m_Any = true;
        switch (m_Code)
        {
        case kBindTransformRotation:
        {
            Quaternionf q = static_cast<AnimationCurveQuat*>(curve)->EvaluateClamp(time);
            // q and -q are the same rotation: flipping q into the hemisphere of the running sum
            // keeps equal rotations from cancelling, e.g. a sum of (0,0,0,0.5) plus a weighted
            // (0,0,0,-0.5) would reach zero without the flip. The first add meets a zero sum, dot
            // 0, and is kept as is.
            if (Dot(q, m_Rotation) < 0.0f)
                q = -q;
            m_Rotation += q * weight;
            break;
        }
        case kBindTransformPosition:
        case kBindTransformScale:
            m_Vector += static_cast<AnimationCurveVec3*>(curve)->EvaluateClamp(time) * weight;
            break;
        // Every other code, bool and material targets included, sums as a plain float.
        default:
            m_Float += static_cast<AnimationCurve*>(curve)->EvaluateClamp(time) * weight;
            break;
        }
    }

    // Writes nothing when no state contributed, so the target keeps its previous value.
    void Write(const Animation::MaterialBindings& materials, AfterLoadCalls& afterLoad) const
    {
        if (!m_Any)
            return;
        switch (m_Code)
        {
        // Only rotation is normalized, so its weights need not sum to one; position and scale take
        // the raw weighted sum.
        case kBindTransformRotation:
            *static_cast<Quaternionf*>(m_Bound.target) = NormalizeQuaternionSafe(m_Rotation);
            break;
        case kBindTransformPosition:
            *static_cast<Vector3f*>(m_Bound.target) = m_Vector;
            break;
        case kBindTransformScale:
            *static_cast<Vector3f*>(m_Bound.target) = m_Vector;
            static_cast<Transform*>(m_Bound.targetObject)->UpdateScaleKind();
            break;
        case kBindFloat:
            *static_cast<float*>(m_Bound.target) = m_Float;
            afterLoad.Wrote(m_Bound.targetObject);
            break;
        // Any sum outside plus or minus 0.001 counts as true: 0.0005 writes 0, -0.002 writes 1.
        case kBindFloatToBool:
            *static_cast<UInt8*>(m_Bound.target) = (m_Float > 0.001f || m_Float < -0.001f) ? 1 : 0;
            afterLoad.Wrote(m_Bound.targetObject);
            break;
        case kBindMaterialFloat:
        case kBindMaterialColor:
        case kBindMaterialTextureRotation:
        case kBindMaterialTextureScaleOffset:
        {
            // For material codes, target holds an index into materials, not an address; an index
            // out of range or a binding with no material skips the write.
            const size_t index = (size_t)(intptr_t)m_Bound.target;
            if (index < materials.size())
                if (Material* material = GetBoundMaterial(materials[index].first, materials[index].second))
                    WriteMaterialBinding(*material, m_Bound, m_Float);
            break;
        }
        default:
            break;
        }
    }

private:
    // Referenced, not copied: the bound curve must outlive the blend.
    const BoundCurve& m_Bound;
    int m_Code;
    // Set by the first Add; tells Write whether anything contributed.
    bool m_Any = false;
    // Accumulators start at zero, so the sums hold only weighted curve values.
    Quaternionf m_Rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f m_Vector = Vector3f::zero;
    float m_Float = 0.0f;
};
} // namespace

// Layered weights over the active states, where state j takes part when bit j of stateMask is set;
// bit positions follow the order of m_ActiveStates.
void Animation::CalculateBlendWeights(AnimationState* const* states, int count, float* outWeights, uint32_t stateMask)
{
    CalculateLayeredBlendWeights(
        count, [&](int j) { return states[j]->GetLayer(); }, [&](int j) { return states[j]->GetWeight(); },
        [&](int j) { return BlendMaskBit(stateMask, j); }, outWeights);
}

// The same layered weights for the full state list, with membership decided per curve by
// CountsForCurveBlending.
void Animation::CalculateCurveBlendWeights(AnimationState* const* states, int count, int curveIndex, float* outWeights)
{
    CalculateLayeredBlendWeights(
        count, [&](int j) { return states[j]->GetLayer(); }, [&](int j) { return states[j]->GetWeight(); },
        [&](int j) { return CountsForCurveBlending(*states[j], curveIndex); }, outWeights);
}

// Stable, so states equal under BlendStateComesFirst keep their current order; the resulting order
// fixes the bit positions that UpdateActiveStates assigns.
void Animation::SortStates()
{
    std::stable_sort(m_AnimationStates.begin(), m_AnimationStates.end(), [](AnimationState* a, AnimationState* b) {
        return BlendStateComesFirst(a->GetLayer(), a->GetName().c_str(), b->GetLayer(), b->GetName().c_str());
    });
}

// Gathers the playing blend states in sorted order. It returns false, leaving the cached list
// untouched, when more than kMaxActiveStates qualify, and Sample then takes the slow path. An
// unchanged list returns true at once. Otherwise each bound curve gets a mask with bit l set when
// active state l has a curve for it, and the sample plan is rebuilt from those masks.
bool Animation::UpdateActiveStates()
{
    AnimationState* taken[kMaxActiveStates];
    int count = 0;
    for (AnimationState* state : m_AnimationStates)
    {
        if (state->GetClip() == nullptr || !state->IsEnabled() || !(state->GetWeight() > 0.0001f) ||
            state->GetBlendMode() != AnimationState::kBlend)
            continue;
        if (count == kMaxActiveStates)
            return false;
        taken[count++] = state;
    }
    if (count == m_ActiveStateCount && std::equal(taken, taken + count, m_ActiveStates))
        return true;
    std::copy(taken, taken + count, m_ActiveStates);
    m_ActiveStateCount = count;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        uint32_t mask = 0;
        for (int l = 0; l < count; ++l)
            if (taken[l]->GetCurves() && taken[l]->GetCurves()[k])
                mask |= 1u << l;
        m_BoundCurves[k].stateMask = mask;
    }
    BuildSamplePlan();
    return true;
}

// Copies a cached segment's range and four cubic coefficients into one lane's column of the block.
void Animation::KeepSegment(SingleStateFloatBlock& block, int lane, const AnimationCurve::Cache& segment)
{
    block.segmentStart[lane] = segment.time;
    block.segmentEnd[lane] = segment.timeEnd;
    for (int c = 0; c < 4; ++c)
        block.coeff[c][lane] = segment.coeff[c];
}

// Splits the bound curves, in index order, into sample runs. A float curve animated by exactly one
// active state goes into four-lane blocks; consecutive such curves of the same state and target
// object share a run, which grows by a block when the current one fills. All other curves form
// general runs (state -1) over consecutive curve indices. Example: floats 0 and 1 of state 2 on
// object A fill lanes 0 and 1 of one block; position curve 2 opens a general run; float 3 of state
// 2 on A then opens a new block and run, since the last run is general.
void Animation::BuildSamplePlan()
{
    typedef SingleStateFloatBlock Block;
    m_SampleRuns.clear();
    m_SingleStateFloats.clear();
    m_SingleStateFloatCurves.clear();
    m_SingleStateFloatStates = 0;
    int usedLanes = 0;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        const BoundCurve& bound = m_BoundCurves[k];
        const uint32_t mask = bound.stateMask;
        // No active state animates this curve: it is left out of every run and its target keeps
        // its value.
        if (mask == 0)
            continue;
        // A power-of-two mask means one state: 0b0100 & 0b0011 is 0, so only state 2 animates it.
        if ((mask & (mask - 1)) == 0 && TargetTypeCode(bound.targetType) == kBindFloat)
        {
            const int l = __builtin_ctz(mask);
            const bool sameRun = !m_SampleRuns.empty() && m_SampleRuns.back().state == l &&
                                 m_SampleRuns.back().targetObject == bound.targetObject;
            if (!sameRun || usedLanes == Block::kLanes)
            {
                Block empty;
                for (int lane = 0; lane < Block::kLanes; ++lane)
                {
                    // Unused lanes get an empty segment starting at infinity and a null target, so
                    // a partly filled block always fails the vector range test and its empty lanes
                    // are skipped.
                    empty.segmentStart[lane] = kInfinity;
                    empty.segmentEnd[lane] = 0.0f;
                    for (float* c : empty.coeff)
                        c[lane] = 0.0f;
                    empty.target[lane] = nullptr;
                }
                m_SingleStateFloats.push_back(empty);
                // One curve-index slot per lane, parallel to m_SingleStateFloats, so block b lane
                // i sits at b * kLanes + i.
                m_SingleStateFloatCurves.insert(m_SingleStateFloatCurves.end(), Block::kLanes, 0);
                const uint32_t index = (uint32_t)m_SingleStateFloats.size() - 1;
                // A new run starts contiguous, with this curve's target as the base address that
                // later lanes are checked against.
                if (!sameRun)
                    m_SampleRuns.push_back({index, index, l, true, bound.targetObject, static_cast<float*>(bound.target)});
                m_SampleRuns.back().end = index + 1;
                usedLanes = 0;
            }
            // Start from the segment the curve itself used last (a curve never evaluated holds
            // an empty one), so a change of playing states costs no extra segment searches.
            const AnimationCurve& curve = *static_cast<const AnimationCurve*>(m_ActiveStates[l]->GetCurves()[k]);
            const AnimationCurve::Cache& segment = curve.GetClampCache();
            Block& block = m_SingleStateFloats.back();
            const int lane = usedLanes++;
            SampleRun& run = m_SampleRuns.back();
            // Offset of this lane from the run's first target. For a run from block 5, with block
            // 6 just added and lane 1, the position is (7 - 1 - 5) * 4 + 1 = 5, so the target must
            // sit 5 floats after firstTarget or the run falls back to per-lane stores.
            const size_t position = (size_t)(run.end - 1 - run.begin) * Block::kLanes + (size_t)lane;
            if (reinterpret_cast<uintptr_t>(bound.target) !=
                reinterpret_cast<uintptr_t>(run.firstTarget) + position * sizeof(float))
                run.contiguous = false;
            block.target[lane] = static_cast<float*>(bound.target);
            KeepSegment(block, lane, segment);
            m_SingleStateFloatCurves[(m_SingleStateFloats.size() - 1) * Block::kLanes + (size_t)lane] = (uint32_t)k;
            // Records that state l needs its lone blend weight computed in SampleBlended.
            m_SingleStateFloatStates |= mask;
            continue;
        }
        // A general curve extends the last run only if that run is general and ends right at k; a
        // gap left by skipped curves, or a single-state run in between, starts a new one.
        if (m_SampleRuns.empty() || m_SampleRuns.back().state >= 0 || m_SampleRuns.back().end != (uint32_t)k)
            m_SampleRuns.push_back({(uint32_t)k, (uint32_t)k, -1, false, nullptr, nullptr});
        m_SampleRuns.back().end = (uint32_t)k + 1;
    }
}

// Out of the sampling loop: a time outside the lane's segment evaluates the curve itself, whose
// cache then holds the segment to keep.
__attribute__((noinline)) float Animation::RefillSegment(uint32_t blockIndex, int lane, const AnimationState& state,
                                                         float time)
{
    SingleStateFloatBlock& block = m_SingleStateFloats[blockIndex];
    const uint32_t k = m_SingleStateFloatCurves[(size_t)blockIndex * SingleStateFloatBlock::kLanes + (size_t)lane];
    const AnimationCurve& curve = *static_cast<const AnimationCurve*>(state.GetCurves()[k]);
    const float value = curve.EvaluateClamp(time);
    const AnimationCurve::Cache& segment = curve.GetClampCache();
    KeepSegment(block, lane, segment);
    // The unweighted value; the caller applies the weight.
    return value;
}

namespace
{
// Four-lane vectors of the compiler's vector extension; a lane comparison yields 0 or -1 per lane
// in an Int4.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// memcpy loads four floats without requiring 16-byte alignment of the source.
Float4 LoadFloat4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Whether every lane of a comparison result is set.
inline bool AllLanes(Int4 mask)
{
#if defined(__SSE__)
    // movmskps packs the four sign bits; 0xF means all four lanes are -1.
    return __builtin_ia32_movmskps((Float4)mask) == 0xF;
#else
    // Lanes are 0 or -1, so the AND is nonzero only when all four are -1.
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

// Lane by lane the same operations, in the same order, as the scalar segment evaluation: the
// results are bit-identical (the build never contracts multiply and add).
Float4 EvaluateSegments(const float (&coeff)[4][4], Float4 d)
{
    // Horner form of the cubic in d, the time since the segment's start.
    return ((LoadFloat4(coeff[0]) * d + LoadFloat4(coeff[1])) * d + LoadFloat4(coeff[2])) * d + LoadFloat4(coeff[3]);
}
} // namespace

// Writes weight times each lane's curve value straight to its target: these targets have one
// animating state, so there is nothing to blend. kContiguous chooses one 16-byte store per block
// over four separate stores.
template<bool kContiguous>
void Animation::SampleSingleStateFloats(const SampleRun& run, float time, float weight)
{
    typedef SingleStateFloatBlock Block;
    const AnimationState& state = *m_ActiveStates[run.state];
    const Float4 t = {time, time, time, time};
    const Float4 w = {weight, weight, weight, weight};
    Block* const blocks = m_SingleStateFloats.data();
    const uint32_t end = run.end;
    for (uint32_t b = run.begin; b < end; ++b)
    {
        const Block& block = blocks[b];
        const Float4 start = LoadFloat4(block.segmentStart);
        // All four lanes take the vector path only if time lies in [start, end) of each lane's
        // kept segment.
        if (AllLanes((t >= start) & (t < LoadFloat4(block.segmentEnd))))
        {
            const Float4 value = EvaluateSegments(block.coeff, t - start) * w;
            if constexpr (kContiguous)
                std::memcpy(run.firstTarget + (size_t)(b - run.begin) * Block::kLanes, &value, sizeof(value));
            else
            {
                *block.target[0] = value[0];
                *block.target[1] = value[1];
                *block.target[2] = value[2];
                *block.target[3] = value[3];
            }
            continue;
        }
        // A lane left its segment, or the run's last block is not full.
        for (int lane = 0; lane < Block::kLanes; ++lane)
        {
            float* target = block.target[lane];
            if (target == nullptr)
                continue;
            float value;
            // Lanes still inside their segment evaluate in place; the others re-evaluate the curve
            // and keep its new segment for later frames.
            if (time >= block.segmentStart[lane] && time < block.segmentEnd[lane])
            {
                const float d = time - block.segmentStart[lane];
                value = ((block.coeff[0][lane] * d + block.coeff[1][lane]) * d + block.coeff[2][lane]) * d +
                        block.coeff[3][lane];
            }
            else
                value = RefillSegment(b, lane, state, time);
            *target = value * weight;
        }
    }
}

// Runs the sample plan: wrapped times are read once per state, single-state runs write their
// floats directly, and general runs blend each curve over the states in its mask.
void Animation::SampleBlended()
{
    float stateTime[kMaxActiveStates];
    for (int l = 0; l < m_ActiveStateCount; ++l)
        stateTime[l] = m_ActiveStates[l]->GetWrappedTime();
    // A target only state l animates gets the weight of state l blended alone: once per state.
    float weights[kMaxActiveStates];
    float singleStateWeight[kMaxActiveStates];
    // Walks the set bits lowest first: 0b1010 gives l = 1, then 0b1000 gives l = 3.
    for (uint32_t states = m_SingleStateFloatStates; states != 0; states &= states - 1)
    {
        const int l = __builtin_ctz(states);
        // The weight state l gets as the only member, which is what a target animated only by l
        // receives.
        CalculateBlendWeights(m_ActiveStates, m_ActiveStateCount, weights, 1u << l);
        singleStateWeight[l] = weights[l];
    }

    bool weightsValid = false;
    uint32_t weightsMask = 0;
    AfterLoadCalls afterLoad;
    for (const SampleRun& run : m_SampleRuns)
    {
        if (run.state >= 0)
        {
            if (run.contiguous)
                SampleSingleStateFloats<true>(run, stateTime[run.state], singleStateWeight[run.state]);
            else
                SampleSingleStateFloats<false>(run, stateTime[run.state], singleStateWeight[run.state]);
            // BuildSamplePlan splits single-state runs by target object, so one after-load notice
            // covers the whole run.
            afterLoad.Wrote(run.targetObject);
            continue;
        }
        for (uint32_t k = run.begin; k < run.end; ++k)
        {
            const BoundCurve& bound = m_BoundCurves[k];
            // Weights are recomputed only when the mask differs from the previous curve's: masks
            // 0b011, 0b011, 0b101 cost two computations.
            if (!weightsValid || bound.stateMask != weightsMask)
            {
                weightsMask = bound.stateMask;
                weightsValid = true;
                CalculateBlendWeights(m_ActiveStates, m_ActiveStateCount, weights, weightsMask);
            }
            TargetBlend blend(bound);
            for (int l = 0; l < m_ActiveStateCount; ++l)
                if (bound.stateMask & (1u << l))
                    blend.Add(m_ActiveStates[l]->GetCurves()[k], stateTime[l], weights[l]);
            blend.Write(m_MaterialBindings, afterLoad);
        }
    }
}

// Taken when more states play than the active array holds: weights are computed per curve over
// every state, with no cached plan, and states at or below 0.0001 are skipped.
void Animation::SampleBlendedSlow()
{
    const int count = (int)m_AnimationStates.size();
    BlendDetail::Scratch<float> weights(count);
    AfterLoadCalls afterLoad;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        CalculateCurveBlendWeights(m_AnimationStates.data(), count, (int)k, &weights[0]);
        TargetBlend blend(m_BoundCurves[k]);
        for (int j = 0; j < count; ++j)
            if (weights[j] > 0.0001f)
                blend.Add(m_AnimationStates[(size_t)j]->GetCurves()[k], m_AnimationStates[(size_t)j]->GetWrappedTime(),
                          weights[j]);
        blend.Write(m_MaterialBindings, afterLoad);
    }
}

// Applied after the blended pass, on top of the values it wrote. Each additive state adds its
// curve's change from key 0, scaled by its weight clamped to [0, 1]; float and material targets
// are not touched. Position example: key 0 at (0,1,0), current value (0,3,0) and weight 0.5 add
// (0,1,0).
void Animation::SampleAdditive()
{
    const int count = (int)m_AnimationStates.size();
    BlendDetail::Scratch<AnimationState*> additive(count);
    int additiveCount = 0;
    for (AnimationState* state : m_AnimationStates)
        if (state->GetBlendMode() == AnimationState::kAdditive && state->GetClip() && state->IsEnabled() &&
            state->GetWeight() > 0.0001f && state->GetCurves())
            additive[additiveCount++] = state;
    if (additiveCount == 0)
        return;

    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        const BoundCurve& bound = m_BoundCurves[k];
        const int code = TargetTypeCode(bound.targetType);
        if (code == kBindTransformRotation)
        {
            Quaternionf value = *static_cast<Quaternionf*>(bound.target);
            bool any = false;
            for (int i = 0; i < additiveCount; ++i)
            {
                AnimationCurveQuat* curve = static_cast<AnimationCurveQuat*>(additive[i]->GetCurves()[k]);
                if (curve == nullptr)
                    continue;
                any = true;
                const float w = std::clamp(additive[i]->GetWeight(), 0.0f, 1.0f);
                const Quaternionf q = curve->EvaluateClamp(additive[i]->GetWrappedTime());
                const Quaternionf d = Conjugate(curve->GetKey(0).value) * q;
                // The delta rotation, interpolated from identity by w, is multiplied on the right
                // of the accumulated value, one state after another.
                value = value * LerpQuaternion(Quaternionf::identity(), d, w);
            }
            if (any)
                *static_cast<Quaternionf*>(bound.target) = NormalizeQuaternionSafe(value);
        }
        else if (code == kBindTransformPosition || code == kBindTransformScale)
        {
            Vector3f value = *static_cast<Vector3f*>(bound.target);
            bool any = false;
            for (int i = 0; i < additiveCount; ++i)
            {
                AnimationCurveVec3* curve = static_cast<AnimationCurveVec3*>(additive[i]->GetCurves()[k]);
                if (curve == nullptr)
                    continue;
                any = true;
                const float w = std::clamp(additive[i]->GetWeight(), 0.0f, 1.0f);
                value += (curve->EvaluateClamp(additive[i]->GetWrappedTime()) - curve->GetKey(0).value) * w;
            }
            if (any)
            {
                *static_cast<Vector3f*>(bound.target) = value;
                if (code == kBindTransformScale)
                    static_cast<Transform*>(bound.targetObject)->UpdateScaleKind();
            }
        }
    }
}

// Every animated transform gets the same flags: the stored change mask, plus one extra bit when
// the component animates physics.
void Animation::SendTransformChanged()
{
    const int flags = m_TransformChangedMask | (m_AnimatePhysics ? 0x10 : 0);
    for (Transform* transform : m_AnimatedTransforms)
        transform->MarkChanged(flags);
}

// Rebinds and resorts first, because both change what the sample plan refers to. Zeroing the
// active count after a resort makes UpdateActiveStates see a change whenever any state plays, so
// masks are rebuilt with bit positions in the new order. With no playing blend states nothing is
// blended, but additive states and transform notices still run.
void Animation::Sample()
{
    if (m_DirtyMask & kRebindDirtyMask)
        RebuildBoundCurves();
    if (m_DirtyMask & kLayersDirtyMask)
    {
        SortStates();
        m_DirtyMask &= ~kLayersDirtyMask;
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    if (UpdateActiveStates())
    {
        if (m_ActiveStateCount > 0)
            SampleBlended();
    }
    else
        SampleBlendedSlow();
    SampleAdditive();
    SendTransformChanged();
}
