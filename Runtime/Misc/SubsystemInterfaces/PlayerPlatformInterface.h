#pragma once
// What the engine core asks of the player's platform side: the screen manager's life, the
// on-screen keyboard, the web streams and the end of the process after a script's quit. The player
// installs its own (RegisterPlayerPlatform); unset, there is no screen manager or keyboard, and a
// quit shuts the player down and exits with status 0.
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

class PlayerPlatformInterface
{
public:
    virtual ~PlayerPlatformInterface() = default;
    // The screen manager is created before the window exists and released at engine stop.
    virtual void InitScreenManager() {}
    virtual void ReleaseScreenManager() {}
    // The on-screen keyboard closes before a scene switch.
    virtual void KeyboardHideIfCreated() {}
    // Web streams decompressed on their own threads are handed over (once per frame).
    virtual void UpdateWebStreams() {}
    // Ends the process after a script asked to quit.
    virtual void Quit();
};

PlayerPlatformInterface& GetPlayerPlatform();
// null uninstalls. The caller keeps ownership.
void SetPlayerPlatform(PlayerPlatformInterface* platform, const char* implementationName = "player platform");
SubsystemConnection<PlayerPlatformInterface>& PlayerPlatformConnection();
