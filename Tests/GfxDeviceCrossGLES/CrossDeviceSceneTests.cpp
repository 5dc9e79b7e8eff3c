// The same device calls must give the same picture whichever device runs them: the ES 1.1 device
// hands fixed-function state to GL, the ES 2.0 device turns it into generated GLSL. The scene is
// drawn on one context kind, read back, the context torn down, then drawn on the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Classes/GlesSupport.h"
#include "External/shivra/Library/TextureStage.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
constexpr int kSize = 64;

// Combiner words: scale << 24 | first argument << 16 | operation << 8 | second argument, an
// argument being its source (0 previous, 1 texture, 2 constant, 3 primary) and operand << 2.
constexpr uint32_t kTextureTimesPrimary = (1u << 24) | (1u << 16) | (1u << 8) | 3u;
constexpr uint32_t kTextureAlpha = (1u << 24) | ((1u | (1u << 2)) << 16);
constexpr uint32_t kPrimaryOnly = (1u << 24) | (3u << 16);
constexpr uint32_t kPrimaryAlpha = (1u << 24) | ((3u | (1u << 2)) << 16);

// A narrow perspective (cotangent of half the field of view 10, near 1, far 100): a unit quad at
// z = -10 fills the screen, and every pixel's eye distance stays within 0.5% of its depth, so the
// devices' fog distances (depth on one, length of the eye vector on the other) agree.
void NarrowPerspective(float m[16])
{
    const float n = 1, f = 100;
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m[0] = m[5] = 10;
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
}

TextureCombinersHandle* Combiners(GfxDevice& device, uint32_t color, uint32_t alpha)
{
    Shivra::TextureStage stage;
    stage.colorCombiner = color;
    stage.alphaCombiner = alpha;
    return device.CreateTextureCombiners(1, &stage, nullptr, false, false);
}

// Draws the scene on a fresh context of the asked kind and returns its RGBA pixels (empty when
// the context or device could not be made). Untextured, the quad shows its lit and fogged colour.
std::vector<uint8_t> RenderScene(bool forceES1, bool textured)
{
    HostOptions options;
    options.headless = true;
    options.forceES1 = forceES1;
    options.width = kSize;
    options.height = kSize;
    SetHostOptions(options);
    if (!InitializeGfxDevice())
        return {};
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(forceES1 ? kGfxRendererOpenGLES : kGfxRendererOpenGLES20, device.GetRenderer());

    float projection[16];
    NarrowPerspective(projection);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device.SetViewport(0, 0, kSize, kSize);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
    const float clearColor[4] = {0.1f, 0.1f, 0.1f, 1};
    device.Clear(kClearAll, clearColor, 1.0f, 0);

    // A 2x2 texture, point-sampled, so each quarter of the quad shows one texel.
    const uint8_t texels[16] = {255, 255, 255, 255, 128, 128, 255, 255, 255, 128, 128, 255, 128, 255, 128, 255};
    const TextureID texture = device.CreateTextureID();
    device.UploadTexture2D(texture, kTexDim2D, texels, 2, 2, kTexFormatRGBA32, 1, 0, 0);
    device.SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);

    // Lit: a white directional light travelling along -z onto the quad's face, grey ambient.
    const float diffuse[4] = {0.8f, 0.6f, 0.4f, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    const float black[4] = {0, 0, 0, 1}, ambientLight[4] = {0.25f, 0.25f, 0.25f, 1};
    device.SetLighting(true, false, kColorMatDisabled);
    device.SetMaterial(ambient, diffuse, black, black, 0.0f);
    device.SetAmbient(ambientLight);
    VertexLightDesc light = {};
    light.position[2] = -1.0f;
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    light.spotAngle = -1.0f;
    light.type = kLightDirectional;
    device.SetLight(0, light);
    device.DisableLights(1);

    // Fogged: linear from 5 to 15, the quad at 10 is half way.
    FogParams fog;
    fog.mode = kFogLinear;
    fog.start = 5;
    fog.end = 15;
    fog.color[0] = 0.0f;
    fog.color[1] = 0.2f;
    fog.color[2] = 0.6f;
    fog.color[3] = 1.0f;
    device.EnableFog(fog);

    TextureCombinersHandle* quadCombiners = textured ? Combiners(device, kTextureTimesPrimary, kTextureAlpha)
                                                     : Combiners(device, kPrimaryOnly, kPrimaryAlpha);
    EXPECT_NE(nullptr, quadCombiners);
    device.SetTextureCombiners(quadCombiners, nullptr);
    if (textured)
        device.SetTexture(0, texture, kTexDim2D);
    device.BeginImmediateMode(kPrimitiveQuads);
    device.EmitImmediateNormal(0, 0, 1);
    const float corners[4][4] = {{-0.9f, -0.9f, 0, 0}, {0.9f, -0.9f, 1, 0}, {0.9f, 0.9f, 1, 1}, {-0.9f, 0.9f, 0, 1}};
    for (const auto& c : corners)
    {
        device.EmitImmediateTexCoordAll(c[2], c[3]);
        device.EmitImmediateVertex(c[0], c[1], -10);
    }
    device.EndImmediateMode();

    // An unlit, unfogged triangle in front of it with a colour per vertex.
    device.DisableFog();
    device.SetLighting(false, false, kColorMatDisabled);
    TextureCombinersHandle* colored = Combiners(device, kPrimaryOnly, kPrimaryAlpha);
    EXPECT_NE(nullptr, colored);
    device.SetTextureCombiners(colored, nullptr);
    device.BeginImmediateMode(kPrimitiveTriangles);
    const float triangle[3][6] = {{-0.5f, -0.2f, -5, 1, 0, 0}, {0.5f, -0.2f, -5, 0, 1, 0}, {0, 0.4f, -5, 0, 0, 1}};
    for (const auto& v : triangle)
    {
        device.EmitImmediateColor(v[3], v[4], v[5], 1);
        device.EmitImmediateVertex(v[0] * 0.5f, v[1] * 0.5f, v[2]);
    }
    device.EndImmediateMode();

    std::vector<uint8_t> pixels(kSize * kSize * 4);
    EXPECT_TRUE(device.ReadbackPixels(0, 0, kSize, kSize, pixels.data()));

    device.DeleteTextureCombiners(quadCombiners);
    device.DeleteTextureCombiners(colored);
    device.DeleteTexture(texture);
    DestroyGfxDevice();
    DestroyWindowAndContext();
    return pixels;
}

const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y)
{
    return &pixels[(size_t(y) * kSize + x) * 4];
}

// No channel may differ by more than 3/255 outside at most 0.5% of the pixels.
testing::AssertionResult SamePicture(const std::vector<uint8_t>& es2, const std::vector<uint8_t>& es1)
{
    int differing = 0, worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            int largest = 0;
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest, std::abs(int(At(es2, x, y)[c]) - int(At(es1, x, y)[c])));
            if (largest > 3)
                ++differing;
            if (largest > worst)
                worst = largest, worstX = x, worstY = y;
        }
    if (differing <= kSize * kSize / 200)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ by more than 3/255; the worst by " << worst
                                       << " at (" << worstX << ", " << worstY << ")";
}

void CheckBothDevicesAgree(bool textured)
{
    const std::vector<uint8_t> es2 = RenderScene(false, textured);
    const std::vector<uint8_t> es1 = RenderScene(true, textured);
    ASSERT_EQ(size_t(kSize * kSize * 4), es2.size()) << "no ES 2.0 device";
    ASSERT_EQ(size_t(kSize * kSize * 4), es1.size()) << "no ES 1.1 device";
    // Both pictures show the scene, not just the clear colour: a corner of the quad away from the
    // triangle, and the triangle's centre.
    for (const std::vector<uint8_t>* frame : {&es2, &es1})
    {
        EXPECT_GT(At(*frame, 8, 56)[0], 60) << "quad missing";
        const uint8_t* centre = At(*frame, kSize / 2, kSize / 2 - 2);
        EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 200) << "triangle missing";
    }
    EXPECT_TRUE(SamePicture(es2, es1));
}
}

TEST(CrossDeviceScene, LitFoggedQuadAndImmediateTriangleMatchOnBothDevices)
{
    CheckBothDevicesAgree(false);
}

// Textured: both devices sample the texels through their own combiner set.
TEST(CrossDeviceScene, LitTexturedFoggedQuadAndImmediateTriangleMatchOnBothDevices)
{
    CheckBothDevicesAgree(true);
}


