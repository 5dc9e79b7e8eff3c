#pragma once
// Things the host draws over the game just before a frame is shown (ad banners, a playing movie, the
// web view) and the touches they take. The shell calls the update every frame, paused or not, draws
// the overlays in its present step (before a screenshot is read, so screenshots include them) and asks
// them first about every touch. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

struct HostTouch;
class HostGLContext;

// Draws into the drawable in screen points (= drawable pixels, origin top left) on an OpenGL ES 1.1
// or 2.0 context. Constructing it records every piece of GL state it changes; destroying it puts all
// of it back, so the engine's own state caches stay true.
class HostOverlayCanvas
{
public:
    HostOverlayCanvas(HostGLContext& context, uint32_t framebuffer);
    ~HostOverlayCanvas();
    HostOverlayCanvas(const HostOverlayCanvas&) = delete;
    HostOverlayCanvas& operator=(const HostOverlayCanvas&) = delete;

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

    // Corners in order top-left, top-right, bottom-right, bottom-left (x, y pairs).
    void FillQuad(const float corners[8], const float rgba[4]);
    void FillRect(float x, float y, float width, float height, const float rgba[4]);
    // An RGBA picture (top row first) on the quad. The texture is kept for the image's id: pass a new
    // id whenever the pixels change. Images not drawn for a while are released.
    void DrawImage(uint64_t imageId, int width, int height, const uint8_t* rgba, const float corners[8], float alpha);
    void DrawImageRect(uint64_t imageId, int width, int height, const uint8_t* rgba, float x, float y, float w, float h,
                       float alpha);

    struct State;

private:
    void Draw(const float corners[8], const float rgba[4], uint32_t texture);
    uint32_t TextureFor(uint64_t imageId, int width, int height, const uint8_t* rgba);

    HostGLContext& m_Context;
    int m_Width = 0, m_Height = 0;
    State* m_Saved = nullptr;
};

// The context is going away: everything the canvas made in it is forgotten.
void HostOverlayContextDestroyed(const HostGLContext* context);

// A fresh id for an overlay image (ids are never reused within the process).
uint64_t HostNewOverlayImageId();
// The image will not be drawn again: its texture goes at the end of the next drawing.
void HostReleaseOverlayImage(uint64_t imageId);

class HostOverlay
{
public:
    virtual ~HostOverlay() = default;
    virtual void OverlayUpdate(double now) {}
    // Whether there is anything to draw this frame (no canvas is made when nothing is).
    virtual bool OverlayWantsDraw() const = 0;
    virtual void OverlayDraw(HostOverlayCanvas& canvas) = 0;
    // True when the touch belongs to the overlay.
    virtual bool OverlayHandleTouch(const HostTouch& touch) { return false; }
    // True while the overlay must be redrawn although the player is paused (a full-screen view).
    virtual bool OverlayNeedsFramesWhilePaused() const { return false; }
};

// Runs work on the main thread from the overlay update once `delay` seconds (of the update's clock)
// have passed. The owner names the work for cancelling.
void HostPerformAfterDelay(double delay, std::function<void()> work, const void* owner);
void HostCancelPerformAfterDelay(const void* owner);
// Destroys the overlay at the start of the next update, so one may be let go from inside its own
// notification.
void HostReleaseLater(std::unique_ptr<HostOverlay> overlay);

// Overlays draw in the order they were added; touches are offered to the last added first.
void HostAddOverlay(HostOverlay* overlay);
void HostRemoveOverlay(HostOverlay* overlay);
void HostUpdateOverlays(double now);
// Draws the overlays that want to draw into the framebuffer of the current context.
void HostDrawOverlays(HostGLContext& context, uint32_t framebuffer);
bool HostOverlaysHandleTouch(const HostTouch& touch);
bool HostOverlaysNeedFramesWhilePaused();
