// The manager, sources, clips and listener over a loopback kit: what they make the kit play is
// rendered on demand and measured.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundRecording.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Tests/Audio/SoundFixtures.h"
#include "Tests/EndToEnd/WaveReading.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/ObjectBytes.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ScratchFolder.h"
#include "Kits/Host/HostURLConnection.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/ResourceImage.h"
#include <fstream>

using namespace AudioTest;

namespace
{
// A time source moved only by the test: Sleep adds to now, and now starts at 10.
class ManualClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};

class AudioManagerTest : public ::testing::Test
{
protected:
    // Each test starts on a fresh manager at 44100 Hz stereo. Tests that need another rate or
    // speaker mode delete everything and call Start again.
    void SetUp() override { Start(44100, AudioKit::kSpeakerStereo); }
    void TearDown() override
    {
        TestSupport::DeleteAllObjectsAndManagers();
        // The output override outlives the manager, so it is put back to autodetect after every
        // test.
        SetAudioOutputOverride(AudioKit::kOutputAutodetect);
    }

    void Start(int rate, int speakerMode)
    {
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        // The loopback output is chosen before AwakeAfterLoad starts the system on it. Render then
        // pulls frames from it only when a test asks.
        SetAudioOutputOverride(AudioKit::kOutputLoopback, rate);
        m_Manager = CreateObject<AudioManager>();
        m_Manager->Reset();
        m_Manager->SetDefaultSpeakerMode(speakerMode);
        SetManagerInTable(kAudioManager, m_Manager);
        m_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(m_Manager->GetSystem() && m_Manager->GetSystem()->IsInitialised());
    }

    // The clip's fields are set before SetAudioData and AwakeAfterLoad, which make the sound from
    // them. A missing sound fails the test, but the clip is still returned.
    AudioClip& Clip(const std::vector<uint8_t>& data, bool is3D = false, int stream = AudioClip::kDecompressOnLoad, int type = AudioKit::kTypeWAV)
    {
        AudioClip* clip = CreateObject<AudioClip>();
        clip->m_3D = is3D;
        clip->m_Stream = stream;
        clip->m_Type = type;
        clip->SetAudioData(data);
        clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_NE(clip->GetSound(), nullptr);
        return *clip;
    }
    AudioSource& Source(AudioClip* clip, const Vector3f& position = Vector3f::zero)
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Speaker");
        go.GetComponent<Transform>().SetPosition(position);
        auto* source = static_cast<AudioSource*>(AddComponent(go, ClassID(AudioSource)));
        // Play-on-awake is off, so a source sounds only once a test plays it.
        source->m_PlayOnAwake = false;
        source->SetClip(clip);
        return *source;
    }
    AudioListener& Listener(const Vector3f& position = Vector3f::zero)
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Ear");
        go.GetComponent<Transform>().SetPosition(position);
        return *static_cast<AudioListener*>(AddComponent(go, ClassID(AudioListener)));
    }
    Rendered Render(int frames) { return AudioTest::Render(*m_Manager->GetSystem(), frames); }

    AudioManager* m_Manager = nullptr;
};

// A constant signal makes every level exact: the mix is the sum of the channels' gains times it.
TEST_F(AudioManagerTest, OneShotsPlayTogetherEachAtItsScaleAndFollowALaterVolumeChange)
{
    AudioClip& clip = Clip(ConstantWav(0.1f, 1.0f));
    AudioSource& source = Source(&clip);
    Rendered alone;
    {
        // Measures the level of one one-shot at scale 1 at frame 400, then stops it before the
        // scaled ones start.
        source.PlayOneShot(clip, 1.0f);
        alone = Render(512);
        source.Stop();
    }
    // Scales 0.1 to 0.5 add up to 1.5, so with a constant signal the mix is 1.5 times the lone
    // level.
    for (float scale : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f})
        source.PlayOneShot(clip, scale);
    EXPECT_EQ(source.GetOneShots().size(), 5u);
    const Rendered together = Render(512);
    EXPECT_NEAR(together.At(400, 0) / alone.At(400, 0), 1.5, 1e-3);
    // The volume multiplies every one-shot still playing: 1.5 × 0.5 = 0.75 of the lone level, read
    // at frame 4000 after the ramp.
    source.SetVolume(0.5f);
    // OpenAL ramps a gain change over one mixing period.
    const Rendered halved = Render(4096);
    EXPECT_NEAR(halved.At(4000, 0) / alone.At(400, 0), 0.75, 1e-3);
    // The main channel was never touched.
    EXPECT_FALSE(source.GetMainChannel());
    // With only one-shots sounding, IsPlaying still reports false.
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioManagerTest, PlayIsPlayingBeforeTheUpdateAndAgainRestartsFromTheStartEndingTheOneShots)
{
    AudioClip& clip = Clip(ToneWav(440.0f, 2.0f));
    AudioSource& source = Source(&clip);
    source.Play();
    EXPECT_TRUE(source.IsPlaying()) << "scheduled counts as playing";
    EXPECT_TRUE(m_Manager->IsSourceScheduled(source));
    // Update moves the source from the scheduled list to the playing list. Rendering 22050 frames
    // then puts the channel near frame 22050.
    m_Manager->Update();
    EXPECT_TRUE(m_Manager->IsSourcePlayingListed(source));
    Render(22050);
    unsigned position = 0;
    source.GetMainChannel().GetPosition(&position);
    EXPECT_NEAR(position, 22050u, 1u);

    source.PlayOneShot(clip, 1.0f);
    AudioKit::Channel first = source.GetMainChannel();
    source.Play();
    EXPECT_TRUE(source.GetOneShots().empty());
    EXPECT_NE(source.GetMainChannel(), first);
    bool playing = false;
    EXPECT_EQ(first.IsPlaying(&playing), AudioKit::kErrInvalidHandle) << "an old handle names nothing";
    m_Manager->Update();
    Render(100);
    source.GetMainChannel().GetPosition(&position);
    // 100 rendered frames after the restart put the new channel at exactly 100, so it began at the
    // clip's start.
    EXPECT_EQ(position, 100u);
}

TEST_F(AudioManagerTest, PauseSilencesAndResumeContinuesWhereItWas)
{
    AudioClip& clip = Clip(ConstantWav(0.2f, 2.0f));
    AudioSource& playing = Source(&clip);
    AudioSource& oneShotsOnly = Source(&clip);
    playing.Play();
    oneShotsOnly.PlayOneShot(clip, 1.0f);
    m_Manager->Update();
    Render(1000);

    // Pausing moves the main-channel source to the paused list, while the one-shot-only source
    // stays listed as playing.
    m_Manager->SetPause(true);
    EXPECT_TRUE(m_Manager->IsSourcePausedListed(playing));
    // A source with one-shots only is not playing by IsPlaying, so it is not paused...
    EXPECT_TRUE(m_Manager->IsSourcePlayingListed(oneShotsOnly));
    const Rendered paused = Render(1000);
    // ...and its one-shot goes on.
    const float oneShotLevel = paused.At(500, 0);
    EXPECT_GT(oneShotLevel, 0.0f);
    // Stopping the one-shot leaves nothing audible, since the other source is paused.
    oneShotsOnly.Stop();
    EXPECT_EQ(Render(100).At(50, 0), 0.0f);

    m_Manager->SetPause(false);
    EXPECT_TRUE(m_Manager->IsSourcePlayingListed(playing));
    Render(500);
    unsigned position = 0;
    playing.GetMainChannel().GetPosition(&position);
    // This is 1000 frames before the pause plus 500 after it; the 1000 paused frames do not
    // advance the channel.
    EXPECT_EQ(position, 1500u);
}

TEST_F(AudioManagerTest, AOneShotNeverLoopsAndIsDroppedOnceItEnds)
{
    // 0.05 s at 44100 Hz is 2205 frames, so frame 4000 lies past the end even though the source
    // loops.
    AudioClip& clip = Clip(ConstantWav(0.2f, 0.05f));
    AudioSource& source = Source(&clip);
    source.m_Loop = true;
    source.PlayOneShot(clip, 1.0f);
    const Rendered r = Render(4410);
    EXPECT_GT(r.At(100, 0), 0.0f);
    EXPECT_EQ(r.At(4000, 0), 0.0f);
    // The ended one-shot is gone from the list after the next Update.
    m_Manager->Update();
    EXPECT_TRUE(source.GetOneShots().empty());
}

TEST_F(AudioManagerTest, DelaysOfOneUpdateStartExactlyTheirDifferenceApart)
{
    // Levels 0.1 and 0.2: the mix steps up at each start.
    AudioClip& low = Clip(ConstantWav(0.1f, 1.0f));
    AudioClip& high = Clip(ConstantWav(0.2f, 1.0f));
    Render(777);   // the clock does not start at 0
    struct Case { uint64_t d1, d2; };
    // Delays are in output frames. For {4410, 2205}, b (level 0.2) starts at 2205 and gives two
    // units, which already counts as a start. a joins at 4410 for three units, so the difference
    // is 2205. Each case's sources are stopped before the next case runs.
    for (const Case& c : {Case{0, 300}, Case{1000, 1001}, Case{4410, 2205}})
    {
        AudioSource& a = Source(&low);
        AudioSource& b = Source(&high);
        a.Play(c.d1);
        b.Play(c.d2);
        m_Manager->Update();
        const Rendered r = Render(6000);
        // With both playing, the mix is 0.1 + 0.2 = three units, so a third of the last frame is
        // the level of the 0.1 source. Matches allow 1% of a unit below.
        const float unit = r.At(5999, 0) / 3.0f;
        auto firstFrameAtLeast = [&](float level) {
            for (size_t f = 0; f < r.Frames(); ++f)
                if (r.At(f, 0) >= level - unit * 0.01f)
                    return f;
            return SIZE_MAX;
        };
        const size_t firstStart = firstFrameAtLeast(unit), bothStarted = firstFrameAtLeast(3.0f * unit);
        EXPECT_EQ(firstStart, std::min(c.d1, c.d2)) << c.d1 << " " << c.d2;
        EXPECT_EQ(bothStarted - firstStart, std::max(c.d1, c.d2) - std::min(c.d1, c.d2)) << c.d1 << " " << c.d2;
        a.Stop();
        b.Stop();
    }
}

TEST_F(AudioManagerTest, ALoopingClipWithADelayLoopsWithoutItsLeadIn)
{
    AudioClip& clip = Clip(ConstantWav(0.2f, 0.01f));   // 441 frames
    AudioSource& source = Source(&clip);
    source.m_Loop = true;
    source.Play(1000);
    m_Manager->Update();
    Render(1200);   // past the lead-in
    m_Manager->Update();
    // If the delay came back on each lap, these 4410 frames would hold silent runs. With a
    // constant signal, any zero sample means silence.
    const Rendered later = Render(4410);
    // Looping sound all through: no second silence of 1000 frames.
    EXPECT_EQ(Onset(later, 0, 0.0f), 0u);
    size_t silent = 0;
    for (size_t f = 0; f < later.Frames(); ++f)
        silent += later.At(f, 0) == 0.0f;
    EXPECT_EQ(silent, 0u);
}

TEST_F(AudioManagerTest, RolloffGivesTheGainOfEachModeUnclamped)
{
    AudioClip& clip = Clip(ToneWav(440.0f, 1.0f), true);
    AudioSource& source = Source(&clip);
    source.Play();
    AudioKit::Channel channel = source.GetMainChannel();
    struct Case
    {
        int mode;
        float minDistance, maxDistance, rolloffScale, distance, gain;
    };
    // The logarithmic cases fit min / (min + scale × (distance − min)): 1 / (1 + 2 × 2) = 0.2, and
    // 2 / (2 − 1) = 2 inside the minimum. The linear cases fit (max − distance) / (max − min): (10
    // − 2.5) / 10 = 0.75. Min equal to max gives 1, a custom mode with no keys gives 0, and the
    // unknown code 7 gives 1.
    const Case cases[] = {
        {AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 4.0f, 0.25f},
        {AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 2.0f, 3.0f, 0.2f},
        {AudioSource::kRolloffLogarithmic, 2.0f, 500.0f, 1.0f, 1.0f, 2.0f},   // inside min: above 1
        {AudioSource::kRolloffLinear, 0.0f, 10.0f, 1.0f, 2.5f, 0.75f},
        {AudioSource::kRolloffLinear, 0.0f, 10.0f, 1.0f, 20.0f, -1.0f},       // beyond max: negative
        {AudioSource::kRolloffLinear, 5.0f, 5.0f, 1.0f, 100.0f, 1.0f},        // min = max
        {AudioSource::kRolloffCustom, 1.0f, 500.0f, 1.0f, 3.0f, 0.0f},        // no keys
        {7, 1.0f, 500.0f, 1.0f, 3.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        source.m_RolloffMode = c.mode;
        // The custom curve is emptied in each case so only the mode's own rule sets the gain. The
        // rolloff scale comes from the manager's field.
        source.m_RolloffCustomCurve = AnimationCurve();
        source.m_MinDistance = c.minDistance;
        source.m_MaxDistance = c.maxDistance;
        m_Manager->m_RolloffScale = c.rolloffScale;
        EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, c.distance), c.gain) << c.mode << " at " << c.distance;
    }

    // A falloff from 1 at distance 2 to 0 at distance 10, straight between: the distance is held to
    // the keys' range, so nearer than the first key and farther than the last read the end values.
    const AnimationCurve::Keyframe keys[] = {{2.0f, 1.0f}, {10.0f, 0.0f}};
    source.m_RolloffMode = AudioSource::kRolloffCustom;
    source.m_RolloffCustomCurve.AssignKeys(keys, keys + 2);
    const std::pair<float, float> curveCases[] = {
        {6.0f, 0.5f}, {0.0f, 1.0f}, {50.0f, 0.0f}, {kInfinity, 0.0f}, {std::nanf(""), 1.0f}};
    for (const auto& [distance, gain] : curveCases)
        EXPECT_NEAR(AudioSource::RolloffCallback(channel, distance), gain, 1e-5f) << "custom curve at " << distance;

    source.Stop();
    EXPECT_EQ(AudioSource::RolloffCallback(channel, 1.0f), 0.0f) << "a channel no source owns";
}

// The pan level and spread follow their curves by the distance to the listener; a lone key is a
// constant level.
TEST_F(AudioManagerTest, PanLevelAndSpreadFollowTheirCurvesByDistanceToTheListener)
{
    Listener();
    AudioClip& clip = Clip(ToneWav(440.0f, 2.0f), true);
    AudioSource& source = Source(&clip, Vector3f(0.0f, 0.0f, 5.0f));
    source.Play();
    // Update pushes the curves' values for the 5-unit distance onto the channel.
    m_Manager->Update();
    AudioKit::Channel channel = source.GetMainChannel();
    float pan = -1.0f, spread = -1.0f;
    ASSERT_EQ(channel.Get3DPanLevel(&pan), AudioKit::kOk);
    ASSERT_EQ(channel.Get3DSpread(&spread), AudioKit::kOk);
    EXPECT_FLOAT_EQ(pan, 1.0f) << "default: one key of 1";
    EXPECT_FLOAT_EQ(spread, 0.0f) << "default: one key of 0";

    const AnimationCurve::Keyframe panKeys[] = {{0.0f, 1.0f}, {10.0f, 0.0f}};
    const AnimationCurve::Keyframe spreadKeys[] = {{0.0f, 0.0f}, {10.0f, 0.5f}};
    // At distance 5 the pan falls halfway from 1 to 0, giving 0.5. The spread curve reads 0.25,
    // which the channel holds as 90 degrees.
    source.m_PanLevelCustomCurve.AssignKeys(panKeys, panKeys + 2);
    source.m_SpreadCustomCurve.AssignKeys(spreadKeys, spreadKeys + 2);
    m_Manager->Update();
    channel.Get3DPanLevel(&pan);
    channel.Get3DSpread(&spread);
    EXPECT_NEAR(pan, 0.5f, 1e-5f);
    EXPECT_NEAR(spread, 90.0f, 1e-3f) << "a quarter of 360 degrees halfway along";
    source.Stop();
}

TEST_F(AudioManagerTest, LoadedDistanceCurvesAreRepairedAndKeptThroughTheFile)
{
    AudioSource& source = Source(nullptr);
    struct Case { std::vector<AnimationCurve::Keyframe> keys; float panLevel, spread; };
    const Case cases[] = {
        {{}, 1.0f, 1.0f},                       // an empty curve becomes one key of 1
        {{{0.0f, 3.0f}}, 1.0f, 1.0f},           // a lone key is held to 0..1
        {{{0.0f, -2.0f}}, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        source.m_PanLevelCustomCurve.AssignKeys(c.keys.data(), c.keys.data() + c.keys.size());
        source.m_SpreadCustomCurve.AssignKeys(c.keys.data(), c.keys.data() + c.keys.size());
        source.CheckConsistency();
        ASSERT_EQ(source.m_PanLevelCustomCurve.GetKeyCount(), 1);
        ASSERT_EQ(source.m_SpreadCustomCurve.GetKeyCount(), 1);
        EXPECT_EQ(source.m_PanLevelCustomCurve.GetKey(0).value, c.panLevel);
        EXPECT_EQ(source.m_SpreadCustomCurve.GetKey(0).value, c.spread);
    }

    const AnimationCurve::Keyframe keys[] = {{1.0f, 0.75f}, {4.0f, 0.25f}};
    source.m_RolloffCustomCurve.AssignKeys(keys, keys + 2);
    source.Reset();
    EXPECT_EQ(source.m_RolloffCustomCurve.GetKeyCount(), 2) << "a reset keeps the authored falloff";
    EXPECT_EQ(source.m_PanLevelCustomCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(source.m_SpreadCustomCurve.GetKey(0).value, 0.0f);

    AudioSource& copy = Source(nullptr);
    // Writing the source's bytes and reading them into a fresh source must stay within bounds and
    // carry both rolloff keys across.
    const TestSupport::ReadResult read = TestSupport::ReadObjectBytes(copy, TestSupport::WriteObjectBytes(source));
    EXPECT_FALSE(read.outOfBounds);
    ASSERT_EQ(copy.m_RolloffCustomCurve.GetKeyCount(), 2);
    EXPECT_EQ(copy.m_RolloffCustomCurve.GetKey(1).time, 4.0f);
    EXPECT_EQ(copy.m_RolloffCustomCurve.GetKey(1).value, 0.25f);
}

TEST_F(AudioManagerTest, A3DSourceAtTwiceItsMinDistanceIsSixDecibelsDown)
{
    Listener();
    AudioClip& clip = Clip(ToneWav(440.0f, 2.0f), true);
    double level[2];
    int i = 0;
    for (float distance : {1.0f, 2.0f})
    {
        AudioSource& source = Source(&clip, Vector3f(0.0f, 0.0f, distance));
        source.Play();
        m_Manager->Update();
        const Rendered r = Render(8820);
        // The RMS of both channels is added, so the comparison covers the whole output level.
        level[i++] = Rms(r, 0, 441) + Rms(r, 1, 441);
        source.Stop();
    }
    // Twice the distance halves the level, and 20 × log10(0.5) ≈ −6.02 dB.
    EXPECT_NEAR(Db(level[1] / level[0]), -6.02, 0.1);
}

TEST_F(AudioManagerTest, AListenerMovedOneUnitInAThirtiethOfASecondHasSpeedThirty)
{
    ManualClock clock;
    // The test's own time manager on a local clock replaces the table entry, so the listener's
    // speed comes from time the test controls.
    TimeManager* time = CreateObject<TimeManager>();
    time->SetTimeSource(&clock);
    time->ResetTime();
    SetManagerInTable(kTimeManager, time);
    time->Update();
    time->Update();
    AudioListener& listener = Listener();
    m_Manager->Update();
    EXPECT_EQ(listener.GetLastVelocity(), Vector3f::zero) << "not moved";
    listener.QueryComponent<Transform>()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    // One unit in 1/30 s is a speed of 1 ÷ (1/30) = 30.
    clock.now += 1.0 / 30.0;
    time->Update();
    m_Manager->Update();
    EXPECT_NEAR(Magnitude(listener.GetLastVelocity()), 30.0f, 0.01f);
    // The clock is local to this test, so the time manager is detached before the clock goes out
    // of scope.
    time->SetTimeSource(nullptr);
}

TEST_F(AudioManagerTest, AStreamClipGetsAnInstancePerSimultaneousSourceAndReusesAnEndedOne)
{
    // Compressed in memory and of no sample type: a stream from memory.
    AudioClip& clip = Clip(ConstantWav(0.2f, 0.05f), false, AudioClip::kCompressedInMemory, AudioKit::kTypeUnknown);
    ASSERT_TRUE(clip.IsStreamMode());
    AudioSource& first = Source(&clip);
    AudioSource& second = Source(&clip);
    first.Play();
    second.Play();
    m_Manager->Update();
    EXPECT_EQ(clip.GetInstanceCount(), 2u);
    EXPECT_TRUE(first.IsPlaying());
    EXPECT_TRUE(second.IsPlaying());
    // The 0.05 s clip is 2205 frames, so 4410 rendered frames end both. The third source then
    // reuses an ended instance instead of adding a third.
    Render(4410);   // both ended
    AudioSource& third = Source(&clip);
    third.Play();
    EXPECT_EQ(clip.GetInstanceCount(), 2u);
    // A source whose channel was reused is not stopped through a handle that names another channel.
    EXPECT_TRUE(third.IsPlaying());
}

TEST_F(AudioManagerTest, ACompressedMpegClipIsASampleAndAnMpegStreamFallsBackToSoftwareDecoding)
{
    const std::vector<uint8_t> mp3 = ToneMp3(440.0f, 0.5f);
    AudioClip& sample = Clip(mp3, false, AudioClip::kCompressedInMemory, AudioKit::kTypeMPEG);
    // Compressed in memory as MPEG, the clip is made as a compressed sample rather than a stream.
    EXPECT_TRUE(sample.GetCreateMode() & AudioKit::kCreateCompressedSample);
    EXPECT_EQ(sample.GetFrequency(), 44100);

    // A stream asking for the hardware decoder is refused with the unsupported-format code and
    // created again as a plain MPEG sound.
    AudioClip* stream = CreateObject<AudioClip>();
    stream->m_Stream = AudioClip::kCompressedInMemory;
    stream->m_Type = 99;   // no sample type: a stream from memory
    stream->m_UseHardware = true;
    stream->SetAudioData(mp3);
    AudioKit::CreateSoundInfo info = stream->FillCreateInfo();
    info.suggestedSoundType = AudioKit::kTypeMPEG;
    AudioKit::CreateSoundInfo hardware = info;
    const int softwareDecode = 0;
    hardware.suggestedSoundType = AudioKit::kTypeAudioQueue;
    hardware.audioQueueSoftwareDecode = &softwareDecode;
    AudioKit::Sound* refused = nullptr;
    // The kit itself refuses the audio-queue create info when the software-decode flag is 0.
    EXPECT_EQ(m_Manager->GetSystem()->CreateSound(reinterpret_cast<const char*>(stream->GetAudioData().data()),
                                                  stream->GetCreateMode(), &hardware, &refused),
              AudioKit::kErrFormat);
    // The manager's CreateSound, given the plain MPEG info, produces a sound, which the test then
    // releases itself.
    AudioKit::Sound* sound = m_Manager->CreateSound(reinterpret_cast<const char*>(stream->GetAudioData().data()), info,
                                                    stream->GetCreateMode(), true);
    ASSERT_NE(sound, nullptr);
    sound->Release();
}

TEST_F(AudioManagerTest, DownloadedClipsPlayOnceTheTransferHasEnded)
{
    TestSupport::ScratchFolder folder("audio-www");
    const std::vector<uint8_t> wav = Wav(1, 1, 22050, 2205, 0.5f);
    std::ofstream(folder.Path("Tone.WAV"), std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
    std::ofstream(folder.Path("Song.ogg"), std::ios::binary) << "not played";

    TestSupport::LogCapture log;
    // An ogg download is refused for streaming with one logged error. The clip made for it is then
    // deleted and the test's reference released.
    WWW* ogg = CreateWWW(("file://" + folder.Path("Song.ogg")).c_str(), nullptr, -1, {}, false, 0);
    ogg->Retain();
    AudioClip* refused = NewAudioClipForDownload(true);
    EXPECT_FALSE(refused->InitWWWStream(ogg, true));
    EXPECT_EQ(log.Count("Streaming of 'ogg' on this platform is not supported"), 1);
    DeleteObject(refused);
    ogg->Release();

    // The extension is matched case-insensitively; the clip holds the download until it has the data.
    WWW* tone = CreateWWW(("file://" + folder.Path("Tone.WAV")).c_str(), nullptr, -1, {}, false, 0);
    tone->Retain();
    AudioClip* clip = NewAudioClipForDownload(false);
    ASSERT_TRUE(clip->InitWWWStream(tone, false));
    EXPECT_EQ(tone->GetAudioClip(), clip);
    EXPECT_FALSE(clip->IsReadyToPlay()) << "nothing has arrived yet";
    // Transfers progress only as HostURLPump runs; 1000 passes bound the wait.
    for (int pass = 0; pass < 1000 && !tone->IsDone(); ++pass)
        HostURLPump();
    ASSERT_TRUE(tone->IsDone());
    tone->Release();  // the clip's reference keeps the download until it has copied the data
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetFrequency(), 22050);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_EQ(AudioTypeFromExtension("mp2"), AudioKit::kTypeMPEG);
    // The lookup itself compares exactly, so Tone.WAV was matched after its extension was lowered
    // by the caller.
    EXPECT_EQ(AudioTypeFromExtension("MP3"), 0) << "the caller lower-cases";
    DeleteObject(clip);
}

// A download whose bytes arrive when the test says so.
class ArrivingDownload final : public WWW
{
public:
    explicit ArrivingDownload(std::vector<uint8_t> body, std::string url = "http://test/tune.mp3")
        : WWW(false, 0), m_Body(std::move(body)), m_Url(std::move(url)) {}
    // Clamped to the body's length, so SIZE_MAX means everything has arrived.
    void Arrive(size_t bytes) { m_Received = std::min(bytes, m_Body.size()); }
    void AnnounceSize(bool announce) { m_Announced = announce; }

    int Retain() override { return ++m_Count; }
    // The count starts at 0, and the object deletes itself when it returns to 0, so the creator
    // must call Retain once after new.
    int Release() override
    {
        if (--m_Count == 0)
        {
            delete this;
            return 0;
        }
        return m_Count;
    }
    const uint8_t* GetData() override { return m_Body.data(); }
    const uint8_t* GetPartialData() override { return m_Body.data(); }
    // Both sizes report only the bytes that have arrived, while GetData exposes the whole body.
    size_t GetSize() override { return m_Received; }
    size_t GetPartialSize() override { return m_Received; }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    bool IsDone() override { return IsDownloadingDone(); }
    float GetProgress() override { return m_Announced ? float(m_Received) / float(m_Body.size()) : 0.0f; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() override { return m_Url.c_str(); }
    bool IsDownloadingDone() override { return m_Received == m_Body.size(); }
    void WaitForWebStream() override {}
    int GetType() override { return 1; }

private:
    // Private, so the only way to destroy the object is its final Release.
    ~ArrivingDownload() override = default;
    std::vector<uint8_t> m_Body;
    std::string m_Url;
    size_t m_Received = 0;
    bool m_Announced = true;
    int m_Count = 0;
};

TEST_F(AudioManagerTest, DownloadFileCallbacksReadWhatArrivedAndRefuseWhatCannotBeDone)
{
    AudioKit::CreateSoundInfo callbacks;
    AudioClip::GetDownloadFileCallbacks(callbacks);
    std::vector<uint8_t> body(4000);
    // Byte i holds i × 7 mod 256, so a read's first byte tells its offset: 800 × 7 = 5600 is
    // stored as 224.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(i * 7);
    ArrivingDownload* download = new ArrivingDownload(body);
    download->Retain();
    // The callbacks receive the download itself through the file-name argument.
    const char* name = reinterpret_cast<const char*>(download);
    unsigned size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    EXPECT_EQ(callbacks.fileOpen(name, 0, &size, &handle, &user), AudioKit::kErrNotReady) << "nothing arrived yet";
    EXPECT_EQ(callbacks.fileOpen(nullptr, 0, &size, &handle, &user), AudioKit::kErrInvalidParam);

    struct Case
    {
        const char* name;
        bool announced;
        size_t arrived;
        unsigned size;
    };
    // With 1000 of 4000 bytes arrived and progress at 0.25, the open reports 4000, the size that
    // progress implies. With no size announced it reports 0xFFFFFFFF until everything has arrived,
    // and then the 4000 received.
    for (const Case& c : {Case{"a quarter arrived", true, 1000, 4000u}, Case{"no size announced", false, 1000, 0xFFFFFFFFu},
                          Case{"all arrived, no size announced", false, 4000, 4000u}})
    {
        download->AnnounceSize(c.announced);
        download->Arrive(c.arrived);
        ASSERT_EQ(callbacks.fileOpen(name, 0, &size, &handle, &user), AudioKit::kOk) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(callbacks.fileClose(handle, user), AudioKit::kOk);
    }

    download->AnnounceSize(true);
    download->Arrive(1000);
    ASSERT_EQ(callbacks.fileOpen(name, 0, &size, &handle, &user), AudioKit::kOk);
    uint8_t buffer[800];
    unsigned got = 0;
    // Of the 1000 bytes that have arrived, the first read takes 800. The next read gets the
    // remaining 200 with end-of-file, and a third gets none.
    EXPECT_EQ(callbacks.fileRead(handle, buffer, 800, &got, user), AudioKit::kOk);
    EXPECT_EQ(got, 800u);
    EXPECT_EQ(callbacks.fileRead(handle, buffer, 800, &got, user), AudioKit::kErrFileEof) << "the rest of what arrived";
    EXPECT_EQ(got, 200u);
    EXPECT_EQ(buffer[0], uint8_t(800 * 7));
    EXPECT_EQ(callbacks.fileRead(handle, buffer, 800, &got, user), AudioKit::kErrFileEof) << "a read at the end";
    EXPECT_EQ(got, 0u);
    // Once 2000 bytes have arrived, reading resumes at offset 1000, where the last read stopped.
    download->Arrive(2000);
    EXPECT_EQ(callbacks.fileRead(handle, buffer, 800, &got, user), AudioKit::kOk) << "goes on once more arrived";
    EXPECT_EQ(buffer[0], uint8_t(1000 * 7));

    // Seeking: within the estimated size while no clip streams from it; never past that size, and
    // never while a clip plays the download as it arrives.
    EXPECT_EQ(callbacks.fileSeek(handle, 4001, user), AudioKit::kErrFileCouldNotSeek);
    EXPECT_EQ(callbacks.fileSeek(handle, 10, user), AudioKit::kOk);
    EXPECT_EQ(callbacks.fileRead(handle, buffer, 1, &got, user), AudioKit::kOk);
    EXPECT_EQ(buffer[0], uint8_t(10 * 7));
    AudioClip* streaming = NewAudioClipForDownload(false);
    // After a clip starts streaming this download, even the seek to 10 that worked before is
    // refused.
    ASSERT_TRUE(streaming->InitWWWStream(download, true));
    EXPECT_EQ(callbacks.fileSeek(handle, 10, user), AudioKit::kErrFileCouldNotSeek);

    // A null handle is rejected by read, seek and close alike.
    for (int code : {callbacks.fileRead(nullptr, buffer, 1, &got, user), callbacks.fileSeek(nullptr, 0, user),
                     callbacks.fileClose(nullptr, user)})
        EXPECT_EQ(code, AudioKit::kErrInvalidParam);
    EXPECT_EQ(callbacks.fileClose(handle, user), AudioKit::kOk);
    DeleteObject(streaming);
    download->Release();
}

TEST_F(AudioManagerTest, AClipStreamingADownloadPlaysItWhileTheRestArrives)
{
    const std::vector<uint8_t> mp3 = ToneMp3(440.0f, 1.0f);
    ArrivingDownload* download = new ArrivingDownload(mp3, "http://test/Tune.MP3");
    download->Retain();
    AudioClip* clip = NewAudioClipForDownload(false);
    ASSERT_TRUE(clip->InitWWWStream(download, true));
    EXPECT_FALSE(clip->IsReadyToPlay()) << "nothing arrived";
    download->Arrive(mp3.size() / 4);
    // A quarter of the data is enough for the kit to open the stream and read its rate.
    ASSERT_TRUE(clip->IsReadyToPlay()) << "the kit can open what arrived";
    EXPECT_EQ(clip->GetFrequency(), 44100);
    AudioSource& source = Source(clip);
    source.Play();
    m_Manager->Update();
    // Counts 441-frame (10 ms) windows whose RMS exceeds 0.05; one second of tone fills 100 of
    // them.
    auto soundingWindows = [](const Rendered& r) {
        size_t count = 0;
        for (size_t f = 0; f + 441 <= r.Frames(); f += 441)
            count += Rms(r, 0, f, f + 441) > 0.05;
        return count;
    };
    // Only part of the tone can play from a quarter of the data, so the first second holds between
    // 10 and 40 sounding windows and the source keeps playing.
    const size_t early = soundingWindows(Render(44100));
    m_Manager->Update();
    EXPECT_TRUE(source.IsPlaying()) << "waiting for the rest of the download";
    EXPECT_GT(early, 10u);
    EXPECT_LT(early, 40u);
    // SIZE_MAX is clamped to the body's size, so the whole file has now arrived. Two more seconds
    // let the rest play out and the source stop.
    download->Arrive(SIZE_MAX);
    m_Manager->Update();
    const size_t late = soundingWindows(Render(88200));
    m_Manager->Update();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_NEAR(double(early + late), 100.0, 3.0) << "one second of tone, nothing lost or repeated";
    download->Release();
    DeleteObject(clip);
}

TEST_F(AudioManagerTest, AClipStreamedFromTheResourceImageReadsItsRangeOfThatFile)
{
    TestSupport::ScratchFolder folder("audio-resource-image");
    const std::vector<uint8_t> wav = ConstantWav(0.25f, 0.5f);
    const std::string imagePath = folder.Path("level0.streamingResourceImage");
    {
        std::ofstream image(imagePath, std::ios::binary);
        // The image starts with 64 zero bytes, so the clip's audio sits at offset 64.
        image << std::string(64, '\0');
        image.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    ResourceImage streamedImage(imagePath, true);

    // The stored clip: its fields, then (streamed from the image) the range instead of the bytes.
    AudioClip* stored = CreateObject<AudioClip>();
    stored->m_Type = AudioKit::kTypeWAV;
    stored->m_3D = false;
    stored->m_Stream = AudioClip::kStreamFromFile;
    std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*stored);
    ASSERT_GE(bytes.size(), 4u);
    bytes.resize(bytes.size() - 4);   // the empty byte vector's count
    // In place of that count go two little-endian words: the WAV's size and its offset, 64, in the
    // image.
    const std::vector<UInt8> range = TestSupport::LittleEndianWords({SInt32(wav.size()), 64});
    bytes.insert(bytes.end(), range.begin(), range.end());

    // Reads the bytes into a new clip with the given streamed image. The reader must end exactly
    // at the last byte without running out of bounds.
    auto read = [&](ResourceImage* image, const std::vector<UInt8>& data) {
        AudioClip* clip = CreateObject<AudioClip>();
        std::vector<UInt8> copy = data;
        MemoryCacher cache(copy, UInt32(copy.size()));
        BinaryReadTransfer transfer;
        transfer.SetResourceImages(nullptr, nullptr, image);
        transfer.GetCachedReader().InitRead(cache, 0, copy.size());
        clip->VirtualRedirectTransfer(transfer);
        EXPECT_FALSE(transfer.GetCachedReader().IsOutOfBounds());
        EXPECT_EQ(transfer.GetCachedReader().End(), copy.size());
        clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return clip;
    };
    AudioClip* streamed = read(&streamedImage, bytes);
    EXPECT_TRUE(streamed->IsStreamMode());
    EXPECT_TRUE(streamed->GetAudioData().empty());
    ASSERT_NE(streamed->GetSound(), nullptr);
    AudioSource& source = Source(streamed);
    source.Play();
    m_Manager->Update();
    const Rendered r = Render(22050);
    // A constant 0.25 at the centre of a 2D mix: every frame of the range plays, the image's
    // leading bytes do not.
    EXPECT_NEAR(r.At(100, 0), r.At(20000, 0), 1e-6);
    EXPECT_GT(r.At(100, 0), 0.1f);

    // Without a streamed image the same clip reads its bytes from the file itself.
    stored->SetAudioData(wav);
    // Written with its data and read with no image, the clip holds its bytes in memory and is not
    // a stream.
    AudioClip* inMemory = read(nullptr, TestSupport::WriteObjectBytes(*stored));
    EXPECT_FALSE(inMemory->IsStreamMode());
    EXPECT_NE(inMemory->GetSound(), nullptr);

    // A range the image does not hold leaves the clip without a sound, and nothing breaks.
    std::vector<UInt8> beyond(bytes.begin(), bytes.end() - 8);
    const std::vector<UInt8> badRange = TestSupport::LittleEndianWords({SInt32(wav.size()), 100000});
    beyond.insert(beyond.end(), badRange.begin(), badRange.end());
    AudioClip* broken = read(&streamedImage, beyond);
    EXPECT_EQ(broken->GetSound(), nullptr);
    AudioSource& silent = Source(broken);
    silent.Play();
    m_Manager->Update();
    EXPECT_FALSE(silent.IsPlaying());
}

TEST_F(AudioManagerTest, AScriptDelayIsConvertedToTheOutputRateAndSaturates)
{
    TestSupport::DeleteAllObjectsAndManagers();
    Start(22050, AudioKit::kSpeakerStereo);
    // The cases fit a factor of the output rate over 44100: at 22050 Hz, 44100 becomes 22050, and
    // the largest value is halved through a double.
    EXPECT_EQ(ConvertScriptDelayToOutputSamples(0), 0u);
    EXPECT_EQ(ConvertScriptDelayToOutputSamples(44100), 22050u);
    EXPECT_EQ(ConvertScriptDelayToOutputSamples(UINT64_MAX), uint64_t(double(UINT64_MAX) * 0.5));
    TestSupport::DeleteAllObjectsAndManagers();
    Start(48000, AudioKit::kSpeakerStereo);
    // At 48000 Hz the factor 48000/44100 exceeds 1, so the product would overflow and is held at
    // UINT64_MAX.
    EXPECT_EQ(ConvertScriptDelayToOutputSamples(UINT64_MAX), UINT64_MAX);
}

TEST_F(AudioManagerTest, ARequestedSpeakerModeAboveTheDriversIsLoweredExceptMatrixStereo)
{
    struct Case { int requested, inUse; };
    // Modes are the kit's numbers. The manager reports the requested mode, while the kit runs at
    // 7, 2 and 1 for requests of 7, 5 and 1.
    for (const Case& c : {Case{7, 7}, Case{5, 2}, Case{1, 1}})
    {
        TestSupport::DeleteAllObjectsAndManagers();
        Start(44100, c.requested);
        EXPECT_EQ(m_Manager->GetSpeakerModeInUse(), c.requested) << "after start the requested mode is kept";
        int kitMode = -1;
        m_Manager->GetSystem()->GetSpeakerMode(&kitMode);
        EXPECT_EQ(kitMode, c.inUse) << c.requested;
    }
}

TEST_F(AudioManagerTest, AFailedStartKeepsTheSystemAndEveryCallAnswersAnError)
{
    TestSupport::DeleteAllObjectsAndManagers();
    TestSupport::LogCapture log;
    InitializeEngineClasses();
    SetAudioOutputOverride(AudioKit::kOutputLoopback, 44100);
    m_Manager = CreateObject<AudioManager>();
    m_Manager->Reset();
    // A DSP buffer size of 3 makes start-up fail. The manager still holds a system, left
    // uninitialised, and clips built on it get no sound.
    m_Manager->SetDSPBufferSize(3);   // refused by the kit
    SetManagerInTable(kAudioManager, m_Manager);
    m_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(log.Count("FMOD failed to set DSP Buffer size ... An invalid parameter was passed to this function. "), 1)
        << log.All();
    ASSERT_NE(m_Manager->GetSystem(), nullptr);
    EXPECT_FALSE(m_Manager->GetSystem()->IsInitialised());
    AudioClip* clip = CreateObject<AudioClip>();
    clip->SetAudioData(ToneWav(440.0f, 0.1f));
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(clip->GetSound(), nullptr);
    AudioSource& source = Source(clip);
    source.Play();
    source.PlayOneShot(*clip, 1.0f);
    // Playing, updating and pausing on the failed system go through without any source starting.
    m_Manager->Update();
    m_Manager->SetPause(true);
    EXPECT_FALSE(source.IsPlaying());
}
} // namespace

// The recording in game time: frames of any length add up to exactly their sum of samples (the
// fraction carried), and the file reads back, finished or cut short.
TEST_F(AudioManagerTest, ARecordingGetsExactlyEachFramesShareOfSamples)
{
    struct Case
    {
        double frameSeconds;
        int frames;
        size_t expected;
    };
    // At 44100 Hz a frame's share is its seconds × 44100. Whole samples are recorded and the
    // fraction carried, so 50 frames of 0.441 samples give 22 (22.05 in total).
    const Case cases[] = {
        {1.0 / 30.0, 90, 132300},  // 1470 a frame, with the rounding error of 1/30
        {0.0333, 7, 10279},        // 1468.53 a frame: 7 frames are 10279.71 samples
        {1.0 / 60.0, 1, 735},
        {0.00001, 50, 22},         // less than a sample a frame still adds up
    };
    TestSupport::ScratchFolder scratch("sound-recording");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frameSeconds);
        const std::string path = scratch.Path("frames.wav");
        SoundRecording recording;
        ASSERT_TRUE(recording.Open(path));
        size_t total = 0;
        for (int i = 0; i < c.frames; ++i)
            total += size_t(recording.RecordFrame(m_Manager->GetSystem(), c.frameSeconds));
        EXPECT_EQ(total, c.expected);
        // A player that dies here leaves a file whose sizes are unfinished: every sample still reads.
        E2E::Recording cut;
        ASSERT_TRUE(E2E::ReadFloatWav(path, cut));
        EXPECT_EQ(cut.Frames(), c.expected);
        // Finish completes the header sizes. The file is then 46 header bytes plus 8 bytes per
        // stereo frame of 4-byte floats.
        recording.Finish();
        E2E::Recording read;
        ASSERT_TRUE(E2E::ReadFloatWav(path, read));
        EXPECT_EQ(read.channels, 2);
        EXPECT_EQ(read.rate, 44100);
        EXPECT_EQ(read.Frames(), c.expected);
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        EXPECT_EQ(size_t(in.tellg()), 46 + c.expected * 8) << "the header's sizes cover the file exactly";
    }
}

// A sound played during a frame starts at the first sample of that frame's share, and what a frame
// leaves playing goes on in the next share without a gap.
TEST_F(AudioManagerTest, ARecordedOneShotStartsAtTheFrameItWasPlayed)
{
    TestSupport::ScratchFolder scratch("sound-recording");
    const std::string path = scratch.Path("oneshot.wav");
    AudioClip& clip = Clip(ConstantWav(0.25f, 0.1f));
    AudioSource& source = Source(&clip);
    SoundRecording recording;
    ASSERT_TRUE(recording.Open(path));
    const double frame = 1.0 / 30.0;
    // Three silent frames of 1470 samples come first, so the one-shot's first sample is expected
    // at 3 × 1470 = 4410.
    for (int i = 0; i < 3; ++i)
        recording.RecordFrame(m_Manager->GetSystem(), frame);
    source.PlayOneShot(clip, 1.0f);
    m_Manager->Update();
    for (int i = 0; i < 6; ++i)
        recording.RecordFrame(m_Manager->GetSystem(), frame);
    recording.Finish();
    E2E::Recording read;
    ASSERT_TRUE(E2E::ReadFloatWav(path, read));
    ASSERT_EQ(read.Frames(), 9u * 1470u);
    size_t first = read.Frames();
    for (size_t f = 0; f < read.Frames(); ++f)
        if (std::fabs(read.At(f, 0)) > 1e-4f)
        {
            first = f;
            break;
        }
    EXPECT_EQ(first, 3u * 1470u) << "the one-shot was played in the fourth frame";
    // The 0.1 s clip lasts 4410 samples from there, through the next frames' shares.
    EXPECT_GT(E2E::Rms(read, 3 * 1470 + 100, 3 * 1470 + 4300), 0.05);
    // From 4500 samples after its start to the end of the nine frames nothing sounds, since the
    // clip's 4410 samples have ended by then.
    EXPECT_LT(E2E::Rms(read, 3 * 1470 + 4500, 9 * 1470), 1e-4);
    EXPECT_NEAR(read.At(3 * 1470 + 2000, 0), read.At(3 * 1470 + 2000, 1), 1e-6) << "both sides carry a centred source";
}
