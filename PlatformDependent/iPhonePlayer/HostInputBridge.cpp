#include "PlatformDependent/iPhonePlayer/HostInputBridge.h"
#include "Classes/AppController.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Kits/Host/HostMotionKeys.h"
#include "Kits/Host/HostOverlay.h"
#include "Kits/Host/HostTextInput.h"
#include "Kits/Host/HostTouchScreen.h"
#include "PlatformDependent/iPhonePlayer/HostKeyMapping.h"
#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInput.h"
#include "Runtime/Input/InputManager.h"

namespace
{
HostInputBridge gBridge;
HostInputBridgeCounts gCounts;

// Fingers the host is tracking, by the host's finger id. Each has one PlatformTouch for its whole
// life, because the touch slots know a finger by that object's address.
std::map<int, std::unique_ptr<PlatformTouch>> gFingers;
// Fingers that ended stay allocated for a couple of frames, so no new finger can take the address
// of one a slot still remembers.
struct RetiredFinger
{
    std::unique_ptr<PlatformTouch> touch;
    int commitsLeft;
};
std::vector<RetiredFinger> gRetired;

// Successive quick taps at one place count up, as the platform's tap count does.
const double kMultiTapSeconds = 0.35;
const float kMultiTapDistance = 40.0f;
struct LastTap
{
    bool valid = false;
    double time = 0;
    float x = 0, y = 0;
    int count = 0;
};
LastTap gLastTap;

bool gLeftShift = false;
bool gRightShift = false;

void Retire(std::map<int, std::unique_ptr<PlatformTouch>>::iterator it)
{
    gRetired.push_back({std::move(it->second), 2});
    gFingers.erase(it);
}

int TapCountForNewFinger(const HostTouch& touch)
{
    if (gLastTap.valid && touch.timestamp - gLastTap.time <= kMultiTapSeconds &&
        std::fabs(touch.x - gLastTap.x) <= kMultiTapDistance && std::fabs(touch.y - gLastTap.y) <= kMultiTapDistance)
        return gLastTap.count + 1;
    return 1;
}

// Keys go to the keyboard while it takes typing; the game does not see them.
bool HandleKeyboardKey(const std::string& name)
{
    if (!IsKeyboardActive())
        return false;
    if (name == "Backspace")
        KeyboardDeleteBackward();
    else if (name == "Return" || name == "Keypad Enter")
        KeyboardPressReturn();
    else if (name == "Escape")
        KeyboardPressDone();
    else if (!HostTextInputAvailable())
    {
        // Without a window there is no composed text: the keys themselves type.
        const std::string text = HostKeyNameToText(name, gLeftShift || gRightShift);
        if (!text.empty())
            KeyboardInsertText(text);
    }
    return true;
}
}

void HostInputBridge::OnTouch(const HostTouch& hostTouch)
{
    ++gCounts.touches;
    // Banners, a playing movie and the web view sit over the game: their touches never reach it.
    if (HostOverlaysHandleTouch(hostTouch))
        return;
    auto it = gFingers.find(hostTouch.id);
    PlatformTouch* touch = nullptr;
    if (hostTouch.phase == kHostTouchBegan)
    {
        // A finger that begins again without having ended is a new touch; the old one is no longer
        // listed and its slot is cancelled as stale.
        if (it != gFingers.end())
            Retire(it);
        auto created = std::make_unique<PlatformTouch>();
        created->x = created->previousX = hostTouch.x;
        created->y = created->previousY = hostTouch.y;
        created->tapCount = TapCountForNewFinger(hostTouch);
        touch = created.get();
        it = gFingers.emplace(hostTouch.id, std::move(created)).first;
    }
    else
    {
        // Without its began the finger was never seen; nothing can be said about it.
        if (it == gFingers.end())
            return;
        touch = it->second.get();
        touch->previousX = touch->x;
        touch->previousY = touch->y;
        if (hostTouch.phase != kHostTouchStationary)
        {
            touch->x = hostTouch.x;
            touch->y = hostTouch.y;
        }
    }
    touch->phase = int(hostTouch.phase);
    touch->timestamp = hostTouch.timestamp;

    // Kept between events so that a stream of moves does not allocate.
    static std::vector<const PlatformTouch*> all;
    all.clear();
    for (const auto& finger : gFingers)
        all.push_back(finger.second.get());
    const PlatformTouch* changed[] = {touch};
    UpdateTouches(changed, all);

    if (hostTouch.phase == kHostTouchEnded || hostTouch.phase == kHostTouchCancelled)
    {
        if (hostTouch.phase == kHostTouchEnded)
            gLastTap = {true, hostTouch.timestamp, hostTouch.x, hostTouch.y, touch->tapCount};
        Retire(it);
    }
}

void HostInputBridge::OnDeviceOrientation(int orientation)
{
    // The host keeps the device orientation itself; GetDeviceOrientation reads it from there.
    ++gCounts.orientations;
    ShouldAutorotateToInterfaceOrientation(orientation);
}

void HostInputBridge::OnKey(const std::string& name, bool down)
{
    ++gCounts.keys;
    if (name == "Left Shift")
        gLeftShift = down;
    else if (name == "Right Shift")
        gRightShift = down;
    if (down && HandleKeyboardKey(name))
        return;
    HostMotionKeys::Shared().OnKey(name, down);
    const int code = HostKeyNameToKeyCode(name);
    if (code == 0)
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(code, down);
}

void HostInputBridge::OnText(const std::string& utf8)
{
    KeyboardInsertText(utf8);
}

void InstallHostInputBridge()
{
    InputInit();
    KeyboardInit();
    // A new session: the keyboard's tilt device answers for the sensor until a sample arrives.
    HostAccelerometer::Shared().ForgetSamples();
    InstallInputManagerPlayerInput();
    SetHostInputSink(&gBridge);
    HostTouchScreenStart();
}

void UninstallHostInputBridge()
{
    if (GetHostInputSink() == &gBridge)
        SetHostInputSink(nullptr);
    HostTouchScreenStop();
    UninstallInputManagerPlayerInput();
    InputShutdown();
    gFingers.clear();
    gRetired.clear();
}

void HostInputBridgeProcessInput()
{
    HostMotionKeys::Shared().Pump(HostTimeSinceStartup());
    if (GetPauseState() != 0)
        return;
    CommitTouchFrame();
    for (size_t i = 0; i < gRetired.size();)
    {
        if (--gRetired[i].commitsLeft <= 0)
        {
            gRetired[i] = std::move(gRetired.back());
            gRetired.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

void HostInputBridgeAccelerometerSample(float x, float y, float z, double timestamp)
{
    ++gCounts.accelerometerSamples;
    OnAccelerometerSample(x, y, z, timestamp);
}

HostInputBridgeCounts GetHostInputBridgeCounts()
{
    return gCounts;
}
