// The windowing and font libraries stay out of a process until a window or a font is needed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdlib>

// The kit's entries, declared here as the kit's callers see them.
extern "C" {
unsigned SDL_WasInit(unsigned flags);
int TTF_WasInit(void);
int TTF_Init(void);
const char* SDL_GetError(void);
}

namespace
{
bool Mapped(const char* soname)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// Run in a fresh process (the death-test child re-runs only this test), so nothing earlier in the
// binary has loaded them. Exit status: 0 all held, else the number of the first check that failed.
[[noreturn]] void CheckLoadsOnlyWhenNeeded()
{
    if (Mapped("libSDL2-2.0.so.0") || Mapped("libSDL2_ttf-2.0.so.0"))
        std::_Exit(1);
    // Whether they were initialised is answered without loading them.
    if (SDL_WasInit(0x20 /* video */) != 0 || TTF_WasInit() != 0)
        std::_Exit(2);
    if (Mapped("libSDL2-2.0.so.0"))
        std::_Exit(3);
    if (TTF_Init() != 0)
        std::_Exit(4);
    if (!Mapped("libSDL2-2.0.so.0") || !Mapped("libSDL2_ttf-2.0.so.0") || TTF_WasInit() == 0)
        std::_Exit(5);
    std::_Exit(0);
}
} // namespace

TEST(WindowLibraries, LoadWhenAFontIsFirstNeededAndNotWhenAskedWhetherInitialised)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckLoadsOnlyWhenNeeded(), testing::ExitedWithCode(0), "");
}
