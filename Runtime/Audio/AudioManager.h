#pragma once
// The global audio manager: owns the audio kit's system and its channel groups, creates every kit
// sound and channel for clips and sources, keeps the lists of playing, paused and scheduled sources
// and of listeners, starts scheduled sources together against the output clock, and pauses or
// resumes all audio with the player.
#include <cstdint>

#include "Kits/Audio/AudioKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Math/Vector3.h"

class AudioSource;
class AudioListener;
class WWW;
namespace Quarn
{
class GameObject;
}

class AudioManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(AudioManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(AudioManager)
public:
    enum VelocityUpdateMode
    {
        kVelocityUnknown = 0,
        kVelocityFixedStep = 1,
        kVelocityPerFrame = 2,
    };

    AudioManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioManager() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    bool StartSystem();
    bool ConfigureOutput();
    void ShutdownSystem();
    void RestartSystem();

    // The player loop's passes.
    void Update();
    void FixedUpdate() override;
    void SetPause(bool pause);
    bool GetPause() const { return m_Paused; }

    // Null when there is no system or the kit refuses; nothing is logged (the callers decide).
    AudioKit::Sound* CreateSound(const char* nameOrData, AudioKit::CreateSoundInfo info, unsigned mode, bool useHardware);
    AudioKit::Channel PlaySound(AudioKit::Sound* sound, bool paused);
    // A stream read from a download through the clip's file callbacks, while the download may still
    // be arriving (the kit pulls the new bytes in each Update).
    AudioKit::Sound* CreateSoundFromWWW(WWW* download, bool threeD, int type, int format, int frequency, int channels);

    void AddSource(AudioSource& source);
    void RemoveSource(AudioSource& source);
    void ScheduleSource(AudioSource& source, uint64_t delay);
    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    // The listener added last, or null.
    AudioListener* GetListener();
    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward, const Vector3f& up);
    // Fixed step when the game object or an ancestor has a rigid body, else per frame.
    static int GetVelocityUpdateMode(Quarn::GameObject& gameObject);

    // The kit's system (null before the first start) and its groups.
    AudioKit::System* GetSystem() const { return m_System; }
    AudioKit::ChannelGroup* GetMasterGroup() const { return m_MasterGroup; }
    // The output rate of the kit's mix (44100 without a system).
    int GetOutputSampleRate() const;

    float GetVolume() const { return m_Volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int GetDefaultSpeakerMode() const { return m_DefaultSpeakerMode; }
    void SetDefaultSpeakerMode(int mode) { m_DefaultSpeakerMode = mode; }
    int GetSpeakerModeInUse() const { return m_SpeakerModeInUse; }
    int GetDSPBufferSize() const { return m_DSPBufferSize; }
    void SetDSPBufferSize(int size) { m_DSPBufferSize = size; }

    // Lists, for the sources' and listeners' own bookkeeping and for tests.
    bool IsSourcePlayingListed(const AudioSource& source) const;
    bool IsSourcePausedListed(const AudioSource& source) const;
    bool IsSourceScheduled(const AudioSource& source) const;

    float m_Volume;
    float m_SpeedOfSound;
    float m_DopplerFactor;
    int m_DefaultSpeakerMode;
    float m_RolloffScale;
    int m_DSPBufferSize;

private:
    friend class AudioSource;
    friend class AudioListener;
    typedef List<ListNode<AudioSource>> SourceList;
    typedef List<ListNode<AudioListener>> ListenerList;

    float m_AppliedVolume;
    bool m_Paused;
    SourceList m_PlayingSources;
    SourceList m_PausedSources;
    SourceList m_ScheduledSources;
    ListenerList m_Listeners;
    AudioKit::System* m_System;
    AudioKit::ChannelGroup* m_MasterGroup;
    AudioKit::ChannelGroup* m_AuxiliaryGroup;
    int m_SpeakerModeInUse;
    unsigned m_DriverCaps;
    int m_DriverSpeakerMode;
};

// The manager of the manager table's audio slot, or null.
AudioManager* GetAudioManagerPtr();

// Where the kit sends its mix. The player leaves the default (the output device, or the silent
// output when there is none); tests choose the loopback output and its rate before the manager starts.
void SetAudioOutputOverride(AudioKit::OutputType output, int sampleRate = 0);

// Registers the audio module with the player: the player loop and its pause reach the manager in
// the audio slot through the audio connection.
void RegisterAudioModule();
