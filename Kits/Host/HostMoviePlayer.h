#pragma once
// A full-screen movie over the game, picture only: FFmpeg opens a file or URL (network ones with TLS
// certificate verification on) and decodes on its own thread; the main thread shows the frame due at
// the current playback time in the scaling mode, over the background colour, through the host's
// overlay step. Notifications (preload finished, playback finished) reach the delegate on the main
// thread from the overlay update. There are no controls; the control style is kept and ignored.
#include "Kits/Host/HostOverlay.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HostMoviePlayer;
class HostMoviePlayerDelegate
{
public:
    virtual ~HostMoviePlayerDelegate() = default;
    // Empty error: the movie is open and can play.
    virtual void MoviePreloadDidFinish(HostMoviePlayer& player, const std::string& error) {}
    virtual void MoviePlaybackDidFinish(HostMoviePlayer& player) = 0;
};

enum HostMovieScalingMode
{
    kHostMovieScalingNone = 0,
    kHostMovieScalingAspectFit = 1,
    kHostMovieScalingAspectFill = 2,
    kHostMovieScalingFill = 3,
};

class HostMoviePlayer : public HostOverlay
{
public:
    // Starts opening the movie at once (the preload).
    HostMoviePlayer(const std::string& url, HostMoviePlayerDelegate* delegate);
    ~HostMoviePlayer() override;
    HostMoviePlayer(const HostMoviePlayer&) = delete;
    HostMoviePlayer& operator=(const HostMoviePlayer&) = delete;

    void SetBackgroundColor(float r, float g, float b, float a);
    void SetControlStyle(int style) { m_ControlStyle = style; }
    void SetScalingMode(int mode) { m_ScalingMode = mode; }
    int GetScalingMode() const { return m_ScalingMode; }
    void SetDelegate(HostMoviePlayerDelegate* delegate) { m_Delegate = delegate; }

    // Shows the movie and starts the clock (once the preload is done).
    void Play();
    void Pause();
    // Ends playback; the playback-finished notification follows on the next update.
    void Stop();
    bool IsPlaying() const { return m_Playing; }
    bool IsFinished() const { return m_Finished; }
    int FramesShown() const { return m_FramesShown; }

    // The screen rectangle a frame of the given size takes in a canvas of the given size.
    static void FrameRect(int mode, int frameWidth, int frameHeight, float canvasWidth, float canvasHeight, float rect[4]);

    void OverlayUpdate(double now) override;
    bool OverlayWantsDraw() const override { return m_Shown; }
    void OverlayDraw(HostOverlayCanvas& canvas) override;
    // The movie covers the game: touches stop here (a cancel view above it sees them first).
    bool OverlayHandleTouch(const HostTouch&) override { return m_Shown; }
    bool OverlayNeedsFramesWhilePaused() const override { return m_Shown; }

    struct Decoder;

private:
    std::unique_ptr<Decoder> m_Decoder;
    HostMoviePlayerDelegate* m_Delegate;
    float m_Background[4] = {0, 0, 0, 1};
    int m_ControlStyle = 0;
    int m_ScalingMode = kHostMovieScalingAspectFit;
    bool m_PreloadReported = false;
    bool m_PlayRequested = false;
    bool m_Playing = false;
    bool m_Shown = false;
    bool m_Finished = false;
    bool m_FinishPending = false;
    double m_PlayStart = -1;   // overlay time of playback time 0
    double m_LastUpdate = 0;
    double m_LastFramePts = -1;
    int m_FramesShown = 0;
    // The frame on screen.
    uint64_t m_ImageId = 0;
    int m_FrameWidth = 0, m_FrameHeight = 0;
    std::vector<uint8_t> m_FrameRGBA;
};
