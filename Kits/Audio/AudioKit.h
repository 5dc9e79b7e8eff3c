#pragma once
// The audio kit: decoding, channels, channel groups and the output device, over OpenAL Soft and the
// codec libraries. Nothing outside this folder sees an OpenAL or codec header.
//
// Every operation answers a result code (kOk, or one of the codes below) and ResultText gives the
// text for any code. Channels are small value handles carrying a generation: once a channel is
// stopped or stolen, every call on an old handle answers kErrInvalidHandle; a channel that has played
// to its end goes the same way at the next LockDSP, Update or IsPlaying (which asks the output).
//
// Threads: every call comes from one thread (the engine's main thread). The kit's own threads (the
// silent output's clock, the streaming thread) never call back into the caller; the rolloff callback
// and the file callbacks run on the caller's thread.
//
// A lost output (polled in Update) is opened again with every sound and channel as it was, then the
// system callback is raised with type 0.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AudioKit
{
enum Result
{
    kOk = 0,
    kErrBadCommand = 1,
    kErrChannelAlloc = 2,
    kErrFileBad = 19,
    kErrFileCouldNotSeek = 20,
    kErrFileEof = 22,
    kErrFileNotFound = 23,
    kErrFormat = 25,
    kErrInitialization = 28,
    kErrInitialized = 29,
    kErrInvalidHandle = 36,
    kErrInvalidParam = 37,
    kErrMemory = 43,
    kErrNotReady = 56,
    kErrOutputInit = 60,
    kErrUninitialized = 76,
};
// "Unknown error." for a code the kit has no text for.
const char* ResultText(int result);

// Mode bits of sounds and channels.
enum Mode : unsigned
{
    kLoopOff = 0x1,
    kLoopNormal = 0x2,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kSoftware = 0x40,
    kCreateStream = 0x80,
    kCreateSample = 0x100,
    kCreateCompressedSample = 0x200,
    kOpenMemory = 0x800,
    kOpenRaw = 0x1000,
    kMpegSearch = 0x8000,
    kIgnoreTags = 0x2000000,
    kCustomRolloff3D = 0x4000000,
};

// Sound types (the encoding of the data).
enum SoundType
{
    kTypeUnknown = 0,
    kTypeIT = 10,
    kTypeMOD = 12,
    kTypeMPEG = 13,
    kTypeOggVorbis = 14,
    kTypeRaw = 16,
    kTypeS3M = 17,
    kTypeWAV = 20,
    kTypeXM = 21,
    // The platform audio-queue codec for MPEG. Hardware decoding does not exist here: a creation
    // that asks for it answers kErrFormat, and software decoding of the same data works.
    kTypeAudioQueue = 24,
};

// Sample formats of raw data (the clip's "m_Format").
enum SampleFormat
{
    kFormatNone = 0,
    kFormatPCM8 = 1,    // unsigned 8-bit
    kFormatPCM16 = 2,   // signed 16-bit little-endian
    kFormatPCM24 = 3,   // signed 24-bit little-endian, packed
    kFormatPCM32 = 4,   // signed 32-bit little-endian
    kFormatPCMFloat = 5,
};

enum OutputType
{
    kOutputAutodetect = 0,
    // No device: the mix runs on a kit thread at the real pace and is thrown away, so the clock
    // advances and sounds end as they would with a device.
    kOutputNoSound = 2,
    // No device: the caller renders the mix (RenderLoopback), exactly and on demand. For tests.
    kOutputLoopback = 100,
};

enum SpeakerMode
{
    kSpeakerRaw = 0,
    kSpeakerMono = 1,
    kSpeakerStereo = 2,
    kSpeakerQuad = 3,
    kSpeakerSurround = 4,
    kSpeaker5Point1 = 5,
    kSpeaker7Point1 = 6,
    kSpeakerPrologic = 7,   // stereo, matrix-encoded
};

struct Vector
{
    float x = 0, y = 0, z = 0;
};

class System;
class Sound;
class ChannelGroup;

// File access through the caller (downloads): open/close/read/seek answer kit result codes.
typedef int (*FileOpenCallback)(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
typedef int (*FileCloseCallback)(void* handle, void* userData);
typedef int (*FileReadCallback)(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead, void* userData);
typedef int (*FileSeekCallback)(void* handle, unsigned position, void* userData);

// How a sound is created. Fields left 0 mean "from the data" (or "not given").
struct CreateSoundInfo
{
    unsigned length = 0;        // bytes of data (memory) or of the file range
    unsigned fileOffset = 0;    // start of the file range
    int channels = 0;           // raw data: channel count
    int defaultFrequency = 0;   // raw data: sample rate
    int format = kFormatNone;   // raw data: SampleFormat
    unsigned decodeBufferSize = 0;
    int suggestedSoundType = kTypeUnknown;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    void* userData = nullptr;
    // The audio-queue codec's preference: points to 1 for software decoding, 0 for hardware.
    const int* audioQueueSoftwareDecode = nullptr;
};

// A channel: a sound playing (or waiting to play) on one of the kit's voices.
class Channel
{
public:
    Channel() = default;
    bool IsNull() const { return m_System == nullptr; }
    explicit operator bool() const { return !IsNull(); }
    bool operator==(const Channel& other) const { return m_System == other.m_System && m_Handle == other.m_Handle; }
    bool operator!=(const Channel& other) const { return !(*this == other); }
    uint32_t GetHandleValue() const { return m_Handle; }

    int Stop();
    int SetPaused(bool paused);
    int GetPaused(bool* paused);
    int IsPlaying(bool* playing);
    int SetVolume(float volume);
    int GetVolume(float* volume);
    // Samples per second; 0 or less holds the position.
    int SetFrequency(float frequency);
    int GetFrequency(float* frequency);
    // 2D pan, -1 left to 1 right.
    int SetPan(float pan);
    int GetPan(float* pan);
    int SetMute(bool mute);
    int GetMute(bool* mute);
    // 0 most important to 256 least; decides which channel a full kit takes.
    int SetPriority(int priority);
    int GetPriority(int* priority);
    // kLoopOff/kLoopNormal and kMode2D/kMode3D.
    int SetMode(unsigned mode);
    int GetMode(unsigned* mode);
    // Position in PCM samples of the sound.
    int SetPosition(unsigned pcmSamples);
    int GetPosition(unsigned* pcmSamples);
    int SetUserData(void* userData);
    int GetUserData(void** userData);
    int SetChannelGroup(ChannelGroup* group);
    int GetChannelGroup(ChannelGroup** group);
    int GetCurrentSound(Sound** sound);
    int Set3DAttributes(const Vector* position, const Vector* velocity);
    int Get3DAttributes(Vector* position, Vector* velocity);
    int Set3DMinMaxDistance(float minDistance, float maxDistance);
    int Get3DMinMaxDistance(float* minDistance, float* maxDistance);
    int Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    int Get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume);
    int Set3DDopplerLevel(float level);
    int Get3DDopplerLevel(float* level);
    // 0 plays 3D channels unpanned (as 2D), 1 places them fully by position.
    int Set3DPanLevel(float level);
    int Get3DPanLevel(float* level);
    // Degrees (0 to 360) that a multi-channel sound's speakers spread over.
    int Set3DSpread(float degrees);
    int Get3DSpread(float* degrees);
    // Start when the output clock reaches `clock` (output samples). A clock already passed starts
    // at once. Only for a channel that has not started yet.
    int SetDelay(uint64_t clock);
    int GetDelay(uint64_t* clock);

private:
    friend class System;
    Channel(System* system, uint32_t handle) : m_System(system), m_Handle(handle) {}
    System* m_System = nullptr;
    uint32_t m_Handle = 0;
};

// Gain by distance for a 3D channel created with kCustomRolloff3D. Called on the caller's thread
// inside System::Update (and when a channel starts), never from a kit thread.
typedef float (*RolloffCallback)(Channel channel, float distance);
// Device events: type 0 is "the device list changed" (the output was lost or replaced).
typedef int (*SystemCallback)(System* system, int type, void* data1, void* data2);

// A group of channels with its own volume; groups nest, and a channel's volume is scaled by every
// group up to the master group. The kit owns the groups (defined in the kit's source).
class ChannelGroup
{
public:
    int SetVolume(float volume);
    int GetVolume(float* volume);
    // Makes `child` a child of this group (it leaves its old parent).
    int AddGroup(ChannelGroup* child);
    int GetName(std::string* name);
    // Releases the group: its channels and child groups move to the master group.
    int Release();
    // Effects do not exist in this system: there is never a DSP to add.
    int AddDSP(void* dsp);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

// A sound: decoded samples held by the output, or a stream decoded while it plays (defined in the
// kit's source).
class Sound
{
public:
    // Stops the channels playing it and frees it. Returns once nothing of the kit reads it.
    int Release();
    // Channel count as held (a 3D sound is held as mono) and the SampleFormat.
    // GetLength of a stream whose length the data does not say (MPEG, a download) is 0.
    int GetFormat(int* channels, int* format);
    int GetDefaults(float* frequency, int* priority);
    int GetLength(unsigned* pcmSamples);
    int SetMode(unsigned mode);
    int GetMode(unsigned* mode);
    int SetUserData(void* userData);
    int GetUserData(void** userData);

protected:
    Sound() = default;
    ~Sound() = default;
};

struct DriverCaps
{
    unsigned caps = 0;
    int speakerMode = kSpeakerStereo;
};

class System
{
public:
    // Creates a system (no output yet).
    static int Create(System** system);
    // Closes and frees it.
    int Release();

    int SetOutput(OutputType output);
    int GetOutput(OutputType* output);
    // Loopback and silent outputs only: the output rate and speaker layout of the mix.
    int SetSoftwareFormat(int sampleRate);
    int GetSoftwareFormat(int* sampleRate);
    int GetNumDrivers(int* count);
    int GetDriver(int* driver);
    int SetDriver(int driver);
    int GetDriverCaps(int driver, DriverCaps* caps);
    int SetSpeakerMode(int mode);
    int GetSpeakerMode(int* mode);
    int SetDSPBufferSize(unsigned length, int buffers);
    int SetStreamBufferSize(unsigned size, unsigned timeUnit);
    // Opens the output with `maxChannels` voices.
    int Init(int maxChannels, unsigned flags, const void* platformRecord);
    // Closes the output: every channel ends, every sound's buffer is released. A recording driver
    // finishes its file here.
    int Close();
    bool IsInitialised() const;

    int SetCallback(SystemCallback callback);
    int Set3DRolloffCallback(RolloffCallback callback);
    int Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    int Set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward,
                                const Vector* up);
    int GetMasterChannelGroup(ChannelGroup** group);
    int CreateChannelGroup(const char* name, ChannelGroup** group);
    // nameOrData: a file path, or the data when mode has kOpenMemory (info->length bytes), or the
    // name handed to info's file callbacks.
    // With kCreateStream the sound is decoded while it plays, a block at a time, by the kit's
    // streaming thread: memory data must outlive the sound; a file range is read as it plays; the
    // file callbacks are called on the caller's thread (here and in Update, which hands what they
    // read to the stream), so a download may still be arriving. A stream whose data has not
    // arrived far enough to tell its format answers kErrNotReady.
    int CreateSound(const char* nameOrData, unsigned mode, const CreateSoundInfo* info, Sound** sound);
    // channelIndex -1: any free channel (the least important one is taken when none is free).
    int PlaySound(int channelIndex, Sound* sound, bool paused, Channel* channel);
    // Between LockDSP and UnlockDSP nothing reaches the mixer; channels started meanwhile start
    // together, at the same output sample.
    int LockDSP();
    int UnlockDSP();
    // Output samples mixed since Init.
    int GetDSPClock(unsigned* high, unsigned* low);
    uint64_t GetDSPClock64();
    int GetChannelsPlaying(int* count);
    int Update();
    // For tests: the next Update finds the output lost, as when a device is unplugged.
    int SimulateDeviceLoss();
    // Effects and reverbs do not exist in this system.
    int CreateDSPByType(int type, void** dsp);
    int CreateReverb(void** reverb);

    // Loopback output: mixes `frames` frames of interleaved float samples into `out`
    // (channel count from GetOutputChannels).
    int RenderLoopback(float* out, int frames);
    int GetOutputChannels() const;

    // The kit's state, for the kit only.
    struct Impl;
    Impl* GetImpl() const { return m_Impl.get(); }

private:
    friend class Channel;
    friend class Sound;
    friend class ChannelGroup;
    System();
    ~System();
    std::unique_ptr<Impl> m_Impl;
};

// A reverb's properties: 31 fields of 32 bits, levels in millibels, times in seconds, diffusion and
// density in percent. The 32-bit layout is fixed (records are patched by field index). A default
// record is silent.
struct ReverbProperties
{
    int32_t instance = 0;
    int32_t environment = -1;   // -1 off, 0 to 25 the standard environments
    float environmentSize = 0.0f;
    float environmentDiffusion = 0.0f;
    int32_t room = -10000;
    int32_t roomHF = 0;
    int32_t roomLF = 0;
    float decayTime = 0.0f;
    float decayHFRatio = 0.0f;
    float decayLFRatio = 0.0f;
    int32_t reflections = 0;
    float reflectionsDelay = 0.0f;
    float reflectionsPan[3] = {0, 0, 0};
    int32_t reverb = 0;
    float reverbDelay = 0.0f;
    float reverbPan[3] = {0, 0, 0};
    float echoTime = 0.0f;
    float echoDepth = 0.0f;
    float modulationTime = 0.0f;
    float modulationDepth = 0.0f;
    float airAbsorptionHF = 0.0f;
    float hfReference = 0.0f;
    float lfReference = 0.0f;
    float roomRolloffFactor = 0.0f;
    float diffusion = 0.0f;
    float density = 0.0f;
    uint32_t flags = 0;   // kReverbDecayHFLimit
};
static_assert(sizeof(ReverbProperties) == 31 * 4, "31 fields of 32 bits");
constexpr uint32_t kReverbDecayHFLimit = 0x1;
constexpr int kStandardReverbEnvironments = 26;
// The standard environment (0 generic, 1 padded cell, 2 room, ... 25 psychotic) or -1 for "off"
// (the generic values with the room silenced). kErrInvalidParam for any other number.
int GetStandardReverb(int environment, ReverbProperties* out);

// Reading the audio library's configuration, probing its output backends and making the default
// device's context (which clears room for every mixer voice) are the slow part of opening the first
// output: a start-up can have them done on a worker thread while it does other work. Only the first
// call starts the work; the output calls of a System wait for it to finish, and the first System
// that opens the default device with `maxChannels` channels takes the device and its context over.
void PrepareOutputDevices(int maxChannels);

// Decodes a whole sound into interleaved float samples: the decoders behind CreateSound, reachable
// for tests and tools. `type` kTypeUnknown detects the encoding. Answers kErrFormat for data it
// cannot decode and never reads outside [data, data + size).
struct DecodedSound
{
    int channels = 0;
    int frequency = 0;
    int type = kTypeUnknown;
    std::vector<float> samples;
};
int DecodeSound(const void* data, size_t size, int type, const CreateSoundInfo* rawInfo, DecodedSound* out);

// Limits that keep outside data from asking for absurd amounts of memory.
constexpr int kMaxChannelsInData = 32;
constexpr int kMinFrequency = 1000;
constexpr int kMaxFrequency = 384000;
constexpr size_t kMaxDecodedSamples = size_t(1) << 27;   // 512 MB of floats
} // namespace AudioKit
