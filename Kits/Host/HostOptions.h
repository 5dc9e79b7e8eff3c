#pragma once
// Command line and environment of the player executable.
//
//   --headless            run on EGL's surfaceless platform even with a display
//                         (also QUARN_HEADLESS=1; the default without DISPLAY/WAYLAND_DISPLAY)
//   --gles1               force the OpenGL ES 1.1 context (also QUARN_FORCE_GLES1=1)
//   --replay FILE         play the events of FILE (also QUARN_REPLAY=FILE)
//   --data DIR            the data folder instead of "Data" beside the executable
//   --size WxH            drawable size in pixels (default: the player settings' default screen size),
//                         turned to the orientation the game allows
//   --list-connections    print every subsystem connection and what is installed in it at start-up
//   --startup-times       print the wall time of each start-up step and of launch to the first frame
//                         (also QUARN_STARTUP_TIMES=1)
//   --fixed-clock         game time moves exactly 1/30 s a frame, frames run unpaced unless
//                         QUARN_FRAME_TIME paces them (also QUARN_FIXED_CLOCK=1)
//   --seed N              the seed of every random state scripts can observe (also QUARN_SEED)
//   --ca-file FILE        trust FILE's certificates besides the system's (also QUARN_CA_FILE)
//   --help                print the usage and exit
#include <cstdint>
#include <string>

struct HostOptions
{
    bool headless = false;
    bool forceES1 = false;
    std::string replayPath;
    std::string dataFolder;
    // The drawable's size when --size gave one (sizeGiven); otherwise the game's player settings
    // decide, and these are only the fallback of a bundle without settings.
    int width = 320;
    int height = 480;
    bool sizeGiven = false;
    bool listConnections = false;
    bool startupTimes = false;
    bool showHelp = false;
    bool fixedClock = false;
    bool hasSeed = false;
    uint32_t seed = 0;
    std::string caFile;
};

// The player's usage text for --help.
const char* HostUsageText();

// Reads the environment first, then the command line (which wins). False with a
// message on an unknown or malformed argument.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error);
// Replaces the process's options (tests set them; main sets them from its arguments).
void SetHostOptions(const HostOptions& options);
const HostOptions& GetHostOptions();
