// Streamed sounds over a loopback kit: decoded a block at a time while they play, they must sound
// exactly like the same data decoded whole, wherever the data comes from.
#include <gtest/gtest.h>

#include <fstream>

#include "Tests/Audio/SoundFixtures.h"
#include "Tests/Support/ScratchFolder.h"

using namespace AudioKit;
using namespace AudioTest;

namespace
{
class StreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(System::Create(&m_System), kOk);
        ASSERT_EQ(m_System->SetOutput(kOutputLoopback), kOk);
        ASSERT_EQ(m_System->Init(100, 0, nullptr), kOk);
    }
    void TearDown() override { m_System->Release(); }

    // `rawFloat`: the data is headerless mono 32-bit float at 44.1 kHz.
    Sound* FromMemory(const std::vector<uint8_t>& data, unsigned mode, bool rawFloat = false)
    {
        CreateSoundInfo info;
        info.length = unsigned(data.size());
        if (rawFloat)
        {
            info.format = kFormatPCMFloat;
            info.channels = 1;
            info.defaultFrequency = 44100;
            mode |= kOpenRaw;
        }
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->CreateSound(reinterpret_cast<const char*>(data.data()), mode | kOpenMemory, &info, &sound), kOk);
        return sound;
    }
    // Plays the sound from `position`, `delay` output samples from now, and renders `frames` of it.
    Rendered PlayFrom(Sound* sound, int frames, unsigned position = 0, uint64_t delay = 0)
    {
        Channel channel;
        EXPECT_EQ(m_System->PlaySound(-1, sound, true, &channel), kOk);
        if (position)
            EXPECT_EQ(channel.SetPosition(position), kOk);
        if (delay)
            EXPECT_EQ(channel.SetDelay(m_System->GetDSPClock64() + delay), kOk);
        channel.SetPaused(false);
        // In pieces with an update between them, as a game runs it (a delayed sample begins to
        // loop at the update after its lead-in).
        Rendered r;
        r.channels = m_System->GetOutputChannels();
        for (int done = 0; done < frames; done += 1000)
        {
            const Rendered piece = Render(*m_System, std::min(1000, frames - done));
            r.samples.insert(r.samples.end(), piece.samples.begin(), piece.samples.end());
            m_System->Update();
        }
        channel.Stop();
        return r;
    }
    static double MaxDifference(const Rendered& a, const Rendered& b)
    {
        double worst = a.samples.size() == b.samples.size() ? 0.0 : 1e9;
        for (size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i)
            worst = std::max(worst, double(std::fabs(a.samples[i] - b.samples[i])));
        return worst;
    }

    System* m_System = nullptr;
};

// 16-bit samples that name their own frame, so any shift of position shows.
std::vector<uint8_t> RampWav(size_t frames)
{
    std::vector<int16_t> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = int16_t(int(i % 30000) - 15000);
    return MakeWav16(samples, 1, 44100);
}

// Float samples off the 16-bit grid (a sine), as headerless data.
std::vector<uint8_t> RawFloatSine(float frequency, size_t frames)
{
    std::vector<uint8_t> bytes(frames * sizeof(float));
    for (size_t i = 0; i < frames; ++i)
    {
        const float v = 0.5f * float(std::sin(2.0 * M_PI * frequency * double(i) / 44100.0));
        std::memcpy(bytes.data() + i * sizeof(float), &v, sizeof v);
    }
    return bytes;
}

TEST_F(StreamTest, AStreamPlaysTheSameSamplesAsTheDecodedSound)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        unsigned mode;
        uint64_t delay = 0;
        bool rawFloat = false;
    };
    const Case cases[] = {
        {"WAV stereo", ToneWav(440.0f, 0.5f, 0.5f, 44100, 2), kMode2D | kLoopOff},
        {"WAV stereo as 3D (mixed to mono)", ToneWav(440.0f, 0.5f, 0.5f, 44100, 2), kMode3D | kLoopOff},
        {"WAV at 22050 Hz", ToneWav(440.0f, 0.5f, 0.5f, 22050, 1), kMode2D | kLoopOff},
        {"MP3", ToneMp3(440.0f, 0.5f), kMode2D | kLoopOff},
        {"MOD", SquareMod(), kMode2D | kLoopOff},
        // Several times over its length: the loop seam must join as a looping sample does.
        {"WAV looping", ToneWav(440.0f, 0.1f), kMode2D | kLoopNormal},
        // A delay is a silence lead-in that the loop never repeats.
        {"WAV delayed", ToneWav(440.0f, 0.2f), kMode2D | kLoopOff, 1000},
        {"WAV looping, delayed", ToneWav(440.0f, 0.1f), kMode2D | kLoopNormal, 777},
        // 16-bit data is held as 16-bit, finer data as float: each with its lead-in in its format.
        {"raw float, delayed", RawFloatSine(440.0f, 8820), kMode2D | kLoopOff, 500, true},
        {"raw float looping, delayed", RawFloatSine(440.0f, 4410), kMode2D | kLoopNormal, 333, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sound* decoded = FromMemory(c.data, c.mode, c.rawFloat);
        Sound* streamed = FromMemory(c.data, c.mode | kCreateStream, c.rawFloat);
        ASSERT_TRUE(decoded && streamed);
        int decodedChannels = 0, streamedChannels = 0;
        decoded->GetFormat(&decodedChannels, nullptr);
        streamed->GetFormat(&streamedChannels, nullptr);
        EXPECT_EQ(streamedChannels, decodedChannels);
        const Rendered expected = PlayFrom(decoded, 30000, 0, c.delay);
        const Rendered got = PlayFrom(streamed, 30000, 0, c.delay);
        if (c.delay)
            EXPECT_EQ(Onset(got, 0, 1e-4f), c.delay + 1) << "a sine's first sample is 0";
        EXPECT_GT(Rms(expected, 0, 0, 20000), 0.01);
        EXPECT_LT(MaxDifference(expected, got), 1e-5);
        decoded->Release();
        streamed->Release();
    }
}

TEST_F(StreamTest, AStreamStartsAndSeeksWhereTheDecodedSoundDoes)
{
    const std::vector<uint8_t> ramp = RampWav(88200);
    Sound* decoded = FromMemory(ramp, kMode2D | kLoopOff);
    Sound* streamed = FromMemory(ramp, kMode2D | kLoopOff | kCreateStream);
    // The ramp read back from the mix: the 2D pan gain is the same for every frame.
    const Rendered fromStart = PlayFrom(streamed, 1);
    const double gain = fromStart.At(0, 0) / (-15000.0 / 32768.0);
    for (unsigned position : {0u, 12345u, 44107u})
    {
        SCOPED_TRACE(position);
        const Rendered r = PlayFrom(streamed, 8192, position);
        double worst = 0.0;
        for (size_t f = 0; f < r.Frames(); ++f)
            worst = std::max(worst, std::fabs(r.At(f, 0) - gain * (int((position + f) % 30000) - 15000) / 32768.0));
        EXPECT_LT(worst, 1e-5);
    }

    // A seek while playing drops what was queued and goes on from the new place.
    struct Heard
    {
        Rendered before, after;
        unsigned positionAfter = 0;
    };
    auto seekWhilePlaying = [&](Sound* sound) {
        Heard heard;
        Channel channel;
        m_System->PlaySound(-1, sound, false, &channel);
        heard.before = Render(*m_System, 1000);
        EXPECT_EQ(channel.SetPosition(30000), kOk);
        heard.after = Render(*m_System, 4096);
        channel.GetPosition(&heard.positionAfter);
        channel.Stop();
        return heard;
    };
    const Heard expected = seekWhilePlaying(decoded);
    const Heard got = seekWhilePlaying(streamed);
    EXPECT_LT(MaxDifference(expected.before, got.before), 1e-6);
    EXPECT_LT(MaxDifference(expected.after, got.after), 1e-6);
    EXPECT_EQ(got.positionAfter, 30000u + 4096u);
    EXPECT_EQ(got.positionAfter, expected.positionAfter);
}

// A module is played a tick at a time rather than decoded whole first: it must still start
// anywhere, end and loop exactly where the decoded song does.
TEST_F(StreamTest, AStreamedModulePlaysFromAnyPlaceToItsEndAndOverItsLoopAsTheDecodedSongDoes)
{
    const std::vector<uint8_t> mod = SquareMod(1);
    DecodedSound song;
    ASSERT_EQ(DecodeSound(mod.data(), mod.size(), kTypeMOD, nullptr, &song), kOk);
    const size_t songFrames = song.samples.size() / 2;
    ASSERT_GT(songFrames, 50000u);
    ASSERT_LT(songFrames, 60000u);
    // The song's samples from `position` on, silence after its end or its loop, as a 2D stereo
    // channel passes them to the mix.
    auto songFrom = [&](size_t position, size_t frames, bool loop) {
        Rendered r;
        for (size_t f = 0; f < frames; ++f)
        {
            const size_t at = loop ? (position + f) % songFrames : position + f;
            r.samples.push_back(at < songFrames ? song.samples[at * 2] : 0.0f);
            r.samples.push_back(at < songFrames ? song.samples[at * 2 + 1] : 0.0f);
        }
        return r;
    };
    struct Case
    {
        const char* name;
        bool loop;
        unsigned position;
        int frames;
        bool silent = false;   // the song's last row plays nothing
    };
    const Case cases[] = {
        {"from the start past the end", false, 0, 70000},
        {"from inside a tick", false, 30001, 30000},
        {"from the last tick", false, unsigned(songFrames - 500), 2000, true},
        {"over the loop seam", true, 50000, 20000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sound* streamed = FromMemory(mod, kMode2D | (c.loop ? kLoopNormal : kLoopOff) | kCreateStream);
        ASSERT_TRUE(streamed);
        const Rendered expected = songFrom(c.position, size_t(c.frames), c.loop);
        EXPECT_EQ(Rms(expected, 0) > 0.01, !c.silent);
        EXPECT_LT(MaxDifference(expected, PlayFrom(streamed, c.frames, c.position)), 1e-5);
        streamed->Release();
    }

    // Played to its end, a streamed module's channel is over.
    Sound* streamed = FromMemory(mod, kMode2D | kLoopOff | kCreateStream);
    Channel channel;
    ASSERT_EQ(m_System->PlaySound(-1, streamed, false, &channel), kOk);
    Render(*m_System, int(songFrames) + 8192);
    m_System->Update();
    bool playing = true;
    EXPECT_TRUE(channel.IsPlaying(&playing) == kErrInvalidHandle || !playing);
    streamed->Release();
}

TEST_F(StreamTest, AFileRangeStreamsThePartOfTheFileItNames)
{
    TestSupport::ScratchFolder folder("audio-stream-range");
    const std::vector<uint8_t> ramp = RampWav(20000);
    const std::string path = folder.Path("resources.resS");
    {
        std::ofstream out(path, std::ios::binary);
        const std::string before(1000, 'x'), after(500, 'y');
        out << before;
        out.write(reinterpret_cast<const char*>(ramp.data()), std::streamsize(ramp.size()));
        out << after;
    }
    CreateSoundInfo range;
    range.fileOffset = 1000;
    range.length = unsigned(ramp.size());
    Sound* fromFile = nullptr;
    ASSERT_EQ(m_System->CreateSound(path.c_str(), kMode2D | kLoopOff | kCreateStream, &range, &fromFile), kOk);
    Sound* fromMemory = FromMemory(ramp, kMode2D | kLoopOff | kCreateStream);
    unsigned length = 0;
    fromFile->GetLength(&length);
    EXPECT_EQ(length, 20000u);
    EXPECT_LT(MaxDifference(PlayFrom(fromMemory, 22000), PlayFrom(fromFile, 22000)), 1e-6);

    struct Case
    {
        const char* name;
        std::string path;
        unsigned offset, length;
        int result;
    };
    const size_t fileSize = 1000 + ramp.size() + 500;
    const Case refused[] = {
        {"missing file", folder.Path("missing.resS"), 0, 0, kErrFileNotFound},
        {"offset past the end", path, unsigned(fileSize + 1), 0, kErrFileCouldNotSeek},
        {"range past the end", path, 1000, unsigned(fileSize), kErrFileEof},
        {"range that is not a sound", path, 0, 900, kErrFormat},
    };
    for (const Case& c : refused)
    {
        CreateSoundInfo info;
        info.fileOffset = c.offset;
        info.length = c.length;
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->CreateSound(c.path.c_str(), kMode2D | kCreateStream, &info, &sound), c.result) << c.name;
        EXPECT_EQ(sound, nullptr) << c.name;
    }
}

// A download seen through the file callbacks: only the bytes that "arrived" can be read.
struct ArrivingFile
{
    std::vector<uint8_t> bytes;
    size_t arrived = 0;
    bool sizeAnnounced = true;
    int opens = 0, closes = 0;
    struct Handle
    {
        ArrivingFile* file;
        size_t position;
    };

    static int Open(const char* name, int, unsigned* size, void** handle, void** userData)
    {
        auto* file = reinterpret_cast<ArrivingFile*>(const_cast<char*>(name));
        if (file->arrived == 0)
            return kErrNotReady;
        ++file->opens;
        // Without an announced size, the size is known once everything arrived.
        *size = file->sizeAnnounced || file->arrived == file->bytes.size() ? unsigned(file->bytes.size()) : 0xFFFFFFFFu;
        *handle = file;
        *userData = new Handle{file, 0};
        return kOk;
    }
    static int Close(void*, void* userData)
    {
        auto* h = static_cast<Handle*>(userData);
        ++h->file->closes;
        delete h;
        return kOk;
    }
    static int Read(void*, void* buffer, unsigned size, unsigned* got, void* userData)
    {
        auto* h = static_cast<Handle*>(userData);
        const size_t count = std::min<size_t>(h->file->arrived - h->position, size);
        std::memcpy(buffer, h->file->bytes.data() + h->position, count);
        h->position += count;
        *got = unsigned(count);
        return count < size ? kErrFileEof : kOk;
    }
    static int Seek(void*, unsigned, void*) { return kErrFileCouldNotSeek; }

    CreateSoundInfo Info()
    {
        CreateSoundInfo info;
        info.fileOpen = &Open;
        info.fileClose = &Close;
        info.fileRead = &Read;
        info.fileSeek = &Seek;
        info.suggestedSoundType = kTypeMPEG;
        return info;
    }
};

// 10 ms windows holding the tone.
size_t SoundingWindows(const Rendered& r)
{
    size_t count = 0;
    for (size_t f = 0; f + 441 <= r.Frames(); f += 441)
        count += Rms(r, 0, f, f + 441) > 0.05;
    return count;
}

TEST_F(StreamTest, AnMpegDownloadPlaysWhatArrivedAndGoesOnWhenTheRestComes)
{
    for (bool sizeAnnounced : {true, false})
    {
        SCOPED_TRACE(sizeAnnounced ? "size announced" : "no size announced");
        ArrivingFile file;
        file.bytes = ToneMp3(440.0f, 1.0f);
        file.sizeAnnounced = sizeAnnounced;
        const CreateSoundInfo info = file.Info();
        const char* name = reinterpret_cast<const char*>(&file);
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->CreateSound(name, kMode2D | kCreateStream, &info, &sound), kErrNotReady) << "nothing arrived";

        file.arrived = file.bytes.size() / 4;
        ASSERT_EQ(m_System->CreateSound(name, kMode2D | kCreateStream, &info, &sound), kOk);
        Channel channel;
        ASSERT_EQ(m_System->PlaySound(-1, sound, false, &channel), kOk);
        const Rendered early = Render(*m_System, 44100);
        m_System->Update();
        bool playing = false;
        EXPECT_EQ(channel.IsPlaying(&playing), kOk) << "a stream waiting for its data has not ended";
        const size_t earlyWindows = SoundingWindows(early);
        EXPECT_GT(earlyWindows, 15u);
        EXPECT_LT(earlyWindows, 40u) << "only about a quarter second had arrived";

        file.arrived = file.bytes.size();
        m_System->Update();
        EXPECT_GE(file.closes, 1) << "the whole file was read";
        const Rendered late = Render(*m_System, 88200);
        m_System->Update();
        EXPECT_EQ(channel.IsPlaying(&playing), kErrInvalidHandle) << "played to its end";
        // Nothing lost or played twice where the data came late: one second of tone in all.
        EXPECT_NEAR(double(earlyWindows + SoundingWindows(late)), 100.0, 3.0);
        EXPECT_NEAR(DominantFrequency(late, 0, 44100, 300, 600), 440.0, 1.0);
        sound->Release();
        EXPECT_EQ(file.closes, file.opens) << "every opening closed";
    }
}
} // namespace
