/*
 * Converts a rotation curve to its packed record and back. Encode stores each key's time as a step
 * in hundredths of a second from the previous key, its rotation, and its in- and out-slopes, and
 * drops the out-slopes when every one equals its in-slope. Decode checks that the three vectors'
 * counts agree before unpacking them and rebuilds the times by summing the steps. If a count
 * disagrees or a vector fails to decode, it logs an error and leaves the target without keys. Wrap
 * codes and path pass through unchanged.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kClipLogSource = "Runtime/Animation/AnimationClip";
}

namespace
{
// Hundredths of a second since the origin, truncated. Times too far out for 32 bits (or not a
// number) saturate instead of converting out of range.
UInt32 HundredthsOf(float time, float origin)
{
    // For example, time 1.234 with origin 0 gives 123.4, which is truncated to 123.
    const float c = (time - origin) * 100.0f;
    // The negated test sends both negative differences and NaN to 0.
    if (!(c > 0.0f))
        return 0;
    if (c >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return (UInt32)c;
}
} // namespace

void CompressedAnimationCurve::EncodeKeyTimes(const QuaternionCurve& source)
{
    const AnimationCurveQuat& curve = source.curve;
    const int n = curve.GetKeyCount();
    // The origin is the lowest key time but never above zero, so curves whose keys all lie at or
    // after zero are measured from zero.
    float origin = 0.0f;
    for (int i = 0; i < n; ++i)
        if (origin > curve.GetKey(i).time)
            origin = curve.GetKey(i).time;
    std::vector<UInt32> steps((size_t)n);
    UInt32 previous = 0;
    for (int i = 0; i < n; ++i)
    {
        const UInt32 c = HundredthsOf(curve.GetKey(i).time, origin);
        // Steps are unsigned differences. Keys at 0.5, 1.0 and 1.25 give 50, 50 and 25. A key
        // earlier than the one before it wraps around, and Decode's running sum wraps back to the
        // same count.
        steps[(size_t)i] = c - previous;
        previous = c;
    }
    m_Times.Encode(steps.data(), steps.size());
}

void CompressedAnimationCurve::Encode(const QuaternionCurve& source)
{
    const AnimationCurveQuat& curve = source.curve;
    const size_t n = (size_t)curve.GetKeyCount();
    EncodeKeyTimes(source);

    std::vector<Quaternionf> values(n);
    // All in-slopes come first at 4 floats per key, then all out-slopes from index 4n. With two
    // keys the out-slopes start at index 8.
    std::vector<float> slopes(8 * n);
    bool outEqualsIn = true;
    for (size_t i = 0; i < n; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey((int)i);
        values[i] = key.value;
        for (int c = 0; c < 4; ++c)
        {
            slopes[4 * i + c] = key.inSlope[c];
            slopes[4 * n + 4 * i + c] = key.outSlope[c];
            if (!(key.inSlope[c] == key.outSlope[c]))
                outEqualsIn = false;
        }
    }
    m_Values.Encode(values.data(), n);
    // When every out-slope matches its in-slope, only the first half is written. Either way each
    // value takes 6 bits.
    m_Slopes.Encode(slopes.data(), outEqualsIn ? 4 * n : 8 * n, 6, false);
    m_PreInfinity = curve.GetPreInfinityCurveCode();
    m_PostInfinity = curve.GetPostInfinityCurveCode();
    m_Path = source.path;
}

bool CompressedAnimationCurve::Decode(QuaternionCurve& target) const
{
    target.path = m_Path;
    const uint64_t n = m_Times.m_NumItems;
    const uint64_t slopeCount = m_Slopes.m_NumItems;
    // Keys are sized by the times and filled by the values: both counts must agree, the slopes
    // must be 4 or 8 floats per key, and each vector must hold the data its count claims.
    const bool consistent = m_Values.m_NumItems == n && (slopeCount == 4 * n || slopeCount == 8 * n) &&
                            m_Values.IsWellFormed() && m_Times.IsWellFormed() && m_Slopes.IsWellFormed();
    std::vector<KeyframeTpl<Quaternionf>> keys;
    bool ok = consistent;
    if (ok && n > 0)
    {
        std::vector<UInt32> steps((size_t)n);
        std::vector<Quaternionf> values((size_t)n);
        // The buffer is sized for 8 floats per key and zeroed, so a record holding 4 per key
        // decodes into its first half.
        std::vector<float> slopes((size_t)(8 * n), 0.0f);
        ok = m_Times.Decode(steps.data()) && m_Values.Decode(values.data()) && m_Slopes.Decode(slopes.data());
        if (ok)
        {
            keys.resize((size_t)n);
            // With outBase 0 each out-slope is read from the in-slope at the same index, which
            // undoes the halving done in Encode.
            const size_t outBase = slopeCount == 8 * n ? (size_t)(4 * n) : 0;
            UInt32 sum = 0;
            for (size_t i = 0; i < (size_t)n; ++i)
            {
                sum += steps[i];
                KeyframeTpl<Quaternionf>& key = keys[i];
                // A running sum of 125 becomes a key time of 1.25.
                key.time = (float)((double)sum * 0.01);
                key.value = values[i];
                key.inSlope = Quaternionf(slopes[4 * i], slopes[4 * i + 1], slopes[4 * i + 2], slopes[4 * i + 3]);
                const size_t o = outBase + 4 * i;
                key.outSlope = Quaternionf(slopes[o], slopes[o + 1], slopes[o + 2], slopes[o + 3]);
            }
        }
    }
    if (!ok)
    {
        // Keys filled before a failure are dropped, so the target gets none at all.
        keys.clear();
        LogMessageString("The compressed rotation curve '" + m_Path +
                             "' is malformed (its times, values and slopes disagree); it is loaded without keys.",
                         0, kClipLogSource, 0, kLogModeError);
    }
    // This runs on failure too, replacing whatever keys the target held before.
    target.curve.AssignKeys(keys.data(), keys.data() + keys.size());
    target.curve.SetCurveCodes(m_PreInfinity, m_PostInfinity);
    return ok;
}
