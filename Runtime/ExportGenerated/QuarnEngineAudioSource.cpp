/*
 * Binds the managed AudioSource and AudioClip members to native calls: each binding turns the
 * managed receiver into its native object and forwards the call to it. The two Export functions
 * register the bindings by managed class and member name in an InternalCallList. Play is the only
 * binding that transforms its argument. It first runs the script delay through
 * ConvertScriptDelayToOutputSamples, which rescales it to the audio manager's current output rate.
 */
#include <cmath>
#include <cstdint>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
mono_bool AudioSource_Get_Custom_PropIsPlaying(MonoObject* self)
{
    return ScriptingSelf<AudioSource>(self).IsPlaying();
}

float AudioSource_Get_Custom_PropVolume(MonoObject* self)
{
    return ScriptingSelf<AudioSource>(self).GetVolume();
}

void AudioSource_Set_Custom_PropVolume(MonoObject* self, float value)
{
    ScriptingSelf<AudioSource>(self).SetVolume(value);
}

void AudioSource_Set_Custom_PropPitch(MonoObject* self, float value)
{
    ScriptingSelf<AudioSource>(self).SetPitch(value);
}

MonoObject* AudioSource_Get_Custom_PropClip(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingSelf<AudioSource>(self).GetClip());
}

void AudioSource_Set_Custom_PropClip(MonoObject* self, MonoObject* clip)
{
    ScriptingSelf<AudioSource>(self).SetClip(ObjectFromScriptingWrapper<AudioClip>(clip));
}

// The delay is converted before the receiver is checked, so a destroyed source still reads the
// audio manager, then raises instead of playing.
void AudioSource_CUSTOM_Play(MonoObject* self, uint64_t delay)
{
    AudioSource* source = ObjectFromScriptingWrapper<AudioSource>(self);
    const uint64_t ticks = ConvertScriptDelayToOutputSamples(delay);
    if (!source)
        RaiseNullExceptionObject();
    source->Play(ticks);
}

void AudioSource_CUSTOM_INTERNAL_CALL_Stop(MonoObject* self)
{
    ScriptingSelf<AudioSource>(self).Stop();
}

void AudioSource_CUSTOM_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    // A missing clip is no error, even on a destroyed source.
    AudioClip* audioClip = ObjectFromScriptingWrapper<AudioClip>(clip);
    if (!audioClip)
        return;
    // PlayOneShot takes the clip by reference, so the null check above must come first.
    ScriptingSelf<AudioSource>(self).PlayOneShot(*audioClip, volumeScale);
}

mono_bool AudioClip_Get_Custom_PropIsReadyToPlay(MonoObject* self)
{
    return ScriptingSelf<AudioClip>(self).IsReadyToPlay();
}
} // namespace

// Scales a delay counted at 44100 samples per second to the output rate, for example 44100 at a
// 48000 Hz output gives 44100 * (48000 / 44100) = 48000. A zero delay returns 0 without touching
// the audio manager.
uint64_t ConvertScriptDelayToOutputSamples(uint64_t delay)
{
    if (delay == 0)
        return 0;
    const AudioManager* manager = GetAudioManagerPtr();
    // Without an audio manager the ratio below is 1 and the delay passes through unchanged.
    const double rate = manager ? manager->GetOutputSampleRate() : 44100.0;
    const double ticks = double(delay) * (rate / 44100.0);
    // Out of the 64-bit range the conversion would be undefined: the delay saturates instead.
    if (!(ticks < 18446744073709551616.0))
        return UINT64_MAX;
    // The cast truncates toward zero, so 1.9 ticks become 1.
    return uint64_t(ticks);
}

// The managed names map one to one onto the bindings above.
void ExportAudioSourceBindings(InternalCallList& list)
{
    list.Add("AudioSource", "get_isPlaying", &AudioSource_Get_Custom_PropIsPlaying);
    list.Add("AudioSource", "get_volume", &AudioSource_Get_Custom_PropVolume);
    list.Add("AudioSource", "set_volume", &AudioSource_Set_Custom_PropVolume);
    list.Add("AudioSource", "set_pitch", &AudioSource_Set_Custom_PropPitch);
    list.Add("AudioSource", "get_clip", &AudioSource_Get_Custom_PropClip);
    list.Add("AudioSource", "set_clip", &AudioSource_Set_Custom_PropClip);
    list.Add("AudioSource", "Play", &AudioSource_CUSTOM_Play);
    list.Add("AudioSource", "INTERNAL_CALL_Stop", &AudioSource_CUSTOM_INTERNAL_CALL_Stop);
    list.Add("AudioSource", "PlayOneShot", &AudioSource_CUSTOM_PlayOneShot);
}

void ExportAudioClipBindings(InternalCallList& list)
{
    list.Add("AudioClip", "get_isReadyToPlay", &AudioClip_Get_Custom_PropIsReadyToPlay);
}
