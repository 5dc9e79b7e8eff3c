/*
 * Keeps one texture's sampler settings inside the ranges the device knows and hands them to the
 * graphics device. Anisotropy is clamped between two process-wide limits: SetGlobalAnisoLimits
 * sets them, and the getters read them.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include "Runtime/Utilities/LogAssert.h"

// Shared by every GLTextureSettings: EffectiveAnisoLevel reads these at each Apply, so new limits
// take effect at the next Apply of each texture.
static int gUserMinAniso = 1;
static int gUserMaxAniso = 16;

void GLTextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = kTexWrapRepeat;
}

void GLTextureSettings::CheckConsistency()
{
    if (m_FilterMode < 0)
        m_FilterMode = 0;
    if (m_FilterMode > 2)
        m_FilterMode = 2;
    if (m_WrapMode < 0)
        m_WrapMode = 0;
    if (m_WrapMode > 1)
        m_WrapMode = 1;
}

// Example with limits 4 and 16: m_Aniso 2 gives 4, 9 gives 9, 32 gives 16, and 0 or point
// filtering gives 1 whatever the limits.
int GLTextureSettings::EffectiveAnisoLevel() const
{
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest)
        return 1;
    if (m_Aniso < gUserMinAniso)
        return gUserMinAniso;
    return m_Aniso < gUserMaxAniso ? m_Aniso : gUserMaxAniso;
}

void GLTextureSettings::Apply(TextureID textureID, int dimension, bool hasMipMap) const
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (!device.IsTexture(textureID))
        return;
    device.SetTextureParams(textureID, static_cast<TextureDimension>(dimension),
                            static_cast<TextureFilterMode>(m_FilterMode), static_cast<TextureWrapMode>(m_WrapMode),
                            EffectiveAnisoLevel(), hasMipMap);
}

void SetGlobalAnisoLimits(int minimum, int maximum)
{
    // Both values are stored before the checks below, so a logged value is still in force.
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
    if (minimum <= 0)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

int GetGlobalMinAniso()
{
    return gUserMinAniso;
}

int GetGlobalMaxAniso()
{
    return gUserMaxAniso;
}
