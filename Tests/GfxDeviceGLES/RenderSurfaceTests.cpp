/*
 * Checks the GLES1 device's render surfaces. A non-power-of-two size is refused when the npot
 * capability level is 0, and a cube map is refused. A colour surface with a depth surface can be
 * rendered into, read back and then sampled as a texture on the screen. Each surface reports its
 * memory through the out parameter. Destroying the surface that is still bound falls back to the
 * screen and logs a warning.
 */
#include <vector>

#include "External/shivra/Library/TextureStage.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/GfxDeviceGLES/GLES1TestFixture.h"
#include "Tests/Support/LogCapture.h"

using namespace gles1_test;
using namespace HostGLES1;

TEST_F(GLES1Test, NonPowerOfTwoSurfacesNeedTheCapability)
{
    // The capability is global, so the test restores it after the loop.
    const int saved = gGraphicsCaps.npotSupport;
    for (int level : {0, 1, 2})
    {
        gGraphicsCaps.npotSupport = level;
        int memory = -1;
        RenderSurfaceHandle surface =
            Device().CreateRenderColorSurface(Device().CreateTextureID(), 100, 100, kRTFormatARGB32, false, false, false, memory);
        EXPECT_EQ(level != 0, surface != nullptr) << "level " << level;
        // 100 x 100 ARGB32 at four bytes a pixel reports 40000 bytes. A refused surface reports 0.
        EXPECT_EQ(level != 0 ? 100 * 100 * 4 : 0, memory);
        // Also reached for the refused surface at level 0, whose handle is null.
        Device().DestroyRenderSurface(surface, memory);
    }
    gGraphicsCaps.npotSupport = saved;
    int memory = 0;
    EXPECT_EQ(nullptr, Device().CreateRenderColorSurface(Device().CreateTextureID(), 64, 64, kRTFormatARGB32, true, true, false, memory))
        << "no cube maps on this device";
}

TEST_F(GLES1Test, RenderingIntoATextureAndBack)
{
    int colorMemory = 0, depthMemory = 0;
    const TextureID texture = Device().CreateTextureID();
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 64, 64, kRTFormatARGB32, true, false, false, colorMemory);
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 64, 64, kDepthFormat16, true, false, depthMemory);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    // A 16-bit depth surface reports 64 x 64 x 2 = 8192 bytes.
    EXPECT_EQ(64 * 64 * 2, depthMemory);

    // The switch counter shows that only the first of the two SetRenderTargets calls changed
    // anything.
    const int switches = Device().GetFrameStats().stateChanges.values[GfxDeviceStats::kStatRenderTargetSwitches];
    EXPECT_TRUE(Device().SetRenderTargets(color, depth, 0));
    EXPECT_FALSE(Device().SetRenderTargets(color, depth, 0)) << "the same targets again change nothing";
    EXPECT_EQ(switches + 1, Device().GetFrameStats().stateChanges.values[GfxDeviceStats::kStatRenderTargetSwitches]);
    EXPECT_EQ(color, Device().GetActiveRenderColorSurface());
    Device().SetViewport(0, 0, 64, 64);
    const float green[4] = {0, 1, 0, 1};
    Device().Clear(kClearAll, green, 1.0f, 0);
    std::vector<uint8_t> pixel(4);
    // Pixel (10, 10) lies inside the 64 x 64 surface that was just cleared green.
    Device().ReadbackPixels(10, 10, 1, 1, pixel.data());
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), pixel);

    // Null targets select the screen again.
    EXPECT_TRUE(Device().SetRenderTargets(nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, Device().GetActiveRenderColorSurface());
    Device().SetViewport(0, 0, 128, 128);
    const float black[4] = {0, 0, 0, 1};
    Device().Clear(kClearAll, black, 1.0f, 0);

    // Draw the render texture on the screen.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Device().SetProjectionMatrix(identity);
    Device().SetViewMatrix(identity);
    Shivra::TextureStage stage;
    TextureCombinersHandle* combiners = Device().CreateTextureCombiners(1, &stage, nullptr, false, false);
    Device().SetTextureCombiners(combiners, nullptr);
    Device().SetTexture(0, texture, kTexDim2D);
    Device().BeginImmediateMode(kPrimitiveQuads);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners)
    {
        // Maps clip space -1..1 onto texture coordinates 0..1, so the quad shows the whole
        // texture. For example, corner (-1, 1) gets (0, 1).
        Device().EmitImmediateTexCoordAll((c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f);
        Device().EmitImmediateVertex(c[0], c[1], 0);
    }
    Device().EndImmediateMode();
    // The quad covers the whole screen, so the pixel at (64, 64) samples the surface that was
    // cleared green.
    Device().ReadbackPixels(64, 64, 1, 1, pixel.data());
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), pixel);
    Device().DeleteTextureCombiners(combiners);

    // Destroying the active surface falls back to the screen with a warning.
    Device().SetRenderTargets(color, depth, 0);
    TestSupport::LogCapture log;
    Device().DestroyRenderSurface(color, colorMemory);
    EXPECT_EQ(1, log.Count("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(nullptr, Device().GetActiveRenderColorSurface());
    Device().DestroyRenderSurface(depth, depthMemory);
}
