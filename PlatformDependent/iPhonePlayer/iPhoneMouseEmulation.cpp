#include "PlatformDependent/iPhonePlayer/iPhoneMouseEmulation.h"

#include <algorithm>

#include "PlatformDependent/iPhonePlayer/iPhoneInput.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"

namespace
{
struct MouseEmulationState
{
    int previousLiveCount = 0;
    float lastPosition[2] = {0, 0};
    bool button0Posted = false;
    bool button1Posted = false;
};

MouseEmulationState gState;
TouchMouseEventQueue gQueue;

void Queue(const InputEvent& event)
{
    if (gQueue)
        gQueue(event);
}
}

void SetTouchMouseEventQueue(TouchMouseEventQueue queue)
{
    gQueue = std::move(queue);
}

void ResetMouseEmulationState()
{
    gState = MouseEmulationState();
}

void UpdateMouseEmulation()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const int live = GetLiveTouchCount();
    for (int i = 0; i < 3; ++i)
    {
        if (i < live)
            input->SetKeyState(kKeyMouse0 + i, true);
        else if (i < gState.previousLiveCount)
            input->SetKeyState(kKeyMouse0 + i, false);
    }
    gState.previousLiveCount = live;

    const int count = GetActiveTouchCount();
    float sumX = 0.0f, sumY = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        Touch touch;
        if (GetTouch(i, touch))
        {
            sumX += touch.positionX;
            sumY += touch.positionY;
        }
    }
    if (count > 0)
    {
        const float inverse = 1.0f / float(count);
        const float x = sumX * inverse;
        const float y = sumY * inverse;
        input->SetMousePosition(x, y);
        input->SetMouseDelta(x - gState.lastPosition[0], y - gState.lastPosition[1], 0.0f);
        gState.lastPosition[0] = x;
        gState.lastPosition[1] = y;
    }
    PostTouchMouseEvents();
}

void FillMouseEventFromTouches(InputEvent& event)
{
    event = InputEvent();
    if (InputManager* input = GetInputManagerPtr())
    {
        event.mousePositionX = input->GetMousePositionX();
        event.mousePositionY = GetTouchScreenHeight() - input->GetMousePositionY();
    }
    event.pressure = 1.0f;
    event.clickCount = 1;
    const int live = GetLiveTouchCount();
    for (int i = 0; i < live; ++i)
    {
        Touch touch;
        if (GetTouch(i, touch))
            event.clickCount = std::max(event.clickCount, touch.tapCount);
    }
}

void PostTouchMouseEvents()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const float dx = input->GetMouseDeltaX(), dy = input->GetMouseDeltaY(), dw = input->GetMouseDeltaWheel();
    if (dx * dx + dy * dy + dw * dw > 1e-6f)
    {
        InputEvent event;
        FillMouseEventFromTouches(event);
        event.button = 0;
        event.type = InputEvent::kMouseMove;
        if (input->GetKey(kKeyMouse0))
            event.type = InputEvent::kMouseDrag;
        if (input->GetKey(kKeyMouse1))
        {
            event.type = InputEvent::kMouseDrag;
            event.button |= 1;
        }
        Queue(event);
    }
    struct Button
    {
        int code;
        int number;
        bool* posted;
    };
    const Button buttons[] = {{kKeyMouse0, 0, &gState.button0Posted}, {kKeyMouse1, 1, &gState.button1Posted}};
    for (const Button& b : buttons)
    {
        const bool held = input->GetKey(b.code);
        if (held == *b.posted)
            continue;
        InputEvent event;
        FillMouseEventFromTouches(event);
        event.button = b.number;
        event.type = held ? InputEvent::kMouseDown : InputEvent::kMouseUp;
        Queue(event);
        *b.posted = held;
    }
}
