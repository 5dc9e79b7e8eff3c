/*
 * Drives an audio source component through its life. Construction and loading push the stored
 * settings to the kit, and play on awake is queued as a delayed call. Update or FixedUpdate,
 * whichever the game object's velocity mode picks, then refreshes 3D position, velocity, pan level
 * and spread on every live channel. Play creates the main channel and hands it to the manager with
 * a delay, while PlayOneShot adds heap records to m_OneShots that are freed when they finish, fail
 * regrouping, or on Stop. Each channel's user data names its owner, with one-shot records tagged
 * in the low bit, so RolloffCallback can reach the source's distance settings. The dry and wet
 * groups are created lazily by AssignChannelGroup and released by Stop, Cleanup and the
 * destructor.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(AudioSource)

using namespace AudioKit;

namespace
{
// A level change unloads the game object without stopping its sounds before it is destroyed.
const int kDeactivateForLevelUnload = 1;

void LogSourceKitFailure(int result)
{
    LogMessageString(ResultText(result), 0, "Runtime/Audio/AudioSource", 0, kLogModeError);
}

AudioKit::Vector KitVector(const Vector3f& v) { return {v.x, v.y, v.z}; }

// Sets the low bit to mark a one-shot record, relying on the record's alignment to leave that bit
// clear; SourceFromUserData strips it again to reach the record.
void* OneShotUserData(AudioSource::OneShot* record)
{
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(record) | 1);
}
} // namespace

// With no channel yet, ApplyParameters only clamps the stored priority, Doppler level, distances,
// pan and volume; it does not create any groups.
AudioSource::AudioSource(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      m_ConeInsideAngle(360.0f),
      m_ConeOutsideAngle(360.0f),
      m_ConeOutsideVolume(1.0f),
      m_MembershipNode(this),
      m_ScheduleNode(this),
      m_ScheduledDelay(0),
      m_DryGroup(nullptr),
      m_WetGroup(nullptr),
      m_VelocityUpdateMode(AudioManager::kVelocityUnknown),
      m_LastPosition(Vector3f::zero),
      m_Paused(true)
{
    SetDefaults();
    ApplyParameters();
}

// Stop already releases the groups, so the second ReleaseGroups finds both pointers null and does
// nothing.
AudioSource::~AudioSource()
{
    Stop();
    ReleaseGroups();
    m_MembershipNode.RemoveFromList();
    m_ScheduleNode.RemoveFromList();
}

namespace
{
// Replaces every key with one at time 0; EvaluateByDistance then clamps any distance to that time,
// so the curve yields value everywhere.
void SetSingleKey(AnimationCurve& curve, float value)
{
    const AnimationCurve::Keyframe key(0.0f, value);
    curve.AssignKeys(&key, &key + 1);
}

// A distance curve needs a key to be evaluated; a lone key is a constant level, kept in 0..1.
void RepairDistanceCurve(AnimationCurve& curve)
{
    // A lone key of 1.7, for example, becomes a single key of 1.0 at time 0; curves with two or
    // more keys are left untouched.
    if (curve.GetKeyCount() == 0)
        SetSingleKey(curve, 1.0f);
    else if (curve.GetKeyCount() == 1)
        SetSingleKey(curve, std::clamp(curve.GetKey(0).value, 0.0f, 1.0f));
}

// Clamped to the curve's first and last key times before evaluating: an infinite distance would
// otherwise meet the flat end segment as 0 x infinity, and a NaN would search the keys with it.
float EvaluateByDistance(const AnimationCurve& curve, float distance)
{
    // With no keys there is no range to clamp into, so the result is 0.
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    const std::pair<float, float> range = curve.GetRange();
    // The expression distance == distance is false only for NaN, which is sent to the first key
    // time; with keys at 1 and 10, an infinite distance evaluates at 10.
    const float t = distance == distance ? std::clamp(distance, range.first, range.second) : range.first;
    return curve.EvaluateClamp(t);
}
} // namespace

// Only the stored settings change here; live channels keep their old values until the next
// ApplyParameters.
void AudioSource::SetDefaults()
{
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = false;
    m_ConeInsideAngle = 360.0f;
    m_ConeOutsideAngle = 360.0f;
    m_ConeOutsideVolume = 1.0f;
    // The rolloff curve is left as it is: resetting a source keeps an authored falloff.
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
}

void AudioSource::Reset()
{
    Super::Reset();
    SetDefaults();
}

// Enforces the same ranges the Apply methods clamp to, keeps max distance at or above min
// distance, and rebuilds distance curves that have fewer than two keys.
void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    RepairDistanceCurve(m_PanLevelCustomCurve);
    RepairDistanceCurve(m_SpreadCustomCurve);
}

void AudioSource::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    ApplyParameters();
    // Only for the awake modes in this mask, the last position is seeded from the transform, so
    // the first finite-difference velocity does not measure the jump from the zero it starts at.
    if (IsActive() && (awakeMode & (0x1 | 0x4 | 0x8)))
        if (Transform* t = QueryComponent<Transform>())
            m_LastPosition = t->GetPosition();
}

void AudioSource::Deactivate(int deactivateMode)
{
    // The base Deactivate is skipped as well as Stop.
    if (deactivateMode == kDeactivateForLevelUnload)
        return;
    Super::Deactivate(deactivateMode);
    Stop();
}

void AudioSource::RegisterWithUpdateManagers()
{
    // Nothing is scheduled without play on awake; PlayOnAwakeCallback checks the flag again
    // because it may be cleared before the call runs.
    if (!m_PlayOnAwake)
        return;
    // Due at once (a negative delay), in the dynamic-frame and start-up passes.
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->ScheduleDelayedCall(&AudioSource::PlayOnAwakeCallback, PPtr<Object>(this), -10.0f, nullptr, 0.0f, nullptr,
                                   DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunStartupFrame);
}

void AudioSource::PlayOnAwakeCallback(Object* object, void*)
{
    AudioSource* source = static_cast<AudioSource*>(object);
    // A source that is already playing is not restarted, since Play would stop it and begin again
    // from position 0.
    if (!source || source->IsPlaying())
        return;
    if (source->IsActive() && source->m_PlayOnAwake)
        source->Play(0);
}

void AudioSource::UnregisterFromUpdateManagers()
{
    // Leaving the update managers stops every sound, unlike a deactivation for a level unload.
    Stop();
}

void AudioSource::SettleVelocityUpdateMode()
{
    // The mode is looked up once a game object exists and then cached; while it stays unknown,
    // neither Update nor FixedUpdate refreshes any channel.
    if (m_VelocityUpdateMode == AudioManager::kVelocityUnknown && GetGameObjectPtr())
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(GetGameObject());
}

void AudioSource::Update()
{
    SettleVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityPerFrame)
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    SettleVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityFixedStep)
        UpdateChannels();
}

AudioClip* AudioSource::GetClip() const
{
    return m_AudioClip.Dereference();
}

void AudioSource::Play(uint64_t delay)
{
    // One-shots resume first, even when the main clip is missing or not ready and the method
    // returns early.
    for (OneShot* shot : m_OneShots)
        shot->channel.SetPaused(false);
    AudioClip* clip = GetClip();
    if (!clip || !clip->IsReadyToPlay())
        return;
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    bool paused = false;
    // A paused main channel is resumed rather than restarted; if GetPaused fails, the code falls
    // through to a fresh start.
    if (m_Channel && m_Channel.GetPaused(&paused) == kOk && paused)
    {
        // A resume: where it was, with the delay and the paused flag untouched.
        ApplyParameters();
        m_Channel.SetPaused(false);
        manager->AddSource(*this);
        return;
    }
    // A channel that is playing or pending is stopped, which also drops every one-shot, releases
    // the groups and unlinks the source from the manager; AssignChannelGroup then recreates the
    // groups.
    if (m_Channel)
        Stop();
    m_Channel = clip->CreateChannel();
    if (!m_Channel)
        return;
    // The plain source pointer has its low bit clear, so SourceFromUserData reads it as a main
    // channel.
    m_Channel.SetUserData(this);
    // An ungrouped channel is not kept: it is stopped and its handle cleared, so IsPlaying reports
    // false.
    if (!AssignChannelGroup(m_Channel))
    {
        m_Channel.Stop();
        m_Channel = Channel();
        return;
    }
    ApplyParameters();
    // Position and velocity are set before scheduling, and the play position is rewound to 0;
    // ScheduleSource then takes the delay in samples.
    Update3DAttributes(m_Channel);
    m_Channel.SetPosition(0);
    manager->ScheduleSource(*this, delay);
    // Clearing m_Paused makes IsPlaying report true while the scheduled start is still pending.
    m_Paused = false;
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    // From push_back onward the record is owned by m_OneShots and deleted by Stop,
    // ApplyBypassEffects or UpdateChannels.
    auto* record = new OneShot{clip.CreateChannel(), PPtr<AudioClip>(&clip), volumeScale, this};
    if (record->channel && !AssignChannelGroup(record->channel))
    {
        record->channel.Stop();
        record->channel = Channel();
    }
    // Covers both a clip that created no channel and a channel that could not be grouped.
    if (!record->channel)
    {
        delete record;
        return;
    }
    record->channel.SetUserData(OneShotUserData(record));
    const Transform* t = QueryComponent<Transform>();
    const AudioKit::Vector position = KitVector(t ? t->GetPosition() : Vector3f::zero);
    // Velocity is a default-constructed vector here; UpdateChannels gives the shot the source's
    // velocity on its next pass.
    const AudioKit::Vector still;
    record->channel.Set3DAttributes(&position, &still);
    m_OneShots.push_back(record);
    // Pushes volume times the shot's scale, pitch, loop off and the other settings before the
    // channel is unpaused; with volume 0.8 and scale 0.5, for example, the shot plays at 0.4.
    ApplyParameters();
    record->channel.SetPaused(false);
    manager->AddSource(*this);
}

void AudioSource::Stop()
{
    if (m_Channel)
        m_Channel.Stop();
    m_Channel = Channel();
    for (OneShot* shot : m_OneShots)
    {
        shot->channel.Stop();
        delete shot;
    }
    m_OneShots.clear();
    ReleaseGroups();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
    m_ScheduleNode.RemoveFromList();
    m_MembershipNode.RemoveFromList();
}

void AudioSource::ReleaseGroups()
{
    if (m_WetGroup)
        m_WetGroup->Release();
    if (m_DryGroup)
        m_DryGroup->Release();
    m_WetGroup = nullptr;
    m_DryGroup = nullptr;
}

void AudioSource::Pause()
{
    m_Paused = true;
    // With m_Paused set, IsPlaying no longer counts a pending start as playing and asks the
    // channel instead.
    m_Channel.SetPaused(true);
    for (OneShot* shot : m_OneShots)
        shot->channel.SetPaused(true);
}

bool AudioSource::IsPlaying()
{
    if (!m_Channel)
        return false;
    bool playing = false, paused = false;
    m_Channel.IsPlaying(&playing);
    // A failed paused query reads as not playing, even when m_Paused is clear.
    if (m_Channel.GetPaused(&paused) != kOk)
        return false;
    // Scheduled and not started yet counts as playing.
    if (!m_Paused)
        return true;
    return playing && !paused;
}

void AudioSource::SetClip(AudioClip* clip)
{
    // Compared by instance ID, so setting the same clip again, or null twice, leaves the current
    // sound playing.
    const InstanceID current = m_AudioClip.GetInstanceID();
    const InstanceID next = clip ? clip->GetInstanceID() : 0;
    if (current == next)
        return;
    Stop();
    m_AudioClip = PPtr<AudioClip>(clip);
}

void AudioSource::SetVolume(float volume)
{
    // NaN becomes 0 rather than going through clamp; a volume of 1.5 is stored as 1, and a
    // one-shot with scale 0.5 then gets 0.5.
    m_Volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    m_Channel.SetVolume(m_Volume);
    for (OneShot* shot : m_OneShots)
        shot->channel.SetVolume(m_Volume * shot->volumeScale);
}

void AudioSource::SetPitch(float pitch)
{
    // Pitch is stored unclamped here, while CheckConsistency keeps it within -3..3; frequency is
    // pitch times the clip's frequency, so pitch 0.5 on a clip of 44100 gives 22050.
    m_Pitch = pitch;
    AudioClip* clip = GetClip();
    if (clip && m_Channel)
        m_Channel.SetFrequency(pitch * float(clip->GetFrequency()));
    for (OneShot* shot : m_OneShots)
        if (AudioClip* shotClip = shot->clip.Dereference())
            shot->channel.SetFrequency(pitch * float(shotClip->GetFrequency()));
}

void AudioSource::ApplyCone()
{
    if (m_Channel)
    {
        // Reading the values back makes the stored settings whatever the kit accepted, and the
        // one-shots receive that adjusted set; the other Apply methods follow the same pattern.
        m_Channel.Set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
        m_Channel.Get3DConeSettings(&m_ConeInsideAngle, &m_ConeOutsideAngle, &m_ConeOutsideVolume);
    }
    for (OneShot* shot : m_OneShots)
        shot->channel.Set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
}

void AudioSource::ApplyPriority()
{
    if (m_Channel)
    {
        m_Channel.SetPriority(m_Priority);
        m_Channel.GetPriority(&m_Priority);
    }
    else
        m_Priority = std::clamp(m_Priority, 0, 255);
    for (OneShot* shot : m_OneShots)
        shot->channel.SetPriority(m_Priority);
}

void AudioSource::ApplyDopplerLevel()
{
    if (m_Channel)
    {
        m_Channel.Set3DDopplerLevel(m_DopplerLevel);
        m_Channel.Get3DDopplerLevel(&m_DopplerLevel);
    }
    else
        m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    for (OneShot* shot : m_OneShots)
        shot->channel.Set3DDopplerLevel(m_DopplerLevel);
}

void AudioSource::ApplyMinMaxDistance()
{
    // Clamped before the kit sees them so that max never falls below min; min -2 and max -5 both
    // become 0.
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    if (m_Channel)
    {
        m_Channel.Set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
        m_Channel.Get3DMinMaxDistance(&m_MinDistance, &m_MaxDistance);
    }
    for (OneShot* shot : m_OneShots)
        shot->channel.Set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
}

void AudioSource::ApplyPan()
{
    if (m_Channel)
    {
        m_Channel.SetPan(m_Pan);
        m_Channel.GetPan(&m_Pan);
    }
    else
        m_Pan = std::clamp(m_Pan, -1.0f, 1.0f);
    for (OneShot* shot : m_OneShots)
        shot->channel.SetPan(m_Pan);
}

void AudioSource::ApplyMute()
{
    if (m_Channel)
    {
        m_Channel.SetMute(m_Mute);
        m_Channel.GetMute(&m_Mute);
    }
    for (OneShot* shot : m_OneShots)
        shot->channel.SetMute(m_Mute);
}

void AudioSource::ApplyLoop()
{
    // One-shots never loop, whatever m_Loop says.
    m_Channel.SetMode(m_Loop ? kLoopNormal : kLoopOff);
    for (OneShot* shot : m_OneShots)
        shot->channel.SetMode(kLoopOff);
}

void AudioSource::ApplyBypassEffects()
{
    // Regrouping follows m_BypassEffects; a channel that cannot be moved is stopped and dropped.
    if (m_Channel && !AssignChannelGroup(m_Channel))
    {
        m_Channel.Stop();
        m_Channel = Channel();
    }
    // i advances only when a one-shot is kept, because erase shifts the next record into slot i.
    for (size_t i = 0; i < m_OneShots.size();)
    {
        if (AssignChannelGroup(m_OneShots[i]->channel))
        {
            ++i;
            continue;
        }
        m_OneShots[i]->channel.Stop();
        delete m_OneShots[i];
        m_OneShots.erase(m_OneShots.begin() + ptrdiff_t(i));
    }
}

void AudioSource::ApplyParameters()
{
    ApplyCone();
    ApplyPriority();
    ApplyDopplerLevel();
    ApplyMinMaxDistance();
    ApplyPan();
    SetPitch(m_Pitch);
    SetVolume(m_Volume);
    ApplyLoop();
    ApplyMute();
    // Skipped when there are no channels, so constructing or loading a source does not create
    // groups.
    if (m_Channel || !m_OneShots.empty())
        ApplyBypassEffects();
    AudioClip* clip = GetClip();
    // Only the main channel takes the clip's 2D or 3D mode; one-shot channels keep the mode set by
    // ApplyLoop.
    if (clip && m_Channel)
        m_Channel.SetMode(clip->m_3D ? kMode3D : kMode2D);
}

bool AudioSource::AssignChannelGroup(AudioKit::Channel channel)
{
    AudioManager* manager = GetAudioManagerPtr();
    System* system = manager ? manager->GetSystem() : nullptr;
    if (!system)
        return false;
    // Each group is created once and kept until ReleaseGroups; a failed creation is logged, left
    // null, and tried again on the next call.
    if (!m_DryGroup)
    {
        const int result = system->CreateChannelGroup("Dry Group", &m_DryGroup);
        if (result != kOk)
        {
            m_DryGroup = nullptr;
            LogSourceKitFailure(result);
        }
    }
    if (!m_WetGroup)
    {
        const int result = system->CreateChannelGroup("Wet Group", &m_WetGroup);
        if (result != kOk)
        {
            m_WetGroup = nullptr;
            LogSourceKitFailure(result);
        }
        else
            ApplyFilters();
    }
    // A call with an empty channel only makes sure the groups exist.
    if (!channel)
        return true;
    // Both groups are added to the master group on every call that has a channel; a failed add is
    // logged but does not stop the channel from being grouped.
    if (ChannelGroup* master = manager->GetMasterGroup())
        for (ChannelGroup* group : {m_DryGroup, m_WetGroup})
            if (group)
                if (const int result = master->AddGroup(group); result != kOk)
                    LogSourceKitFailure(result);
    ChannelGroup* target = m_BypassEffects ? m_DryGroup : m_WetGroup;
    // Fails if the chosen group could not be created, even when the other one exists; callers then
    // stop the channel.
    return target && channel.SetChannelGroup(target) == kOk;
}

void AudioSource::ApplyFilters()
{
    if (m_WetGroup)
        AudioFilters::MoveFilterDSPs(*this, m_WetGroup);
}

Vector3f AudioSource::ComputeVelocity(const Vector3f& position) const
{
    // A rigidbody's velocity takes precedence; otherwise it is a finite difference, so moving 0.5
    // units with an inverse delta time of 60 gives 30. With no time manager, the velocity is zero.
    if (Rigidbody* body = QueryComponent<Rigidbody>())
        return body->GetVelocity();
    TimeManager* time = GetTimeManagerPtr();
    return (position - m_LastPosition) * (time ? time->GetInvDeltaTime() : 0.0f);
}

void AudioSource::UpdateChannels()
{
    const Transform* t = QueryComponent<Transform>();
    // Computed once, before any attribute update moves m_LastPosition, and shared by every
    // channel; computed per channel, the later channels would see zero motion.
    const Vector3f velocity = ComputeVelocity(t ? t->GetPosition() : Vector3f::zero);
    for (size_t i = 0; i < m_OneShots.size();)
    {
        OneShot* shot = m_OneShots[i];
        bool playing = true;
        // If the playing query fails, the shot is kept for now; only a finished shot, or one that
        // Update3DAttributes rejects, is erased.
        if (shot->channel.IsPlaying(&playing) != kOk)
            playing = true;
        if (playing && Update3DAttributes(shot->channel, &velocity))
        {
            ++i;
            continue;
        }
        shot->channel.Stop();
        delete shot;
        m_OneShots.erase(m_OneShots.begin() + ptrdiff_t(i));
    }
    if (m_Channel)
    {
        bool paused = false;
        const int result = m_Channel.GetPaused(&paused);
        // Only an invalid handle clears the main channel; a paused main channel keeps its previous
        // attributes.
        if (result == kErrInvalidHandle)
            m_Channel = Channel();
        else if (!paused)
            Update3DAttributes(m_Channel, &velocity);
    }
}

bool AudioSource::Update3DAttributes(AudioKit::Channel channel, const Vector3f* velocityOverride)
{
    bool playing = false;
    // Returns false only for an empty or invalid channel, which UpdateChannels takes as the signal
    // to drop a one-shot.
    if (!channel || channel.IsPlaying(&playing) == kErrInvalidHandle)
        return false;
    const Transform* t = QueryComponent<Transform>();
    const Vector3f position = t ? t->GetPosition() : Vector3f::zero;
    const Vector3f velocity = velocityOverride ? *velocityOverride : ComputeVelocity(position);
    const AudioKit::Vector p = KitVector(position), v = KitVector(velocity);
    channel.Set3DAttributes(&p, &v);
    AudioManager* manager = GetAudioManagerPtr();
    if (AudioListener* listener = manager ? manager->GetListener() : nullptr)
    {
        // Measured to the listener's last recorded position; spread turns the curve's fraction
        // into degrees, so 0.25 gives 90.
        const float distance = Magnitude(position - listener->GetLastPosition());
        channel.Set3DPanLevel(EvaluateByDistance(m_PanLevelCustomCurve, distance));
        if (GetClip())
            channel.Set3DSpread(360.0f * EvaluateByDistance(m_SpreadCustomCurve, distance));
    }
    // Stored for the next finite-difference velocity.
    m_LastPosition = position;
    return true;
}

void AudioSource::Cleanup()
{
    Stop();
    AudioFilters::ReleaseFilterDSPs(*this);
    ReleaseGroups();
}

AudioSource* AudioSource::SourceFromUserData(void* userData)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(userData);
    if (!value)
        return nullptr;
    // A set low bit marks a one-shot record tagged by OneShotUserData; the owner is read from that
    // record's source field.
    if (value & 1)
        return reinterpret_cast<OneShot*>(value - 1)->source;
    return static_cast<AudioSource*>(userData);
}

float AudioSource::RolloffCallback(AudioKit::Channel channel, float distance)
{
    void* userData = nullptr;
    // Any failure to find an owner gives a gain of 0, which silences the channel.
    if (channel.GetUserData(&userData) != kOk)
        return 0.0f;
    const AudioSource* source = SourceFromUserData(userData);
    if (!source)
        return 0.0f;
    const float minDistance = source->m_MinDistance, maxDistance = source->m_MaxDistance;
    switch (source->m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        AudioManager* manager = GetAudioManagerPtr();
        const float scale = manager ? manager->GetRolloffScale() : 1.0f;
        // Beyond min distance, the manager's rolloff scale stretches the distance; with min 1,
        // scale 2 and distance 5, the effective distance is 9 and the gain 1/9.
        if (distance > minDistance && scale != 1.0f)
            distance = minDistance + scale * (distance - minDistance);
        // The floor of 0.000001 keeps the division finite at distance 0; min 2 at distance 4 gives
        // 0.5.
        return minDistance / std::max(distance, 0.000001f);
    }
    case kRolloffLinear:
        // Falls linearly from 1 at min distance to 0 at max distance, so min 1, max 11 and
        // distance 6 give 0.5; equal distances give 1.
        return maxDistance - minDistance > 0.0f ? (maxDistance - distance) / (maxDistance - minDistance) : 1.0f;
    case kRolloffCustom:
        // A curve without keys gives no gain.
        return EvaluateByDistance(source->m_RolloffCustomCurve, distance);
    default:
        // An unknown mode gives full gain.
        return 1.0f;
    }
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    // The cone settings and the runtime state are not transferred; loaded sources take their cone
    // values from the constructor.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_AudioClip, "m_audioClip", 2);
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 0x800);
    // Each Align follows a run of bools, so the field after it starts on an aligned boundary.
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume", 0);
    transfer.Transfer(m_Pitch, "m_Pitch", 0);
    transfer.Transfer(m_Loop, "Loop", 0);
    transfer.Transfer(m_Mute, "Mute", 0);
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority", 0);
    transfer.Transfer(m_DopplerLevel, "DopplerLevel", 0);
    transfer.Transfer(m_MinDistance, "MinDistance", 0);
    transfer.Transfer(m_MaxDistance, "MaxDistance", 0);
    transfer.Transfer(m_Pan, "Pan2D", 0);
    transfer.Transfer(m_RolloffMode, "rolloffMode", 0);
    transfer.Transfer(m_BypassEffects, "BypassEffects", 0);
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve", 0);
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve", 0);
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)
