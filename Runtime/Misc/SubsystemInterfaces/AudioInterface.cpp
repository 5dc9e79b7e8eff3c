/*
 * Keeps the audio connection, built on first use around a file-local silent manager, and forwards
 * get, install and the explicit silent install to it.
 */
#include "Runtime/Misc/SubsystemInterfaces/AudioInterface.h"

namespace
{
AudioManagerInterface gDoNothing;
}

SubsystemConnection<AudioManagerInterface>& AudioConnection()
{
    // Static local: constructed on the first call.
    static SubsystemConnection<AudioManagerInterface> connection("audio", gDoNothing);
    return connection;
}

AudioManagerInterface& GetAudioManager()
{
    return AudioConnection().Get();
}

void SetAudioManager(AudioManagerInterface* manager, const char* implementationName)
{
    AudioConnection().Install(manager, implementationName);
}

void RegisterNoAudio()
{
    SetAudioManager(&gDoNothing, "no audio");
}
