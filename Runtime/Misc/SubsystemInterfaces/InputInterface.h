#pragma once
// What the player loop and the pause state ask of the input side (input manager, touches). The
// input module installs its implementation at start-up; until then there is no input, no text
// field and no quit request.
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

class PlayerInputInterface
{
public:
    virtual ~PlayerInputInterface() = default;
    // Start of frame: keys, buttons and axes take this frame's values.
    virtual void ProcessInput() {}
    // End of frame: per-frame key and button edges are cleared.
    virtual void InputEndFrame() {}
    // True while a text field has the keyboard.
    virtual bool GetTextFieldInput() { return false; }
    // Every key and axis reads released and zero.
    virtual void ResetInputAxes() {}
    // The (emulated) mouse position in pixels, origin bottom-left.
    virtual void GetMousePosition(float& x, float& y) { x = -1.0f; y = -1.0f; }
    // A script asked to quit.
    virtual bool IsQuitRequested() { return false; }
    // The application came back from a pause: touches and motion start afresh.
    virtual void InputOnResume() {}
};

PlayerInputInterface& GetPlayerInput();
// null uninstalls (the do-nothing implementation answers). The caller keeps ownership.
void SetPlayerInput(PlayerInputInterface* input, const char* implementationName = "input");
SubsystemConnection<PlayerInputInterface>& InputConnection();
