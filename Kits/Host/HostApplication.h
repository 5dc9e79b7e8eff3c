#pragma once
// The application object: the main thread's run loop, the life-cycle events it
// delivers to its delegate (from the window, from SIGINT/SIGTERM and from a replay),
// work posted from other threads, and the display link that drives frames.
#include "Kits/Host/HostReplay.h"
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HostApplication;

class HostApplicationDelegate
{
public:
    virtual ~HostApplicationDelegate() = default;
    virtual void ApplicationDidFinishLaunching(HostApplication& application) {}
    virtual void ApplicationWillResignActive(HostApplication& application) {}
    virtual void ApplicationDidBecomeActive(HostApplication& application) {}
    virtual void ApplicationDidEnterBackground(HostApplication& application) {}
    virtual void ApplicationWillEnterForeground(HostApplication& application) {}
    virtual void ApplicationDidReceiveMemoryWarning(HostApplication& application) {}
    virtual void ApplicationWillTerminate(HostApplication& application) {}
    // A replay asks for a picture of the next frame drawn, written to `path`.
    virtual void ApplicationWantsScreenshot(HostApplication& application, const std::string& path) {}
    // True while a picture a replay asked for is not yet written: a replay's quit waits for it.
    virtual bool ApplicationHasScreenshotWaiting(HostApplication& application) { return false; }
};

// Calls its target on the main thread every frameInterval display refreshes while it
// is in the run loop and not paused.
class HostDisplayLink
{
public:
    HostDisplayLink(std::function<void()> target, double refreshRate);
    void SetFrameInterval(int interval) { m_FrameInterval = interval < 1 ? 1 : interval; }
    int GetFrameInterval() const { return m_FrameInterval; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }
    double GetPeriod() const { return m_FrameInterval / m_RefreshRate; }

private:
    friend class HostApplication;
    std::function<void()> m_Target;
    double m_RefreshRate;
    int m_FrameInterval = 1;
    bool m_Paused = false;
    double m_NextFire = -1;
};

class HostApplication
{
public:
    HostApplication();
    ~HostApplication();

    // The application running on this process (set while Run is active), or null.
    static HostApplication* Current();

    // Events played after launching finished, in their time order.
    void SetReplay(std::vector<HostReplayEvent> events);
    // Delivers ApplicationDidFinishLaunching, then runs the loop until Stop or Terminate.
    // Returns the exit status. SIGINT and SIGTERM terminate like the platform's quit.
    int Run(HostApplicationDelegate& delegate);

    // Ends the loop with status once the current event has been handled.
    void Stop(int status);
    // The platform's termination: ApplicationWillTerminate, then Stop(0). Runs once.
    void Terminate();
    bool IsStopping() const;

    // Handles at most one pending source (signal, posted work, window event, due replay
    // event), waiting up to maxWait seconds for one. True when one was handled.
    bool RunOnce(double maxWait);

    // From any other thread: runs work on the main thread and waits for it. Returns false
    // (without running it) once the loop has ended.
    bool PerformOnMainThreadAndWait(std::function<void()> work);

    // At most one display link is driven; null removes it.
    void SetDisplayLink(HostDisplayLink* link);

    // Seconds since the loop started (the replay's clock), 0 before; under a frame clock, the
    // frame clock's reading.
    double LoopTime() const;

    // Frames drive time instead of the wall clock (a replay then plays the same game on any
    // machine): `now` reads the frame clock, which the replay and event timestamps follow; the
    // display link fires on every pass of the loop, or every `pacing` seconds of wall time when
    // pacing is above 0. The delegate advances the clock as it runs frames.
    void SetFrameClock(std::function<double()> now, double pacing);
    bool HasFrameClock() const { return static_cast<bool>(m_FrameClock); }

    // Life-cycle delivery shared by the window, the replay and tests.
    void DeliverFocusLost();
    void DeliverFocusGained();
    void DeliverMinimise();
    void DeliverRestore();
    void DeliverMemoryWarning();

private:
    struct PostedWork
    {
        std::function<void()> work;
        bool done = false;
        bool cancelled = false;
    };

    bool HandleSignal();
    bool HandlePosted();
    bool HandleWindowEvent();
    bool HandleReplayEvent();
    void DeliverReplayEvent(const HostReplayEvent& event);
    void FireDisplayLinkIfDue();
    double NextDeadline(double now) const;
    double FrameClockWait() const;
    double EventTimestamp() const;

    HostApplicationDelegate* m_Delegate = nullptr;
    std::vector<HostReplayEvent> m_Replay;
    size_t m_ReplayNext = 0;
    double m_QuitHeldSince = -1;  // wall time a replay's quit started waiting for a picture
    double m_LoopStart = -1;
    HostDisplayLink* m_DisplayLink = nullptr;
    std::function<double()> m_FrameClock;
    double m_FramePacing = 0;
    double m_NextPacedFrame = -1;  // wall time
    bool m_Active = true;
    bool m_Background = false;
    bool m_Terminated = false;
    int m_ExitStatus = 0;
    std::thread::id m_MainThread;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_WorkDone;
    std::deque<std::shared_ptr<PostedWork>> m_Posted;
    bool m_Stopping = false;
};
