#include "Runtime/Misc/SubsystemInterfaces/AudioInterface.h"

namespace
{
AudioManagerInterface gSilentAudio;
AudioManagerInterface* gAudio = &gSilentAudio;
}

AudioManagerInterface& GetAudioManager()
{
    return *gAudio;
}

void SetAudioManager(AudioManagerInterface* manager)
{
    gAudio = manager ? manager : &gSilentAudio;
}
