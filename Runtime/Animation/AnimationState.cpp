/*
 * Tracks one clip's playback for an Animation component: an unbounded time, its wrapped copy
 * inside the clip's range, a weight that can fade, and a cursor into the clip's events. Each tick,
 * UpdateAnimationState advances the time by the elapsed global time times the synced speed and
 * wraps it by wrap mode. It then fires the crossed events through FireEvents and finally steps the
 * fade in UpdateFading, which may stop the state. Setters that move the time raise a search flag,
 * so the event cursor is found again from the new wrapped time. A state sits in its clip's user
 * list, through which OnClipChanged refreshes its cached range and event flag or detaches it.
 */
#include "Runtime/Animation/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/ScriptingHost.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kStateLogSource = "Runtime/Animation/AnimationState";

// The double-precision repeat of looping states; a range of length 0 or less wraps to its start.
double RepeatDouble(double t, double length)
{
    if (!(length > 0.0) || !std::isfinite(t))
        return 0.0;
    return t - std::floor(t / length) * length;
}

// Called for every fired event; SetEventDispatcher replaces it, and null restores
// AnimationEvent::Fire.
AnimationState::EventDispatcher gEventDispatcher = &AnimationEvent::Fire;

// NaN fails both comparisons and counts as 0.
int Sign(float x)
{
    return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0);
}
} // namespace

double GetAnimationGlobalTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    // 0 when no time manager exists.
    return time ? time->GetCurTime() : 0.0;
}

// m_ClipNode carries this state, so a clip walking its user list reaches it.
AnimationState::AnimationState()
    : m_WrapperHandle(0), m_Curves(nullptr), m_Weight(0.0f), m_WrappedTime(0.0f), m_Time(0.0), m_LastGlobalTime(0.0),
      m_Layer(0), m_Speed(1.0f), m_SyncedSpeed(1.0f), m_StopTime(0.0f), m_FadeOutLength(0.0f), m_TargetWeight(0.0f),
      m_StateFlags(0), m_CloneFlags(0), m_EventIndex(-1), m_DirtyMask(0), m_WrapMode(0), m_BlendMode(0),
      m_WeightDelta(0.0f), m_StoppedWrappedTime(0.0f), m_StoppedWeight(0.0f), m_CachedRange(0.0f, 0.0f), m_Clip(nullptr),
      m_ClipNode(this)
{
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.clear();
    FreeCurves();
    // Leaving the clip's user list keeps OnClipChanged from reaching a destroyed state.
    m_ClipNode.RemoveFromList();
    if (m_WrapperHandle != 0)
    {
        // The managed twin outlives the state: it must not reach the freed record.
        if (ScriptingHostInterface* host = GetScriptingHost())
        {
            if (MonoObject* twin = host->GetHandleTarget(m_WrapperHandle))
                *GetManagedRecordField(twin) = nullptr;
            host->FreeHandle(m_WrapperHandle);
        }
        m_WrapperHandle = 0;
    }
}

// Resets playback to time 0, weight 0 and layer 0. Of the state flags only kOwnsCurves survives,
// so enabled and fading are cleared. SetWrapMode runs before SetTime because SetTime wraps with
// the current mode. A null clip leaves the name and the cached range as they were.
void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    m_CloneFlags = isClone ? kIsClone : 0;
    m_Clip = clip;
    m_StateFlags &= ~kHasEvents;
    bool hasEvents = false;
    if (clip)
    {
        m_CachedRange = clip->GetRange();
        clip->GetUsers().push_back(m_ClipNode);
        m_Name = name;
        hasEvents = !clip->GetEvents().empty();
    }
    m_EventIndex = -1;
    m_CloneFlags = (uint8_t)((m_CloneFlags & kIsClone) | kSearchFromWrappedTime);
    m_BlendMode = kBlend;
    m_Layer = 0;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_Speed = m_SyncedSpeed = 1.0f;
    m_StateFlags = (uint8_t)((m_StateFlags & kOwnsCurves) | (hasEvents ? kHasEvents : 0));
    SetWrapMode(wrapMode);
    SetTime(0.0);
    m_DirtyMask = kDirtyRebind | kDirtyResort;
}

// Times inside [begin, end) pass unchanged. Once and ClampForever clamp to the nearer bound, end
// included: with range [0, 2], t = 2.5 gives 2 and t = -1 gives 0. Default and unknown modes
// return t unwrapped.
float AnimationState::WrapTime(float t, std::pair<float, float> range, int wrapMode)
{
    const float begin = range.first, end = range.second;
    if (t >= begin && t < end)
        return t;
    const float length = end - begin;
    switch (wrapMode)
    {
    case kWrapLoop:
        return begin + RepeatTime(t - begin, length);
    case kWrapOnce:
    case kWrapClampForever:
        return t < begin ? begin : end;
    case kWrapPingPong:
        return begin + PingPongTime(t - begin, length);
    default:
        return t;
    }
}

// Re-wraps the current time under the new mode and recomputes the stop time, which depends on the
// mode.
void AnimationState::SetWrapMode(int wrapMode)
{
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTime((float)m_Time, m_CachedRange, wrapMode);
    UpdateStopTime();
}

void AnimationState::SetSpeed(float speed)
{
    m_Speed = m_SyncedSpeed = speed;
    UpdateStopTime();
}

// Default and Once stop at the range bound in the direction of play: range [0, 2] with speed -1
// stops at 0. Other modes get an infinite stop time, and UpdateFading checks only Default and
// Once.
void AnimationState::UpdateStopTime()
{
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = m_Speed >= 0.0f ? m_CachedRange.second : m_CachedRange.first;
    else
        m_StopTime = m_Speed >= 0.0f ? kInfinity : -kInfinity;
}

// Raising kSearchFromWrappedTime and dropping the other event flags makes the next FireEvents look
// up its cursor from the new wrapped time.
void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapTime((float)time, m_CachedRange, m_WrapMode);
    m_CloneFlags = (uint8_t)((m_CloneFlags & kIsClone) | kSearchFromWrappedTime);
}

void AnimationState::SetEnabled(bool enabled)
{
    // Resetting the last global time keeps the first update after enabling from counting the time
    // spent disabled.
    if (enabled && !IsEnabled())
        m_LastGlobalTime = GetAnimationGlobalTime();
    SetFlag(kEnabled, enabled);
}

void AnimationState::SetWeight(float weight, bool stopWhenFaded)
{
    // A direct weight cancels any fade in progress.
    m_Weight = weight;
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kFading, false);
    SetFlag(kFadeOutStarted, false);
}

void AnimationState::FadeTo(float targetWeight, float length, bool stopWhenFaded)
{
    // Speed is the weight change per second: from 0.2 to 1 over 0.5 s gives 1.6. Lengths of 0.001
    // or less fade as if over 0.001 s. A running, faster fade to the same target is kept. A
    // near-zero speed, as when already at the target, becomes 1000, so the next update completes
    // the fade.
    const float speed = (double)length > 0.001 ? (targetWeight - m_Weight) / length : (targetWeight - m_Weight) * 1000.0f;
    const bool keepFasterFade = IsFading() && std::fabs(m_TargetWeight - targetWeight) < 0.0001f &&
                                std::fabs(m_WeightDelta) > std::fabs(speed);
    if (!keepFasterFade)
        m_WeightDelta = speed;
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kFadeOutStarted, false);
    m_TargetWeight = targetWeight;
    if (std::fabs(m_WeightDelta) < 0.0001f)
        m_WeightDelta = 1000.0f;
}

void AnimationState::Stop()
{
    // Cleanup is requested only when the state was enabled and has kAutoCleanup. The time rewinds
    // to 0; the weight is left as it is.
    if (IsEnabled() && GetFlag(kAutoCleanup))
        MarkForCleanup();
    SetFlag(kEnabled, false);
    SetTime(0.0);
    SetFlag(kFading, false);
    SetFlag(kStopWhenFaded, false);
}

// For Default and Once, crossing the stop time minus the fade-out length starts a single fade-out
// to 0 that stops the state: with end 2, fade-out 0.3 and speed 1, it starts once m_Time exceeds
// 1.7. Returns true only when a fade that stops on completion finishes and the state is stopped.
bool AnimationState::UpdateFading(float deltaTime)
{
    if (!GetFlag(kFadeOutStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce))
    {
        const bool reachedEnd = (m_Speed >= 0.0f && m_Time > (double)m_StopTime - (double)m_FadeOutLength) ||
                                (m_Speed < 0.0f && m_Time < (double)m_StopTime + (double)m_FadeOutLength);
        if (reachedEnd)
        {
            FadeTo(0.0f, m_FadeOutLength, true);
            // Set after FadeTo, which clears it, so the fade-out is not restarted on later ticks.
            SetFlag(kFadeOutStarted, true);
        }
    }
    if (!IsFading())
        return false;
    m_Weight += deltaTime * m_WeightDelta;
    // Completion is detected by overshoot, and the weight then snaps to the target.
    const bool complete = (m_WeightDelta > 0.0f && m_Weight > m_TargetWeight) ||
                          (m_WeightDelta <= 0.0f && m_Weight < m_TargetWeight);
    if (!complete)
        return false;
    m_Weight = m_TargetWeight;
    SetFlag(kFading, false);
    SetFlag(kFadeOutStarted, false);
    if (!GetFlag(kStopWhenFaded))
        return false;
    // Saved before Stop rewinds the time; SetupUnstoppedState swaps it back in.
    m_StoppedWrappedTime = m_WrappedTime;
    Stop();
    return true;
}

// Fires the clip's events from the cursor, in the given direction, up to and including to. Returns
// true when the cursor runs off the event list, and the caller then wraps it and fires the rest of
// the lap. Returns false when an event lies beyond to or a handler changed the play. b, c and
// reversed serve only to rebuild m_Time when a handler turns the play around.
bool AnimationState::FireEvents(float to, bool forward, Animation& owner, float b, double c, bool reversed)
{
    if (m_Clip == nullptr)
        return true;
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        const int count = (int)events.size();
        // Forward finds the first event at or after the wrapped time, backward the last one at or
        // before it; with none, kSearchFoundNothing is set and the cursor is left unchanged.
        if (m_CloneFlags & kSearchFromWrappedTime)
        {
            const float wt = m_WrappedTime;
            int found = -1;
            if (forward)
            {
                for (int i = 0; i < count; ++i)
                    if (events[(size_t)i].time >= wt)
                    {
                        found = i;
                        break;
                    }
            }
            else
            {
                for (int i = count - 1; i >= 0; --i)
                    if (events[(size_t)i].time <= wt)
                    {
                        found = i;
                        break;
                    }
            }
            m_CloneFlags &= kIsClone;
            if (found >= 0)
                m_EventIndex = found;
            else
                m_CloneFlags |= kSearchFoundNothing;
        }
    }

    const float speedAtEntry = m_SyncedSpeed;
    const float wrappedAtEntry = m_WrappedTime;
    // Handlers may stop the animation, destroy the clip or change the time: the clip and its events
    // are looked up again after every call.
    while (m_Clip != nullptr && m_EventIndex >= 0 && m_EventIndex < (int)m_Clip->GetEvents().size())
    {
        AnimationEvent& event = m_Clip->GetEvents()[(size_t)m_EventIndex];
        const float eventTime = event.time;
        // An event exactly at to still fires.
        if (forward ? eventTime > to : eventTime < to)
            return false;
        gEventDispatcher(event, *this, owner);

        // The flag is set again only when a handler moved the time, for example through SetTime or
        // Stop.
        if (m_CloneFlags & kSearchFromWrappedTime)
        {
            // Any change other than reversing or halting at the same wrapped time ends the pass,
            // and the next search starts from wherever the handler left the time.
            if (Sign(m_SyncedSpeed) == Sign(speedAtEntry) || m_WrappedTime != wrappedAtEntry)
                return false;
            // The handler reversed or halted the play: continue from the event itself.
            m_WrappedTime = eventTime;
            // m_Time becomes the unwrapped time of the event: c plus its distance from b, negated
            // when the lap runs reversed.
            const double offset = reversed ? -(double)(eventTime - b) : (double)(eventTime - b);
            m_Time = c + offset;
            if (m_SyncedSpeed == 0.0f)
                m_CloneFlags = (uint8_t)((m_CloneFlags & kIsClone) | kSearchFromWrappedTime | kSearchFoundNothing);
            else
            {
                // Stepping the cursor back by one in the old direction keeps the reversed play
                // from firing the same event again.
                m_EventIndex += forward ? -1 : 1;
                m_CloneFlags &= kIsClone;
            }
            return false;
        }
        m_EventIndex += forward ? 1 : -1;
    }
    return true;
}

// Returns UpdateFading's result, true when the state stopped this tick. A zero advance, from a
// zero speed or no elapsed time, leaves the time alone and fires no events.
bool AnimationState::UpdateAnimationState(double globalTime, Animation& owner)
{
    const float deltaTime = (float)(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float advance = deltaTime * m_SyncedSpeed;
    if (advance != 0.0f)
    {
        const float w0 = m_WrappedTime;
        const double oldTime = m_Time;
        m_Time += advance;
        const float wPrime = w0 + advance;
        const bool forward = m_SyncedSpeed >= 0.0f;
        const float begin = m_CachedRange.first, end = m_CachedRange.second;
        const float length = end - begin;

        float w;
        switch (m_WrapMode)
        {
        case kWrapLoop:
            // Example with range [0, 2): wrapped 1.5 plus 1 reaches 2.5, past the end, so w is
            // repeated from m_Time; with m_Time going from 1.5 to 2.5, w is 0.5.
            w = (wPrime >= end || wPrime < begin) ? begin + (float)RepeatDouble(m_Time - begin, length) : wPrime;
            break;
        case kWrapOnce:
        case kWrapClampForever:
            w = (float)std::clamp(m_Time, (double)begin, (double)end);
            break;
        case kWrapDefault:
            w = wPrime;
            break;
        case kWrapPingPong:
            w = begin + PingPongTime((float)(m_Time - begin), length);
            break;
        default:
            LogMessageString("Unknown wrapMode", 0, kStateLogSource, 516, kLogModeError);
            w = wPrime;
            break;
        }

        if (GetFlag(kHasEvents))
        {
            // c0 is the unwrapped time at which the current lap began: m_Time 2.5 with w 0.5 and
            // begin 0 gives 2, and the previous lap began at c0 - length = 0.
            const float c0 = (float)(m_Time - (double)(w - begin));
            switch (m_WrapMode)
            {
            case kWrapLoop:
                if (wPrime >= end)
                {
                    // Fires the rest of the old lap up to end; only if the cursor ran off the list
                    // does it restart at the first event and fire the new lap up to w.
                    if (FireEvents(end, forward, owner, begin, (double)c0 - length, false))
                    {
                        m_EventIndex = 0;
                        m_CloneFlags &= kIsClone;
                        FireEvents(w, forward, owner, begin, c0, false);
                    }
                }
                else if (wPrime < begin)
                {
                    // Moving backward below begin: c is the unwrapped start of the lap being left,
                    // and c - length that of the new lap.
                    const double c = (double)(end - w) + m_Time;
                    if (FireEvents(begin, forward, owner, begin, c, false))
                    {
                        // Going backward, the cursor restarts at the last event.
                        m_EventIndex = m_Clip ? (int)m_Clip->GetEvents().size() - 1 : -1;
                        m_CloneFlags &= kIsClone;
                        FireEvents(w, forward, owner, begin, c - length, false);
                    }
                }
                else
                    FireEvents(w, forward, owner, begin, c0, false);
                break;
            case kWrapOnce:
            case kWrapClampForever:
                FireEvents((float)m_Time, forward, owner, begin, begin, false);
                break;
            case kWrapDefault:
                FireEvents(wPrime, forward, owner, begin, begin, false);
                break;
            case kWrapPingPong:
            {
                // Which lap of the range a time lies in; laps alternate direction.
                auto lap = [&](double x) -> long long {
                    // A range of length 0 or less, or a non-finite quotient, counts as lap 0.
                    if (!(length > 0.0f))
                        return 0;
                    const float q = (float)((x - begin) / length);
                    return std::isfinite(q) ? (long long)std::floor(q) : 0;
                };
                const long long k0 = lap(oldTime), k1 = lap(m_Time);
                // Odd laps run through the clip opposite to the play direction.
                const bool inClipForward = (k1 % 2 == 0) ? forward : !forward;
                if (k0 == k1)
                    FireEvents(w, inClipForward, owner, begin, c0, false);
                else if (inClipForward)
                {
                    // Turned at the beginning of the clip.
                    const double c = forward ? m_Time - (double)(w - begin) : m_Time + (double)(w - begin);
                    if (FireEvents(begin, false, owner, begin, c, forward))
                    {
                        const AnimationClip::Events* events = m_Clip ? &m_Clip->GetEvents() : nullptr;
                        // The old lap ended going backward to begin; the forward pass skips an
                        // event at exactly begin, which has just fired.
                        m_EventIndex = (events && !events->empty() && events->front().time == begin) ? 1 : 0;
                        m_CloneFlags &= kIsClone;
                        FireEvents(w, true, owner, end, c, !forward);
                    }
                }
                else
                {
                    // Turned at the end of the clip.
                    const double c = forward ? m_Time - (double)(end - w) : m_Time + (double)(end - w);
                    if (FireEvents(end, true, owner, end, c, !forward))
                    {
                        const int count = m_Clip ? (int)m_Clip->GetEvents().size() : 0;
                        // Example: with end 2 and events at 0.5, 1 and 2, the event at 2 fired on
                        // the way up, so the backward pass starts at index 1, the event at 1.
                        m_EventIndex = (count > 0 && m_Clip->GetEvents().back().time == end) ? count - 2 : count - 1;
                        m_CloneFlags &= kIsClone;
                        FireEvents(w, false, owner, begin, c, forward);
                    }
                }
                break;
            }
            default:
                break;
            }
        }

        // A handler that moved the wrapped time keeps its value; otherwise the newly wrapped time
        // is stored.
        if (m_WrappedTime == w0)
            m_WrappedTime = w;
    }
    // Fading runs on the unscaled delta, independent of speed.
    return UpdateFading(deltaTime);
}

// Temporarily revives a stopped state at the wrapped time it had when it stopped, with a weight
// just above the 0.0001 threshold the sampler requires. CleanupUnstoppedState must follow, and its
// second swap puts both wrapped times back.
void AnimationState::SetupUnstoppedState()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_StoppedWeight = m_Weight;
    m_Weight = 0.0001001f;
    SetFlag(kEnabled, true);
}

void AnimationState::CleanupUnstoppedState()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_Weight = m_StoppedWeight;
    SetFlag(kEnabled, false);
}

void AnimationState::AllocateCurves(int count)
{
    FreeCurves();
    // Value-initialized, so every curve slot starts null; a negative count allocates an empty
    // array.
    m_Curves = new CurvePointer[(size_t)std::max(count, 0)]();
    SetFlag(kOwnsCurves, true);
}

void AnimationState::FreeCurves()
{
    // Shared arrays are only forgotten, never deleted.
    if (GetFlag(kOwnsCurves))
        delete[] m_Curves;
    m_Curves = nullptr;
    SetFlag(kOwnsCurves, false);
}

void AnimationState::ShareCurves(AnimationState& other)
{
    FreeCurves();
    // Shares without taking ownership: the array stays valid only while other keeps it, since
    // other deletes it in its own FreeCurves or AllocateCurves.
    m_Curves = other.m_Curves;
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    // Keyed by instance ID, so adding a transform again only replaces its recursive flag; the
    // rebind flag makes the bindings reflect the new mix.
    m_MixingTransforms[transform.GetInstanceID()] = recursive;
    m_DirtyMask |= kDirtyRebind;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    // An empty set mixes every transform. A recursive entry matches its transform and all
    // descendants, an entry whose object no longer resolves matches nothing, and a plain entry
    // matches its own ID only.
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& [id, recursive] : m_MixingTransforms)
    {
        if (recursive)
        {
            Transform* mixing = PPtr<Transform>::FromInstanceID(id);
            if (mixing && (mixing == &transform || transform.IsChildOf(*mixing)))
                return true;
        }
        else if (id == transform.GetInstanceID())
            return true;
    }
    return false;
}

void AnimationState::SetEventDispatcher(EventDispatcher dispatcher)
{
    // Null restores the default dispatcher instead of leaving none.
    gEventDispatcher = dispatcher ? dispatcher : &AnimationEvent::Fire;
}

void AnimationState::OnClipChanged(AnimationClip* clip, AnimationClip::UserList& users)
{
    // A new clip refreshes each user's cached range and event flag; a null clip detaches every
    // user, clearing its clip, and then empties the list. Either way, every user is marked for
    // rebind.
    for (AnimationClip::UserNode& node : users)
    {
        AnimationState& state = *node.GetData();
        if (clip)
        {
            state.m_CachedRange = clip->GetRange();
            state.SetFlag(kHasEvents, !clip->GetEvents().empty());
        }
        else
        {
            state.m_Clip = nullptr;
            state.SetFlag(kHasEvents, false);
        }
        state.m_DirtyMask |= kDirtyRebind;
    }
    if (!clip)
        users.clear();
}
