#pragma once
// The window and its OpenGL ES context. With a display it is an SDL2 window; without
// one (or when asked) it is a pbuffer on EGL's surfaceless platform, which needs no
// display server at all. One instance per process; main thread only.
#include "Kits/Host/HostGL.h"
#include <string>

struct HostGLContextOptions
{
    bool headless = true;
    bool forceES1 = false;  // skip the OpenGL ES 2.0 attempt
    int width = 320;
    int height = 480;
    std::string title = "player";
};

class HostGLContext
{
public:
    // Tries OpenGL ES 2.0, then 1.1 (only 1.1 when forceES1). Null with a reason on failure.
    static HostGLContext* Create(const HostGLContextOptions& options, std::string* error);
    ~HostGLContext();

    HostGLContext(const HostGLContext&) = delete;
    HostGLContext& operator=(const HostGLContext&) = delete;

    int GetAPILevel() const { return m_APILevel; }  // 1: ES 1.1, 2: ES 2.0
    bool IsHeadless() const { return m_Headless; }
    int GetDrawableWidth() const { return m_Width; }
    int GetDrawableHeight() const { return m_Height; }
    // The window's own size in pixels (the drawable's when headless). A window the person resized
    // shows the drawable scaled into it, centred, with bars where the shapes differ.
    void GetWindowPixelSize(int& width, int& height) const;
    // Where the drawable's picture lies in the window (bottom-left origin, as GL counts): scaled
    // to fit whole, centred. The whole window when the picture is not scaled.
    void GetPictureRect(int& x, int& y, int& width, int& height) const;
    // A point of the window (top-left origin, as the mouse reports it) in drawable pixels.
    void WindowToDrawable(float& x, float& y) const;
    // Set by the shell while the drawable is a picture of its own that it scales into the window.
    void SetPictureScaled(bool scaled) { m_PictureScaled = scaled; }
    bool IsPictureScaled() const { return m_PictureScaled; }
    // Refresh rate of the display the window is on; 60 when unknown or headless.
    double GetRefreshRate() const { return m_RefreshRate; }

    bool MakeCurrent();
    bool IsCurrent() const;
    // Shows the drawable's colour buffer; false when the platform refused.
    bool Present();
    // Gives the drawable a new size in pixels (the view turned between portrait and landscape):
    // headless, a new pbuffer of the same configuration; in a window, the window's size. The
    // context and everything made in it stay. False (size unchanged) when the platform refused.
    bool ResizeDrawable(int width, int height);

    const HostGL::Functions& GL() const { return m_GL; }
    const char* GetExtensions() const;
    // Looks up further GL entry points of this context (the fixed-function table of ES 1.1).
    HostGL::ProcLoader GetProcLoader() const { return m_ProcLoader; }

    // The process's context (the last one created and not yet destroyed), or null.
    static HostGLContext* Shared();

    // Loading the GL driver and making a context are the slowest parts of Create: a start-up can
    // have them done on a worker thread while it does other work, and Create (with the same
    // options) waits for the worker and takes the context over. Only the headless platform is
    // prepared this way (a window system is initialised on the main thread).
    static void PrepareDriver(const HostGLContextOptions& options);

private:
    HostGLContext() = default;
    bool CreateHeadless(const HostGLContextOptions& options, std::string* error);
    bool CreateWindowed(const HostGLContextOptions& options, std::string* error);
    void Destroy();

    bool m_Headless = true;
    int m_APILevel = 0;
    int m_Width = 0;
    int m_Height = 0;
    double m_RefreshRate = 60.0;
    bool m_PictureScaled = false;
    HostGL::Functions m_GL;
    HostGL::ProcLoader m_ProcLoader = nullptr;

    // EGL objects (headless) or SDL objects (windowed), kept opaque to the engine.
    void* m_EGLDisplay = nullptr;
    void* m_EGLSurface = nullptr;
    void* m_EGLContext = nullptr;
    void* m_EGLConfig = nullptr;
    void* m_SDLWindow = nullptr;
    void* m_SDLContext = nullptr;
    // Headless: a pbuffer's swap never waits, so frames made faster than the driver draws them
    // pile up in its queue with every buffer they use. The fence of the frame before lets at most
    // one frame be in flight, as a swap chain of two buffers would.
    void* m_PreviousFrameFence = nullptr;
    bool m_FenceSync = false;
    void ReleaseFrameFence();
};

// True when a display server is reachable through the environment (DISPLAY or WAYLAND_DISPLAY).
bool HostHasDisplay();
