/*
 * Draws a texture as a grid of quads in pixel space over a camera's viewport, with the four
 * borders keeping their pixel size. The screen rectangle comes from the transform's position and
 * lossy scale, read as viewport fractions, plus the pixel inset. Each draw fills one dynamic VBO
 * chunk from that rectangle. Each element owns a private material, made from the shared
 * GUI-texture material's shader with the texture put on it. That sheet is rebuilt after load, when
 * the texture is set, and at render time if it is missing or the texture's size or quality level
 * differs from the cached values.
 */
#include "Runtime/Camera/RenderLayers/GUITexture.h"

#include <algorithm>
#include <cstring>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"

using Quarn::Material;

IMPLEMENT_CLASS(GUITexture)

GUITexture::GUITexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Color(0.5f, 0.5f, 0.5f, 0.5f), m_CachedQuality(Texture::GetTextureQuality())
{
}

GUITexture::~GUITexture()
{
    // The sheet is created by this element alone, so it is deleted along with it.
    DestroyPropertySheet();
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_PixelInset, "m_PixelInset", 0);
    transfer.Transfer(m_LeftBorder, "m_LeftBorder", 0);
    transfer.Transfer(m_RightBorder, "m_RightBorder", 0);
    transfer.Transfer(m_TopBorder, "m_TopBorder", 0);
    transfer.Transfer(m_BottomBorder, "m_BottomBorder", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

void GUITexture::Reset()
{
    Super::Reset();
    // Gives the same half-grey, half-alpha colour as the constructor; the texture and the sheet
    // are left untouched.
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Transfer writes m_Texture straight into the field during load, bypassing SetTexture, so the
    // sheet for a loaded object is built here.
    BuildPropertySheet();
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    BuildPropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

void GUITexture::DestroyPropertySheet()
{
    // A sheet that another sweep has already destroyed reads as null here and is not deleted
    // twice; the handle is cleared either way.
    if (Material* sheet = m_Sheet)
        DeleteObject(sheet);
    m_Sheet = PPtr<Material>();
}

void GUITexture::BuildPropertySheet()
{
    Material* shared = GetGUITextureMaterial();
    Texture* texture = m_Texture;
    // With no shared material or no texture, the current sheet is kept rather than destroyed.
    if (!shared || !texture)
        return;
    DestroyPropertySheet();
    Material* sheet = Material::CreateMaterial(shared->GetShader(), 13);
    m_Sheet = sheet;
    if (sheet)
        PutGUITexture(*sheet, *texture);
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Transform* transform = QueryComponent<Transform>();
    const Vector3f p = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f s = transform ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    const float w = cameraRect.width;
    const float h = cameraRect.height;
    const Rectf& inset = m_PixelInset;
    Rectf rect;
    // Example: p.x 0.5, s.x 0.2, width 800, inset x -10 and width 20 give x = 0.4*800 - 10 = 310
    // and right edge 0.6*800 - 10 + 20 = 490, so width 180.
    rect.x = (p.x - 0.5f * s.x) * w + inset.x;
    rect.width = (p.x + 0.5f * s.x) * w + inset.x + inset.width - rect.x;
    rect.y = (p.y - 0.5f * s.y) * h + inset.y;
    rect.height = (p.y + 0.5f * s.y) * h + inset.y + inset.height - rect.y;
    return rect;
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = m_Texture;
    if (!texture)
        return;
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    // Quality only matters for mipmapped textures; other textures cache 0, so quality changes
    // never rebuild their sheet.
    const int quality = texture->HasMipMap() ? Texture::GetTextureQuality() : 0;
    if (m_Sheet.IsNull() || width != m_CachedWidth || height != m_CachedHeight || quality != m_CachedQuality)
    {
        m_CachedWidth = width;
        m_CachedHeight = height;
        m_CachedQuality = quality;
        BuildPropertySheet();
    }
    Material* sheet = m_Sheet;
    if (!sheet)
        return;

    GfxDevice& device = GetGfxDevice();
    DeviceMatrices saved;
    // The device matrices are saved here and restored at the end, so the camera's transforms
    // outlive this pixel-space draw.
    SaveDeviceMatrices(saved);
    Matrix4x4f projection;
    // The pixel matrix covers only the camera's width and height, matching GetScreenRect, which
    // measures from the viewport's own origin.
    LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), projection);
    device.SetProjectionMatrix(projection.GetPtr());
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    device.SetWorldMatrix(Matrix4x4f::identity.GetPtr());

    const ColorRGBA8 color = PrepareGUIVertexColor(ConvertToColorRGBA8(m_Color));
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t mask = kVertexChannelMaskVertex | kVertexChannelMaskColor | kVertexChannelMaskUV0;
    // If no chunk is available nothing is drawn, but the matrices are still restored below.
    if (vbo.GetChunk(mask, kGUITextureGridVertexCount, kGUITextureGridIndexCount, kChunkTriangles, &vertices,
                     &indices))
    {
        BuildGUIElementGridGeometry(GetScreenRect(cameraRect), width, height, m_LeftBorder, m_RightBorder, m_TopBorder,
                                    m_BottomBorder, color, static_cast<GUITextureVertex*>(vertices));
        std::memcpy(indices, kGUITextureGridIndices, sizeof kGUITextureGridIndices);
        vbo.ReleaseChunk(kGUITextureGridVertexCount, kGUITextureGridIndexCount);
        // Every pass of the sheet draws the same chunk. Passes whose SetPass gives no bindings are
        // skipped. The triangle count is the index count divided by three.
        for (int pass = 0, passes = sheet->GetPassCount(); pass < passes; ++pass)
            if (const VertexChannelBindings* bindings = sheet->SetPass(pass))
                vbo.DrawChunk(*bindings, kGUITextureGridIndexCount / 3);
    }
    LoadDeviceMatrices(saved);
}
