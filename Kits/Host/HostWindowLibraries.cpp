// The windowing and font libraries, loaded the first time the kit calls into them. Linked to the
// player they and the sixty-odd libraries they bring (display servers, sound servers, font shaping)
// would be mapped and relocated at every launch, though a headless run never opens a window and
// only a text page needs a font. The kit calls the entries below by their library names; each one
// forwards to the library's own.
//
// A library that cannot be loaded makes its entries answer as the library does when it fails
// (an error code, a null object, no event), with SDL_GetError giving the reason, so the callers'
// own error paths report it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace
{
// library, result, name, parameters, arguments, result when the library is missing.
#define QUARN_WINDOW_ENTRIES(X)                                                                                        \
    X(sdl, int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)                                                        \
    X(sdl, void, SDL_QuitSubSystem, (Uint32 flags), (flags), )                                                         \
    X(sdl, SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)                     \
    X(sdl, void, SDL_AddEventWatch, (SDL_EventFilter filter, void* data), (filter, data), )                           \
    X(sdl, void, SDL_DelEventWatch, (SDL_EventFilter filter, void* data), (filter, data), )                           \
    X(sdl, int, SDL_PollEvent, (SDL_Event * event), (event), 0)                                                        \
    X(sdl, SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),               \
      (title, x, y, w, h, flags), nullptr)                                                                              \
    X(sdl, void, SDL_DestroyWindow, (SDL_Window * window), (window), )                                                 \
    X(sdl, void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h), )                            \
    X(sdl, SDL_Window*, SDL_GetWindowFromID, (Uint32 id), (id), nullptr)                                               \
    X(sdl, int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window), -1)                                        \
    X(sdl, int, SDL_GetCurrentDisplayMode, (int display, SDL_DisplayMode* mode), (display, mode), -1)                 \
    X(sdl, void, SDL_EnableScreenSaver, (void), (), )                                                                  \
    X(sdl, void, SDL_DisableScreenSaver, (void), (), )                                                                 \
    X(sdl, const char*, SDL_GetKeyName, (SDL_Keycode key), (key), "")                                                  \
    X(sdl, void, SDL_StartTextInput, (void), (), )                                                                     \
    X(sdl, void, SDL_StopTextInput, (void), (), )                                                                      \
    X(sdl, int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value), -1)                                  \
    X(sdl, SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window), nullptr)                              \
    X(sdl, void, SDL_GL_DeleteContext, (SDL_GLContext context), (context), )                                           \
    X(sdl, int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context), -1)              \
    X(sdl, SDL_GLContext, SDL_GL_GetCurrentContext, (void), (), nullptr)                                               \
    X(sdl, SDL_Window*, SDL_GL_GetCurrentWindow, (void), (), nullptr)                                                  \
    X(sdl, void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h), )                     \
    X(sdl, void*, SDL_GL_GetProcAddress, (const char* name), (name), nullptr)                                          \
    X(sdl, int, SDL_GL_SetSwapInterval, (int interval), (interval), -1)                                                \
    X(sdl, void, SDL_GL_SwapWindow, (SDL_Window * window), (window), )                                                 \
    X(sdl, SDL_Surface*, SDL_ConvertSurfaceFormat, (SDL_Surface * surface, Uint32 format, Uint32 flags),              \
      (surface, format, flags), nullptr)                                                                                \
    X(sdl, int, SDL_LockSurface, (SDL_Surface * surface), (surface), -1)                                               \
    X(sdl, void, SDL_UnlockSurface, (SDL_Surface * surface), (surface), )                                              \
    X(sdl, void, SDL_FreeSurface, (SDL_Surface * surface), (surface), )                                                \
    X(ttf, int, TTF_Init, (void), (), -1)                                                                              \
    X(ttf, TTF_Font*, TTF_OpenFont, (const char* file, int size), (file, size), nullptr)                               \
    X(ttf, int, TTF_FontLineSkip, (const TTF_Font* font), (font), 0)                                                   \
    X(ttf, int, TTF_SizeUTF8, (TTF_Font * font, const char* text, int* w, int* h), (font, text, w, h), -1)            \
    X(ttf, SDL_Surface*, TTF_RenderUTF8_Blended, (TTF_Font * font, const char* text, SDL_Color color),               \
      (font, text, color), nullptr)

struct WindowLibraries
{
    std::string failure;
    decltype(&::SDL_GetError) SDL_GetError = nullptr;
    decltype(&::SDL_WasInit) SDL_WasInit = nullptr;
    decltype(&::TTF_WasInit) TTF_WasInit = nullptr;
#define QUARN_WINDOW_MEMBER(library, result, name, parameters, arguments, missing) decltype(&::name) name = nullptr;
    QUARN_WINDOW_ENTRIES(QUARN_WINDOW_MEMBER)
#undef QUARN_WINDOW_MEMBER
};

std::atomic<bool> gLoaded{false};

// Loaded once per process; the libraries stay loaded. The sonames are the ones of the 2.0 series,
// whose interface the headers describe.
const WindowLibraries& Libraries()
{
    static WindowLibraries table;
    static std::once_flag once;
    std::call_once(once, [] {
        void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        void* ttf = sdl ? dlopen("libSDL2_ttf-2.0.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (sdl == nullptr || ttf == nullptr)
        {
            table.failure = std::string("the window library is not available: ") + dlerror();
            return;
        }
        WindowLibraries loaded;
        loaded.SDL_GetError = reinterpret_cast<decltype(loaded.SDL_GetError)>(dlsym(sdl, "SDL_GetError"));
        loaded.SDL_WasInit = reinterpret_cast<decltype(loaded.SDL_WasInit)>(dlsym(sdl, "SDL_WasInit"));
        loaded.TTF_WasInit = reinterpret_cast<decltype(loaded.TTF_WasInit)>(dlsym(ttf, "TTF_WasInit"));
#define QUARN_WINDOW_LOAD(library, result, name, parameters, arguments, missing)                                       \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(library, #name));                                      \
    if (loaded.name == nullptr)                                                                                         \
    {                                                                                                                   \
        table.failure = "the window library is not available: " #name " is missing";                                   \
        return;                                                                                                         \
    }
        QUARN_WINDOW_ENTRIES(QUARN_WINDOW_LOAD)
#undef QUARN_WINDOW_LOAD
        table = loaded;
        gLoaded.store(true, std::memory_order_release);
    });
    return table;
}

// The table when the libraries are already loaded, else null: a question about their state
// (initialised? last error?) has its answer without loading them.
const WindowLibraries* LoadedLibraries()
{
    return gLoaded.load(std::memory_order_acquire) ? &Libraries() : nullptr;
}
} // namespace

extern "C" {
#define QUARN_WINDOW_FORWARD(library, result, name, parameters, arguments, missing)                                    \
    result SDLCALL name parameters                                                                                      \
    {                                                                                                                   \
        const WindowLibraries& libraries = Libraries();                                                                 \
        if (libraries.name == nullptr)                                                                                  \
            return missing;                                                                                             \
        return libraries.name arguments;                                                                                \
    }
QUARN_WINDOW_ENTRIES(QUARN_WINDOW_FORWARD)
#undef QUARN_WINDOW_FORWARD

Uint32 SDLCALL SDL_WasInit(Uint32 flags)
{
    const WindowLibraries* libraries = LoadedLibraries();
    return libraries && libraries->SDL_WasInit ? libraries->SDL_WasInit(flags) : 0;
}

int SDLCALL TTF_WasInit(void)
{
    const WindowLibraries* libraries = LoadedLibraries();
    return libraries && libraries->TTF_WasInit ? libraries->TTF_WasInit() : 0;
}

// The callers read the reason of a failed call here, the load's own included.
const char* SDLCALL SDL_GetError(void)
{
    const WindowLibraries& libraries = Libraries();
    return libraries.SDL_GetError ? libraries.SDL_GetError() : libraries.failure.c_str();
}
}
