#pragma once
// Command line and environment of the player executable.
//
//   --headless            run on EGL's surfaceless platform even with a display
//                         (also QUARN_HEADLESS=1; the default without DISPLAY/WAYLAND_DISPLAY)
//   --gles1               force the OpenGL ES 1.1 context (also QUARN_FORCE_GLES1=1)
//   --replay FILE         play the events of FILE (also QUARN_REPLAY=FILE)
//   --data DIR            the data folder instead of "Data" beside the executable
//   --size WxH            drawable size in pixels (default 320x480)
//   --list-connections    print every subsystem connection and what is installed in it at start-up
//   --help                print the usage and exit
#include <string>

struct HostOptions
{
    bool headless = false;
    bool forceES1 = false;
    std::string replayPath;
    std::string dataFolder;
    int width = 320;
    int height = 480;
    bool listConnections = false;
    bool showHelp = false;
};

// The player's usage text for --help.
const char* HostUsageText();

// Reads the environment first, then the command line (which wins). False with a
// message on an unknown or malformed argument.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error);
// Replaces the process's options (tests set them; main sets them from its arguments).
void SetHostOptions(const HostOptions& options);
const HostOptions& GetHostOptions();
