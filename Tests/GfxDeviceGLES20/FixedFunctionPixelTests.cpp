/*
 * Draws full-screen quads through materials built from shader text and checks pixels of the
 * fixture's 32 x 32 target. A helper uploads a nearest-filtered texture from float colours and
 * adds it to the fixture's list of created objects, so teardown deletes it along with the shaders
 * and materials. Each test clears first, then sets the material's first pass before drawing,
 * because the pass sets the state the quad is drawn with.
 */
#include "Tests/GfxDeviceGLES20/DeviceFixture.h"

#include "External/shivra/Library/ParseShader.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// Fills level 0 from float colours in bottom-row-first order and uploads it with Apply; the
// caller's list takes ownership for deletion.
Texture2D* MakeTexture(std::vector<Object*>& created, int width, int height, const std::vector<ColorRGBAf>& pixels,
                       int format = kTexFormatRGBA32)
{
    Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    created.push_back(texture);
    texture->InitTexture(width, height, format, 0, 1);
    texture->SetPixels(0, 0, width, height, int(pixels.size()), pixels.data(), 0);
    // Nearest filtering keeps each texel a solid block, so a 2 x 2 texture stretched over the quad
    // puts each texel on one 16 x 16 quadrant.
    texture->SetFilterMode(kTexFilterNearest);
    texture->Apply(false, false);
    return texture;
}
}

TEST_F(GLES20DeviceTest, ErrorShaderDrawsMagenta)
{
    ClearTo(0, 0, 0);
    Shader* shader = MakeShader(Shivra::kErrorShaderText);
    Quarn::Material* material = MakeMaterial(shader);
    ASSERT_NE(nullptr, material->SetPass(0));
    DrawFullQuad();
    EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {255, 0, 255, 255}));
}

TEST_F(GLES20DeviceTest, TexturedQuadThroughParsedFixedFunctionPass)
{
    ClearTo(0, 0, 0);
    Shader* shader = MakeShader("Shader \"T\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} }\n"
                                "SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } }");
    Quarn::Material* material = MakeMaterial(shader);
    // 2 x 2: red, green / blue, white (bottom row first).
    Texture2D* texture = MakeTexture(created, 2, 2,
                                     {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                      ColorRGBAf(1, 1, 1, 1)});
    material->SetTexture(InternShaderPropertyName("_MainTex"), texture);
    ASSERT_NE(nullptr, material->SetPass(0));
    DrawFullQuad();
    // Pixel (4, 4) lies in the lower-left quadrant, which samples texel 0 (red); (28, 28) lies in
    // the upper-right quadrant and samples the last texel, white.
    EXPECT_TRUE(PixelNear(ReadPixel(4, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(28, 4), {0, 255, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(4, 28), {0, 0, 255, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(28, 28), {255, 255, 255, 255}));
}
