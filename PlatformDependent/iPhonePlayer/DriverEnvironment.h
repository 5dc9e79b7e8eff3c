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

// Has the software driver draw on the thread that renders the frame when the player's frames are
// paced (real time, or a fixed clock paced by QUARN_FRAME_TIME): a paced frame is drawn well within
// its budget on one thread, while each helper thread keeps tile and scene memory of its own and a
// frame waits for every one of them to be scheduled. Unpaced runs, which make frames as fast as
// they can, keep the helpers. A thread count the user set is left as it is.
void SetDriverDrawingThreads(bool framesPaced);
