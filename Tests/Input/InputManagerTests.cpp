/*
 * Drives the input manager through the host key sink and its own setters, checking axis smoothing,
 * joystick dead zones, key edges, script key queries and the default axes. The axis table runs
 * 1/30 s frames through PlayerFrame, so each frame runs the bridge, the manager's input step and
 * its end of frame in that order. Other tests call InputAxis::Update directly against the
 * fixture's manager, which supplies the key and joystick state the axis reads.
 */
#include <climits>
#include <cmath>
#include <vector>

#include "Runtime/Misc/SubsystemInterfaces/InputInterface.h"
#include "Tests/Input/InputTestSupport.h"

namespace
{
using InputManagerTest = InputFixture;
const float kDt = 1.0f / 30.0f;

// Horizontal (sensitivity 3, gravity 3, snap): value after each frame of a scripted key sequence.
struct AxisStep
{
    const char* hostKey;  // pressed before this run of frames ("" none), released after it
    int frames;
    float expected;
};

struct AxisCase
{
    const char* name;
    std::vector<AxisStep> steps;
};

// Horizontal moves 3 per second, which is 0.1 per frame. Ten held frames reach 1.0, and six reach
// 0.6; gravity then takes it back 0.1 per frame, to 0.3 after three frames and 0 after three more.
// With snap, pressing Left against 1.0 gives 0 in that frame and -0.1 in the next.
const AxisCase kAxisCases[] = {
    {"held 0.5 s reaches 1 and stays clamped", {{"Right", 10, 1.0f}, {"Right", 5, 1.0f}}},
    {"held 0.2 s then released falls back by gravity", {{"Right", 6, 0.6f}, {"", 3, 0.3f}, {"", 3, 0.0f}}},
    {"full value falls to 0 in 1/3 s", {{"Right", 15, 1.0f}, {"", 10, 0.0f}, {"", 1, 0.0f}}},
    {"reversal snaps to 0 in the first frame", {{"Right", 15, 1.0f}, {"Left", 1, 0.0f}, {"Left", 1, -0.1f}}},
    {"the alternative key drives the same axis", {{"A", 5, -0.5f}}},
};

// Names each parameter in test output by its case name instead of by its bytes.
void PrintTo(const AxisCase& c, std::ostream* os)
{
    *os << c.name;
}

class AxisTableTest : public InputFixture, public ::testing::WithParamInterface<AxisCase>
{
};

TEST_P(AxisTableTest, HorizontalFollowsTheKeys)
{
    const AxisCase& c = GetParam();
    for (const AxisStep& step : c.steps)
    {
        // The key is released before the check, but the axis only moves inside PlayerFrame, so the
        // value checked is the one from the last frame.
        const std::string key = step.hostKey;
        if (!key.empty())
            Key(key, true);
        for (int i = 0; i < step.frames; ++i)
            PlayerFrame(kDt);
        if (!key.empty())
            Key(key, false);
        EXPECT_NEAR(input->GetAxis("Horizontal"), step.expected, 1e-5f) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, AxisTableTest, ::testing::ValuesIn(kAxisCases));

TEST_F(InputManagerTest, AxisEdgeRules)
{
    InputAxis axis("Custom");
    axis.positiveButton = KeyNameToKeyCode("p");
    axis.negativeButton = KeyNameToKeyCode("n");
    axis.sensitivity = 1;
    axis.gravity = 2;

    // Without snap, pressing against a negative value also applies gravity toward 0.
    axis.value = -0.5f;
    input->SetKeyState(axis.positiveButton, true);
    // -0.5 + 0.1 * 1 from the key + 0.1 * 2 from gravity = -0.2.
    axis.Update(*input, 0.1f);
    EXPECT_NEAR(axis.value, -0.2f, 1e-6f);

    // Both directions held: unchanged.
    input->SetKeyState(axis.negativeButton, true);
    axis.Update(*input, 0.1f);
    EXPECT_NEAR(axis.value, -0.2f, 1e-6f);

    // An inverted axis stores the negated value and computes on the un-inverted one.
    input->ResetInputAxes();
    axis.invert = true;
    axis.value = 0.0f;
    input->SetKeyState(axis.positiveButton, true);
    // Each step adds 0.25 to the un-inverted value, giving 0.25 and then 0.5, which are stored as
    // -0.25 and -0.5.
    axis.Update(*input, 0.25f);
    EXPECT_NEAR(axis.value, -0.25f, 1e-6f);
    axis.Update(*input, 0.25f);
    EXPECT_NEAR(axis.value, -0.5f, 1e-6f);
}

TEST_F(InputManagerTest, JoystickAxisDeadZoneAndScaling)
{
    struct Row
    {
        float raw;
        float expected;
    };
    // Readings inside dead give 0. The rest scale from the dead edge up to 1, so 0.595 gives
    // (0.595 - 0.19) / (1 - 0.19) = 0.5, and readings beyond 1 clamp to plus or minus 1.
    const Row rows[] = {{0.0f, 0.0f}, {0.18f, 0.0f}, {-0.18f, 0.0f}, {0.595f, 0.5f},
                        {-0.595f, -0.5f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {-3.0f, -1.0f}};
    InputAxis axis("Joy");
    axis.type = InputAxis::kJoystickAxis;
    axis.dead = 0.19f;
    axis.sensitivity = 1;
    axis.joyNum = 2;
    axis.axis = 5;
    for (const Row& r : rows)
    {
        input->SetJoystickAxis(2, 5, r.raw);
        axis.Update(*input, kDt);
        EXPECT_NEAR(axis.value, r.expected, 1e-5f) << "raw " << r.raw;
    }
    // A joystick number of 10 or an axis of -1 reads 0.
    EXPECT_EQ(input->GetJoystickAxis(10, 0), 0.0f);
    EXPECT_EQ(input->GetJoystickAxis(0, -1), 0.0f);
}

TEST_F(InputManagerTest, GetAxisTakesTheLargestMagnitudeEarliestFirst)
{
    std::vector<InputAxis>& axes = input->GetAxes();
    axes.clear();
    axes.emplace_back("Twin");
    axes.emplace_back("Twin");
    // Equal magnitudes keep the earlier axis, so 0.5 wins over -0.5, while a larger magnitude
    // later on (-0.75) wins. Names match with their letter case, and an unknown name reads 0.
    axes[0].value = 0.5f;
    axes[1].value = -0.5f;
    EXPECT_EQ(input->GetAxis("Twin"), 0.5f);
    axes[1].value = -0.75f;
    EXPECT_EQ(input->GetAxis("Twin"), -0.75f);
    EXPECT_EQ(input->GetAxis("twin"), 0.0f);
    EXPECT_EQ(input->GetAxis("Nothing"), 0.0f);
}

TEST_F(InputManagerTest, KeyEdgesLastOneFrameAndResetKeepsTheMouse)
{
    const int space = KeyNameToKeyCode("space");
    Key("Space", true);
    EXPECT_TRUE(input->GetKeyDown(space));
    EXPECT_TRUE(input->GetAnyKeyDown());
    input->InputEndFrame();
    EXPECT_FALSE(input->GetKeyDown(space));
    EXPECT_TRUE(input->GetKey(space));

    // Pressed and released between two frames: still held in that frame.
    const int a = KeyNameToKeyCode("a");
    Key("A", true);
    Key("A", false);
    EXPECT_TRUE(input->GetKey(a));
    EXPECT_TRUE(input->GetKeyUp(a));

    input->SetMousePosition(12, 34);
    input->SetMouseDelta(1, 2, 3);
    input->ResetInputAxes();
    EXPECT_FALSE(input->GetKey(space));
    EXPECT_FALSE(input->GetAnyKeyDown());
    EXPECT_EQ(input->GetMouseDeltaX(), 0.0f);
    EXPECT_EQ(input->GetMousePositionX(), 12.0f);
    EXPECT_EQ(input->GetMousePositionY(), 34.0f);

    // Codes outside the key sets are ignored, never written.
    input->SetKeyState(kKeyCodeCount, true);
    input->SetKeyState(-1, true);
    EXPECT_FALSE(input->GetAnyKeyDown());
}

TEST_F(InputManagerTest, ScriptKeyQueriesRefuseBadCodesAndMouseButtonsStayInRange)
{
    // Joystick button 0 is held: mouse button 7 would land on it without the range check.
    input->SetKeyState(kKeyJoystickButton0, true);
    input->SetKeyState(kKeyMouse6, true);
    struct Row
    {
        int button;
        bool expected;
    };
    // Mouse buttons map to codes 323 to 329 (mouse 0 to mouse 6), so button 7 would be 330,
    // joystick button 0, which is held. Button 6 is held as mouse 6.
    const Row buttons[] = {{6, true}, {7, false}, {-1, false}, {INT_MAX, false}, {INT_MIN, false}, {206, false}};
    for (const Row& r : buttons)
        EXPECT_EQ(QueryMouseButtonForScript(*input, r.button, kKeyQueryHeld), r.expected) << "button " << r.button;

    std::string error;
    // Code 0 is accepted and is simply not held, so no error is written.
    EXPECT_FALSE(QueryKeyForScript(*input, 0, kKeyQueryHeld, &error));
    EXPECT_EQ(error, "");
    // 530, one past joystick 9 button 19, is refused with the same message as the negative and the
    // huge value.
    for (int bad : {-1, 530, INT_MAX})
    {
        error.clear();
        EXPECT_FALSE(QueryKeyForScript(*input, bad, kKeyQueryDown, &error));
        EXPECT_EQ(error, "Invalid KeyCode enum.") << bad;
    }
    EXPECT_TRUE(QueryKeyForScript(*input, kKeyJoystickButton0, kKeyQueryHeld, &error));
    error.clear();
    // Name queries use the engine's lowercase names, so the host spelling Space is unknown; a null
    // error pointer is accepted.
    EXPECT_FALSE(QueryKeyByNameForScript(*input, "Space", kKeyQueryHeld, &error));
    EXPECT_EQ(error, "Input Key named: Space is unknown");
    EXPECT_TRUE(QueryKeyByNameForScript(*input, "mouse 6", kKeyQueryHeld, nullptr));
}

TEST_F(InputManagerTest, HostKeyNamesReachTheirKeyCodes)
{
    struct Row
    {
        const char* host;
        const char* engine;
    };
    // Each host name reaches a differently spelled engine key, for example Left GUI reaches left
    // cmd and Keypad Enter reaches enter.
    const Row rows[] = {{"Left", "left"},         {"A", "a"},           {"Left Shift", "left shift"},
                        {"Keypad 4", "[4]"},      {"Left GUI", "left cmd"}, {"PageDown", "page down"},
                        {"Keypad Enter", "enter"}, {"F12", "f12"},      {"Return", "return"}};
    for (const Row& r : rows)
    {
        const int code = KeyNameToKeyCode(r.engine);
        ASSERT_NE(code, 0) << r.engine;
        Key(r.host, true);
        EXPECT_TRUE(input->GetKeyDown(code)) << r.host;
        Key(r.host, false);
    }
    input->InputEndFrame();
    Key("No Such Key", true);
    EXPECT_FALSE(input->GetAnyKeyDown());
}

TEST_F(InputManagerTest, PlayerLoopSeesTheManagersFlags)
{
    // Changes made on the manager show at once through the player loop's interface; after
    // uninstalling, GetPlayerInput reports no quit.
    PlayerInputInterface& loop = GetPlayerInput();
    EXPECT_FALSE(loop.IsQuitRequested());
    input->SetQuitRequested(true);
    EXPECT_TRUE(loop.IsQuitRequested());
    input->SetTextFieldInput(true);
    EXPECT_TRUE(loop.GetTextFieldInput());
    UninstallInputManagerPlayerInput();
    EXPECT_FALSE(GetPlayerInput().IsQuitRequested());
}

TEST_F(InputManagerTest, ResetRestoresTheSeventeenDefaultAxes)
{
    input->GetAxes().clear();
    input->Reset();
    const std::vector<InputAxis>& axes = input->GetAxes();
    // Reset refills an emptied list with 17 axes. The spot checks cover Horizontal first, the
    // inverted Vertical at 12 and the joystick entries at 8 and 16.
    ASSERT_EQ(axes.size(), 17u);
    EXPECT_EQ(axes[0].m_Name, "Horizontal");
    EXPECT_EQ(axes[0].positiveButton, KeyNameToKeyCode("right"));
    EXPECT_EQ(axes[0].altNegativeButton, KeyNameToKeyCode("a"));
    EXPECT_EQ(axes[12].m_Name, "Vertical");
    EXPECT_TRUE(axes[12].invert);
    EXPECT_EQ(axes[16].positiveButton, KeyNameToKeyCode("joystick button 3"));
    EXPECT_EQ(axes[8].axis, 2);
}
}
