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

// A window the person can resize: the game is drawn at its own size into a framebuffer of ours and
// that picture is scaled into the window at present, so its layout, touches and screenshots never
// depend on the window's size. Needs a blit (OpenGL ES 3 contexts, which Mesa gives for 2.0); an
// ES 1.1 window draws straight into the window at the drawable's size.
namespace
{
typedef void (*BlitFramebufferProc)(HostGL::Int, HostGL::Int, HostGL::Int, HostGL::Int, HostGL::Int, HostGL::Int,
                                    HostGL::Int, HostGL::Int, HostGL::Bitfield, HostGL::Enum);
typedef void (*GetFloatvProc)(HostGL::Enum, HostGL::Float*);
typedef void (*GetBooleanvProc)(HostGL::Enum, HostGL::Boolean*);

struct ScaledPicture
{
    BlitFramebufferProc blit = nullptr;
    GetFloatvProc getFloatv = nullptr;
    GetBooleanvProc getBooleanv = nullptr;
    uint32_t framebuffer = 0;
    uint32_t color = 0;
    uint32_t depth = 0;
};
ScaledPicture gScaled;

const HostGL::Enum kReadFramebuffer = 0x8CA8;
const HostGL::Enum kDrawFramebuffer = 0x8CA9;
const HostGL::Enum kScissorTest = 0x0C11;
const HostGL::Enum kColorClearValue = 0x0C22;
const HostGL::Enum kColorWritemask = 0x0C23;
const HostGL::Enum kDepthComponent24 = 0x81A6;
const HostGL::Bitfield kColorBufferBit = 0x4000;
const HostGL::Enum kLinear = 0x2601;
const HostGL::Enum kFramebufferComplete = 0x8CD5;
const HostGL::Enum kRenderbufferTarget = 0x8D41;

// The blit is core from OpenGL ES 3.0 on; a driver may hand out its entry point on a 2.0 context too.
bool HasBlit(const HostGL::Functions& gl)
{
    const unsigned char* version = gl.GetString ? gl.GetString(HostGL::kVersion) : nullptr;
    int major = 0;
    return version && std::sscanf(reinterpret_cast<const char*>(version), "OpenGL ES %d", &major) == 1 && major >= 3;
}

bool MakeScaledPicture(const HostGL::Functions& gl, int width, int height)
{
    if (gContext->IsHeadless() || gContext->GetAPILevel() != 2 || !gl.GenFramebuffers || !gl.GenRenderbuffers ||
        !HasBlit(gl))
        return false;
    HostGL::ProcLoader load = gContext->GetProcLoader();
    gScaled.blit = reinterpret_cast<BlitFramebufferProc>(load("glBlitFramebuffer"));
    gScaled.getFloatv = reinterpret_cast<GetFloatvProc>(load("glGetFloatv"));
    gScaled.getBooleanv = reinterpret_cast<GetBooleanvProc>(load("glGetBooleanv"));
    if (!gScaled.blit || !gScaled.getFloatv || !gScaled.getBooleanv)
        return false;
    gl.GenRenderbuffers(1, &gScaled.color);
    gl.BindRenderbuffer(kRenderbufferTarget, gScaled.color);
    gl.RenderbufferStorage(kRenderbufferTarget, HostGL::kRGBA8, width, height);
    gl.GenRenderbuffers(1, &gScaled.depth);
    gl.BindRenderbuffer(kRenderbufferTarget, gScaled.depth);
    gl.RenderbufferStorage(kRenderbufferTarget, kDepthComponent24, width, height);
    gl.GenFramebuffers(1, &gScaled.framebuffer);
    gl.BindFramebuffer(HostGL::kFramebuffer, gScaled.framebuffer);
    gl.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kColorAttachment0, kRenderbufferTarget, gScaled.color);
    gl.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kDepthAttachment, kRenderbufferTarget, gScaled.depth);
    if (gl.CheckFramebufferStatus(HostGL::kFramebuffer) != kFramebufferComplete)
    {
        gl.BindFramebuffer(HostGL::kFramebuffer, 0);
        gl.DeleteFramebuffers(1, &gScaled.framebuffer);
        gl.DeleteRenderbuffers(1, &gScaled.color);
        gl.DeleteRenderbuffers(1, &gScaled.depth);
        gScaled = ScaledPicture();
        return false;
    }
    return true;
}

void FreeScaledPicture()
{
    if (!gContext || gScaled.framebuffer == 0)
        return;
    const HostGL::Functions& gl = gContext->GL();
    gl.BindFramebuffer(HostGL::kFramebuffer, 0);
    gl.DeleteFramebuffers(1, &gScaled.framebuffer);
    gl.DeleteRenderbuffers(1, &gScaled.color);
    gl.DeleteRenderbuffers(1, &gScaled.depth);
    gScaled = ScaledPicture();
    gContext->SetPictureScaled(false);
}

// Into the window: black bars where the shapes differ, the picture scaled whole between them. The
// device's clear colour, colour mask and scissor are put back as they were: it caches them.
void ShowScaledPicture()
{
    const HostGL::Functions& gl = gContext->GL();
    HostGL::Float clearColor[4] = {0, 0, 0, 0};
    HostGL::Boolean mask[4] = {1, 1, 1, 1};
    HostGL::Int scissor = 0;
    gScaled.getFloatv(kColorClearValue, clearColor);
    gScaled.getBooleanv(kColorWritemask, mask);
    gl.GetIntegerv(kScissorTest, &scissor);
    int x = 0, y = 0, width = 0, height = 0;
    gContext->GetPictureRect(x, y, width, height);

    gl.BindFramebuffer(HostGL::kFramebuffer, 0);
    if (scissor)
        gl.Disable(kScissorTest);
    gl.ColorMask(1, 1, 1, 1);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(kColorBufferBit);
    gl.BindFramebuffer(kReadFramebuffer, gScaled.framebuffer);
    gScaled.blit(0, 0, gContext->GetDrawableWidth(), gContext->GetDrawableHeight(), x, y, x + width, y + height,
                 kColorBufferBit, kLinear);
    gl.BindFramebuffer(HostGL::kFramebuffer, gScaled.framebuffer);
    gl.ClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    gl.ColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        gl.Enable(kScissorTest);
}
} // namespace

bool CreateSurfaceBuffers(GlesSurfaceBuffers& surface)
{
    if (!gContext)
        return false;
    // The drawable is the window system's framebuffer, with its depth buffer from the
    // context's configuration, or in a window the scaled picture's framebuffer.
    surface.width = std::round(static_cast<float>(gContext->GetDrawableWidth()));
    surface.height = std::round(static_cast<float>(gContext->GetDrawableHeight()));
    surface.framebuffer = 0;
    if (MakeScaledPicture(gContext->GL(), static_cast<int>(surface.width), static_cast<int>(surface.height)))
    {
        surface.framebuffer = gScaled.framebuffer;
        gContext->SetPictureScaled(true);
    }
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
    FreeScaledPicture();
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
    if (gScaled.framebuffer != 0 && surface.framebuffer == gScaled.framebuffer)
        ShowScaledPicture();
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
