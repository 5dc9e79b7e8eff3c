/*
 * Turns host touch events into per-frame touches held in a fixed table of slots, and keeps the
 * latest accelerometer sample and an orientation-notification flag. During each interval
 * UpdateTouches stamps the slots it updates with the current frame number. CommitTouchFrame then
 * applies deferred ends, marks untouched live touches stationary, advances the counter and updates
 * mouse emulation. The getters report only slots stamped with the frame just committed, the
 * counter minus one. InputInit must run first so the counter starts at 1 and every slot starts
 * empty.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneInput.h"

#include <algorithm>
#include <cstring>

#include "Kits/Host/HostInput.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneMouseEmulation.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
TouchSlot gSlots[kMaxTouchSlots];
uint32_t gTouchFrame = 0;
float gAcceleration[3] = {0, 0, 0};
bool gOrientationNotifications = false;

// The error names this file as its source; keep the reported location stable.
const char* const kStaleTouchSource = "PlatformDependent/iPhonePlayer/iPhoneInputImpl";
const int kStaleTouchLine = 235;

bool IsEndPhase(int phase)
{
    return phase == kTouchEnded || phase == kTouchCancelled;
}

bool IsFinished(const TouchSlot& slot)
{
    return IsEndPhase(slot.touch.phase) || IsEndPhase(slot.deferredPhase);
}

bool IsLive(const TouchSlot& slot)
{
    return slot.handle != nullptr && !IsEndPhase(slot.touch.phase);
}

void ConvertPoint(float x, float y, float& outX, float& outY)
{
    // The host already reports drawable pixels, so the content scale is folded in; only y flips.
    outX = x;
    outY = GetTouchScreenHeight() - y;
}

// A slot keeps its handle only while its touch is still going. From an older frame it is reused
// unless an end waits in deferredPhase; from this frame it is reused unless it has ended or has an
// end deferred. Otherwise the first empty slot is claimed, and the result is null when none is
// free.
TouchSlot* FindSlot(const PlatformTouch* t, uint32_t frame)
{
    for (TouchSlot& slot : gSlots)
    {
        if (slot.handle != t)
            continue;
        if (slot.frame < frame)
        {
            if (!IsEndPhase(slot.deferredPhase))
                return &slot;
        }
        else if (!IsFinished(slot))
        {
            return &slot;
        }
    }
    for (TouchSlot& slot : gSlots)
    {
        if (slot.handle == nullptr)
        {
            slot.handle = t;
            return &slot;
        }
    }
    return nullptr;
}
}

float GetTouchScreenHeight()
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        return float(screen->GetHeight());
    int width = 0, height = 0;
    GetPlatformScreenSize(width, height);
    return float(height);
}

void InputInit()
{
    gTouchFrame = 1;
    ResetTouches();
    ResetAcceleration();
}

void InputShutdown()
{
    ResetTouches();
    ResetAcceleration();
    StopOrientationNotifications();
}

void ResetTouches()
{
    for (int i = 0; i < kMaxTouchSlots; ++i)
    {
        TouchSlot& slot = gSlots[i];
        // Finger ids equal slot indices and never change; a cancelled phase with no handle keeps
        // the slot from counting as live.
        slot.touch.fingerId = i;
        slot.handle = nullptr;
        slot.frame = 0;
        slot.touch.phase = kTouchCancelled;
        slot.deferredPhase = 0;
    }
}

void UpdateTouches(std::span<const PlatformTouch* const> touches, std::span<const PlatformTouch* const> allTouches)
{
    const uint32_t frame = gTouchFrame;
    for (TouchSlot& slot : gSlots)
        if (slot.frame < frame && (slot.handle == nullptr || IsEndPhase(slot.touch.phase)))
            slot.handle = nullptr;

    for (const PlatformTouch* t : touches)
    {
        if (t == nullptr)
            continue;
        TouchSlot* slot = FindSlot(t, frame);
        if (slot == nullptr)
            continue;  // all 16 slots are taken: this finger is ignored until one frees
        Touch& touch = slot->touch;
        const int phase = t->phase;
        bool reset = false;
        if (phase == kTouchBegan)
        {
            slot->timestamp = float(t->timestamp);
            reset = true;
        }
        else if (slot->frame < frame)
        {
            // The first event for a slot in this interval restarts its deltas, so several events
            // in one interval add up to a single frame's movement.
            reset = true;
        }
        else if (IsEndPhase(phase))
        {
            // A touch that began in this interval must still show began once.
            if (touch.phase == kTouchBegan)
                slot->deferredPhase = phase;
            else
                touch.phase = phase;
        }
        else if (phase == kTouchMoved && touch.phase == kTouchStationary)
        {
            touch.phase = kTouchMoved;
        }
        if (reset)
        {
            touch.deltaPositionX = touch.deltaPositionY = 0.0f;
            touch.deltaTime = 0.0f;
            touch.tapCount = 0;
            touch.phase = phase;
            slot->deferredPhase = 0;
        }

        float x, y, px, py;
        // With a screen height of 480, a point at y 20 that came from y 25 becomes 460 from 455, a
        // delta y of +5.
        ConvertPoint(t->x, t->y, x, y);
        ConvertPoint(t->previousX, t->previousY, px, py);
        touch.positionX = x;
        touch.positionY = y;
        touch.deltaPositionX += x - px;
        touch.deltaPositionY += y - py;
        touch.tapCount = t->tapCount;
        // Adds the time since the slot's stored timestamp, never negative; for a began touch the
        // stamp was just set, so this adds 0.
        touch.deltaTime += float(std::max(0.0, t->timestamp - double(slot->timestamp)));
        slot->frame = frame;
        slot->timestamp = float(t->timestamp);
        if (touch.deltaTime < 0.0f)
            touch.deltaTime = 0.0f;
        if (slot->timestamp < 0.0f)
            slot->timestamp = 0.0f;
    }

    for (TouchSlot& slot : gSlots)
    {
        if (!IsLive(slot) || IsEndPhase(slot.deferredPhase))
            continue;
        // A live slot whose handle the host no longer lists among all touches is cancelled; slots
        // already waiting on a deferred end are skipped.
        const bool listed = std::find(allTouches.begin(), allTouches.end(), slot.handle) != allTouches.end();
        if (!listed)
        {
            slot.touch.phase = kTouchCancelled;
            // Stamped into this interval so that scripts see the cancel in the next frame; a slot
            // left with an older stamp would vanish without ever reporting its end.
            if (slot.frame < frame)
            {
                slot.frame = frame;
                slot.touch.deltaPositionX = slot.touch.deltaPositionY = 0.0f;
            }
            LogMessage("Stale touch detected!", 0, kStaleTouchSource, kStaleTouchLine, kLogModeError);
        }
    }
}

void CommitTouchFrame()
{
    const uint32_t frame = gTouchFrame;
    for (TouchSlot& slot : gSlots)
    {
        // Deferred ends go first: the slot is restamped, so the stationary pass below no longer
        // picks it up.
        if (slot.frame < frame && slot.handle && !IsEndPhase(slot.touch.phase) && IsEndPhase(slot.deferredPhase))
        {
            slot.touch.phase = slot.deferredPhase;
            slot.deferredPhase = 0;
            slot.frame = frame;
            slot.touch.deltaPositionX = slot.touch.deltaPositionY = 0.0f;
        }
    }
    for (TouchSlot& slot : gSlots)
    {
        if (slot.frame < frame && slot.handle && !IsEndPhase(slot.touch.phase))
        {
            // A live touch with no event this interval is reported as stationary, with zero
            // movement.
            slot.touch.phase = kTouchStationary;
            slot.frame = frame;
            slot.touch.deltaPositionX = slot.touch.deltaPositionY = 0.0f;
        }
    }
    // Advancing the counter makes this frame's slots the ones the getters see; mouse emulation
    // runs afterwards so it reads the committed frame.
    gTouchFrame = frame + 1;
    UpdateMouseEmulation();
}

int GetActiveTouchCount()
{
    int count = 0;
    for (const TouchSlot& slot : gSlots)
        if (slot.handle && slot.frame == gTouchFrame - 1)
            ++count;
    return count;
}

bool GetTouch(int index, Touch& out)
{
    if (index < 0)
        return false;
    int seen = 0;
    for (const TouchSlot& slot : gSlots)
    {
        if (!slot.handle || slot.frame != gTouchFrame - 1)
            continue;
        // The index counts only reportable slots in table order, not slot numbers.
        if (seen == index)
        {
            std::memcpy(&out, &slot.touch, sizeof(Touch));
            return true;
        }
        ++seen;
    }
    return false;
}

bool GetTouchForScript(int index, Touch& out, std::string& error)
{
    if (index < 0 || index >= GetActiveTouchCount())
    {
        error = "Index out of bounds.";
        return false;
    }
    if (!GetTouch(index, out))
    {
        error = "Internal error.";
        return false;
    }
    return true;
}

int GetLiveTouchCount()
{
    int count = 0;
    for (const TouchSlot& slot : gSlots)
        if (IsLive(slot))
            ++count;
    return count;
}

void OnAccelerometerSample(float x, float y, float z, double)
{
    gAcceleration[0] = x;
    gAcceleration[1] = y;
    gAcceleration[2] = z;
}

void GetAcceleration(float& x, float& y, float& z)
{
    x = gAcceleration[0];
    y = gAcceleration[1];
    z = gAcceleration[2];
}

void ResetAcceleration()
{
    gAcceleration[0] = gAcceleration[1] = gAcceleration[2] = 0.0f;
}

int GetDeviceOrientation()
{
    if (!gOrientationNotifications)
        gOrientationNotifications = true;
    return HostDeviceOrientation();
}

void StopOrientationNotifications()
{
    gOrientationNotifications = false;
}

bool AreOrientationNotificationsRunning()
{
    return gOrientationNotifications;
}

void InputOnResume() {}

void InputOnLevelLoad() {}

const TouchSlot& GetTouchSlot(int index)
{
    // Out-of-range indices are clamped: -3 reads slot 0, and any index past the end reads the last
    // slot.
    return gSlots[std::clamp(index, 0, kMaxTouchSlots - 1)];
}

uint32_t GetTouchFrameCounter()
{
    // The number of the interval now being collected, one past the frame the getters report.
    return gTouchFrame;
}
