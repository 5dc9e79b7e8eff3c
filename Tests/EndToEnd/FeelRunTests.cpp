// The feel of play on the shipped table, measured through the real player: a flipper answers a
// touch or a key in the next frame once the camera has flown in, the flippers and a ball striking a
// sounding part are heard, the rolling sound follows the ball's speed and height, and balls shot at
// the table's walls and flippers never pass through them.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/EndToEnd/WaveReading.h"

namespace
{
using namespace E2E;

// The game's own size, where the touches land on the flipper zones the game lays out for it.
constexpr Replay::GamePoints kFeelScreen{1024, 768};

// Runs that touch nothing on the screen and compare no picture play in the small drawable: the
// software driver draws each frame there in less CPU time, and the player's output and recorded
// sound are the same byte for byte as at the game's own size.
PlayerRun RunFeel(const std::string& run, const std::string& data, const std::string& replay,
                  std::vector<std::string> args = {}, const std::vector<std::pair<std::string, std::string>>& env = {},
                  const Replay::GamePoints& drawable = Replay::kSmallGame)
{
    std::filesystem::create_directories(run);
    WriteFile(run + "/replay.txt", replay);
    std::vector<std::string> all = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "7",
                                    "--size", drawable.Size()};
    all.insert(all.end(), args.begin(), args.end());
    return RunPlayer(run, all, nullptr, env, std::chrono::seconds(300));
}

// A headless run whose sound the player records in game time to `run`/out.wav; `recording` holds it
// afterwards (empty when nothing was written).
PlayerRun RunRecorded(const std::string& run, const std::string& data, const std::string& replay,
                      std::vector<std::pair<std::string, std::string>> env, Recording& recording)
{
    std::filesystem::create_directories(run);
    const std::string wave = run + "/out.wav";
    env.push_back(SoundRecordingEnv(wave));
    const PlayerRun played = RunFeel(run, data, replay, {"--headless"}, env);
    recording = Recording();
    ReadFloatWav(wave, recording);
    return played;
}

// One line of FlipperWatchProbe.
struct Watch
{
    int frame = -1, touches = 0, pressed[2] = {0, 0};
    float axis[2] = {0, 0}, angle[2] = {0, 0}, screen[2] = {0, 0};
    int view = 0;
};

std::vector<Watch> WatchLines(const std::string& out)
{
    std::vector<Watch> frames;
    for (const std::string& line : LinesWith(out, "flipper-watch "))
    {
        std::istringstream in(line.substr(line.find("flipper-watch ") + 14));
        Watch w;
        std::string word;
        in >> w.frame >> word >> w.touches >> word >> w.axis[0] >> w.axis[1] >> word >> w.pressed[0] >> w.pressed[1] >>
            word >> w.angle[0] >> w.angle[1] >> word >> w.screen[0] >> w.screen[1] >> word >> w.view;
        if (in)
            frames.push_back(w);
    }
    return frames;
}

// The first frame at or after `from` that satisfies `test`, or -1.
template <typename Test>
int FirstFrame(const std::vector<Watch>& frames, int from, Test test)
{
    for (int i = std::max(from, 0); i < int(frames.size()); ++i)
        if (test(frames[i]))
            return i;
    return -1;
}

// The flipper is at its stop when it has turned this far (the hinge allows 60 degrees).
constexpr float kRaised = 55.0f;
constexpr float kAtRest = 2.0f;

std::string Around(const std::vector<Watch>& frames, int frame)
{
    std::ostringstream text;
    for (int i = std::max(frame - 1, 0); i < std::min(frame + 5, int(frames.size())); ++i)
        text << "\n  frame " << frames[i].frame << " touches " << frames[i].touches << " axis " << frames[i].axis[0]
             << " pressed " << frames[i].pressed[0] << " angles " << frames[i].angle[0] << " " << frames[i].angle[1];
    return text.str();
}

// Checks the response of the left flipper (side 0) to an input that starts being seen in frame
// `pressFrame` and stops in `releaseFrame`.
void ExpectResponse(const std::vector<Watch>& frames, int pressFrame, int releaseFrame, const std::string& what)
{
    ASSERT_GT(pressFrame, 0) << what << ": the input never reached the game";
    ASSERT_LT(pressFrame + 4, int(frames.size())) << what;
    SCOPED_TRACE(what + ", press:" + Around(frames, pressFrame) + "\nrelease:" + Around(frames, releaseFrame));
    EXPECT_LT(frames[pressFrame].angle[0], kAtRest) << what << ": moved before the input arrived";
    EXPECT_GT(frames[pressFrame + 1].angle[0], 5.0f) << what << ": the flipper did not answer in the next frame";
    EXPECT_GT(frames[pressFrame + 3].angle[0], kRaised) << what << ": not at its stop within 3 frames";
    EXPECT_LT(frames[pressFrame + 3].angle[1], kAtRest) << what << ": the other flipper moved";
    ASSERT_GT(releaseFrame, pressFrame) << what << ": the release never reached the game";
    ASSERT_LT(releaseFrame + 4, int(frames.size())) << what;
    EXPECT_GT(frames[releaseFrame].angle[0], kRaised) << what << ": fell before the release";
    EXPECT_LT(frames[releaseFrame + 3].angle[0], kAtRest) << what << ": not back at rest within 3 frames";
}

// Pixels of the two pictures that differ clearly inside a square around (x, y) (origin bottom left).
int ChangedAround(const Picture& a, const Picture& b, float x, float y, int half)
{
    int changed = 0;
    const int cx = int(x), cy = a.height - 1 - int(y);
    for (int py = std::max(cy - half, 0); py < std::min(cy + half, a.height); ++py)
        for (int px = std::max(cx - half, 0); px < std::min(cx + half, a.width); ++px)
        {
            const uint8_t* p = a.At(px, py);
            const uint8_t* q = b.At(px, py);
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(p[c]) - int(q[c])));
            changed += d > 40;
        }
    return changed;
}

// A touch in the left zone (replay y from the top) and then the left key: each raises the left
// flipper in the frame after the one that first sees it, holds it at its stop, and drops it back
// within 3 frames of the release; the frame after the touch looks different at the flipper.
TEST(FlipperResponseRun, ATouchOrAKeyMovesTheFlipperInTheNextFrame)
{
    const std::string root = Scratch("feel-response");
    const std::string data = MakeGameBundle(root, {{kMenuLevel, "MenuToPlayProbe"}, {kPlayLevel, "FlipperWatchProbe"}});
    const int zoneX = 120, zoneY = kFeelScreen.height - 1 - 180;
    std::ostringstream replay;
    replay << "9.99 touch began 0 " << zoneX << " " << zoneY << "\n"
           << "9.99 screenshot " << root << "/run/pressed.png\n"
           << "10.02 screenshot " << root << "/run/next.png\n"
           << "10.49 touch ended 0 " << zoneX << " " << zoneY << "\n"
           << "11.49 key down Left Shift\n"
           << "11.99 key up Left Shift\n"
           << "12.5 quit\n";
    const PlayerRun run = RunFeel(root + "/run", data, replay.str(), {}, {}, kFeelScreen);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Watch> frames = WatchLines(run.out);
    ASSERT_GT(frames.size(), 60u) << "the table was not running long enough before the touch\n" << run.out;

    const int touched = FirstFrame(frames, 0, [](const Watch& w) { return w.touches > 0; });
    ASSERT_GT(touched, 0) << run.out;
    // The camera flies in once the table runs, and is done before play starts in earnest.
    const int viewReady = FirstFrame(frames, 0, [](const Watch& w) { return w.view == 1; });
    EXPECT_GT(viewReady, 0) << "the fly-in ended before the first running frame, or never";
    EXPECT_LT(viewReady, touched) << "the fly-in was still going when the touch came";
    EXPECT_EQ(frames[touched].pressed[0], 1) << "the zone is not pressed in the frame the touch arrives";
    const int lifted = FirstFrame(frames, touched, [](const Watch& w) { return w.pressed[0] == 0; });
    ExpectResponse(frames, touched, lifted, "touch");

    const int keyed = FirstFrame(frames, lifted, [](const Watch& w) { return w.axis[0] > 0; });
    const int keyUp = FirstFrame(frames, keyed, [](const Watch& w) { return w.axis[0] <= 0; });
    ExpectResponse(frames, keyed, keyUp, "key");

    Picture pressed, next;
    ASSERT_TRUE(ReadPNG(root + "/run/pressed.png", pressed));
    ASSERT_TRUE(ReadPNG(root + "/run/next.png", next));
    ASSERT_EQ(pressed.width, next.width);
    const int changed = ChangedAround(pressed, next, frames[touched].screen[0], frames[touched].screen[1], 60);
    EXPECT_GT(changed, 200) << "frames N and N + 1 look alike around the flipper at (" << frames[touched].screen[0]
                            << ", " << frames[touched].screen[1] << ")";
}
} // namespace

namespace
{
// The flipper keys pressed and released over and over, the two sides out of step, so that shots
// meet the flippers resting, held and swinging.
std::string FlipperWorkout(double from, double to)
{
    std::ostringstream replay;
    std::map<double, std::string> events;
    for (double t = from; t < to; t += 0.4)
    {
        events[t] += "key down Left Shift\n";
        events[t + 0.2] += "key up Left Shift\n";
    }
    for (double t = from + 0.15; t < to; t += 0.5)
    {
        events[t] += "key down Right Shift\n";
        events[t + 0.25] += "key up Right Shift\n";
    }
    for (const auto& [time, lines] : events)
    {
        std::istringstream each(lines);
        std::string line;
        while (std::getline(each, line))
            replay << time << " " << line << "\n";
    }
    replay << "300 quit\n";
    return replay.str();
}

struct SweepResult
{
    std::string done;
    std::vector<std::string> faults;
    std::map<std::string, long> counts;
};

SweepResult ReadSweep(const std::string& out)
{
    SweepResult result;
    result.faults = LinesWith(out, "tunnel-sweep fault ");
    const std::vector<std::string> done = LinesWith(out, "tunnel-sweep done ");
    if (done.size() != 1)
        return result;
    result.done = done[0].substr(done[0].find("tunnel-sweep done "));
    std::istringstream in(result.done.substr(18));
    std::string key, value;
    while (in >> key >> value)
        result.counts[key] = std::strtol(value.c_str(), nullptr, 10);
    return result;
}

// 2,000 shots of the shipped ball at the shipped walls and flippers at up to the cap, and balls
// struck by full swings: none ends inside a collider or crosses one, and the same seed plays the
// same sweep again, ball for ball.
TEST(TunnelSweep, ShotsAtTheShippedTableNeverPassThroughWallsOrFlippers)
{
    const std::string root = Scratch("feel-tunnel-sweep");
    const std::string data = MakeGameBundle(root, {{kMenuLevel, "MenuToPlayProbe"}, {kPlayLevel, "TunnelSweepProbe"}});
    const std::vector<std::pair<std::string, std::string>> env = {{"QUARN_SWEEP_SHOTS", "2000"}, {"QUARN_SWEEP_SEED", "11"}};
    SweepResult sweeps[2];
    for (int i = 0; i < 2; ++i)
    {
        const PlayerRun run = RunFeel(root + "/run" + std::to_string(i), data, FlipperWorkout(2, 60), {"--headless"}, env);
        ASSERT_EQ(run.status, 0) << run.err;
        sweeps[i] = ReadSweep(run.out);
        ASSERT_FALSE(sweeps[i].done.empty()) << run.out;
    }
    const SweepResult& sweep = sweeps[0];
    std::string faults;
    for (size_t i = 0; i < sweep.faults.size() && i < 20; ++i)
        faults += "\n" + sweep.faults[i];
    EXPECT_EQ(sweep.counts.at("faults"), 0) << sweep.done << faults;
    EXPECT_GE(sweep.counts.at("shots"), 2000) << sweep.done;
    for (const char* kind : {"resting", "held", "swinging", "walls"})
        EXPECT_GE(sweep.counts.at(kind), 100) << kind << ": " << sweep.done;
    EXPECT_GE(sweep.counts.at("hard"), 20) << "too few balls struck by a full swing: " << sweep.done;
    EXPECT_EQ(sweeps[0].done, sweeps[1].done) << "the same seed played another sweep";
}
} // namespace

namespace
{
struct BallPlace
{
    int frame = 0;
    float x = 0, y = 0, z = 0, speed = 0;
};

std::vector<BallPlace> BallLines(const std::string& out)
{
    std::vector<BallPlace> places;
    for (const std::string& line : LinesWith(out, "ball-watch "))
    {
        std::istringstream in(line.substr(line.find("ball-watch ") + 11));
        BallPlace p;
        if (in >> p.frame >> p.x >> p.y >> p.z >> p.speed)
            places.push_back(p);
    }
    return places;
}

// A full pull of the plunger (the key held until the spring is at its softest) sends the ball up
// the lane to the top of the table and out into the playfield.
TEST(FlipperResponseRun, AFullPullOfThePlungerSendsTheBallToTheTop)
{
    const std::string root = Scratch("feel-plunger");
    const std::string data = MakeGameBundle(root, {{kMenuLevel, "MenuToPlayProbe"}, {kPlayLevel, "BallWatchProbe"}});
    const PlayerRun run = RunFeel(root + "/run", data, "15 key down Down\n18 key up Down\n24 quit\n", {"--headless"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<BallPlace> places = BallLines(run.out);
    ASSERT_GT(places.size(), 200u) << run.out;
    float top = -100, leftmost = 100;
    for (const BallPlace& p : places)
    {
        top = std::max(top, p.z);
        leftmost = std::min(leftmost, p.x);
    }
    EXPECT_GT(top, 19.0f) << "the ball did not reach the top of the table";
    EXPECT_LT(leftmost, 8.0f) << "the ball did not leave the plunger lane";
}
} // namespace

namespace
{
// The loudest stretch of the recording at one frequency.
double PeakAmplitude(const Recording& r, double frequency)
{
    const size_t window = size_t(r.rate) / 20;
    double peak = 0;
    for (size_t f = 0; f + window <= r.Frames(); f += window / 2)
        peak = std::max(peak, Amplitude(r, f, window, frequency));
    return peak;
}

// Stretches of the recording where the hit clip sounds: runs of 50 ms windows whose strongest tone
// between 150 and 380 Hz (the clip's 250 Hz knock at any pitch it is played at; the roll loops lie
// below) is above `threshold`. Each is the first window's start in seconds.
std::vector<double> KnockBursts(const Recording& r, double threshold)
{
    const size_t window = size_t(r.rate) / 20;
    std::vector<double> starts;
    bool inside = false;
    for (size_t f = 0; f + window <= r.Frames(); f += window)
    {
        double strongest = 0;
        for (double hz = 150; hz <= 380; hz += 10)
            strongest = std::max(strongest, Amplitude(r, f, window, hz));
        const bool loud = strongest > threshold;
        if (loud && !inside)
            starts.push_back(double(f) / r.rate);
        inside = loud;
    }
    return starts;
}

// A second apart: the ball struck at a part that answers the hit-sound message, a block that is no
// ball thrown hard at a flipper, then the ball thrown at the same flipper. The part and the flipper
// each play the flippers' hit clip, a knock at 250 Hz: a hard hit of the ball is heard at both, one
// below the threshold at neither, and the block never, however hard it strikes.
TEST(FlipperResponseRun, ABallStrikingASoundingPartOrAFlipperIsHeardAndNothingElse)
{
    const std::string root = Scratch("feel-hit-sound");
    const std::string data = MakeGameBundle(root, {{kMenuLevel, "MenuToPlayProbe"}, {kPlayLevel, "HitSoundProbe"}});
    double peaks[2] = {0, 0};
    std::vector<double> bursts[2];
    const char* speeds[2] = {"20", "3.9"};
    for (int i = 0; i < 2; ++i)
    {
        Recording r;
        const PlayerRun played = RunRecorded(root + "/run" + std::to_string(i), data, "60 quit\n",
                                             {{"QUARN_HIT_SPEED", speeds[i]}}, r);
        ASSERT_EQ(played.status, 0) << played.err;
        ASSERT_EQ(LinesWith(played.out, "hit-sound shot ").size(), 1u) << played.out;
        // Both throws at the flipper reach it, the block hard enough to be heard had it counted.
        const std::vector<std::string> block = LinesWith(played.out, "flipper-touch Probe Block impact ");
        ASSERT_EQ(block.size(), 1u) << "the block did not reach the flipper\n" << played.out;
        EXPECT_GT(std::stod(block[0].substr(block[0].rfind(' ') + 1)), 10.0) << block[0];
        ASSERT_EQ(LinesWith(played.out, "flipper-touch Ball").size(), 1u) << "the ball did not reach the flipper\n" << played.out;
        ASSERT_GT(r.Frames(), 0u) << "nothing was recorded";
        peaks[i] = PeakAmplitude(r, 250);
        if (i == 0)
            ASSERT_GT(peaks[0], 0.05) << "a hit at 20 was not heard";
        bursts[i] = KnockBursts(r, peaks[0] * 0.1);
    }
    auto listed = [](const std::vector<double>& starts) {
        std::ostringstream text;
        for (double s : starts)
            text << " " << s << " s";
        return text.str();
    };
    // The part's knock and the flipper's, a second apart in game frames; nothing between them.
    ASSERT_EQ(bursts[0].size(), 2u) << "expected the part and the flipper only:" << listed(bursts[0]);
    EXPECT_GT(bursts[0][1] - bursts[0][0], 1.5) << "the flipper's knock came too soon after the part's:" << listed(bursts[0]);
    EXPECT_LT(peaks[1], peaks[0] * 0.1) << "a hit at 3.9 was heard: " << peaks[1] << " against " << peaks[0];
    EXPECT_TRUE(bursts[1].empty()) << "heard with every ball below the threshold:" << listed(bursts[1]);
}

// The shipped ball thrown at each hit-sound receiver of the shipped part prefabs, each part placed as
// the table builder places one (HitSoundRouteProbe): the ball's routing reaches every receiver by the
// names the prefabs carry, with no object of the test's own between the part and the receiver.
TEST(FlipperResponseRun, EveryShippedHitSoundReceiverHearsTheBall)
{
    const char* const receivers[] = {"Rotor/Rotor",         "Accelerator/RailLeft", "Accelerator/RailRight", "FastLane/RailLeft",
                                     "FastLane/RailRight",  "Kicker/Stop",          "Kicker/PostLeft",       "Kicker/PostRight",
                                     "Spinner/PostLeft",    "Spinner/PostRight"};
    Json parts = Json::array();
    for (const char* part : {"Rotor", "Accelerator", "FastLane", "Kicker", "Spinner"})
        parts.push_back({{"id", std::string("part") + part}});
    const std::string root = Scratch("feel-hit-route");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "HitSoundRouteProbe", {{"parts", parts}}}});
    const PlayerRun played = RunFeel(root + "/run", data, "120 quit\n");
    ASSERT_EQ(played.status, 0) << played.err;
    ASSERT_EQ(LinesWith(played.out, "hit-route done").size(), 1u) << played.out;
    EXPECT_TRUE(LinesWith(played.out, " has no receiver").empty()) << played.out;
    for (const char* receiver : receivers)
    {
        const std::vector<std::string> lines = LinesWith(played.out, std::string("hit-route ") + receiver + " heard ");
        ASSERT_EQ(lines.size(), 1u) << receiver << " was not thrown at\n" << played.out;
        EXPECT_GE(std::stoi(lines[0].substr(lines[0].rfind(' ') + 1)), 1) << receiver << " never heard the ball";
    }
}

// The ball's rolling sound as recorded: held rolling in place at a slow roll, three times as fast,
// then raised above the playfield (RollSoundProbe). The playfield loop's tone is 90 Hz, the raised
// one's 140 Hz: the level follows the speed and the clip follows the band.
TEST(RollSoundRun, TheRollLoopsLevelFollowsTheSpeedAndItsClipTheBand)
{
    const std::string root = Scratch("feel-roll-sound");
    const std::string data = MakeGameBundle(root, {{kMenuLevel, "MenuToPlayProbe"}, {kPlayLevel, "RollSoundProbe"}});
    Recording r;
    const PlayerRun played = RunRecorded(root + "/run", data, "120 quit\n", {}, r);
    ASSERT_EQ(played.status, 0) << played.err;
    ASSERT_EQ(LinesWith(played.out, "roll-sound ").size(), 3u) << played.out;
    ASSERT_GT(r.Frames(), 0u) << "nothing was recorded";

    // Tenths of a second: their level, and the strongest tone near each loop's (the pitch rises with
    // the speed, so the tones sit somewhat below 90 and 140 Hz). The loud stretches are runs of
    // windows well above the recording's quiet.
    const size_t window = size_t(r.rate / 10);
    auto strongest = [&](size_t at, double from, double to) {
        double best = 0;
        for (double f = from; f <= to; f += 2.5)
            best = std::max(best, Amplitude(r, at, window, f));
        return best;
    };
    std::vector<double> level;
    for (size_t at = 0; at + window <= r.Frames(); at += window)
        level.push_back(Rms(r, at, at + window));
    const double loudest = *std::max_element(level.begin(), level.end());
    ASSERT_GT(loudest, 0.001) << "the ball was not heard";
    struct Stretch
    {
        std::vector<double> level, low, high;
    };
    std::vector<Stretch> stretches;
    bool inside = false;
    for (size_t i = 0; i < level.size(); ++i)
    {
        const bool loud = level[i] > loudest * 0.1;
        if (loud && !inside)
            stretches.emplace_back();
        if (loud)
        {
            stretches.back().level.push_back(level[i]);
            stretches.back().low.push_back(strongest(i * window, 75, 100));
            stretches.back().high.push_back(strongest(i * window, 120, 150));
        }
        inside = loud;
    }
    ASSERT_EQ(stretches.size(), 3u) << "expected three rolling stretches between silences";
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double slow = median(stretches[0].level), fast = median(stretches[1].level);
    EXPECT_GT(fast / slow, 2.0) << "three times the speed is not louder in step: " << slow << " then " << fast;
    EXPECT_LT(fast / slow, 4.5) << "three times the speed: " << slow << " then " << fast;
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(median(stretches[i].low), median(stretches[i].high) * 3) << "stretch " << i << " is not the playfield loop";
    EXPECT_GT(median(stretches[2].high), median(stretches[2].low) * 3) << "the raised stretch is not the raised loop";
    EXPECT_GT(median(stretches[2].level), fast * 0.5) << "the raised loop is not as loud at the same speed";
}

// Each flipper key held half a second and let go: the flipper sounds as it rises and again as it
// falls back after its stop, the rising clip the louder; nothing else sounds while the ball waits.
TEST(FlipperResponseRun, AFlipperSoundsAsItRisesAndAsItFalls)
{
    const std::string root = Scratch("feel-flipper-sound");
    const std::string data = MakeGameBundle(root, {{kMenuLevel, "MenuToPlayProbe"}});
    Recording r;
    const PlayerRun played = RunRecorded(root + "/run", data,
                                         "10 key down Left Shift\n10.5 key up Left Shift\n"
                                         "11.5 key down Right Shift\n12 key up Right Shift\n13 quit\n",
                                         {}, r);
    ASSERT_EQ(played.status, 0) << played.err;
    ASSERT_GT(r.Frames(), 0u) << "nothing was recorded";

    // Bursts: runs of loud 10 ms windows, apart by at least 50 ms of quiet.
    const size_t window = size_t(r.rate / 100);
    std::vector<double> level;
    for (size_t at = 0; at + window <= r.Frames(); at += window)
        level.push_back(Rms(r, at, at + window));
    const double loudest = *std::max_element(level.begin(), level.end());
    ASSERT_GT(loudest, 0.01) << "the flippers were not heard";
    struct Burst
    {
        size_t start = 0, end = 0;
        double peak = 0;
    };
    std::vector<Burst> bursts;
    for (size_t i = 0; i < level.size(); ++i)
    {
        if (level[i] <= loudest * 0.1)
            continue;
        if (bursts.empty() || i > bursts.back().end + 5)
            bursts.push_back({i, i, 0});
        bursts.back().end = i;
        bursts.back().peak = std::max(bursts.back().peak, level[i]);
    }
    std::ostringstream found;
    for (const Burst& b : bursts)
        found << " [" << b.start * 10 << " ms, peak " << b.peak << "]";
    ASSERT_EQ(bursts.size(), 4u) << "expected rise and fall of each flipper:" << found.str();
    for (int side = 0; side < 2; ++side)
    {
        const Burst& up = bursts[size_t(side) * 2];
        const Burst& down = bursts[size_t(side) * 2 + 1];
        const double apart = double(down.start - up.start) * 0.01;
        // The recording is in game time, as the replay is: each rise is heard in the 10 ms window of
        // its key's press, the fall in that of its release, half a second later.
        EXPECT_NEAR(double(up.start) * 0.01, side == 0 ? 10.0 : 11.5, 0.011) << "side " << side << ": the rise is not at the press:" << found.str();
        EXPECT_NEAR(apart, 0.5, 0.011) << "side " << side << ": the fall did not follow the release:" << found.str();
        EXPECT_GT(up.peak, down.peak * 1.15) << "side " << side << ": the rise is not the louder clip:" << found.str();
    }
}
} // namespace
