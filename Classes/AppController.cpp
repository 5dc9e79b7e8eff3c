#include "Classes/AppController.h"
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostOverlay.h"
#include "PlatformDependent/iPhonePlayer/HostInputBridge.h"
#include "PlatformDependent/iPhonePlayer/LocationService.h"
#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/StartupTimes.h"
#include "Runtime/Audio/SoundRecording.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedHeapStats.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void ShellPrintLine(const char* line)
{
    std::puts(line);
    // Lines must reach a pipe in order with everything else the process prints.
    std::fflush(stdout);
}

AppController::AppController() = default;

AppController::~AppController()
{
    StopRendering();
    if (HostAccelerometer::Shared().GetDelegate() == this)
        HostAccelerometer::Shared().SetDelegate(nullptr);
}

void AppController::ApplicationDidFinishLaunching(HostApplication& application)
{
    ShellPrintLine("-> applicationDidFinishLaunching()");
    m_HeapStatsInterval = ManagedHeapStatsInterval();
    StartQuarn(application);
}

void AppController::StartQuarn(HostApplication& application)
{
    m_Application = &application;
    ReportStartupMilestone("player start");
    StartSoundRecording();
    PlayerInitApplication(GetBundlePath().c_str());
    if (GetHostOptions().fixedClock)
    {
        // From the first frame on: the level just loaded, and its time starts at this clock's 0.
        m_UsesFrameClock = true;
        if (TimeManager* time = GetTimeManagerPtr())
        {
            time->SetTimeSource(&m_FrameClock);
            time->ResetTime();
        }
        application.SetFrameClock([this] { return m_FrameClock.Now(); }, FixedClockPacing());
    }
    {
        StartupStep step("shell set-up");
        QueryGLExtensions();
        StartLocationService();
    }
    {
        // The view starts turned to the orientation the settings ask for, so the first frame (and the
        // first script that reads the screen) already sees it.
        StartupStep step("initial orientation");
        ApplyInitialOrientation();
    }

    // A window follows its display's refresh; without one a thread paces the frames.
    // Under a frame clock the application's loop paces the frames, window or not.
    HostGLContext* context = HostGLContext::Shared();
    if ((context && !context->IsHeadless()) || m_UsesFrameClock)
    {
        m_DisplayLink = std::make_unique<HostDisplayLink>([this] { RepaintDisplayLink(); },
                                                          context ? context->GetRefreshRate() : 60.0);
        m_DisplayLink->SetFrameInterval(2);
        application.SetDisplayLink(m_DisplayLink.get());
    }
    RegisterAccelerometer();
    if (!m_DisplayLink)
    {
        m_StopPacing = false;
        m_PacingThread = std::thread([this, &application] { StartRendering(&application); });
    }
    Repaint();
    Repaint();
}

void AppController::StartSoundRecording()
{
    const char* path = std::getenv("QUARN_SOUND_RECORDING");
    if (!path || !*path)
        return;
    // The recording follows game time, which only the fixed clock makes exact.
    if (!GetHostOptions().fixedClock)
    {
        ShellPrintLine("QUARN_SOUND_RECORDING needs --fixed-clock: no sound recorded, the normal output is used");
        return;
    }
    if (!StartPlayerSoundRecording(path))
    {
        std::fprintf(stdout, "QUARN_SOUND_RECORDING: cannot write %s: no sound recorded, the normal output is used\n", path);
        std::fflush(stdout);
    }
}

void AppController::RegisterAccelerometer()
{
    HostAccelerometer& accelerometer = HostAccelerometer::Shared();
    accelerometer.SetDelegate(nullptr);
    accelerometer.SetUpdateInterval(0.016666666666666666);
    accelerometer.SetDelegate(this);
}

void AppController::AccelerometerDidAccelerate(double x, double y, double z, double timestamp)
{
    HostInputBridgeAccelerometerSample(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                                       timestamp);
    m_AccelerometerData = true;
}

void AppController::RepaintDisplayLink()
{
    m_DisplayLink->SetPaused(true);
    // Deliver every pending event (touches included) before the frame reads input.
    // Under a frame clock nothing arrives by waiting: what is due is already pending.
    const double wait = m_UsesFrameClock ? 0.0 : 0.001;
    if (m_Application)
        while (!m_Application->IsStopping() && m_Application->RunOnce(wait))
        {
        }
    m_DisplayLink->SetPaused(false);
    if (m_Application && m_Application->IsStopping())
        return;
    Repaint();
}

double AppController::ClockNow() const
{
    return m_UsesFrameClock ? m_FrameClock.Now() : HostTimeSinceStartup();
}

double FixedClockPacing()
{
    const char* text = std::getenv("QUARN_FRAME_TIME");
    return text && *text ? HeadlessFrameTime() : 0.0;
}

double HeadlessFrameTime()
{
    // 30 frames a second, as a device paces them; QUARN_FRAME_TIME (seconds, 0.001 to 1) lets
    // long unattended runs go as fast as the frames can be made.
    const char* text = std::getenv("QUARN_FRAME_TIME");
    if (text == nullptr || *text == '\0')
        return 1.0 / 30.0;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(seconds >= 0.001 && seconds <= 1.0))
        return 1.0 / 30.0;
    return seconds;
}

void PrintNativeRecordCounts(FILE* out)
{
    // Resident pages from the kernel's own count, so the figure includes every allocator's heap.
    long residentKB = -1;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        long sizePages = 0, residentPages = 0;
        if (std::fscanf(statm, "%ld %ld", &sizePages, &residentPages) == 2)
            residentKB = residentPages * (sysconf(_SC_PAGESIZE) / 1024);
        std::fclose(statm);
    }
    // The high-water mark too: memory that grows with frames and is given back later shows only there.
    long peakKB = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld kB", &peakKB) == 1)
                break;
        std::fclose(status);
    }
    std::fprintf(out, "native records: %zu objects, %d coroutines, %zu releases pending, %ld kB resident, %ld kB peak\n",
                 GetInstanceIDMapSize(), Coroutine::GetLiveCount(), GetPendingScriptFinalizerReleases(), residentKB,
                 peakKB);
    std::fflush(out);
}

void AppController::StartRendering(HostApplication* application)
{
    using Clock = std::chrono::steady_clock;
    const double kFrame = HeadlessFrameTime();
    while (!m_StopPacing)
    {
        const auto t0 = Clock::now();
        if (!application->PerformOnMainThreadAndWait([this] { Repaint(); }))
            break;
        double remaining = kFrame - std::chrono::duration<double>(Clock::now() - t0).count();
        if (remaining < -0.001)
            remaining = 0.001;
        if (remaining > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
    }
}

void AppController::StopRendering()
{
    m_StopPacing = true;
    if (m_PacingThread.joinable())
        m_PacingThread.join();
}

void AppController::Repaint()
{
    if (m_FirstFrameTime < 0)
        m_FirstFrameTime = ClockNow();
    const bool running = GetPauseState() == 0;
    if (running)
        ++m_FramesRun;
    else
        ++m_FramesPaused;
    HostUpdateOverlays(ClockNow());
    HostInputBridgeProcessInput();
    const int64_t framesBefore = m_FrameClock.GetFrames();
    if (m_FramesRun + m_FramesPaused == 1)
    {
        {
            StartupStep step("first frame");
            PlayerRunFrame();
        }
        ReportStartupMilestone("first frame");
    }
    else
        PlayerRunFrame();
    if (running)
        MarkFrameDrawn();
    if (running && m_HeapStatsInterval > 0 && m_FramesRun % m_HeapStatsInterval == 0)
        PrintManagedHeapStats(stderr, m_FramesRun);
    // A frame that did not run the loop still takes its slot of the replay's clock.
    if (m_UsesFrameClock && m_FrameClock.GetFrames() == framesBefore)
        m_FrameClock.AdvanceFrame();
    // Every frame, paused or not, is its slot of game time in the recording: what it started is mixed
    // now, from the start of its share.
    if (m_UsesFrameClock)
        RecordPlayerSoundFrame(1.0 / m_FrameClock.FrameRate());
    // A paused player shows no frames of its own; a full-screen overlay still has to be drawn.
    if (GetPauseState() != 0 && HostOverlaysNeedFramesWhilePaused())
        PresentFrame();
    ApplyOrientationChange();

    if (m_AccelerometerData && HostAccelerometer::Shared().GetDelegate())
        return;
    if (m_AccelerometerWatchdog <= 0)
    {
        ShellPrintLine("-> force accelerometer registration");
        RegisterAccelerometer();
        m_AccelerometerWatchdog = 90;
    }
    --m_AccelerometerWatchdog;
}

void AppController::ApplicationWillResignActive(HostApplication&)
{
    ShellPrintLine("-> applicationDidResignActive()");
    PlayerSetPaused(true);
    m_PausedByResign = true;
}

void AppController::ApplicationDidBecomeActive(HostApplication&)
{
    ShellPrintLine("-> applicationDidBecomeActive()");
    if (m_PausedByResign)
        PlayerSetPaused(false);
    m_PausedByResign = false;
}

void AppController::ApplicationDidEnterBackground(HostApplication&)
{
    ShellPrintLine("-> applicationDidEnterBackground()");
}

void AppController::ApplicationWillEnterForeground(HostApplication&)
{
    ShellPrintLine("-> applicationWillEnterForeground()");
}

void AppController::ApplicationDidReceiveMemoryWarning(HostApplication&)
{
    ShellPrintLine("WARNING -> applicationDidReceiveMemoryWarning()");
}

void AppController::ApplicationWillTerminate(HostApplication&)
{
    ShellPrintLine("-> applicationWillTerminate()");
    m_StopPacing = true;
    // A frame drawn for a replay's picture but not yet presented is presented now.
    if (IsFrameScreenshotDue())
        PresentFrame();
    const char* stats = std::getenv("QUARN_FRAME_STATS");
    if (stats && *stats && std::strcmp(stats, "0") != 0)
    {
        // Under a frame clock the seconds are game seconds, so no wall-clock figure is printed.
        std::fprintf(stderr, "frame stats: %d run, %d paused, %.3f s\n", m_FramesRun, m_FramesPaused,
                     m_FirstFrameTime < 0 ? 0.0 : ClockNow() - m_FirstFrameTime);
        PrintNativeRecordCounts(stderr);
    }
    PlayerShutdown();
    FinishPlayerSoundRecording();
}

void AppController::ApplicationWantsScreenshot(HostApplication&, const std::string& path)
{
    RequestFrameScreenshot(path);
}

bool AppController::ApplicationHasScreenshotWaiting(HostApplication&)
{
    return IsFrameScreenshotPending();
}

// ---- Orientation of the root view.

static int gCurrentOrientation = 1;
static int gAutorotationTarget = 0;

bool IsValidScreenOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 4;
}

int InterfaceToScreenOrientation(int platformOrientation, int* outMask)
{
    int orientation = 1;
    if (platformOrientation == 3 || platformOrientation == 4 || platformOrientation == 2)
        orientation = platformOrientation;
    if (outMask)
        *outMask = 1 << (orientation - 1);
    return orientation;
}

bool OrientationRotation(int orientation, float* outRadians)
{
    static const float kRotation[4] = {0.0f, 3.1415927f, 1.5707964f, -1.5707964f};
    if (!IsValidScreenOrientation(orientation))
        return false;
    *outRadians = kRotation[orientation - 1];
    return true;
}

bool OrientationBounds(int orientation, float screenWidth, float screenHeight, float* outWidth, float* outHeight)
{
    if (!IsValidScreenOrientation(orientation))
        return false;
    const bool landscape = orientation >= 3;
    *outWidth = landscape ? screenHeight : screenWidth;
    *outHeight = landscape ? screenWidth : screenHeight;
    return true;
}

static bool OrientationIsLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

void OrientDrawableSize(int width, int height, int targetOrientation, int allowedMask, int* outWidth, int* outHeight)
{
    bool wantPortrait = false, wantLandscape = false;
    if (IsValidScreenOrientation(targetOrientation))
    {
        wantLandscape = OrientationIsLandscape(targetOrientation);
        wantPortrait = !wantLandscape;
    }
    else if (targetOrientation == ScreenManager::kAutoRotation)
    {
        const bool portraitAllowed = (allowedMask & (ScreenManager::kAllowPortrait | ScreenManager::kAllowPortraitUpsideDown)) != 0;
        const bool landscapeAllowed = (allowedMask & (ScreenManager::kAllowLandscapeLeft | ScreenManager::kAllowLandscapeRight)) != 0;
        // Only a shape no allowed orientation has is turned; with both allowed the size stays as given.
        wantPortrait = portraitAllowed && !landscapeAllowed;
        wantLandscape = landscapeAllowed && !portraitAllowed;
    }
    const bool turn = (wantPortrait && width > height) || (wantLandscape && width < height);
    *outWidth = turn ? height : width;
    *outHeight = turn ? width : height;
}

int InitialAutorotationOrientation(int currentOrientation, int allowedMask)
{
    if (IsValidScreenOrientation(currentOrientation) && (allowedMask & (1 << (currentOrientation - 1))) != 0)
        return currentOrientation;
    for (int orientation = 1; orientation <= 4; ++orientation)
        if (allowedMask & (1 << (orientation - 1)))
            return orientation;
    return 0;
}

int GetCurrentShellOrientation()
{
    return gCurrentOrientation;
}

bool ShouldAutorotateToInterfaceOrientation(int platformOrientation)
{
    int mask = 0;
    const int code = InterfaceToScreenOrientation(platformOrientation, &mask);
    ScreenManager* screen = GetScreenManagerPtr();
    const int target = screen ? screen->GetTargetOrientation() : 0;
    if (target != ScreenManager::kAutoRotation)
        return code == target;
    if (!screen->IsOrientationAllowed(mask))
        return false;
    gAutorotationTarget = code;
    // No system rotates the view here: the shell turns it itself in ApplyOrientationChange.
    return false;
}

void ResetShellOrientation()
{
    gCurrentOrientation = 1;
    gAutorotationTarget = 0;
}

bool CheckOrientationChange(int* outOrientation)
{
    ScreenManager* screen = GetScreenManagerPtr();
    int target = screen ? screen->GetTargetOrientation() : 0;
    if (target == ScreenManager::kAutoRotation)
        target = gAutorotationTarget;
    *outOrientation = target;
    return target != 0 && target != gCurrentOrientation;
}

// Turns the view to the orientation the screen manager asks for. A live view is turned with the
// picture redrawn for the new surface before it is shown; before the first frame there is no
// picture to replace, so no frame runs: those frames would spend the first level's game time
// (under a frame clock every frame is a slot of the replay's clock) before anybody sees it.
static void TurnView(bool redrawTurnedPicture)
{
    int orientation = 0;
    if (!CheckOrientationChange(&orientation))
        return;
    // Only 1-4 name an orientation; any other value has no transform, bounds or
    // status-bar direction, so it is not applied at all.
    if (!IsValidScreenOrientation(orientation))
        return;
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    KeyboardHideForRotation();
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestOrientation(orientation);
    // The drawable takes the new orientation's shape, so the picture fills it whichever way it is held.
    if (IsGlesSurfaceReady())
    {
        GlesSurfaceBuffers& surface = GetGlesSurface();
        const int width = static_cast<int>(surface.width), height = static_cast<int>(surface.height);
        const bool turn = OrientationIsLandscape(orientation) ? width < height : width > height;
        if (turn)
        {
            if (!ResizeGlesDrawable(height, width))
                std::fprintf(stderr, "player: the drawable could not be turned to %dx%d\n", height, width);
            if (redrawTurnedPicture)
            {
                SetPresentationSuppressed(true);
                PlayerRunFrame();
                PlayerRunFrame();
                if (IsGfxDevice())
                    GetGfxDevice().FinishRendering();
                SetPresentationSuppressed(false);
                PresentSurface(surface);
            }
        }
    }
    KeyboardShowAfterRotation();
    gCurrentOrientation = orientation;
}

void ApplyOrientationChange()
{
    TurnView(true);
}

void ApplyInitialOrientation()
{
    // Under automatic rotation the view starts in an allowed orientation even before the device
    // reports one: a landscape-only game is never shown in portrait.
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen && screen->GetTargetOrientation() == ScreenManager::kAutoRotation && gAutorotationTarget == 0)
        gAutorotationTarget = InitialAutorotationOrientation(gCurrentOrientation, screen->GetAllowedOrientationMask());
    TurnView(false);
}
