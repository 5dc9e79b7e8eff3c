#pragma once
// The component that plays clips on its game object: one main channel for its clip (started with an
// optional delay in output samples) and any number of one-shot channels, each with its own clip and
// volume scale. It routes its channels through its own dry and wet groups, feeds their 3D position
// and velocity to the kit and supplies their distance gain through the rolloff callback.
#include <cstdint>
#include <vector>

#include "Kits/Audio/AudioKit.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class AudioClip;

class AudioSource : public AudioBehaviour
{
    REGISTER_DERIVED_CLASS(AudioSource, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE(AudioSource)
public:
    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    struct OneShot
    {
        AudioKit::Channel channel;
        PPtr<AudioClip> clip;
        float volumeScale;
        AudioSource* source;
    };

    AudioSource(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioSource() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;
    void Update() override;
    void FixedUpdate() override;

    // Starts (or resumes) the main channel; the delay counts output samples from the manager's next
    // update.
    void Play(uint64_t delay = 0);
    void PlayOneShot(AudioClip& clip, float volumeScale = 1.0f);
    void Stop();
    void Pause();
    bool IsPlaying();
    // Stops first when the clip changes.
    void SetClip(AudioClip* clip);
    AudioClip* GetClip() const;
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    void ApplyParameters();
    bool AssignChannelGroup(AudioKit::Channel channel);
    void UpdateChannels();
    bool Update3DAttributes(AudioKit::Channel channel, const Vector3f* velocity = nullptr);
    // Stop, and the release of the filter DSPs and both groups (at audio shut-down).
    void Cleanup();
    void ApplyFilters();

    // The gain for a channel at a distance, by its source's rolloff settings (0 for a channel that
    // no source owns). Called by the kit on the main thread.
    static float RolloffCallback(AudioKit::Channel channel, float distance);
    // The source named by a channel's user data (a main channel's source, or a one-shot record's).
    static AudioSource* SourceFromUserData(void* userData);

    AudioKit::Channel GetMainChannel() const { return m_Channel; }
    const std::vector<OneShot*>& GetOneShots() const { return m_OneShots; }
    bool GetPausedFlag() const { return m_Paused; }
    AudioKit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    AudioKit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    int m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan;
    int m_RolloffMode;
    bool m_BypassEffects;
    AnimationCurve m_RolloffCustomCurve;   // gain by distance in the custom rolloff mode
    AnimationCurve m_PanLevelCustomCurve;  // 3D pan level by distance to the listener
    AnimationCurve m_SpreadCustomCurve;    // spread by distance, as a fraction of 360 degrees

private:
    friend class AudioManager;
    static void PlayOnAwakeCallback(Object* object, void* userData);
    void SettleVelocityUpdateMode();
    Vector3f ComputeVelocity(const Vector3f& position) const;
    void ReleaseGroups();
    void ApplyPriority();
    void ApplyDopplerLevel();
    void ApplyMinMaxDistance();
    void ApplyPan();
    void ApplyMute();
    void ApplyCone();
    void ApplyLoop();
    void ApplyBypassEffects();
    void SetDefaults();

    float m_ConeInsideAngle;
    float m_ConeOutsideAngle;
    float m_ConeOutsideVolume;
    std::vector<OneShot*> m_OneShots;
    AudioKit::Channel m_Channel;
    ListNode<AudioSource> m_MembershipNode;
    ListNode<AudioSource> m_ScheduleNode;
    uint64_t m_ScheduledDelay;
    AudioKit::ChannelGroup* m_DryGroup;
    AudioKit::ChannelGroup* m_WetGroup;
    int m_VelocityUpdateMode;
    Vector3f m_LastPosition;
    bool m_Paused;
};
