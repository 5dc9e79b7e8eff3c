#pragma once
// A small synthesiser for the game's sounds: voices of oscillators or noise, each with a pitch sweep,
// an attack-decay-sustain-release envelope and a one-pole filter, mixed into 16-bit WAV.
//   "synth": {"seconds": 0.4, "sampleRate": 22050, "gain": 1.0, "loop": false, "seed": 1,
//             "voices": [{"waveform": "sine",        sine, square, saw, triangle or noise
//                         "frequency": 440,          Hz at the start
//                         "sweepTo": 220,            optional: Hz at the end, exponential glide
//                         "amplitude": 0.5, "start": 0.0, "seconds": 0.4 (the rest of the sound),
//                         "duty": 0.5,               square waves only
//                         "envelope": {"attack": 0.01, "decay": 0.05, "sustain": 0.7, "release": 0.1},
//                         "filter": {"type": "lowpass", "cutoff": 2000}}]}
// A looping sound ("loop": true) ends where it begins: its tail is cross-faded into its head, so it
// repeats without a click. Noise is seeded, so the same parameters always give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/TypeTreeJson.h"

namespace BundleTools
{
// Mono samples in -1..1 at the description's rate. False with *error naming the bad key.
bool SynthesizeSamples(const Json& description, std::vector<float>& samples, int& sampleRate, std::string* error);
// The same as 16-bit mono WAV bytes.
bool SynthesizeWav(const Json& description, std::vector<uint8_t>& wav, std::string* error);
}
