#pragma once
// Full-screen movie playback over the game, in the older and the newer system player's manner. The
// player stays paused from the start of a movie to its end. A cancel view over the movie ends it on a
// touch that comes at least half a second after it appeared.
#include <memory>
#include <string>
#include "Kits/Host/HostMoviePlayer.h"
#include "Runtime/Math/Color.h"

class MoviePlayerContext;

// The transparent touch catcher over the movie.
class CancelMovieView : public HostOverlay
{
public:
    CancelMovieView(MoviePlayerContext* context, double startTime);
    ~CancelMovieView() override;
    void RemoveFromSuperview();
    bool IsInSuperview() const { return m_InSuperview; }

    // touchesEnded: a touch from 0.5 s after the view appeared stops the movie; earlier ones are ignored.
    void TouchesEnded();

    bool OverlayWantsDraw() const override { return false; }
    void OverlayDraw(HostOverlayCanvas&) override {}
    bool OverlayHandleTouch(const HostTouch& touch) override;

    MoviePlayerContext* moviePlayerContext;
    double movieStartTime;

private:
    bool m_InSuperview = true;
};

// The older variant.
class MoviePlayerContext : public HostMoviePlayerDelegate
{
public:
    // initAndPlay:backgroundColor:movieControlMode:scalingMode:cancelOnTouch:
    MoviePlayerContext(const std::string& url, const ColorRGBAf& backgroundColor, int movieControlMode, int scalingMode,
                       bool cancelOnTouch);
    ~MoviePlayerContext() override;  // dealloc

    virtual void InitAndPlay();
    virtual void ActuallyStartTheMovie();
    virtual void Stop();
    virtual void Finish();
    // The process-wide playing flag.
    static bool IsPlaying();

    void MoviePreloadDidFinish(HostMoviePlayer& player, const std::string& error) override;
    void MoviePlaybackDidFinish(HostMoviePlayer& player) override;

    HostMoviePlayer* GetMoviePlayer() const { return moviePlayer.get(); }
    CancelMovieView* GetCancelView() const { return m_CancelView.get(); }

protected:
    // Overlay off, player stopped and let go, game resumed, end time recorded, playing flag cleared.
    void EndPlayback(bool pauseFirst);
    // The player for the URL with the context's background colour, control mode and scaling mode.
    void CreateMoviePlayer();

    std::string m_URL;
    std::unique_ptr<HostMoviePlayer> moviePlayer;
    int movieControlMode;
    ColorRGBAf backgroundColor;
    int scalingMode;
    bool cancelOnTouch;
    std::unique_ptr<CancelMovieView> m_CancelView;
    bool m_StartScheduled = false;
};

// The newer variant: presented at once, finishing on playback end or stop.
class MoviePlayerContext_OS_3_2 : public MoviePlayerContext
{
public:
    using MoviePlayerContext::MoviePlayerContext;
    ~MoviePlayerContext_OS_3_2() override;

    void InitAndPlay() override;
    void ActuallyStartTheMovie() override;
    void Stop() override;
    void Finish() override;
    void MoviePreloadDidFinish(HostMoviePlayer& player, const std::string& error) override {}
    void MoviePlaybackDidFinish(HostMoviePlayer& player) override { Finish(); }
};

// The movie controller's autorotation answer for a platform orientation: with the screen manager on
// automatic rotation, whether the orientation is allowed; otherwise whether it is the requested one.
bool MovieShouldAutorotateToInterfaceOrientation(int platformOrientation);

// Seconds since start-up that the movie code reads (tests give their own clock).
using MovieClock = double (*)();
void SetMovieClock(MovieClock clock);
double MovieTime();
// When the last movie ended (MovieTime seconds), or a large negative value before any.
double GetLastMovieEndTime();
void ResetMovieState();

// Starts a movie with the variant the simulated system version asks for. The context lives until the
// next movie starts.
MoviePlayerContext* PlayFullScreenMovie(const std::string& url, const ColorRGBAf& backgroundColor, int controlMode,
                                        int scalingMode, bool cancelOnTouch);
