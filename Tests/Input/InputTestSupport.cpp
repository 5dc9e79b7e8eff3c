/*
 * Sets up and tears down the input fixture and gives tests short calls that feed host keys and
 * touches into the installed bridge. The event and error lists are filled by callbacks that have
 * no fixture pointer, which is why they are static, and SetUp clears them at the start of each
 * test.
 */
#include "Tests/Input/InputTestSupport.h"

#include "PlatformDependent/iPhonePlayer/HostInputBridge.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneMouseEmulation.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"

std::vector<InputEvent> InputFixture::s_Events;
std::vector<std::string> InputFixture::s_Errors;

namespace
{
void RecordLog(const std::string& message, const std::string&, LogType type)
{
    // Only errors are kept; every other log type is dropped.
    if (type == LogType_Error)
        InputFixture::s_Errors.push_back(message);
}
}

void InputFixture::SetUp()
{
    InitializeEngineClasses();
    input = CreateObject<InputManager>();
    ASSERT_NE(input, nullptr);
    // Put in the table so that code which looks up the input manager finds this one.
    SetManagerInTable(kInputManager, input);
    SetPlatformScreenSize(320, int(kScreenHeight));
    s_Events.clear();
    s_Errors.clear();
    SetLogCallback(&RecordLog, true);
    ResetMouseEmulationState();
    SetTouchMouseEventQueue([](const InputEvent& e) { s_Events.push_back(e); });
    // The sink is fetched after the bridge is installed, and it must not be null.
    InstallHostInputBridge();
    sink = GetHostInputSink();
    ASSERT_NE(sink, nullptr);
}

void InputFixture::TearDown()
{
    // Unhooks in reverse of SetUp, the bridge first, before the manager is deleted.
    UninstallHostInputBridge();
    SetTouchMouseEventQueue({});
    SetLogCallback(nullptr, false);
    if (input)
        DeleteObject(input);
}

void InputFixture::Touch(HostTouchPhase phase, int id, float x, float y, double time)
{
    HostTouch t;
    t.id = id;
    t.phase = phase;
    t.x = x;
    t.y = y;
    t.timestamp = time;
    sink->OnTouch(t);
}

void InputFixture::Key(const std::string& hostName, bool down)
{
    sink->OnKey(hostName, down);
}

void InputFixture::Frame()
{
    HostInputBridgeProcessInput();
}

void InputFixture::PlayerFrame(float dt)
{
    Frame();
    input->ProcessInput(dt);
    input->InputEndFrame();
}

std::vector<::Touch> InputFixture::FrameTouches() const
{
    std::vector<::Touch> touches;
    ::Touch t;
    // GetTouch returns false past the frame's last touch, which ends the loop.
    for (int i = 0; GetTouch(i, t); ++i)
        touches.push_back(t);
    return touches;
}
