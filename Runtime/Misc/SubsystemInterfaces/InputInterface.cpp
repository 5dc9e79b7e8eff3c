#include "Runtime/Misc/SubsystemInterfaces/InputInterface.h"

namespace
{
PlayerInputInterface gNoInput;
PlayerInputInterface* gInput = &gNoInput;
}

PlayerInputInterface& GetPlayerInput()
{
    return *gInput;
}

void SetPlayerInput(PlayerInputInterface* input)
{
    gInput = input ? input : &gNoInput;
}
