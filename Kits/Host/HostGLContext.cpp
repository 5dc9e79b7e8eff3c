/*
 * Creates and owns one OpenGL ES context, either headless through EGL's surfaceless platform with
 * a pbuffer, or in an SDL window, trying ES 2.0 before 1.1 unless 1.1 is forced. PrepareDriver can
 * make the headless context early on a worker thread; CreateHeadless collects it through gPrepared
 * and remakes it only when the options no longer match. Create records each success as the shared
 * context, and the destructor clears that record when it names the object. With the fence-sync
 * extension, headless Present keeps at most one frame in flight. GetPictureRect and
 * WindowToDrawable letterbox the picture inside the window and map pointer positions back to
 * picture pixels.
 */
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOverlay.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <future>

// Set by each successful Create and returned by Shared; cleared only by the destructor of the
// object it names.
static HostGLContext* gSharedContext = nullptr;

static EGLDisplay SurfacelessDisplay()
{
    // The surfaceless platform needs this extension entry point; without it there is no display
    // and headless creation fails.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                              : EGL_NO_DISPLAY;
}

static std::string EGLErrorText(const char* what)
{
    char buffer[96];
    // eglGetError reports the thread's latest EGL error, so this is called right after the failing
    // EGL call, before another one can replace it.
    std::snprintf(buffer, sizeof buffer, "%s failed (EGL error 0x%04X)", what, (unsigned)eglGetError());
    return buffer;
}

namespace
{
// A headless context and its pbuffer, made but current on no thread.
struct HeadlessContext
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLConfig config = nullptr;
    // 0 means no context was made; forceES1, width and height record the options used, so
    // CreateHeadless can tell whether a prepared context fits.
    int level = 0;
    bool forceES1 = false;
    int width = 0;
    int height = 0;
};

// Initialises the surfaceless display and makes the context and its pbuffer: OpenGL ES 2.0, then 1.1
// (only 1.1 when forceES1). False with a reason when no level could be made.
bool MakeHeadlessContext(const HostGLContextOptions& options, HeadlessContext& out, std::string* error)
{
    // error is written without a null check, so callers must pass a string. Each failed level
    // overwrites it, so after a full failure it holds the 1.1 reason.
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
    {
        *error = "no EGL surfaceless display";
        return false;
    }
    if (!eglInitialize(display, nullptr, nullptr))
    {
        *error = EGLErrorText("eglInitialize");
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        *error = EGLErrorText("eglBindAPI");
        eglTerminate(display);
        return false;
    }
    // forceES1 starts the loop at 1, so only one level is tried.
    for (int level = options.forceES1 ? 1 : 2; level >= 1; --level)
    {
        const EGLint renderable = level == 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES_BIT;
        // A 24-bit depth buffer where one exists: surfaces a hundredth of a unit apart (the table's
        // floor and its printed playfield) fight in 16 bits at the camera's distance. EGL sorts
        // configurations by the smallest depth that satisfies the request, so ask 24 first.
        EGLConfig config = nullptr;
        EGLint count = 0;
        for (const EGLint depthBits : {24, 16})
        {
            const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, renderable,
                                            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                            EGL_DEPTH_SIZE, depthBits, EGL_NONE};
            if (eglChooseConfig(display, configAttribs, &config, 1, &count) && count >= 1)
                break;
            // Reset so a failed call cannot leave a stale count that the test below would read as
            // success.
            count = 0;
        }
        if (count < 1)
        {
            *error = "no EGL configuration for OpenGL ES " + std::string(level == 2 ? "2.0" : "1.1");
            continue;
        }
        const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, level, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        if (context == EGL_NO_CONTEXT)
        {
            *error = EGLErrorText("eglCreateContext");
            continue;
        }
        const EGLint surfaceAttribs[] = {EGL_WIDTH, options.width, EGL_HEIGHT, options.height, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
        if (surface == EGL_NO_SURFACE)
        {
            *error = EGLErrorText("eglCreatePbufferSurface");
            // The context is destroyed before trying the next level, so nothing from a failed
            // level is kept.
            eglDestroyContext(display, context);
            continue;
        }
        // On success the initialised display, context and surface belong to out, which
        // DestroyHeadlessContext or HostGLContext::Destroy later releases.
        out.display = display;
        out.context = context;
        out.surface = surface;
        out.config = config;
        out.level = level;
        out.forceES1 = options.forceES1;
        out.width = options.width;
        out.height = options.height;
        return true;
    }
    // Every level failed: the display initialised above is terminated before returning.
    eglTerminate(display);
    return false;
}

void DestroyHeadlessContext(HeadlessContext& made)
{
    eglDestroySurface(made.display, made.surface);
    eglDestroyContext(made.display, made.context);
    eglTerminate(made.display);
    // Resets level to 0, which tells CreateHeadless to make a fresh context.
    made = HeadlessContext();
}

// The context PrepareDriver started making; level 0 when the worker could not make one. A future of
// std::async, so a process that ends before Create still waits for the worker instead of tearing the
// driver down under it.
std::future<HeadlessContext> gPrepared;
// The driver's fence entry points (an extension: looked up, not linked).
struct HeadlessFenceFunctions
{
    PFNEGLCREATESYNCKHRPROC create = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC wait = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;
    // All three are needed; the table is only used after this returns true.
    bool Load()
    {
        create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
        wait = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
        destroy = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
        return create && wait && destroy;
    }
};

// One table per process; CreateHeadless fills it when the display advertises fence sync.
HeadlessFenceFunctions& HeadlessFenceProcs()
{
    static HeadlessFenceFunctions functions;
    return functions;
}
} // namespace

void HostGLContext::PrepareDriver(const HostGLContextOptions& options)
{
    // A no-op for windowed contexts, and for a second call while the first result is still
    // unclaimed.
    if (!options.headless || gPrepared.valid())
        return;
    // options is captured by value because the worker may outlive the caller's object.
    gPrepared = std::async(std::launch::async, [options] {
        HeadlessContext made;
        std::string ignored;
        // A failure is left for Create to meet again on its own thread and report.
        if (!MakeHeadlessContext(options, made, &ignored))
            made = HeadlessContext();
        else if (eglMakeCurrent(made.display, made.surface, made.surface, made.context))
        {
            // Bound once here, the context allocates its buffers on this thread too; it is then
            // released for the thread that will draw with it.
            eglMakeCurrent(made.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        // Frees the worker's per-thread EGL state, so the context can be made current on the
        // thread that calls Create.
        eglReleaseThread();
        return made;
    });
}

static void* LoadEGLProc(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

static void* LoadSDLProc(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

bool HostHasDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

HostGLContext* HostGLContext::Shared()
{
    return gSharedContext;
}

HostGLContext* HostGLContext::Create(const HostGLContextOptions& options, std::string* error)
{
    std::string reason;
    HostGLContext* context = new HostGLContext();
    // The new object is deleted on failure; error may be null and then receives nothing.
    const bool ok = options.headless ? context->CreateHeadless(options, &reason)
                                     : context->CreateWindowed(options, &reason);
    if (!ok)
    {
        delete context;
        if (error)
            *error = reason;
        return nullptr;
    }
    gSharedContext = context;
    return context;
}

HostGLContext::~HostGLContext()
{
    Destroy();
    // Another context may have been created since; only a pointer to this object is cleared.
    if (gSharedContext == this)
        gSharedContext = nullptr;
}

bool HostGLContext::CreateHeadless(const HostGLContextOptions& options, std::string* error)
{
    m_Headless = true;
    HeadlessContext made;
    if (gPrepared.valid())
    {
        // get() waits for the worker if it is still running and consumes the future, so a prepared
        // context is used only once.
        made = gPrepared.get();
        // Example: prepared with forceES1 false it is an ES 2.0 context; a request forcing 1.1
        // destroys it and makes one anew.
        if (made.level != 0 && made.forceES1 != options.forceES1)
            DestroyHeadlessContext(made);
    }
    if (made.level == 0 && !MakeHeadlessContext(options, made, error))
        return false;
    // The bound API is the calling thread's: the context may have been made on another one.
    eglBindAPI(EGL_OPENGL_ES_API);
    m_EGLDisplay = made.display;
    m_EGLContext = made.context;
    m_EGLSurface = made.surface;
    m_EGLConfig = made.config;
    // The driver may have been prepared before the size was known: only the pbuffer depends on it.
    if ((made.width != options.width || made.height != options.height) &&
        !ResizeDrawable(options.width, options.height))
    {
        *error = EGLErrorText("eglCreatePbufferSurface");
        Destroy();
        return false;
    }
    // Made current on this thread, since the worker released the context before handing it over.
    if (!MakeCurrent())
    {
        *error = EGLErrorText("eglMakeCurrent");
        Destroy();
        return false;
    }
    m_ProcLoader = LoadEGLProc;
    if (!HostGL::LoadFunctions(m_GL, made.level, LoadEGLProc))
    {
        *error = "OpenGL ES entry points missing";
        Destroy();
        return false;
    }
    EGLint w = 0, h = 0;
    // The size is read back from the surface rather than taken from the options.
    eglQuerySurface(m_EGLDisplay, m_EGLSurface, EGL_WIDTH, &w);
    eglQuerySurface(m_EGLDisplay, m_EGLSurface, EGL_HEIGHT, &h);
    m_Width = w;
    m_Height = h;
    m_APILevel = made.level;
    const char* extensions = eglQueryString(m_EGLDisplay, EGL_EXTENSIONS);
    // Needs the extension in the display's list and all three entry points; otherwise Present
    // never creates fences.
    m_FenceSync = extensions && std::strstr(extensions, "EGL_KHR_fence_sync") && HeadlessFenceProcs().Load();
    return true;
}

bool HostGLContext::CreateWindowed(const HostGLContextOptions& options, std::string* error)
{
    m_Headless = false;
    // SIGINT and SIGTERM belong to the application's own termination path.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        *error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    // Attributes are set again on every pass because SDL reads them when the window and context
    // are created.
    for (int level = options.forceES1 ? 1 : 2; level >= 1; --level)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, level);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, level == 1 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // 24 depth bits where the driver has them (see the EGL path), else 16.
        SDL_Window* window = nullptr;
        SDL_GLContext context = nullptr;
        for (const int depthBits : {24, 16})
        {
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
            // A new window per depth, since the attributes in force at its creation apply to it; a
            // window whose context failed is destroyed before the next try.
            window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                      options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
            if (!window)
            {
                *error = std::string("SDL window: ") + SDL_GetError();
                continue;
            }
            context = SDL_GL_CreateContext(window);
            if (context)
                break;
            *error = std::string("SDL GL context: ") + SDL_GetError();
            SDL_DestroyWindow(window);
            window = nullptr;
        }
        // Both depths failed for this level: the next pass tries OpenGL ES 1.1.
        if (!context)
            continue;
        m_SDLWindow = window;
        m_SDLContext = context;
        if (!MakeCurrent())
        {
            *error = std::string("SDL make current: ") + SDL_GetError();
            // Destroy also deletes the window and context and quits the video subsystem
            // initialised above.
            Destroy();
            return false;
        }
        // The frame driver paces frames itself; a blocking swap would halve the rate again.
        SDL_GL_SetSwapInterval(0);
        m_ProcLoader = LoadSDLProc;
        if (!HostGL::LoadFunctions(m_GL, level, LoadSDLProc))
        {
            *error = "OpenGL ES entry points missing";
            Destroy();
            return false;
        }
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        m_Width = w;
        m_Height = h;
        SDL_DisplayMode mode;
        // The refresh rate is stored only when SDL reports a positive one; otherwise m_RefreshRate
        // keeps its earlier value.
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0)
            m_RefreshRate = mode.refresh_rate;
        m_APILevel = level;
        return true;
    }
    // No level worked: the video subsystem initialised above is quit before returning.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

void HostGLContext::ReleaseFrameFence()
{
    // A fence exists only after Present created one, which requires the fence table to be loaded.
    if (m_PreviousFrameFence)
        HeadlessFenceProcs().destroy(m_EGLDisplay, m_PreviousFrameFence);
    m_PreviousFrameFence = nullptr;
}

void HostGLContext::Destroy()
{
    // Called before any teardown, while the GL objects still exist.
    HostOverlayContextDestroyed(this);
    if (m_EGLDisplay)
    {
        // Fences belong to the display, so they go before eglTerminate.
        ReleaseFrameFence();
        EGLDisplay display = m_EGLDisplay;
        // The context is unbound before its surface and the context itself are destroyed.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_EGLSurface)
            eglDestroySurface(display, m_EGLSurface);
        if (m_EGLContext)
            eglDestroyContext(display, m_EGLContext);
        eglTerminate(display);
        // Every handle is nulled, so a second Destroy, as the destructor does after a failed
        // create, does nothing here.
        m_EGLDisplay = m_EGLSurface = m_EGLContext = m_EGLConfig = nullptr;
    }
    if (m_SDLContext)
    {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_SDLContext));
        m_SDLContext = nullptr;
    }
    if (m_SDLWindow)
    {
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_SDLWindow));
        m_SDLWindow = nullptr;
        // Pairs with the SDL_InitSubSystem of the windowed path that made this window.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // 0 marks that no context is held.
    m_APILevel = 0;
}

bool HostGLContext::ResizeDrawable(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (m_Headless)
    {
        if (!m_EGLDisplay || !m_EGLConfig)
            return false;
        const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        // The new surface is made current before the old one is destroyed, so a failure leaves the
        // old surface current and intact.
        EGLSurface surface = eglCreatePbufferSurface(m_EGLDisplay, m_EGLConfig, surfaceAttribs);
        if (surface == EGL_NO_SURFACE)
            return false;
        // The context is this process's only one: it draws into the new surface from now on.
        if (!eglMakeCurrent(m_EGLDisplay, surface, surface, m_EGLContext))
        {
            eglDestroySurface(m_EGLDisplay, surface);
            return false;
        }
        eglDestroySurface(m_EGLDisplay, m_EGLSurface);
        m_EGLSurface = surface;
        EGLint w = 0, h = 0;
        eglQuerySurface(m_EGLDisplay, m_EGLSurface, EGL_WIDTH, &w);
        eglQuerySurface(m_EGLDisplay, m_EGLSurface, EGL_HEIGHT, &h);
        m_Width = w;
        m_Height = h;
        return true;
    }
    if (!m_SDLWindow)
        return false;
    // The window system may apply the new size only with its next events; the drawable is the
    // window's, and its framebuffer follows the window before the next frame is drawn.
    SDL_SetWindowSize(static_cast<SDL_Window*>(m_SDLWindow), width, height);
    // Records the requested size at once; GetWindowPixelSize asks SDL for the drawable's actual
    // size.
    m_Width = width;
    m_Height = height;
    return true;
}

void HostGLContext::GetWindowPixelSize(int& width, int& height) const
{
    width = m_Width;
    height = m_Height;
    if (!m_Headless && m_SDLWindow)
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_SDLWindow), &width, &height);
}

void HostGLContext::GetPictureRect(int& x, int& y, int& width, int& height) const
{
    int windowWidth = 0, windowHeight = 0;
    GetWindowPixelSize(windowWidth, windowHeight);
    x = y = 0;
    width = windowWidth;
    height = windowHeight;
    // Without scaling, or with any size zero, the picture fills the whole window.
    if (!m_PictureScaled || m_Width <= 0 || m_Height <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return;
    // The larger scale that keeps the whole picture inside the window.
    if (static_cast<long long>(windowWidth) * m_Height <= static_cast<long long>(windowHeight) * m_Width)
    {
        width = windowWidth;
        height = static_cast<int>(static_cast<long long>(windowWidth) * m_Height / m_Width);
    }
    else
    {
        height = windowHeight;
        width = static_cast<int>(static_cast<long long>(windowHeight) * m_Width / m_Height);
    }
    x = (windowWidth - width) / 2;
    y = (windowHeight - height) / 2;
}

void HostGLContext::WindowToDrawable(float& x, float& y) const
{
    if (!m_PictureScaled)
        return;
    // Picture pixels scale by m_Width/pw and m_Height/ph, and points outside the rectangle map
    // outside the picture.
    int px = 0, py = 0, pw = 0, ph = 0, windowWidth = 0, windowHeight = 0;
    GetPictureRect(px, py, pw, ph);
    GetWindowPixelSize(windowWidth, windowHeight);
    if (pw <= 0 || ph <= 0)
        return;
    // The rectangle's top in window coordinates, which count from the top.
    const int top = windowHeight - (py + ph);
    x = (x - px) * m_Width / pw;
    // Example with the window above: (960, 540) has top 0 and maps to (400, 300).
    y = (y - top) * m_Height / ph;
}

bool HostGLContext::MakeCurrent()
{
    if (m_Headless)
        return m_EGLDisplay && eglMakeCurrent(m_EGLDisplay, m_EGLSurface, m_EGLSurface, m_EGLContext) == EGL_TRUE;
    return m_SDLWindow && SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_SDLWindow),
                                             static_cast<SDL_GLContext>(m_SDLContext)) == 0;
}

bool HostGLContext::IsCurrent() const
{
    // Compares the calling thread's current context, so the answer can differ between threads.
    if (m_Headless)
        return m_EGLContext && eglGetCurrentContext() == m_EGLContext;
    return m_SDLContext && SDL_GL_GetCurrentContext() == m_SDLContext;
}

bool HostGLContext::Present()
{
    if (m_Headless)
    {
        if (!m_EGLDisplay || eglSwapBuffers(m_EGLDisplay, m_EGLSurface) != EGL_TRUE)
            return false;
        if (m_FenceSync)
        {
            const HeadlessFenceFunctions& fence = HeadlessFenceProcs();
            // The fence for this frame is made first, then the previous frame's fence is waited on
            // without timeout. The CPU thus stays at most one frame ahead of the GPU; if creation
            // fails, the next frame does not wait.
            EGLSyncKHR made = fence.create(m_EGLDisplay, EGL_SYNC_FENCE_KHR, nullptr);
            if (m_PreviousFrameFence)
                fence.wait(m_EGLDisplay, m_PreviousFrameFence, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
            ReleaseFrameFence();
            m_PreviousFrameFence = made == EGL_NO_SYNC_KHR ? nullptr : made;
        }
        return true;
    }
    if (!m_SDLWindow)
        return false;
    // SDL2's swap reports no result, so a window always yields true.
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_SDLWindow));
    return true;
}

const char* HostGLContext::GetExtensions() const
{
    // Returns an empty string instead of null, so callers can search the result directly.
    if (!m_GL.GetString)
        return "";
    const unsigned char* text = m_GL.GetString(HostGL::kExtensions);
    return text ? reinterpret_cast<const char*>(text) : "";
}
