/*
 * Plays full-screen movies through the host movie player while the game is held paused.
 * PlayFullScreenMovie creates one context of the older or newer variant and calls InitAndPlay,
 * which sets the shared playing flag and the pause state. The older variant waits for the preload
 * notification before it plays, and it delays its start when the last movie ended recently; the
 * newer variant plays at once. Both end through EndPlayback, which removes the cancel overlay,
 * stops the player, resumes the game and records the end time that the next older-variant start
 * measures from.
 */
#include "PlatformDependent/iPhonePlayer/MoviePlayer.h"
#include "Classes/AppController.h"
#include "Kits/Host/HostInput.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// SetMovieClock restores this default when it is given null, so MovieTime never calls a null
// clock.
MovieClock gClock = HostTimeSinceStartup;
bool gPlaying = false;
// This is far enough in the past that the first movie never waits for the restart gap.
const double kNoMovieYet = -1.0e9;
double gLastEndTime = kNoMovieYet;
std::unique_ptr<MoviePlayerContext> gCurrentMovie;
// The older player needs this long between one movie's end and the next one's start.
const double kMovieRestartGap = 0.75;
// Touches that end sooner than this after the cancel view appeared are ignored.
const double kCancelGrace = 0.5;
}

void SetMovieClock(MovieClock clock)
{
    gClock = clock ? clock : HostTimeSinceStartup;
}

double MovieTime()
{
    return gClock();
}

double GetLastMovieEndTime()
{
    return gLastEndTime;
}

void ResetMovieState()
{
    gCurrentMovie.reset();
    gPlaying = false;
    gLastEndTime = kNoMovieYet;
}

// ---- Cancel view.

CancelMovieView::CancelMovieView(MoviePlayerContext* context, double startTime)
    : moviePlayerContext(context), movieStartTime(startTime)
{
    HostAddOverlay(this);
}

CancelMovieView::~CancelMovieView()
{
    HostRemoveOverlay(this);
}

void CancelMovieView::RemoveFromSuperview()
{
    m_InSuperview = false;
    HostRemoveOverlay(this);
}

void CancelMovieView::TouchesEnded()
{
    // Example: with a view shown at 10.0, a touch ending at 10.3 is ignored and one ending at 10.6
    // stops the movie. Once the view has been removed from its superview, no later touch acts.
    if (!m_InSuperview || MovieTime() - movieStartTime < kCancelGrace)
        return;
    RemoveFromSuperview();
    moviePlayerContext->Stop();  // may end the context (and this view) at once
}

bool CancelMovieView::OverlayHandleTouch(const HostTouch& touch)
{
    if (touch.phase == kHostTouchEnded)
        TouchesEnded();
    // The touch is claimed whatever its phase; only an ending touch can stop the movie.
    return true;
}

// ---- Older variant.

MoviePlayerContext::MoviePlayerContext(const std::string& url, const ColorRGBAf& color, int controlMode, int scaling,
                                       bool cancel)
    : m_URL(url), movieControlMode(controlMode), backgroundColor(color), scalingMode(scaling), cancelOnTouch(cancel)
{
}

MoviePlayerContext::~MoviePlayerContext()
{
    // Playback is ended here only while a player still exists.
    if (moviePlayer)
        MoviePlayerContext::Finish();
}

bool MoviePlayerContext::IsPlaying()
{
    return gPlaying;
}

void MoviePlayerContext::InitAndPlay()
{
    // The flag and the pause state are set before any delay, so the game stays held during the
    // restart gap.
    gPlaying = true;
    PlayerSetPauseState(2);
    // Example: if the last movie ended at 20.0 and this one starts at 20.5, elapsed is 0.5, so the
    // start is put off by 0.75 - 0.5 + 0.1 = 0.35 s.
    const double elapsed = MovieTime() - gLastEndTime;
    if (elapsed < kMovieRestartGap)
    {
        m_StartScheduled = true;
        // The delayed start is keyed on this context, so Finish can cancel it through
        // HostCancelPerformAfterDelay.
        HostPerformAfterDelay(kMovieRestartGap - elapsed + 0.1, [this] {
            m_StartScheduled = false;
            ActuallyStartTheMovie();
        }, this);
    }
    else
        ActuallyStartTheMovie();
}

void MoviePlayerContext::CreateMoviePlayer()
{
    // The player gets this context as its delegate, and the delegate receives the preload and
    // playback notifications.
    moviePlayer = std::make_unique<HostMoviePlayer>(m_URL, this);
    moviePlayer->SetBackgroundColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
    moviePlayer->SetControlStyle(movieControlMode);
    moviePlayer->SetScalingMode(scalingMode);
}

void MoviePlayerContext::ActuallyStartTheMovie()
{
    CreateMoviePlayer();
}

void MoviePlayerContext::MoviePreloadDidFinish(HostMoviePlayer&, const std::string& error)
{
    if (!error.empty())
    {
        LogMessage(error.c_str(), 0, "PlatformDependent/iPhonePlayer/iPhoneVideo", 219, kLogModeError);
        Finish();
        return;
    }
    // The older variant plays only after a successful preload; a preload error ends playback
    // instead.
    moviePlayer->Play();
    if (cancelOnTouch)
        m_CancelView = std::make_unique<CancelMovieView>(this, MovieTime());
}

void MoviePlayerContext::MoviePlaybackDidFinish(HostMoviePlayer&)
{
    Finish();
}

void MoviePlayerContext::Stop()
{
    // The player's finish notification then runs Finish.
    if (moviePlayer)
        moviePlayer->Stop();
}

void MoviePlayerContext::Finish()
{
    // A start that is still waiting out the restart gap is dropped before playback ends.
    HostCancelPerformAfterDelay(this);
    EndPlayback(false);
}

void MoviePlayerContext::EndPlayback(bool pauseFirst)
{
    // When there is no player and nothing is playing there is nothing to end, so a second Finish
    // does nothing.
    if (!moviePlayer && !gPlaying)
        return;
    if (m_CancelView)
        m_CancelView->RemoveFromSuperview();
    if (moviePlayer)
    {
        // The delegate is cleared before the stop, so stopping cannot call back into this context.
        moviePlayer->SetDelegate(nullptr);
        if (pauseFirst)
            moviePlayer->Pause();
        moviePlayer->Stop();
        // Released after the notification that may be running now has returned.
        HostReleaseLater(std::move(moviePlayer));
    }
    // This undoes the pause set in InitAndPlay, then stamps the end time that the next
    // older-variant start measures its gap from.
    PlayerSetPauseState(0);
    gLastEndTime = MovieTime();
    gPlaying = false;
}

// ---- Newer variant.

MoviePlayerContext_OS_3_2::~MoviePlayerContext_OS_3_2()
{
    if (moviePlayer)
        MoviePlayerContext_OS_3_2::Finish();
}

void MoviePlayerContext_OS_3_2::InitAndPlay()
{
    gPlaying = true;
    PlayerSetPauseState(2);
    // Any player and cancel view left from an earlier start are discarded before a new player is
    // made.
    moviePlayer.reset();
    m_CancelView.reset();
    ActuallyStartTheMovie();
}

void MoviePlayerContext_OS_3_2::ActuallyStartTheMovie()
{
    // The control style is set to 1 first and then to the requested mode; there are no controls here.
    CreateMoviePlayer();
    moviePlayer->Play();
    if (cancelOnTouch)
        m_CancelView = std::make_unique<CancelMovieView>(this, MovieTime());
}

void MoviePlayerContext_OS_3_2::Stop()
{
    Finish();
}

void MoviePlayerContext_OS_3_2::Finish()
{
    // Unlike the older variant, this pauses before stopping, and it cancels no delayed start
    // because it never schedules one.
    EndPlayback(true);
}

bool MovieShouldAutorotateToInterfaceOrientation(int platformOrientation)
{
    int mask = 0;
    const int code = InterfaceToScreenOrientation(platformOrientation, &mask);
    ScreenManager* screen = GetScreenManagerPtr();
    // Under automatic rotation the screen manager's allowed mask decides; any other target must
    // equal the orientation's code exactly.
    const int target = screen ? screen->GetTargetOrientation() : 0;
    if (target == ScreenManager::kAutoRotation)
        return screen->IsOrientationAllowed(mask);
    return code == target;
}

MoviePlayerContext* PlayFullScreenMovie(const std::string& url, const ColorRGBAf& backgroundColor, int controlMode,
                                        int scalingMode, bool cancelOnTouch)
{
    // The previous context is destroyed first, which ends its playback if its player still exists,
    // and only then does the new one start.
    gCurrentMovie.reset();
    if (IsOSVersionInRange("3.2", "999"))
        gCurrentMovie = std::make_unique<MoviePlayerContext_OS_3_2>(url, backgroundColor, controlMode, scalingMode,
                                                                    cancelOnTouch);
    else
        gCurrentMovie = std::make_unique<MoviePlayerContext>(url, backgroundColor, controlMode, scalingMode,
                                                             cancelOnTouch);
    gCurrentMovie->InitAndPlay();
    return gCurrentMovie.get();
}
