#pragma once
// The audio set-up the sound benchmarks share: an audio manager mixing to the loopback output (real
// channels, no device), and a default tone as a loaded clip.
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/ToneGenerator.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"

namespace Bench
{
inline AudioClip* StartLoopbackAudioWithTone()
{
    SetAudioOutputOverride(AudioKit::kOutputLoopback, 44100);
    AudioManager* manager = CreateObject<AudioManager>();
    manager->Reset();
    SetManagerInTable(kAudioManager, manager);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ToneDescription tone;
    std::vector<uint8_t> wav;
    GenerateToneWav(tone, wav);
    AudioClip* clip = CreateObject<AudioClip>();
    clip->SetAudioData(wav);
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return clip;
}
} // namespace Bench
