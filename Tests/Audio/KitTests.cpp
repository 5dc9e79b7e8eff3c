// The kit alone over a loopback output: what it mixes is rendered on demand and measured.
#include <gtest/gtest.h>

#include "Tests/Audio/AudioTestSupport.h"

using namespace AudioKit;
using namespace AudioTest;

namespace
{
class KitTest : public ::testing::Test
{
protected:
    // The loopback output must be chosen before Init so that nothing reaches a device and Render
    // pulls the mix on demand.
    void SetUp() override
    {
        ASSERT_EQ(System::Create(&m_System), kOk);
        ASSERT_EQ(m_System->SetOutput(kOutputLoopback), kOk);
        ASSERT_EQ(m_System->Init(100, 0, nullptr), kOk);
    }
    void TearDown() override { m_System->Release(); }

    // The ASSERT macros can only be used in functions that return void, so this helper uses EXPECT
    // and returns null if creation fails.
    Sound* Create(const std::vector<uint8_t>& data, unsigned mode = kMode2D | kLoopOff)
    {
        CreateSoundInfo info;
        // With kOpenMemory the name argument is the buffer itself, so its byte length has to be
        // passed in info.
        info.length = unsigned(data.size());
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->CreateSound(reinterpret_cast<const char*>(data.data()), mode | kOpenMemory, &info, &sound), kOk);
        return sound;
    }
    // Starting paused lets a test set pan or pitch before any frame is mixed.
    Channel Play(Sound* sound, bool paused = false)
    {
        Channel channel;
        EXPECT_EQ(m_System->PlaySound(-1, sound, paused, &channel), kOk);
        return channel;
    }

    System* m_System = nullptr;
};

TEST_F(KitTest, ATonePlaysAtItsFrequencyAndVolumeScalesItsLevel)
{
    Sound* sound = Create(ToneWav(440.0f, 1.0f));
    Channel full = Play(sound);
    // 22050 frames is half a second of the 44100 Hz tone.
    const Rendered atFull = Render(*m_System, 22050);
    EXPECT_EQ(DominantFrequency(atFull, 0, 44100, 300, 600), 440.0);
    full.Stop();

    Channel half = Play(sound);
    ASSERT_EQ(half.SetVolume(0.5f), kOk);
    const Rendered atHalf = Render(*m_System, 22050);
    // Half the linear volume gives 20·log10(0.5) ≈ −6.02 dB. Frames 1000 to 20000 keep the start
    // of the mix out of the measurement.
    EXPECT_NEAR(Db(Rms(atHalf, 0, 1000, 20000) / Rms(atFull, 0, 1000, 20000)), -6.02, 0.1);
}

TEST_F(KitTest, PanPlacesA2DSoundBetweenTheSpeakers)
{
    Sound* sound = Create(ToneWav(440.0f, 1.0f));
    struct Case { float pan; double minLeftOverRightDb; double maxLeftOverRightDb; };
    // Full left must put the left side at least 20 dB above the right, centre must keep the two
    // within 0.1 dB, and full right must do the reverse. The ±1000 bounds only guard against an
    // infinite result.
    for (const Case& c : {Case{-1.0f, 20.0, 1000.0}, Case{0.0f, -0.1, 0.1}, Case{1.0f, -1000.0, -20.0}})
    {
        Channel channel = Play(sound, true);
        channel.SetPan(c.pan);
        channel.SetPaused(false);
        const Rendered r = Render(*m_System, 8192);
        // The 1e-9 floor keeps a silent side from giving a division by zero or the log of zero, so
        // a fully panned side reads as a very large but finite dB.
        const double difference = Db(std::max(Rms(r, 0, 1000), 1e-9) / std::max(Rms(r, 1, 1000), 1e-9));
        EXPECT_GE(difference, c.minLeftOverRightDb) << "pan " << c.pan;
        EXPECT_LE(difference, c.maxLeftOverRightDb) << "pan " << c.pan;
        channel.Stop();
    }
}
} // namespace

namespace
{
int gDeviceListCalls = 0;
int CountDeviceListChanges(System*, int type, void*, void*)
{
    // Only callbacks of type 0 are counted; the test treats these as device-list changes, and any
    // other type adds nothing.
    gDeviceListCalls += type == 0;
    return kOk;
}

TEST_F(KitTest, ALostOutputIsOpenedAgainWithItsChannelsAndTheDeviceListCallbackRaised)
{
    gDeviceListCalls = 0;
    m_System->SetCallback(&CountDeviceListChanges);
    const std::vector<uint8_t> tone = ToneWav(440.0f, 1.0f);
    // The caller's bytes are gone by the loss: the sample is made again from what the kit kept.
    std::vector<uint8_t> callerBytes = tone;
    Sound* sample = Create(callerBytes, kMode2D | kLoopNormal);
    std::fill(callerBytes.begin(), callerBytes.end(), uint8_t(0));
    CreateSoundInfo info;
    info.length = unsigned(tone.size());
    Sound* stream = nullptr;
    ASSERT_EQ(m_System->CreateSound(reinterpret_cast<const char*>(tone.data()), kMode2D | kLoopNormal | kOpenMemory | kCreateStream,
                                    &info, &stream), kOk);
    Channel music = Play(sample);
    // This channel plays the same sample and is paused only after it has played, to check resuming
    // across the loss.
    Channel waiting = Play(sample);
    Channel streamed = Play(stream, true);
    streamed.SetPan(1.0f);
    streamed.SetPaused(false);
    music.SetPan(-1.0f);
    // 10000 frames of play give the positions expected after the loss, within the 64-frame
    // tolerance.
    Render(*m_System, 10000);
    waiting.SetPaused(true);
    const uint64_t clockBefore = m_System->GetDSPClock64();

    ASSERT_EQ(m_System->SimulateDeviceLoss(), kOk);
    // The loss is handled on the first Update, which must raise the device-list callback exactly
    // once.
    EXPECT_EQ(m_System->Update(), kOk);
    EXPECT_EQ(gDeviceListCalls, 1);
    m_System->Update();
    EXPECT_EQ(gDeviceListCalls, 1) << "raised once per loss";
    EXPECT_GE(m_System->GetDSPClock64(), clockBefore) << "the clock does not go back";

    // Both channels go on where they were, each still on its side.
    unsigned position = 0;
    EXPECT_EQ(music.GetPosition(&position), kOk);
    EXPECT_NEAR(double(position), 10000.0, 64.0);
    EXPECT_EQ(streamed.GetPosition(&position), kOk);
    EXPECT_NEAR(double(position), 10000.0, 64.0);
    const Rendered after = Render(*m_System, 8192);
    EXPECT_EQ(DominantFrequency(after, 0, 44100, 300, 600), 440.0);
    EXPECT_EQ(DominantFrequency(after, 1, 44100, 300, 600), 440.0);
    // A 0.5-amplitude sine has an RMS of about 0.354 at unity gain, so a level above 0.2 means
    // real signal rather than leakage or silence.
    EXPECT_GT(Rms(after, 0, 2000), 0.2);
    EXPECT_GT(Rms(after, 1, 2000), 0.2);
    // A channel that had played and was paused across the loss plays once it is resumed.
    music.Stop();
    streamed.Stop();
    ASSERT_EQ(waiting.SetPaused(false), kOk);
    // With the other two channels stopped, any level here can only come from the resumed channel.
    EXPECT_GT(Rms(Render(*m_System, 4096), 0, 1000), 0.1);
    waiting.Stop();
    // The sounds were uploaded again: a new channel plays them.
    Channel again = Play(sample);
    EXPECT_GT(Rms(Render(*m_System, 4096), 0, 1000), 0.1);
    again.Stop();
}
} // namespace

namespace
{
TEST_F(KitTest, APitchNotAboveZeroHoldsThePositionAndAPositiveOneGoesOnFromThere)
{
    Sound* sound = Create(ToneWav(440.0f, 1.0f));
    // The held pitch is tried twice: set before the first mixed frame, and set after 4096 frames
    // have played.
    for (bool heldFromTheStart : {true, false})
    {
        SCOPED_TRACE(heldFromTheStart ? "held from the start" : "held while playing");
        Channel channel = Play(sound, true);
        if (heldFromTheStart)
            ASSERT_EQ(channel.SetFrequency(0.0f), kOk);
        channel.SetPaused(false);
        Render(*m_System, 4096);
        if (!heldFromTheStart)
            ASSERT_EQ(channel.SetFrequency(-1.0f), kOk);
        unsigned heldAt = 0, later = 0;
        channel.GetPosition(&heldAt);
        const Rendered silent = Render(*m_System, 4096);
        channel.GetPosition(&later);
        EXPECT_EQ(later, heldAt);
        EXPECT_LT(Rms(silent, 0, 1000), 1e-4);
        // Held from the start, nothing has advanced. Otherwise 4096 frames played at the tone's
        // own rate moved the position by exactly 4096.
        EXPECT_EQ(heldAt, heldFromTheStart ? 0u : 4096u);

        // 44100 matches the tone's rate, so each output frame advances the source by one frame,
        // and 4096 rendered frames add exactly 4096 to the position.
        ASSERT_EQ(channel.SetFrequency(44100.0f), kOk);
        const Rendered playing = Render(*m_System, 4096);
        EXPECT_GT(Rms(playing, 0, 1000), 0.1);
        channel.GetPosition(&later);
        EXPECT_EQ(later, heldAt + 4096u);
        channel.Stop();
    }
}
} // namespace
