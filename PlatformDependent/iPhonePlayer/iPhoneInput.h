#pragma once
// Touches, the accelerometer and the device orientation. Touch events are collected into 16 slots
// between frames; once per frame CommitTouchFrame turns them into the frame's touches. Main thread only.
#include <cstdint>
#include <span>
#include <string>

// The script-visible touch, 32 bytes, copied to scripts as one block.
struct Touch
{
    int32_t fingerId;
    float positionX, positionY;
    float deltaPositionX, deltaPositionY;
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
};
static_assert(sizeof(Touch) == 32, "scripts read Touch as a 32-byte block");

enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4,
};

// One finger as the platform reports it in an event. The object's address is its identity, so the
// platform keeps it alive (and at one address) from began to ended/cancelled and a little beyond.
// Locations are in view pixels with the origin at the TOP-left.
struct PlatformTouch
{
    float x = 0, y = 0;
    float previousX = 0, previousY = 0;
    double timestamp = 0;
    int tapCount = 1;
    int phase = kTouchBegan;
};

enum
{
    kMaxTouchSlots = 16,
};

struct TouchSlot
{
    Touch touch;
    const PlatformTouch* handle;
    uint32_t frame;
    float timestamp;
    int32_t deferredPhase;
};

void InputInit();
void InputShutdown();
void ResetTouches();
// touches: those whose phase changed in this event; allTouches: every touch the event knows.
void UpdateTouches(std::span<const PlatformTouch* const> touches, std::span<const PlatformTouch* const> allTouches);
// Commits the touches collected since the last call as this frame's, then runs the mouse emulation.
void CommitTouchFrame();
int GetActiveTouchCount();
bool GetTouch(int index, Touch& out);
int GetLiveTouchCount();
// What the script call answers: false with "Index out of bounds." for an index outside the frame's
// touches, false with "Internal error." when the touch cannot be read.
bool GetTouchForScript(int index, Touch& out, std::string& error);

void OnAccelerometerSample(float x, float y, float z, double timestamp);
void GetAcceleration(float& x, float& y, float& z);
void ResetAcceleration();

// 0 unknown, 1 portrait, 2 upside down, 3 landscape left, 4 landscape right, 5 face up, 6 face down.
int GetDeviceOrientation();
void StopOrientationNotifications();
bool AreOrientationNotificationsRunning();

void InputOnResume();
void InputOnLevelLoad();

// For tests and diagnostics: the raw slot table and the touch frame counter.
const TouchSlot& GetTouchSlot(int index);
uint32_t GetTouchFrameCounter();
// Screen height in pixels that flips touch y (the screen manager's, else the platform's screen).
float GetTouchScreenHeight();
