#pragma once
// Immediate screen-space texture drawing: a texture into a rectangle in GUI pixels (y growing
// downwards), optionally as a nine-part image whose borders keep their pixel size. The GUI's
// style drawing and scripts' texture drawing use it; it draws through the device matrices the
// caller has set up.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Texture;
namespace Quarn
{
class Material;
}

// One vertex of a GUI texture quad: channel mask 13 (position, colour, first texture coordinate).
struct GUITextureVertex
{
    float x, y, z;
    uint8_t color[4];  // red, green, blue, alpha in memory order (red and blue exchanged when asked)
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24, "GUI texture vertices are 24 bytes");

enum
{
    kGUITextureSimpleVertexCount = 4,
    kGUITextureSimpleIndexCount = 6,
    kGUITextureGridVertexCount = 16,
    kGUITextureGridIndexCount = 54,
};

extern const uint16_t kGUITextureSimpleIndices[kGUITextureSimpleIndexCount];
extern const uint16_t kGUITextureGridIndices[kGUITextureGridIndexCount];

// Each edge rounded on its own to the nearest whole pixel, halves upwards.
inline float SnapGUIEdge(float value);

// Builds the immediate geometry for a screen rectangle (y down): 4 vertices without borders,
// 16 (a grid of 4 x 4) with any border. Border texels are measured against the texture's whole
// data size. Returns the vertex count; out holds room for 16.
int BuildGUITextureGeometry(const Rectf& screenRect, const Rectf& source, int textureWidth, int textureHeight,
                            int left, int right, int top, int bottom, ColorRGBA8 color, GUITextureVertex* out);

// The GUI texture element's grid (y growing upwards, the texture upright): always 16 vertices,
// rows from the rectangle's lower edge up, borders in pixels and texels of the whole texture.
void BuildGUIElementGridGeometry(const Rectf& rect, int textureWidth, int textureHeight, int left, int right, int top,
                                 int bottom, ColorRGBA8 color, GUITextureVertex* out);

// Puts the texture into the material's "_MainTex", scaled so that only the data area of a padded
// non-power-of-two texture shows.
void PutGUITexture(Quarn::Material& material, Texture& texture);

// The colour as the device takes it: red and blue exchanged when the capabilities ask for it.
ColorRGBA8 PrepareGUIVertexColor(ColorRGBA8 color);

// The full form. color is written back with the bytes actually used. A null material draws with
// the shared GUI-texture material.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& source, int left, int right, int top,
                    int bottom, ColorRGBA8* color, Quarn::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                    ColorRGBA8 color, Quarn::Material* material);
void DrawGUITextureNoBorders(const Rectf& screenRect, Texture* texture, ColorRGBA8 color, Quarn::Material* material);

// The shared material made from the built-in "Internal-GUITexture.shader" (null when that cannot
// be had), and the class clean-up that forgets it.
Quarn::Material* GetGUITextureMaterial();
void CleanupGUITextureMaterial();

inline float SnapGUIEdge(float value)
{
    return __builtin_floorf(value + 0.5f);
}
