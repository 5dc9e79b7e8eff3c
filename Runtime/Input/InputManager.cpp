/*
 * Turns the key, mouse, joystick and window state held by the input manager into named axis values
 * each frame, and answers key queries for scripts. Platform code feeds state in through
 * SetKeyState, SetMouseDelta, SetMousePosition and SetJoystickAxis. ProcessInput then steps every
 * InputAxis through Update, which reads that state back through the manager's getters.
 * InputEndFrame clears the per-frame edge sets and deltas, so it has to run after all reads of the
 * frame. Axes serialize with their buttons written as key names, and a small PlayerInputInterface
 * adapter lets the player loop drive whichever manager is in the manager table.
 */
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/SubsystemInterfaces/InputInterface.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_CLASS(InputManager)

// ---- InputAxis

InputAxis::InputAxis(const std::string& name) : m_Name(name) {}

float InputAxis::ApplyGravity(float v, float dt) const
{
    if (gravity == 0.0f)
        return v;
    const float step = gravity * dt;
    if (v > 0.0f)
        return std::max(0.0f, v - step);
    if (v < 0.0f)
        return std::min(0.0f, v + step);
    return v;
}

// Only button axes build on the previous value and on dt; the mouse, joystick and window types
// overwrite v from this frame's input alone.
void InputAxis::Update(const InputManager& input, float dt)
{
    // The stored value is inverted; the computation works on the un-inverted one.
    float v = invert ? -value : value;
    const float s = sensitivity;
    switch (type)
    {
    case kKeyOrMouseButton:
    {
        const bool pos = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool neg = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        // With both directions held the break keeps the previous value unchanged, and no gravity
        // is applied.
        if (pos && neg)
            break;
        if (pos)
        {
            // With snap on, pressing against the current direction jumps straight to 0 for this
            // frame instead of ramping through it; with Horizontal's defaults, -0.5 becomes 0 when
            // right is pressed.
            if (snap && v < 0.0f)
            {
                v = 0.0f;
                break;
            }
            // Without snap, a value still on the opposite side also gets gravity on top of
            // sensitivity: sensitivity 3, gravity 3 and dt 0.1 take -0.5 to -0.2 and then to 0.1.
            // From 0, the same settings reach the clamp of 1 on the fourth frame (0.3, 0.6, 0.9,
            // 1.2).
            v += s * dt;
            if (v < 0.0f)
                v += gravity * dt;
            v = std::min(v, 1.0f);
        }
        else if (neg)
        {
            if (snap && v > 0.0f)
            {
                v = 0.0f;
                break;
            }
            v -= s * dt;
            if (v > 0.0f)
                v -= gravity * dt;
            v = std::max(v, -1.0f);
        }
        else
        {
            // With no button of this axis held, the value decays toward 0 without crossing it.
            v = ApplyGravity(v, dt);
        }
        break;
    }
    case kMouseMovement:
        // Axis 0 reads X and axis 1 reads Y; any other axis number reads the wheel.
        v = s * (axis == 0 ? input.GetMouseDeltaX() : axis == 1 ? input.GetMouseDeltaY() : input.GetMouseDeltaWheel());
        break;
    case kJoystickAxis:
    {
        // The raw reading is scaled by sensitivity, clamped to -1..1, and reads 0 strictly inside
        // the dead band. Outside the band the remaining range is rescaled to start at 0 at the
        // band edge. Example: dead 0.19 and r 0.5 give 0.31 / 0.81, about 0.38.
        const float r = input.GetJoystickAxis(joyNum, axis) * s;
        if (r > 1.0f)
            v = 1.0f;
        else if (r < -1.0f)
            v = -1.0f;
        else if (-dead < r && r < dead)
            v = 0.0f;
        else if (r > 0.0f)
            v = (r - dead) / (1.0f - dead);
        else
            v = -((-r - dead) / (1.0f - dead));
        break;
    }
    case kWindowMovement:
        // Axis 0 reads X; any other axis reads Y.
        v = s * (axis == 0 ? input.GetWindowDeltaX() : input.GetWindowDeltaY());
        break;
    default:
        break;
    }
    // Re-applies the inversion, so the stored value keeps the flipped sign that the first line of
    // Update removed.
    value = invert ? -v : v;
}

namespace
{
// Buttons are stored as codes and written as their names, so data stays readable and stable.
template<class TransferFunction>
void TransferKeyButton(TransferFunction& transfer, int& code, const char* name, int flags)
{
    // When writing, the code becomes its name. When reading, the name goes back through
    // KeyNameToKeyCode, so an unknown or empty name loads as code 0, meaning no button.
    std::string keyName;
    if (!transfer.IsReading())
        keyName = KeyCodeToName(code);
    transfer.Transfer(keyName, name, flags);
    if (transfer.IsReading())
        code = KeyNameToKeyCode(keyName);
}
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(descriptiveName);
    TRANSFER(descriptiveNegativeName);
    TransferKeyButton(transfer, negativeButton, "negativeButton", 0x800);
    TransferKeyButton(transfer, positiveButton, "positiveButton", 0x800);
    TransferKeyButton(transfer, altNegativeButton, "altNegativeButton", 0);
    TransferKeyButton(transfer, altPositiveButton, "altPositiveButton", 0);
    TRANSFER(gravity);
    TRANSFER(dead);
    TRANSFER_WITH_FLAGS(sensitivity, 0x800);
    TRANSFER(snap);
    TRANSFER(invert);
    // Align sits right after the two bool fields. Fields are visited in this fixed order for both
    // reading and writing, so reading depends on the order used when writing.
    transfer.Align();
    TRANSFER_WITH_FLAGS(type, 0x800);
    TRANSFER(axis);
    TRANSFER(joyNum);
}

// ---- InputManager

InputManager::InputManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      m_MouseDelta {0, 0, 0},
      m_MousePosition {0, 0},
      m_WindowDelta {0, 0},
      m_Joysticks(kJoystickCount, std::vector<float>(kJoystickAxisCount, 0.0f)),
      m_CompositionCursor {0, 0},
      m_TextFieldInput(false),
      m_QuitRequested(false)
{
    // The name tables have to exist before MakeDefaultAxes converts button names; after the first
    // build, InitKeyNameTables returns at once.
    InitKeyNameTables();
    MakeDefaultAxes();
}

InputManager::~InputManager() = default;

// Drops every axis, user-defined ones included, and rebuilds the default list; key, mouse and
// joystick state are left as they are.
void InputManager::Reset()
{
    Super::Reset();
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    // After the base check, axis values and the live key, joystick and delta state are zeroed.
    ResetInputAxes();
}

void InputManager::MakeDefaultAxes()
{
    struct Row
    {
        const char* name;
        int type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity, dead, sensitivity;
        bool snap, invert;
        int axis;
    };
    // Names repeat across keyboard, mouse and joystick rows (Horizontal, Vertical, Fire1-3, Jump),
    // and GetAxis returns whichever copy has the largest magnitude. Type numbers follow
    // InputAxis::Type. Empty button names become code 0 because the name table stores no empty
    // names.
    static const Row kRows[] = {
        {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
        {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
        {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "left cmd", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
        {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
        {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
        {"Window Shake X", 3, "", "", "", "", 0, 0, 0.1f, false, false, 0},
        {"Window Shake Y", 3, "", "", "", "", 0, 0, 0.1f, false, false, 1},
        {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
        {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
        {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    };
    for (const Row& row : kRows)
    {
        InputAxis axis(row.name);
        axis.type = row.type;
        axis.positiveButton = KeyNameToKeyCode(row.positive);
        axis.negativeButton = KeyNameToKeyCode(row.negative);
        axis.altPositiveButton = KeyNameToKeyCode(row.altPositive);
        axis.altNegativeButton = KeyNameToKeyCode(row.altNegative);
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.sensitivity = row.sensitivity;
        axis.snap = row.snap;
        axis.invert = row.invert;
        axis.axis = row.axis;
        m_Axes.push_back(axis);
    }
}

void InputManager::ProcessInput()
{
    // Without a time manager dt is 0: button axes stop moving, but mouse, joystick and window axes
    // still update because they do not use dt.
    TimeManager* time = GetTimeManagerPtr();
    ProcessInput(time ? time->GetDeltaTime() : 0.0f);
}

void InputManager::ProcessInput(float dt)
{
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, dt);
}

void InputManager::InputEndFrame()
{
    // Only the edge sets and per-frame deltas are cleared; held keys, joystick axes and the mouse
    // position carry over into the next frame.
    m_WentDown.ClearAll();
    m_WentUp.ClearAll();
    m_MouseDelta[0] = m_MouseDelta[1] = m_MouseDelta[2] = 0.0f;
    m_WindowDelta[0] = m_WindowDelta[1] = 0.0f;
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.value = 0.0f;
    m_Held.ClearAll();
    m_WentDown.ClearAll();
    m_WentUp.ClearAll();
    for (std::vector<float>& row : m_Joysticks)
        std::fill(row.begin(), row.end(), 0.0f);
    m_MouseDelta[0] = m_MouseDelta[1] = m_MouseDelta[2] = 0.0f;
    m_WindowDelta[0] = m_WindowDelta[1] = 0.0f;
}

void InputManager::SetKeyState(int code, bool pressed)
{
    if (!IsValidKeyCode(code))
        return;
    // Edges are recorded only on a change of state, so a repeated press while held sets no new
    // WentDown. A press and a release within one frame leave both WentDown and WentUp set and the
    // key no longer held.
    const bool held = m_Held.Test(code);
    if (pressed && !held)
        m_WentDown.Set(code);
    if (!pressed && held)
        m_WentUp.Set(code);
    if (pressed)
        m_Held.Set(code);
    else
        m_Held.Clear(code);
}

bool InputManager::GetKey(int code) const
{
    // Code 0 is "no button": never held, whatever was stored under it.
    if (code <= 0 || code >= kKeyCodeCount)
        return false;
    // Including WentDown lets a key pressed and released within one frame still read as held until
    // InputEndFrame.
    return m_Held.Test(code) || m_WentDown.Test(code);
}

bool InputManager::GetKeyDown(int code) const
{
    return code > 0 && code < kKeyCodeCount && m_WentDown.Test(code);
}

bool InputManager::GetKeyUp(int code) const
{
    return code > 0 && code < kKeyCodeCount && m_WentUp.Test(code);
}

bool InputManager::GetAnyKeyDown() const
{
    return m_WentDown.Any();
}

float InputManager::GetAxis(const std::string& name) const
{
    // Among axes with this name, the value with the largest magnitude wins; a tie keeps the
    // earlier axis, and an unknown name gives 0. Example: keyboard Horizontal at 0.5 and joystick
    // Horizontal at -0.8 give -0.8.
    float best = 0.0f;
    for (const InputAxis& axis : m_Axes)
        if (axis.m_Name == name && std::fabs(axis.value) > std::fabs(best))
            best = axis.value;
    return best;
}

float InputManager::GetJoystickAxis(int joystick, int axis) const
{
    // Out-of-range numbers read 0 here and are ignored when setting, so m_Joysticks is only
    // indexed inside its kJoystickCount by kJoystickAxisCount grid.
    if (joystick < 0 || joystick >= kJoystickCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_Joysticks[joystick][axis];
}

void InputManager::SetJoystickAxis(int joystick, int axis, float value)
{
    if (joystick < 0 || joystick >= kJoystickCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_Joysticks[joystick][axis] = value;
}

void InputManager::SetMouseDelta(float x, float y, float wheel)
{
    m_MouseDelta[0] = x;
    m_MouseDelta[1] = y;
    m_MouseDelta[2] = wheel;
}

void InputManager::SetMousePosition(float x, float y)
{
    m_MousePosition[0] = x;
    m_MousePosition[1] = y;
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Only the axis list is stored; key, mouse, joystick and flag state stay runtime-only.
    transfer.Transfer(m_Axes, "m_Axes", 0x800);
}

IMPLEMENT_OBJECT_SERIALIZE(InputManager)

InputManager& GetInputManager()
{
    // Dereferences the table entry without a check, unlike GetInputManagerPtr.
    return *GetManagerFromTableAs<InputManager>(kInputManager);
}

InputManager* GetInputManagerPtr()
{
    return GetManagerFromTableAs<InputManager>(kInputManager);
}

// ---- Script queries

bool QueryKeyForScript(const InputManager& input, int code, KeyQuery query, std::string* error)
{
    // Code 0 means no key and answers false without setting an error; only negative or too large
    // codes report one.
    if (code == 0)
        return false;
    if (code < 0 || code >= kKeyCodeCount)
    {
        if (error)
            *error = "Invalid KeyCode enum.";
        return false;
    }
    switch (query)
    {
    case kKeyQueryHeld: return input.GetKey(code);
    case kKeyQueryDown: return input.GetKeyDown(code);
    case kKeyQueryUp: return input.GetKeyUp(code);
    }
    return false;
}

bool QueryKeyByNameForScript(const InputManager& input, const std::string& name, KeyQuery query, std::string* error)
{
    const int code = KeyNameToKeyCode(name);
    // An unknown name maps to 0, which QueryKeyForScript would answer silently, so the error has
    // to be set here.
    if (code == 0)
    {
        if (error)
            *error = Format("Input Key named: %s is unknown", name.c_str());
        return false;
    }
    return QueryKeyForScript(input, code, query, error);
}

bool QueryMouseButtonForScript(const InputManager& input, int button, KeyQuery query)
{
    // Computed wide so that a huge button number cannot wrap into the key range.
    const int64_t code = int64_t(kKeyMouse0) + int64_t(button);
    // Example: button 7 gives code 330, past kKeyMouse6, so it answers false instead of querying a
    // joystick button.
    if (button < 0 || code > kKeyMouse6)
        return false;
    return QueryKeyForScript(input, int(code), query, nullptr);
}

// ---- Player loop connection

namespace
{
// Each call looks the manager up again, so while no manager is in the table the calls do nothing,
// answer false, or report the mouse at -1, -1.
class InputManagerPlayerInput final : public PlayerInputInterface
{
public:
    void ProcessInput() override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->ProcessInput();
    }
    void InputEndFrame() override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->InputEndFrame();
    }
    bool GetTextFieldInput() override
    {
        InputManager* input = GetInputManagerPtr();
        return input && input->GetTextFieldInput();
    }
    void ResetInputAxes() override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->ResetInputAxes();
    }
    void GetMousePosition(float& x, float& y) override
    {
        InputManager* input = GetInputManagerPtr();
        x = input ? input->GetMousePositionX() : -1.0f;
        y = input ? input->GetMousePositionY() : -1.0f;
    }
    bool IsQuitRequested() override
    {
        InputManager* input = GetInputManagerPtr();
        return input && input->GetQuitRequested();
    }
};

InputManagerPlayerInput gPlayerInput;
}

void InstallInputManagerPlayerInput()
{
    SetPlayerInput(&gPlayerInput, "input manager");
}

void UninstallInputManagerPlayerInput()
{
    // Clears the player input only while this adapter is the installed one, so an input installed
    // elsewhere stays in place.
    if (&GetPlayerInput() == &gPlayerInput)
        SetPlayerInput(nullptr);
}
