#pragma once
// Sampler settings of one texture and the process-wide anisotropy limits they are applied under.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct GLTextureSettings
{
    DECLARE_SERIALIZE_NO_PPTR(GLTextureSettings)

    int m_FilterMode;  // 0 point, 1 bilinear, 2 trilinear
    int m_Aniso;       // 0 means off
    float m_MipBias;   // reaches the texture environments, never the device
    int m_WrapMode;    // 0 repeat, 1 clamp

    GLTextureSettings() { Reset(); }
    void Reset();
    // Values read from a file may be anything: keep the modes inside what the device knows.
    void CheckConsistency();
    // Hands filter, wrap and the effective anisotropy to the device (nothing for an unknown texture).
    void Apply(TextureID textureID, int dimension, bool hasMipMap) const;
    // The anisotropy level the device receives under the current global limits.
    int EffectiveAnisoLevel() const;
};

template<class TransferFunction>
void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FilterMode, "m_FilterMode", 0);
    transfer.Transfer(m_Aniso, "m_Aniso", 0);
    transfer.Transfer(m_MipBias, "m_MipBias", 0);
    transfer.Transfer(m_WrapMode, "m_WrapMode", 0);
    // Read values reach the device as enums, possibly before the loaded object's consistency
    // check runs (textures uploaded from the loading queue): repair them as they arrive.
    if (transfer.IsReading())
        CheckConsistency();
}

void SetGlobalAnisoLimits(int minimum, int maximum);
int GetGlobalMinAniso();
int GetGlobalMaxAniso();
