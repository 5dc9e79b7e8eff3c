// The game in a real X11 window (a virtual X server), driven by a keyboard and mouse as a person's:
// each flipper key moves only its own flipper, a resized window shows the game's own layout scaled
// with bars and takes clicks at the scaled places, and closing the window ends the player normally.
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/VirtualDisplay.h"
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace
{
using namespace E2E;

// One line of FlipperWatchProbe: the flipper axes, the angles from rest, whether the view is ready.
struct HandWatch
{
    float axis[2] = {0, 0}, angle[2] = {0, 0};
    int view = 0;
};

bool ParseHandWatch(const std::string& line, HandWatch& w, int* frameOut = nullptr)
{
    const size_t at = line.find("flipper-watch ");
    if (at == std::string::npos)
        return false;
    std::istringstream in(line.substr(at + 14));
    std::string word;
    int frame = 0, touches = 0, pressed[2];
    float screen[2];
    in >> frame >> word >> touches >> word >> w.axis[0] >> w.axis[1] >> word >> pressed[0] >> pressed[1] >> word >>
        w.angle[0] >> w.angle[1] >> word >> screen[0] >> screen[1] >> word >> w.view;
    if (frameOut)
        *frameOut = frame;
    return static_cast<bool>(in);
}

// The screen probe over a blue background, for a landscape game.
Json WindowScreenScene()
{
    return ProbeSceneWithCamera("ScreenProbe", 0.1f, 0.2f, 0.6f);
}

bool IsBlack(long pixel)
{
    return pixel >= 0 && ((pixel >> 16) & 0xFF) < 8 && ((pixel >> 8) & 0xFF) < 8 && (pixel & 0xFF) < 8;
}

bool IsBackgroundBlue(long pixel)
{
    return pixel >= 0 && (pixel & 0xFF) > 120 && ((pixel >> 16) & 0xFF) < 60;
}
} // namespace

TEST(GameInHandWindowRun, RightShiftMovesOnlyTheRightFlipperAndClosingTheWindowExitsNormally)
{
    VirtualDisplay display;
    if (!display.Available())
        GTEST_SKIP() << "no virtual X server: " << display.Reason();
    VirtualKeyboard keyboard(display.Display());
    if (!keyboard.Available())
        GTEST_SKIP() << "the X test extension's libraries are missing";

    const std::string root = Scratch("game-in-hand-window");
    const std::string data = MakeGameBundle(root, {{1, "MenuToPlayProbe"}, {2, "FlipperWatchProbe"}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(run);

    // Steps taken on the game's own frames, never on the wall clock (a loaded machine makes fewer
    // frames in a given time, not fewer per step): the key goes down once the table is in view, up
    // once the right flipper shows raised (or 60 frames on, for the checks below to tell a flipper
    // that never rose), and the window closes 30 frames after that.
    int step = 0, stepFrame = 0;
    size_t scanned = 0;
    const auto act = [&](pid_t, const std::string& out) {
        const size_t end = out.rfind('\n');
        if (end == std::string::npos || end < scanned)
            return;
        std::istringstream lines(out.substr(scanned, end - scanned));
        scanned = end;
        for (std::string line; std::getline(lines, line);)
        {
            HandWatch w;
            int frame = 0;
            if (!ParseHandWatch(line, w, &frame))
                continue;
            if (step == 0 && w.view == 1)
            {
                ASSERT_TRUE(keyboard.Key("Shift_R", true));
                step = 1;
                stepFrame = frame;
            }
            else if (step == 1 && ((w.axis[1] > 0.5f && std::abs(w.angle[1]) > 20.0f) || frame >= stepFrame + 60))
            {
                ASSERT_TRUE(keyboard.Key("Shift_R", false));
                step = 2;
                stepFrame = frame;
            }
            else if (step == 2 && frame >= stepFrame + 30)
            {
                ASSERT_TRUE(keyboard.Close(keyboard.FirstWindow()));
                step = 3;
            }
        }
    };
    const PlayerRun played =
        RunPlayer(run, {"--data", data, "--fixed-clock", "--seed", "7", "--size", "1024x768"}, act,
                  {{"QUARN_HEADLESS", "0"}, {"DISPLAY", display.Display()}, {"QUARN_FRAME_TIME", "0.0333333"}},
                  std::chrono::seconds(240));
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(step, 3) << played.out;
    EXPECT_EQ(played.err.find("No GL window"), std::string::npos) << played.err;
    EXPECT_NE(played.out.find("-> applicationWillTerminate()"), std::string::npos) << played.out;

    float rightAxis = 0, rightAngle = 0, leftAxis = 0, leftAngle = 0;
    std::istringstream lines(played.out);
    for (std::string line; std::getline(lines, line);)
    {
        HandWatch w;
        if (!ParseHandWatch(line, w))
            continue;
        leftAxis = std::max(leftAxis, w.axis[0]);
        rightAxis = std::max(rightAxis, w.axis[1]);
        leftAngle = std::max(leftAngle, std::abs(w.angle[0]));
        rightAngle = std::max(rightAngle, std::abs(w.angle[1]));
    }
    EXPECT_GT(rightAxis, 0.5f);
    EXPECT_GT(rightAngle, 20.0f);
    // The left key's axis never moves; its flipper stays at rest but for the knock of the ball (a
    // raised flipper stands tens of degrees off).
    EXPECT_EQ(leftAxis, 0.0f);
    EXPECT_LT(leftAngle, 5.0f);
}

// Both devices in a window: the ES 2.0 one (an OpenGL ES 3 context) and the ES 1.1 one.
struct WindowDevice
{
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const WindowDevice& device, std::ostream* out)
{
    *out << device.name;
}

class GameInHandWindowDeviceRun : public ::testing::TestWithParam<WindowDevice>
{
};

namespace
{
int PixelChannel(long pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

bool PixelsNear(long a, long b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(PixelChannel(a, shift) - PixelChannel(b, shift)) > tolerance)
            return false;
    return true;
}

// Where a shown picture differs from the unscaled one scaled by `scale` into the rectangle at
// (left, top): the share of mismatches among the unscaled picture's inner points (its 5 x 5
// neighbourhood of one colour, so filtering at edges does not count), kept apart for the blue
// background and for the boxes drawn over it, so a picture shown cut or shifted cannot hide
// behind a mostly blue window.
struct PictureMatch
{
    int background = 0, backgroundMisses = 0, marks = 0, markMisses = 0;
};

PictureMatch ComparePictures(const std::vector<long>& unscaled, int width, int height, const std::vector<long>& shown,
                             int shownWidth, int left, int top, double scale)
{
    PictureMatch match;
    const auto at = [&](int x, int y) { return unscaled[static_cast<size_t>(y) * width + x]; };
    for (int y = 2; y < height - 2; y += 3)
        for (int x = 2; x < width - 2; x += 3)
        {
            const long expected = at(x, y);
            bool inner = true;
            for (int dy = -2; dy <= 2 && inner; ++dy)
                for (int dx = -2; dx <= 2 && inner; ++dx)
                    inner = PixelsNear(at(x + dx, y + dy), expected, 4);
            if (!inner)
                continue;
            const int sx = left + static_cast<int>((x + 0.5) * scale);
            const int sy = top + static_cast<int>((y + 0.5) * scale);
            const bool miss = !PixelsNear(shown[static_cast<size_t>(sy) * shownWidth + sx], expected, 24);
            if (IsBackgroundBlue(expected))
            {
                ++match.background;
                match.backgroundMisses += miss;
            }
            else
            {
                ++match.marks;
                match.markMisses += miss;
            }
        }
    return match;
}

// The screen probe's bundle in landscape, as each windowed run uses it.
std::string WindowLandscapeBundle(const std::string& root)
{
    return MakePatchedBundle(root + "/bundle", WindowScreenScene(), [](Json& object) {
        if (object.value("class", "") == "PlayerSettings")
            object["fields"]["defaultScreenOrientation"] = 3;
    });
}

// One step of a windowed run: it acts on the player's window, given the player's output so far and
// the frames drawn since the step before, and says whether it is done; a step not done is asked
// again at the next frame.
using WindowStep = std::function<bool(unsigned long window, const std::string& out, int framesSince)>;

// Runs the player in the virtual display's window and takes the steps in turn, each once the player
// has drawn `gap` frames since the step before: a resize is applied, and a click taken, by the frames
// after it, however slow the machine. `taken` tells how many steps were done. The time limit is one
// only a hung run meets.
PlayerRun RunWindowSteps(VirtualKeyboard& input, const std::string& run, const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& env, int gap,
                         const std::vector<WindowStep>& steps, size_t& taken)
{
    taken = 0;
    int stepFrame = 0;
    unsigned long window = 0;
    const auto act = [&](pid_t, const std::string& out) {
        const size_t at = out.rfind("ScreenProbe frame ");
        if (at == std::string::npos || taken == steps.size())
            return;
        const int frame = std::atoi(out.c_str() + at + 18);
        if (frame < stepFrame + gap)
            return;
        if (window == 0)
            window = input.FirstWindow();
        if (!steps[taken](window, out, frame - stepFrame))
            return;
        stepFrame = frame;
        ++taken;
    };
    return RunPlayer(run, arguments, act, env, std::chrono::seconds(240));
}
} // namespace

// The window is shown at the game's size, then made 800 x 600 and 1280 x 1024: the game keeps its
// 1024 x 768 layout, shown whole and centred (bars above and below in the taller window, black), the
// picture is the unscaled one scaled, and a click on the corner button where the scaled picture
// shows it clicks it.
TEST_P(GameInHandWindowDeviceRun, AResizedWindowShowsTheGameScaledAndTakesClicksAtTheScaledPlaces)
{
    const RealDrawing drawing;  // the window's pictures are read
    VirtualDisplay display("1600x1200x24");
    if (!display.Available())
        GTEST_SKIP() << "no virtual X server: " << display.Reason();
    VirtualKeyboard input(display.Display());
    if (!input.Available())
        GTEST_SKIP() << "the X test extension's libraries are missing";

    const std::string root = Scratch(std::string("game-in-hand-window-resize-") + GetParam().name);
    const std::string data = WindowLandscapeBundle(root);
    const std::string run = root + "/run";
    std::filesystem::create_directories(run);

    struct Size
    {
        int width, height;
        int barHeight;  // above and below the picture
        double scale;
    };
    // The game's own size first (its picture is the reference), then the two resizes. The last touch
    // is on no button while a picture is taken (a button under it is drawn lit): a click on the
    // empty middle left follows each resize.
    const Size sizes[] = {{1024, 768, 0, 1.0}, {800, 600, 0, 800.0 / 1024}, {1280, 1024, 32, 1.25}};
    std::vector<long> pictures[3];
    // For each size: the resize and the press beside the buttons; its release; the picture and,
    // once resized, a press on the corner button; its release; the wait for that click to be taken.
    // Then the window is closed. A press and its release are steps apart, so the game sees each in
    // frames of its own however slowly a loaded machine makes them.
    std::vector<WindowStep> steps;
    for (int i = 0; i < 3; ++i)
    {
        const Size& now = sizes[i];
        steps.push_back([&input, &now](unsigned long window, const std::string&, int) {
            input.MoveResize(window, 0, 0, now.width, now.height);
            input.Button(now.width / 4, now.height / 2, true);
            return true;
        });
        steps.push_back([&input, &now](unsigned long, const std::string&, int) {
            input.Button(now.width / 4, now.height / 2, false);
            return true;
        });
        const int cornerX = static_cast<int>(974 * now.scale), cornerY = now.barHeight + static_cast<int>(738 * now.scale);
        steps.push_back([&input, &now, &pictures, i, cornerX, cornerY](unsigned long window, const std::string&, int) {
            pictures[i] = input.Picture(window, now.width, now.height);
            if (i > 0)
                input.Button(cornerX, cornerY, true);
            return true;
        });
        steps.push_back([&input, i, cornerX, cornerY](unsigned long, const std::string&, int) {
            if (i > 0)
                input.Button(cornerX, cornerY, false);
            return true;
        });
        steps.push_back([i](unsigned long, const std::string& out, int framesSince) {
            return Count(out, "ScreenProbe: corner button clicked") >= static_cast<size_t>(i) || framesSince > 300;
        });
    }
    steps.push_back([&input](unsigned long window, const std::string&, int) {
        input.Close(window);
        return true;
    });
    std::vector<std::string> arguments = {"--data", data, "--size", "1024x768"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    size_t taken = 0;
    const PlayerRun played = RunWindowSteps(input, run, arguments, {{"QUARN_HEADLESS", "0"}, {"DISPLAY", display.Display()}},
                                            20, steps, taken);
    EXPECT_EQ(played.status, 0) << played.err;
    ASSERT_EQ(taken, steps.size()) << played.out;
    EXPECT_EQ(played.out.find("unscaled"), std::string::npos) << played.out;
    // The layout never changes with the window, and each click lands on the button.
    for (const std::string& line : LinesWith(played.out, "ScreenProbe screen "))
        EXPECT_NE(line.find("ScreenProbe screen 1024x768 "), std::string::npos) << line;
    EXPECT_EQ(Count(played.out, "ScreenProbe: corner button clicked"), 2u) << played.out;

    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(pictures[i].size(), static_cast<size_t>(sizes[i].width) * sizes[i].height) << "picture " << i;
    for (int i = 1; i < 3; ++i)
    {
        const Size& s = sizes[i];
        const PictureMatch match = ComparePictures(pictures[0], 1024, 768, pictures[i], s.width, 0, s.barHeight, s.scale);
        EXPECT_GT(match.background, 1000) << s.width << "x" << s.height;
        EXPECT_GT(match.marks, 100) << s.width << "x" << s.height;
        EXPECT_LT(match.backgroundMisses * 100, match.background * 2) << s.width << "x" << s.height;
        EXPECT_LT(match.markMisses * 100, match.marks * 5) << s.width << "x" << s.height;
        // The bars, whole rows above and below the picture, are black.
        int barPixels = 0, blackBarPixels = 0;
        for (int y = 0; y < s.height; ++y)
        {
            if (y >= s.barHeight && y < s.height - s.barHeight)
                continue;
            for (int x = 0; x < s.width; x += 7)
            {
                ++barPixels;
                blackBarPixels += IsBlack(pictures[i][static_cast<size_t>(y) * s.width + x]);
            }
        }
        EXPECT_EQ(blackBarPixels, barPixels) << s.width << "x" << s.height;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, GameInHandWindowDeviceRun,
                         ::testing::Values(WindowDevice{"ES20", {}}, WindowDevice{"ES11", {"--gles1"}}),
                         [](const ::testing::TestParamInfo<WindowDevice>& info) { return std::string(info.param.name); });

// Focus taken by another window, then the window minimised, each for a second and a half: the
// game pauses (its scripts count no frames) and resumes when it comes back, and closing the window
// ends the player normally.
TEST_P(GameInHandWindowDeviceRun, FocusLossAndMinimisingPauseTheGameAndClosingTheWindowExitsNormally)
{
    VirtualDisplay display;
    if (!display.Available())
        GTEST_SKIP() << "no virtual X server: " << display.Reason();
    VirtualKeyboard input(display.Display());
    if (!input.Available())
        GTEST_SKIP() << "the X test extension's libraries are missing";

    const std::string root = Scratch(std::string("game-in-hand-window-focus-") + GetParam().name);
    const std::string data = WindowLandscapeBundle(root);
    const std::string run = root + "/run";
    std::filesystem::create_directories(run);

    // A pause begins with the window event; once the game's line says it paused, the pause is held
    // for a second and a half (a running game would make frames meanwhile) and ended. Waiting for
    // the line, not a fixed time: a slow player that read the loss and the return of the focus
    // together might never pause. The player prints nothing while paused, so the hold and the end
    // are taken within the call that sees the line.
    const auto pause = [](std::function<void(unsigned long)> begin, std::function<void(unsigned long)> end,
                          const char* pausedLine) -> WindowStep {
        auto linesBefore = std::make_shared<size_t>(std::string::npos);
        return [=](unsigned long window, const std::string& out, int) {
            if (*linesBefore == std::string::npos)
            {
                *linesBefore = Count(out, pausedLine);
                begin(window);
                return false;
            }
            if (Count(out, pausedLine) == *linesBefore)
                return false;
            usleep(1500000);
            end(window);
            return true;
        };
    };
    const std::vector<WindowStep> steps = {
        [&input](unsigned long window, const std::string&, int) {
            input.Focus(window);
            return true;
        },
        pause([&input](unsigned long) { input.Focus(0); }, [&input](unsigned long window) { input.Focus(window); },
              "-> applicationDidResignActive()"),
        pause([&input](unsigned long window) { input.Minimise(window, true); },
              [&input](unsigned long window) {
                  input.Minimise(window, false);
                  input.Focus(window);
              },
              "-> applicationDidEnterBackground()"),
        [&input](unsigned long window, const std::string&, int) {
            input.Close(window);
            return true;
        },
    };
    std::vector<std::string> arguments = {"--data", data, "--size", "1024x768"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    size_t taken = 0;
    const PlayerRun played = RunWindowSteps(input, run, arguments, {{"QUARN_HEADLESS", "0"}, {"DISPLAY", display.Display()}},
                                            30, steps, taken);
    EXPECT_EQ(played.status, 0) << played.err;
    ASSERT_EQ(taken, steps.size()) << played.out;
    EXPECT_EQ(Count(played.out, "-> applicationDidEnterBackground()"), 1u) << played.out;
    EXPECT_EQ(Count(played.out, "-> applicationWillEnterForeground()"), 1u) << played.out;
    EXPECT_NE(played.out.find("-> applicationWillTerminate()"), std::string::npos) << played.out;

    // Every pause, from resigning to becoming active again, counts no frames; the frames go on after.
    std::istringstream lines(played.out);
    int pauses = 0, framesWhilePaused = 0, framesAfterLastPause = 0;
    bool paused = false;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("-> applicationDidResignActive()") != std::string::npos && !paused)
        {
            paused = true;
            ++pauses;
            framesAfterLastPause = 0;
        }
        else if (line.find("-> applicationDidBecomeActive()") != std::string::npos)
            paused = false;
        else if (line.find("ScreenProbe frame ") != std::string::npos)
            ++(paused ? framesWhilePaused : framesAfterLastPause);
    }
    EXPECT_EQ(pauses, 2) << played.out;
    EXPECT_FALSE(paused) << played.out;
    // One line of a frame already on its way may arrive after the pause's.
    EXPECT_LE(framesWhilePaused, 2) << played.out;
    EXPECT_GE(framesAfterLastPause, 3) << played.out;
}

// An OpenGL ES 1.1 driver without framebuffer objects (Mesa is told to hide them): the log says once
// that the window is shown unscaled, and the game draws straight into its window as before, resized
// or not, and ends normally.
TEST(GameInHandWindowRun, WithoutFramebufferObjectsTheES11WindowSaysSoOnceAndDrawsUnscaled)
{
    const RealDrawing drawing;  // the window's middle pixel is read
    VirtualDisplay display;
    if (!display.Available())
        GTEST_SKIP() << "no virtual X server: " << display.Reason();
    VirtualKeyboard input(display.Display());
    if (!input.Available())
        GTEST_SKIP() << "the X test extension's libraries are missing";

    const std::string root = Scratch("game-in-hand-window-no-fbo");
    const std::string data = WindowLandscapeBundle(root);
    const std::string run = root + "/run";
    std::filesystem::create_directories(run);

    long middle = -1;
    const std::vector<WindowStep> steps = {
        [&input](unsigned long window, const std::string&, int) {
            input.MoveResize(window, 0, 0, 800, 600);
            return true;
        },
        [&input, &middle](unsigned long window, const std::string&, int) {
            middle = input.PixelAt(window, 400, 300);
            input.MoveResize(window, 0, 0, 1024, 768);
            return true;
        },
        [&input](unsigned long window, const std::string&, int) {
            input.Close(window);
            return true;
        },
    };
    size_t taken = 0;
    const PlayerRun played = RunWindowSteps(input, run, {"--data", data, "--size", "1024x768", "--gles1"},
                                            {{"QUARN_HEADLESS", "0"}, {"DISPLAY", display.Display()},
                                             {"MESA_EXTENSION_OVERRIDE", "-GL_OES_framebuffer_object"}},
                                            20, steps, taken);
    if (played.out.find("GL_OES_framebuffer_object") != std::string::npos &&
        played.out.find("offers no GL_OES_framebuffer_object") == std::string::npos)
        GTEST_SKIP() << "this driver cannot be told to hide its framebuffer objects";
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(taken, steps.size()) << played.out;
    EXPECT_EQ(Count(played.out, "A resized window shows the game unscaled: the driver offers no "
                                "GL_OES_framebuffer_object to OpenGL ES 1.1"),
              1u)
        << played.out;
    EXPECT_TRUE(IsBackgroundBlue(middle)) << std::hex << middle;
}
