/*
 * Keeps the engine's screen state and applies changes to it. Callers either leave a resolution
 * request that the next Update applies once, or change the orientation, which on the phone re-runs
 * SetResolution so width and height swap to match. Each applied size goes to the renderer's window
 * rect and to the player preferences. InitScreenManager creates the single instance from the
 * platform screen size and ReleaseScreenManager destroys it; GetScreenManager is usable only in
 * between, while GetScreenManagerPtr returns null outside that span.
 */
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"

#include <algorithm>
#include <memory>

#include "Classes/AppController.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"

const char* const kScreenWidthPrefKey = "Screenmanager Resolution Width";
const char* const kScreenHeightPrefKey = "Screenmanager Resolution Height";
const char* const kScreenFullscreenPrefKey = "Screenmanager Is Fullscreen mode";

void ScreenManager::Update()
{
    // -1 in either dimension means no request. Both are reset after applying so a request runs
    // once; the fullscreen flag and refresh rate are simply overwritten by the next request.
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolution(m_RequestedWidth, m_RequestedHeight, m_RequestedFullScreenFlag, m_RequestedRefreshRate);
        m_RequestedWidth = -1;
        m_RequestedHeight = -1;
    }
}

void ScreenManager::RequestOrientation(int orientation)
{
    m_RequestedOrientation = orientation;
}

void ScreenManager::SetScreenSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

void ScreenManager::SetRequestedResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenFlag = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::SetAllowedOrientation(int bits, bool allowed)
{
    // Bits are added or cleared independently: allowing 4|8 gives a mask of 12, then disallowing 4
    // leaves 8.
    if (allowed)
        m_AllowedOrientations |= bits;
    else
        m_AllowedOrientations &= ~bits;
}

void ScreenManager::SetTargetOrientation(int orientation)
{
    // 0 clears the target; a value such as 6 or -1 is dropped and the old target stays.
    if (orientation == 0 || IsValidTargetOrientation(orientation))
        m_TargetOrientation = orientation;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    SetShowCursor(GetShowCursor());
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(false);
}

bool ScreenManagerIPhone::SetResolution(int width, int height, bool, int)
{
    const int orientation = GetRequestedOrientation();
    // With 480x320 passed, portrait stores 320x480 and either landscape stores 480x320. For
    // automatic rotation (5) neither branch runs, so the stored size stays whatever was passed.
    if (orientation == kPortrait || orientation == kPortraitUpsideDown)
    {
        m_Width = std::min(width, height);
        m_Height = std::max(width, height);
    }
    else if (orientation == kLandscapeLeft || orientation == kLandscapeRight)
    {
        m_Width = std::max(width, height);
        m_Height = std::min(width, height);
    }
    GetRendering().SetWindowRect(0.0f, 0.0f, (float)m_Width, (float)m_Height);
    PlayerPrefs::SetInt(kScreenWidthPrefKey, m_Width);
    PlayerPrefs::SetInt(kScreenHeightPrefKey, m_Height);
    // The stored flag is written, not the caller's fullScreen argument, which this override does
    // not read.
    PlayerPrefs::SetInt(kScreenFullscreenPrefKey, m_FullScreen ? 1 : 0);
    return true;
}

float ScreenManagerIPhone::GetSleepTimeout() const
{
    return IsIdleTimerEnabled() ? 15.0f : 0.0f;
}

void ScreenManagerIPhone::SetSleepTimeout(float seconds)
{
    // A timeout of 0 keeps the screen awake.
    SetIdleTimerEnabled(seconds != 0.0f ? 1 : 0);
}

void ScreenManagerIPhone::RequestOrientation(int orientation)
{
    // Values outside 1-5 are not orientations: applying one would index past the orientation
    // tables of the shell.
    if (orientation == GetRequestedOrientation() || !IsValidTargetOrientation(orientation))
        return;
    m_RequestedOrientation = orientation;
    // SetResolution reads the orientation just stored, so passing the current size swaps it:
    // 320x480 in portrait becomes 480x320 on a request for landscape left.
    SetResolution(GetWidth(), GetHeight(), true, 60);
}

namespace
{
std::unique_ptr<ScreenManager> gScreenManager;
}

ScreenManager& GetScreenManager()
{
    return *gScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return gScreenManager.get();
}

void InitScreenManager()
{
    gScreenManager = std::make_unique<ScreenManagerIPhone>();
    int width = 0, height = 0;
    GetPlatformScreenSize(width, height);
    gScreenManager->SetScreenSize(width, height);
}

void ReleaseScreenManager()
{
    gScreenManager.reset();
    ResetShellOrientation();
}
