/*
 * Owns the kit's system. StartSystem creates it once, configures the output and callbacks, and
 * takes the master group and a new auxiliary group. ShutdownSystem frees every source's,
 * listener's and clip's kit objects before closing the output, and RestartSystem rebuilds them.
 * Sources move between intrusive lists: AddSource or ScheduleSource enters them, and each Update
 * starts the scheduled ones against one DSP clock reading and moves them to the playing list
 * before updating listeners, sources and the kit. SetPause moves playing sources to the paused
 * list and plays them again on resume.
 */
#include "Runtime/Audio/AudioManager.h"

#include <vector>

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/SubsystemInterfaces/AudioInterface.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(AudioManager)

namespace
{
// Channels of the kit's output: the context a start-up makes ahead is made with as many.
constexpr int kOutputChannels = 100;
AudioKit::OutputType gOutputOverride = AudioKit::kOutputAutodetect;
int gSampleRateOverride = 0;

// A failed kit call: the message, then the kit's text for the code.
void LogKitFailure(const char* message, int result, uint32_t mode = kLogModeError)
{
    LogMessageString(std::string(message) + AudioKit::ResultText(result), 0, "Runtime/Audio/AudioManager", 0, mode);
}

// Only event type 0 is handled, and it switches to driver 0 whenever at least one driver exists;
// with no drivers the count call's result is returned and nothing is changed.
int OnDeviceListChanged(AudioKit::System* system, int type, void*, void*)
{
    if (type != 0)
        return AudioKit::kOk;
    int drivers = 0;
    int result = system->GetNumDrivers(&drivers);
    if (result != AudioKit::kOk || drivers == 0)
        return result;
    result = system->SetDriver(0);
    if (result != AudioKit::kOk)
        LogMessageString(std::string("FMOD failed to initialize default device...(") + AudioKit::ResultText(result) + ")", 0,
                         "Runtime/Audio/AudioManager.Callbacks", 0, kLogModeError);
    return result;
}

// Every loaded object of class T or a derived class, cast down; used to reach objects that are not
// in the manager's lists.
template<class T>
std::vector<T*> LiveObjects()
{
    std::vector<Object*> objects;
    Object::CollectDerivedObjects(T::GetClassIDStatic(), &objects);
    std::vector<T*> typed;
    typed.reserve(objects.size());
    for (Object* o : objects)
        typed.push_back(static_cast<T*>(o));
    return typed;
}

// What the player loop and its pause call: the manager in the audio slot, or nothing while the
// slot is empty.
class AudioManagerConnection final : public AudioManagerInterface
{
public:
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    void Update() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->Update();
    }
    void SetPause(bool pause) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPause(pause);
    }
    void PrepareOutput() override { AudioKit::PrepareOutputDevices(kOutputChannels); }
};
AudioManagerConnection gConnection;
} // namespace

AudioManager* GetAudioManagerPtr()
{
    Object* o = ManagerFromTable(kAudioManager);
    // A different class in the audio slot counts as no manager.
    return o && o->IsDerivedFrom(ClassID(AudioManager)) ? static_cast<AudioManager*>(o) : nullptr;
}

void SetAudioOutputOverride(AudioKit::OutputType output, int sampleRate)
{
    // Read only by ConfigureOutput, so it takes effect at the next start or restart.
    gOutputOverride = output;
    gSampleRateOverride = sampleRate;
}

void RegisterAudioModule()
{
    SetAudioManager(&gConnection, "audio manager over OpenAL Soft");
}

AudioManager::AudioManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      m_Volume(1.0f),
      m_SpeedOfSound(347.0f),
      m_DopplerFactor(1.0f),
      m_DefaultSpeakerMode(AudioKit::kSpeakerStereo),
      m_RolloffScale(1.0f),
      m_DSPBufferSize(0),
      m_AppliedVolume(1.0f),
      m_Paused(false),
      m_System(nullptr),
      m_MasterGroup(nullptr),
      m_AuxiliaryGroup(nullptr),
      m_SpeakerModeInUse(AudioKit::kSpeakerStereo),
      m_DriverCaps(0),
      m_DriverSpeakerMode(AudioKit::kSpeakerStereo)
{
}

AudioManager::~AudioManager()
{
    // Shutdown only closes the output; the system object itself is released here, after the kit
    // objects hanging off it are gone.
    ShutdownSystem();
    if (m_System)
        m_System->Release();
    m_System = nullptr;
    m_PlayingSources.clear();
    m_PausedSources.clear();
    m_ScheduledSources.clear();
    m_Listeners.clear();
}

void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_SpeedOfSound = 347.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = AudioKit::kSpeakerStereo;
    m_RolloffScale = 1.0f;
    m_DSPBufferSize = 0;
}

bool AudioManager::StartSystem()
{
    using namespace AudioKit;
    // After a shutdown the system object survives, so a restart reuses it and only reconfigures
    // it.
    if (!m_System)
    {
        const int result = System::Create(&m_System);
        if (result != kOk)
        {
            m_System = nullptr;
            LogKitFailure("FMOD failed to initialize ... ", result);
            return false;
        }
    }
    // Any failure below returns false, possibly with a system already created; callers test
    // m_System, not the result.
    if (!ConfigureOutput())
        return false;
    int result = m_System->SetStreamBufferSize(64000, 8);
    if (result != kOk)
    {
        LogKitFailure("FMOD failed to initialize ... ", result);
        return false;
    }
    result = m_System->SetCallback(&OnDeviceListChanged);
    if (result != kOk)
    {
        LogKitFailure("FMOD failed to setup system callbacks ... ", result);
        return false;
    }
    result = m_System->Set3DRolloffCallback(&AudioSource::RolloffCallback);
    if (result != kOk)
    {
        LogKitFailure("FMOD failed to setup channel callbacks ... ", result);
        return false;
    }
    result = m_System->GetMasterChannelGroup(&m_MasterGroup);
    if (result != kOk)
    {
        m_MasterGroup = nullptr;
        LogKitFailure("FMOD failed to setup channel groups ... ", result);
        return false;
    }
    result = m_System->CreateChannelGroup(nullptr, &m_AuxiliaryGroup);
    if (result != kOk)
    {
        m_AuxiliaryGroup = nullptr;
        LogKitFailure("FMOD failed to setup channel groups ... ", result);
        return false;
    }
    // The speaker mode was already chosen in ConfigureOutput; this records the default again after
    // a successful start.
    m_AuxiliaryGroup->SetVolume(1.0f);
    m_SpeakerModeInUse = m_DefaultSpeakerMode;
    return true;
}

bool AudioManager::ConfigureOutput()
{
    using namespace AudioKit;
    // The output and rate are overridden only when set; a rate of 0 keeps the kit's own.
    if (gOutputOverride != kOutputAutodetect)
    {
        m_System->SetOutput(gOutputOverride);
        if (gSampleRateOverride)
            m_System->SetSoftwareFormat(gSampleRateOverride);
    }
    int drivers = 0;
    m_System->GetNumDrivers(&drivers);
    // Without any driver the silent output is chosen, so the rest of the start-up still succeeds.
    if (drivers == 0)
    {
        const int result = m_System->SetOutput(kOutputNoSound);
        if (result != kOk)
        {
            LogKitFailure("FMOD failed to initialize nosound device... ", result);
            return false;
        }
    }
    int driver = 0;
    m_System->GetDriver(&driver);
    DriverCaps caps;
    int result = m_System->GetDriverCaps(driver, &caps);
    if (result != kOk)
    {
        LogKitFailure("FMOD failed to get driver capabilities ... ", result);
        return false;
    }
    m_DriverCaps = caps.caps;
    m_DriverSpeakerMode = caps.speakerMode;
    m_SpeakerModeInUse = m_DefaultSpeakerMode;
    // A driver with fewer speakers than the default lowers the mode, except for Prologic, which is
    // kept. Example: a 5.1 default on a stereo driver uses stereo.
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != kSpeakerPrologic)
        m_SpeakerModeInUse = m_DriverSpeakerMode;
    result = m_System->SetSpeakerMode(m_SpeakerModeInUse);
    // A refused speaker mode is only a warning; start-up goes on.
    if (result != kOk)
        LogKitFailure("FMOD failed to set speaker mode ... ", result, kLogModeWarning);
    // The audio-session record of a phone (let the user's music go on playing, or not) has no
    // counterpart on this platform; the kit is handed none.
    if (m_DSPBufferSize != 0)
    {
        result = m_System->SetDSPBufferSize(unsigned(m_DSPBufferSize), 4);
        if (result != kOk)
        {
            LogKitFailure("FMOD failed to set DSP Buffer size ... ", result);
            return false;
        }
    }
    result = m_System->Init(kOutputChannels, 0, nullptr);
    if (result != kOk)
    {
        LogKitFailure("FMOD failed to initialize ... ", result);
        return false;
    }
    return true;
}

void AudioManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The first awake starts the system; if that fails the settings below are not applied.
    if (!m_System)
    {
        StartSystem();
        m_Paused = false;
        if (!m_System)
            return;
    }
    // A default speaker mode changed since the start (for example by a settings load) needs a full
    // restart.
    if (m_SpeakerModeInUse != m_DefaultSpeakerMode)
    {
        RestartSystem();
        if (!m_System)
            return;
    }
    m_AppliedVolume = m_Volume;
    AudioKit::ChannelGroup* master = nullptr;
    if (m_System->GetMasterChannelGroup(&master) == AudioKit::kOk && master)
        master->SetVolume(m_AppliedVolume);
    // The volume and 3D settings are applied on each awake, so loaded values reach the kit.
    m_System->Set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

void AudioManager::ShutdownSystem()
{
    if (!m_System)
        return;
    // The order matters: channels held by sources and listener filter DSPs go first, then the
    // auxiliary group, then the clips' sounds, and only then is the output closed.
    for (AudioSource* source : LiveObjects<AudioSource>())
        source->Cleanup();
    for (AudioListener* listener : LiveObjects<AudioListener>())
        listener->ReleaseFilters();
    // Reverb zones have no class in this system: there is no kit reverb to release.
    if (m_AuxiliaryGroup)
        m_AuxiliaryGroup->Release();
    m_AuxiliaryGroup = nullptr;
    // The master group belongs to the kit: it goes with the output.
    m_MasterGroup = nullptr;
    for (AudioClip* clip : LiveObjects<AudioClip>())
        clip->ReleaseSounds();
    m_System->Close();
}

void AudioManager::RestartSystem()
{
    ShutdownSystem();
    StartSystem();
    // Clips get sounds from the new system; only listeners still in the list get their filters
    // back.
    for (AudioClip* clip : LiveObjects<AudioClip>())
        clip->Reload();
    for (ListNode<AudioListener>& node : m_Listeners)
        node->ApplyFilters();
}

int AudioManager::GetOutputSampleRate() const
{
    int rate = 44100;
    if (m_System)
        m_System->GetSoftwareFormat(&rate);
    return rate;
}

void AudioManager::Update()
{
    if (!m_System)
        return;
    // The lock makes every scheduled source read the same clock and start in the same mix step;
    // the unlock is done only if the lock succeeded.
    const bool locked = m_System->LockDSP() == AudioKit::kOk;
    unsigned high = 0, low = 0;
    m_System->GetDSPClock(&high, &low);
    // The two 32-bit halves form one 64-bit sample clock. Example: high 1, low 5 gives 4294967301.
    const uint64_t clock = (uint64_t(high) << 32) | low;
    for (SourceList::iterator i = m_ScheduledSources.begin(); i != m_ScheduledSources.end();)
    {
        AudioSource& source = **i;
        // The iterator is advanced before the source is touched, so a node leaving the list does
        // not break the walk.
        ++i;
        AudioKit::Channel channel = source.m_Channel;
        // A delay of 0 sets no start time; the channel is only unpaused, if the source is not
        // paused, and starts at once.
        if (source.m_ScheduledDelay != 0)
        {
            // A delay so large that it passes the end of the clock's range waits for ever.
            const uint64_t start = clock + source.m_ScheduledDelay < clock ? UINT64_MAX : clock + source.m_ScheduledDelay;
            channel.SetDelay(start);
        }
        channel.SetPaused(source.m_Paused);
        m_PlayingSources.push_back(source.m_MembershipNode);
    }
    if (locked)
        m_System->UnlockDSP();
    // The scheduled list is emptied only after all sources have been started, one front node at a
    // time.
    while (!m_ScheduledSources.empty())
        m_ScheduledSources.front().RemoveFromList();

    // Listeners are updated before sources, so sources work against this frame's listener
    // attributes; the kit's own update comes last.
    for (ListNode<AudioListener>& node : m_Listeners)
        node->Update();
    for (SourceList::iterator i = m_PlayingSources.begin(); i != m_PlayingSources.end();)
    {
        AudioSource& source = **i;
        ++i;
        source.Update();
    }
    m_System->Update();
}

void AudioManager::FixedUpdate()
{
    if (!m_System)
        return;
    for (ListNode<AudioListener>& node : m_Listeners)
        node->FixedUpdate();
    for (SourceList::iterator i = m_PlayingSources.begin(); i != m_PlayingSources.end();)
    {
        AudioSource& source = **i;
        ++i;
        source.FixedUpdate();
    }
}

void AudioManager::SetPause(bool pause)
{
    m_Paused = pause;
    if (pause)
    {
        // Only sources that are playing are paused and remembered; the rest stay where they are.
        for (SourceList::iterator i = m_PlayingSources.begin(); i != m_PlayingSources.end();)
        {
            AudioSource& source = **i;
            ++i;
            if (source.IsPlaying())
            {
                source.Pause();
                m_PausedSources.push_back(source.m_MembershipNode);
            }
        }
    }
    else
    {
        // On resume each remembered source is played again with no delay; the iterator is advanced
        // first in case Play moves the node.
        for (SourceList::iterator i = m_PausedSources.begin(); i != m_PausedSources.end();)
        {
            AudioSource& source = **i;
            ++i;
            source.Play(0);
        }
    }
}

AudioKit::Sound* AudioManager::CreateSound(const char* nameOrData, AudioKit::CreateSoundInfo info, unsigned mode, bool useHardware)
{
    using namespace AudioKit;
    if (!m_System)
        return nullptr;
    int softwareDecode = useHardware ? 0 : 1;
    // Streams suggested as MPEG are opened through the audio-queue type, with the software-decode
    // flag pointing at a local that lives for this call only.
    if (mode & kCreateStream)
    {
        if (info.suggestedSoundType == kTypeMPEG)
            info.suggestedSoundType = kTypeAudioQueue;
        info.audioQueueSoftwareDecode = &softwareDecode;
    }
    Sound* sound = nullptr;
    int result = m_System->CreateSound(nameOrData, mode, &info, &sound);
    // A format the kit refuses is tried once more as MPEG before giving up.
    if (result == kErrFormat)
    {
        info.suggestedSoundType = kTypeMPEG;
        result = m_System->CreateSound(nameOrData, mode, &info, &sound);
    }
    if (result != kOk || !sound)
        return nullptr;
    // Looping is turned off on every sound created here, whatever the mode asked for.
    sound->SetMode(kLoopOff);
    return sound;
}

AudioKit::Sound* AudioManager::CreateSoundFromWWW(WWW* download, bool threeD, int type, int format, int frequency, int channels)
{
    using namespace AudioKit;
    if (!m_System || !download)
        return nullptr;
    CreateSoundInfo info;
    info.channels = channels;
    info.defaultFrequency = frequency;
    info.format = format;
    info.decodeBufferSize = 16384;
    info.userData = download;
    info.suggestedSoundType = type;
    AudioClip::GetDownloadFileCallbacks(info);
    unsigned mode = kCreateStream | kSoftware | (threeD ? kMode3D : kMode2D) | kCustomRolloff3D | kLoopNormal;
    // MPEG streams search for the stream start; other types ignore tags, and raw data is opened
    // raw.
    if (type == kTypeMPEG)
        mode |= kMpegSearch;
    else
        mode |= kIgnoreTags | (type == kTypeRaw ? kOpenRaw : 0u);
    // The kit hands the name to the open callback: it is the download itself.
    return CreateSound(reinterpret_cast<const char*>(download), info, mode, false);
}

AudioKit::Channel AudioManager::PlaySound(AudioKit::Sound* sound, bool paused)
{
    AudioKit::Channel channel;
    // Any failure, including a missing sound or system, returns a default channel.
    if (!m_System || !sound || m_System->PlaySound(-1, sound, paused, &channel) != AudioKit::kOk)
        return AudioKit::Channel();
    return channel;
}

void AudioManager::AddSource(AudioSource& source)
{
    m_PlayingSources.push_back(source.m_MembershipNode);
}

void AudioManager::RemoveSource(AudioSource& source)
{
    // Taken off both lists, so the source is neither updated nor started by Update.
    source.m_ScheduleNode.RemoveFromList();
    source.m_MembershipNode.RemoveFromList();
}

void AudioManager::ScheduleSource(AudioSource& source, uint64_t delay)
{
    // A scheduled source leaves the playing or paused list until Update starts it and puts it back
    // in the playing list.
    source.m_MembershipNode.RemoveFromList();
    source.m_ScheduledDelay = delay;
    m_ScheduledSources.push_back(source.m_ScheduleNode);
}

void AudioManager::AddListener(AudioListener& listener)
{
    m_Listeners.push_back(listener.m_ListNode);
}

void AudioManager::RemoveListener(AudioListener& listener)
{
    listener.m_ListNode.RemoveFromList();
}

AudioListener* AudioManager::GetListener()
{
    return m_Listeners.empty() ? nullptr : m_Listeners.back().GetData();
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward, const Vector3f& up)
{
    if (!m_System)
        return;
    const AudioKit::Vector p{position.x, position.y, position.z}, v{velocity.x, velocity.y, velocity.z},
        f{forward.x, forward.y, forward.z}, u{up.x, up.y, up.z};
    m_System->Set3DListenerAttributes(0, &p, &v, &f, &u);
}

int AudioManager::GetVelocityUpdateMode(Quarn::GameObject& gameObject)
{
    // Walks up the parent chain, so a rigid body on any ancestor moves the listener or source to
    // the fixed step.
    for (Transform* t = gameObject.QueryComponent<Transform>(); t; t = t->GetParent())
    {
        Quarn::GameObject* go = t->GetGameObjectPtr();
        if (go && go->QueryComponent<Rigidbody>())
            return kVelocityFixedStep;
    }
    return kVelocityPerFrame;
}

bool AudioManager::IsSourcePlayingListed(const AudioSource& source) const
{
    // A linear search by node address; the cast is needed because the list is walked through
    // non-const iterators.
    for (const ListNode<AudioSource>& node : const_cast<SourceList&>(m_PlayingSources))
        if (&node == &source.m_MembershipNode)
            return true;
    return false;
}

bool AudioManager::IsSourcePausedListed(const AudioSource& source) const
{
    for (const ListNode<AudioSource>& node : const_cast<SourceList&>(m_PausedSources))
        if (&node == &source.m_MembershipNode)
            return true;
    return false;
}

bool AudioManager::IsSourceScheduled(const AudioSource& source) const
{
    return source.m_ScheduleNode.IsInList();
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The names given here are the serialized field names, and some contain spaces; renaming them
    // breaks loading of existing data.
    transfer.Transfer(m_Volume, "m_Volume", 0x800);
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound", 0);
    transfer.Transfer(m_DopplerFactor, "Doppler Factor", 0);
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode", 0);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale", 0);
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)
