/*
 * Draws a text element over the camera's image and reports its screen rectangle. Both paths first
 * pick a font and material: the element's own, else the font's material, else the built-in default
 * font and its material. They then fill a TextRendering from the serialized settings and place the
 * text in one of two modes. In pixel-correct mode the text is snapped to whole pixels; in
 * normalized mode the transform position is a fraction of the screen and glyphs are scaled by
 * 0.05.
 */
#include "Runtime/Camera/RenderLayers/GUIText.h"

#include <cmath>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextRendering.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

using Quarn::Material;

namespace
{
const char kGUITextLogSource[] = "Runtime/Camera/RenderLayers/GUIText";

PPtr<Font> gDefaultFont;

// The default font is loaded once and kept in a handle. justLoaded is true only on the call that
// performs the load, so the material check runs only then.
Font* LoadDefaultFont(bool& justLoaded)
{
    justLoaded = false;
    if (Font* font = gDefaultFont)
        return font;
    Font* font = GetBuiltinResource<Font>("Arial.ttf");
    gDefaultFont = font;
    justLoaded = font != nullptr;
    return font;
}
} // namespace

IMPLEMENT_CLASS_FULL(GUIText, nullptr, nullptr, &GUIText::CleanupClass)

GUIText::GUIText(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

GUIText::~GUIText() = default;

void GUIText::CleanupClass()
{
    // Clearing the handle means the next lookup after class clean-up loads the default font again.
    gDefaultFont = PPtr<Font>();
}

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", 0x800);
    // Keeps the fields that follow the variable-length string aligned in the stream.
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    transfer.Transfer(m_Alignment, "m_Alignment", 0x800);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset", 0);
    transfer.Transfer(m_LineSpacing, "m_LineSpacing", 0);
    transfer.Transfer(m_TabSize, "m_TabSize", 0);
    transfer.Transfer(m_Font, "m_Font", 0);
    transfer.Transfer(m_Material, "m_Material", 0);
    transfer.Transfer(m_FontSize, "m_FontSize", 0);
    transfer.Transfer(m_FontStyle, "m_FontStyle", 0);
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(GUIText)

void GUIText::Reset()
{
    Super::Reset();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0, 0);
}

void GUIText::SetFont(Font* font)
{
    m_Font = font;
}

void GUIText::SetMaterial(Material* material)
{
    m_Material = material;
}

std::pair<Font*, Material*> GUIText::GetFontAndMaterial()
{
    Font* font = m_Font;
    Material* material = m_Material;
    // An element without a material of its own borrows its font's material.
    if (!material && font)
        material = font->GetMaterial();
    // A missing font or material is filled from the default font, which can pair the element's own
    // font with the default font's material.
    if (!font || !material)
    {
        bool justLoaded = false;
        Font* fallback = LoadDefaultFont(justLoaded);
        if (!fallback)
        {
            LogMessage("Couldn't load default font!", 0, kGUITextLogSource, 242, kLogModeLog);
            return {nullptr, nullptr};
        }
        // A default font without a material is refused only on the load itself. On later calls a
        // null material can come back, and RenderGUIElement checks for it.
        if (justLoaded && !fallback->GetMaterial())
        {
            LogMessage("Couldn't load default font material!", 0, kGUITextLogSource, 247, kLogModeLog);
            return {nullptr, nullptr};
        }
        if (!font)
            font = fallback;
        if (!material)
            material = fallback->GetMaterial();
    }
    return {font, material};
}

Font* GUIText::GetFont()
{
    if (Font* font = m_Font)
        return font;
    bool justLoaded = false;
    return LoadDefaultFont(justLoaded);
}

void GUIText::FillTextSettings(TextRendering& settings, Font& font) const
{
    settings.SetFont(&font);
    settings.SetText(m_Text);
    settings.z = 0;
    settings.alignment = m_Alignment;
    settings.anchor = m_Anchor;
    // Text that is not pixel-correct, on a font that is not a grid font, is laid out at a tenth of
    // its size.
    settings.characterSize = (!m_PixelCorrect && !font.IsGridFont()) ? 0.1f : 1.0f;
    settings.lineSpacing = m_LineSpacing;
    settings.tabSize = m_TabSize * font.GetTabWidth();
    settings.pixelCorrect = m_PixelCorrect;
    settings.fontSize = m_FontSize;
    settings.fontStyle = m_FontStyle;
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return;
    const std::pair<Font*, Material*> drawWith = GetFontAndMaterial();
    if (!drawWith.first || !drawWith.second)
        return;
    TextRendering settings;
    FillTextSettings(settings, *drawWith.first);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    // Sized from the code units, so the text is walked once; the layout stops where 16-bit
    // indices would wrap.
    const int characters = settings.GetLaidOutLength();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(kVertexChannelMaskVertex | kVertexChannelMaskUV0, characters * 4, characters * 6,
                      kChunkTriangles, &vertices, &indices))
        return;
    const TextRendering::Result written =
        settings.RenderText(static_cast<TextVertex*>(vertices), static_cast<uint16_t*>(indices));
    vbo.ReleaseChunk(written.vertexCount, written.indexCount);

    // The device matrices are saved here and restored after the passes, so the caller's matrices
    // survive the draw.
    DeviceMatrices saved;
    SaveDeviceMatrices(saved);
    Transform* transform = QueryComponent<Transform>();
    const Vector3f position = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
    Matrix4x4f projection, view;
    if (!m_PixelCorrect)
    {
        // Normalized mode: the screen is the unit square, and the pixel offset is converted into
        // that unit by the camera size. Glyphs are scaled by 0.05 times the lossy scale, so a
        // 1-unit glyph at scale 1 covers 40 pixels of an 800-pixel-wide camera.
        projection.SetOrtho(0, 1, 0, 1, -1, 100);
        const Vector3f scale = transform ? transform->GetLossyScale() : Vector3f(1, 1, 1);
        view.SetTranslate(Vector3f(position.x + m_PixelOffset.x / cameraRect.width,
                                   position.y + m_PixelOffset.y / cameraRect.height, 0));
        Matrix4x4f scaling;
        scaling.SetScale(Vector3f(scale.x * 0.05f, scale.y * 0.05f, 1));
        view = view * scaling;
    }
    else
    {
        LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), projection);
        // Pixel mode: the origin is rounded to the nearest whole pixel. For example, width 800, x
        // 0.5 and offset 0.3 give floor(400.8) = 400. Glyphs are then scaled by the inverse of the
        // font's grid scale.
        const float tx = std::floor(cameraRect.width * position.x + m_PixelOffset.x + 0.5f);
        const float ty = std::floor(cameraRect.height * position.y + m_PixelOffset.y + 0.5f);
        const float k = GetFont() ? GetFont()->GetGridScale() : 1.0f;
        view.SetTranslate(Vector3f(tx, ty, 0));
        Matrix4x4f scaling;
        scaling.SetScale(Vector3f(1 / k, 1 / k, 1));
        view = view * scaling;
    }
    device.SetProjectionMatrix(projection.GetPtr());
    device.SetViewMatrix(view.GetPtr());

    Material& material = *drawWith.second;
    Shader* shader = material.GetShader();
    const int triangles = written.indexCount / 3;
    for (int pass = 0, passes = material.GetPassCount(); pass < passes; ++pass)
        if (const VertexChannelBindings* bindings = material.SetPassWithShader(pass, shader, 0))
            vbo.DrawChunk(*bindings, triangles);
    LoadDeviceMatrices(saved);
}

Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return Rectf();
    Font* font = GetFontAndMaterial().first;
    if (!font)
        return Rectf();
    TextRendering settings;
    FillTextSettings(settings, *font);
    const AABB bounds = settings.GetTextBounds();
    const Vector3f c = bounds.GetCenter();
    const Vector3f e = bounds.GetExtent();

    RenderManager* manager = GetRenderManagerPtr();
    // The rectangle is measured against the render manager's window and falls back to the camera
    // rectangle only when there is no manager. The normalized pixel offset is still divided by the
    // camera size.
    const Rectf window = manager ? manager->GetWindowRect() : cameraRect;
    Transform* transform = QueryComponent<Transform>();
    const Vector3f p = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
    if (!m_PixelCorrect)
    {
        const Vector3f scale = transform ? transform->GetLossyScale() : Vector3f(1, 1, 1);
        const float sx = 0.05f * scale.x;
        const float sy = 0.05f * scale.y;
        const float cx = c.x * sx + m_PixelOffset.x / cameraRect.width + p.x;
        const float cy = c.y * sy + m_PixelOffset.y / cameraRect.height + p.y;
        // Normalized mode: the text bounds are scaled by 0.05 times the lossy scale, shifted by
        // the position and offset, and then multiplied out to window pixels.
        return Rectf((cx - e.x * sx) * window.width, (cy - e.y * sy) * window.height, 2 * e.x * sx * window.width,
                     2 * e.y * sy * window.height);
    }
    // Pixel mode: the bounds shrink by the inverse grid scale around an origin snapped as in
    // RenderGUIElement, but computed from the window size.
    const float m = 1.0f / font->GetGridScale();
    const float ox = std::floor(window.width * p.x + m_PixelOffset.x + 0.5f);
    const float oy = std::floor(window.height * p.y + m_PixelOffset.y + 0.5f);
    return Rectf(c.x * m + ox - e.x * m, c.y * m + oy - e.y * m, 2 * e.x * m, 2 * e.y * m);
}
