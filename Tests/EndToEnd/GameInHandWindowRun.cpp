// The game in a real X11 window (a virtual X server), driven by a keyboard as a person's: each
// flipper key moves only its own flipper, and closing the window ends the player normally.
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/VirtualDisplay.h"
#include <gtest/gtest.h>
#include <sstream>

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
