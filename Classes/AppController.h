#pragma once
// The application delegate: starts the player once launching has finished, drives one
// frame per second display refresh (or per 1/30 s from a pacing thread), follows the
// application's life cycle and reports each step as a "-> ..." console line.
#include "Kits/Host/HostApplication.h"
#include "Kits/Host/HostInput.h"
#include "Runtime/Input/TimeManager.h"
#include <string>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

class AppController : public HostApplicationDelegate, public HostAccelerometerDelegate
{
public:
    AppController();
    ~AppController() override;

    void ApplicationDidFinishLaunching(HostApplication& application) override;
    void ApplicationWillResignActive(HostApplication& application) override;
    void ApplicationDidBecomeActive(HostApplication& application) override;
    void ApplicationDidEnterBackground(HostApplication& application) override;
    void ApplicationWillEnterForeground(HostApplication& application) override;
    void ApplicationDidReceiveMemoryWarning(HostApplication& application) override;
    void ApplicationWillTerminate(HostApplication& application) override;
    void ApplicationWantsScreenshot(HostApplication& application, const std::string& path) override;
    bool ApplicationHasScreenshotWaiting(HostApplication& application) override;
    void AccelerometerDidAccelerate(double x, double y, double z, double timestamp) override;

    void StartQuarn(HostApplication& application);
    void RegisterAccelerometer();
    void StartSoundRecording();
    void RepaintDisplayLink();
    void Repaint();
    // Stops and joins the pacing thread (after the run loop has ended).
    void StopRendering();

    bool IsPausedByResign() const { return m_PausedByResign; }
    bool HasAccelerometerData() const { return m_AccelerometerData; }
    bool UsesDisplayLink() const { return m_DisplayLink != nullptr; }

private:
    void StartRendering(HostApplication* application);

    HostApplication* m_Application = nullptr;
    std::unique_ptr<HostDisplayLink> m_DisplayLink;
    std::thread m_PacingThread;
    std::atomic<bool> m_StopPacing{false};
    bool m_PausedByResign = false;
    bool m_AccelerometerData = false;
    int m_AccelerometerWatchdog = 0;
    // Frames that ran the player loop and frames skipped while paused; printed at exit
    // when QUARN_FRAME_STATS is set, so runs can be checked from outside.
    int m_FramesRun = 0;
    int m_FramesPaused = 0;
    double m_FirstFrameTime = -1;
    // QUARN_HEAP_STATS: frames between lines of the script heap's allocation count (0: none).
    int m_HeapStatsInterval = 0;
    // Under --fixed-clock: game time, the replay and the frame stats follow this clock.
    bool m_UsesFrameClock = false;
    mutable FixedFrameClock m_FrameClock;
    // The wall clock, or the frame clock when the player runs on one.
    double ClockNow() const;
};

// QUARN_FRAME_TIME under a fixed clock: the wall-clock pacing of frames, 0 (unpaced) when unset.
double FixedClockPacing();

// The pacing thread's period when no window sets the pace.
double HeadlessFrameTime();
// One line of what the process holds: live engine objects, script coroutine records, releases
// waiting for the main thread, resident memory. Printed at exit with the frame stats.
void PrintNativeRecordCounts(FILE* out);

// Writes a shell console line ("-> ..."): plain output with a newline, not the log.
void ShellPrintLine(const char* line);

// Orientation helpers of the root view. Values outside 1-4 are not orientations.
int InterfaceToScreenOrientation(int platformOrientation, int* outMask);
bool IsValidScreenOrientation(int orientation);
// Rotation of the root view in radians for orientations 1-4; false for anything else.
bool OrientationRotation(int orientation, float* outRadians);
// Bounds of the root view (width, height) for orientations 1-4; false for anything else.
bool OrientationBounds(int orientation, float screenWidth, float screenHeight, float* outWidth, float* outHeight);

// The drawable's size for a requested width x height when the game asks for `targetOrientation`
// (1-4 fixed, 5 automatic rotation within `allowedMask`, anything else: no wish): a shape the game's
// orientation does not allow is turned, as a phone turns its view, so the picture always fills the
// drawable. A square or an allowed shape is kept.
void OrientDrawableSize(int width, int height, int targetOrientation, int allowedMask, int* outWidth,
                        int* outHeight);
// The orientation a game under automatic rotation starts in: the current one when allowed, else the
// first allowed one (portrait, upside down, landscape left, landscape right); 0 for an empty mask.
int InitialAutorotationOrientation(int currentOrientation, int allowedMask);

// The device reports a new orientation (platform value): while the screen manager asks for
// automatic rotation, an allowed one becomes the orientation the shell turns to. Answers whether a
// system would rotate the view itself, which never happens here.
bool ShouldAutorotateToInterfaceOrientation(int platformOrientation);
// Back to portrait with no autorotation wish (a new session).
void ResetShellOrientation();
int GetCurrentShellOrientation();
bool CheckOrientationChange(int* outOrientation);
void ApplyOrientationChange();
// The same before the first frame: the view and the surface turn, no frame is drawn.
void ApplyInitialOrientation();
