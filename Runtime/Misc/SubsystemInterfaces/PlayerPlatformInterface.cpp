/*
 * Keeps the player-platform connection around a file-local base instance and gives the base Quit
 * its process-ending behavior.
 */
#include "Runtime/Misc/SubsystemInterfaces/PlayerPlatformInterface.h"

#include <cstdlib>

#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"

namespace
{
PlayerPlatformInterface gDoNothing;
}

SubsystemConnection<PlayerPlatformInterface>& PlayerPlatformConnection()
{
    static SubsystemConnection<PlayerPlatformInterface> connection("player platform", gDoNothing);
    return connection;
}

PlayerPlatformInterface& GetPlayerPlatform()
{
    return PlayerPlatformConnection().Get();
}

void SetPlayerPlatform(PlayerPlatformInterface* platform, const char* implementationName)
{
    PlayerPlatformConnection().Install(platform, implementationName);
}

void PlayerPlatformInterface::Quit()
{
    // Runs first because std::exit skips local objects' destructors, running only static ones and
    // atexit handlers.
    PlayerShutdown();
    std::exit(0);
}
