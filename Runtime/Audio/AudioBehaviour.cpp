#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/BaseClasses/ClassRegistry.h"

IMPLEMENT_CLASS(AudioBehaviour)

AudioBehaviour::AudioBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

AudioBehaviour::~AudioBehaviour() = default;

namespace AudioFilters
{
namespace
{
// No filter class is registered in this system, so no component can be one.
bool FilterClassExists()
{
    return FindClassRecord(kFilterBaseClassID) != nullptr;
}
} // namespace

// The game object is looked at only when a filter class exists: at shut-down a component may
// outlive its game object.
int MoveFilterDSPs(Quarn::Component& owner, AudioKit::ChannelGroup* group)
{
    if (!group || !FilterClassExists() || !owner.GetGameObjectPtr())
        return 0;
    return 0;
}

void ReleaseFilterDSPs(Quarn::Component& owner)
{
    if (!FilterClassExists() || !owner.GetGameObjectPtr())
        return;
}
} // namespace AudioFilters
