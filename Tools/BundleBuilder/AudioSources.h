#pragma once
// AudioClip sources: a sound file under Content/ or a synthesised tone, checked by decoding it once.
//   {"class": "AudioClip", "generator": "audioclip",
//    "params": {"sound": "Sounds/hit.wav",            path below Content/ (wav, mp3, mp2, it, xm, s3m, mod)
//               "3D": true, "stream": 0, "useHardware": false}}
//   {"class": "AudioClip", "generator": "audioclip",
//    "params": {"tone": {"waveform": "sine", "frequency": 440, "seconds": 1.0, "amplitude": 0.5,
//                        "sampleRate": 44100, "channels": 1, "fade": 0.0}}}
//   {"class": "AudioClip", "generator": "audioclip", "params": {"synth": {...}}}     see SoundSynthesis.h
//   {"class": "AudioClip", "generator": "audioclip", "params": {"module": {...}}}    see ModuleWriter.h
// The file's type comes from its extension; a file of an unknown type, or one that does not decode,
// is an error naming the file and the field.
#include <string>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
bool AudioClipFromSource(const std::string& contentFolder, const Json& params, Json& fields, std::string* error);
}
