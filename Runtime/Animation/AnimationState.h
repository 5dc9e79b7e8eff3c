#pragma once
// One playing instance of one clip inside an Animation component: local and wrapped time, weight
// and fading, speed, layer, blend mode, the events still to fire, and the curves the component's
// binding gave it (one slot per curve index; null where its clip has nothing for that target).
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/IntrusiveList.h"

class Animation;
class Transform;

// Script wrap codes of states, clips and the component.
enum AnimationWrapMode
{
    kWrapDefault = 0,   // runs on unwrapped; stops at the end
    kWrapOnce = 1,      // clamped; stops at the end
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

// The time manager's current time (0 without one): what states and components count from.
double GetAnimationGlobalTime();

class AnimationState
{
public:
    enum StateFlags
    {
        kFading = 0x01,
        kEnabled = 0x02,
        kStopWhenFaded = 0x04,
        kAutoCleanup = 0x08,
        kOwnsCurves = 0x10,
        kFadeOutStarted = 0x20,
        kMarkedForCleanup = 0x40,
        kHasEvents = 0x80,
    };
    enum CloneFlags
    {
        kIsClone = 0x01,
        kSearchFromWrappedTime = 0x02,
        kSearchFoundNothing = 0x04,
    };
    enum DirtyFlags
    {
        kDirtyRebind = 1,
        kDirtyResort = 2,
    };
    enum BlendMode
    {
        kBlend = 0,
        kAdditive = 1,
    };
    // Curves of three key types share one array; the bound target type says which one a slot holds.
    typedef void* CurvePointer;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);

    void SetEnabled(bool enabled);
    void SetWeight(float weight, bool stopWhenFaded = false);
    void FadeTo(float targetWeight, float length, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    void SetTime(double time);
    void SetWrapMode(int wrapMode);
    void Stop();
    // Speed and layer are set by the component's clones and by tests; scripts cannot reach them.
    void SetSpeed(float speed);
    void SetLayer(int layer) { m_Layer = layer; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }

    // Advances to the global time: time, wrapping, events, fading. True when the state stopped at
    // the end of a fade in this update.
    bool UpdateAnimationState(double globalTime, Animation& owner);

    // Bracket the one final sample of a state that has just stopped.
    void SetupUnstoppedState();
    void CleanupUnstoppedState();

    void AllocateCurves(int count);
    void FreeCurves();
    void ShareCurves(AnimationState& other);
    bool ShouldMixTransform(Transform& transform) const;
    void AddMixingTransform(Transform& transform, bool recursive);

    static void OnClipChanged(AnimationClip* clip, AnimationClip::UserList& users);
    // Where passed events go: AnimationEvent::Fire unless a test listens instead (null restores).
    typedef bool (*EventDispatcher)(AnimationEvent& event, AnimationState& state, Animation& owner);
    static void SetEventDispatcher(EventDispatcher dispatcher);
    // The time inside the range for a script wrap code; codes it does not know leave t as it is.
    static float WrapTime(float t, std::pair<float, float> range, int wrapMode);

    // --- Read by the component, the sampling and the tests.
    bool IsEnabled() const { return (m_StateFlags & kEnabled) != 0; }
    bool IsFading() const { return (m_StateFlags & kFading) != 0; }
    bool GetFlag(int flag) const { return (m_StateFlags & flag) != 0; }
    void SetFlag(int flag, bool on) { m_StateFlags = on ? (uint8_t)(m_StateFlags | flag) : (uint8_t)(m_StateFlags & ~flag); }
    bool IsClone() const { return (m_CloneFlags & kIsClone) != 0; }
    bool ShouldCleanup() const { return (m_StateFlags & kMarkedForCleanup) != 0; }
    void MarkForCleanup() { m_StateFlags |= kMarkedForCleanup; }
    void SetAutoCleanup() { m_StateFlags |= kAutoCleanup; }
    int GetEventSearchState() const { return m_CloneFlags & (kSearchFromWrappedTime | kSearchFoundNothing); }

    float GetWeight() const { return m_Weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetWeightDelta() const { return m_WeightDelta; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    float GetSpeed() const { return m_Speed; }
    float GetSyncedSpeed() const { return m_SyncedSpeed; }
    void SetSyncedSpeed(float speed) { m_SyncedSpeed = speed; }
    void SetTimeRaw(double time) { m_Time = time; }
    int GetLayer() const { return m_Layer; }
    int GetBlendMode() const { return m_BlendMode; }
    int GetWrapMode() const { return m_WrapMode; }
    float GetStopTime() const { return m_StopTime; }
    float GetStoppedWrappedTime() const { return m_StoppedWrappedTime; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    double GetLastGlobalTime() const { return m_LastGlobalTime; }
    std::pair<float, float> GetRange() const { return m_CachedRange; }
    float GetLength() const { return m_CachedRange.second; }
    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    int GetDirtyMask() const { return m_DirtyMask; }
    void ClearDirtyMask() { m_DirtyMask = 0; }
    int GetEventIndex() const { return m_EventIndex; }
    CurvePointer* GetCurves() const { return m_Curves; }
    uint32_t* GetWrapperHandleSlot() { return &m_WrapperHandle; }

private:
    void UpdateStopTime();
    bool UpdateFading(float deltaTime);
    bool FireEvents(float to, bool forward, Animation& owner, float b, double c, bool reversed);

    uint32_t m_WrapperHandle;
    CurvePointer* m_Curves;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastGlobalTime;
    int m_Layer;
    float m_Speed;
    float m_SyncedSpeed;
    float m_StopTime;
    float m_FadeOutLength;
    float m_TargetWeight;
    uint8_t m_StateFlags;
    uint8_t m_CloneFlags;
    int m_EventIndex;
    int m_DirtyMask;
    int m_WrapMode;
    int m_BlendMode;
    float m_WeightDelta;
    float m_StoppedWrappedTime;
    float m_StoppedWeight;
    std::pair<float, float> m_CachedRange;
    AnimationClip* m_Clip;
    AnimationClip::UserNode m_ClipNode;
    std::string m_Name;
    std::string m_ParentName;
    std::map<InstanceID, bool> m_MixingTransforms;
};
