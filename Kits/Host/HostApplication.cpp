/*
 * Runs the main thread's loop and feeds the delegate. Run installs the termination signal handlers
 * and delivers launching, then repeats one pass: RunOnce(0) drains every ready source in a fixed
 * priority (signal, posted work, window event, due replay event), transfers are pumped, the
 * display link fires if due, and the thread sleeps on m_Wake until the next deadline. Under a
 * frame clock, replay times and event timestamps follow that clock instead of the wall clock.
 * m_Mutex guards only the posted queue and m_Stopping, the state other threads touch; the other
 * fields are read and written by the loop itself.
 */
#include "Kits/Host/HostApplication.h"
#include "Kits/Host/HostLocation.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostURLConnection.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <chrono>
#include <csignal>

// Set by Run and cleared when it returns or the object is destroyed.
static HostApplication* gCurrentApplication = nullptr;
// Written only by the signal handler; the loop notices it by polling, since the handler never
// wakes m_Wake.
static volatile std::sig_atomic_t gPendingSignal = 0;

// Polling bound for sources that cannot wake the loop (signals, window events).
static const double kMaxIdleWait = 0.005;
// Wall-clock seconds a replay's quit is held while the delegate still waits to write a picture.
static const double kQuitWaitForPicture = 5.0;

extern "C" void HostTerminationSignalHandler(int signal)
{
    gPendingSignal = signal;
    // A second signal while shutting down ends the process the default way.
    std::signal(signal, SIG_DFL);
}

// A refresh rate of 1 or less falls back to 60, so the period at frame interval 1 is 1/60 s and at
// interval 2 is 1/30 s.
HostDisplayLink::HostDisplayLink(std::function<void()> target, double refreshRate)
    : m_Target(std::move(target)), m_RefreshRate(refreshRate > 1 ? refreshRate : 60.0)
{
}

HostApplication::HostApplication() : m_MainThread(std::this_thread::get_id()) {}

HostApplication::~HostApplication()
{
    if (gCurrentApplication == this)
        gCurrentApplication = nullptr;
}

HostApplication* HostApplication::Current()
{
    return gCurrentApplication;
}

void HostApplication::SetReplay(std::vector<HostReplayEvent> events)
{
    m_Replay = std::move(events);
    m_ReplayNext = 0;
}

// m_LoopStart stays -1 until launching is done, so any reading before then is 0.
double HostApplication::LoopTime() const
{
    if (m_FrameClock)
        return m_FrameClock();
    return m_LoopStart < 0 ? 0.0 : HostTimeSinceStartup() - m_LoopStart;
}

// Negative pacing counts as none; clearing m_NextPacedFrame lets the first paced frame fire at
// once.
void HostApplication::SetFrameClock(std::function<double()> now, double pacing)
{
    m_FrameClock = std::move(now);
    m_FramePacing = pacing > 0 ? pacing : 0;
    m_NextPacedFrame = -1;
}

// Seconds since startup rather than LoopTime, so timestamps are not shifted by the loop's start.
double HostApplication::EventTimestamp() const
{
    return m_FrameClock ? m_FrameClock() : HostTimeSinceStartup();
}

// Example: with pacing on and the next paced frame 0.01 s away, the wait is min(0.005, 0.01) =
// 0.005; an overdue frame gives a negative wait, which skips the sleep.
double HostApplication::FrameClockWait() const
{
    // Without a frame to run, the loop only polls; unpaced frames follow each other at once.
    if (!m_DisplayLink || m_DisplayLink->m_Paused)
        return kMaxIdleWait;
    if (m_FramePacing <= 0 || m_NextPacedFrame < 0)
        return 0;
    return std::min(kMaxIdleWait, m_NextPacedFrame - HostTimeSinceStartup());
}

int HostApplication::Run(HostApplicationDelegate& delegate)
{
    m_Delegate = &delegate;
    m_MainThread = std::this_thread::get_id();
    gCurrentApplication = this;
    // Drops a signal left over from an earlier run.
    gPendingSignal = 0;
    // A closed terminal (SIGHUP) ends the player like a termination request, preferences stored,
    // instead of killing it outright.
    struct sigaction action = {}, oldInt = {}, oldTerm = {}, oldHangUp = {};
    action.sa_handler = HostTerminationSignalHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    sigaction(SIGHUP, &action, &oldHangUp);

    // Launching runs before m_LoopStart is set, so replay times count from the end of launching
    // and no replay event is due during it.
    delegate.ApplicationDidFinishLaunching(*this);
    m_LoopStart = HostTimeSinceStartup();

    while (!IsStopping())
    {
        // Every ready source is handled before the frame, so a frame sees all input that arrived
        // before it.
        while (!IsStopping() && RunOnce(0))
        {
        }
        if (IsStopping())
            break;
        // Transfer callbacks arrive on the main thread, before the frame that may read them.
        HostURLPump();
        FireDisplayLinkIfDue();
        if (IsStopping())
            break;
        const double now = LoopTime();
        // Example without a frame clock: now 1.000, link due 1.012, next replay event 1.003 gives
        // min(1.005, 1.012, 1.003) - 1.000 = 0.003 s.
        const double wait = m_FrameClock ? FrameClockWait() : NextDeadline(now) - now;
        if (wait > 0)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Only posted work or Stop end the sleep early; signals and window events wait for the
            // timeout, which the 5 ms bound keeps short.
            m_Wake.wait_for(lock, std::chrono::duration<double>(wait),
                            [this] { return m_Stopping || !m_Posted.empty(); });
        }
    }

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHangUp, nullptr);
    m_Delegate = nullptr;
    // A later Run needs SetDisplayLink again.
    m_DisplayLink = nullptr;
    gCurrentApplication = nullptr;
    return m_ExitStatus;
}

double HostApplication::NextDeadline(double now) const
{
    double deadline = now + kMaxIdleWait;
    if (m_DisplayLink && !m_DisplayLink->m_Paused && m_DisplayLink->m_NextFire >= 0)
        deadline = std::min(deadline, m_DisplayLink->m_NextFire);
    if (m_ReplayNext < m_Replay.size())
        deadline = std::min(deadline, m_Replay[m_ReplayNext].time);
    return deadline;
}

// The first call decides the status. Queued work is marked cancelled under the lock, so each
// waiter in PerformOnMainThreadAndWait wakes and returns false; work HandlePosted already took
// still runs to completion.
void HostApplication::Stop(int status)
{
    std::deque<std::shared_ptr<PostedWork>> cancelled;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopping)
            return;
        m_Stopping = true;
        m_ExitStatus = status;
        cancelled.swap(m_Posted);
        for (auto& work : cancelled)
            work->cancelled = true;
    }
    m_Wake.notify_all();
    m_WorkDone.notify_all();
}

// Guarded by m_Terminated rather than the mutex, so the delegate hears ApplicationWillTerminate
// once even when Stop was already called.
void HostApplication::Terminate()
{
    if (m_Terminated)
        return;
    m_Terminated = true;
    if (m_Delegate)
        m_Delegate->ApplicationWillTerminate(*this);
    Stop(0);
}

bool HostApplication::IsStopping() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Stopping;
}

// Handles one source per call; the order makes a pending signal win over posted work, and posted
// work over window and replay events.
bool HostApplication::RunOnce(double maxWait)
{
    if (HandleSignal() || HandlePosted() || HandleWindowEvent() || HandleReplayEvent())
        return true;
    if (maxWait <= 0)
        return false;
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Wake.wait_for(lock, std::chrono::duration<double>(maxWait),
                        [this] { return m_Stopping || !m_Posted.empty(); });
    }
    return HandleSignal() || HandlePosted() || HandleWindowEvent() || HandleReplayEvent();
}

bool HostApplication::HandleSignal()
{
    if (gPendingSignal == 0)
        return false;
    gPendingSignal = 0;
    Terminate();
    return true;
}

// The work runs with the lock released, so it may post or stop; done is set under the lock so the
// waiter's predicate reads it consistently.
bool HostApplication::HandlePosted()
{
    std::shared_ptr<PostedWork> work;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Posted.empty())
            return false;
        work = m_Posted.front();
        m_Posted.pop_front();
    }
    work->work();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        work->done = true;
    }
    m_WorkDone.notify_all();
    return true;
}

// On the main thread the work runs inline, since waiting there would block the very loop that must
// run it.
bool HostApplication::PerformOnMainThreadAndWait(std::function<void()> work)
{
    if (std::this_thread::get_id() == m_MainThread)
    {
        work();
        return true;
    }
    auto posted = std::make_shared<PostedWork>();
    posted->work = std::move(work);
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Checking m_Stopping under the same lock as the push means Stop either refuses this work here
    // or cancels it from the queue; it cannot be left waiting forever.
    if (m_Stopping)
        return false;
    m_Posted.push_back(posted);
    m_Wake.notify_all();
    m_WorkDone.wait(lock, [&] { return posted->done || posted->cancelled; });
    return posted->done;
}

// The first frame falls one period after the current loop time.
void HostApplication::SetDisplayLink(HostDisplayLink* link)
{
    m_DisplayLink = link;
    if (link)
        link->m_NextFire = LoopTime() + link->GetPeriod();
}

void HostApplication::FireDisplayLinkIfDue()
{
    HostDisplayLink* link = m_DisplayLink;
    if (!link || link->m_Paused)
        return;
    if (m_FrameClock)
    {
        // Example: pacing 0.02 and first check at wall 10.00 fires and sets the next frame to
        // 10.02; if the next check is at 10.05, 10.04 is already past, so the next becomes 10.07.
        if (m_FramePacing > 0)
        {
            const double wall = HostTimeSinceStartup();
            if (m_NextPacedFrame < 0)
                m_NextPacedFrame = wall;
            if (wall < m_NextPacedFrame)
                return;
            m_NextPacedFrame += m_FramePacing;
            if (m_NextPacedFrame <= wall)
                m_NextPacedFrame = wall + m_FramePacing;
        }
        link->m_Target();
        return;
    }
    const double now = LoopTime();
    if (link->m_NextFire < 0)
        link->m_NextFire = now + link->GetPeriod();
    if (now < link->m_NextFire)
        return;
    // A late frame does not cause a burst of catch-up frames.
    link->m_NextFire += link->GetPeriod();
    if (link->m_NextFire <= now)
        link->m_NextFire = now + link->GetPeriod();
    link->m_Target();
}

// m_Active starts true, so the first focus loss is delivered; a repeated loss is ignored.
void HostApplication::DeliverFocusLost()
{
    if (!m_Active || !m_Delegate)
        return;
    m_Active = false;
    m_Delegate->ApplicationWillResignActive(*this);
}

void HostApplication::DeliverFocusGained()
{
    // Focus is not regained while minimised; DeliverRestore regains it after leaving the
    // background.
    if (m_Active || m_Background || !m_Delegate)
        return;
    m_Active = true;
    m_Delegate->ApplicationDidBecomeActive(*this);
}

void HostApplication::DeliverMinimise()
{
    if (m_Background || !m_Delegate)
        return;
    // Minimising loses focus first, so the delegate always hears resign-active before entering the
    // background.
    DeliverFocusLost();
    m_Background = true;
    m_Delegate->ApplicationDidEnterBackground(*this);
}

void HostApplication::DeliverRestore()
{
    if (!m_Background || !m_Delegate)
        return;
    m_Background = false;
    m_Delegate->ApplicationWillEnterForeground(*this);
    DeliverFocusGained();
}

void HostApplication::DeliverMemoryWarning()
{
    if (m_Delegate)
        m_Delegate->ApplicationDidReceiveMemoryWarning(*this);
}

// Returns true for any polled event, handled or not, so RunOnce(0) keeps draining the window
// queue; false when video was never initialised.
bool HostApplication::HandleWindowEvent()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_Event event;
    if (!SDL_PollEvent(&event))
        return false;
    HostInputSink* sink = GetHostInputSink();
    switch (event.type)
    {
    case SDL_QUIT:
        Terminate();
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_LOST: DeliverFocusLost(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: DeliverFocusGained(); break;
        case SDL_WINDOWEVENT_MINIMIZED: DeliverMinimise(); break;
        case SDL_WINDOWEVENT_RESTORED: DeliverRestore(); break;
        case SDL_WINDOWEVENT_CLOSE: Terminate(); break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Only the left button maps to touches, in drawable coordinates when a shared GL context
        // exists.
        if (sink && event.button.button == SDL_BUTTON_LEFT)
        {
            HostTouch touch;
            touch.phase = event.type == SDL_MOUSEBUTTONDOWN ? kHostTouchBegan : kHostTouchEnded;
            touch.x = static_cast<float>(event.button.x);
            touch.y = static_cast<float>(event.button.y);
            if (HostGLContext* context = HostGLContext::Shared())
                context->WindowToDrawable(touch.x, touch.y);
            touch.timestamp = EventTimestamp();
            sink->OnTouch(touch);
        }
        break;
    case SDL_MOUSEMOTION:
        if (sink && (event.motion.state & SDL_BUTTON_LMASK))
        {
            HostTouch touch;
            touch.phase = kHostTouchMoved;
            touch.x = static_cast<float>(event.motion.x);
            touch.y = static_cast<float>(event.motion.y);
            if (HostGLContext* context = HostGLContext::Shared())
                context->WindowToDrawable(touch.x, touch.y);
            touch.timestamp = EventTimestamp();
            sink->OnTouch(touch);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Auto-repeat presses are dropped, so each key gives one down and one up.
        if (sink && !event.key.repeat)
            sink->OnKey(SDL_GetKeyName(event.key.keysym.sym), event.type == SDL_KEYDOWN);
        break;
    default:
        break;
    }
    return true;
}

bool HostApplication::HandleReplayEvent()
{
    // An event is due once its time is at or before LoopTime; none is due before the loop started.
    if (m_LoopStart < 0 || m_ReplayNext >= m_Replay.size() || m_Replay[m_ReplayNext].time > LoopTime())
        return false;
    // On a slow machine a picture and a quit can fall due before the frame the picture waits for is
    // drawn: the quit waits for that frame (a few seconds at most, in case frames have stopped).
    if (m_Replay[m_ReplayNext].kind == kReplayQuit && m_Delegate &&
        m_Delegate->ApplicationHasScreenshotWaiting(*this))
    {
        const double now = HostTimeSinceStartup();
        if (m_QuitHeldSince < 0)
            m_QuitHeldSince = now;
        // Returning false keeps the quit pending while frames keep running; after 5 s it is
        // delivered even if the picture is still waiting.
        if (now - m_QuitHeldSince < kQuitWaitForPicture)
            return false;
    }
    // The index moves on before delivery, so a delivery that stops the loop does not replay the
    // same event.
    const HostReplayEvent& event = m_Replay[m_ReplayNext++];
    DeliverReplayEvent(event);
    return true;
}

void HostApplication::DeliverReplayEvent(const HostReplayEvent& event)
{
    HostInputSink* sink = GetHostInputSink();
    switch (event.kind)
    {
    case kReplayTouch:
        if (sink)
        {
            HostTouch touch = event.touch;
            // Recorded timestamps are replaced by the current event time, so they agree with the
            // live clock.
            touch.timestamp = EventTimestamp();
            sink->OnTouch(touch);
        }
        break;
    case kReplayAccelerometer:
        HostAccelerometer::Shared().Deliver(event.accel[0], event.accel[1], event.accel[2], EventTimestamp());
        break;
    case kReplayOrientation:
        // The device orientation is set before the sink hears of it, so the sink reads the new
        // value.
        HostSetDeviceOrientation(event.orientation);
        if (sink)
            sink->OnDeviceOrientation(event.orientation);
        break;
    case kReplayKey:
        if (sink)
            sink->OnKey(event.key, event.keyDown);
        break;
    case kReplayFocusLost: DeliverFocusLost(); break;
    case kReplayFocusGained: DeliverFocusGained(); break;
    case kReplayMinimise: DeliverMinimise(); break;
    case kReplayRestore: DeliverRestore(); break;
    case kReplayMemoryWarning: DeliverMemoryWarning(); break;
    case kReplayQuit: Terminate(); break;
    case kReplayLocation:
        HostLocationManager::Shared().DeliverFix(event.location[0], event.location[1], event.location[2],
                                                 event.location[3], event.location[4]);
        break;
    case kReplayLocationFailed:
        HostLocationManager::Shared().DeliverFailure("The location could not be determined.");
        break;
    case kReplayScreenshot:
        if (m_Delegate)
            m_Delegate->ApplicationWantsScreenshot(*this, event.path);
        break;
    }
}
