// The table part prefabs on the real player: the shipped bundle, the played table running, and a ball
// rolled into each part on a floor beside the table (PartsRunProbe). Scores come from the HUD's
// running score, so a part counts only when its script, its colliders and the physics reports meet.
// The runs are paced to real time and recorded by OpenAL Soft's wave driver: each part's sounds are
// measured in its own stretch of the recording, against reference clips the probe plays at volume 1.
// No picture is compared and nothing is touched on the screen: the runs play in the smallest drawable,
// where the software driver draws each frame in a fraction of the CPU time; what the parts do and
// sound does not depend on the drawable's size.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/WaveReading.h"
#include "Tools/BundleBuilder/PartCatalog.h"
#include "Tools/BundleBuilder/SharedConstants.h"

namespace
{
using namespace E2E;

struct PartOutcome
{
    long long score = -1;
    float top = 0, x = 0, z = 0;
    int balls = 0;
    float turned = 0, lit = 0;
    int named = 0;
    double from = 0, to = 0;  // game seconds: the ball set off, the line written
};

// "parts-run <name> score <points> top <y> at <x> <z> balls <n> turned <degrees> lit <percent> named <0|1>
//  from <seconds> to <seconds>" by name.
std::map<std::string, PartOutcome> Outcomes(const std::string& out)
{
    std::map<std::string, PartOutcome> outcomes;
    for (const std::string& line : LinesWith(out, "parts-run "))
    {
        std::istringstream in(line.substr(line.find("parts-run ") + 10));
        std::string name, word;
        PartOutcome o;
        in >> name >> word >> o.score >> word >> o.top >> word >> o.x >> o.z >> word >> o.balls >> word >> o.turned >>
            word >> o.lit >> word >> o.named >> word >> o.from >> word >> o.to;
        if (word == "to")
            outcomes[name] = o;
    }
    return outcomes;
}

// The clips the probe plays as references, with their names: the bumper's hit, the slingshot's, the
// sounding post's.
const char* const kReferenceClips[][2] = {{"bumpClip", "Bump"}, {"slingshotClip", "Slingshot"}, {"partsPostClip", "PostHit"}};

Json ProbeFields(const std::vector<std::string>& names, bool awaitPlunger)
{
    Json list = Json::array();
    for (const std::string& name : names)
        list.push_back({{"id", "part" + name}});
    Json clips = Json::array();
    for (const auto& clip : kReferenceClips)
        clips.push_back({{"id", clip[0]}});
    return {{"parts", list}, {"referenceClips", clips}, {"awaitPlunger", awaitPlunger}};
}

// The game time of the first line holding `prefix` followed by the seconds, or -1.
double LoggedTime(const std::string& out, const std::string& prefix)
{
    const std::vector<std::string> lines = LinesWith(out, prefix);
    if (lines.empty())
        return -1.0;
    return std::atof(lines.front().substr(lines.front().find(prefix) + prefix.size()).c_str());
}

// The reference clip's logged time ("parts-run reference <clip> at <seconds>"), or -1.
double ReferenceTime(const std::string& out, const std::string& clip)
{
    return LoggedTime(out, "parts-run reference " + clip + " at ");
}

// The key the game binds to the plunger, in replay lines. The parts end before the pull (the probe
// says so if not); the hold is a second and a half, short of the spring's softest, where the
// stretch sound ends by design.
const char* const kPlungerPull = "34 key down Down\n35.5 key up Down\n";

// What a part must have done with the ball: its points (exactly, or a whole number of hits of
// `points`), and what became of the ball or the part's body.
struct Expected
{
    const char* part;
    long long points;
    bool everyHit;      // each contact scores: any whole number of hits, at least one
    bool (*check)(const PartOutcome&);
    const char* what;
};

bool Anything(const PartOutcome&) { return true; }

void ExpectOutcomes(const std::string& out, const std::vector<Expected>& expected)
{
    const std::map<std::string, PartOutcome> outcomes = Outcomes(out);
    for (const Expected& e : expected)
    {
        const auto found = outcomes.find(e.part);
        ASSERT_NE(found, outcomes.end()) << e.part << " did not report:\n" << out;
        const PartOutcome& o = found->second;
        if (e.everyHit)
            EXPECT_TRUE(o.score >= e.points && (e.points == 0 || o.score % e.points == 0))
                << e.part << " scored " << o.score << ", not whole hits of " << e.points;
        else
            EXPECT_EQ(o.score, e.points) << e.part;
        EXPECT_TRUE(e.check(o)) << e.part << ": " << e.what << " (top " << o.top << ", at " << o.x << " " << o.z
                                << ", balls " << o.balls << ", turned " << o.turned << ", lit " << o.lit << ")";
    }
}

struct PartsRun
{
    PlayerRun player;
    Recording recording;
    bool recorded = false;
    // Recording seconds less the probe's game seconds: the recording starts with the first frame.
    // The first clip the probe plays is the first sound of the run, so its onset gives the difference.
    double offset = 0;

    double LoudestBetween(double from, double to, double window, size_t* at = nullptr) const
    {
        return LoudestLevel(recording, from + offset, to + offset, window, at);
    }
    // The loudest stretch of `window` seconds in a reference clip's half second.
    double ReferenceLevel(const std::string& clip, double window = 0.02, size_t* at = nullptr) const
    {
        const double played = ReferenceTime(player.out, clip);
        return played < 0 ? 0.0 : LoudestBetween(played - 0.1, played + 0.45, window, at);
    }
};

// With `pullPlunger`, the table's plunger is pulled and let go by its key once the parts are done.
PartsRun PlayParts(const std::string& name, const std::vector<std::string>& parts, bool pullPlunger = false)
{
    const std::string root = Scratch(name);
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "PartsRunProbe", ProbeFields(parts, pullPlunger)}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(run);
    WriteFile(run + "/replay.txt", std::string(pullPlunger ? kPlungerPull : "") + "2400 quit\n");
    PartsRun result;
    result.player = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "3",
                                    "--size", Replay::kPlayGame.Size()},
                              nullptr,
                              {SoundRecordingEnv(run + "/out.wav")},
                              std::chrono::seconds(300));
    result.recorded = ReadFloatWav(run + "/out.wav", result.recording);
    const size_t step = size_t(result.recording.rate / 100);
    for (size_t f = 0; result.recorded && f + step <= result.recording.Frames(); f += step)
        if (Rms(result.recording, f, f + step) > 0.05)
        {
            result.offset = double(f) / result.recording.rate - ReferenceTime(result.player.out, kReferenceClips[0][1]);
            break;
        }
    return result;
}
} // namespace

TEST(TablePartsARun, EachPartScoresAndSoundsWhenTheBallMeetsIt)
{
    const PartsRun parts = PlayParts("table-parts-a", {"Rotor", "LightTarget", "BlinkTarget", "Accelerator", "FastLane", "SwingGate",
                                                       "Slingshot"});
    const PlayerRun& run = parts.player;
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    ASSERT_EQ(LinesWith(run.out, "parts-run done").size(), 1u) << run.out;
    ExpectOutcomes(run.out, {
        {"Rotor", 150, true, Anything, ""},
        {"LightTarget", 250, false, [](const PartOutcome& o) { return o.lit == 10; }, "one of ten targets lit is 10 %"},
        {"BlinkTarget", 250, false, Anything, ""},
        {"Accelerator", 50, true, [](const PartOutcome& o) { return o.z > 4; }, "the ball kept rolling through the lane"},
        {"FastLane", 50, true, [](const PartOutcome& o) { return o.z > 4; }, "the ball kept rolling through the lane"},
        {"SwingGate", 0, false, [](const PartOutcome& o) { return o.turned > 10; }, "the flap swung"},
        {"Slingshot", 200, false, [](const PartOutcome& o) { return o.z < -4; }, "the ball kicked back"},
    });

    // The slingshot's kick is heard at the effects volume (0.5): half as loud as its clip at volume 1.
    ASSERT_TRUE(parts.recorded) << "no recording";
    const PartOutcome sling = Outcomes(run.out).at("Slingshot");
    const double reference = parts.ReferenceLevel("Slingshot");
    ASSERT_GT(reference, 0.05) << "the reference clip was not heard";
    const double kick = parts.LoudestBetween(sling.from, sling.to, 0.02);
    EXPECT_NEAR(kick / reference, 0.5, 0.08) << "kick " << kick << " against " << reference;
}

TEST(TablePartsBRun, EachPartScoresAndSoundsWhenTheBallMeetsIt)
{
    const PartsRun parts = PlayParts("table-parts-b", {"DropTarget", "Kicker", "Bouncer", "Shuttle", "Turntable", "Sled", "Pocket",
                                                      "PushPad", "KickoutHole", "MultiballHole", "BallLock", "Spinner", "SoundPost",
                                                      "Lift", "Bumper"},
                                      true);
    const PlayerRun& run = parts.player;
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    ASSERT_EQ(LinesWith(run.out, "parts-run done").size(), 1u) << run.out;
    ExpectOutcomes(run.out, {
        {"DropTarget", 250, true, [](const PartOutcome& o) { return o.turned > 10; }, "the target tipped"},
        {"Kicker", 400, true, [](const PartOutcome& o) { return o.turned > 10; }, "the flap gave way"},
        {"Bouncer", 180, false, Anything, ""},
        {"Shuttle", 250, false, [](const PartOutcome& o) { return o.z > 20; }, "fired along the part's forward axis"},
        {"Turntable", 250, true, [](const PartOutcome& o) { return o.top > 2; }, "thrown up from the centre"},
        {"Sled", 170, false, [](const PartOutcome& o) { return o.z < -20; }, "fired backwards"},
        {"Pocket", 0, false, [](const PartOutcome& o) { return o.top > 2; }, "thrown straight up"},
        {"PushPad", 0, false, Anything, ""},
        {"KickoutHole", 230, true, [](const PartOutcome& o) { return o.top > 2; }, "kicked out after the hold"},
        {"MultiballHole", 230, true, [](const PartOutcome& o) { return o.balls == 2; }, "the linked hole's spare ball in play"},
        {"BallLock", 250, false, [](const PartOutcome& o) { return o.x * o.x + o.z * o.z > 25; }, "released outward"},
        {"Spinner", 200, true, [](const PartOutcome& o) { return o.turned > 10; }, "the gate turned"},
        {"SoundPost", 0, false, Anything, ""},
        // The entry stops the ball; the partner piece's lift carries it up and back behind itself and
        // drops it free under its own name.
        {"Lift", 250, false, [](const PartOutcome& o) { return o.top > 1.4f && o.z < -4 && o.named == 1; },
         "carried up past the partner piece and let go with its name back"},
        {"Bumper", 150, false, [](const PartOutcome& o) { return o.z < -4; }, "the ball pushed back"},
    });

    ASSERT_TRUE(parts.recorded) << "no recording";
    const std::map<std::string, PartOutcome> outcomes = Outcomes(run.out);
    // The bumper's hit, a 330 Hz knock (its cap's click sounds beside it), at the effects volume and a
    // pitch in [0.85, 1.15].
    const PartOutcome& bumper = outcomes.at("Bumper");
    const size_t tenth = size_t(parts.recording.rate / 10);
    size_t referenceAt = 0, hitAt = 0;
    ASSERT_GT(parts.ReferenceLevel("Bump", 0.1, &referenceAt), 0.05) << "the reference clip was not heard";
    ASSERT_GT(parts.LoudestBetween(bumper.from, bumper.to, 0.1, &hitAt), 0.02) << "the bumper was not heard";
    const double frequency = StrongestFrequency(parts.recording, hitAt, tenth, 250, 420);
    EXPECT_TRUE(frequency >= 0.85 * 330 - 2 && frequency <= 1.15 * 330 + 2) << "the hit sounded at " << frequency << " Hz";
    const double knock = Amplitude(parts.recording, hitAt, tenth, frequency);
    const double reference = Amplitude(parts.recording, referenceAt, tenth, 330);
    EXPECT_NEAR(knock / reference, 0.5, 0.08) << "knock " << knock << " against " << reference;
    // The sounding post met at 5 sounds at (5 - 4) x 0.5 of the effects volume: a quarter of its clip
    // at volume 1 (measured over 5 ms: its random pitch shortens the clip's fast decay).
    const PartOutcome& post = outcomes.at("SoundPost");
    const double postReference = parts.ReferenceLevel("PostHit", 0.005);
    ASSERT_GT(postReference, 0.05) << "the reference clip was not heard";
    const double struck = parts.LoudestBetween(post.from, post.to, 0.005);
    EXPECT_NEAR(struck / postReference, 0.25, 0.04) << "struck " << struck << " against " << postReference;

    // The table's plunger, held by its key after the parts: the stretch sound (a 90 Hz tone at the
    // pull's random pitch in [0.9, 1.1]) sounds from the pull on and stops with the release.
    ASSERT_TRUE(LinesWith(run.out, "parts-run plunger held").empty() && LinesWith(run.out, "parts-run plunger never").empty())
        << "the pull did not come after the parts:\n" << run.out;
    const double pulled = LoggedTime(run.out, "parts-run plunger pulled at ");
    const double released = LoggedTime(run.out, "parts-run plunger released at ");
    ASSERT_GT(pulled, 0) << run.out;
    ASSERT_GT(released, pulled + 1.0) << run.out;
    const auto frame = [&](double seconds) { return size_t(std::max(0.0, (seconds + parts.offset) * parts.recording.rate)); };
    const size_t rate = size_t(parts.recording.rate);
    // The pull's click (700 Hz, 80 ms) is over after 0.15 s; the release's click after 0.2 s.
    const double stretching = Rms(parts.recording, frame(pulled + 0.15), frame(released));
    const double before = Rms(parts.recording, frame(pulled - 0.6), frame(pulled - 0.05));
    const double after = Rms(parts.recording, frame(released + 0.2), frame(released + 0.8));
    EXPECT_GT(stretching, 0.03) << "the stretch sound was not heard while pulling";
    EXPECT_LT(before, 0.1 * stretching) << "sound before the pull: " << before << " against " << stretching;
    EXPECT_LT(after, 0.1 * stretching) << "the stretch sound went on after the release: " << after << " against " << stretching;
    const double pitch = StrongestFrequency(parts.recording, frame(pulled + 0.2), rate / 5, 60, 200);
    EXPECT_TRUE(pitch >= 0.9 * 90 - 3 && pitch <= 1.1 * 90 + 3) << "the stretch sounded at " << pitch << " Hz";
}

// A layout of the player's own that places parts of both halves: the play level's builder makes the
// table from it, and each placed part scores its points when a ball meets it.
TEST(TablePartsARun, ALayoutOfThePartsIsBuiltAndScores)
{
    const std::string root = Scratch("table-parts-layout");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "PartsLayoutProbe"}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(GameDataFolder(run) + "/Tables/Mine");

    std::string text, error;
    std::map<std::string, std::string> constants;
    text = ReadWhole(BundleTools::DefaultConstantsFile());
    std::vector<std::string> errors;
    ASSERT_TRUE(BundleTools::ParseSharedConstants(text, constants, errors, "ContentNames.cs")) << errors.size();
    Json models = Json::array();
    for (const std::string& model : BundleTools::PartModelNames(constants))
        models.push_back(model);
    auto at = [](const char* kind, float x, float z) { return Json{{"kind", kind}, {"at", {x, 0, z}}}; };
    const Json description = {{"name", "PartsRun"}, {"info", "parts"}, {"models", models},
                              {"parts", Json::array({at("LightTarget", -6, 14), at("BlinkTarget", 0, 14), at("Spinner", 6, 14),
                                                     at("Rotor", -6, 4), at("DropTarget", 0, 4), at("Bouncer", 6, 4),
                                                     at("BallLock", -6, -6)})}};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BundleTools::LayoutBytesFromDescription(description, bytes, &error)) << error;
    WriteFile(GameDataFolder(run) + "/Tables/Mine/PartsRun.layt", std::string(bytes.begin(), bytes.end()));

    WriteFile(run + "/replay.txt", "600 quit\n");
    const PlayerRun result = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "3",
                                             "--size", Replay::kPlayGame.Size()},
                                       nullptr, {{"HOME", run + "/home"}}, std::chrono::seconds(240));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    ASSERT_EQ(LinesWith(result.out, "parts-layout done 7").size(), 1u) << result.out;
    // Entries are named kind~model~serial; their points are the parts' own: once for a target lit, a
    // post sunk or a ball locked, once per contact (several fixed steps run in a frame) for the rest.
    const std::map<std::string, std::pair<long long, bool>> points = {
        {"LightTarget", {250, false}}, {"BlinkTarget", {250, false}}, {"Spinner", {200, true}}, {"Rotor", {150, true}},
        {"DropTarget", {250, true}}, {"Bouncer", {180, false}}, {"BallLock", {250, false}}};
    const std::vector<std::string> lines = LinesWith(result.out, "parts-layout ");
    for (const auto& [kind, expected] : points)
    {
        bool found = false;
        for (const std::string& line : lines)
            if (line.find("parts-layout " + kind + "~") != std::string::npos)
            {
                found = true;
                const long long score = std::atoll(line.substr(line.find(" score ") + 7).c_str());
                if (expected.second)
                    EXPECT_TRUE(score >= expected.first && score % expected.first == 0) << line;
                else
                    EXPECT_EQ(score, expected.first) << line;
            }
        EXPECT_TRUE(found) << kind << " was not placed:\n" << result.out;
    }
}
