#pragma once
// The common base of the audio components, and the hooks that sources and listeners keep for filter
// components and reverb zones. This system registers no filter or reverb-zone class, so the hooks
// find nothing to do; they stay so that a filter class added later has its places to plug into.
#include "Runtime/GameCode/Behaviour.h"

namespace AudioKit
{
class ChannelGroup;
}

class AudioBehaviour : public Behaviour
{
    REGISTER_DERIVED_ABSTRACT_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioBehaviour() override;
};

namespace AudioFilters
{
// Class IDs the hooks look for: the filter base, the low-pass filter and the reverb zone.
enum
{
    kFilterBaseClassID = 181,
    kLowPassFilterClassID = 169,
    kReverbZoneClassID = 167,
};

// Moves the DSPs of the filter components beside the audio component into the group (the listener's
// go to the master group, a source's to its wet group). Answers how many were moved.
int MoveFilterDSPs(Quarn::Component& owner, AudioKit::ChannelGroup* group);
// Releases the DSPs of the filter components beside the audio component (at audio shut-down).
void ReleaseFilterDSPs(Quarn::Component& owner);
} // namespace AudioFilters
