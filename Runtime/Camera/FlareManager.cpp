/*
 * Keeps flare sources in one process-wide manager and draws them for each camera. Lights call
 * UpdateLightFlare, which takes a slot from AddFlare and pushes the light's position, colour and
 * layers through UpdateFlare; a handle is simply the slot's index. AddCamera gives a camera one
 * brightness per slot, and AddFlare keeps every camera's list as long as m_Records, so one index
 * reaches both. RenderFlares, for the current camera, first steps each brightness towards what the
 * camera can see, then draws each lit flare with the built-in flare material in camera space.
 */
#include "Runtime/Camera/FlareManager.h"

#include <cmath>
#include <cstring>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/BuiltinMaterials.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShaderGlobals.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

using Quarn::Material;

namespace
{
PPtr<Material> gFlareMaterial;

Material* FlareMaterial()
{
    return GetBuiltinShaderMaterial(gFlareMaterial, "Internal-Flare.shader");
}

// The ray hook of the physics manager in its slot; no physics means nothing blocks.
bool RayBlocked(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask)
{
    // Only a manager derived from GameManager offers Raycast, so an empty slot or any other object
    // there counts as an unobstructed path.
    Object* physics = ManagerFromTable(kPhysicsManager);
    if (!physics || !physics->IsDerivedFrom(ClassID(GameManager)))
        return false;
    // The ray goes to Raycast by address, origin first and direction second; its result is
    // returned as is, true meaning blocked.
    const struct
    {
        Vector3f origin;
        Vector3f direction;
    } ray = {origin, direction};
    return static_cast<GameManager*>(physics)->Raycast(&ray, distance, nullptr, int(layerMask));
}
} // namespace

FlareManager& FlareManager::Get()
{
    static FlareManager manager;
    return manager;
}

int FlareManager::AddFlare()
{
    // A slot freed by DeleteFlare is reused first; its record is reset and every camera's
    // brightness for it goes back to 0, so a new source fades in instead of inheriting the old
    // one's glow.
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (!m_Records[i].used)
        {
            m_Records[i] = FlareRecord();
            for (auto& entry : m_Cameras)
                entry.second[i] = 0;
            return int(i);
        }
    // With no free slot, the record list and every camera's list grow together and stay the same
    // length.
    m_Records.push_back(FlareRecord());
    for (auto& entry : m_Cameras)
        entry.second.push_back(0);
    return int(m_Records.size() - 1);
}

void FlareManager::UpdateFlare(int handle, Flare* flare, const Vector3f& position, bool directional, float brightness,
                               const ColorRGBAf& color, uint32_t layers, uint32_t ignoreLayers)
{
    // Out-of-range handles, including the -1 a light holds when it has no flare, are ignored.
    if (handle < 0 || handle >= int(m_Records.size()))
        return;
    FlareRecord& record = m_Records[size_t(handle)];
    // Kept as an instance ID and resolved again each frame in RenderFlares, so a null flare (ID 0)
    // or one that no longer resolves is skipped there.
    record.flare = flare ? flare->GetInstanceID() : 0;
    record.position = position;
    record.directional = directional;
    record.brightness = brightness;
    record.color = color;
    record.layers = layers;
    record.ignoreLayers = ignoreLayers;
}

void FlareManager::DeleteFlare(int handle)
{
    // Only marks the slot free; the slot stays in every list, so other handles keep their indices.
    if (handle >= 0 && handle < int(m_Records.size()))
        m_Records[size_t(handle)].used = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    // Calling this again for a known camera resets all of its brightnesses to 0.
    m_Cameras[&camera].assign(m_Records.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Cameras.erase(&camera);
}

const std::vector<float>* FlareManager::GetCameraBrightness(Camera& camera) const
{
    auto it = m_Cameras.find(&camera);
    return it == m_Cameras.end() ? nullptr : &it->second;
}

float FlareManager::GetFadeStep()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Example: at 60 frames a second the step is 3/60 = 0.05, so a flare fades in over 20 frames
    // and, falling at half that rate, fades out over 40.
    return time ? 3.0f * time->GetDeltaTime() : 3.0f;
}

void FlareManager::UpdateBrightness(Camera& camera, float up)
{
    auto it = m_Cameras.find(&camera);
    if (it == m_Cameras.end())
        return;
    std::vector<float>& brightness = it->second;
    const float down = up * 0.5f;
    const Vector3f eye = camera.GetPosition();
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const FlareRecord& record = m_Records[i];
        // Free slots and records whose every layer is ignored keep their brightness unchanged.
        if (!record.used || (record.layers & ~record.ignoreLayers) == 0)
            continue;
        // A directional record holds a direction, so it is tested at a point one unit from the eye
        // that moves with the camera.
        const Vector3f point = record.directional ? eye + record.position : record.position;
        const Vector3f viewport = camera.WorldToViewportPoint(point);
        // The target drops to 0 for a point beyond the far plane or behind the eye, outside the
        // open viewport square (a point exactly on an edge counts as outside), or when a ray from
        // the eye on the layers not ignored is blocked; directional rays reach 10000 units along
        // the negated stored vector.
        float target = 1;
        // A point behind the camera projects into the viewport mirrored: it is hidden too.
        if (!record.directional && (viewport.z >= camera.GetFar() || viewport.z <= 0))
            target = 0;
        else if (!(viewport.x > 0 && viewport.x < 1 && viewport.y > 0 && viewport.y < 1))
            target = 0;
        else if (record.directional)
            target = RayBlocked(eye, -record.position, 10000, ~record.ignoreLayers) ? 0 : 1;
        else
        {
            // A point source is tested only up to its own distance, so objects behind it don't
            // hide it; at distance 0 no ray is cast and it stays visible.
            const Vector3f toSource = record.position - eye;
            const float distance = Magnitude(toSource);
            if (distance > 0 && RayBlocked(eye, toSource / distance, distance, ~record.ignoreLayers))
                target = 0;
        }
        // Brightness moves at most one step a frame, clamped to 0..1. Example: with up 0.05, a
        // hidden flare at 0.3 drops to 0.275.
        float& b = brightness[i];
        if (target > b)
            b = std::min(b + up, 1.0f);
        else if (target < b)
            b = std::max(b - down, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    // Runs for whichever camera is current; without the flare shader nothing is faded or drawn.
    Camera* camera = GetCurrentCameraPtr();
    Material* material = FlareMaterial();
    if (!camera || !material || !material->GetShader())
        return;
    // A camera with no flare layer has no entry, so UpdateBrightness returns at once and the
    // lookup below ends the call.
    UpdateBrightness(*camera, GetFadeStep());
    auto it = m_Cameras.find(camera);
    if (it == m_Cameras.end())
        return;

    GfxDevice& device = GetGfxDevice();
    // The view is set to identity because flare points are already in camera space; both saved
    // matrices are restored at the end.
    float savedView[16], savedWorld[16];
    std::memcpy(savedView, device.GetViewMatrix(), sizeof savedView);
    std::memcpy(savedWorld, device.GetWorldMatrix(), sizeof savedWorld);
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());

    static const int flareTexture = InternShaderPropertyName("_FlareTexture");
    const Matrix4x4f& toCamera = camera->GetWorldToCameraMatrix();
    Texture* previous = nullptr;
    const VertexChannelBindings* bindings = nullptr;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const FlareRecord& record = m_Records[i];
        const float cameraBrightness = it->second[i];
        // Records are skipped when free, fully dark for this camera, or when their flare ID no
        // longer resolves.
        Flare* flare = record.used && cameraBrightness > 0 ? PPtr<Flare>::FromInstanceID(record.flare).Dereference()
                                                           : nullptr;
        // Directional flares are then placed at twice the near distance along the negated stored
        // vector, turned by the camera's rotation only; with a near plane of 0.3 the point sits
        // 0.6 units out.
        if (!flare)
            continue;
        // Directional flares sit just beyond the near plane.
        const Vector3f p = record.directional
                               ? toCamera.MultiplyVector3(-(record.position * (2 * camera->GetNear())))
                               : toCamera.MultiplyPoint3(record.position);
        Texture* texture = flare->GetTexture();
        // Consecutive flares sharing a texture reuse the applied pass; only a change of texture
        // sets _FlareTexture and applies the pass again.
        if (texture != previous)
        {
            SetGlobalTexture(flareTexture, texture);
            bindings = material->SetPassWithShader(0, material->GetShader(), 0);
            previous = texture;
        }
        // If the pass gave no bindings, flares are skipped until a later texture change applies it
        // again.
        if (bindings)
            flare->Render(p, cameraBrightness * record.brightness, record.color, *bindings);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void UpdateLightFlare(Light& light)
{
    // Only an asset whose class is exactly Flare is used; anything else removes the light's flare.
    Object* asset = light.m_Flare;
    Flare* flare = asset && asset->GetClassID() == ClassID(Flare) ? static_cast<Flare*>(asset) : nullptr;
    FlareManager& manager = FlareManager::Get();
    if (!flare || !light.GetEnabled() || !light.IsActive())
    {
        RemoveLightFlare(light);
        return;
    }
    // -1 marks a light without a slot; a slot is taken on first need and kept while the light
    // stays eligible.
    if (light.m_FlareHandle == -1)
        light.m_FlareHandle = manager.AddFlare();
    RenderSettings* settings = GetRenderSettingsPtr();
    Transform* transform = light.QueryComponent<Transform>();
    const bool directional = light.GetType() == kLightDirectional;
    // Without a transform the world position is used even for a directional light; with one, a
    // directional light passes its forward axis and any other light its position.
    const Vector3f position = !transform ? light.GetWorldPosition()
                              : directional ? transform->TransformDirection(Vector3f(0, 0, 1))
                                            : transform->GetPosition();
    // The colour is the light's colour times its intensity; with no render settings the strength
    // is 1.
    manager.UpdateFlare(light.m_FlareHandle, flare, position, directional, settings ? settings->GetFlareStrength() : 1,
                        light.m_Color * light.m_Intensity, light.GetGameObject().GetLayerMask(), 6);
}

void RemoveLightFlare(Light& light)
{
    // The handle always ends at -1, so the next UpdateLightFlare takes a fresh slot.
    if (light.m_FlareHandle != -1)
        FlareManager::Get().DeleteFlare(light.m_FlareHandle);
    light.m_FlareHandle = -1;
}
