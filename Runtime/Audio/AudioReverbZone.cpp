/*
 * Builds the reverb preset table once, on the first lookup, from the kit's standard environments.
 * A zone's properties are then either a copy of its preset's record or the user record with chosen
 * 32-bit words overwritten by the zone's raw values.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include <cstring>

namespace AudioReverb
{
namespace
{
std::array<AudioKit::ReverbProperties, kPresetCount> BuildPresets()
{
    std::array<AudioKit::ReverbProperties, kPresetCount> presets;
    AudioKit::GetStandardReverb(-1, &presets[0]);
    for (int environment = 0; environment < AudioKit::kStandardReverbEnvironments; ++environment)
        AudioKit::GetStandardReverb(environment, &presets[size_t(environment) + 1]);
    presets[kUserPreset] = presets[0];
    return presets;
}
} // namespace

const AudioKit::ReverbProperties& GetPreset(int index)
{
    static const std::array<AudioKit::ReverbProperties, kPresetCount> presets = BuildPresets();
    // An index out of range falls back to entry 0, so GetPreset(40) and GetPreset(-3) both return
    // the off record.
    return presets[size_t(index >= 0 && index < kPresetCount ? index : 0)];
}

AudioKit::ReverbProperties GetZoneProperties(int preset, const std::array<uint32_t, 14>& userValues)
{
    if (preset < kUserPreset)
        return GetPreset(preset);
    AudioKit::ReverbProperties properties = GetPreset(kUserPreset);
    auto* words = reinterpret_cast<unsigned char*>(&properties);
    for (size_t i = 0; i < userValues.size(); ++i)
        std::memcpy(words + size_t(kUserFieldIndices[i]) * 4, &userValues[i], 4);
    return properties;
}
} // namespace AudioReverb
