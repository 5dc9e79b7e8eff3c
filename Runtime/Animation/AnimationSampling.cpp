// Sampling of the Animation component: blending the playing states into the bound targets.
#include <algorithm>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/AnimationBlend.h"
#include "Runtime/Shaders/Material.h"

namespace
{
bool CountsForCurveBlending(const AnimationState& state, int curveIndex)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > 0.0001f && state.GetCurves() != nullptr &&
           state.GetCurves()[curveIndex] != nullptr && state.GetBlendMode() == AnimationState::kBlend;
}

// Float and bool targets get their owner's after-load call once per run of curves on one object.
class AfterLoadCalls
{
public:
    void Wrote(Object* target)
    {
        if (m_Pending && m_Pending != target)
            m_Pending->AwakeAfterLoad(0);
        m_Pending = target;
    }
    ~AfterLoadCalls()
    {
        if (m_Pending)
            m_Pending->AwakeAfterLoad(0);
    }

private:
    Object* m_Pending = nullptr;
};

// One target: a weighted sum of the contributing states' values, written by target type.
class TargetBlend
{
public:
    explicit TargetBlend(const BoundCurve& bound) : m_Bound(bound), m_Code(TargetTypeCode(bound.targetType)) {}

    void Add(AnimationState::CurvePointer curve, float time, float weight)
    {
        m_Any = true;
        switch (m_Code)
        {
        case kBindTransformRotation:
        {
            Quaternionf q = static_cast<AnimationCurveQuat*>(curve)->EvaluateClamp(time);
            if (Dot(q, m_Rotation) < 0.0f)
                q = -q;
            m_Rotation += q * weight;
            break;
        }
        case kBindTransformPosition:
        case kBindTransformScale:
            m_Vector += static_cast<AnimationCurveVec3*>(curve)->EvaluateClamp(time) * weight;
            break;
        default:
            m_Float += static_cast<AnimationCurve*>(curve)->EvaluateClamp(time) * weight;
            break;
        }
    }

    void Write(const Animation::MaterialBindings& materials, AfterLoadCalls& afterLoad) const
    {
        if (!m_Any)
            return;
        switch (m_Code)
        {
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
        case kBindFloatToBool:
            *static_cast<UInt8*>(m_Bound.target) = (m_Float > 0.001f || m_Float < -0.001f) ? 1 : 0;
            afterLoad.Wrote(m_Bound.targetObject);
            break;
        case kBindMaterialFloat:
        case kBindMaterialColor:
        case kBindMaterialTextureRotation:
        case kBindMaterialTextureScaleOffset:
        {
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
    const BoundCurve& m_Bound;
    int m_Code;
    bool m_Any = false;
    Quaternionf m_Rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f m_Vector = Vector3f::zero;
    float m_Float = 0.0f;
};
} // namespace

void Animation::CalculateBlendWeights(AnimationState* const* states, int count, float* outWeights, uint32_t stateMask)
{
    CalculateLayeredBlendWeights(
        count, [&](int j) { return states[j]->GetLayer(); }, [&](int j) { return states[j]->GetWeight(); },
        [&](int j) { return BlendMaskBit(stateMask, j); }, outWeights);
}

void Animation::CalculateCurveBlendWeights(AnimationState* const* states, int count, int curveIndex, float* outWeights)
{
    CalculateLayeredBlendWeights(
        count, [&](int j) { return states[j]->GetLayer(); }, [&](int j) { return states[j]->GetWeight(); },
        [&](int j) { return CountsForCurveBlending(*states[j], curveIndex); }, outWeights);
}

void Animation::SortStates()
{
    std::stable_sort(m_AnimationStates.begin(), m_AnimationStates.end(), [](AnimationState* a, AnimationState* b) {
        return BlendStateComesFirst(a->GetLayer(), a->GetName().c_str(), b->GetLayer(), b->GetName().c_str());
    });
}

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
    return true;
}

void Animation::SampleBlended()
{
    float weights[kMaxActiveStates];
    uint32_t lastMask = m_BoundCurves.front().stateMask;
    CalculateBlendWeights(m_ActiveStates, m_ActiveStateCount, weights, lastMask);
    AfterLoadCalls afterLoad;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        BoundCurve& bound = m_BoundCurves[k];
        if (bound.stateMask != lastMask)
        {
            lastMask = bound.stateMask;
            CalculateBlendWeights(m_ActiveStates, m_ActiveStateCount, weights, lastMask);
        }
        if (bound.stateMask == 0)
            continue;
        // The common case, one state animating a float: no blending to set up.
        if ((bound.stateMask & (bound.stateMask - 1)) == 0 && TargetTypeCode(bound.targetType) == kBindFloat)
        {
            const int l = __builtin_ctz(bound.stateMask);
            const AnimationState& state = *m_ActiveStates[l];
            const void* curvePointer = state.GetCurves()[k];
            const float t = state.GetWrappedTime();
            float value;
            if (bound.segmentCurve == curvePointer && t >= bound.segmentStart && t < bound.segmentEnd)
            {
                const float d = t - bound.segmentStart;
                const float* c = bound.segmentCoeff;
                value = ((c[0] * d + c[1]) * d + c[2]) * d + c[3];
            }
            else
            {
                const AnimationCurve& curve = *static_cast<const AnimationCurve*>(curvePointer);
                value = curve.EvaluateClamp(t);
                const AnimationCurve::Cache& segment = curve.GetClampCache();
                bound.segmentCurve = curvePointer;
                bound.segmentStart = segment.time;
                bound.segmentEnd = segment.timeEnd;
                std::copy(segment.coeff, segment.coeff + 4, bound.segmentCoeff);
            }
            *static_cast<float*>(bound.target) = value * weights[l];
            afterLoad.Wrote(bound.targetObject);
            continue;
        }
        TargetBlend blend(bound);
        for (int l = 0; l < m_ActiveStateCount; ++l)
            if (bound.stateMask & (1u << l))
                blend.Add(m_ActiveStates[l]->GetCurves()[k], m_ActiveStates[l]->GetWrappedTime(), weights[l]);
        blend.Write(m_MaterialBindings, afterLoad);
    }
}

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

void Animation::SendTransformChanged()
{
    const int flags = m_TransformChangedMask | (m_AnimatePhysics ? 0x10 : 0);
    for (Transform* transform : m_AnimatedTransforms)
        transform->MarkChanged(flags);
}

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
