#pragma once
// The audio kit's own state, shared by its sources (never included outside Kits/Audio).
#include "Kits/Audio/AudioKit.h"
#include "Kits/Audio/AudioStreamDecoder.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AudioKit
{
constexpr int kDefaultRate = 44100;
constexpr float kDefaultMaxDistance = 10000.0f;

struct SoundImpl;
struct GroupImpl;

// A stream keeps this many blocks queued on its source: about 0.37 s at 44.1 kHz, far more than the
// streaming thread's period, so the output never runs dry while the data is there.
constexpr int kStreamBuffers = 4;
constexpr size_t kStreamBlockFrames = 4096;

struct Slot
{
    uint32_t generation = 1;
    bool active = false;
    ALuint source = 0;
    SoundImpl* sound = nullptr;
    GroupImpl* group = nullptr;
    void* userData = nullptr;
    bool paused = false;    // as the caller set it
    bool started = false;   // handed to OpenAL
    bool pendingStart = false;
    bool held = false;      // frequency not above 0: position held
    float volume = 1.0f;
    float frequency = 0.0f;
    float pan = 0.0f;
    bool mute = false;
    int priority = 128;
    unsigned mode = 0;
    Vector position, velocity;
    float minDistance = 1.0f, maxDistance = kDefaultMaxDistance;
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    float dopplerLevel = 1.0f, panLevel = 1.0f, spread = 0.0f;
    bool hasDelay = false;
    uint64_t delayClock = 0;
    unsigned startOffset = 0;
    ALuint leadIn = 0;   // silence queued before the sound
    ALint leadInFrames = 0;
    float rolloffGain = 1.0f;
    // What OpenAL was last given, so that an unchanged value costs no call.
    float appliedGain = -1.0f;
    float appliedPitch = -1.0f;
    // Checked for its end by this frame's sweep: IsPlaying need not ask OpenAL again before Update.
    bool sweptThisFrame = false;
};

struct System::Impl
{
    System* owner = nullptr;
    OutputType output = kOutputAutodetect;
    int driver = 0;
    int sampleRate = kDefaultRate;
    int speakerMode = kSpeakerStereo;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool usesLoopbackDevice = false;
    bool deviceLostReported = false;
    std::vector<Slot> slots;
    GroupImpl* master = nullptr;
    std::vector<GroupImpl*> groups;
    std::vector<SoundImpl*> sounds;
    SystemCallback callback = nullptr;
    RolloffCallback rolloff = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    Vector listenerPosition, listenerVelocity, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    int lockDepth = 0;
    uint64_t lockClock = 0;
    std::vector<int> pendingStarts;
    float gainLimit = 1.0f;
    std::atomic<uint64_t> renderedFrames{0};
    std::thread silentMixer;
    std::atomic<bool> stopSilentMixer{false};
    int maxChannels = 0;
    // The output clock before the output was last reopened: a new device counts from 0 again.
    uint64_t clockBase = 0;
    // The device's own clock when this system took it over already running (made ahead at start-up):
    // the output clock counts from there, as from a device opened at Init.
    ALCint64SOFT clockOriginNs = 0;
    // The context made ahead with the default device (PrepareOutputDevices), until Init takes it or
    // the system opens something else; its idle mixer voices were already given back.
    ALCcontext* preparedContext = nullptr;
    int preparedChannels = 0;
    bool simulateLoss = false;
    // Streams: decoded a block at a time by the streaming thread (or, on the loopback output, by the
    // caller's render). Everything a stream holds is touched only under this lock; the list names
    // the streams the thread may service, so a stream taken off it is no longer read by the thread.
    std::recursive_mutex streamMutex;
    std::condition_variable_any streamWake;
    std::vector<SoundImpl*> streams;
    std::thread streamer;
    bool stopStreamer = false;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    LPALCGETINTEGER64VSOFT getInteger64 = nullptr;
    LPALDEFERUPDATESSOFT deferUpdates = nullptr;
    LPALPROCESSUPDATESSOFT processUpdates = nullptr;

    bool Initialised() const { return context != nullptr; }
    // The default device: the one made ahead, with its context kept for OpenOutput, or a new one;
    // null when it cannot be opened.
    ALCdevice* OpenDefaultDevice();
    void DropPreparedContext();
    int OutputChannels() const;
    uint64_t Clock();
    Slot* Resolve(uint32_t handle);
    bool CheckEnded(Slot& slot);
    // Frees every channel that has played to its end (at the start and the end of each frame's pass).
    void SweepEnded();
    void Free(Slot& slot);
    void Start(int index);
    void PlayStarted(const std::vector<int>& indices);
    void ApplyGain(Slot& slot);
    void ApplyPosition(Slot& slot);
    void ApplyPitch(Slot& slot);
    void SyncPlayState(Slot& slot);
    void ComputeRolloff(int index);
    float Distance(const Slot& slot) const;
    void StartSilentMixer();
    void StopSilentMixer();
    void StartStreamer();
    void StopStreamer();
    // Under streamMutex: unqueues played blocks, decodes new ones, restarts a source that ran dry.
    void ServiceStreams();
    void ServiceStream(SoundImpl& sound);
    void FillStream(SoundImpl& sound);
    void DetachStream(SoundImpl& sound);
    bool StreamEnded(SoundImpl& sound, ALuint source);
    unsigned StreamPosition(SoundImpl& sound, ALuint source);
    // Main thread: hands the caller's download bytes to the streams that read through file callbacks.
    void PullFedStreams();
    void PullFed(SoundImpl& sound);
    int OpenOutput();
    void CloseOutput();
    // Opens the output again after it was lost, with every sound and channel as it was.
    void ReopenOutput();
    int CreateStream(const char* nameOrData, unsigned mode, const CreateSoundInfo& in, int type, Sound** sound);
    unsigned ChannelPosition(Slot& slot);
};

struct GroupImpl : ChannelGroup
{
    System::Impl* system = nullptr;
    std::string name;
    float volume = 1.0f;
    GroupImpl* parent = nullptr;

    float EffectiveVolume() const
    {
        float v = 1.0f;
        int depth = 0;
        for (const GroupImpl* g = this; g && depth < 64; g = g->parent, ++depth)
            v *= g->volume;
        return v;
    }
};

struct QueuedBlock
{
    ALuint buffer;
    uint64_t start;   // frame of the sound the block begins with
    size_t frames;
};

struct StreamState
{
    std::unique_ptr<StreamDecoder> decoder;
    // Set when the caller's file callbacks feed the data (a download): they are called on the main
    // thread only, since they reach the caller's objects.
    FedSource* fed = nullptr;
    const char* fileName = nullptr;
    CreateSoundInfo callbacks;
    void* fileHandle = nullptr;
    void* fileUserData = nullptr;
    uint64_t fileSize = UINT64_MAX;
    uint64_t pulled = 0;
    bool fileOpen = false;
    ALuint buffers[kStreamBuffers] = {};
    std::vector<ALuint> free;
    std::deque<QueuedBlock> queued;
    ALuint source = 0;    // the source playing it, 0 while it plays nowhere
    ALuint leadIn = 0;
    ALint leadInFrames = 0;
    bool loop = false;
    bool shouldPlay = false;
    bool atEnd = false;   // the decoder gave its last frame and will not loop
    bool fresh = true;    // nothing decoded yet
    uint64_t decodedPosition = 0;
    std::vector<float> scratch, mixed;
};

struct SoundImpl : Sound
{
    System::Impl* system = nullptr;
    unsigned mode = 0;
    int channels = 0;
    int frequency = 0;
    int priority = 128;
    unsigned frames = 0;
    ALuint buffer = 0;
    ALenum alFormat = 0;
    void* userData = nullptr;
    // What a sample was made from: its encoded bytes and how to read them. The decoded samples live
    // only in the output's buffer; a reopened output (buffers belong to the device) decodes these
    // again, so a sample is never held decoded twice.
    std::vector<uint8_t> encoded;
    int encodedType = kTypeUnknown;
    CreateSoundInfo rawLayout;   // the layout of raw data; no callbacks
    std::unique_ptr<StreamState> stream;

    bool HasOutputData() const { return stream ? stream->buffers[0] != 0 : buffer != 0; }
};

inline GroupImpl* AsImpl(ChannelGroup* g) { return static_cast<GroupImpl*>(g); }
inline SoundImpl* AsImpl(Sound* s) { return static_cast<SoundImpl*>(s); }

constexpr uint32_t kIndexBits = 8;
inline uint32_t MakeHandle(int index, uint32_t generation) { return (generation << kIndexBits) | uint32_t(index); }

// Interleaved frames of `from` channels into `to` channels (mono or stereo).
void MixFrames(const float* in, int from, float* out, int to, size_t frames);
// Output buffers for a sound on the current context: `samples` (interleaved, the sound's channels),
// or a stream's empty blocks.
bool UploadSound(SoundImpl& sound, const std::vector<float>& samples);
// Bytes of one frame in the sound's output format (a queue holds one format: lead-in silence too).
size_t BytesPerFrame(const SoundImpl& sound);
// A sample's samples decoded again from its encoded bytes; false when they no longer decode.
bool DecodeKept(const SoundImpl& sound, std::vector<float>& samples);
} // namespace AudioKit
