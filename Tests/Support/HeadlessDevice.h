#pragma once
// A headless EGL surface of the given size with the graphics device of either kind on it: the
// ES 2.0 device, or the fixed-function ES 1.1 device on a forced ES 1.1 context.
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostOptions.h"

namespace TestSupport
{
inline bool StartHeadlessDevice(bool forceES1, int width, int height)
{
    HostOptions options;
    options.headless = true;
    options.forceES1 = forceES1;
    options.width = width;
    options.height = height;
    SetHostOptions(options);
    return InitializeGfxDevice();
}

inline void StopHeadlessDevice()
{
    DestroyGfxDevice();
    DestroyWindowAndContext();
}
} // namespace TestSupport
