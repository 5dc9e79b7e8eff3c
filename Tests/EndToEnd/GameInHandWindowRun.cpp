// The game in a real X11 window (a virtual X server), driven by a keyboard and mouse as a person's:
// each flipper key moves only its own flipper, a resized window shows the game's own layout scaled
// with bars and takes clicks at the scaled places, and closing the window ends the player normally.
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/VirtualDisplay.h"
#include <gtest/gtest.h>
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

bool ParseHandWatch(const std::string& line, HandWatch& w)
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

    // Steps taken as the player's output shows the table ready: key down, key up, close.
    using Clock = std::chrono::steady_clock;
    int step = 0;
    Clock::time_point stepTime;
    size_t scanned = 0;
    const auto act = [&](pid_t, const std::string& out) {
        const size_t end = out.rfind('\n');
        if (end == std::string::npos || end < scanned)
            return;
        std::istringstream lines(out.substr(scanned, end - scanned));
        scanned = end;
        bool ready = false;
        for (std::string line; std::getline(lines, line);)
        {
            HandWatch w;
            if (ParseHandWatch(line, w) && w.view == 1)
                ready = true;
        }
        const auto now = Clock::now();
        if (step == 0 && ready)
        {
            ASSERT_TRUE(keyboard.Key("Shift_R", true));
            step = 1;
            stepTime = now;
        }
        else if (step == 1 && now - stepTime > std::chrono::milliseconds(800))
        {
            ASSERT_TRUE(keyboard.Key("Shift_R", false));
            step = 2;
            stepTime = now;
        }
        else if (step == 2 && now - stepTime > std::chrono::milliseconds(800))
        {
            ASSERT_TRUE(keyboard.Close(keyboard.FirstWindow()));
            step = 3;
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

// The window is made 800 x 600 and then 1280 x 1024: the game keeps its 1024 x 768 layout, shown
// whole and centred (bars above and below in the taller window, black), and a click on the corner
// button where the scaled picture shows it clicks it.
TEST(GameInHandWindowRun, AResizedWindowShowsTheGameScaledAndTakesClicksAtTheScaledPlaces)
{
    VirtualDisplay display("1600x1200x24");
    if (!display.Available())
        GTEST_SKIP() << "no virtual X server: " << display.Reason();
    VirtualKeyboard input(display.Display());
    if (!input.Available())
        GTEST_SKIP() << "the X test extension's libraries are missing";

    const std::string root = Scratch("game-in-hand-window-resize");
    const std::string data = MakePatchedBundle(root + "/bundle", WindowScreenScene(), [](Json& object) {
        if (object.value("class", "") == "PlayerSettings")
            object["fields"]["defaultScreenOrientation"] = 3;
    });
    const std::string run = root + "/run";
    std::filesystem::create_directories(run);

    struct Size
    {
        int width, height;
        int barHeight;  // above and below the picture
        double scale;
    };
    const Size sizes[] = {{800, 600, 0, 800.0 / 1024}, {1280, 1024, 32, 1.25}};
    long pixels[2][2] = {{-1, -1}, {-1, -1}};  // per size: the bar (or the picture's top edge) and the middle
    // Each step waits for the player to have drawn frames since the last one, however slow the
    // machine: a resize is applied, and a click taken, by the frames after it.
    bool done = false;
    int step = 0;
    int stepFrame = 0;
    unsigned long window = 0;
    const auto act = [&](pid_t, const std::string& out) {
        if (done)
            return;
        const size_t at = out.rfind("ScreenProbe frame ");
        if (at == std::string::npos)
            return;
        const int frame = std::atoi(out.c_str() + at + 18);
        const size_t clicks = Count(out, "ScreenProbe: corner button clicked");
        const int size = step / 2;
        if (step % 2 == 0 && size < 2 && (size == 0 || clicks >= static_cast<size_t>(size) || frame > stepFrame + 300))
        {
            if (size > 0)
            {
                const Size& last = sizes[size - 1];
                pixels[size - 1][0] = input.PixelAt(window, last.width / 2, last.barHeight > 0 ? last.barHeight / 2 : 2);
                pixels[size - 1][1] = input.PixelAt(window, last.width / 3, last.height / 3);
            }
            if (window == 0)
                window = input.FirstWindow();
            input.MoveResize(window, 0, 0, sizes[size].width, sizes[size].height);
            stepFrame = frame;
            ++step;
        }
        else if (step % 2 == 1 && frame >= stepFrame + 20)
        {
            // The corner button's middle, 974 x 738 in the game's layout.
            const Size& now = sizes[size];
            input.Click(static_cast<int>(974 * now.scale), now.barHeight + static_cast<int>(738 * now.scale));
            stepFrame = frame;
            ++step;
        }
        else if (step == 4 && (clicks >= 2 || frame > stepFrame + 300))
        {
            pixels[1][0] = input.PixelAt(window, sizes[1].width / 2, sizes[1].barHeight / 2);
            pixels[1][1] = input.PixelAt(window, sizes[1].width / 3, sizes[1].height / 3);
            input.Close(window);
            done = true;
        }
    };
    const PlayerRun played =
        RunPlayer(run, {"--data", data, "--size", "1024x768"}, act,
                  {{"QUARN_HEADLESS", "0"}, {"DISPLAY", display.Display()}}, std::chrono::seconds(120));
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_TRUE(done) << played.out;
    // The layout never changes with the window, and each click lands on the button.
    for (const std::string& line : LinesWith(played.out, "ScreenProbe screen "))
        EXPECT_NE(line.find("ScreenProbe screen 1024x768 "), std::string::npos) << line;
    EXPECT_EQ(Count(played.out, "ScreenProbe: corner button clicked"), 2u) << played.out;
    // 800 x 600 has the game's shape: the picture fills it. 1280 x 1024 is taller: black bars.
    EXPECT_TRUE(IsBackgroundBlue(pixels[0][0])) << std::hex << pixels[0][0];
    EXPECT_TRUE(IsBackgroundBlue(pixels[0][1])) << std::hex << pixels[0][1];
    EXPECT_TRUE(IsBlack(pixels[1][0])) << std::hex << pixels[1][0];
    EXPECT_TRUE(IsBackgroundBlue(pixels[1][1])) << std::hex << pixels[1][1];
}
