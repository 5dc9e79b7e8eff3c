#pragma once
// Keyframed curves evaluated as cubic Hermite segments, for float, Vector3f and Quaternionf values.
// Float curves serve scripts, audio roll-off and animated fields; vector and rotation curves hold a
// clip's positions, scales and rotations.
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// Per-component access shared by the three value types.
namespace CurveValue
{
template<class T> struct Traits;
template<> struct Traits<float>
{
    static constexpr int kComponents = 1;
    static float* Ptr(float& v) { return &v; }
    static const float* Ptr(const float& v) { return &v; }
    static float Zero() { return 0.0f; }
};
template<> struct Traits<Vector3f>
{
    static constexpr int kComponents = 3;
    static float* Ptr(Vector3f& v) { return v.GetPtr(); }
    static const float* Ptr(const Vector3f& v) { return v.GetPtr(); }
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};
template<> struct Traits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static float* Ptr(Quaternionf& v) { return v.GetPtr(); }
    static const float* Ptr(const Quaternionf& v) { return v.GetPtr(); }
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};
} // namespace CurveValue

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl()
        : time(0.0f), value(CurveValue::Traits<T>::Zero()), inSlope(CurveValue::Traits<T>::Zero()),
          outSlope(CurveValue::Traits<T>::Zero())
    {
    }
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(CurveValue::Traits<T>::Zero()), outSlope(CurveValue::Traits<T>::Zero())
    {
    }

    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time", 0);
        transfer.Transfer(value, "value", 0);
        transfer.Transfer(inSlope, "inSlope", 0);
        transfer.Transfer(outSlope, "outSlope", 0);
    }
};

// Keys are stored and read as runs of floats: no padding anywhere.
static_assert(sizeof(KeyframeTpl<float>) == 16);
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40);
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52);

// Curve wrap codes (stored in curves and files) and their script counterparts.
enum CurveWrapMode
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
};
int WrapModeFromScript(int scriptWrapMode);
int WrapModeToScript(int curveWrapMode);

// t wrapped into [0, length). A range of length 0 or less (or a time that is not finite) wraps to
// its beginning: a division by it would give NaN times.
float RepeatTime(float t, float length);
// t running back and forth over [0, length]; the same guard.
float PingPongTime(float t, float length);

// (2s³ − 3s² + 1)·p0 + (s³ − 2s² + s)·m0 + (s³ − s²)·m1 + (−2s³ + 3s²)·p1, per component.
template<class T>
T HermiteInterpolate(float s, const T& p0, const T& m0, const T& m1, const T& p1);

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;

    // The polynomial of the segment last evaluated, valid for time ≤ t < timeEnd.
    struct Cache
    {
        int index = 0;
        float time = kInfinity;
        float timeEnd = 0.0f;
        T coeff[4];

        Cache()
        {
            for (T& c : coeff)
                c = CurveValue::Traits<T>::Zero();
        }
        void Invalidate()
        {
            index = 0;
            time = kInfinity;
        }
        bool Contains(float t) const { return t >= time && t < timeEnd; }
        T Evaluate(float t) const
        {
            const float d = t - time;
            T result;
            float* out = CurveValue::Traits<T>::Ptr(result);
            for (int c = 0; c < CurveValue::Traits<T>::kComponents; ++c)
            {
                const float* k0 = CurveValue::Traits<T>::Ptr(coeff[0]);
                const float* k1 = CurveValue::Traits<T>::Ptr(coeff[1]);
                const float* k2 = CurveValue::Traits<T>::Ptr(coeff[2]);
                const float* k3 = CurveValue::Traits<T>::Ptr(coeff[3]);
                out[c] = ((k0[c] * d + k1[c]) * d + k2[c]) * d + k3[c];
            }
            return result;
        }
    };

    AnimationCurveTpl() = default;
    AnimationCurveTpl(const AnimationCurveTpl& other);
    AnimationCurveTpl& operator=(const AnimationCurveTpl& other);
    AnimationCurveTpl(AnimationCurveTpl&& other) noexcept;
    AnimationCurveTpl& operator=(AnimationCurveTpl&& other) noexcept;

    // --- Reading keys.
    int GetKeyCount() const { return (int)m_KeyCount; }
    const Keyframe& GetKey(int index) const { return m_Keys[index]; }
    const Keyframe* GetKeys() const { return m_Keys; }
    bool IsValid() const { return m_KeyCount > 0; }
    // Whether the keys live in a resource image this curve does not own.
    bool HasBorrowedKeys() const { return m_KeyCount > 0 && m_Keys != m_Owned.data(); }
    // (first key time, last key time); (+infinity, −infinity) without keys.
    std::pair<float, float> GetRange() const;

    // --- Evaluation.
    // Both ends held; at least one key. Uses and updates the clamp cache.
    T EvaluateClamp(float t) const
    {
        if (m_ClampCache.Contains(t))
            return m_ClampCache.Evaluate(t);
        return EvaluateClampSlow(t);
    }
    // The curve's own wrap codes outside the key range (scripts and audio use float curves).
    T Evaluate(float t) const;
    // The curve wrapped and evaluated without the cache (used for ping-pong).
    T EvaluateWithoutCache(float t) const;
    // The time after the wrap codes (inside the key range).
    float WrapTime(float t) const;
    void InvalidateCache();

    // --- Wrap codes.
    void SetPreInfinity(int scriptWrapMode);
    void SetPostInfinity(int scriptWrapMode);
    int GetPreInfinity() const { return WrapModeToScript(m_PreInfinity); }
    int GetPostInfinity() const { return WrapModeToScript(m_PostInfinity); }
    // The stored curve codes as they are.
    int GetPreInfinityCurveCode() const { return m_PreInfinity; }
    int GetPostInfinityCurveCode() const { return m_PostInfinity; }
    void SetCurveCodes(int pre, int post);

    // --- Key editing. Indices are checked by the callers.
    // The new key's index, or −1 (nothing changed) when a key has the same time.
    int AddKey(const Keyframe& key);
    int AddKeySmoothed(float time, const T& value);
    void RemoveKey(int index);
    // Replaces the key at index; the new index, or −1 when the new time is taken (then the curve
    // is left as it was).
    int MoveKey(int index, const Keyframe& key);
    void SmoothTangents(int index, float weight);
    // −1 when t is at or outside the first or last key; otherwise the segment before t.
    int FindIndex(float t) const;
    // Replaces all keys (copied into storage of the curve's own).
    void AssignKeys(const Keyframe* begin, const Keyframe* end);
    // Orders the keys by time (not stable) and invalidates the caches.
    void Sort();

    // --- Serialization ("AnimationCurve", version 2).
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The left and right key of the segment holding t; the cache is only a hint.
    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    // Fills the cache with the segment (lhs, rhs), its range shifted by timeOffset.
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    const Cache& GetCacheForTests() const { return m_Cache; }
    // The segment EvaluateClamp used last.
    const Cache& GetClampCache() const { return m_ClampCache; }

private:
    T EvaluateClampSlow(float t) const;
    // Copies borrowed keys into owned storage with room for extra more keys.
    void MakeKeysOwned(size_t extra);
    void SetOwnedKeys(std::vector<Keyframe>&& keys);
    void BorrowKeys(const Keyframe* keys, size_t count);
    template<class TransferFunction>
    void TransferKeys(TransferFunction& transfer);

    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    // The keys: either m_Owned's storage or a run inside a resource image.
    std::vector<Keyframe> m_Owned;
    const Keyframe* m_Keys = nullptr;
    size_t m_KeyCount = 0;
    int m_PreInfinity = kCurveWrapClamp;
    int m_PostInfinity = kCurveWrapClamp;
};

typedef KeyframeTpl<float> Keyframe;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

template<class T>
template<class TransferFunction>
void AnimationCurveTpl<T>::TransferKeys(TransferFunction& transfer)
{
    if constexpr (std::is_base_of_v<BinaryReadTransfer, TransferFunction>)
    {
        CacheBlockReader& reader = transfer.GetCachedReader();
        if (transfer.m_ResourceImage)
        {
            // The stream holds the keys' count and offset in the attached image; the keys stay there.
            UInt32 count = 0, offset = 0;
            reader.Read(count);
            reader.Read(offset);
            const uint64_t bytes = (uint64_t)count * sizeof(Keyframe);
            UInt8* source = nullptr;
            if (bytes <= 0xFFFFFFFFu)
                source = transfer.GetResourceImageOffset(offset, (UInt32)bytes);
            else
                reader.MarkCorrupted();
            transfer.m_ResourceImage = nullptr;
            if (source == nullptr || count == 0)
                SetOwnedKeys({});
            else if (reinterpret_cast<uintptr_t>(source) % alignof(Keyframe) != 0)
            {
                // Floats must not be read from a misaligned address: take a copy instead.
                std::vector<Keyframe> keys(count);
                std::memcpy(static_cast<void*>(keys.data()), source, (size_t)bytes);
                SetOwnedKeys(std::move(keys));
            }
            else
                BorrowKeys(reinterpret_cast<const Keyframe*>(source), count);
            return;
        }
        SInt32 count = 0;
        reader.Read(count);
        if (!reader.CheckReadCount(count, sizeof(Keyframe)))
        {
            SetOwnedKeys({});
            return;
        }
        std::vector<Keyframe> keys((size_t)count);
        if (count)
            reader.ReadBytes(keys.data(), sizeof(Keyframe) * (size_t)count);
        SetOwnedKeys(std::move(keys));
    }
    else if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
    {
        CacheBlockWriter& writer = transfer.GetCachedWriter();
        const SInt32 count = (SInt32)m_KeyCount;
        writer.Write(count);
        if (count)
            writer.WriteBytes(m_Keys, sizeof(Keyframe) * m_KeyCount);
    }
    else
    {
        // Type descriptions (and reference remapping, which finds nothing here) see the array as
        // the transfer scheme's vector.
        transfer.Transfer(m_Owned, "m_Curve", kHideInEditorMask);
    }
}

template<class T>
template<class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferKeys(transfer);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kHideInEditorMask);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kHideInEditorMask);
    if constexpr (std::is_base_of_v<BinaryReadTransfer, TransferFunction>)
        InvalidateCache();
}
