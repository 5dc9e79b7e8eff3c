#pragma once
// The player's platform side of the engine core's connection: screen manager, on-screen keyboard,
// the end of the process after a script's quit.

// Installs it (see PlayerPlatformInterface.h).
void RegisterPlayerPlatform();
