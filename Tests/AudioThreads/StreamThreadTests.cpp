// Streams on an output that mixes on its own thread: the kit's streaming thread keeps them fed
// while the caller plays, seeks and releases them (built under ThreadSanitizer too).
#include <cstdlib>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Kits/Audio/AudioKit.h"
#include "Runtime/Audio/ToneGenerator.h"
#include "Tests/Support/ScratchFolder.h"

using namespace AudioKit;

namespace
{
std::vector<uint8_t> Tone(float seconds)
{
    ToneDescription tone;
    tone.seconds = seconds;
    std::vector<uint8_t> wav;
    GenerateToneWav(tone, wav);
    return wav;
}

// Waits (up to a few seconds of wall time) until the channel's position has passed `frames`.
bool PlaysPast(Channel channel, unsigned frames)
{
    for (int i = 0; i < 400; ++i)
    {
        unsigned position = 0;
        if (channel.GetPosition(&position) == kOk && position > frames)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(AudioStreamThreads, StreamsPlayPastTheirQueueAndReleaseWhileTheThreadReadsThem)
{
    TestSupport::ScratchFolder folder("audio-stream-threads");
    const std::vector<uint8_t> wav = Tone(2.0f);
    const std::string path = folder.Path("tone.wav");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));

    // The silent output renders through a loopback device and needs no system backend; without this
    // the audio library starts the sound server's client thread, whose uninstrumented locking the
    // race checker reports as races of its own.
    setenv("ALSOFT_DRIVERS", "null", 1);
    System* system = nullptr;
    ASSERT_EQ(System::Create(&system), kOk);
    ASSERT_EQ(system->SetOutput(kOutputNoSound), kOk);
    ASSERT_EQ(system->Init(16, 0, nullptr), kOk);
    struct Case
    {
        const char* name;
        const char* nameOrData;
        unsigned mode;
        CreateSoundInfo info;
    };
    CreateSoundInfo memory;
    memory.length = unsigned(wav.size());
    const Case cases[] = {
        {"memory", reinterpret_cast<const char*>(wav.data()), kOpenMemory, memory},
        {"file", path.c_str(), 0, CreateSoundInfo()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sound* sound = nullptr;
        ASSERT_EQ(system->CreateSound(c.nameOrData, c.mode | kMode2D | kLoopNormal | kCreateStream, &c.info, &sound), kOk);
        Channel channel;
        ASSERT_EQ(system->PlaySound(-1, sound, false, &channel), kOk);
        // Past the blocks queued at the start: only the streaming thread can have fed it this far.
        EXPECT_TRUE(PlaysPast(channel, 4 * 4096 + 4096));
        EXPECT_EQ(channel.SetPosition(44100), kOk);
        EXPECT_TRUE(PlaysPast(channel, 44100 + 4096));
        system->Update();
        bool playing = false;
        EXPECT_EQ(channel.IsPlaying(&playing), kOk);
        // Released while it plays: afterwards nothing of the kit touches it.
        EXPECT_EQ(sound->Release(), kOk);
        EXPECT_EQ(channel.IsPlaying(&playing), kErrInvalidHandle);
    }
    // A system closed with a stream playing stops its thread first.
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(reinterpret_cast<const char*>(wav.data()), kOpenMemory | kMode2D | kCreateStream, &memory, &sound), kOk);
    Channel channel;
    ASSERT_EQ(system->PlaySound(-1, sound, false, &channel), kOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(system->Release(), kOk);
}
} // namespace
