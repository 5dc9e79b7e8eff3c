/*
 * Draws lens flares and keeps their components in step with the flare manager. GetFlareImageRect
 * finds an element's cell in the flare texture, inset by half a texel. BuildFlareQuads writes four
 * coloured, textured vertices per element, and Flare::Render feeds both into a chunk of the
 * device's dynamic VBO and draws it. LensFlare takes a handle from FlareManager and pushes its
 * asset, position, colour and layers to it, and FlareLayer adds its object's camera to the
 * manager.
 */
#include "Runtime/Camera/Flare.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/GraphicsCaps.h"

FlareImageRect GetFlareImageRect(int layout, unsigned int i, float hx, float hy)
{
    if (layout == 0)
    {
        // One large image over the top half, four small ones below.
        if (i == 0)
            return {hx, 1 - hx, hy, 0.5f - hy};
        // Example: index 3 gives c 0 and r 1, so x spans hx to 0.5 - hx and y spans 0.75 + hy to 1
        // - hy.
        const float c = float((i - 1) % 2), r = float((i - 1) / 2);
        return {c / 2 + hx, (c + 1) / 2 - hx, 0.5f + r / 4 + hy, 0.5f + (r + 1) / 4 - hy};
    }
    if (layout == 1)
    {
        // One large, two medium on the lower left, eight small on the lower right.
        if (i == 0)
            return {0, 1 - hx, 0, 0.5f - hy};
        if (i == 1)
            return {0, 0.5f - hx, 0.5f, 0.75f - hy};
        if (i == 2)
            return {0, 0.5f - hx, 0.75f, 1 - hy};
        // Example: index 4 gives c 1 and r 0, so x spans 0.75 + hx to 1 - hx and y spans 0.5 + hy
        // to 0.625 - hy.
        const float c = float((i - 3) % 2), r = float((i - 3) / 2);
        return {0.5f + c / 4 + hx, 0.5f + (c + 1) / 4 - hx, 0.5f + r / 8 + hy, 0.5f + (r + 1) / 8 - hy};
    }
    // A grid of (layout - 1) x (layout - 1), row by row from the top left.
    const float k = float(layout - 1);
    // Layout 3 is a 2 x 2 grid: index 3 gives c 1 and r 1, the last cell, from 0.5 + hx to 1 - hx
    // and from 0.5 + hy to 1 - hy.
    const float c = float(i % unsigned(layout - 1)), r = float(i / unsigned(layout - 1));
    return {c / k + hx, (c + 1) / k - hx, r / k + hy, (r + 1) / k - hy};
}

void BuildFlareQuads(const FlareDescription& flare, const Vector3f& p, float b, const ColorRGBAf& sourceColor,
                     bool swapRedBlue, GUITextureVertex* out)
{
    // The direction of the source from the screen centre, for rotated elements.
    float dx = 1, dy = 0;
    const float lengthSquared = p.x * p.x + p.y * p.y;
    // Near the centre, at a squared length of 0.00001 or less, the direction stays (1, 0), which
    // avoids a division by zero.
    if (lengthSquared > 0.00001f)
    {
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        dx = p.x * inverse;
        dy = p.y * inverse;
    }
    for (int i = 0; i < flare.elementCount; ++i)
    {
        const FlareElement& element = flare.elements[i];
        const FlareImageRect image = GetFlareImageRect(flare.textureLayout, element.m_ImageIndex, flare.halfTexelU,
                                                       flare.halfTexelV);
        // Scaled by the depth, the quad keeps its size on screen at any distance.
        float h = 0.01f * element.m_Size * p.z;
        if (element.m_Zoom)
            h *= b;
        // Unrotated, the corners sit at plus or minus h on both axes. Rotated, they turn to follow
        // (dx, dy), and because 1.4 is close to the square root of 2 they stay at about the same
        // distance from the centre.
        const float a = element.m_Rotate ? 1.4f * h * dx : h;
        const float e = element.m_Rotate ? 1.4f * h * dy : h;
        // The centre slides along the line from the source through the screen centre: t 0 sits on
        // the source, t 1 on the centre and t 2 mirrors the source, so p.x 0.4 with t 2 gives cx
        // -0.4.
        const float t = element.m_Position;
        const float cx = (1 - t) * p.x;
        const float cy = (1 - t) * p.y;
        ColorRGBAf color = element.m_Color;
        // Elements that use the light colour are scaled by brightness only when m_Fade is set; all
        // others are always scaled by it.
        if (element.m_UseLightColor)
        {
            color = color * sourceColor;
            if (element.m_Fade)
                color = color * b;
        }
        else
            color = color * b;
        ColorRGBA8 bytes = ConvertToColorRGBA8(color);
        if (swapRedBlue)
            std::swap(bytes.r, bytes.b);
        // Element i fills vertices 4i to 4i + 3, so out must hold four vertices per element.
        GUITextureVertex* v = out + 4 * i;
        // V is stored as 1 - v, flipping the cell vertically.
        const float corners[4][4] = {{cx - a, cy - e, image.u1, 1 - image.v0},
                                     {cx + e, cy - a, image.u0, 1 - image.v0},
                                     {cx + a, cy + e, image.u0, 1 - image.v1},
                                     {cx - e, cy + a, image.u1, 1 - image.v1}};
        for (int k = 0; k < 4; ++k)
        {
            v[k].x = corners[k][0];
            v[k].y = corners[k][1];
            v[k].z = p.z;
            v[k].color[0] = bytes.r;
            v[k].color[1] = bytes.g;
            v[k].color[2] = bytes.b;
            v[k].color[3] = bytes.a;
            v[k].u = corners[k][2];
            v[k].v = corners[k][3];
        }
    }
}

// --- Flare: data files may name it, but nothing in this system creates one.

IMPLEMENT_CLASS_NO_STARTUP_ENTRY(Flare)

Flare::Flare(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

Flare::~Flare() = default;

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", 0x800);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", 0x800);
    transfer.Transfer(m_Elements, "m_Elements", 0x800);
    transfer.Transfer(m_UseFog, "m_UseFog", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(Flare)

void Flare::Reset()
{
    Super::Reset();
    m_TextureLayout = 0;
    // A reset flare starts with one default element.
    m_Elements.assign(1, FlareElement());
    m_UseFog = true;
}

void Flare::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // -1 marks the half-texel insets stale; the next Render recomputes them from the texture.
    m_HalfTexelU = m_HalfTexelV = -1;
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture;
}

void Flare::Render(const Vector3f& p, float brightness, const ColorRGBAf& sourceColor,
                   const VertexChannelBindings& bindings)
{
    if (m_HalfTexelU == -1)
    {
        Texture* texture = m_FlareTexture;
        // Without a texture the inset is 0.
        m_HalfTexelU = texture ? 0.5f * texture->GetTexelSizeX() : 0;
        m_HalfTexelV = texture ? 0.5f * texture->GetTexelSizeY() : 0;
    }
    if (m_UseFog)
        if (RenderSettings* settings = GetRenderSettingsPtr())
            brightness *= 1 - settings->GetFogAmountAt(p.z);
    const int count = int(m_Elements.size());
    // An empty flare draws nothing and requests no vertices.
    if (count == 0)
        return;
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t mask = kVertexChannelMaskVertex | kVertexChannelMaskColor | kVertexChannelMaskUV0;
    // If the dynamic VBO cannot supply four vertices per element, nothing is drawn this time.
    if (!vbo.GetChunk(mask, 4 * count, 0, kChunkQuads, &vertices, &indices))
        return;
    FlareDescription description;
    description.elements = m_Elements.data();
    description.elementCount = count;
    description.textureLayout = m_TextureLayout;
    description.halfTexelU = m_HalfTexelU;
    description.halfTexelV = m_HalfTexelV;
    BuildFlareQuads(description, p, brightness, sourceColor, gGraphicsCaps.useBGRAVertexColors,
                    static_cast<GUITextureVertex*>(vertices));
    // The chunk is released with the same vertex count before it is drawn.
    vbo.ReleaseChunk(4 * count, 0);
    vbo.DrawChunk(bindings, 2 * count);
}

// --- LensFlare: like the asset, kept for its layout.

IMPLEMENT_CLASS_NO_STARTUP_ENTRY(LensFlare)

LensFlare::LensFlare(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
    // The same ignore mask as Reset, so a component that is never reset starts the same way.
    m_IgnoreLayers.m_Bits = 6;
}

LensFlare::~LensFlare() = default;

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Brightness, "m_Brightness", 0);
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers", 0);
    transfer.Transfer(m_Directional, "m_Directional", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1, 1, 1, 0);
    m_Brightness = 1;
    m_IgnoreLayers.m_Bits = 6;
    m_Directional = false;
}

void LensFlare::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Only a registered flare re-sends its data, and not when the awake follows a load from disk.
    if (m_Handle != -1 && !(awakeMode & kDidLoadFromDisk))
        PushData();
}

void LensFlare::RegisterWithUpdateManagers()
{
    // The handle is taken first, so PushData has a slot to update.
    m_Handle = FlareManager::Get().AddFlare();
    PushData();
}

void LensFlare::UnregisterFromUpdateManagers()
{
    if (m_Handle != -1)
        FlareManager::Get().DeleteFlare(m_Handle);
    // Set back to -1, so AwakeAfterLoad and a second unregistration leave the manager alone.
    m_Handle = -1;
}

void LensFlare::PushData()
{
    Transform* transform = QueryComponent<Transform>();
    // A directional flare sends the transform's forward direction instead of a position; without a
    // Transform the origin is sent.
    const Vector3f position = !transform ? Vector3f(0, 0, 0)
                              : m_Directional ? transform->TransformDirection(Vector3f(0, 0, 1))
                                              : transform->GetPosition();
    FlareManager::Get().UpdateFlare(m_Handle, m_Flare, position, m_Directional, m_Brightness, m_Color,
                                    GetGameObject().GetLayerMask(), m_IgnoreLayers.m_Bits);
}

// --- FlareLayer

IMPLEMENT_CLASS(FlareLayer)

FlareLayer::FlareLayer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

FlareLayer::~FlareLayer() = default;

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

void FlareLayer::RegisterWithUpdateManagers()
{
    // Only a camera already on the object when this registers is added; without one, nothing
    // happens.
    if (Camera* camera = QueryComponent<Camera>())
        FlareManager::Get().AddCamera(*camera);
}

void FlareLayer::UnregisterFromUpdateManagers()
{
    if (Camera* camera = QueryComponent<Camera>())
        FlareManager::Get().RemoveCamera(*camera);
}
