#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Deformation/SkinnedMeshFilter.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/SubsystemInterfaces/AnimationInterface.h"
#include "Runtime/Scripting/ObjectModelServices.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(AnimationManager)

AnimationManager::AnimationManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

AnimationManager::~AnimationManager()
{
    m_FrameAnimations.clear();
    m_FixedAnimations.clear();
}

template<class TransferFunction>
void AnimationManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(AnimationManager)

void AnimationManager::Update()
{
    const TimeManager* timeManager = GetTimeManagerPtr();
    const double time = timeManager ? timeManager->GetCurTime() : 0.0;
    const bool fixedStep = timeManager && timeManager->IsUsingFixedTimeStep();
    AnimationList& list = fixedStep ? m_FixedAnimations : m_FrameAnimations;

    // Each node goes back to the manager's list before its component runs: a component that leaves
    // (or makes another leave) during the walk simply drops out, and one that joins waits a pass.
    AnimationList pending;
    pending.append(list);
    while (!pending.empty())
    {
        ListNode<Animation>& node = pending.front();
        list.push_back(node);
        node.GetData()->UpdateAnimation(time);
    }
}

AnimationManager* GetAnimationManagerPtr()
{
    return GetManagerFromTableAs<AnimationManager>(kAnimationManager);
}

AnimationManager& GetAnimationManagerObject()
{
    return *GetAnimationManagerPtr();
}

namespace
{
// The player loop's view of the module: the manager from its table slot, when loaded.
class AnimationModule : public AnimationManagerInterface
{
public:
    void Update() override
    {
        if (AnimationManager* manager = GetAnimationManagerPtr())
            manager->Update();
    }
    void UpdateAllSkinnedMeshes() override { ::UpdateAllSkinnedMeshes(); }
};
AnimationModule gAnimationModule;

void SampleClipForScripts(GameObject& gameObject, Object& clip, float time)
{
    AnimationClip& animationClip = static_cast<AnimationClip&>(clip);
    SampleAnimationClip(gameObject, animationClip, time, animationClip.GetWrapMode());
}
} // namespace

void RegisterAnimationModule()
{
    SetAnimationManager(&gAnimationModule, "animation manager");
    SetSampleAnimationFunction(&SampleClipForScripts);
}
