// The drawable's size and shape: the player settings' default screen size without --size, turned to
// the orientation the game allows, and turned again when the device turns to an allowed orientation.
// Screenshots, the script's Screen size and touches on a button in the far corner all agree; the
// pictures are the same headless and in a window.
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/EndToEnd/VirtualDisplay.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <sstream>

using namespace E2E;

namespace
{
// The one probe scene every size case starts from; the bundle patch below changes only its
// PlayerSettings object.
Json ScreenScene()
{
    return ProbeSceneWithCamera("ScreenProbe", 0.1f, 0.2f, 0.6f);
}

// Per channel within `tolerance`, every pixel.
testing::AssertionResult SamePicture(const std::string& a, const std::string& b, int tolerance)
{
    Picture first, second;
    // An unreadable file fails the comparison rather than counting as equal.
    if (!ReadPNG(a, first) || !ReadPNG(b, second))
        return testing::AssertionFailure() << "unreadable " << a << " or " << b;
    // Sizes are checked first so the pixel loop walks the same range in both pictures.
    if (first.width != second.width || first.height != second.height)
        return testing::AssertionFailure() << first.width << "x" << first.height << " against " << second.width << "x"
                                           << second.height;
    // Every pixel is visited and the differing ones are counted, so a failure reports how many
    // differ; only the second picture's first three channels are passed to Near.
    size_t differing = 0;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            if (!Near(first.At(x, y), second.At(x, y)[0], second.At(x, y)[1], second.At(x, y)[2], tolerance))
                ++differing;
    if (differing != 0)
        return testing::AssertionFailure() << differing << " pixels differ between " << a << " and " << b;
    return testing::AssertionSuccess();
}

// A line is kept when `prefix` sits at its start, which is what rfind from position 0 tests; empty
// text gives an empty list.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

struct SizeDevice
{
    const char* name;
    std::vector<std::string> args;
};
// Each case is run once on the default device and once with --gles1, and their headless shots are
// matched to references named after the device.
const SizeDevice kDevices[] = {{"gles2", {}}, {"gles1", {"--gles1"}}};

// Mask bits of the settings' allowed orientations.
enum : int
{
    kPortraits = 1,
    kLandscapes = 2,
};

struct SizeShot
{
    // The replay time at which this screenshot is taken.
    double time;
    int width, height;
    const char* reference;  // shared by every case that must show the same picture
};

struct SizeCase
{
    const char* name;
    int settingsOrientation;  // 0 portrait, 3 landscape left, 4 automatic rotation
    int allowed;              // kPortraits | kLandscapes, for automatic rotation
    const char* size;         // --size, or null for the settings' 320 x 480
    std::vector<std::pair<double, int>> turns;  // the replay's orientation events: time, orientation
    std::vector<SizeShot> shots;
};
} // namespace

TEST(DrawableSizeRun, TheDrawableTakesTheShapeTheGameAllowsAndTurnsWithTheDevice)
{
    // In the second case the settings ask for landscape (3), so the 320x480 --size is turned and
    // the shot at 1.0 s is 480 x 320. In the last case only landscapes are allowed, so the turn to
    // 1 at 1.5 s is not followed and both shots stay 480 x 320.
    const SizeCase cases[] = {
        {"landscape game, settings size", 3, kPortraits | kLandscapes, nullptr, {}, {{1.0, 480, 320, "landscape"}}},
        {"landscape game, portrait size", 3, kPortraits | kLandscapes, "320x480", {}, {{1.0, 480, 320, "landscape"}}},
        {"portrait game, landscape size", 0, kPortraits | kLandscapes, "480x320", {}, {{1.0, 320, 480, "portrait"}}},
        {"automatic rotation follows the device", 4, kPortraits | kLandscapes, "320x480", {{1.5, 3}},
         {{1.0, 320, 480, "portrait"}, {2.5, 480, 320, "landscape"}}},
        {"landscape only: the portrait turn is not followed", 4, kLandscapes, "320x480", {{1.5, 1}},
         {{1.0, 480, 320, "landscape"}, {2.5, 480, 320, "landscape"}}},
    };
    std::unique_ptr<VirtualDisplay> display = std::make_unique<VirtualDisplay>();
    // Without a display the windowed runs are skipped below, and the reason is printed so a
    // passing run still shows what it left out.
    if (!display->Available())
        std::fprintf(stderr, "DrawableSizeRun: no window runs: %s\n", display->Reason().c_str());
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string scratch = Scratch("drawable-size");
        // The patch sees every object of the bundle, and only PlayerSettings is changed. Each mask
        // bit sets both orientations of its pair, so kLandscapes alone allows left and right but
        // neither portrait.
        const std::string data = MakePatchedBundle(scratch + "/bundle", ScreenScene(), [&](Json& object) {
            if (object.value("class", "") != "PlayerSettings")
                return;
            Json& fields = object["fields"];
            fields["defaultScreenOrientation"] = c.settingsOrientation;
            fields["useOSAutorotation"] = false;
            fields["allowedAutorotateToPortrait"] = (c.allowed & kPortraits) != 0;
            fields["allowedAutorotateToPortraitUpsideDown"] = (c.allowed & kPortraits) != 0;
            fields["allowedAutorotateToLandscapeRight"] = (c.allowed & kLandscapes) != 0;
            fields["allowedAutorotateToLandscapeLeft"] = (c.allowed & kLandscapes) != 0;
        });
        for (const SizeDevice& device : kDevices)
        {
            SCOPED_TRACE(device.name);
            // The final shot fixes the size the script must report last and where the corner
            // button is touched.
            const SizeShot& last = c.shots.back();
            // Headless runs before windowed, because a windowed run compares its shots with the
            // headless files of the same device written in the earlier pass.
            for (const bool windowed : {false, true})
            {
                if (windowed && !display->Available())
                    continue;
                // Each device and mode gets its own folder, so shots and replays of one run never
                // overwrite another's.
                const std::string run = scratch + "/" + device.name + (windowed ? "-window" : "-headless");
                std::filesystem::create_directories(run);
                // Events in time order, as the replay file must list them.
                std::vector<std::pair<double, std::string>> events;
                for (const auto& [time, orientation] : c.turns)
                    events.emplace_back(time, "orientation " + std::to_string(orientation));
                for (size_t i = 0; i < c.shots.size(); ++i)
                    events.emplace_back(c.shots[i].time, "screenshot " + run + "/shot" + std::to_string(i) + ".png");
                // The sort is stable, and turns are added before shots, so a turn at the same time
                // as a shot stays ahead of it. In the automatic rotation case the order is shot0
                // at 1.0, orientation 3 at 1.5, then shot1 at 2.5.
                std::stable_sort(events.begin(), events.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                // The corner touch at 3.0 to 3.2 and the quit at 4.0 follow every event of the
                // cases. For a last size of 480 x 320 the touch lands at 430 290.
                std::ostringstream replay;
                for (const auto& [time, line] : events)
                    replay << time << " " << line << "\n";
                // The corner button, where the last picture shows it.
                replay << "3.0 touch began 0 " << last.width - 50 << " " << last.height - 30 << "\n"
                       << "3.2 touch ended 0 " << last.width - 50 << " " << last.height - 30 << "\n4.0 quit\n";
                WriteFile(run + "/replay.txt", replay.str());
                std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock"};
                // A null size leaves out --size, so the player falls back to the settings' default
                // screen size.
                if (c.size)
                    args.insert(args.end(), {"--size", c.size});
                args.insert(args.end(), device.args.begin(), device.args.end());
                std::vector<std::pair<std::string, std::string>> env;
                if (windowed)
                    env = {{"QUARN_HEADLESS", "0"}, {"DISPLAY", display->Display()}};
                const PlayerRun played = RunPlayer(run, args, nullptr, env);
                ASSERT_EQ(played.status, 0) << played.out << played.err;
                // The player must not fall back to having no GL window, or the windowed pass would
                // not test a window at all.
                EXPECT_EQ(played.err.find("No GL window"), std::string::npos) << played.err;

                const std::vector<std::string> sizes = LinesStarting(played.out, "ScreenProbe screen ");
                ASSERT_FALSE(sizes.empty()) << played.out;
                // The trailing space stops a size such as 480x3200 from passing as 480x320. Only
                // the last screen line is checked, because earlier ones may show the size before a
                // turn.
                EXPECT_EQ(sizes.back().rfind("ScreenProbe screen " + std::to_string(last.width) + "x" +
                                                 std::to_string(last.height) + " ",
                                             0),
                          0u)
                    << sizes.back();
                // Exactly one click proves the touch, placed by the last size, hit the button
                // where the turned drawable drew it.
                EXPECT_EQ(Count(played.out, "ScreenProbe: corner button clicked"), 1u) << played.out;
                for (size_t i = 0; i < c.shots.size(); ++i)
                {
                    const std::string png = run + "/shot" + std::to_string(i) + ".png";
                    Picture picture;
                    ASSERT_TRUE(ReadPNG(png, picture)) << played.out << played.err;
                    EXPECT_EQ(picture.width, c.shots[i].width) << png;
                    EXPECT_EQ(picture.height, c.shots[i].height) << png;
                    // A windowed shot must match its headless twin within 2 per channel, while a
                    // headless shot must match the checked-in reference chosen by the case's
                    // reference name and the device.
                    if (windowed)
                    {
                        const std::string headless = scratch + "/" + device.name + "-headless/shot" + std::to_string(i) + ".png";
                        EXPECT_TRUE(SamePicture(png, headless, 2));
                    }
                    else
                        EXPECT_TRUE(MatchesReference(png, std::string("DrawableSizeRun/") + c.shots[i].reference + "-" +
                                                              device.name + ".png",
                                                     2, 0.0));
                }
            }
        }
    }
}

// The shipped game, started as the README shows (no --size), draws its 1024 x 768 landscape layout
// into a drawable of that size: the menu is the one --size 1024x768 shows.
TEST(DrawableSizeRun, TheShippedGameWithoutASizeShowsItsMenuAt1024x768)
{
    const std::string root = Scratch("drawable-size-game");
    const std::string data = MakeGameBundle(root);
    // Index 0 is the run without --size and index 1 the run with --size 1024x768. Both pictures
    // are compared at the end.
    std::string pictures[2];
    for (int sized = 0; sized < 2; ++sized)
    {
        const std::string run = root + (sized ? "/sized" : "/default");
        std::filesystem::create_directories(run);
        WriteFile(run + "/replay.txt", "2.0 screenshot " + run + "/menu.png\n2.5 quit\n");
        std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "5"};
        if (sized)
            args.insert(args.end(), {"--size", "1024x768"});
        // This run gets a 240-second time limit.
        const PlayerRun played = RunPlayer(run, args, nullptr, {}, std::chrono::seconds(240));
        ASSERT_EQ(played.status, 0) << played.err;
        pictures[sized] = run + "/menu.png";
        Picture picture;
        ASSERT_TRUE(ReadPNG(pictures[sized], picture)) << played.out << played.err;
        EXPECT_EQ(picture.width, 1024);
        EXPECT_EQ(picture.height, 768);
        // The resolution the screen manager keeps is the drawable's, not a turned phone default.
        const std::string prefs = ReadWhole(run + "/config/QuarnPlayer/preferences");
        // The kept preferences must name 1024 and must not name 480, the size of a turned phone
        // default.
        EXPECT_NE(prefs.find("1024"), std::string::npos) << prefs;
        EXPECT_EQ(prefs.find("480"), std::string::npos) << prefs;
    }
    // Tolerance 0 makes the two menus identical pixel for pixel.
    EXPECT_TRUE(SamePicture(pictures[0], pictures[1], 0));
}
