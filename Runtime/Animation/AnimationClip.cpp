/*
 * Implements AnimationClip's lifetime hooks, its time range and its serialization. AwakeAfterLoad
 * clears the cached range and reports the clip, with its user list, to the registered change
 * callback; the destructor reports null instead. GetRange unites the ranges of all four curve
 * kinds with the first and last events, then caches the result until the next load. Rotation
 * curves may be stored compressed. Reading decodes them and keeps the records, and writing reuses
 * any kept record that still decodes to the current curve, encoding the rest.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(AnimationClip)

namespace
{
const char* const kClipLogSource = "Runtime/Animation/AnimationClip";
AnimationClip::ClipChangedCallback gClipChangedCallback = nullptr;

// This sentinel equals an empty curve's range. GetRange replaces an all-empty result with (0, 1),
// so a computed range never equals it.
const std::pair<float, float> kRangeNotComputed(kInfinity, -kInfinity);

template<class Curves>
void UniteRanges(Curves& curves, float& begin, float& end)
{
    for (auto& record : curves)
    {
        // An empty curve yields (infinity, -infinity), which leaves begin and end unchanged.
        const std::pair<float, float> range = record.curve.GetRange();
        begin = std::min(begin, range.first);
        end = std::max(end, range.second);
    }
}
// Whether the record decodes to exactly this curve (keys, wrap codes and path).
bool DecodesTo(const CompressedAnimationCurve& record, const QuaternionCurve& curve)
{
    QuaternionCurve decoded;
    if (!record.Decode(decoded) || decoded.path != curve.path)
        return false;
    const AnimationCurveQuat& a = decoded.curve;
    const AnimationCurveQuat& b = curve.curve;
    // Keys are compared byte for byte, so any change to a key, however small, forces re-encoding.
    return a.GetKeyCount() == b.GetKeyCount() && a.GetPreInfinityCurveCode() == b.GetPreInfinityCurveCode() &&
           a.GetPostInfinityCurveCode() == b.GetPostInfinityCurveCode() &&
           (a.GetKeyCount() == 0 ||
            std::memcmp(a.GetKeys(), b.GetKeys(), sizeof(KeyframeTpl<Quaternionf>) * (size_t)a.GetKeyCount()) == 0);
}
} // namespace

AnimationClip::AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_SampleRate(60.0f), m_Compressed(false), m_WrapMode(0), m_CachedRange(0.0f, 0.0f)
{
}

AnimationClip::~AnimationClip()
{
    // Null tells the users that the clip is going away, before its members are destroyed.
    if (gClipChangedCallback)
        gClipChangedCallback(nullptr, m_Users);
    m_Users.clear();
}

void AnimationClip::SetClipChangedCallback(ClipChangedCallback callback)
{
    gClipChangedCallback = callback;
}

void AnimationClip::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Resets the range so the next GetRange recomputes it from the loaded curves and events.
    m_CachedRange = kRangeNotComputed;
    if (gClipChangedCallback)
        gClipChangedCallback(this, m_Users);
}

std::pair<float, float> AnimationClip::GetRange()
{
    // Until the first AwakeAfterLoad, the constructor's (0, 0) is not the sentinel, so it is
    // returned as the cached range.
    if (m_CachedRange != kRangeNotComputed)
        return m_CachedRange;
    float begin = kInfinity, end = -kInfinity;
    UniteRanges(m_RotationCurves, begin, end);
    UniteRanges(m_PositionCurves, begin, end);
    UniteRanges(m_ScaleCurves, begin, end);
    UniteRanges(m_FloatCurves, begin, end);
    if (!m_Events.empty())
    {
        // The first and last events are taken as the earliest and latest, so events are expected
        // in time order.
        begin = std::min(begin, m_Events.front().time);
        end = std::max(end, m_Events.back().time);
    }
    if (begin == kInfinity && end == -kInfinity)
    {
        begin = 0.0f;
        end = 1.0f;
    }
    m_CachedRange = {begin, end};
    return m_CachedRange;
}

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    std::vector<CompressedAnimationCurve> compressed;
    if constexpr (std::is_base_of_v<BinaryReadTransfer, TransferFunction>)
    {
        if (m_Compressed)
        {
            QuaternionCurves ignored;
            // The plain field is read into a throwaway to keep the stream layout; in a compressed
            // clip, the curves come only from the compressed records.
            transfer.Transfer(ignored, "m_RotationCurves", kHideInEditorMask);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
            m_RotationCurves.clear();
            m_RotationCurves.resize(compressed.size());
            for (size_t i = 0; i < compressed.size(); ++i)
                compressed[i].Decode(m_RotationCurves[i]);
            // Kept so that a later write can emit unchanged records again instead of compressing a
            // second time.
            m_LoadedCompressed = std::move(compressed);
            compressed.clear();
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
    {
        if (m_Compressed)
        {
            QuaternionCurves empty;
            // An empty plain list is still written, so both fields are always present in the
            // stream.
            transfer.Transfer(empty, "m_RotationCurves", kHideInEditorMask);
            compressed.resize(m_RotationCurves.size());
            bool noticed = false;
            for (size_t i = 0; i < m_RotationCurves.size(); ++i)
            {
                if (i < m_LoadedCompressed.size() && DecodesTo(m_LoadedCompressed[i], m_RotationCurves[i]))
                    compressed[i] = m_LoadedCompressed[i];
                else
                    compressed[i].Encode(m_RotationCurves[i]);
                const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
                // The warning is logged at most once per write, for the first curve whose first
                // key is before zero.
                if (!noticed && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
                {
                    noticed = true;
                    LogMessageString(std::string("Animation Clip ") + GetName() +
                                         " contains negative time keys. This may cause your animation to look wrong, as "
                                         "negative time keys are not supported in compressed animation clips!",
                                     0, kClipLogSource, 995, kLogModeLog, GetInstanceID());
                }
            }
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
    {
        // Rotation records hold no references either way.
    }
    else
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
        // Other transfers see the plain curves and an empty compressed list.
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
    }
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Field order and the Align after the one-byte flag define the binary layout, so reading and
    // writing must match step for step.
    transfer.SetVersion(3);
    transfer.Transfer(m_Compressed, "m_Compressed", kNotEditableMask);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    transfer.Transfer(m_SampleRate, "m_SampleRate", 0);
    transfer.Transfer(m_WrapMode, "m_WrapMode", 0);
    transfer.Transfer(m_Bounds, "m_Bounds", 0);
    transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
