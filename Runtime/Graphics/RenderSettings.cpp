/*
 * Applies the level's render settings to the device's global shader state. Fog values go to
 * built-in vectors, ambient light to the device, and the halo and attenuation textures to global
 * texture properties, all pushed again in AwakeAfterLoad. Free functions switch the lightmap and
 * shadow shader keywords and bind a renderer's lightmap textures and scale-offset.
 */
#include "Runtime/Graphics/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/texenv.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ShaderGlobals.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Cached instance ID of the built-in spot cookie; it stays 0 until GetSpotCookie finds the cookie.
InstanceID gBuiltinSpotCookie = 0;

// The built-in texture slots "quarn_Lightmap" and "quarn_LightmapInd".
const int kLightmapTexEnvSlot = 9;
const int kLightmapIndirectTexEnvSlot = 10;

// One TexEnv per slot is created once and kept in a static table. It is installed only when the
// device's slot is empty, while the texture is set on every call.
void BindBuiltinTexture(int slot, TextureID texture)
{
    static TexEnv* environments[BuiltinShaderParamValues::kTexEnvCount] = {};
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    if (!values.texEnvs[slot])
    {
        if (!environments[slot])
            environments[slot] = new TexEnv(kTexDim2D, 0, "", "");
        values.texEnvs[slot] = environments[slot];
    }
    values.texEnvs[slot]->SetRawTexture(texture, 1, 1);
}

void BindLightmapTextures(TextureID lightmap, TextureID indirect)
{
    BindBuiltinTexture(kLightmapTexEnvSlot, lightmap);
    BindBuiltinTexture(kLightmapIndirectTexEnvSlot, indirect);
}

uint32_t ShadowKeywordsExceptOff()
{
    // The keyword bits are computed on the first call and reused after that.
    static const uint32_t bits = ShaderKeywordBit("SHADOWS_DEPTH") | ShaderKeywordBit("SHADOWS_SCREEN") |
                                 ShaderKeywordBit("SHADOWS_CUBE") | ShaderKeywordBit("SHADOWS_SOFT") |
                                 ShaderKeywordBit("SHADOWS_SPLIT_SPHERES") | ShaderKeywordBit("SHADOWS_NATIVE");
    return bits;
}
} // namespace

IMPLEMENT_CLASS(RenderSettings)

RenderSettings::RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_LightManager(std::make_unique<LightManager>())
{
    Reset();
}

RenderSettings::~RenderSettings() = default;

void RenderSettings::Reset()
{
    Super::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    m_FogMode = 3;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0;
    m_LinearFogEnd = 300;
    m_AmbientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1);
    m_SkyboxMaterial = PPtr<Quarn::Material>();
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1;
    m_HaloTexture = PPtr<Texture2D>();
    m_SpotCookie = PPtr<Texture2D>();
}

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Fields are read and written in this order, so reordering them changes the serialized layout.
    transfer.Transfer(m_Fog, "m_Fog", 2048);
    // Padding after the bool keeps the following fields aligned in the stream.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", 2048);
    transfer.Transfer(m_FogMode, "m_FogMode", 2048);
    transfer.Transfer(m_FogDensity, "m_FogDensity", 2048);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", 2048);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", 2048);
    transfer.Transfer(m_AmbientLight, "m_AmbientLight", 2048);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 2048);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength", 0);
    transfer.Transfer(m_FlareStrength, "m_FlareStrength", 0);
    transfer.Transfer(m_HaloTexture, "m_HaloTexture", 0);
    transfer.Transfer(m_SpotCookie, "m_SpotCookie", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Values outside 0 to 1 are pulled back into range: a density of 1.5 becomes 1.
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
}

void RenderSettings::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    static const int lightTexture = InternShaderPropertyName("_LightTextureB0");
    // Global textures and fog are pushed on every awake, whether loaded or created, so shaders see
    // this level's values.
    SetGlobalTexture(lightTexture, GetAttenuationTexture());
    ApplyFog();
    ApplyHaloTexture();
    if (IsGfxDevice())
        GetGfxDevice().DisableLights(0);
    if (!(awakeMode & kDidLoadFromDisk))
        UpdateAllLightHalosAndFlares();
}

void RenderSettings::ApplyFog()
{
    static const BuiltinVector fogStart("quarn_FogStart"), fogEnd("quarn_FogEnd"), fogDensity("quarn_FogDensity"),
        fogColor("quarn_FogColor");
    // Each scalar is repeated in all four components of its vector.
    fogStart.Set(m_LinearFogStart, m_LinearFogStart, m_LinearFogStart, m_LinearFogStart);
    fogEnd.Set(m_LinearFogEnd, m_LinearFogEnd, m_LinearFogEnd, m_LinearFogEnd);
    fogDensity.Set(m_FogDensity, m_FogDensity, m_FogDensity, m_FogDensity);
    fogColor.Set(m_FogColor.r, m_FogColor.g, m_FogColor.b, m_FogColor.a);
}

void RenderSettings::ApplyAmbient()
{
    if (!IsGfxDevice())
        return;
    // Every channel, alpha included, is halved before it reaches the device: the default 0.2 grey
    // becomes 0.1.
    const float ambient[4] = {m_AmbientLight.r * 0.5f, m_AmbientLight.g * 0.5f, m_AmbientLight.b * 0.5f,
                              m_AmbientLight.a * 0.5f};
    GetGfxDevice().SetAmbient(ambient);
}

void RenderSettings::ApplyHaloTexture()
{
    static const int haloFalloff = InternShaderPropertyName("_HaloFalloff");
    Texture2D* texture = m_HaloTexture;
    // An unset or missing halo texture falls back to the built-in one.
    SetGlobalTexture(haloFalloff, texture ? texture : GetHaloTexture());
}

Texture2D* RenderSettings::GetSpotCookie()
{
    // The level's own cookie wins. Otherwise the built-in "Soft.psd" is used, and it is looked up
    // in the resource manager only when the cached ID no longer resolves.
    if (Texture2D* cookie = m_SpotCookie)
        return cookie;
    Texture2D* builtin = PPtr<Texture2D>::FromInstanceID(gBuiltinSpotCookie).Dereference();
    if (!builtin)
    {
        Object* resource = GetBuiltinResourceManager().GetResource(ClassID(Texture2D), "Soft.psd");
        builtin = resource && resource->IsDerivedFrom(ClassID(Texture2D)) ? static_cast<Texture2D*>(resource) : nullptr;
        // A failed lookup stores 0, so the next call tries again.
        gBuiltinSpotCookie = builtin ? builtin->GetInstanceID() : 0;
    }
    return builtin;
}

float RenderSettings::GetFogAmountAt(float distance) const
{
    if (!m_Fog)
        return 0;
    // Always exponential-squared fog, whatever m_FogMode holds. With density 0.01 at distance 100,
    // x = 1 and the amount is 1 - e^-1, about 0.63; it is 0 when fog is off.
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-(x * x));
}

Quarn::Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial;
}

RenderSettings* GetRenderSettingsPtr()
{
    return GetManagerFromTableAs<RenderSettings>(kRenderSettings);
}

bool SetupLightmaps(LightmapSettings* settings, int lightmapIndex, const Vector4f& scaleOffset, bool textureMatrix)
{
    static const uint32_t lightmapOn = ShaderKeywordBit("LIGHTMAP_ON");
    static const uint32_t lightmapOff = ShaderKeywordBit("LIGHTMAP_OFF");
    static const BuiltinVector lightmapST("quarn_LightmapST");
    static const BuiltinMatrix lightmapMatrix("quarn_LightmapMatrix");
    // A null settings object, or an index without an entry, turns lightmapping off.
    const LightmapSettings::TextureEntry* entry = settings ? settings->GetTextureEntry(lightmapIndex) : nullptr;
    if (!entry || !IsGfxDevice())
    {
        // With no lightmap, LIGHTMAP_OFF replaces LIGHTMAP_ON and no texture is bound.
        SwitchShaderKeywords(lightmapOff, lightmapOn);
        return false;
    }
    SwitchShaderKeywords(lightmapOn, lightmapOff);
    // A missing indirect map is replaced by the built-in black texture, so the indirect slot is
    // rebound on every call.
    BindLightmapTextures(entry->lightmap, entry->indirect ? entry->indirect : GetBlackTextureID());
    lightmapST.Set(scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w);
    if (textureMatrix)
    {
        // Holds the scale for x and y on the diagonal and the offset in the translation column,
        // matching quarn_LightmapST.
        Matrix4x4f m;
        m.Get(0, 0) = scaleOffset.x;
        m.Get(1, 1) = scaleOffset.y;
        m.Get(0, 3) = scaleOffset.z;
        m.Get(1, 3) = scaleOffset.w;
        lightmapMatrix.Set(m);
    }
    return true;
}

void SetShadowKeywordsOff()
{
    static const uint32_t off = ShaderKeywordBit("SHADOWS_OFF");
    // SHADOWS_OFF is switched on and every other shadow keyword is switched off.
    SwitchShaderKeywords(off, ShadowKeywordsExceptOff());
}
