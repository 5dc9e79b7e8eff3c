#pragma once
// The input manager: named axes over keys, the emulated mouse and joysticks, the key state of the
// player, and the player flags for text-field input and a requested quit.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Serialize/SerializeUtility.h"

class InputManager;

class InputAxis
{
public:
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
        kWindowMovement = 3,
    };

    InputAxis() : InputAxis(std::string()) {}
    explicit InputAxis(const std::string& name);
    virtual ~InputAxis() = default;
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;

    // Moves the value one frame of dt seconds on from the manager's current state.
    virtual void Update(const InputManager& input, float dt);

    const std::string& GetName() const { return m_Name; }
    float GetValue() const { return value; }
    void SetValue(float v) { value = v; }
    // Type 0 only: moves toward 0 by gravity * dt without crossing it.
    float ApplyGravity(float v, float dt) const;

    DECLARE_SERIALIZE_NO_PPTR(InputAxis)

    std::string m_Name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int positiveButton = 0;
    int negativeButton = 0;
    int altPositiveButton = 0;
    int altNegativeButton = 0;
    int joyNum = 0;
    int type = kKeyOrMouseButton;
    float value = 0.0f;
    int axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
};

class InputManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(InputManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(InputManager)
public:
    enum
    {
        kJoystickCount = 10,
        kJoystickAxisCount = 20,
    };

    InputManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~InputManager() override;

    void Reset() override;
    void CheckConsistency() override;

    // Updates every axis with the time manager's delta time (0 without one).
    void ProcessInput();
    void ProcessInput(float dt);
    void InputEndFrame();
    void ResetInputAxes();

    // Codes outside the table are ignored (setting) or read released (queries).
    void SetKeyState(int code, bool pressed);
    bool GetKey(int code) const;
    bool GetKeyDown(int code) const;
    bool GetKeyUp(int code) const;
    bool GetAnyKeyDown() const;

    float GetAxis(const std::string& name) const;
    float GetJoystickAxis(int joystick, int axis) const;
    void SetJoystickAxis(int joystick, int axis, float value);

    void MakeDefaultAxes();
    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    float GetMouseDeltaX() const { return m_MouseDelta[0]; }
    float GetMouseDeltaY() const { return m_MouseDelta[1]; }
    float GetMouseDeltaWheel() const { return m_MouseDelta[2]; }
    void SetMouseDelta(float x, float y, float wheel);
    float GetMousePositionX() const { return m_MousePosition[0]; }
    float GetMousePositionY() const { return m_MousePosition[1]; }
    void SetMousePosition(float x, float y);
    float GetWindowDeltaX() const { return m_WindowDelta[0]; }
    float GetWindowDeltaY() const { return m_WindowDelta[1]; }

    const std::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionCursorPos(float x, float y) { m_CompositionCursor[0] = x; m_CompositionCursor[1] = y; }

    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }
    bool GetQuitRequested() const { return m_QuitRequested; }
    void SetQuitRequested(bool quit) { m_QuitRequested = quit; }

private:
    class KeySet
    {
    public:
        KeySet() : m_Words((kKeyCodeCount + 31) / 32, 0u) {}
        bool Test(int bit) const { return (m_Words[unsigned(bit) >> 5] >> (bit & 31)) & 1u; }
        void Set(int bit) { m_Words[unsigned(bit) >> 5] |= 1u << (bit & 31); }
        void Clear(int bit) { m_Words[unsigned(bit) >> 5] &= ~(1u << (bit & 31)); }
        void ClearAll() { std::fill(m_Words.begin(), m_Words.end(), 0u); }
        bool Any() const
        {
            for (uint32_t w : m_Words)
                if (w)
                    return true;
            return false;
        }

    private:
        std::vector<uint32_t> m_Words;
    };

    std::vector<InputAxis> m_Axes;
    KeySet m_Held;
    KeySet m_WentDown;
    KeySet m_WentUp;
    float m_MouseDelta[3];
    float m_MousePosition[2];
    float m_WindowDelta[2];
    std::vector<std::vector<float>> m_Joysticks;
    std::string m_CompositionString;
    float m_CompositionCursor[2];
    bool m_TextFieldInput;
    bool m_QuitRequested;
};

// The manager in the manager table; GetInputManager requires it to be there.
InputManager& GetInputManager();
InputManager* GetInputManagerPtr();

// What the script calls answer. Key queries refuse codes outside 1-529 with "Invalid KeyCode enum."
// (error set, false returned) and answer false for 0. Mouse buttons are 0-6; any other button number
// answers false without an error, so a script probing buttons never reads a key that is not a mouse
// button (or outside the key sets).
enum KeyQuery
{
    kKeyQueryHeld,
    kKeyQueryDown,
    kKeyQueryUp,
};
bool QueryKeyForScript(const InputManager& input, int code, KeyQuery query, std::string* error);
bool QueryKeyByNameForScript(const InputManager& input, const std::string& name, KeyQuery query, std::string* error);
bool QueryMouseButtonForScript(const InputManager& input, int button, KeyQuery query);

// Connects the player loop to the manager in the table (idempotent); the uninstall restores the
// no-input default.
void InstallInputManagerPlayerInput();
void UninstallInputManagerPlayerInput();
