#pragma once
// A piece of animation: curves that move, turn and scale transforms of a hierarchy (by path),
// curves of other float fields, and script events. The clip does no evaluation itself; it owns the
// data, computes its time range and tells the states that play it when it is reloaded or goes away.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/AABB.h"

class AnimationState;
class MonoScript;
struct CompressedAnimationCurve;

struct QuaternionCurve
{
    DECLARE_SERIALIZE_NO_PPTR(QuaternionCurve)
public:
    std::string path;
    AnimationCurveQuat curve;
    // Hash of the binding target, filled on first binding; 0 means not computed. Never stored.
    UInt32 bindingHash = 0;
};

struct Vector3Curve
{
    DECLARE_SERIALIZE_NO_PPTR(Vector3Curve)
public:
    std::string path;
    AnimationCurveVec3 curve;
    UInt32 bindingHash = 0;
};

struct FloatCurve
{
    DECLARE_SERIALIZE(FloatCurve)
public:
    std::string path;
    std::string attribute;
    int classID = 0;
    PPtr<MonoScript> script;
    AnimationCurve curve;
    UInt32 bindingHash = 0;
};

template<class TransferFunction>
void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve", 0);
    transfer.Transfer(path, "path", 0);
}

template<class TransferFunction>
void Vector3Curve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve", 0);
    transfer.Transfer(path, "path", 0);
}

template<class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve", 0);
    transfer.Transfer(attribute, "attribute", 0);
    transfer.Transfer(path, "path", 0);
    transfer.Transfer(classID, "classID", 0);
    transfer.Transfer(script, "script", 0);
}

class AnimationClip : public NamedObject
{
    REGISTER_DERIVED_CLASS(AnimationClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE(AnimationClip)
public:
    typedef ListNode<AnimationState> UserNode;
    typedef List<UserNode> UserList;
    // Told with the clip after every load, and with null before the clip's data is freed.
    typedef void (*ClipChangedCallback)(AnimationClip* clip, UserList& users);
    typedef std::vector<QuaternionCurve> QuaternionCurves;
    typedef std::vector<Vector3Curve> Vector3Curves;
    typedef std::vector<FloatCurve> FloatCurves;
    typedef std::vector<AnimationEvent> Events;

    AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AnimationClip() override;

    void AwakeAfterLoad(int awakeMode) override;
    int GetMemorySize() const override { return (int)sizeof(AnimationClip); }

    static void SetClipChangedCallback(ClipChangedCallback callback);

    // (begin, end) over every curve and event; (0, 1) for a clip with neither. Cached until the
    // next load.
    std::pair<float, float> GetRange();

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int wrapMode) { m_WrapMode = wrapMode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    Events& GetEvents() { return m_Events; }
    UserList& GetUsers() { return m_Users; }

private:
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);

    UserList m_Users;
    float m_SampleRate;
    bool m_Compressed;
    int m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    Events m_Events;
    std::pair<float, float> m_CachedRange;
    AABB m_Bounds;
    // The compressed records last read. Compression is lossy and not idempotent, so a curve that
    // still equals what its record decodes to is written back as that record, unchanged.
    std::vector<CompressedAnimationCurve> m_LoadedCompressed;
};
