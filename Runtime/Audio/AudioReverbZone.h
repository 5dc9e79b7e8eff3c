#pragma once
// What remains of reverb zones: the preset table and the properties a zone would hand the kit. No
// reverb-zone class is registered in this system, so nothing creates a zone; the table and the
// property rule stay for the zone class to use when it is added.
#include <array>
#include <cstdint>

#include "Kits/Audio/AudioKit.h"

namespace AudioReverb
{
// Entry 0 is "off", entries 1 to 26 the kit's standard environments 0 to 25 in the kit's order, and
// entry 27 a copy of entry 0 that user settings start from.
constexpr int kPresetCount = 28;
constexpr int kUserPreset = 27;
const AudioKit::ReverbProperties& GetPreset(int index);

// The 32-bit fields, by index into the record, that a zone's fourteen user values replace (levels,
// decay, reflections, reverb, references, rolloff, diffusion, density).
constexpr std::array<int, 14> kUserFieldIndices = {4, 5, 6, 7, 8, 10, 11, 15, 16, 25, 26, 27, 28, 29};

// A zone's properties: its preset's record for presets 0 to 26, or the user record with the zone's
// own values (each taken as the raw 32 bits of its field) for any preset above. A negative preset
// reads as "off".
AudioKit::ReverbProperties GetZoneProperties(int preset, const std::array<uint32_t, 14>& userValues);
} // namespace AudioReverb
