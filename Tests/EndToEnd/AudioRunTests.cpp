// The real player plays a scene's sounds into a recording: it shows the looping music (a stream), a
// script's one-shot at its volume, and silence while the player is paused.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/WaveReading.h"

using namespace E2E;

namespace
{
Json AudioScene()
{
    return Json::parse(R"([
      {"class": "AudioClip", "id": "music", "generator": "audioclip",
       "params": {"tone": {"frequency": 440, "seconds": 1.0, "amplitude": 0.25}, "3D": false, "stream": 1},
       "fields": {"m_Name": "Music", "m_Type": 0}},
      {"class": "AudioClip", "id": "blip", "generator": "audioclip",
       "params": {"tone": {"frequency": 1000, "seconds": 0.3, "amplitude": 0.5}, "3D": false},
       "fields": {"m_Name": "Blip"}},
      {"class": "MonoScript", "id": "probeScript",
       "fields": {"m_Name": "AudioProbe", "m_ClassName": "AudioProbe", "m_Namespace": "",
                  "m_AssemblyName": "Assembly-CSharp-firstpass.dll"}},

      {"class": "GameObject", "id": "speaker",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "speakerTransform"}},
                                  {"first": 82, "second": {"id": "musicSource"}},
                                  {"first": 81, "second": {"id": "ear"}}],
                  "m_Name": "Speaker", "m_IsActive": 1}},
      {"class": "Transform", "id": "speakerTransform", "fields": {"m_GameObject": {"id": "speaker"}}},
      {"class": "AudioSource", "id": "musicSource",
       "fields": {"m_GameObject": {"id": "speaker"}, "m_Enabled": 1, "m_audioClip": {"id": "music"},
                  "m_PlayOnAwake": true, "Loop": true}},
      {"class": "AudioListener", "id": "ear", "fields": {"m_GameObject": {"id": "speaker"}, "m_Enabled": 1}},

      {"class": "GameObject", "id": "probe",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "probeTransform"}},
                                  {"first": 82, "second": {"id": "blipSource"}},
                                  {"first": 114, "second": {"id": "probeBehaviour"}}],
                  "m_Name": "Probe", "m_IsActive": 1}},
      {"class": "Transform", "id": "probeTransform", "fields": {"m_GameObject": {"id": "probe"}}},
      {"class": "AudioSource", "id": "blipSource",
       "fields": {"m_GameObject": {"id": "probe"}, "m_Enabled": 1, "m_audioClip": {"id": "blip"}, "m_PlayOnAwake": false}},
      {"class": "MonoBehaviour", "id": "probeBehaviour",
       "fields": {"m_GameObject": {"id": "probe"}, "m_Enabled": 1, "m_Script": {"id": "probeScript"}}},

      {"class": "GameObject", "id": "doomed",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "doomedTransform"}},
                                  {"first": 82, "second": {"id": "doomedSource"}}],
                  "m_Name": "Doomed", "m_IsActive": 1}},
      {"class": "Transform", "id": "doomedTransform", "fields": {"m_GameObject": {"id": "doomed"}}},
      {"class": "AudioSource", "id": "doomedSource",
       "fields": {"m_GameObject": {"id": "doomed"}, "m_Enabled": 1, "m_PlayOnAwake": false}}
    ])");
}

// Recorded twice: by OpenAL Soft's recording driver on the wall clock (the device path, its
// streaming thread), and by the player itself in game time under the fixed clock (the loopback output,
// streams fed by each frame's render), where the second of pause is exactly a second long.
// The silence heard is bounded around the pause the player made (as its script saw it): on the wall
// clock a loaded machine delivers the replay's focus events late, so the pause itself can be shorter
// or longer than the second between them, while the sound around it must still follow it.
struct AudioRunCase
{
    const char* name;
    bool gameTime;
    long shorterBy, longerBy;   // in 10 ms windows, against the pause the player made
};

// The time a line "AudioProbe paused <True|False> at <seconds>" gives, or a negative one.
double PauseTime(const std::string& out, const char* paused)
{
    const std::string key = std::string("AudioProbe paused ") + paused + " at ";
    const size_t at = out.find(key);
    return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + at + key.size(), nullptr);
}

// Named in test listings by its name alone (the default would print the bytes, pointers included).
void PrintTo(const AudioRunCase& c, std::ostream* os) { *os << c.name; }

class AudioRun : public ::testing::TestWithParam<AudioRunCase>
{
};

TEST_P(AudioRun, TheRecordingHoldsTheMusicTheScriptsOneShotAndSilenceWhilePaused)
{
    const AudioRunCase& c = GetParam();
    const std::string scratch = Scratch(std::string("audio-") + c.name);
    const std::string data = MakeBundle(scratch + "/bundle", AudioScene());
    const std::string recording = scratch + "/out.wav";
    WriteFile(scratch + "/alsoft.conf", WaveDriverConfig(recording));
    // Late enough that even a slow (sanitized) player has played the one-shot at its tenth frame.
    // On the wall clock the quit comes a second later, so a resume delivered late still leaves music
    // to hear after it.
    WriteFile(scratch + "/replay.txt", std::string("2.0 focus lost\n"
                                                   "3.0 focus gained\n") +
                                           (c.gameTime ? "4.0 quit\n" : "5.0 quit\n"));
    std::vector<std::string> args = {"--data", data, "--replay", scratch + "/replay.txt"};
    // Without the fixed clock the recording variable is refused, and the normal output plays.
    std::vector<std::pair<std::string, std::string>> env = {{"ALSOFT_CONF", scratch + "/alsoft.conf"},
                                                            SoundRecordingEnv(scratch + "/refused.wav")};
    if (c.gameTime)
    {
        args.push_back("--fixed-clock");
        env = {SoundRecordingEnv(recording)};
    }
    const PlayerRun run = RunPlayer(scratch, args, nullptr, env);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string refused = "QUARN_SOUND_RECORDING needs --fixed-clock: no sound recorded, the normal output is used";
    EXPECT_EQ(run.out.find(refused) != std::string::npos, !c.gameTime) << run.out;
    EXPECT_FALSE(std::filesystem::exists(scratch + "/refused.wav"));
    EXPECT_NE(run.out.find("AudioProbe played a one-shot; main playing: False"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("AudioProbe: a one-shot without a clip on a destroyed source raised nothing"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("AudioProbe: Play on a destroyed source raised NullReferenceException"), std::string::npos) << run.out;

    Recording r;
    ASSERT_TRUE(ReadFloatWav(recording, r)) << "no complete recording at " << recording;
    ASSERT_EQ(r.rate, 44100);
    const size_t window = 441;   // 10 ms
    std::vector<double> levels;
    for (size_t f = 0; f + window <= r.Frames(); f += window)
        levels.push_back(Rms(r, f, f + window));
    const double musicRms = 0.25 / std::sqrt(2.0);
    auto sounding = [&](double level) { return level > musicRms * 0.5; };
    auto silent = [&](double level) { return level < 1e-4; };

    size_t start = 0;
    while (start < levels.size() && !sounding(levels[start]))
        ++start;
    ASSERT_LT(start, levels.size()) << "nothing was played";
    // The longest silence after the music started is the pause: about the second the focus was away.
    size_t gapStart = 0, gapLength = 0;
    for (size_t i = start; i < levels.size();)
    {
        size_t j = i;
        while (j < levels.size() && silent(levels[j]))
            ++j;
        if (j - i > gapLength)
        {
            gapStart = i;
            gapLength = j - i;
        }
        i = j + 1;
    }
    const double pausedAt = PauseTime(run.out, "True"), resumedAt = PauseTime(run.out, "False");
    ASSERT_GE(pausedAt, 0.0) << run.out;
    ASSERT_GT(resumedAt, pausedAt) << run.out;
    if (c.gameTime)
        EXPECT_NEAR(resumedAt - pausedAt, 1.0, 1e-3) << "thirty frames paused";
    const long pause = std::lround((resumedAt - pausedAt) * 100.0);
    EXPECT_GE(long(gapLength), pause - c.shorterBy) << "silence while paused, in 10 ms windows";
    EXPECT_LE(long(gapLength), pause + c.longerBy);
    ASSERT_GT(gapStart, start + 30);
    // Music before the pause and again after it.
    size_t soundingAfter = 0;
    for (size_t i = gapStart + gapLength; i < levels.size(); ++i)
        soundingAfter += sounding(levels[i]);
    EXPECT_GE(soundingAfter, 40u) << "the music goes on after the pause";

    // The one-shot (1 kHz, amplitude 0.5 at scale 0.5) lies between the start and the pause, as loud
    // as the music (0.25).
    const size_t block = 2205;   // 50 ms: whole cycles of both tones
    double bestBlip = 0.0, musicThere = 0.0;
    for (size_t f = start * window; f + block < gapStart * window; f += block / 2)
    {
        const double blip = Amplitude(r, f, block, 1000.0);
        if (blip > bestBlip)
        {
            bestBlip = blip;
            musicThere = Amplitude(r, f, block, 440.0);
        }
    }
    ASSERT_GT(bestBlip, 0.05) << "no one-shot before the pause";
    EXPECT_NEAR(20.0 * std::log10(bestBlip / musicThere), 0.0, 1.0);
    // A centred source is shared between the speakers: less than its own amplitude on each.
    EXPECT_GT(musicThere, 0.25 * 0.5);
    EXPECT_LT(musicThere, 0.25);
    if (c.gameTime)
    {
        // The quit at 4 s ends the run after frames 0 to 3.967 s: 120 frames of 1470 samples.
        EXPECT_EQ(r.Frames(), size_t(4 * 44100));
    }
}

INSTANTIATE_TEST_SUITE_P(, AudioRun,
                         ::testing::Values(AudioRunCase{"wall-clock", false, 40, 40},
                                           AudioRunCase{"game-time", true, 2, 1}),
                         [](const auto& info) { return std::string(info.param.gameTime ? "GameTime" : "WallClock"); });

// An output the sound library lists but cannot open (its recording driver aimed at a folder that does
// not exist): the game plays on silent, and the library says why once, as a single attempt would.
TEST(AudioOutputRun, AnOutputThatCannotOpenLeavesTheGameSilentAndIsTriedOnce)
{
    const std::string scratch = Scratch("audio-unopenable");
    const std::string data = MakeBundle(scratch + "/bundle", AudioScene());
    WriteFile(scratch + "/alsoft.conf", "[general]\n"
                                        "drivers = wave\n"
                                        "[wave]\n"
                                        "file = " + scratch + "/no such folder/out.wav\n");
    WriteFile(scratch + "/replay.txt", "0.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"}, nullptr,
                                    {{"ALSOFT_CONF", scratch + "/alsoft.conf"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Count(run.err, "Could not open file"), 1u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(scratch + "/no such folder"));
}
} // namespace
