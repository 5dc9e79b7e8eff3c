// The audio kit over OpenAL Soft. One AL source per kit channel; the kit computes what OpenAL does
// not offer in the form the engine needs: distance gain through the caller's rolloff callback
// (OpenAL's distance model is off), group volume chains, 2D pan, pan level, doppler level, delayed
// starts exact to the output sample (a silence lead-in queued before the sound) and the output clock.
// A sample is one AL buffer; a stream is a few queued blocks that the streaming thread refills as
// they are played, looping by starting its decoder over.
#include "Kits/Audio/AudioKitInternal.h"
#include "Kits/Audio/AudioMixerMemory.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace AudioKit
{
const char* ResultText(int result)
{
    switch (result)
    {
    case kOk: return "No errors.";
    case kErrBadCommand: return "Tried to call a function on a data type that does not allow this type of functionality (ie calling Sound::lock on a streaming sound). ";
    case kErrChannelAlloc: return "Error trying to allocate a channel. ";
    case kErrFileBad: return "Error loading file. ";
    case kErrFileCouldNotSeek: return "Couldn't perform seek operation. This is a limitation of the medium (ie netstreams) or the file format. ";
    case kErrFileEof: return "End of file unexpectedly reached while trying to read essential data (truncated data?). ";
    case kErrFileNotFound: return "File not found. ";
    case kErrFormat: return "Unsupported file or audio format. ";
    case kErrInitialization: return "FMOD was not initialized correctly to support this function. ";
    case kErrInitialized: return "Cannot call this command after System::init. ";
    case kErrInvalidHandle: return "An invalid object handle was used. ";
    case kErrInvalidParam: return "An invalid parameter was passed to this function. ";
    case kErrMemory: return "Not enough memory or resources. ";
    case kErrNotReady: return "Operation could not be performed because specified sound/DSP connection is not ready. ";
    case kErrOutputInit: return "Error initializing output device. ";
    case kErrUninitialized: return "This command failed because System::init or System::setDriver was not called. ";
    default: return "Unknown error.";
    }
}

namespace
{
constexpr float kSpeedOfSound = 343.3f;

float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Cross(const Vector& a, const Vector& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(const Vector& v) { return std::sqrt(Dot(v, v)); }
bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

ALenum ChannelsOfSpeakerMode(int mode)
{
    switch (mode)
    {
    case kSpeakerMono: return ALC_MONO_SOFT;
    case kSpeakerQuad: return ALC_QUAD_SOFT;
    case kSpeaker5Point1: return ALC_5POINT1_SOFT;
    case kSpeaker7Point1: return ALC_7POINT1_SOFT;
    default: return ALC_STEREO_SOFT;   // stereo, prologic (matrix-encoded stereo), raw, surround
    }
}
} // namespace

int System::Impl::OutputChannels() const
{
    switch (ChannelsOfSpeakerMode(speakerMode))
    {
    case ALC_MONO_SOFT: return 1;
    case ALC_QUAD_SOFT: return 4;
    case ALC_5POINT1_SOFT: return 6;
    case ALC_7POINT1_SOFT: return 8;
    default: return 2;
    }
}

uint64_t System::Impl::Clock()
{
    if (usesLoopbackDevice || !device)
        return renderedFrames.load();
    ALCint64SOFT ns = 0;
    if (getInteger64)
        getInteger64(device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
    ns -= clockOriginNs;
    return clockBase + (ns > 0 ? uint64_t((__int128)ns * sampleRate / 1000000000) : 0);
}

Slot* System::Impl::Resolve(uint32_t handle)
{
    const uint32_t index = handle & ((1u << kIndexBits) - 1);
    if (index >= slots.size())
        return nullptr;
    Slot& slot = slots[index];
    if (!slot.active || slot.generation != (handle >> kIndexBits))
        return nullptr;
    return &slot;
}

// A started channel whose source stopped by itself has played to its end.
bool System::Impl::CheckEnded(Slot& slot)
{
    if (!slot.active || !slot.started)
        return false;
    if (slot.sound->stream)
    {
        if (!StreamEnded(*slot.sound, slot.source))
            return false;
        Free(slot);
        return true;
    }
    // A looping source never ends by itself (its lead-in, when it has one, does not loop yet).
    if ((slot.mode & kLoopNormal) && !slot.leadIn)
        return false;
    ALint state = AL_INITIAL;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED)
        return false;
    Free(slot);
    return true;
}

void System::Impl::SweepEnded()
{
    for (Slot& slot : slots)
        if (slot.active && !CheckEnded(slot))
            slot.sweptThisFrame = true;
}

void System::Impl::Free(Slot& slot)
{
    if (slot.sound && slot.sound->stream && slot.started)
    {
        std::lock_guard<std::recursive_mutex> lock(streamMutex);
        if (slot.sound->stream->source == slot.source)
            DetachStream(*slot.sound);
    }
    alSourceStop(slot.source);
    alSourcei(slot.source, AL_BUFFER, 0);
    if (slot.leadIn)
    {
        alDeleteBuffers(1, &slot.leadIn);
        slot.leadIn = 0;
    }
    const uint32_t generation = slot.generation + 1;
    const ALuint source = slot.source;
    slot = Slot();
    slot.source = source;
    // Generation 0 never names a live channel.
    slot.generation = (generation & ((1u << (32 - kIndexBits)) - 1)) ? generation : 1;
    pendingStarts.erase(std::remove_if(pendingStarts.begin(), pendingStarts.end(),
                                       [&](int i) { return &slots[size_t(i)] == &slot; }),
                        pendingStarts.end());
}

float System::Impl::Distance(const Slot& slot) const
{
    return Length(Sub(slot.position, listenerPosition));
}

void System::Impl::ComputeRolloff(int index)
{
    Slot& slot = slots[size_t(index)];
    if (!(slot.mode & kMode3D))
    {
        slot.rolloffGain = 1.0f;
        return;
    }
    const float distance = Distance(slot);
    float gain;
    if ((slot.sound->mode & kCustomRolloff3D) && rolloff)
        gain = rolloff(Channel(owner, MakeHandle(index, slot.generation)), distance);
    else
    {
        // Inverse distance, flat inside the min distance and beyond the max distance.
        const float d = std::clamp(distance, slot.minDistance, std::max(slot.minDistance, slot.maxDistance));
        const float scaled = slot.minDistance + (d - slot.minDistance) * rolloffScale;
        gain = scaled > 0.0f ? slot.minDistance / scaled : 1.0f;
    }
    // The callback may answer anything: a negative gain is silence, and NaN too.
    slot.rolloffGain = std::isfinite(gain) && gain > 0.0f ? gain : 0.0f;
}

void System::Impl::ApplyGain(Slot& slot)
{
    float gain = slot.mute ? 0.0f : slot.volume;
    if (slot.group)
        gain *= slot.group->EffectiveVolume();
    if (slot.mode & kMode3D)
        gain *= slot.rolloffGain;
    if (!std::isfinite(gain) || gain < 0.0f)
        gain = 0.0f;
    gain = std::min(gain, gainLimit);
    if (gain != slot.appliedGain)
    {
        alSourcef(slot.source, AL_GAIN, gain);
        slot.appliedGain = gain;
    }
}

void System::Impl::ApplyPosition(Slot& slot)
{
    if (!(slot.mode & kMode3D))
    {
        const float pan = std::clamp(slot.pan, -1.0f, 1.0f);
        alSource3f(slot.source, AL_POSITION, pan, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - pan * pan)));
        return;
    }
    // Into the listener's frame (right, up, forward), then OpenAL's (forward is -z).
    const Vector relative = Sub(slot.position, listenerPosition);
    const Vector right = Cross(listenerUp, listenerForward);
    Vector dir{Dot(relative, right), Dot(relative, listenerUp), -Dot(relative, listenerForward)};
    float length = Length(dir);
    if (!(length > 1e-6f) || !std::isfinite(length))
        dir = {0.0f, 0.0f, -1.0f};
    else
        dir = {dir.x / length, dir.y / length, dir.z / length};
    // Pan level blends between "straight ahead" (unpanned) and the real direction.
    const float level = std::clamp(slot.panLevel, 0.0f, 1.0f);
    Vector blended{dir.x * level, dir.y * level, dir.z * level - (1.0f - level)};
    length = Length(blended);
    if (length > 1e-6f)
        blended = {blended.x / length, blended.y / length, blended.z / length};
    else
        blended = {0.0f, 0.0f, -1.0f};
    alSource3f(slot.source, AL_POSITION, blended.x, blended.y, blended.z);
}

void System::Impl::ApplyPitch(Slot& slot)
{
    const float base = slot.sound && slot.sound->frequency > 0 ? slot.frequency / float(slot.sound->frequency) : 0.0f;
    const bool held = !(base > 0.0f) || !std::isfinite(base);
    float doppler = 1.0f;
    const float scale = dopplerScale * slot.dopplerLevel;
    if (!held && (slot.mode & kMode3D) && scale > 0.0f)
    {
        const Vector toListener = Sub(listenerPosition, slot.position);
        const float distance = Length(toListener);
        if (distance > 1e-6f)
        {
            const float limit = kSpeedOfSound / scale * 0.99f;
            const float vls = std::min(Dot(listenerVelocity, toListener) / distance, limit);
            const float vss = std::min(Dot(slot.velocity, toListener) / distance, limit);
            doppler = (kSpeedOfSound - scale * vls) / (kSpeedOfSound - scale * vss);
            if (!std::isfinite(doppler) || doppler <= 0.0f)
                doppler = 1.0f;
        }
    }
    const float pitch = std::clamp(base * doppler, 1e-4f, 255.0f);
    if (!held && pitch != slot.appliedPitch)
    {
        alSourcef(slot.source, AL_PITCH, pitch);
        slot.appliedPitch = pitch;
    }
    if (held != slot.held)
    {
        slot.held = held;
        SyncPlayState(slot);
    }
}

void System::Impl::SyncPlayState(Slot& slot)
{
    if (!slot.started)
        return;
    const bool shouldPlay = !slot.paused && !slot.held;
    std::unique_lock<std::recursive_mutex> lock(streamMutex, std::defer_lock);
    if (slot.sound->stream)
    {
        // A stream that ran dry is started again by the streaming thread once its data is there.
        lock.lock();
        slot.sound->stream->shouldPlay = shouldPlay;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    // A channel started while paused or held has not been played yet; one waiting for the common
    // start of this pass (LockDSP) is left to it.
    const int index = int(&slot - slots.data());
    const bool notYetPlayed = state == AL_INITIAL && std::find(pendingStarts.begin(), pendingStarts.end(), index) == pendingStarts.end();
    if (shouldPlay && (state == AL_PAUSED || notYetPlayed))
        alSourcePlay(slot.source);
    else if (!shouldPlay && state == AL_PLAYING)
        alSourcePause(slot.source);
}

// Hands the channel's buffers to its source, with a silence lead-in for a delay; the caller plays it.
void System::Impl::Start(int index)
{
    Slot& slot = slots[size_t(index)];
    SoundImpl& sound = *slot.sound;
    const uint64_t now = lockDepth > 0 ? lockClock : Clock();
    uint64_t lead = slot.hasDelay && slot.delayClock > now ? slot.delayClock - now : 0;
    // The lead-in is made of the sound's own samples (a queue holds one format), so it is counted
    // at the sound's rate: exact when the sound and the output share their rate.
    const double framesPerTick = double(sound.frequency) / double(sampleRate);
    uint64_t leadFrames = uint64_t(std::llround(double(lead) * framesPerTick));
    leadFrames = std::min<uint64_t>(leadFrames, uint64_t(sound.frequency) * 3600);
    alSourceStop(slot.source);
    alSourcei(slot.source, AL_BUFFER, 0);
    const bool loop = (slot.mode & kLoopNormal) != 0;
    if (sound.stream)
    {
        std::lock_guard<std::recursive_mutex> lock(streamMutex);
        StreamState& st = *sound.stream;
        if (st.source)
            DetachStream(sound);
        // A stream replayed starts again from its beginning (or the position asked for).
        if (!st.fresh || slot.startOffset)
        {
            if (st.decoder->Seek(slot.startOffset) == kOk)
                st.decodedPosition = slot.startOffset;
        }
        st.atEnd = false;
        st.source = slot.source;
        st.loop = loop;
        st.shouldPlay = !slot.paused;
        if (leadFrames > 0)
        {
            std::vector<uint8_t> silence(size_t(leadFrames) * BytesPerFrame(sound), 0);
            alGenBuffers(1, &st.leadIn);
            alBufferData(st.leadIn, sound.alFormat, silence.data(), ALsizei(silence.size()), sound.frequency);
            alSourceQueueBuffers(slot.source, 1, &st.leadIn);
            st.leadInFrames = ALint(leadFrames);
        }
        // Looping is the decoder's: it starts over when it reaches the end.
        alSourcei(slot.source, AL_LOOPING, AL_FALSE);
        FillStream(sound);
    }
    else if (leadFrames > 0)
    {
        std::vector<uint8_t> silence(size_t(leadFrames) * BytesPerFrame(sound), 0);
        alGenBuffers(1, &slot.leadIn);
        alBufferData(slot.leadIn, sound.alFormat, silence.data(), ALsizei(silence.size()), sound.frequency);
        const ALuint queue[2] = {slot.leadIn, sound.buffer};
        alSourceQueueBuffers(slot.source, 2, queue);
        slot.leadInFrames = ALint(leadFrames);
        // Looping begins once the lead-in is over (Update takes the lead-in off the queue).
        alSourcei(slot.source, AL_LOOPING, AL_FALSE);
    }
    else
    {
        alSourcei(slot.source, AL_BUFFER, ALint(sound.buffer));
        alSourcei(slot.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    if (slot.startOffset && !sound.stream)
        alSourcei(slot.source, AL_SAMPLE_OFFSET, ALint(std::min(slot.startOffset, sound.frames)) + slot.leadInFrames);
    // Positions are given in the listener's frame, and gains above 1 pass (the rolloff may ask for them).
    alSourcei(slot.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(slot.source, AL_MAX_GAIN, gainLimit);
    slot.appliedGain = slot.appliedPitch = -1.0f;
    ComputeRolloff(index);
    ApplyPosition(slot);
    ApplyPitch(slot);
    ApplyGain(slot);
    slot.started = true;
    slot.pendingStart = false;
}

void System::Impl::PlayStarted(const std::vector<int>& indices)
{
    std::vector<ALuint> sources;
    for (int i : indices)
    {
        Slot& slot = slots[size_t(i)];
        if (slot.active && slot.started && !slot.paused && !slot.held)
            sources.push_back(slot.source);
    }
    // One call: OpenAL starts them all at the same output sample.
    if (!sources.empty())
        alSourcePlayv(ALsizei(sources.size()), sources.data());
}

namespace
{
// Systems whose silent mixer thread runs. A process that ends without closing its audio system
// (a start-up failure returning from main, say) must stop these threads before OpenAL Soft's own
// clean-up at exit tears down the locks the next render call takes.
std::mutex gSilentMixersMutex;
std::vector<System::Impl*> gSilentMixers;

void StopSilentMixersAtExit()
{
    std::vector<System::Impl*> running;
    {
        std::lock_guard<std::mutex> lock(gSilentMixersMutex);
        running.swap(gSilentMixers);
    }
    for (System::Impl* impl : running)
    {
        impl->stopSilentMixer = true;
        if (impl->silentMixer.joinable())
            impl->silentMixer.join();
    }
}
} // namespace

void System::Impl::StartSilentMixer()
{
    // Registered once, after OpenAL Soft has loaded, so it runs before the library's own clean-up.
    static const bool registered = std::atexit(&StopSilentMixersAtExit) == 0;
    (void)registered;
    // No device: mix at the real pace and throw the result away, so time passes for sounds. The
    // clock goes on from wherever it stands (a reopened output keeps counting).
    stopSilentMixer = false;
    silentMixer = std::thread([this] {
        std::vector<float> scratch(size_t(4096) * size_t(OutputChannels()));
        const auto begin = std::chrono::steady_clock::now();
        const uint64_t first = renderedFrames.load();
        while (!stopSilentMixer)
        {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            const uint64_t due = first + uint64_t(elapsed * sampleRate);
            while (renderedFrames < due && !stopSilentMixer)
            {
                const int frames = int(std::min<uint64_t>(4096, due - renderedFrames));
                renderSamples(device, scratch.data(), frames);
                renderedFrames += uint64_t(frames);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::lock_guard<std::mutex> lock(gSilentMixersMutex);
    gSilentMixers.push_back(this);
}

void System::Impl::StopSilentMixer()
{
    {
        std::lock_guard<std::mutex> lock(gSilentMixersMutex);
        gSilentMixers.erase(std::remove(gSilentMixers.begin(), gSilentMixers.end(), this), gSilentMixers.end());
    }
    if (!silentMixer.joinable())
        return;
    stopSilentMixer = true;
    silentMixer.join();
    stopSilentMixer = false;
}

// ---------------------------------------------------------------------------------------------
// System

System::System() : m_Impl(std::make_unique<Impl>())
{
    m_Impl->owner = this;
}

System::~System()
{
    Close();
    for (SoundImpl* sound : m_Impl->sounds)
        delete sound;
}

int System::Create(System** system)
{
    if (!system)
        return kErrInvalidParam;
    *system = new System();
    return kOk;
}

int System::Release()
{
    delete this;
    return kOk;
}

bool System::IsInitialised() const { return m_Impl->Initialised(); }

int System::SetOutput(OutputType output)
{
    if (m_Impl->Initialised())
        return kErrInitialized;
    if (output != kOutputAutodetect && output != kOutputNoSound && output != kOutputLoopback)
        return kErrInvalidParam;
    if (output != kOutputAutodetect && m_Impl->device)
    {
        m_Impl->DropPreparedContext();
        alcCloseDevice(m_Impl->device);
        m_Impl->device = nullptr;
    }
    m_Impl->output = output;
    return kOk;
}

int System::GetOutput(OutputType* output)
{
    if (!output)
        return kErrInvalidParam;
    *output = m_Impl->output;
    return kOk;
}

int System::SetSoftwareFormat(int sampleRate)
{
    if (m_Impl->Initialised())
        return kErrInitialized;
    if (sampleRate < 8000 || sampleRate > 192000)
        return kErrInvalidParam;
    m_Impl->sampleRate = sampleRate;
    return kOk;
}

int System::GetSoftwareFormat(int* sampleRate)
{
    if (!sampleRate)
        return kErrInvalidParam;
    *sampleRate = m_Impl->sampleRate;
    return kOk;
}

namespace
{
// What PrepareOutputDevices made ahead: the default device and its context, or nothing when the
// device list was empty or the device or context could not be made (the System then tries again
// itself and fails as it would have).
struct PreparedOutput
{
    bool opened = false;   // the default device was tried (device null: it failed)
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    int channels = 0;
};

// The work PrepareOutputDevices started. The library hands out its device list in a buffer that a
// second probe replaces, so the kit's own calls wait for this one first; a future of std::async,
// so a process that ends early still waits for the worker.
std::future<PreparedOutput> gOutputProbe;
bool gOutputPrepared = false;

const ALCchar* ProbeOutputDevices()
{
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT"))
        return alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    return alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
}

// A context for `maxChannels` sources, after the loopback device's `format` attributes if any. No
// auxiliary sends: the kit makes no effect slots for them, and the library reserves room for every
// send in each of its voices, all of it cleared when the context is made.
ALCcontext* CreateOutputContext(ALCdevice* device, int maxChannels, std::initializer_list<ALCint> format = {})
{
    std::vector<ALCint> attributes(format);
    attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES, maxChannels,
                                         ALC_STEREO_SOURCES, maxChannels, ALC_MAX_AUXILIARY_SENDS, 0, 0});
    return alcCreateContext(device, attributes.data());
}

void WaitForOutputProbe()
{
    if (gOutputProbe.valid())
        gOutputProbe.wait();
}

// The prepared output, once; nothing when none was prepared or it was taken already.
PreparedOutput TakePreparedOutput()
{
    return gOutputProbe.valid() ? gOutputProbe.get() : PreparedOutput{};
}

std::vector<std::string> OutputDeviceNames()
{
    WaitForOutputProbe();
    std::vector<std::string> names;
    const ALCchar* list = ProbeOutputDevices();
    for (const ALCchar* p = list; p && *p; p += std::strlen(p) + 1)
        names.emplace_back(p);
    return names;
}
} // namespace

void PrepareOutputDevices(int maxChannels)
{
    if (gOutputPrepared)
        return;
    gOutputPrepared = true;
    gOutputProbe = std::async(std::launch::async, [maxChannels] {
        PreparedOutput prepared;
        const ALCchar* list = ProbeOutputDevices();
        // As GetNumDrivers: no listed device, no default device opened.
        if (!list || !*list || maxChannels < 1 || maxChannels > 255)
            return prepared;
        prepared.opened = true;
        prepared.device = alcOpenDevice(nullptr);
        if (!prepared.device)
            return prepared;
        prepared.context = CreateOutputContext(prepared.device, maxChannels);
        prepared.channels = maxChannels;
        // Before any source exists, as OpenOutput does it for a context of its own.
        if (prepared.context)
            ReleaseUnusedMixerVoices(prepared.context);
        return prepared;
    });
}

ALCdevice* System::Impl::OpenDefaultDevice()
{
    const PreparedOutput prepared = TakePreparedOutput();
    DropPreparedContext();
    preparedContext = prepared.context;
    preparedChannels = prepared.channels;
    // A device that failed ahead is not tried again: the library would say why a second time.
    return prepared.opened ? prepared.device : alcOpenDevice(nullptr);
}

void System::Impl::DropPreparedContext()
{
    if (preparedContext)
        alcDestroyContext(preparedContext);
    preparedContext = nullptr;
}

int System::GetNumDrivers(int* count)
{
    if (!count)
        return kErrInvalidParam;
    Impl& s = *m_Impl;
    if (s.output != kOutputAutodetect)
    {
        *count = 1;
        return kOk;
    }
    // A listed device may still fail to open (a sound server without a card): the default device is
    // opened here once, kept for Init, and a machine where it cannot open has no driver at all.
    const std::vector<std::string> names = OutputDeviceNames();
    if (!names.empty() && !s.device && !s.Initialised())
    {
        s.device = s.OpenDefaultDevice();
    }
    *count = s.device || s.Initialised() ? int(std::max<size_t>(names.size(), 1)) : 0;
    return kOk;
}

int System::GetDriver(int* driver)
{
    if (!driver)
        return kErrInvalidParam;
    *driver = m_Impl->driver;
    return kOk;
}

int System::SetDriver(int driver)
{
    int count = 0;
    GetNumDrivers(&count);
    if (driver < -1 || driver >= count)
        return kErrInvalidParam;
    m_Impl->driver = std::max(driver, 0);
    return kOk;
}

int System::GetDriverCaps(int driver, DriverCaps* caps)
{
    if (!caps)
        return kErrInvalidParam;
    int count = 0;
    GetNumDrivers(&count);
    if (driver < 0 || driver >= std::max(count, 1))
        return kErrInvalidParam;
    // OpenAL Soft mixes in software for every device and reports no layout before opening one:
    // a stereo output is what every device offers here.
    caps->caps = 0;
    caps->speakerMode = kSpeakerStereo;
    return kOk;
}

int System::SetSpeakerMode(int mode)
{
    if (m_Impl->Initialised())
        return kErrInitialized;
    if (mode < kSpeakerRaw || mode > kSpeakerPrologic)
        return kErrInvalidParam;
    m_Impl->speakerMode = mode;
    return kOk;
}

int System::GetSpeakerMode(int* mode)
{
    if (!mode)
        return kErrInvalidParam;
    *mode = m_Impl->speakerMode;
    return kOk;
}

int System::SetDSPBufferSize(unsigned length, int buffers)
{
    if (m_Impl->Initialised())
        return kErrInitialized;
    // OpenAL Soft sizes its own periods; the request is accepted when it is sensible.
    if (length < 16 || length > 65536 || buffers < 2 || buffers > 16)
        return kErrInvalidParam;
    return kOk;
}

int System::SetStreamBufferSize(unsigned size, unsigned timeUnit)
{
    // A stream keeps its own queue of a few decoded blocks; the request is accepted when sensible.
    return size == 0 ? kErrInvalidParam : kOk;
}

int System::Impl::OpenOutput()
{
    WaitForOutputProbe();
    Impl& s = *this;
    bool preparedTaken = false;
    s.usesLoopbackDevice = s.output != kOutputAutodetect;
    if (s.usesLoopbackDevice)
    {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
            return kErrOutputInit;
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        s.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        s.device = openLoopback ? openLoopback(nullptr) : nullptr;
        if (!s.device || !s.renderSamples)
            return kErrOutputInit;
        s.context = CreateOutputContext(s.device, s.maxChannels,
                                        {ALC_FORMAT_CHANNELS_SOFT, ChannelsOfSpeakerMode(s.speakerMode),
                                         ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, s.sampleRate});
    }
    else
    {
        // Driver 0 is the default device, possibly opened already while the drivers were counted.
        const std::vector<std::string> names = OutputDeviceNames();
        if (s.device && s.driver != 0)
        {
            s.DropPreparedContext();
            alcCloseDevice(s.device);
            s.device = nullptr;
        }
        if (!s.device)
            s.device = alcOpenDevice(s.driver > 0 && size_t(s.driver) < names.size() ? names[size_t(s.driver)].c_str() : nullptr);
        if (!s.device)
            return kErrOutputInit;
        if (s.preparedContext && s.preparedChannels == s.maxChannels)
        {
            s.context = s.preparedContext;
            s.preparedContext = nullptr;
            preparedTaken = true;
        }
        else
        {
            s.DropPreparedContext();
            s.context = CreateOutputContext(s.device, s.maxChannels);
        }
        s.getInteger64 = nullptr;
        if (alcIsExtensionPresent(s.device, "ALC_SOFT_device_clock"))
            s.getInteger64 = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(s.device, "alcGetInteger64vSOFT"));
        // The output clock starts here: a device made ahead has been playing silence since, and
        // keeps its count across a context made again on it.
        s.clockOriginNs = 0;
        if (s.getInteger64)
            s.getInteger64(s.device, ALC_DEVICE_CLOCK_SOFT, 1, &s.clockOriginNs);
    }
    if (!s.context || !alcMakeContextCurrent(s.context))
    {
        CloseOutput();
        return kErrOutputInit;
    }
    if (!preparedTaken)
        ReleaseUnusedMixerVoices(s.context);
    ALCint rate = 0;
    alcGetIntegerv(s.device, ALC_FREQUENCY, 1, &rate);
    if (rate > 0)
        s.sampleRate = rate;
    s.deferUpdates = nullptr;
    s.processUpdates = nullptr;
    if (alIsExtensionPresent("AL_SOFT_deferred_updates"))
    {
        s.deferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
        s.processUpdates = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    }
    alDistanceModel(AL_NONE);
    alDopplerFactor(0.0f);
    s.gainLimit = alIsExtensionPresent("AL_SOFT_gain_clamp_ex") ? alGetFloat(AL_GAIN_LIMIT_SOFT) : 1.0f;
    if (!(s.gainLimit >= 1.0f))
        s.gainLimit = 1.0f;
    s.slots.resize(size_t(s.maxChannels));
    for (Slot& slot : s.slots)
    {
        alGetError();
        alGenSources(1, &slot.source);
        if (alGetError() != AL_NO_ERROR)
        {
            CloseOutput();
            return kErrMemory;
        }
    }
    s.deviceLostReported = false;
    if (s.output == kOutputNoSound)
        StartSilentMixer();
    if (s.output != kOutputLoopback)
        StartStreamer();
    return kOk;
}

void System::Impl::CloseOutput()
{
    Impl& s = *this;
    StopStreamer();
    StopSilentMixer();
    if (s.context)
        alcMakeContextCurrent(s.context);
    for (Slot& slot : s.slots)
    {
        if (s.context)
            s.Free(slot);
        if (slot.source && s.context)
            alDeleteSources(1, &slot.source);
        slot.source = 0;
    }
    s.pendingStarts.clear();
    // Sounds stay with the system (without their output buffers) until they are released, or until
    // the system itself is.
    for (SoundImpl* sound : s.sounds)
    {
        if (sound->buffer && s.context)
            alDeleteBuffers(1, &sound->buffer);
        sound->buffer = 0;
        if (sound->stream)
        {
            std::lock_guard<std::recursive_mutex> lock(s.streamMutex);
            if (s.context && sound->stream->buffers[0])
                alDeleteBuffers(kStreamBuffers, sound->stream->buffers);
            std::fill(std::begin(sound->stream->buffers), std::end(sound->stream->buffers), 0u);
            sound->stream->free.clear();
        }
    }
    if (s.context)
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s.context);
        s.context = nullptr;
    }
    s.DropPreparedContext();
    if (s.device)
    {
        // A recording driver completes its file here.
        alcCloseDevice(s.device);
        s.device = nullptr;
    }
    s.lockDepth = 0;
}


// Where the library can move a device to another output (ALC_SOFT_reopen_device, offered by
// versions after 1.19), the device is reopened in place and everything on it stays. OpenAL Soft 1.19
// cannot, and buffers belong to their device; so the kit closes the lost output and opens the
// default one again, uploads every sound from its kept samples, and starts every channel again where
// it was. The clock goes on from where the old output left it. An output that cannot be opened any
// more becomes the silent output, whose clock keeps running.
void System::Impl::ReopenOutput()
{
    typedef ALCboolean(ALC_APIENTRY * ReopenDevice)(ALCdevice*, const ALCchar*, const ALCint*);
    if (!usesLoopbackDevice && device && alcIsExtensionPresent(device, "ALC_SOFT_reopen_device"))
    {
        auto reopen = reinterpret_cast<ReopenDevice>(alcGetProcAddress(device, "alcReopenDeviceSOFT"));
        if (reopen && reopen(device, nullptr, nullptr))
        {
            deviceLostReported = false;
            return;
        }
    }
    struct Was
    {
        bool started;
        unsigned position;
    };
    std::vector<Was> was(slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].active)
            was[i] = {slots[i].started, ChannelPosition(slots[i])};
    const uint64_t clockNow = Clock();
    // Closing frees every channel: keep what the slots were and restore them after.
    std::vector<Slot> kept = slots;
    for (Slot& slot : slots)
        slot.active = false;
    for (Slot& slot : kept)
        slot.leadIn = 0;   // deleted with the old context
    {
        std::lock_guard<std::recursive_mutex> lock(streamMutex);
        for (SoundImpl* sound : streams)
            if (sound->stream->source)
                DetachStream(*sound);
    }
    CloseOutput();
    // The new output's clock continues the old one (set before a silent mixer starts counting).
    renderedFrames = std::max<uint64_t>(renderedFrames.load(), clockNow);
    clockBase = clockNow;
    driver = 0;
    int r = OpenOutput();
    if (r != kOk && output == kOutputAutodetect)
    {
        output = kOutputNoSound;
        r = OpenOutput();
    }
    if (r != kOk)
    {
        slots.clear();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(streamMutex);
        std::vector<float> samples;
        for (SoundImpl* sound : sounds)
        {
            samples.clear();
            // A sample that no longer decodes keeps no buffer: playing it answers an invalid handle.
            if (sound->stream || DecodeKept(*sound, samples))
                UploadSound(*sound, samples);
        }
    }
    std::vector<int> starting;
    for (size_t i = 0; i < slots.size() && i < kept.size(); ++i)
    {
        if (!kept[i].active)
            continue;
        const ALuint source = slots[i].source;
        slots[i] = kept[i];
        slots[i].source = source;
        slots[i].leadInFrames = 0;
        slots[i].hasDelay = false;
        slots[i].appliedGain = slots[i].appliedPitch = -1.0f;
        if (!was[i].started)
            continue;
        slots[i].started = false;
        slots[i].startOffset = was[i].position;
        Start(int(i));
        starting.push_back(int(i));
    }
    PlayStarted(starting);
}

int System::Init(int maxChannels, unsigned, const void*)
{
    Impl& s = *m_Impl;
    if (s.Initialised())
        return kErrInitialized;
    if (maxChannels < 1 || maxChannels > 255)
        return kErrInvalidParam;
    s.maxChannels = maxChannels;
    s.renderedFrames = 0;
    s.clockBase = 0;
    const int r = s.OpenOutput();
    if (r != kOk)
        return r;
    auto* master = new GroupImpl();
    master->system = &s;
    master->name = "FMOD master group";
    s.master = master;
    s.groups.push_back(master);
    return kOk;
}

int System::Close()
{
    Impl& s = *m_Impl;
    s.CloseOutput();
    s.slots.clear();
    for (GroupImpl* group : s.groups)
        delete group;
    s.groups.clear();
    s.master = nullptr;
    return kOk;
}

int System::SimulateDeviceLoss()
{
    if (!m_Impl->Initialised())
        return kErrUninitialized;
    m_Impl->simulateLoss = true;
    return kOk;
}

int System::SetCallback(SystemCallback callback)
{
    m_Impl->callback = callback;
    return kOk;
}

int System::Set3DRolloffCallback(RolloffCallback callback)
{
    m_Impl->rolloff = callback;
    return kOk;
}

int System::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    if (!(dopplerScale >= 0.0f) || !(distanceFactor > 0.0f) || !(rolloffScale >= 0.0f))
        return kErrInvalidParam;
    m_Impl->dopplerScale = dopplerScale;
    m_Impl->distanceFactor = distanceFactor;
    m_Impl->rolloffScale = rolloffScale;
    return kOk;
}

int System::Set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward,
                                    const Vector* up)
{
    if (listener != 0)
        return kErrInvalidParam;
    Impl& s = *m_Impl;
    if (position && Finite(*position))
        s.listenerPosition = *position;
    if (velocity && Finite(*velocity))
        s.listenerVelocity = *velocity;
    if (forward && up && Finite(*forward) && Finite(*up) && Length(*forward) > 1e-6f && Length(*up) > 1e-6f)
    {
        s.listenerForward = *forward;
        s.listenerUp = *up;
    }
    return kOk;
}

int System::GetMasterChannelGroup(ChannelGroup** group)
{
    if (!group)
        return kErrInvalidParam;
    *group = m_Impl->master;
    return m_Impl->master ? kOk : kErrUninitialized;
}

int System::CreateChannelGroup(const char* name, ChannelGroup** group)
{
    if (!group)
        return kErrInvalidParam;
    *group = nullptr;
    if (!m_Impl->Initialised())
        return kErrUninitialized;
    auto* g = new GroupImpl();
    g->system = m_Impl.get();
    g->name = name ? name : "";
    g->parent = m_Impl->master;
    m_Impl->groups.push_back(g);
    *group = g;
    return kOk;
}

namespace
{
int ReadFileRange(const char* path, unsigned offset, unsigned length, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kErrFileNotFound;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || std::streamoff(offset) > size)
        return kErrFileCouldNotSeek;
    const std::streamoff available = size - std::streamoff(offset);
    const std::streamoff want = length ? std::streamoff(length) : available;
    if (want > available)
        return kErrFileEof;
    if (want > std::streamoff(1) << 30)
        return kErrMemory;
    bytes.resize(size_t(want));
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(bytes.data()), want);
    return in ? kOk : kErrFileBad;
}

int ReadThroughCallbacks(const char* name, const CreateSoundInfo& info, std::vector<uint8_t>& bytes)
{
    unsigned size = 0;
    void* handle = nullptr;
    void* userData = info.userData;
    int r = info.fileOpen(name, 0, &size, &handle, &userData);
    if (r != kOk)
        return r;
    std::vector<uint8_t> chunk(16384);
    for (;;)
    {
        unsigned got = 0;
        r = info.fileRead(handle, chunk.data(), unsigned(chunk.size()), &got, userData);
        got = std::min<unsigned>(got, unsigned(chunk.size()));
        if (bytes.size() + got > (size_t(1) << 30))
        {
            r = kErrMemory;
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        if (r == kErrFileEof || (r == kOk && got == 0))
        {
            r = kOk;
            break;
        }
        if (r != kOk)
            break;
    }
    if (info.fileClose)
        info.fileClose(handle, userData);
    return r;
}

// OpenAL places only mono sources: a 3D sound is mixed down to one channel. Other layouts than mono
// and stereo become stereo (even channels left, odd channels right).
void MixDown(DecodedSound& decoded, int targetChannels)
{
    const int from = decoded.channels;
    if (from == targetChannels)
        return;
    const size_t frames = decoded.samples.size() / size_t(from);
    std::vector<float> mixed(frames * size_t(targetChannels), 0.0f);
    MixFrames(decoded.samples.data(), from, mixed.data(), targetChannels, frames);
    decoded.samples.swap(mixed);
    decoded.channels = targetChannels;
}
} // namespace

bool DecodeKept(const SoundImpl& sound, std::vector<float>& samples)
{
    DecodedSound decoded;
    if (DecodeSound(sound.encoded.data(), sound.encoded.size(), sound.encodedType, &sound.rawLayout, &decoded) != kOk)
        return false;
    MixDown(decoded, sound.channels);
    if (decoded.samples.size() != size_t(sound.frames) * size_t(sound.channels))
        return false;
    samples.swap(decoded.samples);
    return true;
}

int System::CreateSound(const char* nameOrData, unsigned mode, const CreateSoundInfo* info, Sound** sound)
{
    if (!sound)
        return kErrInvalidParam;
    *sound = nullptr;
    Impl& s = *m_Impl;
    if (!s.Initialised())
        return kErrUninitialized;
    if (!nameOrData)
        return kErrInvalidParam;
    const CreateSoundInfo defaults;
    const CreateSoundInfo& in = info ? *info : defaults;
    int type = in.suggestedSoundType;
    if (mode & kOpenRaw)
        type = kTypeRaw;
    if (type == kTypeAudioQueue && in.audioQueueSoftwareDecode && *in.audioQueueSoftwareDecode == 0)
        return kErrFormat;   // hardware decoding asked for: there is none here

    if (mode & kCreateStream)
        return s.CreateStream(nameOrData, mode, in, type, sound);

    std::vector<uint8_t> owned;
    const void* data = nullptr;
    size_t size = 0;
    if (mode & kOpenMemory)
    {
        if (in.length == 0)
            return kErrInvalidParam;
        data = nameOrData;
        size = in.length;
    }
    else
    {
        const int r = in.fileOpen && in.fileRead ? ReadThroughCallbacks(nameOrData, in, owned)
                                                 : ReadFileRange(nameOrData, in.fileOffset, in.length, owned);
        if (r != kOk)
            return r;
        data = owned.data();
        size = owned.size();
    }
    DecodedSound decoded;
    const int r = DecodeSound(data, size, type, &in, &decoded);
    if (r != kOk)
        return r;
    if (decoded.samples.empty())
        return kErrFormat;
    MixDown(decoded, (mode & kMode3D) ? 1 : std::min(decoded.channels, 2));

    auto* created = new SoundImpl();
    created->system = &s;
    created->mode = mode;
    created->channels = decoded.channels;
    created->frequency = decoded.frequency;
    created->frames = unsigned(decoded.samples.size() / size_t(decoded.channels));
    created->alFormat = decoded.channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    if (mode & kOpenMemory)
        created->encoded.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    else
        created->encoded = std::move(owned);
    created->encodedType = type;
    created->rawLayout.channels = in.channels;
    created->rawLayout.defaultFrequency = in.defaultFrequency;
    created->rawLayout.format = in.format;
    created->rawLayout.length = unsigned(size);
    const bool uploaded = UploadSound(*created, decoded.samples);
    decoded.samples = {};
    if (!uploaded)
    {
        if (created->buffer)
            alDeleteBuffers(1, &created->buffer);
        delete created;
        return kErrMemory;
    }
    s.sounds.push_back(created);
    *sound = created;
    return kOk;
}

int System::PlaySound(int channelIndex, Sound* sound, bool paused, Channel* channel)
{
    if (channel)
        *channel = Channel();
    Impl& s = *m_Impl;
    if (!s.Initialised())
        return kErrUninitialized;
    SoundImpl* played = AsImpl(sound);
    if (!played || played->system != &s)
        return kErrInvalidParam;
    if (!played->HasOutputData())
        return kErrInvalidHandle;   // created before the output was closed
    // A stream has one reading position: playing it again takes it from the channel it was on.
    if (played->mode & kCreateStream)
        for (Slot& slot : s.slots)
            if (slot.active && slot.sound == played)
                s.Free(slot);
    int index = -1;
    if (channelIndex >= 0)
    {
        if (size_t(channelIndex) >= s.slots.size())
            return kErrInvalidParam;
        index = channelIndex;
        if (s.slots[size_t(index)].active)
            s.Free(s.slots[size_t(index)]);
    }
    for (size_t i = 0; i < s.slots.size() && index < 0; ++i)
        if (!s.slots[i].active || s.CheckEnded(s.slots[i]))
            index = int(i);
    if (index < 0)
    {
        // Full: the least important channel gives way to one at least as important.
        int victim = -1;
        for (size_t i = 0; i < s.slots.size(); ++i)
            if (s.slots[i].priority >= played->priority && (victim < 0 || s.slots[i].priority > s.slots[size_t(victim)].priority))
                victim = int(i);
        if (victim < 0)
            return kErrChannelAlloc;
        s.Free(s.slots[size_t(victim)]);
        index = victim;
    }
    Slot& slot = s.slots[size_t(index)];
    slot.active = true;
    slot.sound = played;
    slot.group = s.master;
    slot.frequency = float(played->frequency);
    slot.priority = played->priority;
    slot.mode = played->mode & (kLoopOff | kLoopNormal | kMode2D | kMode3D);
    slot.paused = paused;
    if (!paused)
    {
        s.Start(index);
        if (s.lockDepth > 0)
            s.pendingStarts.push_back(index);
        else
            s.PlayStarted({index});
    }
    if (channel)
        *channel = Channel(this, MakeHandle(index, slot.generation));
    return kOk;
}

int System::LockDSP()
{
    Impl& s = *m_Impl;
    if (!s.Initialised())
        return kErrUninitialized;
    if (s.lockDepth++ == 0)
    {
        s.SweepEnded();
        s.lockClock = s.Clock();
        if (s.deferUpdates)
            s.deferUpdates();
    }
    return kOk;
}

int System::UnlockDSP()
{
    Impl& s = *m_Impl;
    if (s.lockDepth == 0)
        return kErrBadCommand;
    if (--s.lockDepth == 0)
    {
        std::vector<int> starting;
        starting.swap(s.pendingStarts);
        if (s.processUpdates)
            s.processUpdates();
        s.PlayStarted(starting);
    }
    return kOk;
}

int System::GetDSPClock(unsigned* high, unsigned* low)
{
    if (!high || !low)
        return kErrInvalidParam;
    if (!m_Impl->Initialised())
        return kErrUninitialized;
    const uint64_t clock = m_Impl->Clock();
    *high = unsigned(clock >> 32);
    *low = unsigned(clock & 0xFFFFFFFFu);
    return kOk;
}

uint64_t System::GetDSPClock64()
{
    return m_Impl->Initialised() ? m_Impl->Clock() : 0;
}

int System::GetChannelsPlaying(int* count)
{
    if (!count)
        return kErrInvalidParam;
    *count = 0;
    for (Slot& slot : m_Impl->slots)
        if (slot.active && !m_Impl->CheckEnded(slot))
            ++*count;
    return kOk;
}

int System::Update()
{
    Impl& s = *m_Impl;
    if (!s.Initialised())
        return kErrUninitialized;
    bool lost = s.simulateLoss;
    s.simulateLoss = false;
    if (!lost && !s.usesLoopbackDevice && s.device && !s.deviceLostReported && alcIsExtensionPresent(s.device, "ALC_EXT_disconnect"))
    {
        ALCint connected = 1;
        alcGetIntegerv(s.device, ALC_CONNECTED, 1, &connected);
        lost = !connected;
    }
    if (lost)
    {
        s.deviceLostReported = true;
        s.ReopenOutput();
        if (s.callback)
            s.callback(this, 0, nullptr, nullptr);
        if (!s.Initialised())
            return kErrOutputInit;
    }
    s.PullFedStreams();
    for (size_t i = 0; i < s.slots.size(); ++i)
    {
        Slot& slot = s.slots[i];
        // Ended channels were swept when this frame's pass began (LockDSP); without such a pass the
        // sweep happens here.
        const bool swept = slot.sweptThisFrame;
        slot.sweptThisFrame = false;
        if (!slot.active || (!swept && s.CheckEnded(slot)))
            continue;
        if (slot.leadIn && !slot.sound->stream)
        {
            ALint processed = 0;
            alGetSourcei(slot.source, AL_BUFFERS_PROCESSED, &processed);
            if (processed >= 1)
            {
                ALuint done = 0;
                alSourceUnqueueBuffers(slot.source, 1, &done);
                alDeleteBuffers(1, &slot.leadIn);
                slot.leadIn = 0;
                slot.leadInFrames = 0;
                if (slot.mode & kLoopNormal)
                    alSourcei(slot.source, AL_LOOPING, AL_TRUE);
            }
        }
        if (slot.started)
        {
            s.ComputeRolloff(int(i));
            s.ApplyPosition(slot);
            s.ApplyPitch(slot);
            s.ApplyGain(slot);
        }
    }
    return kOk;
}

int System::CreateDSPByType(int, void** dsp)
{
    if (dsp)
        *dsp = nullptr;
    return kErrFormat;
}

int System::CreateReverb(void** reverb)
{
    if (reverb)
        *reverb = nullptr;
    return kErrFormat;
}

int System::RenderLoopback(float* out, int frames)
{
    Impl& s = *m_Impl;
    if (!s.Initialised() || s.output != kOutputLoopback)
        return kErrBadCommand;
    if (!out || frames < 0)
        return kErrInvalidParam;
    // Nothing else feeds the streams of a loopback output: they are serviced here between pieces
    // no longer than one block, so a stream never runs dry however fast the caller renders.
    const int channels = s.OutputChannels();
    for (int done = 0; done < frames;)
    {
        if (!s.streams.empty())
            s.ServiceStreams();
        const int piece = std::min<int>(frames - done, int(kStreamBlockFrames));
        s.renderSamples(s.device, out + size_t(done) * size_t(channels), piece);
        s.renderedFrames += uint64_t(piece);
        done += piece;
    }
    return kOk;
}

int System::GetOutputChannels() const { return m_Impl->OutputChannels(); }

// ---------------------------------------------------------------------------------------------
// Channel

#define QUARN_CHANNEL_SLOT()                                    \
    if (!m_System)                                              \
        return kErrInvalidHandle;                               \
    System::Impl& s = *m_System->GetImpl();                     \
    Slot* slotPtr = s.Initialised() ? s.Resolve(m_Handle) : nullptr; \
    if (!slotPtr)                                               \
        return kErrInvalidHandle;                               \
    Slot& slot = *slotPtr;                                      \
    (void)s;                                                    \
    (void)slot

int Channel::Stop()
{
    QUARN_CHANNEL_SLOT();
    s.Free(slot);
    return kOk;
}

int Channel::SetPaused(bool paused)
{
    QUARN_CHANNEL_SLOT();
    slot.paused = paused;
    if (!slot.started && !paused)
    {
        const int index = int(m_Handle & ((1u << kIndexBits) - 1));
        s.Start(index);
        if (s.lockDepth > 0)
            s.pendingStarts.push_back(index);
        else
            s.PlayStarted({index});
    }
    else
        s.SyncPlayState(slot);
    return kOk;
}

int Channel::GetPaused(bool* paused)
{
    QUARN_CHANNEL_SLOT();
    if (!paused)
        return kErrInvalidParam;
    *paused = slot.paused;
    return kOk;
}

int Channel::IsPlaying(bool* playing)
{
    if (playing)
        *playing = false;
    QUARN_CHANNEL_SLOT();
    // The one question that looks at the output itself: a sound that has just ended ends its channel.
    if (!slot.sweptThisFrame && s.CheckEnded(slot))
        return kErrInvalidHandle;
    if (!playing)
        return kErrInvalidParam;
    *playing = true;
    return kOk;
}

int Channel::SetVolume(float volume)
{
    QUARN_CHANNEL_SLOT();
    if (!std::isfinite(volume))
        return kErrInvalidParam;
    slot.volume = std::max(volume, 0.0f);
    s.ApplyGain(slot);
    return kOk;
}

int Channel::GetVolume(float* volume)
{
    QUARN_CHANNEL_SLOT();
    if (!volume)
        return kErrInvalidParam;
    *volume = slot.volume;
    return kOk;
}

int Channel::SetFrequency(float frequency)
{
    QUARN_CHANNEL_SLOT();
    if (!std::isfinite(frequency))
        return kErrInvalidParam;
    slot.frequency = frequency;
    s.ApplyPitch(slot);
    return kOk;
}

int Channel::GetFrequency(float* frequency)
{
    QUARN_CHANNEL_SLOT();
    if (!frequency)
        return kErrInvalidParam;
    *frequency = slot.frequency;
    return kOk;
}

int Channel::SetPan(float pan)
{
    QUARN_CHANNEL_SLOT();
    if (!std::isfinite(pan))
        return kErrInvalidParam;
    slot.pan = std::clamp(pan, -1.0f, 1.0f);
    s.ApplyPosition(slot);
    return kOk;
}

int Channel::GetPan(float* pan)
{
    QUARN_CHANNEL_SLOT();
    if (!pan)
        return kErrInvalidParam;
    *pan = slot.pan;
    return kOk;
}

int Channel::SetMute(bool mute)
{
    QUARN_CHANNEL_SLOT();
    slot.mute = mute;
    s.ApplyGain(slot);
    return kOk;
}

int Channel::GetMute(bool* mute)
{
    QUARN_CHANNEL_SLOT();
    if (!mute)
        return kErrInvalidParam;
    *mute = slot.mute;
    return kOk;
}

int Channel::SetPriority(int priority)
{
    QUARN_CHANNEL_SLOT();
    if (priority < 0 || priority > 256)
        return kErrInvalidParam;
    slot.priority = priority;
    return kOk;
}

int Channel::GetPriority(int* priority)
{
    QUARN_CHANNEL_SLOT();
    if (!priority)
        return kErrInvalidParam;
    *priority = slot.priority;
    return kOk;
}

int Channel::SetMode(unsigned mode)
{
    QUARN_CHANNEL_SLOT();
    if (mode & (kLoopOff | kLoopNormal))
    {
        slot.mode = (slot.mode & ~(kLoopOff | kLoopNormal)) | (mode & kLoopNormal ? kLoopNormal : kLoopOff);
        if (slot.sound->stream)
        {
            std::lock_guard<std::recursive_mutex> lock(s.streamMutex);
            slot.sound->stream->loop = (slot.mode & kLoopNormal) != 0;
        }
        // During a lead-in the loop waits for its end (Update); a stream loops in its decoder.
        else if (!slot.leadIn)
            alSourcei(slot.source, AL_LOOPING, (slot.mode & kLoopNormal) ? AL_TRUE : AL_FALSE);
    }
    if (mode & (kMode2D | kMode3D))
    {
        slot.mode = (slot.mode & ~(kMode2D | kMode3D)) | (mode & kMode3D ? kMode3D : kMode2D);
        if (slot.started)
        {
            s.ComputeRolloff(int(m_Handle & ((1u << kIndexBits) - 1)));
            s.ApplyPosition(slot);
            s.ApplyPitch(slot);
            s.ApplyGain(slot);
        }
    }
    return kOk;
}

int Channel::GetMode(unsigned* mode)
{
    QUARN_CHANNEL_SLOT();
    if (!mode)
        return kErrInvalidParam;
    *mode = slot.mode;
    return kOk;
}

int Channel::SetPosition(unsigned pcmSamples)
{
    QUARN_CHANNEL_SLOT();
    // A stream whose length is not known yet (MPEG, a download) takes any position its data reaches.
    if (pcmSamples > slot.sound->frames && !(slot.sound->stream && slot.sound->frames == 0))
        return kErrInvalidParam;
    if (!slot.started)
        slot.startOffset = pcmSamples;
    else if (slot.sound->stream)
    {
        std::lock_guard<std::recursive_mutex> lock(s.streamMutex);
        StreamState& st = *slot.sound->stream;
        ALint state = AL_INITIAL;
        alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
        s.DetachStream(*slot.sound);
        const int r = st.decoder->Seek(pcmSamples);
        if (r == kOk)
            st.decodedPosition = pcmSamples;
        st.atEnd = false;
        st.source = slot.source;
        s.FillStream(*slot.sound);
        if (state == AL_PLAYING)
            alSourcePlay(slot.source);
        else if (state == AL_PAUSED)
        {
            alSourcePlay(slot.source);
            alSourcePause(slot.source);
        }
        return r;
    }
    else
        alSourcei(slot.source, AL_SAMPLE_OFFSET, ALint(pcmSamples) + slot.leadInFrames);
    return kOk;
}

int Channel::GetPosition(unsigned* pcmSamples)
{
    QUARN_CHANNEL_SLOT();
    if (!pcmSamples)
        return kErrInvalidParam;
    *pcmSamples = s.ChannelPosition(slot);
    return kOk;
}

int Channel::SetUserData(void* userData)
{
    QUARN_CHANNEL_SLOT();
    slot.userData = userData;
    return kOk;
}

int Channel::GetUserData(void** userData)
{
    QUARN_CHANNEL_SLOT();
    if (!userData)
        return kErrInvalidParam;
    *userData = slot.userData;
    return kOk;
}

int Channel::SetChannelGroup(ChannelGroup* group)
{
    QUARN_CHANNEL_SLOT();
    GroupImpl* g = group ? AsImpl(group) : s.master;
    if (g->system != &s)
        return kErrInvalidParam;
    slot.group = g;
    s.ApplyGain(slot);
    return kOk;
}

int Channel::GetChannelGroup(ChannelGroup** group)
{
    QUARN_CHANNEL_SLOT();
    if (!group)
        return kErrInvalidParam;
    *group = slot.group;
    return kOk;
}

int Channel::GetCurrentSound(Sound** sound)
{
    QUARN_CHANNEL_SLOT();
    if (!sound)
        return kErrInvalidParam;
    *sound = slot.sound;
    return kOk;
}

int Channel::Set3DAttributes(const Vector* position, const Vector* velocity)
{
    QUARN_CHANNEL_SLOT();
    if ((position && !Finite(*position)) || (velocity && !Finite(*velocity)))
        return kErrInvalidParam;
    if (position)
        slot.position = *position;
    if (velocity)
        slot.velocity = *velocity;
    // Placed at the next Update, with the listener of that frame.
    return kOk;
}

int Channel::Get3DAttributes(Vector* position, Vector* velocity)
{
    QUARN_CHANNEL_SLOT();
    if (position)
        *position = slot.position;
    if (velocity)
        *velocity = slot.velocity;
    return kOk;
}

int Channel::Set3DMinMaxDistance(float minDistance, float maxDistance)
{
    QUARN_CHANNEL_SLOT();
    if (!(minDistance >= 0.0f) || !(maxDistance >= minDistance) || !std::isfinite(maxDistance))
        return kErrInvalidParam;
    slot.minDistance = minDistance;
    slot.maxDistance = maxDistance;
    return kOk;
}

int Channel::Get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    QUARN_CHANNEL_SLOT();
    if (minDistance)
        *minDistance = slot.minDistance;
    if (maxDistance)
        *maxDistance = slot.maxDistance;
    return kOk;
}

int Channel::Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    QUARN_CHANNEL_SLOT();
    if (!(insideAngle >= 0.0f && insideAngle <= 360.0f) || !(outsideAngle >= insideAngle && outsideAngle <= 360.0f) ||
        !(outsideVolume >= 0.0f && outsideVolume <= 1.0f))
        return kErrInvalidParam;
    slot.coneInside = insideAngle;
    slot.coneOutside = outsideAngle;
    slot.coneOutsideVolume = outsideVolume;
    return kOk;
}

int Channel::Get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume)
{
    QUARN_CHANNEL_SLOT();
    if (insideAngle)
        *insideAngle = slot.coneInside;
    if (outsideAngle)
        *outsideAngle = slot.coneOutside;
    if (outsideVolume)
        *outsideVolume = slot.coneOutsideVolume;
    return kOk;
}

int Channel::Set3DDopplerLevel(float level)
{
    QUARN_CHANNEL_SLOT();
    if (!(level >= 0.0f && level <= 5.0f))
        return kErrInvalidParam;
    slot.dopplerLevel = level;
    return kOk;
}

int Channel::Get3DDopplerLevel(float* level)
{
    QUARN_CHANNEL_SLOT();
    if (!level)
        return kErrInvalidParam;
    *level = slot.dopplerLevel;
    return kOk;
}

int Channel::Set3DPanLevel(float level)
{
    QUARN_CHANNEL_SLOT();
    if (!(level >= 0.0f && level <= 1.0f))
        return kErrInvalidParam;
    slot.panLevel = level;
    return kOk;
}

int Channel::Get3DPanLevel(float* level)
{
    QUARN_CHANNEL_SLOT();
    if (!level)
        return kErrInvalidParam;
    *level = slot.panLevel;
    return kOk;
}

int Channel::Set3DSpread(float degrees)
{
    QUARN_CHANNEL_SLOT();
    if (!(degrees >= 0.0f && degrees <= 360.0f))
        return kErrInvalidParam;
    // 3D sounds are held as mono here, so there are no speakers to spread; the value is kept.
    slot.spread = degrees;
    return kOk;
}

int Channel::Get3DSpread(float* degrees)
{
    QUARN_CHANNEL_SLOT();
    if (!degrees)
        return kErrInvalidParam;
    *degrees = slot.spread;
    return kOk;
}

int Channel::SetDelay(uint64_t clock)
{
    QUARN_CHANNEL_SLOT();
    if (slot.started)
        return kErrBadCommand;
    slot.hasDelay = true;
    slot.delayClock = clock;
    return kOk;
}

int Channel::GetDelay(uint64_t* clock)
{
    QUARN_CHANNEL_SLOT();
    if (!clock)
        return kErrInvalidParam;
    *clock = slot.hasDelay ? slot.delayClock : 0;
    return kOk;
}

#undef QUARN_CHANNEL_SLOT

// ---------------------------------------------------------------------------------------------
// ChannelGroup and Sound

int ChannelGroup::SetVolume(float volume)
{
    GroupImpl& g = *AsImpl(this);
    if (!std::isfinite(volume))
        return kErrInvalidParam;
    g.volume = std::max(volume, 0.0f);
    if (g.system && g.system->Initialised())
        for (Slot& slot : g.system->slots)
            if (slot.active && slot.started)
                g.system->ApplyGain(slot);
    return kOk;
}

int ChannelGroup::GetVolume(float* volume)
{
    if (!volume)
        return kErrInvalidParam;
    *volume = AsImpl(this)->volume;
    return kOk;
}

int ChannelGroup::AddGroup(ChannelGroup* child)
{
    GroupImpl* c = child ? AsImpl(child) : nullptr;
    if (!c || c == this || c->system != AsImpl(this)->system || c == c->system->master)
        return kErrInvalidParam;
    // A group may not become its own ancestor.
    for (GroupImpl* g = AsImpl(this); g; g = g->parent)
        if (g == c)
            return kErrInvalidParam;
    c->parent = AsImpl(this);
    return ChannelGroup::SetVolume(AsImpl(this)->volume);
}

int ChannelGroup::GetName(std::string* name)
{
    if (!name)
        return kErrInvalidParam;
    *name = AsImpl(this)->name;
    return kOk;
}

int ChannelGroup::Release()
{
    GroupImpl* g = AsImpl(this);
    System::Impl& s = *g->system;
    if (g == s.master)
        return kErrInvalidParam;
    for (Slot& slot : s.slots)
        if (slot.group == g)
        {
            slot.group = s.master;
            if (slot.active && slot.started)
                s.ApplyGain(slot);
        }
    for (GroupImpl* other : s.groups)
        if (other->parent == g)
            other->parent = s.master;
    s.groups.erase(std::remove(s.groups.begin(), s.groups.end(), g), s.groups.end());
    delete g;
    return kOk;
}

int ChannelGroup::AddDSP(void*)
{
    return kErrInvalidParam;
}

int Sound::Release()
{
    SoundImpl* sound = AsImpl(this);
    if (System::Impl* s = sound->system)
    {
        for (Slot& slot : s->slots)
            if (slot.active && slot.sound == sound)
                s->Free(slot);
        if (sound->buffer)
            alDeleteBuffers(1, &sound->buffer);
        if (StreamState* st = sound->stream.get())
        {
            {
                // Off the list under the lock: from here on the streaming thread never reads it.
                std::lock_guard<std::recursive_mutex> lock(s->streamMutex);
                s->streams.erase(std::remove(s->streams.begin(), s->streams.end(), sound), s->streams.end());
                if (st->buffers[0])
                    alDeleteBuffers(kStreamBuffers, st->buffers);
            }
            if (st->fileOpen && st->callbacks.fileClose)
                st->callbacks.fileClose(st->fileHandle, st->fileUserData);
        }
        s->sounds.erase(std::remove(s->sounds.begin(), s->sounds.end(), sound), s->sounds.end());
    }
    delete sound;
    return kOk;
}

int Sound::GetFormat(int* channels, int* format)
{
    if (channels)
        *channels = AsImpl(this)->channels;
    if (format)
        *format = kFormatPCMFloat;
    return kOk;
}

int Sound::GetDefaults(float* frequency, int* priority)
{
    if (frequency)
        *frequency = float(AsImpl(this)->frequency);
    if (priority)
        *priority = AsImpl(this)->priority;
    return kOk;
}

int Sound::GetLength(unsigned* pcmSamples)
{
    if (!pcmSamples)
        return kErrInvalidParam;
    *pcmSamples = AsImpl(this)->frames;
    return kOk;
}

int Sound::SetMode(unsigned mode)
{
    SoundImpl& sound = *AsImpl(this);
    if (mode & (kLoopOff | kLoopNormal))
        sound.mode = (sound.mode & ~(kLoopOff | kLoopNormal)) | (mode & kLoopNormal ? kLoopNormal : kLoopOff);
    if (mode & (kMode2D | kMode3D))
        sound.mode = (sound.mode & ~(kMode2D | kMode3D)) | (mode & kMode3D ? kMode3D : kMode2D);
    return kOk;
}

int Sound::GetMode(unsigned* mode)
{
    if (!mode)
        return kErrInvalidParam;
    *mode = AsImpl(this)->mode;
    return kOk;
}

int Sound::SetUserData(void* userData)
{
    AsImpl(this)->userData = userData;
    return kOk;
}

int Sound::GetUserData(void** userData)
{
    if (!userData)
        return kErrInvalidParam;
    *userData = AsImpl(this)->userData;
    return kOk;
}
} // namespace AudioKit
