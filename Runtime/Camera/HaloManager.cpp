/*
 * Builds and draws halo geometry for the level's halo manager. Lights call UpdateLightHalo, which
 * gets a handle from AddHalo and pushes position, colour and size through UpdateHalo; a handle of
 * 0 means no halo. Once awake, the manager is a render queue callback at kHaloQueue; each call to
 * RenderQueue writes 21 vertices per visible halo into the device's dynamic VBO through
 * BuildHaloVertices and draws them as one triangle strip with the built-in halo material under an
 * identity view matrix.
 */
#include "Runtime/Camera/HaloManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/Camera/BuiltinMaterials.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

using Quarn::Material;

namespace
{
PPtr<Material> gHaloMaterial;

Material* HaloMaterial()
{
    return GetBuiltinShaderMaterial(gHaloMaterial, "Internal-Halo.shader");
}

// The colour's four bytes are copied as they lie in memory, so callers choose the channel order
// beforehand.
void Put(GUITextureVertex& v, float x, float y, float z, ColorRGBA8 color, float u, float t)
{
    v.x = x;
    v.y = y;
    v.z = z;
    std::memcpy(v.color, &color, 4);
    v.u = u;
    v.v = t;
}
} // namespace

int BuildHaloVertices(const HaloRecord* records, int count, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                      bool swapRedBlue, GUITextureVertex* out)
{
    // Records past the cap are never looked at, matching the room RenderQueue reserves.
    if (count > kMaxHalosPerDraw)
        count = kMaxHalosPerDraw;
    // Rim points around the square of half-size r, with their texture coordinates; the ninth
    // closes the fan.
    static const float kRim[9][4] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0},   {0, -1, 0.5f, 0}, {1, -1, 1, 0},
                                     {1, 0, 1, 0.5f},  {1, 1, 1, 1},     {0, 1, 0.5f, 1},  {-1, 1, 0, 1},
                                     {-1, 0, 0, 0.5f}};
    // drawn counts halos written, so out is filled densely with no gaps for culled records.
    int drawn = 0;
    for (int i = 0; i < count; ++i)
    {
        const HaloRecord& halo = records[i];
        const float r = halo.size;
        // c is in camera space; a halo is culled when its centre is less than r in front of the
        // camera or behind it, or when it shares no layer with the camera's mask.
        const Vector3f c = worldToCamera.MultiplyPoint3(halo.position);
        // The camera looks along -z: skip halos it is inside of or in front of.
        if (c.z > -r || !(halo.layers & cullingMask))
            continue;
        // Between depths r and 2 r every channel is scaled by k/256. Example: c.z = -1.5 r gives k
        // = floor(382.5 - 255 + 0.5) = 128, so a channel of 200 becomes 100; at -2 r k reaches
        // 255.
        ColorRGBA8 color = halo.color;
        if (c.z > -2 * r)
        {
            // Fades in while the distance grows from r to 2 r.
            const int k = int(std::floor(-255.0f * c.z / r - 255.0f + 0.5f));
            color = ColorRGBA8(uint8_t(color.r * k / 256), uint8_t(color.g * k / 256), uint8_t(color.b * k / 256),
                               uint8_t(color.a * k / 256));
        }
        // Swapping comes after the fade, so the scaling works on the record's own channel order.
        if (swapRedBlue)
            std::swap(color.r, color.b);
        GUITextureVertex* v = out + drawn * kHaloVertexCount;
        // The centre is pulled a third of r towards the camera while the rim stays at the halo's
        // depth, giving a shallow cone.
        const float centreZ = c.z + 0.333f * r;
        int n = 0;
        // Layout: centre, a centre and rim pair for each of the nine rim points, then the centre
        // twice, 1 + 18 + 2 = 21. Every other triangle of the pairs has zero area, and the
        // trailing centres join this fan to the next halo's in the single strip.
        Put(v[n++], c.x, c.y, centreZ, color, 0.5f, 0.5f);
        for (const float* rim : kRim)
        {
            Put(v[n++], c.x, c.y, centreZ, color, 0.5f, 0.5f);
            Put(v[n++], c.x + rim[0] * r, c.y + rim[1] * r, c.z, color, rim[2], rim[3]);
        }
        Put(v[n++], c.x, c.y, centreZ, color, 0.5f, 0.5f);
        Put(v[n++], c.x, c.y, centreZ, color, 0.5f, 0.5f);
        ++drawn;
    }
    return drawn;
}

IMPLEMENT_CLASS(HaloManager)

HaloManager::HaloManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

HaloManager::~HaloManager()
{
    // Only a manager that got into the render queue takes itself out.
    if (m_InQueue)
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RemoveQueueCallback(this);
}

template<class TransferFunction>
void HaloManager::Transfer(TransferFunction& transfer)
{
    // Nothing beyond the base class's data is stored.
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(HaloManager)

void HaloManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Called only to resolve the halo material now rather than on the first draw.
    HaloMaterial();
    // A level's manager wakes before the level's managers are put in their slots: lights that
    // wake later find it there, and the lights already awake are brought over now.
    if (!ManagerFromTable(kHaloManager))
        SetManagerInTable(kHaloManager, this);
    UpdateAllLightHalosAndFlares();
    // m_InQueue keeps a manager that wakes twice from registering its callback twice.
    if (!m_InQueue)
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->AddQueueCallback(this, kHaloQueue);
            m_InQueue = true;
        }
}

int HaloManager::AddHalo()
{
    HaloRecord record;
    // Each new handle is one above the last record's, and records stay in creation order, so live
    // handles are unique; once the list empties they restart at 1, and 0 is never handed out.
    record.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(record);
    return record.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA8 color, float size, uint32_t layers)
{
    // A linear search by handle, so the cost grows with the number of halos.
    for (HaloRecord& halo : m_Halos)
        if (halo.handle == handle)
        {
            halo.position = position;
            halo.color = color;
            halo.size = size;
            halo.layers = layers;
            return;
        }
}

bool HaloManager::HasHalo(int handle) const
{
    for (const HaloRecord& halo : m_Halos)
        if (halo.handle == handle)
            return true;
    return false;
}

void HaloManager::DeleteHalo(int handle)
{
    for (auto it = m_Halos.begin(); it != m_Halos.end(); ++it)
        if (it->handle == handle)
        {
            // Erasing keeps the remaining order, which AddHalo relies on.
            m_Halos.erase(it);
            return;
        }
}

void HaloManager::RenderQueue()
{
    // Only the first kMaxHalosPerDraw records are drawn; no more fit in one 16-bit indexed strip.
    const int considered = std::min(int(m_Halos.size()), int(kMaxHalosPerDraw));
    Camera* camera = GetCurrentCameraPtr();
    Material* material = HaloMaterial();
    if (considered == 0 || !camera || !material)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t mask = kVertexChannelMaskVertex | kVertexChannelMaskColor | kVertexChannelMaskUV0;
    // Room is reserved for every considered halo before culling, with no index data; if the device
    // cannot supply it, nothing is drawn this time.
    if (!vbo.GetChunk(mask, considered * kHaloVertexCount, 0, kChunkTriangleStrip, &vertices, &indices))
        return;
    const int drawn = BuildHaloVertices(m_Halos.data(), considered, camera->GetWorldToCameraMatrix(),
                                        camera->GetCullingMask(), gGraphicsCaps.useBGRAVertexColors,
                                        static_cast<GUITextureVertex*>(vertices));
    // The chunk is released with the count actually written, before the early return, even when
    // that count is 0.
    vbo.ReleaseChunk(drawn * kHaloVertexCount, 0);
    if (drawn == 0)
        return;

    // The vertices are already in camera space, hence the identity view; both saved matrices are
    // restored whether or not the pass applied.
    float savedView[16], savedWorld[16];
    std::memcpy(savedView, device.GetViewMatrix(), sizeof savedView);
    std::memcpy(savedWorld, device.GetWorldMatrix(), sizeof savedWorld);
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    if (const VertexChannelBindings* bindings = material->SetPassWithShader(0, material->GetShader(), 0))
        // Every vertex of the one strip after the first two makes a triangle; counting 19 per
        // halo instead would cut the last fan triangles off from the third halo on.
        vbo.DrawChunk(*bindings, drawn * kHaloVertexCount - 2);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

HaloManager* GetHaloManagerPtr()
{
    return GetManagerFromTableAs<HaloManager>(kHaloManager);
}

void UpdateLightHalo(Light& light)
{
    // Without a halo manager the light keeps its handle and nothing changes.
    HaloManager* halos = GetHaloManagerPtr();
    if (!halos)
        return;
    if (!light.m_DrawHalo || !light.GetEnabled() || !light.IsActive())
    {
        RemoveLightHalo(light);
        return;
    }
    // A handle of an earlier level's manager means nothing to this one.
    if (light.m_HaloHandle == 0 || !halos->HasHalo(light.m_HaloHandle))
        light.m_HaloHandle = halos->AddHalo();
    RenderSettings* settings = GetRenderSettingsPtr();
    const float strength = settings ? settings->GetHaloStrength() : 0.5f;
    // Example: strength 0.5, intensity 1 and alpha 1 give e = 0.5, so a white light's halo has
    // half of each channel, and a range of 10 gives size 5.
    const float e = strength * light.m_Intensity * light.m_Color.a;
    const ColorRGBAf& c = light.m_Color;
    const ColorRGBA8 color = ConvertToColorRGBA8(ColorRGBAf(e * c.r, e * c.g, e * c.b, c.a * e));
    Transform* transform = light.QueryComponent<Transform>();
    // A transform's position is preferred; the light's own world position is the fallback.
    const Vector3f position = transform ? transform->GetPosition() : light.GetWorldPosition();
    halos->UpdateHalo(light.m_HaloHandle, position, color, strength * light.m_Range,
                      light.GetGameObject().GetLayerMask());
}

void RemoveLightHalo(Light& light)
{
    // The handle is cleared to 0 even when no manager exists to delete it from.
    if (light.m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->DeleteHalo(light.m_HaloHandle);
    light.m_HaloHandle = 0;
}
