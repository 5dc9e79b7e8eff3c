// The player executable: registers what the script runtime needs, then runs the
// application with AppController as its delegate.
#include "Classes/AppController.h"
#include "Classes/RegistrationLists.h"
#include "Kits/Host/HostApplication.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostReplay.h"
#include "Kits/Host/HostURLConnection.h"
#include "PlatformDependent/iPhonePlayer/AllocatorSettings.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerStartup.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    ApplyPlayerAllocatorSettings();
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "player: %s\n", error.c_str());
        return 2;
    }
    if (options.showHelp)
    {
        std::fputs(HostUsageText(), stdout);
        return 0;
    }
    if (!options.caFile.empty())
    {
        // A test CA that cannot be read would only show later as certificate errors far from the cause.
        std::error_code failed;
        const std::filesystem::path caFile = std::filesystem::absolute(options.caFile, failed);
        std::ifstream readable(caFile, std::ios::binary);
        if (failed || !std::filesystem::is_regular_file(caFile, failed) || !readable || readable.peek() == EOF)
        {
            std::fprintf(stderr, "player: cannot read the CA file %s\n", options.caFile.c_str());
            return 2;
        }
        HostURLSetExtraCAFile(caFile.string());
    }
    if (options.hasSeed)
        GetScriptRandom().Seed(options.seed);
    SetHostOptions(options);
    if (!options.dataFolder.empty())
        SetDataFolderOverride(options.dataFolder);

    HostApplication application;
    if (!options.replayPath.empty())
    {
        std::vector<HostReplayEvent> events;
        if (!LoadHostReplayFile(options.replayPath, events, error))
        {
            std::fprintf(stderr, "player: %s\n", error.c_str());
            return 2;
        }
        application.SetReplay(std::move(events));
    }

    // Nothing will ever ask a headless player without a replay to stop: say how.
    if (options.headless && options.replayPath.empty())
        std::fprintf(stderr, "player: running headless without a replay file; stop it with Ctrl+C (SIGINT) or SIGTERM\n");

    RegisterScriptModules();
    RegisterPlayerSubsystems();
    // Keeps the native plug-in table (and the functions it names) in the executable.
    int pluginCount = 0;
    const NativePluginFunction* plugins = GetNativePluginFunctions(&pluginCount);
    (void)plugins;
    static const char kNoModules[] = "";
    PlatformLinePrintf("-> registered mono modules %p\n", static_cast<const void*>(kNoModules));

    AppController controller;
    const int status = application.Run(controller);
    controller.StopRendering();
    EndPlayerProcess(status);
}
