// The audio manager's frame pass with moving 3D sources beside the same OpenAL sources updated
// directly, and the kit's MPEG decoding beside bare libmpg123: what the engine's layers cost on top of
// the libraries.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ToneGenerator.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Benchmarks/LoopbackAudio.h"

namespace
{
// Source count shared by the engine pass and the bare OpenAL pass, so both move and update 64
// sources per frame.
const int kSources = 64;

// A named game object that holds only a reset Transform, activated before it is returned.
Quarn::GameObject& NewObject(const char* name)
{
    Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
    go->SetName(name);
    Transform* t = CreateObject<Transform>();
    t->Reset();
    go->AddComponentInternal(t);
    go->Activate();
    return *go;
}

// A circle of radius 10 at height 1. Source i is offset by i radians and every source advances
// 0.01 rad per frame; for example, i = 0 at frame 100 gives a = 1.0, which places the source at
// about (5.40, 1, 8.41).
Vector3f Orbit(int i, int frame)
{
    const float a = 0.01f * float(frame) + float(i);
    return Vector3f(10.0f * std::cos(a), 1.0f, 10.0f * std::sin(a));
}

void AudioManagerUpdateWithMovingSources(benchmark::State& state)
{
    InitializeEngineClasses();
    PostInitializeEngineClasses();
    // Registers the engine classes, then starts loopback output and gets the shared tone clip for
    // the sources.
    AudioClip* clip = Bench::StartLoopbackAudioWithTone();
    AudioManager* manager = GetAudioManagerPtr();
    // A listener object, so the 3D sources have an ear to be positioned against.
    AddComponent(NewObject("Ear"), ClassID(AudioListener));
    std::vector<Transform*> transforms;
    for (int i = 0; i < kSources; ++i)
    {
        Quarn::GameObject& go = NewObject("Speaker");
        auto* source = static_cast<AudioSource*>(AddComponent(go, ClassID(AudioSource)));
        // Looping keeps every source playing for as long as the benchmark runs.
        source->m_Loop = true;
        source->SetClip(clip);
        source->Play();
        transforms.push_back(go.QueryComponent<Transform>());
    }
    // One pass runs before timing, so the first pass after Play stays out of the measurement.
    manager->Update();
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // Each iteration moves all sources, then runs one manager pass; both are timed.
        for (int i = 0; i < kSources; ++i)
            transforms[size_t(i)]->SetPosition(Orbit(i, frame));
        manager->Update();
    }
    // Clears the manager-table entry before deleting the manager, then resets the output override.
    SetManagerInTable(kAudioManager, nullptr);
    DeleteObject(manager);
    SetAudioOutputOverride(AudioKit::kOutputAutodetect);
}
BENCHMARK(AudioManagerUpdateWithMovingSources);

// The same sources on a bare loopback context: position and gain set directly each frame.
void BareOpenALUpdateWithMovingSources(benchmark::State& state)
{
    // Fetches the loopback extension by name, so no audio hardware is needed.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* device = openLoopback(nullptr);
    // Stereo float output at 44100 Hz with room for 100 mono sources, so all 64 fit. The list ends
    // with 0.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, 44100, ALC_MONO_SOURCES, 100, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    // One second of a 440 Hz sine wave at half amplitude.
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / 44100.0f);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // The byte size is the sample count times 4, the size of a float.
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(), ALsizei(samples.size() * 4), 44100);
    std::vector<ALuint> sources(kSources);
    alGenSources(kSources, sources.data());
    for (ALuint s : sources)
    {
        alSourcei(s, AL_BUFFER, ALint(buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcePlay(s);
    }
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kSources; ++i)
        {
            const Vector3f p = Orbit(i, frame);
            alSource3f(sources[size_t(i)], AL_POSITION, p.x, p.y, p.z);
            // The gain is simple inverse distance. Every orbit point lies at the magnitude
            // sqrt(100 + 1) ≈ 10.05, so each gain is about 0.0995.
            alSourcef(sources[size_t(i)], AL_GAIN, 1.0f / std::max(1.0f, Magnitude(p)));
        }
    }
    // Teardown runs in the reverse order of creation.
    alDeleteSources(kSources, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BareOpenALUpdateWithMovingSources);

const std::vector<uint8_t>& ThirtySecondMp3()
{
    // Encoded once, on the first call, inside the static initializer. Both decode benchmarks then
    // read the same bytes.
    static const std::vector<uint8_t> mp3 = [] {
        const int rate = 44100;
        // 30 s at 44100 Hz is 1,323,000 mono frames.
        const size_t frames = size_t(rate) * 30;
        std::vector<short> pcm(frames);
        for (size_t i = 0; i < frames; ++i)
            pcm[i] = short(12000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
        lame_global_flags* lame = lame_init();
        lame_set_in_samplerate(lame, rate);
        lame_set_num_channels(lame, 1);
        lame_set_mode(lame, MONO);
        lame_init_params(lame);
        std::vector<uint8_t> out(frames + 7200);
        // Mono input, so the same buffer goes in for both channels. n is the byte count written,
        // and the flush appends its tail right after those n bytes.
        const int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), int(frames), out.data(), int(out.size()));
        const int tail = lame_encode_flush(lame, out.data() + n, int(out.size()) - n);
        lame_close(lame);
        // Trims the buffer to the bytes actually encoded.
        out.resize(size_t(n + tail));
        return out;
    }();
    return mp3;
}

void KitDecodesThirtySecondMp3(benchmark::State& state)
{
    const std::vector<uint8_t>& mp3 = ThirtySecondMp3();
    for (auto _ : state)
    {
        AudioKit::DecodedSound decoded;
        // The kit decodes the whole in-memory file in one call. A new result object is made each
        // iteration.
        AudioKit::DecodeSound(mp3.data(), mp3.size(), AudioKit::kTypeMPEG, nullptr, &decoded);
        benchmark::DoNotOptimize(decoded.samples.data());
    }
}
BENCHMARK(KitDecodesThirtySecondMp3)->Unit(benchmark::kMillisecond);

void BareMpg123DecodesThirtySecondMp3(benchmark::State& state)
{
    const std::vector<uint8_t>& mp3 = ThirtySecondMp3();
    // The library is initialized once, outside the timed loop.
    mpg123_init();
    for (auto _ : state)
    {
        // Each iteration makes a new handle. format_none followed by one format call allows only
        // 44100 Hz mono 32-bit float output. The whole file is fed before reading.
        mpg123_handle* mh = mpg123_new(nullptr, nullptr);
        mpg123_format_none(mh);
        mpg123_format(mh, 44100, MPG123_MONO, MPG123_ENC_FLOAT_32);
        mpg123_open_feed(mh);
        mpg123_feed(mh, mp3.data(), mp3.size());
        std::vector<float> samples;
        std::vector<unsigned char> buffer(32768);
        for (;;)
        {
            size_t done = 0;
            // Samples from each read are appended, the last one included, before the status is
            // checked. Any status other than OK or NEW_FORMAT ends decoding. done is in bytes, so
            // done / 4 is the float count.
            const int r = mpg123_read(mh, buffer.data(), buffer.size(), &done);
            const float* f = reinterpret_cast<const float*>(buffer.data());
            samples.insert(samples.end(), f, f + done / 4);
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
                break;
        }
        benchmark::DoNotOptimize(samples.data());
        mpg123_delete(mh);
    }
}
BENCHMARK(BareMpg123DecodesThirtySecondMp3)->Unit(benchmark::kMillisecond);
} // namespace
