#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostOverlay.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cmath>
#include <cstdio>

static HostGLContext* gContext = nullptr;
static GlesSurfaceBuffers gSurface;
static bool gSurfaceReady = false;
static bool gPresentationSuppressed = false;
static bool gDiscardSupported = false;
static bool gMultisampleSupported = false;
static float gContentScale = 1.0f;
static uint32_t gDeviceDefaultFramebuffer = 0;
static int gRequestedWidth = 0;
static int gRequestedHeight = 0;

uint32_t GetDeviceDefaultFramebuffer()
{
    return gDeviceDefaultFramebuffer;
}

void SetDeviceDefaultFramebuffer(uint32_t framebuffer)
{
    gDeviceDefaultFramebuffer = framebuffer;
}

void CheckGLError(const char* file, int line)
{
    if (!gContext)
        return;
    const HostGL::Enum error = gContext->GL().GetError();
    if (error != HostGL::kNoError)
        std::printf("OpenGLES error 0x%04X in %s:%i\n", error, file, line);
}

// Makes the shell's context current for the scope and restores the previous state.
class ShellContextScope
{
public:
    ShellContextScope() : m_Switched(gContext && !gContext->IsCurrent())
    {
        if (m_Switched)
            gContext->MakeCurrent();
    }
    // Only one context exists in this process, so there is nothing else to restore.
    ~ShellContextScope() = default;

private:
    bool m_Switched;
};

static HostGLContextOptions ContextOptions()
{
    const HostOptions& options = GetHostOptions();
    HostGLContextOptions contextOptions;
    contextOptions.headless = options.headless;
    contextOptions.forceES1 = options.forceES1;
    contextOptions.width = gRequestedWidth > 0 ? gRequestedWidth : options.width;
    contextOptions.height = gRequestedHeight > 0 ? gRequestedHeight : options.height;
    return contextOptions;
}

void SetRequestedDrawableSize(int width, int height)
{
    gRequestedWidth = width;
    gRequestedHeight = height;
}

bool ResizeGlesDrawable(int width, int height)
{
    if (!gContext || !gSurfaceReady)
        return false;
    if (gContext->GetDrawableWidth() == width && gContext->GetDrawableHeight() == height)
        return true;
    ShellContextScope scope;
    DestroySurfaceBuffers(gSurface);
    const bool resized = gContext->ResizeDrawable(width, height);
    CreateSurfaceBuffers(gSurface);
    gContext->GL().Viewport(0, 0, static_cast<int>(gSurface.width), static_cast<int>(gSurface.height));
    return resized;
}

void PrepareWindowAndContext()
{
    if (!gContext)
        HostGLContext::PrepareDriver(ContextOptions());
}

bool CreateWindowAndContext(HostGLContext** outWindow, int* outWidth, int* outHeight, int* outAPILevel)
{
    if (!gContext)
    {
        const HostOptions& options = GetHostOptions();
        HostGLContextOptions contextOptions = ContextOptions();
        std::string error;
        gContext = HostGLContext::Create(contextOptions, &error);
        if (!gContext && !options.headless)
        {
            // A display that cannot give us a GL window should not stop the game.
            std::fprintf(stderr, "No GL window (%s); running headless\n", error.c_str());
            contextOptions.headless = true;
            gContext = HostGLContext::Create(contextOptions, &error);
        }
        if (!gContext)
        {
            std::fprintf(stderr, "No OpenGL ES context: %s\n", error.c_str());
            return false;
        }
    }
    if (!gContext->MakeCurrent())
    {
        delete gContext;
        gContext = nullptr;
        return false;
    }
    gSurface = GlesSurfaceBuffers();
    gSurface.colorFormat = HostGL::kRGBA8;
    gSurface.depthFormat = HostGL::kDepthComponent16;
    gSurface.samples = GetMSAASampleCount(0);
    CreateSurfaceBuffers(gSurface);
    gContext->GL().Viewport(0, 0, static_cast<int>(gSurface.width), static_cast<int>(gSurface.height));
    CheckGLError("Classes/AppController", __LINE__);

    if (outWindow)
        *outWindow = gContext;
    *outWidth = static_cast<int>(gSurface.width);
    *outHeight = static_cast<int>(gSurface.height);
    *outAPILevel = gContext->GetAPILevel();
    gSurfaceReady = true;
    return true;
}

void DestroyWindowAndContext()
{
    if (gSurfaceReady)
        DestroySurfaceBuffers(gSurface);
    gSurfaceReady = false;
    delete gContext;
    gContext = nullptr;
}

bool CreateSurfaceBuffers(GlesSurfaceBuffers& surface)
{
    if (!gContext)
        return false;
    // The drawable is the window system's framebuffer, with its depth buffer from the
    // context's configuration; no renderbuffers of our own are needed.
    surface.width = std::round(static_cast<float>(gContext->GetDrawableWidth()));
    surface.height = std::round(static_cast<float>(gContext->GetDrawableHeight()));
    surface.framebuffer = 0;
    // No multisampled surface here: the framebuffer multisample extension is absent from the
    // host's drivers, and the window system's drawable has no sample buffers of our making. A
    // surface that claimed samples would ask for resolves nothing can perform.
    surface.samples = 0;
    SetDeviceDefaultFramebuffer(surface.framebuffer);
    if (gContext->GL().BindFramebuffer)
        gContext->GL().BindFramebuffer(HostGL::kFramebuffer, surface.framebuffer);
    return true;
}

void DestroySurfaceBuffers(GlesSurfaceBuffers& surface)
{
    ShellContextScope scope;
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    surface.framebuffer = surface.colorbuffer = surface.depthbuffer = 0;
    surface.msaaFramebuffer = surface.msaaColorbuffer = surface.msaaDepthbuffer = 0;
}

void PresentSurface(GlesSurfaceBuffers& surface)
{
    if (gPresentationSuppressed || !gContext)
        return;
    ShellContextScope scope;
    const HostGL::Functions& gl = gContext->GL();
    // Overlays (banners, a movie, the web view) go over the finished frame, before any screenshot.
    HostDrawOverlays(*gContext, surface.framebuffer);

    if (IsScreenshotRequested())
    {
        int bound = 0;
        if (gl.BindFramebuffer)
        {
            gl.GetIntegerv(HostGL::kFramebufferBinding, &bound);
            gl.BindFramebuffer(HostGL::kFramebuffer, surface.framebuffer);
        }
        CaptureScreenshotIfRequested();
        if (gl.BindFramebuffer)
            gl.BindFramebuffer(HostGL::kFramebuffer, static_cast<uint32_t>(bound));
    }
    if (gDiscardSupported && gl.DiscardFramebufferEXT && surface.framebuffer != 0)
    {
        const HostGL::Enum attachments[] = {HostGL::kDepthAttachment, HostGL::kStencilAttachment};
        gl.DiscardFramebufferEXT(HostGL::kFramebuffer, 2, attachments);
    }
    if (!gContext->Present())
        std::printf("failed to present renderbuffer (%s:%i)\n", "Classes/AppController", 371);
    CheckGLError("Classes/iPhone_GlesSupport", __LINE__);
}

void PresentFrame()
{
    if (gSurfaceReady)
        PresentSurface(gSurface);
}

GlesSurfaceBuffers& GetGlesSurface()
{
    return gSurface;
}

bool IsGlesSurfaceReady()
{
    return gSurfaceReady;
}

void QueryGLExtensions()
{
    if (!gContext)
        return;
    const char* extensions = gContext->GetExtensions();
    gDiscardSupported = HostGL::ExtensionListContains(extensions, "GL_EXT_discard_framebuffer");
    gMultisampleSupported = HostGL::ExtensionListContains(extensions, "GL_APPLE_framebuffer_multisample");
}

bool IsDiscardFramebufferSupported()
{
    return gDiscardSupported;
}

bool IsMultisampleSupported()
{
    return gMultisampleSupported;
}

int GetMSAASampleCount(int defaultCount)
{
    // Answers the caller's default unchanged: without the framebuffer multisample extension
    // (absent on the host's drivers) no sample count can be honoured, and the surface is made
    // without samples whatever this returns.
    return defaultCount;
}

float GetContentScale()
{
    return gContentScale;
}

// The multisample extension is absent here and the surface never has samples, so this always
// answers false; it stays so the render-texture code keeps one path for every device.
bool GlesNeedsMSAAResolve(uint32_t framebuffer)
{
    return gSurface.samples >= 2 && gMultisampleSupported && framebuffer != gSurface.framebuffer &&
           framebuffer != gSurface.msaaFramebuffer;
}

bool GlesResolveMSAAIntoTarget(uint32_t targetFramebuffer, uint32_t, uint32_t, uint32_t, uint32_t)
{
    // Resolving needs the framebuffer multisample extension, which the host's drivers do not
    // offer: the surface is never multisampled, so there is never anything to resolve and this
    // reports that no resolve took place.
    (void)targetFramebuffer;
    return false;
}

void SetPresentationSuppressed(bool suppressed)
{
    gPresentationSuppressed = suppressed;
}
