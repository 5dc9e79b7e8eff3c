/*
 * Keeps the input connection, built on first use around a file-local do-nothing implementation
 * that reports no input, and forwards lookup and installs to it.
 */
#include "Runtime/Misc/SubsystemInterfaces/InputInterface.h"

namespace
{
PlayerInputInterface gDoNothing;
}

SubsystemConnection<PlayerInputInterface>& InputConnection()
{
    static SubsystemConnection<PlayerInputInterface> connection("input", gDoNothing);
    return connection;
}

PlayerInputInterface& GetPlayerInput()
{
    return InputConnection().Get();
}

void SetPlayerInput(PlayerInputInterface* input, const char* implementationName)
{
    InputConnection().Install(input, implementationName);
}
