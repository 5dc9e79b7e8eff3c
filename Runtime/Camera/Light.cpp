/*
 * Implements the light component: its serialised settings, their validation, and the draw state
 * derived from them. Type changes, transform messages and loading all lead to SetupLightTexture,
 * which picks the light texture, texture mode and shader keyword from the type and cookie. They
 * also clear m_DeviceLightValid, so GetDeviceLight rebuilds the fixed-function description lazily.
 * Registration adds the light to the render settings' LightManager and keeps its slot in
 * m_ManagerIndex. Later changes refresh that slot and the main-light choice only while the index
 * is not -1.
 */
#include "Runtime/Camera/Light.h"

#include <algorithm>
#include <cmath>

#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderExtrasHooks.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const float kDegToRad = 3.14159265358979f / 180.0f;

// Resolves the five keyword names to bits on the first call and caches them; the name order must
// match the LightKeyword enum. An out-of-range keyword gives 0, meaning no bit.
uint32_t LightKeywordBit(int keyword)
{
    static const char* const kNames[kLightKeywordCount] = {"SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT",
                                                           "POINT_COOKIE"};
    static uint32_t bits[kLightKeywordCount];
    static bool initialised = false;
    if (!initialised)
    {
        for (int i = 0; i < kLightKeywordCount; ++i)
            bits[i] = ShaderKeywordBit(kNames[i]);
        initialised = true;
    }
    return keyword >= 0 && keyword < kLightKeywordCount ? bits[keyword] : 0;
}
} // namespace

IMPLEMENT_CLASS_FULL(Light, nullptr, &Light::InitializeClass, nullptr)

void Light::InitializeClass()
{
    // Transform-changed messages reach TransformChanged through TransformChangedMessage.
    REGISTER_MESSAGE(Light, kOnTransformChanged, TransformChangedMessage, 0);
}

Light::Light(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
    // Reset sets every setting and clears m_DeviceLightValid. The device light is then zeroed byte
    // by byte, so fields GetDeviceLight never writes still hold defined values.
    Reset();
    std::memset(static_cast<void*>(&m_DeviceLight), 0, sizeof m_DeviceLight);
}

Light::~Light()
{
    // Removes any halo or flare registered for this light, so the render extras keep no reference
    // to it after destruction.
    GetRenderExtras().RemoveLightHaloAndFlare(*this);
}

void Light::Reset()
{
    Super::Reset();
    m_Type = kLightPoint;
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Intensity = 1;
    m_Range = 10;
    m_SpotAngle = 30;
    m_CookieSize = 10;
    m_Shadows = ShadowSettings();
    m_Cookie = PPtr<Texture>();
    m_DrawHalo = false;
    m_ActuallyLightmapped = false;
    m_Flare = PPtr<Object>();
    m_RenderMode = kLightRenderAuto;
    // All bits set: the light affects every layer.
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_Lightmapping = 1;
    m_DeviceLightValid = false;
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Type, "m_Type", 2048);
    transfer.Transfer(m_Color, "m_Color", 2048);
    transfer.Transfer(m_Intensity, "m_Intensity", 0);
    transfer.Transfer(m_Range, "m_Range", 2048);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", 2048);
    transfer.Transfer(m_CookieSize, "m_CookieSize", 0);
    transfer.Transfer(m_Shadows, "m_Shadows", 0);
    transfer.Transfer(m_Cookie, "m_Cookie", 0);
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", 2048);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", 0);
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare", 0);
    transfer.Transfer(m_RenderMode, "m_RenderMode", 0);
    transfer.Transfer(m_CullingMask, "m_CullingMask", 0);
    transfer.Transfer(m_Lightmapping, "m_Lightmapping", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(Light)

uint32_t Light::GetMessageInterestMask() const
{
    return kTransformChangedInterest;
}

Texture* Light::GetCookie() const
{
    return m_Cookie;
}

void Light::SetType(int type)
{
    m_Type = type;
    // The type decides whether the device light holds a position or a direction, so the cache is
    // invalidated. Texture, keyword and cotangent are derived again.
    m_DeviceLightValid = false;
    SetupLightTexture();
    // Only a registered light has a manager record to refresh. The main-light choice is evaluated
    // again because only directional lights can win it.
    if (m_ManagerIndex != -1)
    {
        if (RenderSettings* settings = GetRenderSettingsPtr())
        {
            settings->GetLightManager().UpdateLightRecord(*this, m_ManagerIndex);
            settings->GetLightManager().UpdateMainLight(*this);
        }
    }
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = m_Cookie)
    {
        // A cubemap cookie is kept only on a point light, and a point light keeps only a cubemap;
        // any other pairing clears the cookie without a message.
        const bool cube = cookie->IsDerivedFrom(ClassID(Cubemap));
        if ((m_Type == kLightPoint) != cube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            // Spot cookies must also be square, so a 128x64 texture is reported and removed.
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", GetInstanceID());
            m_Cookie = PPtr<Texture>();
        }
    }
    // Clamps settings into range; for example, a spot angle of 200 becomes 179 and a shadow
    // softness of 0 becomes 1.
    m_Range = std::max(m_Range, 0.0f);
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_Softness = std::clamp(m_Shadows.m_Softness, 1.0f, 8.0f);
    m_Shadows.m_SoftnessFade = std::clamp(m_Shadows.m_SoftnessFade, 0.1f, 5.0f);
}

void Light::CacheTransform()
{
    // Without a game object or a Transform, the cached matrix and position keep their previous
    // values.
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (!transform)
        return;
    m_WorldToLight = transform->GetWorldToLocalMatrixNoScale();
    m_WorldPosition = transform->GetPosition();
}

Vector3f Light::GetWorldDirection() const
{
    Matrix4x4f lightToWorld;
    Matrix4x4f::InvertAffine(m_WorldToLight, lightToWorld);
    return NormalizeSafe(lightToWorld.GetAxisZ());
}

void Light::RegisterWithUpdateManagers()
{
    // The transform is cached before AddLight so that the manager's bounds use the current
    // position.
    CacheTransform();
    if (RenderSettings* settings = GetRenderSettingsPtr())
        m_ManagerIndex = settings->GetLightManager().AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::UnregisterFromUpdateManagers()
{
    if (m_ManagerIndex != -1)
    {
        if (RenderSettings* settings = GetRenderSettingsPtr())
            settings->GetLightManager().RemoveLight(*this, m_ManagerIndex);
        // -1 marks the light as unregistered; TransformChanged and SetType skip manager work from
        // now on.
        m_ManagerIndex = -1;
    }
    GetRenderExtras().RemoveLightHaloAndFlare(*this);
    // Handles go back to their field defaults, 0 and -1.
    m_HaloHandle = 0;
    m_FlareHandle = -1;
}

void Light::TransformChanged()
{
    // Unregistered lights ignore transform changes; RegisterWithUpdateManagers caches the
    // transform again when they return.
    if (m_ManagerIndex == -1)
        return;
    CacheTransform();
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->GetLightManager().UpdateLightRecord(*this, m_ManagerIndex);
    SetupLightTexture();
    m_DeviceLightValid = false;
}

void Light::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Objects just loaded from disk skip this refresh. Other enabled, active lights get their
    // record, main-light standing, halo and flare brought up to date.
    if (!(awakeMode & kDidLoadFromDisk) && GetEnabled() && IsActive())
    {
        CacheTransform();
        if (RenderSettings* settings = GetRenderSettingsPtr())
        {
            if (m_ManagerIndex != -1)
                settings->GetLightManager().UpdateLightRecord(*this, m_ManagerIndex);
            settings->GetLightManager().UpdateMainLight(*this);
        }
        UpdateHalo();
        UpdateFlare();
    }
    // Every awake path invalidates the device light and derives the light texture again.
    m_DeviceLightValid = false;
    SetupLightTexture();
}

void Light::SetupLightTexture()
{
    Texture* cookie = m_Cookie;
    switch (m_Type)
    {
    case kLightDirectional:
        m_LightTexture = cookie;
        // Texture mode 2 (directional with cookie) and 3 (plain directional) select the matrix
        // branch in GetLightMatrix; mode 3 writes no matrix.
        m_LightTextureMode = cookie ? 2 : 3;
        m_LightKeyword = cookie ? kLightKeywordDirectionalCookie : kLightKeywordDirectional;
        break;
    case kLightPoint:
        // A point light without a cookie falls back to the shared attenuation texture.
        m_LightTexture = cookie ? cookie : (Texture*)GetAttenuationTexture();
        m_LightTextureMode = 1;
        m_LightKeyword = cookie ? kLightKeywordPointCookie : kLightKeywordPoint;
        break;
    default:
    {
        // Spot lights, and any other type, use their own cookie, then the render settings' spot
        // cookie, then nothing.
        Texture* texture = cookie;
        if (!texture)
            if (RenderSettings* settings = GetRenderSettingsPtr())
                texture = settings->GetSpotCookie();
        m_LightTexture = texture;
        m_LightTextureMode = 0;
        m_LightKeyword = kLightKeywordSpot;
        break;
    }
    }
    const float half = m_SpotAngle * 0.5f * kDegToRad;
    // Example: a 30 degree spot has a half angle of 15 degrees, tangent 0.268 and cotangent 3.73.
    // A tangent of exactly 0 stores 0 instead of dividing.
    m_SpotCotangent = std::tan(half) != 0 ? 1.0f / std::tan(half) : 0.0f;
    UpdateHalo();
    UpdateFlare();
}

void Light::UpdateHalo()
{
    GetRenderExtras().UpdateLightHalo(*this);
}

void Light::UpdateFlare()
{
    GetRenderExtras().UpdateLightFlare(*this);
}

// Spot lights need a range and an angle of at least 0.001, and point lights a range of at least
// 1e-8; every other type counts as active.
bool Light::IsActiveLight() const
{
    switch (m_Type)
    {
    case kLightSpot:
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    case kLightPoint:
        return m_Range >= 1e-8f;
    default:
        return true;
    }
}

const VertexLightDesc& Light::GetDeviceLight()
{
    // The cached description is reused until Reset, SetType, TransformChanged or AwakeAfterLoad
    // clears the flag.
    if (m_DeviceLightValid)
        return m_DeviceLight;
    VertexLightDesc& d = m_DeviceLight;
    // Colour is premultiplied by intensity, alpha included.
    d.color[0] = m_Color.r * m_Intensity;
    d.color[1] = m_Color.g * m_Intensity;
    d.color[2] = m_Color.b * m_Intensity;
    d.color[3] = m_Color.a * m_Intensity;
    d.range = m_Range;
    d.type = m_Type;
    // Quadratic attenuation is 25 / range squared, so a range of 10 gives 0.25, the same factor
    // LightAttenuationAt uses. A range of 0 or less gives 0.
    const float attenuation = m_Range > 0 ? 25.0f / (m_Range * m_Range) : 0.0f;
    const Vector3f direction = GetWorldDirection();
    switch (m_Type)
    {
    case kLightDirectional:
        // A directional light is sent as a direction with w = 0. The spot direction gets a
        // placeholder x axis, and spotAngle -1 means no cone.
        d.position[0] = direction.x, d.position[1] = direction.y, d.position[2] = direction.z, d.position[3] = 0;
        d.spotDirection[0] = 1, d.spotDirection[1] = d.spotDirection[2] = d.spotDirection[3] = 0;
        d.quadraticAttenuation = 0;
        d.spotAngle = -1;
        break;
    case kLightPoint:
    case kLightSpot:
        d.position[0] = m_WorldPosition.x, d.position[1] = m_WorldPosition.y, d.position[2] = m_WorldPosition.z;
        // w = 1 marks a positional light.
        d.position[3] = 1;
        if (m_Type == kLightSpot)
        {
            d.spotDirection[0] = direction.x, d.spotDirection[1] = direction.y, d.spotDirection[2] = direction.z;
            d.spotDirection[3] = 0;
            d.spotAngle = m_SpotAngle;
        }
        else
        {
            d.spotDirection[0] = 1, d.spotDirection[1] = d.spotDirection[2] = d.spotDirection[3] = 0;
            d.spotAngle = -1;
        }
        d.quadraticAttenuation = attenuation;
        break;
    default:
        // For an unknown type, position and spot fields keep their earlier contents, and the
        // result is still cached as valid.
        ErrorStringObject("Unsupported light type", GetInstanceID());
        break;
    }
    m_DeviceLightValid = true;
    return m_DeviceLight;
}

void Light::SetupVertexLight(int deviceLightIndex)
{
    GetGfxDevice().SetLight(deviceLightIndex, GetDeviceLight());
}

void Light::GetLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& outMatrix) const
{
    // A range of 0 or less gives a zero scale instead of a division by zero; the cookie size below
    // is handled the same way.
    const float inverseRange = m_Range > 0 ? 1.0f / m_Range : 0.0f;
    Matrix4x4f scale;
    switch (m_LightTextureMode)
    {
    case 1:
        // Point light: a uniform scale by 1/range maps the light's sphere to unit radius. With
        // range 10, a point 5 units away lands at 0.5.
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        outMatrix = scale * worldToLight;
        break;
    case 2:
    {
        const float inverseSize = m_CookieSize > 0 ? 1.0f / m_CookieSize : 0.0f;
        Matrix4x4f translate;
        // Directional cookie: scale by 1/cookieSize, then shift by 0.5. With a cookie size of 10,
        // light-space x from -5 to 5 maps to 0 to 1; z is scaled to 0.
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0));
        scale.SetScale(Vector3f(inverseSize, inverseSize, 0));
        outMatrix = translate * scale * worldToLight;
        break;
    }
    case 0:
    {
        Matrix4x4f projection;
        // Spot light: clears the constant w term and takes w from depth times 2/cotangent, so
        // after the divide x and y shrink with distance along the spot's axis.
        projection[15] = 0;
        projection[11] = m_SpotCotangent != 0 ? 2.0f / m_SpotCotangent : 0.0f;
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        outMatrix = projection * scale * worldToLight;
        break;
    }
    default:
        break;
    }
}

void Light::SetLightKeyword() const
{
    // The light's own bit is passed together with the mask of all five light keywords.
    const uint32_t all = LightKeywordBit(0) | LightKeywordBit(1) | LightKeywordBit(2) | LightKeywordBit(3) |
                         LightKeywordBit(4);
    SwitchShaderKeywords(LightKeywordBit(m_LightKeyword), all);
}

void Light::SetLightColorAndTexture(float fade) const
{
    static const BuiltinVector lightColor("_LightColor0");
    static const int lightTexture = InternShaderPropertyName("_LightTexture0");
    // fade scales the colour on top of intensity. The texture is set only when the light has one,
    // so otherwise whatever was bound before stays bound.
    const float s = m_Intensity * fade;
    lightColor.Set(m_Color.r * s, m_Color.g * s, m_Color.b * s, m_Color.a * s);
    if (Texture* texture = m_LightTexture)
        SetGlobalTexture(lightTexture, texture);
}

float LightAttenuationAt(const Light& light, float squaredDistance)
{
    const float range = light.m_Range;
    if (range <= 0)
        return 0;
    // Example: range 10 and squared distance 25 give 1 / (1 + 25 * 25 / 100) = 1 / 7.25, about
    // 0.14. A range of 0 or less gives 0.
    return 1.0f / (1.0f + squaredDistance * 25.0f / (range * range));
}

void UpdateAllLightHalosAndFlares()
{
    std::vector<Object*> lights;
    Object::CollectDerivedObjects(ClassID(Light), &lights);
    for (Object* object : lights)
    {
        static_cast<Light*>(object)->UpdateHalo();
        static_cast<Light*>(object)->UpdateFlare();
    }
}
