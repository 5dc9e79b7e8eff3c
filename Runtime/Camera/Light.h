/*
 * Declares the light component, with its serialised settings as public fields and its derived draw
 * state as private fields. Also declares the shadow settings and layer mask that it serialises,
 * and the render-mode and keyword enums. Light.cpp turns the settings into texture, keyword and
 * device light, and the LightManager reads the public fields directly to rank lights.
 */
#pragma once
// A light component: its settings, the values cached for drawing (world-to-light matrix, position,
// light texture and keyword, the fixed-function description) and its place in the light manager.
#include "Runtime/Camera/ShaderGlobals.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

class Texture;

struct ShadowSettings
{
    DECLARE_SERIALIZE(ShadowSettings)
    int m_Type = 0;
    int m_Resolution = -1;
    float m_Strength = 1;
    float m_Bias = 0.05f;
    float m_Softness = 4;
    float m_SoftnessFade = 1;
};

template<class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", 2048);
    transfer.Transfer(m_Resolution, "m_Resolution", 0);
    transfer.Transfer(m_Strength, "m_Strength", 0);
    transfer.Transfer(m_Bias, "m_Bias", 0);
    transfer.Transfer(m_Softness, "m_Softness", 0);
    transfer.Transfer(m_SoftnessFade, "m_SoftnessFade", 0);
}

struct BitField
{
    DECLARE_SERIALIZE(BitField)
    UInt32 m_Bits = 0xFFFFFFFFu;
};

template<class TransferFunction>
void BitField::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Bits, "m_Bits", 0);
}

// In the manager's ranking, Important adds 1000 and NotImportant subtracts 1000. NotImportant also
// keeps a directional light out of the main-light choice.
enum LightRenderMode
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

// The order must match the name table in LightKeywordBit; kLightKeywordCount sizes that table.
enum LightKeyword
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional,
    kLightKeywordDirectionalCookie,
    kLightKeywordPoint,
    kLightKeywordPointCookie,
    kLightKeywordCount
};

class Light : public Behaviour
{
    REGISTER_DERIVED_CLASS(Light, Behaviour)
    DECLARE_OBJECT_SERIALIZE(Light)
public:
    Light(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Light() override;
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int awakeMode) override;
    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;
    uint32_t GetMessageInterestMask() const override;

    void TransformChanged();
    void SetupLightTexture();
    void UpdateHalo();
    void UpdateFlare();
    const VertexLightDesc& GetDeviceLight();
    void SetupVertexLight(int deviceLightIndex);
    void GetLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& outMatrix) const;
    void SetLightKeyword() const;
    void SetLightColorAndTexture(float fade) const;
    bool IsActiveLight() const;
    // Lightmapping counts only when the light was actually lightmapped. The manager skips value 2
    // for every object, and value 1 for lightmapped objects.
    int GetEffectiveLightmapping() const { return m_ActuallyLightmapped ? m_Lightmapping : 0; }

    int GetType() const { return m_Type; }
    void SetType(int type);
    int GetRenderMode() const { return m_RenderMode; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    Texture* GetCookie() const;
    const Matrix4x4f& GetWorldToLightMatrix() const { return m_WorldToLight; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    Vector3f GetWorldDirection() const;  // the transform's +z axis
    int GetManagerIndex() const { return m_ManagerIndex; }
    int GetLightKeyword() const { return m_LightKeyword; }

    int m_Type;
    ColorRGBAf m_Color;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    ShadowSettings m_Shadows;
    PPtr<Texture> m_Cookie;
    bool m_DrawHalo;
    bool m_ActuallyLightmapped;
    PPtr<Object> m_Flare;
    int m_RenderMode;
    BitField m_CullingMask;
    int m_Lightmapping;

    int m_HaloHandle = 0;
    // 0 and -1 are the values UnregisterFromUpdateManagers restores.
    int m_FlareHandle = -1;

private:
    void CacheTransform();
    void TransformChangedMessage(MessagePayload&) { TransformChanged(); }

    Matrix4x4f m_WorldToLight;
    Vector3f m_WorldPosition;
    // Cotangent of half the spot angle, updated in SetupLightTexture.
    float m_SpotCotangent = 1;
    PPtr<Texture> m_LightTexture;
    // 0 spot, 1 point, 2 directional with cookie, 3 directional without; chooses the branch in
    // GetLightMatrix.
    int m_LightTextureMode = 3;
    int m_LightKeyword = kLightKeywordDirectional;
    // Slot in the light manager's records, or -1 while unregistered.
    int m_ManagerIndex = -1;
    VertexLightDesc m_DeviceLight;
    // Guards m_DeviceLight and is cleared whenever type, transform or loaded state change.
    bool m_DeviceLightValid = false;
};

// The light attenuation at a squared distance: 1 / (1 + d2 * 25 / range^2).
float LightAttenuationAt(const Light& light, float squaredDistance);
// Re-applies every light's halo and flare (render settings after load).
void UpdateAllLightHalosAndFlares();
