#pragma once
// A player's input side without the player: an input manager in the manager table, the host bridge
// installed on a 320x480 screen, posted GUI mouse events and error lines recorded.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kits/Host/HostInput.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInput.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"

class InputFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // What the host hands the sink; a replay line "t touch <phase> <id> <x> <y>" becomes exactly this.
    void Touch(HostTouchPhase phase, int id, float x, float y, double time);
    void Key(const std::string& hostName, bool down);
    // The shell's input step before a frame: commits the touches collected since the last one.
    void Frame();
    // Frame() followed by the player loop's input work and end of frame, dt seconds long.
    void PlayerFrame(float dt);
    std::vector<::Touch> FrameTouches() const;

    InputManager* input = nullptr;
    HostInputSink* sink = nullptr;
    static constexpr float kScreenHeight = 480.0f;

public:
    static std::vector<InputEvent> s_Events;
    static std::vector<std::string> s_Errors;
};
