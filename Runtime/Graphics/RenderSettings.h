#pragma once
// The level's look: fog, ambient light, the default skybox, halo and flare strength, the halo and
// spot-cookie textures, and the level's lights (LightManager).
#include <memory>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"

class LightManager;
class Texture2D;
namespace Quarn
{
class Material;
}
class LightmapSettings;
class Vector4f;

class RenderSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(RenderSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE(RenderSettings)
public:
    RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderSettings() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int awakeMode) override;

    void ApplyFog();
    void ApplyAmbient();
    void ApplyHaloTexture();
    Texture2D* GetSpotCookie();
    float GetFogAmountAt(float distance) const;
    int GetGlobalFogMode() const { return m_Fog ? m_FogMode : 0; }

    LightManager& GetLightManager() { return *m_LightManager; }
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    Quarn::Material* GetSkyboxMaterial() const;
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }

    bool m_Fog;
    ColorRGBAf m_FogColor;
    int m_FogMode;
    float m_FogDensity;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    ColorRGBAf m_AmbientLight;
    PPtr<Quarn::Material> m_SkyboxMaterial;
    float m_HaloStrength;
    float m_FlareStrength;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;

private:
    std::unique_ptr<LightManager> m_LightManager;
};

RenderSettings* GetRenderSettingsPtr();

// Binds the renderer's lightmap (keywords, textures, scale and offset); false when it has none.
bool SetupLightmaps(LightmapSettings* settings, int lightmapIndex, const Vector4f& scaleOffset, bool textureMatrix);
void SetShadowKeywordsOff();
