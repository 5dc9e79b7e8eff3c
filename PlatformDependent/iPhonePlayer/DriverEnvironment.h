#pragma once
// Settings the GL driver reads from the environment when it loads, chosen by the player for its own
// start and footprint. A setting the user already made is left as it is.
#include <string>

// Points the driver's on-disk shader cache into `cacheFolder` (the player's cache folder; the driver
// keeps its files in a folder of its own there), so a launch after the first loads its compiled
// shaders instead of compiling them again. Nothing is
// changed when the user named a cache folder under either of the driver's names, or when
// `cacheFolder` is empty. Must run before the driver loads and before other threads start: the
// environment is not safe to change while another thread reads it.
void SetDriverShaderCacheFolder(const std::string& cacheFolder);
