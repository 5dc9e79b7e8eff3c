/*
 * Builds and draws immediate GUI texture quads. DrawGUITexture uses the caller's material or else
 * the shared built-in one. It turns the screen and source rectangles into either a plain quad or a
 * 4 x 4 vertex grid, and copies the vertices and the matching index table into a dynamic VBO
 * chunk. It then binds the texture and its scale through PutGUITexture and draws the chunk once
 * per material pass. In the grid, the border strips keep their pixel widths while the centre cell
 * stretches.
 */
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/Camera/BuiltinMaterials.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

using Quarn::Material;

// Two triangles over the vertices as BuildGUITextureGeometry lays them out: 0 at (left, bottom), 1
// at (right, bottom), 2 at (left, top), 3 at (right, top).
const uint16_t kGUITextureSimpleIndices[kGUITextureSimpleIndexCount] = {0, 2, 1, 1, 2, 3};

// Cell (r, c) of the 3 x 3 grid has its first corner at vertex i = r * 4 + c and the triangles
// (i, i + 4, i + 1) and (i + 1, i + 4, i + 5).
const uint16_t kGUITextureGridIndices[kGUITextureGridIndexCount] = {
    0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6, 2, 6, 3, 3, 6, 7,
    4, 8, 5, 5, 8, 9, 5, 9, 6, 6, 9, 10, 6, 10, 7, 7, 10, 11,
    8, 12, 9, 9, 12, 13, 9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15,
};

namespace
{
// The file the texture-drawing messages are reported under, shared with the GUI texture element.
const char kGUITextureLogSource[] = "Runtime/Camera/RenderLayers/GUITexture";

// Passed to GetBuiltinShaderMaterial on each lookup, and reset to an empty handle by
// CleanupGUITextureMaterial.
PPtr<Material> gGUITextureMaterial;

int MainTexName()
{
    // The name is interned once, on the first call; later calls reuse the same ID.
    static const int name = InternShaderPropertyName("_MainTex");
    return name;
}

void SetVertex(GUITextureVertex& vertex, float x, float y, ColorRGBA8 color, float u, float v)
{
    vertex.x = x;
    vertex.y = y;
    vertex.z = 0.0f;
    vertex.color[0] = color.r;
    vertex.color[1] = color.g;
    vertex.color[2] = color.b;
    vertex.color[3] = color.a;
    vertex.u = u;
    vertex.v = v;
}

bool IsPowerOfTwo(int value)
{
    // Zero and negative values are refused. For 64, 64 & 63 is 0, so it passes; for 96, 96 & 95 is
    // 64, so it fails.
    return value > 0 && (value & (value - 1)) == 0;
}

void FillGrid(const float xs[4], const float us[4], const float ys[4], const float vs[4], ColorRGBA8 color,
              GUITextureVertex* out)
{
    // Vertex row * 4 + column takes its x and u from the column and its y and v from the row,
    // which matches the cell layout of kGUITextureGridIndices.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            SetVertex(out[row * 4 + column], xs[column], ys[row], color, us[column], vs[row]);
}
} // namespace

void PutGUITexture(Material& material, Texture& texture)
{
    float scaleX = texture.GetUVScaleX();
    float scaleY = texture.GetUVScaleY();
    // A texture whose sides are not powers of two has its image stretched over the main device
    // texture, but sits unscaled in the lower-left corner of a padded copy. The GUI draws from the
    // padded copy, so pixel borders keep their texel widths, and the coordinates shrink to the part
    // the image covers. Only while that copy exists: the main texture needs no such scale.
    const TextureID unscaled = texture.GetUnscaledTextureID();
    if (texture.GetDimension() == kTexDim2D && unscaled != texture.GetTextureID() &&
        (!IsPowerOfTwo(texture.GetDataWidth()) || !IsPowerOfTwo(texture.GetDataHeight())))
    {
        material.SetTexture(MainTexName(), &texture, unscaled);
        // The number of mip levels dropped by the texture quality setting. It is capped at 31 so
        // the shifts below stay defined, and a texture without mips is used at full size.
        const int quality = texture.HasMipMap() ? std::min(Texture::GetTextureQuality(), 31) : 0;
        const int allocatedWidth = texture.GetGLWidth() >> quality;
        const int allocatedHeight = texture.GetGLHeight() >> quality;
        // The zero checks skip the division when the shift has emptied the size. Example: 100 data
        // texels in a 128-wide copy give scale times 100 / 128 = 0.78125; at quality 1 the ratio
        // is 50 / 64, the same value.
        if (allocatedWidth != 0)
            scaleX *= float(texture.GetDataWidth() >> quality) / float(allocatedWidth);
        if (allocatedHeight != 0)
            scaleY *= float(texture.GetDataHeight() >> quality) / float(allocatedHeight);
    }
    else
        material.SetTexture(MainTexName(), &texture);
    // Components 0 and 1 take the u and v scale. Components 2 and 3 are written as 0 on every
    // call, so no earlier value left on the material survives.
    material.SetTextureScaleOffsetComponent(MainTexName(), 0, scaleX);
    material.SetTextureScaleOffsetComponent(MainTexName(), 1, scaleY);
    material.SetTextureScaleOffsetComponent(MainTexName(), 2, 0.0f);
    material.SetTextureScaleOffsetComponent(MainTexName(), 3, 0.0f);
}

ColorRGBA8 PrepareGUIVertexColor(ColorRGBA8 color)
{
    // Example: red 255 and blue 0 become red 0 and blue 255 on devices whose capabilities ask for
    // BGRA vertex colours.
    if (gGraphicsCaps.useBGRAVertexColors)
        std::swap(color.r, color.b);
    return color;
}

int BuildGUITextureGeometry(const Rectf& rect, const Rectf& s, int textureWidth, int textureHeight, int left,
                            int right, int top, int bottom, ColorRGBA8 color, GUITextureVertex* out)
{
    const float l = SnapGUIEdge(rect.x);
    const float r = SnapGUIEdge(rect.x + rect.width);
    const float t = SnapGUIEdge(rect.y);
    const float b = SnapGUIEdge(rect.y + rect.height);
    // With no borders, the rectangle is a single quad: source v runs from s.y at the snapped
    // bottom edge b to s.y + s.height at the top edge t.
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        SetVertex(out[0], l, b, color, s.x, s.y);
        SetVertex(out[1], r, b, color, s.x + s.width, s.y);
        SetVertex(out[2], l, t, color, s.x, s.y + s.height);
        SetVertex(out[3], r, t, color, s.x + s.width, s.y + s.height);
        return kGUITextureSimpleVertexCount;
    }
    // A texture size of zero or below counts as 1, so converting borders to texels never divides
    // by zero.
    const float width = textureWidth > 0 ? float(textureWidth) : 1.0f;
    const float height = textureHeight > 0 ? float(textureHeight) : 1.0f;
    // Example: rect x 10, width 100, and left and right borders of 8 give xs of 10, 18, 102, 110.
    // With a 64-wide texture and a source from 0 to 1, the us are 0, 0.125, 0.875, 1.
    const float xs[4] = {l, l + left, r - right, r};
    const float us[4] = {s.x, s.x + left / width, s.x + s.width - right / width, s.x + s.width};
    // Rows run from the lower screen edge b towards t, with y decreasing, so bottom is subtracted
    // and top is added.
    const float ys[4] = {b, b - bottom, t + top, t};
    const float vs[4] = {s.y, s.y + bottom / height, s.y + s.height - top / height, s.y + s.height};
    FillGrid(xs, us, ys, vs, color, out);
    return kGUITextureGridVertexCount;
}

void BuildGUIElementGridGeometry(const Rectf& rect, int textureWidth, int textureHeight, int left, int right, int top,
                                 int bottom, ColorRGBA8 color, GUITextureVertex* out)
{
    const float l = SnapGUIEdge(rect.x);
    const float r = SnapGUIEdge(rect.x + rect.width);
    const float b = SnapGUIEdge(rect.y);
    // Here y grows upwards: b is the rectangle's y and t its far edge, so rows step the opposite
    // way from BuildGUITextureGeometry. The texture coordinates always span the whole texture from
    // 0 to 1.
    const float t = SnapGUIEdge(rect.y + rect.height);
    const float width = textureWidth > 0 ? float(textureWidth) : 1.0f;
    const float height = textureHeight > 0 ? float(textureHeight) : 1.0f;
    const float xs[4] = {l, l + left, r - right, r};
    const float us[4] = {0, left / width, 1 - right / width, 1};
    const float ys[4] = {b, b + bottom, t - top, t};
    const float vs[4] = {0, bottom / height, 1 - top / height, 1};
    FillGrid(xs, us, ys, vs, color, out);
}

Material* GetGUITextureMaterial()
{
    return GetBuiltinShaderMaterial(gGUITextureMaterial, "Internal-GUITexture.shader");
}

void CleanupGUITextureMaterial()
{
    gGUITextureMaterial = PPtr<Material>();
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& source, int left, int right, int top,
                    int bottom, ColorRGBA8* color, Material* material)
{
    if (!texture)
    {
        LogMessage("DrawGUITexture: texture is null", 0, kGUITextureLogSource, 501, kLogModeError);
        return;
    }
    // The colour is converted and written back before the material check, so the caller gets the
    // device colour even when nothing is drawn.
    Material* shared = GetGUITextureMaterial();
    *color = PrepareGUIVertexColor(*color);
    Material* drawWith = material ? material : shared;
    if (!drawWith)
        return;

    // Sized for the grid case; a plain quad fills only the first four entries.
    GUITextureVertex vertices[kGUITextureGridVertexCount];
    const int vertexCount = BuildGUITextureGeometry(screenRect, source, texture->GetDataWidth(),
                                                    texture->GetDataHeight(), left, right, top, bottom, *color,
                                                    vertices);
    // The returned vertex count alone decides which index table matches the vertices just built.
    const bool grid = vertexCount == kGUITextureGridVertexCount;
    const int indexCount = grid ? kGUITextureGridIndexCount : kGUITextureSimpleIndexCount;
    const uint16_t* indices = grid ? kGUITextureGridIndices : kGUITextureSimpleIndices;

    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertexOut = nullptr;
    void* indexOut = nullptr;
    const uint32_t mask = kVertexChannelMaskVertex | kVertexChannelMaskColor | kVertexChannelMaskUV0;
    // If the device gives no chunk, the call draws nothing.
    if (!vbo.GetChunk(mask, vertexCount, indexCount, kChunkTriangles, &vertexOut, &indexOut))
        return;
    std::memcpy(vertexOut, vertices, sizeof(GUITextureVertex) * vertexCount);
    std::memcpy(indexOut, indices, sizeof(uint16_t) * indexCount);
    vbo.ReleaseChunk(vertexCount, indexCount);

    // The texture and its scale are put on the material before any pass is set, so every pass
    // draws with them.
    PutGUITexture(*drawWith, *texture);
    const int triangles = indexCount / 3;
    for (int pass = 0, passes = drawWith->GetPassCount(); pass < passes; ++pass)
    {
        // A pass that returns no bindings is skipped; each other pass draws the whole chunk.
        if (const VertexChannelBindings* bindings = drawWith->SetPass(pass))
            vbo.DrawChunk(*bindings, triangles);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                    ColorRGBA8 color, Material* material)
{
    // Uses the whole texture as the source and passes the colour by address so the full form can
    // convert it in place.
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, &color, material);
}

void DrawGUITextureNoBorders(const Rectf& screenRect, Texture* texture, ColorRGBA8 color, Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, &color, material);
}
