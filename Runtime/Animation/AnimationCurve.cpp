/*
 * Implements keyframed curves over float, Vector3f and Quaternionf: wrap-mode conversion, Hermite
 * interpolation, key storage and evaluation. Keys are either borrowed, with m_Keys pointing at
 * outside memory and m_Owned empty, or owned in m_Owned; the editing methods copy borrowed keys
 * through MakeKeysOwned before changing anything. Evaluation finds the segment around a time,
 * turns it into cubic coefficients in a cache, and reuses them while later times fall in the
 * cached interval. Evaluate uses one cache and EvaluateClampSlow uses another. Key edits and
 * wrap-mode changes invalidate both caches.
 */
#include "Runtime/Animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Maps the script's wrap values to curve codes: 2 gives repeat, 4 gives ping-pong, and any other
// value gives clamp.
int WrapModeFromScript(int scriptWrapMode)
{
    if (scriptWrapMode == 2)
        return kCurveWrapRepeat;
    if (scriptWrapMode == 4)
        return kCurveWrapPingPong;
    return kCurveWrapClamp;
}

int WrapModeToScript(int curveWrapMode)
{
    if (curveWrapMode == kCurveWrapRepeat)
        return 2;
    if (curveWrapMode == kCurveWrapPingPong)
        return 4;
    // Every code other than repeat and ping-pong maps back to 8, so a clamp curve never
    // round-trips to a script value other than 8.
    return 8;
}

float RepeatTime(float t, float length)
{
    // A non-positive, NaN or infinite length, or a non-finite time, gives 0 instead of a division
    // by zero or a NaN.
    if (!(length > 0.0f) || !std::isfinite(t) || !std::isfinite(length))
        return 0.0f;
    // Example: t = -0.5 and length 2 give -0.5 - floor(-0.25) * 2 = 1.5. The result falls in [0,
    // length) for negative times as well.
    return t - std::floor(t / length) * length;
}

float PingPongTime(float t, float length)
{
    if (!(length > 0.0f) || !std::isfinite(t) || !std::isfinite(length))
        return 0.0f;
    // A period of twice the length, folded back. With length 2, t = 3 gives RepeatTime 3, so the
    // result is 2 - |3 - 2| = 1; t = 0 gives 0 and t = 2 gives 2.
    return length - std::fabs(RepeatTime(t, length * 2.0f) - length);
}

namespace
{
template<class T>
using Traits = CurveValue::Traits<T>;

// A segment holds its left value when a slope at its joint is exactly +infinity; -infinity does
// not count. Rotations step as a whole, vectors per component.
template<class T>
void StepMask(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, bool* stepped)
{
    const float* out = Traits<T>::Ptr(lhs.outSlope);
    const float* in = Traits<T>::Ptr(rhs.inSlope);
    bool any = false;
    for (int c = 0; c < Traits<T>::kComponents; ++c)
    {
        stepped[c] = out[c] == kInfinity || in[c] == kInfinity;
        any = any || stepped[c];
    }
    // A quaternion is treated as one value, so a step in any component steps all four and the
    // rotation is never mixed from two keys.
    if constexpr (std::is_same_v<T, Quaternionf>)
        for (int c = 0; c < Traits<T>::kComponents; ++c)
            stepped[c] = any;
}
} // namespace

template<class T>
T HermiteInterpolate(float s, const T& p0, const T& m0, const T& m1, const T& p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    // The four cubic Hermite basis functions. The tangents m0 and m1 must already be scaled by the
    // segment length, as EvaluateWithoutCache does.
    const float a = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float b = s3 - 2.0f * s2 + s;
    const float c = s3 - s2;
    const float d = -2.0f * s3 + 3.0f * s2;
    T result;
    float* out = Traits<T>::Ptr(result);
    const float* P0 = Traits<T>::Ptr(p0);
    const float* M0 = Traits<T>::Ptr(m0);
    const float* M1 = Traits<T>::Ptr(m1);
    const float* P1 = Traits<T>::Ptr(p1);
    for (int k = 0; k < Traits<T>::kComponents; ++k)
        out[k] = a * P0[k] + b * M0[k] + c * M1[k] + d * P1[k];
    return result;
}

// Explicit instantiations for the three value types used by the curves.
template float HermiteInterpolate<float>(float, const float&, const float&, const float&, const float&);
template Vector3f HermiteInterpolate<Vector3f>(float, const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&);
template Quaternionf HermiteInterpolate<Quaternionf>(float, const Quaternionf&, const Quaternionf&, const Quaternionf&,
                                                     const Quaternionf&);

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(const AnimationCurveTpl& other)
    : m_Owned(other.m_Keys, other.m_Keys + other.m_KeyCount), m_PreInfinity(other.m_PreInfinity),
      m_PostInfinity(other.m_PostInfinity)
{
    m_Keys = m_Owned.data();
    m_KeyCount = m_Owned.size();
}

template<class T>
AnimationCurveTpl<T>& AnimationCurveTpl<T>::operator=(const AnimationCurveTpl& other)
{
    if (this != &other)
    {
        SetOwnedKeys(std::vector<Keyframe>(other.m_Keys, other.m_Keys + other.m_KeyCount));
        m_PreInfinity = other.m_PreInfinity;
        m_PostInfinity = other.m_PostInfinity;
        InvalidateCache();
    }
    return *this;
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(AnimationCurveTpl&& other) noexcept
    : m_Cache(other.m_Cache), m_ClampCache(other.m_ClampCache), m_PreInfinity(other.m_PreInfinity),
      m_PostInfinity(other.m_PostInfinity)
{
    const bool borrowed = other.HasBorrowedKeys();
    m_Owned = std::move(other.m_Owned);
    // A borrowed pointer is carried over unchanged. Owned keys move with the vector's buffer, so
    // data() still addresses them.
    m_Keys = borrowed ? other.m_Keys : m_Owned.data();
    m_KeyCount = other.m_KeyCount;
    // The source is left as an empty, owning curve.
    other.SetOwnedKeys({});
}

template<class T>
AnimationCurveTpl<T>& AnimationCurveTpl<T>::operator=(AnimationCurveTpl&& other) noexcept
{
    if (this != &other)
    {
        const bool borrowed = other.HasBorrowedKeys();
        m_Owned = std::move(other.m_Owned);
        m_Keys = borrowed ? other.m_Keys : m_Owned.data();
        m_KeyCount = other.m_KeyCount;
        m_PreInfinity = other.m_PreInfinity;
        m_PostInfinity = other.m_PostInfinity;
        m_Cache = other.m_Cache;
        m_ClampCache = other.m_ClampCache;
        other.SetOwnedKeys({});
    }
    return *this;
}

template<class T>
void AnimationCurveTpl<T>::SetOwnedKeys(std::vector<Keyframe>&& keys)
{
    m_Owned = std::move(keys);
    m_Keys = m_Owned.data();
    m_KeyCount = m_Owned.size();
}

template<class T>
void AnimationCurveTpl<T>::BorrowKeys(const Keyframe* keys, size_t count)
{
    // Owned memory is released, and the caller must keep the borrowed keys alive as long as this
    // curve uses them.
    m_Owned.clear();
    m_Owned.shrink_to_fit();
    m_Keys = keys;
    m_KeyCount = count;
}

template<class T>
void AnimationCurveTpl<T>::MakeKeysOwned(size_t extra)
{
    if (HasBorrowedKeys())
    {
        std::vector<Keyframe> copy;
        copy.reserve(m_KeyCount + extra);
        copy.assign(m_Keys, m_Keys + m_KeyCount);
        SetOwnedKeys(std::move(copy));
    }
    else if (m_Owned.capacity() < m_Owned.size() + extra)
    {
        // Grow to exactly the new count: curves are edited a key at a time and rarely grow large.
        m_Owned.reserve(m_Owned.size() + extra);
        // reserve may reallocate, so m_Keys is refreshed to the new buffer.
        m_Keys = m_Owned.data();
    }
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // An empty curve reports (infinity, -infinity), which AnimationClip's range union treats as no
    // contribution.
    if (m_KeyCount == 0)
        return {kInfinity, -kInfinity};
    return {m_Keys[0].time, m_Keys[m_KeyCount - 1].time};
}

template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = (int)m_KeyCount;
    const int i = cache.index;
    if (i != -1 && i >= 0 && i < n)
    {
        // Starting from the cached segment, the loop looks up to three keys ahead for the first
        // key later than t. Going backward, it looks at most two keys back for a key at or before
        // t, which makes sequential playback cheap.
        if (m_Keys[i].time < t)
        {
            for (int k = i + 1; k <= i + 3; ++k)
                if (k < n && t < m_Keys[k].time)
                {
                    lhs = k - 1;
                    rhs = k;
                    return;
                }
        }
        else
        {
            for (int j = i; j >= i - 2; --j)
                if (j >= 0 && t >= m_Keys[j].time)
                {
                    lhs = j;
                    rhs = std::min(j + 1, n - 1);
                    return;
                }
        }
    }
    // The fallback is a binary search for the first key later than t. Example: with key times 0, 1
    // and 2, t = 1.5 gives f = 2, so the segment is 1 to 2. t = 2 gives f = 3, so lhs and rhs are
    // both 2, a zero-length segment.
    const Keyframe* found =
        std::upper_bound(m_Keys, m_Keys + n, t, [](float time, const Keyframe& key) { return time < key.time; });
    const int f = (int)(found - m_Keys);
    lhs = f - 1;
    rhs = std::min(f, n - 1);
    // A time before the first key (only reached by callers that did not clamp) uses the first segment.
    if (lhs < 0)
    {
        lhs = 0;
        rhs = std::min(1, n - 1);
    }
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const Keyframe& l = m_Keys[lhs];
    const Keyframe& r = m_Keys[rhs];
    cache.index = lhs;
    // timeOffset shifts the cached interval back to unwrapped time, so repeated time keeps
    // matching the cache in later cycles.
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;

    float dx = r.time - l.time;
    // The clamp avoids division by zero for coincident keys, such as lhs equal to rhs at the last
    // key.
    if (dx < 0.0001f)
        dx = 0.0001f;
    const float dx2 = dx * dx;

    bool stepped[4];
    StepMask(l, r, stepped);

    float* c0 = Traits<T>::Ptr(cache.coeff[0]);
    float* c1 = Traits<T>::Ptr(cache.coeff[1]);
    float* c2 = Traits<T>::Ptr(cache.coeff[2]);
    float* c3 = Traits<T>::Ptr(cache.coeff[3]);
    const float* lv = Traits<T>::Ptr(l.value);
    const float* rv = Traits<T>::Ptr(r.value);
    const float* m1s = Traits<T>::Ptr(l.outSlope);
    const float* m2s = Traits<T>::Ptr(r.inSlope);
    for (int c = 0; c < Traits<T>::kComponents; ++c)
    {
        if (stepped[c])
        {
            c0[c] = 0.0f;
            c1[c] = 0.0f;
            c2[c] = 0.0f;
            c3[c] = lv[c];
            continue;
        }
        const float dy = rv[c] - lv[c];
        const float m1 = m1s[c];
        const float m2 = m2s[c];
        // The coefficients are those of a cubic in the time since the segment start, with c3 as
        // the start value and c2 as the start slope. Example: keys (0, 0) and (1, 1) with flat
        // slopes give c0 = -2, c1 = 3 and c2 = c3 = 0. At x = 0.5, -2 * 0.125 + 3 * 0.25 = 0.5.
        c0[c] = (dx * m1 + dx * m2 - dy - dy) / dx2 / dx;
        c1[c] = (3.0f * dy - 2.0f * dx * m1 - dx * m2) / dx2;
        c2[c] = m1;
        c3[c] = lv[c];
    }
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClampSlow(float t) const
{
    const int n = (int)m_KeyCount;
    if (n == 0)
        return Traits<T>::Zero();
    Cache& cache = m_ClampCache;
    if (t > m_Keys[n - 1].time)
    {
        cache.time = m_Keys[n - 1].time;
        cache.timeEnd = kInfinity;
        cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Traits<T>::Zero();
        cache.coeff[3] = m_Keys[n - 1].value;
    }
    else if (t < m_Keys[0].time)
    {
        // The constant interval starts 1000 before t, so nearby earlier times also fall in the
        // cached span.
        cache.time = t - 1000.0f;
        cache.timeEnd = m_Keys[0].time;
        cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Traits<T>::Zero();
        cache.coeff[3] = m_Keys[0].value;
    }
    else
    {
        int lhs, rhs;
        // A single-key curve gets here only at exactly that key's time and yields the zero-length
        // segment 0 to 0.
        FindIndexForSampling(cache, t, lhs, rhs);
        CalculateCacheData(cache, lhs, rhs, 0.0f);
    }
    return cache.Evaluate(t);
}

template<class T>
T AnimationCurveTpl<T>::Evaluate(float t) const
{
    // The cache is checked before the key count, so a valid cache answers even on the fast path.
    if (m_Cache.Contains(t))
        return m_Cache.Evaluate(t);
    const int n = (int)m_KeyCount;
    if (n == 0)
        return Traits<T>::Zero();
    if (n == 1)
        return m_Keys[0].value;

    const float first = m_Keys[0].time;
    const float last = m_Keys[n - 1].time;
    Cache& cache = m_Cache;
    // The last key's time itself counts as after the range and takes the post-infinity path.
    if (t >= last || t < first)
    {
        const bool after = t >= last;
        const int code = after ? m_PostInfinity : m_PreInfinity;
        if (code == kCurveWrapClamp)
        {
            cache.time = after ? last : t - 1000.0f;
            cache.timeEnd = after ? kInfinity : first;
            cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Traits<T>::Zero();
            cache.coeff[3] = after ? m_Keys[n - 1].value : m_Keys[0].value;
            return cache.coeff[3];
        }
        if (code == kCurveWrapRepeat)
        {
            // The time is wrapped into [first, last) and the segment is cached with the offset t -
            // wrapped. Example: keys at 0 and 2 with t = 5 give wrapped = 1 and offset 4.
            const float wrapped = first + RepeatTime(t - first, last - first);
            int lhs, rhs;
            FindIndexForSampling(cache, wrapped, lhs, rhs);
            CalculateCacheData(cache, lhs, rhs, t - wrapped);
            return cache.Evaluate(t);
        }
        // Ping-pong and any other code are evaluated directly; they do not fill the cache with the
        // segment.
        return EvaluateWithoutCache(t);
    }
    int lhs, rhs;
    FindIndexForSampling(cache, t, lhs, rhs);
    CalculateCacheData(cache, lhs, rhs, 0.0f);
    return cache.Evaluate(t);
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    if (m_KeyCount == 0)
        return t;
    const float first = m_Keys[0].time;
    const float last = m_Keys[m_KeyCount - 1].time;
    int code;
    if (t < first)
        code = m_PreInfinity;
    else if (t > last)
        code = m_PostInfinity;
    else
        return t;
    if (code == kCurveWrapClamp)
        return t < first ? first : last;
    if (code == kCurveWrapPingPong)
        return first + PingPongTime(t - first, last - first);
    // Any code other than clamp and ping-pong is wrapped as repeat.
    return first + RepeatTime(t - first, last - first);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float t) const
{
    const int n = (int)m_KeyCount;
    if (n == 0)
        return Traits<T>::Zero();
    const float wrapped = WrapTime(t);
    int lhs, rhs;
    FindIndexForSampling(m_Cache, wrapped, lhs, rhs);
    const Keyframe& l = m_Keys[lhs];
    const Keyframe& r = m_Keys[rhs];

    bool stepped[4];
    StepMask(l, r, stepped);

    const float dx = r.time - l.time;
    float s = 0.0f;
    T m0 = Traits<T>::Zero();
    T m1 = Traits<T>::Zero();
    // With coincident keys, s stays 0 and the tangents stay zero, so the result is the left key's
    // value.
    if (dx != 0.0f)
    {
        s = (wrapped - l.time) / dx;
        m0 = l.outSlope;
        m1 = r.inSlope;
        float* pm0 = Traits<T>::Ptr(m0);
        float* pm1 = Traits<T>::Ptr(m1);
        for (int c = 0; c < Traits<T>::kComponents; ++c)
        {
            pm0[c] *= dx;
            pm1[c] *= dx;
        }
    }
    T result = HermiteInterpolate(s, l.value, m0, m1, r.value);
    float* out = Traits<T>::Ptr(result);
    const float* lv = Traits<T>::Ptr(l.value);
    for (int c = 0; c < Traits<T>::kComponents; ++c)
        if (stepped[c])
            out[c] = lv[c];
    return result;
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int scriptWrapMode)
{
    // These take script wrap values and convert them; SetCurveCodes takes curve codes as they are.
    m_PreInfinity = WrapModeFromScript(scriptWrapMode);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int scriptWrapMode)
{
    m_PostInfinity = WrapModeFromScript(scriptWrapMode);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetCurveCodes(int pre, int post)
{
    m_PreInfinity = pre;
    m_PostInfinity = post;
    InvalidateCache();
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    const Keyframe* end = m_Keys + m_KeyCount;
    const Keyframe* found =
        std::lower_bound(m_Keys, end, key.time, [](const Keyframe& k, float time) { return k.time < time; });
    const size_t index = (size_t)(found - m_Keys);
    // lower_bound finds the first key at or after the new time. A key at exactly the same time
    // rejects the insert with -1 and leaves the keys unchanged, although the caches have already
    // been cleared.
    if (found != end && !(found->time > key.time))
        return -1;
    MakeKeysOwned(1);
    m_Owned.insert(m_Owned.begin() + (std::ptrdiff_t)index, key);
    m_Keys = m_Owned.data();
    m_KeyCount = m_Owned.size();
    return (int)index;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKey(int index)
{
    InvalidateCache();
    if (index < 0 || (size_t)index >= m_KeyCount)
        return;
    MakeKeysOwned(0);
    m_Owned.erase(m_Owned.begin() + index);
    m_Keys = m_Owned.data();
    m_KeyCount = m_Owned.size();
}

template<class T>
int AnimationCurveTpl<T>::FindIndex(float t) const
{
    const int n = (int)m_KeyCount;
    // Returns -1 for an empty curve and for times at or outside the end keys. Otherwise it returns
    // the left key of the segment that contains t, between 0 and n - 2.
    if (n == 0 || t <= m_Keys[0].time || t >= m_Keys[n - 1].time)
        return -1;
    const Keyframe* found =
        std::lower_bound(m_Keys, m_Keys + n, t, [](const Keyframe& k, float time) { return k.time < time; });
    const int p = (int)(found - m_Keys);
    return std::max(0, std::min(p - 1, n - 2));
}

template<class T>
int AnimationCurveTpl<T>::MoveKey(int index, const Keyframe& key)
{
    InvalidateCache();
    if (index < 0 || (size_t)index >= m_KeyCount)
        return -1;
    MakeKeysOwned(0);
    // The old key is saved before it is erased, so it can be restored if the move fails.
    const Keyframe old = m_Owned[(size_t)index];
    m_Owned.erase(m_Owned.begin() + index);
    m_Keys = m_Owned.data();
    m_KeyCount = m_Owned.size();

    Keyframe moved = key;
    const int n = (int)m_KeyCount;
    // With no key left there is no neighbour to compare against.
    if (n > 0)
    {
        const int b = FindIndex(key.time);
        if (b >= 0)
        {
            // The candidates are the neighbours of the found segment and the last key. A time
            // within 0.00001 of any of them keeps the old time, so only the value and tangents
            // change.
            const int candidates[4] = {b > 0 ? b - 1 : b, b, b + 1 < n ? b + 1 : b, n - 1};
            for (int candidate : candidates)
            {
                const int k = std::min(candidate, n - 1);
                if (std::fabs(m_Keys[k].time - key.time) < 0.00001f)
                {
                    moved.time = old.time;
                    break;
                }
            }
        }
    }
    // With the old time restored, the insert can still fail if another key shares that time; the
    // old key is then reinserted below.
    const int result = AddKey(moved);
    if (result == -1)
    {
        // The new time is taken: the old key goes back where it was rather than being lost.
        MakeKeysOwned(1);
        m_Owned.insert(m_Owned.begin() + index, old);
        m_Keys = m_Owned.data();
        m_KeyCount = m_Owned.size();
        InvalidateCache();
    }
    return result;
}

namespace
{
float SafeDivide(float a, float b)
{
    // Denominators of 0.00001 or less in magnitude give 0 rather than an infinite slope.
    return std::fabs(b) > 0.00001f ? a / b : 0.0f;
}
} // namespace

template<class T>
void AnimationCurveTpl<T>::SmoothTangents(int index, float weight)
{
    // Only float curves are smoothed; for vectors and rotations, this method does nothing.
    if constexpr (std::is_same_v<T, float>)
    {
        InvalidateCache();
        const int n = (int)m_KeyCount;
        if (n < 2 || index < 0 || index >= n)
            return;
        MakeKeysOwned(0);
        Keyframe* keys = m_Owned.data();
        float slope;
        // A zero-length end segment (keys at equal times read from a file) gets a flat slope
        // instead of an infinite one, which would make it a step.
        if (index == 0)
            slope = SafeDivide(keys[1].value - keys[0].value, keys[1].time - keys[0].time);
        else if (index == n - 1)
            slope = SafeDivide(keys[n - 1].value - keys[n - 2].value, keys[n - 1].time - keys[n - 2].time);
        else
        {
            const float mIn = SafeDivide(keys[index].value - keys[index - 1].value, keys[index].time - keys[index - 1].time);
            const float mOut =
                SafeDivide(keys[index + 1].value - keys[index].value, keys[index + 1].time - keys[index].time);
            // A weight of 0 averages the two slopes, 1 uses only the incoming slope and -1 only
            // the outgoing one. Example: keys (0, 0), (1, 1) and (2, 3) give mIn = 1 and mOut = 2,
            // so weight 0 yields 1.5.
            slope = mIn * (1.0f + weight) * 0.5f + mOut * (1.0f - weight) * 0.5f;
        }
        keys[index].inSlope = slope;
        keys[index].outSlope = slope;
    }
}

template<class T>
int AnimationCurveTpl<T>::AddKeySmoothed(float time, const T& value)
{
    const int r = AddKey(Keyframe(time, value));
    if (r == -1)
        return -1;
    // The new key's neighbours are re-smoothed too, since their slopes depend on the segments that
    // the insert has just changed.
    if (r > 0)
        SmoothTangents(r - 1, 0.0f);
    SmoothTangents(r, 0.0f);
    if (r + 1 < GetKeyCount())
        SmoothTangents(r + 1, 0.0f);
    return r;
}

template<class T>
void AnimationCurveTpl<T>::AssignKeys(const Keyframe* begin, const Keyframe* end)
{
    // The range is always copied into owned storage, even when it points at keys this curve
    // borrows.
    SetOwnedKeys(std::vector<Keyframe>(begin, end));
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::Sort()
{
    MakeKeysOwned(0);
    // std::sort is not stable, so keys with equal times end up in unspecified order.
    std::sort(m_Owned.begin(), m_Owned.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    InvalidateCache();
}

// These three instantiations are the only curve types this file provides.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
