#include "Runtime/Misc/SubsystemInterfaces/AnimationInterface.h"

namespace
{
AnimationManagerInterface gIdleAnimation;
AnimationManagerInterface* gAnimation = &gIdleAnimation;
}

AnimationManagerInterface& GetAnimationManager()
{
    return *gAnimation;
}

void SetAnimationManager(AnimationManagerInterface* manager)
{
    gAnimation = manager ? manager : &gIdleAnimation;
}
