#pragma once
// The engine's record of the display: size in pixels, the orientations that may be used, the one
// asked for and the one in effect. One process-wide instance exists from engine start to clean-up.
#include <vector>

struct Resolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

class ScreenManager
{
public:
    // Orientation numbers: 1 portrait, 2 portrait upside down, 3 landscape left, 4 landscape right,
    // 5 automatic rotation within the allowed mask.
    enum
    {
        kPortrait = 1,
        kPortraitUpsideDown = 2,
        kLandscapeLeft = 3,
        kLandscapeRight = 4,
        kAutoRotation = 5,
    };
    // Bits of the allowed-orientation mask.
    enum
    {
        kAllowPortrait = 1,
        kAllowPortraitUpsideDown = 2,
        kAllowLandscapeLeft = 4,
        kAllowLandscapeRight = 8,
    };

    ScreenManager() = default;
    virtual ~ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Once per frame: applies a pending resolution request.
    virtual void Update();
    virtual bool SetResolution(int width, int height, bool fullScreen, int refreshRate) { return false; }
    virtual std::vector<Resolution> GetResolutions() const { return {}; }
    virtual Resolution GetCurrentResolution() const { return {GetWidth(), GetHeight(), 0}; }
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool show) {}
    virtual bool GetLockCursor() const { return false; }
    virtual void SetLockCursor(bool lock) {}
    virtual float GetSleepTimeout() const { return 0.0f; }
    virtual void SetSleepTimeout(float seconds) {}
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual bool IsFullScreen() const { return m_FullScreen; }
    // The orientation in effect, as last applied by the application shell.
    virtual int GetRequestedOrientation() const { return m_RequestedOrientation; }
    virtual void RequestOrientation(int orientation);
    virtual void SetScreenSize(int width, int height);

    // A resolution request the next Update applies.
    void SetRequestedResolution(int width, int height, bool fullScreen, int refreshRate);
    void SetAllowedOrientation(int bits, bool allowed);
    int GetAllowedOrientationMask() const { return m_AllowedOrientations; }
    bool IsOrientationAllowed(int mask) const { return (m_AllowedOrientations & mask) != 0; }
    // What settings and scripts ask for: 1-5, or 0 for nothing. Other values are ignored: later
    // code indexes orientation tables that only hold 1 to 5.
    int GetTargetOrientation() const { return m_TargetOrientation; }
    void SetTargetOrientation(int orientation);
    // Scripts write their wish unchecked; the shell applies only values that name an orientation.
    void SetTargetOrientationFromScript(int orientation) { m_TargetOrientation = orientation; }
    bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    void SetCursorInsideWindow(bool inside);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetAllowCursorLock(bool allow);

    static bool IsValidTargetOrientation(int orientation) { return orientation >= kPortrait && orientation <= kAutoRotation; }

protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedRefreshRate = -1;
    bool m_RequestedFullScreenFlag = false;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_FullScreen = false;
    int m_Width = 0;
    int m_Height = 0;
    int m_AllowedOrientations = 0;
    int m_RequestedOrientation = kPortrait;
    int m_TargetOrientation = 0;
};

// The phone's screen: a turn between portrait and landscape swaps width and height, and every
// applied resolution is remembered in the preferences.
class ScreenManagerIPhone : public ScreenManager
{
public:
    bool SetResolution(int width, int height, bool fullScreen, int refreshRate) override;
    Resolution GetCurrentResolution() const override { return {GetWidth(), GetHeight(), 60}; }
    float GetSleepTimeout() const override;
    void SetSleepTimeout(float seconds) override;
    void RequestOrientation(int orientation) override;
};

// Preference keys every applied resolution writes.
extern const char* const kScreenWidthPrefKey;
extern const char* const kScreenHeightPrefKey;
extern const char* const kScreenFullscreenPrefKey;

ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();
// Engine start: creates the phone's screen manager with the platform's screen size and lets the
// shell read the target orientation from it. Engine clean-up releases it.
void InitScreenManager();
void ReleaseScreenManager();
