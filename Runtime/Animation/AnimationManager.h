#pragma once
// Drives every playing Animation component: once per frame, or once per fixed step for those that
// animate physics, at the time manager's current time.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/IntrusiveList.h"

class Animation;

class AnimationManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(AnimationManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(AnimationManager)
public:
    typedef List<ListNode<Animation>> AnimationList;

    AnimationManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AnimationManager() override;

    // The pass the time manager is in: the fixed-step list inside a fixed step, else the frame list.
    void Update();

    AnimationList& GetFrameAnimations() { return m_FrameAnimations; }
    AnimationList& GetFixedAnimations() { return m_FixedAnimations; }

private:
    AnimationList m_FrameAnimations;
    AnimationList m_FixedAnimations;
};

AnimationManager& GetAnimationManagerObject();
AnimationManager* GetAnimationManagerPtr();

// Installs the animation module as the player loop's animation connection.
void RegisterAnimationModule();
