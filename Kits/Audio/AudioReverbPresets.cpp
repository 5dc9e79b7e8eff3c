// Reverb presets: OpenAL Soft's standard environments, in the same order, turned into the millibel
// and percent form of ReverbProperties.
#include "Kits/Audio/AudioKit.h"

#include <AL/efx-presets.h>

#include <algorithm>
#include <cmath>

namespace AudioKit
{
namespace
{
int32_t Millibels(float gain)
{
    return gain > 0.0f ? int32_t(std::lround(std::max(-10000.0, 2000.0 * std::log10(double(gain))))) : -10000;
}

ReverbProperties FromPreset(int environment, const EFXEAXREVERBPROPERTIES& p)
{
    ReverbProperties r;
    r.environment = environment;
    // The preset form keeps only the density the size gives (size^3 / 16, at most 1).
    r.environmentSize = float(std::cbrt(double(p.flDensity) * 16.0));
    r.environmentDiffusion = p.flDiffusion;
    r.room = Millibels(p.flGain);
    r.roomHF = Millibels(p.flGainHF);
    r.roomLF = Millibels(p.flGainLF);
    r.decayTime = p.flDecayTime;
    r.decayHFRatio = p.flDecayHFRatio;
    r.decayLFRatio = p.flDecayLFRatio;
    r.reflections = Millibels(p.flReflectionsGain);
    r.reflectionsDelay = p.flReflectionsDelay;
    std::copy(p.flReflectionsPan, p.flReflectionsPan + 3, r.reflectionsPan);
    r.reverb = Millibels(p.flLateReverbGain);
    r.reverbDelay = p.flLateReverbDelay;
    std::copy(p.flLateReverbPan, p.flLateReverbPan + 3, r.reverbPan);
    r.echoTime = p.flEchoTime;
    r.echoDepth = p.flEchoDepth;
    r.modulationTime = p.flModulationTime;
    r.modulationDepth = p.flModulationDepth;
    r.airAbsorptionHF = float(std::round(20000.0 * std::log10(double(p.flAirAbsorptionGainHF))) / 10.0);
    r.hfReference = p.flHFReference;
    r.lfReference = p.flLFReference;
    r.roomRolloffFactor = p.flRoomRolloffFactor;
    r.diffusion = p.flDiffusion * 100.0f;
    r.density = p.flDensity * 100.0f;
    r.flags = p.iDecayHFLimit ? kReverbDecayHFLimit : 0u;
    return r;
}
} // namespace

int GetStandardReverb(int environment, ReverbProperties* out)
{
    static const EFXEAXREVERBPROPERTIES kPresets[kStandardReverbEnvironments] = {
        EFX_REVERB_PRESET_GENERIC, EFX_REVERB_PRESET_PADDEDCELL, EFX_REVERB_PRESET_ROOM, EFX_REVERB_PRESET_BATHROOM,
        EFX_REVERB_PRESET_LIVINGROOM, EFX_REVERB_PRESET_STONEROOM, EFX_REVERB_PRESET_AUDITORIUM,
        EFX_REVERB_PRESET_CONCERTHALL, EFX_REVERB_PRESET_CAVE, EFX_REVERB_PRESET_ARENA, EFX_REVERB_PRESET_HANGAR,
        EFX_REVERB_PRESET_CARPETEDHALLWAY, EFX_REVERB_PRESET_HALLWAY, EFX_REVERB_PRESET_STONECORRIDOR,
        EFX_REVERB_PRESET_ALLEY, EFX_REVERB_PRESET_FOREST, EFX_REVERB_PRESET_CITY, EFX_REVERB_PRESET_MOUNTAINS,
        EFX_REVERB_PRESET_QUARRY, EFX_REVERB_PRESET_PLAIN, EFX_REVERB_PRESET_PARKINGLOT, EFX_REVERB_PRESET_SEWERPIPE,
        EFX_REVERB_PRESET_UNDERWATER, EFX_REVERB_PRESET_DRUGGED, EFX_REVERB_PRESET_DIZZY, EFX_REVERB_PRESET_PSYCHOTIC,
    };
    if (!out)
        return kErrInvalidParam;
    if (environment == -1)
    {
        *out = FromPreset(-1, kPresets[0]);
        out->room = -10000;
        return kOk;
    }
    if (environment < 0 || environment >= kStandardReverbEnvironments)
        return kErrInvalidParam;
    *out = FromPreset(environment, kPresets[environment]);
    return kOk;
}
} // namespace AudioKit
