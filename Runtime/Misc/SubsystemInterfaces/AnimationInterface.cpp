/*
 * Keeps the animation connection, built on first use around a file-local do-nothing manager, and
 * forwards the three calls to it.
 */
#include "Runtime/Misc/SubsystemInterfaces/AnimationInterface.h"

namespace
{
AnimationManagerInterface gDoNothing;
}

SubsystemConnection<AnimationManagerInterface>& AnimationConnection()
{
    static SubsystemConnection<AnimationManagerInterface> connection("animation", gDoNothing);
    return connection;
}

AnimationManagerInterface& GetAnimationManager()
{
    return AnimationConnection().Get();
}

void SetAnimationManager(AnimationManagerInterface* manager, const char* implementationName)
{
    AnimationConnection().Install(manager, implementationName);
}

void RegisterNoAnimation()
{
    // Same object as the default, installed under its own name.
    SetAnimationManager(&gDoNothing, "no animation");
}
