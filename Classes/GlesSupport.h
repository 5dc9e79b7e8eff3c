#pragma once
// The window's GL surface: creation with the context, presentation of finished frames,
// the screen capture hook, and the multisample helpers the device's render-texture
// code asks about. Main thread only.
#include <cstdint>

class HostGLContext;

struct GlesSurfaceBuffers
{
    uint32_t colorFormat = 0;
    uint32_t depthFormat = 0;
    uint32_t framebuffer = 0;   // the drawable's framebuffer (0: the window system's own)
    uint32_t colorbuffer = 0;
    uint32_t depthbuffer = 0;
    int samples = 0;
    uint32_t msaaFramebuffer = 0;
    uint32_t msaaColorbuffer = 0;
    uint32_t msaaDepthbuffer = 0;
    float width = 0;
    float height = 0;
};

// Creates the window (or headless drawable), the GL context (ES 2.0, else 1.1) and the
// surface. Reports the drawable size in pixels and the API level (1 or 2).
bool CreateWindowAndContext(HostGLContext** outWindow, int* outWidth, int* outHeight, int* outAPILevel);
// Starts loading the GL driver the context will need on a worker thread, so the steps before
// CreateWindowAndContext overlap it (headless only; otherwise nothing).
void PrepareWindowAndContext();
// The drawable size the start-up settled on (the command line's or the player settings', turned to
// the game's orientation); CreateWindowAndContext makes the drawable this size. Until set, the
// options' size is used.
void SetRequestedDrawableSize(int width, int height);
// Turns the drawable to width x height (the view turned between portrait and landscape) and remakes
// the surface for it. False when the platform kept the old size.
bool ResizeGlesDrawable(int width, int height);
// Destroys the surface, the context and the window (application tear-down).
void DestroyWindowAndContext();

bool CreateSurfaceBuffers(GlesSurfaceBuffers& surface);
void DestroySurfaceBuffers(GlesSurfaceBuffers& surface);
void PresentSurface(GlesSurfaceBuffers& surface);
// Presents the global surface; the graphics device's present hook.
void PresentFrame();
GlesSurfaceBuffers& GetGlesSurface();
bool IsGlesSurfaceReady();

void QueryGLExtensions();
bool IsDiscardFramebufferSupported();
bool IsMultisampleSupported();
int GetMSAASampleCount(int defaultCount);
float GetContentScale();

// Multisampling is absent here: the framebuffer multisample extension is missing from the host's
// drivers, so the surface has no samples, no resolve is ever needed and none is performed.
bool GlesNeedsMSAAResolve(uint32_t framebuffer);
bool GlesResolveMSAAIntoTarget(uint32_t targetFramebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer,
                               uint32_t depthTexture, uint32_t depthRenderbuffer);

// While set, presenting does nothing (frames rendered during a surface rebuild).
void SetPresentationSuppressed(bool suppressed);

// The framebuffer the device draws into when it renders to the screen.
uint32_t GetDeviceDefaultFramebuffer();
void SetDeviceDefaultFramebuffer(uint32_t framebuffer);

// Prints "OpenGLES error 0x%04X in %s:%i" when the context reports an error.
void CheckGLError(const char* file, int line);
