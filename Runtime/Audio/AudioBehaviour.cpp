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

int MoveFilterDSPs(Quarn::GameObject* gameObject, AudioKit::ChannelGroup* group)
{
    if (!gameObject || !group || !FilterClassExists())
        return 0;
    return 0;
}

void ReleaseFilterDSPs(Quarn::GameObject* gameObject)
{
    if (!gameObject || !FilterClassExists())
        return;
}
} // namespace AudioFilters
