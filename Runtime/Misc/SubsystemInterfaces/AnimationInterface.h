#pragma once
// What the player loop asks of the animation module. Until the module installs its manager, the
// calls do nothing (nothing animates and no mesh is skinned).
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

class AnimationManagerInterface
{
public:
    virtual ~AnimationManagerInterface() = default;
    // Samples the animations of the current pass: those that move with physics while the time
    // manager is inside a fixed step, the frame-time ones otherwise.
    virtual void Update() {}
    // One skinning job per active skinned mesh renderer, run on the job scheduler and finished.
    virtual void UpdateAllSkinnedMeshes() {}
};

AnimationManagerInterface& GetAnimationManager();
// null uninstalls (the do-nothing implementation answers). The caller keeps ownership.
void SetAnimationManager(AnimationManagerInterface* manager, const char* implementationName = "animation");
SubsystemConnection<AnimationManagerInterface>& AnimationConnection();
// Installs the explicit do-nothing implementation.
void RegisterNoAnimation();
