// One process makes a context and a device, draws, and tears both down, again and again: each
// device kind on its own, the two kinds in turn, with the context made on the calling thread or
// handed over from the driver-loading thread the player starts first. Whatever a device or the
// context keeps beyond its life shows here, under the sanitizers most of all.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Classes/GlesSupport.h"
#include "External/shivra/Library/FastPropertyName.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/Camera/ShaderGlobals.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tests/Support/HeadlessDevice.h"

namespace
{
const int kWidth = 32;
const int kHeight = 24;

enum class Kinds
{
    ES20,
    ES11,
    InTurn
};

struct CycleCase
{
    const char* name;
    Kinds kinds;
    int cycles;
};

// A cycle draws with the device, so whatever the device caches of the context is in use when the
// context goes.
void DrawAndCheck(bool es1, int cycle)
{
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(device.GetRenderer(), es1 ? kGfxRendererOpenGLES : kGfxRendererOpenGLES20) << "cycle " << cycle;
    device.BeginFrame();
    device.SetViewport(0, 0, kWidth, kHeight);
    const float shade = float(cycle % 5) / 4.0f;
    const float color[4] = {shade, 1.0f - shade, 0.5f, 1.0f};
    device.Clear(kClearAll, color, 1.0f, 0);
    if (es1)
    {
        // Immediate drawing goes through the fixed-function client arrays the device keeps track of.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device.SetProjectionMatrix(identity);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        device.BeginImmediateMode(kPrimitiveTriangles);
        device.EmitImmediateColor(color[0], color[1], color[2], 1.0f);
        device.EmitImmediateVertex(-1, -1, 0);
        device.EmitImmediateVertex(1, -1, 0);
        device.EmitImmediateVertex(0, 1, 0);
        device.EndImmediateMode();
    }
    // The global property store outlives every device, and a texture property in it keeps where its
    // texel-size vector lives among the device's built-in values: clearing the texture resets that
    // vector, which the device in use must then show.
    static const int lightTexture = InternShaderPropertyName("_LightTextureB0");
    static const BuiltinVector texelSize("_LightTextureB0_TexelSize");
    SetGlobalTexture(lightTexture, nullptr);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), std::vector<float>(texelSize.Get(), texelSize.Get() + 4)) << "cycle " << cycle;
    std::vector<uint8_t> pixel(4);
    ASSERT_TRUE(device.ReadbackPixels(0, kHeight - 1, 1, 1, pixel.data())) << "cycle " << cycle;
    EXPECT_NEAR(pixel[0], shade * 255.0f, 1.5f) << "cycle " << cycle;
    EXPECT_NEAR(pixel[1], (1.0f - shade) * 255.0f, 1.5f) << "cycle " << cycle;
    device.EndFrame();
}

class ContextCycles : public testing::TestWithParam<CycleCase>
{
protected:
    void TearDown() override
    {
        if (IsGfxDevice() || HostGLContext::Shared())
            TestSupport::StopHeadlessDevice();
    }
};
} // namespace

TEST_P(ContextCycles, EachCycleMakesAWorkingDeviceAndLeavesNothingBehind)
{
    for (int cycle = 0; cycle < GetParam().cycles; ++cycle)
    {
        const bool es1 = GetParam().kinds == Kinds::ES11 || (GetParam().kinds == Kinds::InTurn && cycle % 2 == 1);
        // Every other cycle the context is made on the driver-loading thread first and handed over,
        // as the player's start-up does; the rest make it on this thread.
        const bool handedOver = (cycle / 2) % 2 == 0;
        if (handedOver)
        {
            HostOptions options;
            options.headless = true;
            options.forceES1 = es1;
            options.width = kWidth;
            options.height = kHeight;
            SetHostOptions(options);
            PrepareWindowAndContext();
        }
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(es1, kWidth, kHeight)) << "cycle " << cycle;
        ASSERT_NE(HostGLContext::Shared(), nullptr);
        EXPECT_EQ(HostGLContext::Shared()->GetAPILevel(), es1 ? 1 : 2) << "cycle " << cycle;
        DrawAndCheck(es1, cycle);
        TestSupport::StopHeadlessDevice();
        ASSERT_FALSE(IsGfxDevice());
        ASSERT_EQ(HostGLContext::Shared(), nullptr);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ContextCycles,
                         testing::Values(CycleCase{"ES20", Kinds::ES20, 100}, CycleCase{"ES11", Kinds::ES11, 100},
                                         CycleCase{"InTurn", Kinds::InTurn, 20}),
                         [](const testing::TestParamInfo<CycleCase>& info) { return info.param.name; });
