#include "PlatformDependent/iPhonePlayer/DriverEnvironment.h"

#include <cstdlib>

void SetDriverShaderCacheFolder(const std::string& cacheFolder)
{
    // The driver reads the newer name first and the older one after it: a folder named under either
    // is the user's choice.
    if (cacheFolder.empty() || std::getenv("MESA_SHADER_CACHE_DIR") || std::getenv("MESA_GLSL_CACHE_DIR"))
        return;
    setenv("MESA_SHADER_CACHE_DIR", cacheFolder.c_str(), 0);
}

void SetDriverDrawingThreads(bool framesPaced)
{
    if (framesPaced)
        setenv("LP_NUM_THREADS", "0", 0);
}
