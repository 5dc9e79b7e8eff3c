/*
 * Builds the player's HostOptions from environment variables and then the command line, and keeps
 * one process-wide copy for the rest of the host to read. ParseHostOptions fills a fresh
 * HostOptions and lets each later setting override what came before. It hands the result to the
 * caller only on success; the caller then installs it with SetHostOptions, after which
 * GetHostOptions returns it. Until that happens, GetHostOptions returns defaults with headless
 * turned on.
 */
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostGLContext.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Defaults seen before SetHostOptions runs, with headless on, so reads made before any parse get
// the headless setting.
static HostOptions gOptions = [] {
    HostOptions options;
    options.headless = true;
    return options;
}();

// A variable counts as on when it is set, non-empty and not exactly "0": "1", "yes" and even "00"
// turn it on, while unset, "" and "0" leave it off.
static bool EnvFlag(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

static bool ParseSize(const char* text, int& width, int& height)
{
    int w = 0, h = 0;
    char tail = 0;
    // The trailing %c makes sscanf return 3 when anything follows the height, so only the exact
    // form passes: "1024x768" gives 2 and is kept, while "1024x768px" gives 3 and "1024" gives 1,
    // and both are rejected. Each side must be 1 to 16384.
    if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    // width and height change only on success, so a failed parse leaves the caller's values
    // untouched.
    width = w;
    height = h;
    return true;
}

// A whole number from 0 to 4294967295, nothing else.
static bool ParseSeed(const char* text, uint32_t& seed)
{
    // The first character must be a digit because strtoull would otherwise skip spaces and accept
    // a sign, turning "-1" into a huge value.
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // errno catches values past unsigned long long, *end rejects trailing text such as "12abc",
    // and the last test rejects 4294967296 and above.
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull)
        return false;
    seed = static_cast<uint32_t>(value);
    return true;
}

bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error)
{
    // Starts from the struct defaults, not from gOptions, so an earlier SetHostOptions does not
    // leak into the result.
    HostOptions options;
    // Headless is forced by the variable or by HostHasDisplay reporting no display; no flag can
    // turn it back off.
    options.headless = EnvFlag("QUARN_HEADLESS") || !HostHasDisplay();
    options.forceES1 = EnvFlag("QUARN_FORCE_GLES1");
    if (const char* replay = std::getenv("QUARN_REPLAY"))
        options.replayPath = replay;
    options.fixedClock = EnvFlag("QUARN_FIXED_CLOCK");
    options.startupTimes = EnvFlag("QUARN_STARTUP_TIMES");
    if (const char* caFile = std::getenv("QUARN_CA_FILE"))
        options.caFile = caFile;
    // An empty QUARN_SEED is treated as unset; any other text must parse, or the whole parse
    // fails.
    if (const char* seed = std::getenv("QUARN_SEED"); seed && *seed)
    {
        if (!ParseSeed(seed, options.seed))
        {
            error = "bad QUARN_SEED '" + std::string(seed) + "' (expected a whole number up to 4294967295)";
            return false;
        }
        options.hasSeed = true;
    }

    // Arguments apply left to right, so "--seed 1 --seed 2" ends with 2, and any option overrides
    // its environment variable.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and advances i past it, so the value is
        // never read as an option; with no next argument it fails, as for a trailing "--data".
        auto value = [&](const char*& out) {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (arg == "--headless")
            options.headless = true;
        else if (arg == "--gles1")
            options.forceES1 = true;
        else if (arg == "--list-connections")
            options.listConnections = true;
        else if (arg == "--startup-times")
            options.startupTimes = true;
        else if (arg == "--fixed-clock")
            options.fixedClock = true;
        else if (arg == "--seed")
        {
            if (!value(v))
                return false;
            if (!ParseSeed(v, options.seed))
            {
                error = "bad seed '" + std::string(v) + "' (expected a whole number up to 4294967295)";
                return false;
            }
            options.hasSeed = true;
        }
        else if (arg == "--ca-file")
        {
            if (!value(v))
                return false;
            options.caFile = v;
        }
        else if (arg == "--help" || arg == "-h")
            options.showHelp = true;
        else if (arg == "--replay")
        {
            if (!value(v))
                return false;
            options.replayPath = v;
        }
        else if (arg == "--data")
        {
            if (!value(v))
                return false;
            options.dataFolder = v;
        }
        else if (arg == "--size")
        {
            if (!value(v))
                return false;
            if (!ParseSize(v, options.width, options.height))
            {
                error = "bad size '" + std::string(v) + "' (expected WIDTHxHEIGHT)";
                return false;
            }
            options.sizeGiven = true;
        }
        else
        {
            // Anything unrecognised fails the whole parse, including a stray value or any
            // single-dash form other than -h.
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }
    // out is written only here, so on any failure the caller's options stay as they were and error
    // holds the reason.
    out = options;
    return true;
}

const char* HostUsageText()
{
    // The text is a string literal, so the returned pointer stays valid for the whole run.
    return "usage: player [--headless] [--gles1] [--replay FILE] [--data DIR] [--size WxH] [--list-connections]\n"
           "              [--startup-times] [--fixed-clock] [--seed N] [--ca-file FILE]\n"
           "\n"
           "Plays the game from the Data folder beside the executable (or DIR). With a display it opens a\n"
           "window; without one, or with --headless, it renders off screen.\n"
           "\n"
           "  --headless           no window, even with a display (also QUARN_HEADLESS=1)\n"
           "  --gles1              OpenGL ES 1.1 instead of 2.0 (also QUARN_FORCE_GLES1=1)\n"
           "  --replay FILE        play the recorded events of FILE (also QUARN_REPLAY=FILE)\n"
           "  --data DIR           the Data folder to play\n"
           "  --size WxH           drawable size in pixels (default: the game's player settings, for the\n"
           "                       shipped game 1024x768 landscape); a size whose shape the game's orientation\n"
           "                       does not allow is turned (320x480 becomes 480x320 for a landscape game)\n"
           "  --list-connections   print every subsystem connection at start-up\n"
           "  --startup-times      print how long each start-up step and launch to the first frame took\n"
           "                       (also QUARN_STARTUP_TIMES=1)\n"
           "  --fixed-clock        game time moves exactly 1/30 s a frame and replays follow it; frames run\n"
           "                       as fast as they can unless QUARN_FRAME_TIME paces them (also QUARN_FIXED_CLOCK=1)\n"
           "  --seed N             seed of the scripts' random values (also QUARN_SEED=N)\n"
           "  --ca-file FILE       trust the certificates in FILE (PEM) besides the system's (also QUARN_CA_FILE)\n"
           "  --help               print this text\n"
           "\n"
           "Stop it by closing the window, with a replay's \"quit\" event, or with Ctrl+C.\n"
           "Preferences are kept in $XDG_CONFIG_HOME/QuarnPlayer/preferences (~/.config/QuarnPlayer/preferences).\n";
}

void SetHostOptions(const HostOptions& options)
{
    // References returned earlier by GetHostOptions see the new values, since they refer to this
    // one object.
    gOptions = options;
}

const HostOptions& GetHostOptions()
{
    return gOptions;
}
