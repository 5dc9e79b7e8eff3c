// The default output made ahead on a worker thread (PrepareOutputDevices) and taken over by the first
// system that opens it. The work is done once per process and the library reads its driver choice
// once, so each case runs in a process of its own, on the library's silent "null" driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Tests/Audio/AudioTestSupport.h"

using namespace AudioKit;

namespace
{
constexpr int kRate = 44100;

// Exit codes of the child, one per step that can fail.
enum Step
{
    kPassed = 0,
    kCreateFailed = 10,
    kNoDriver,
    kInitFailed,
    kClockAhead,
    kPlayFailed,
    kNeverEnded,
    kLoopbackFailed,
};

void UseSilentDriver()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    unsetenv("ALSOFT_CONF");
}

// Opens the default output with `channels` channels after the prepared one had `ahead` to run, and
// checks that it starts its clock at Init and mixes: a tenth of a second of tone ends on time.
int OpenDefaultOutput(int channels, std::chrono::milliseconds ahead)
{
    std::this_thread::sleep_for(ahead);
    System* system = nullptr;
    if (System::Create(&system) != kOk)
        return kCreateFailed;
    int drivers = 0;
    system->GetNumDrivers(&drivers);
    if (drivers < 1)
        return kNoDriver;
    const auto initStart = std::chrono::steady_clock::now();
    if (system->Init(channels, 0, nullptr) != kOk)
        return kInitFailed;
    // The context made ahead has been running for `ahead`; the output clock counts from Init. It may
    // have run for as long as the test took since then (a loaded machine can hold this thread), but
    // not for the time before.
    const uint64_t clock = system->GetDSPClock64();
    const auto sinceInit = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - initStart);
    if (clock > uint64_t(kRate) * uint64_t(sinceInit.count() + ahead.count() / 2) / 1000)
        return kClockAhead;
    const std::vector<uint8_t> tone = AudioTest::ToneWav(440.0f, 0.1f);
    CreateSoundInfo info;
    info.length = unsigned(tone.size());
    Sound* sound = nullptr;
    Channel channel;
    if (system->CreateSound(reinterpret_cast<const char*>(tone.data()), kMode2D | kLoopOff | kOpenMemory, &info, &sound) != kOk ||
        system->PlaySound(-1, sound, false, &channel) != kOk)
        return kPlayFailed;
    bool playing = true;
    for (int i = 0; i < 500 && playing; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        system->Update();
        channel.IsPlaying(&playing);
    }
    system->Release();
    return playing ? kNeverEnded : kPassed;
}

class PreparedOutputTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PreparedOutputTest, TheDefaultOutputTakesOverTheContextMadeAheadOrMakesItsOwn)
{
    struct Case
    {
        const char* what;
        int preparedChannels, channels;
    };
    for (const Case& c : {Case{"the same channel count", 100, 100}, Case{"another channel count", 100, 32}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                UseSilentDriver();
                PrepareOutputDevices(c.preparedChannels);
                std::exit(OpenDefaultOutput(c.channels, std::chrono::milliseconds(600)));
            },
            ::testing::ExitedWithCode(kPassed), "");
    }
}

TEST_F(PreparedOutputTest, ALoopbackOutputLeavesTheContextMadeAheadToTheNextDefaultOutput)
{
    EXPECT_EXIT(
        {
            UseSilentDriver();
            PrepareOutputDevices(100);
            System* loopback = nullptr;
            if (System::Create(&loopback) != kOk || loopback->SetOutput(kOutputLoopback) != kOk ||
                loopback->Init(100, 0, nullptr) != kOk || AudioTest::Render(*loopback, 512).Frames() != 512)
                std::exit(kLoopbackFailed);
            loopback->Release();
            std::exit(OpenDefaultOutput(100, std::chrono::milliseconds(600)));
        },
        ::testing::ExitedWithCode(kPassed), "");
}
} // namespace
