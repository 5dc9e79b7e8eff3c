// A frame of the game's kinds of drawing, drawn twice through a GL table that flags every call
// setting a value GL already holds: on either device the state caches must make the second frame
// free of such calls, and it must still draw the same picture. (The ES 2.0 device's own tests
// check the same frame's buffer and shader work.)
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/GlesSupport.h"
#include "External/shivra/Library/properties.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Tests/Support/CountingGLTable.h"
#include "Tests/Support/MixedDrawingScene.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/HeadlessDevice.h"

namespace
{
constexpr int kFrameSize = 32;

// The parameter: true for the ES 1.1 device, false for ES 2.0.
class RedundantCallTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(GetParam(), kFrameSize, kFrameSize));
        const HostGL::Functions& gl = HostGLContext::Shared()->GL();
        // The device under test issues every call through the counting table.
        if (GetParam())
        {
            HostGLContext* context = HostGLContext::Shared();
            ASSERT_TRUE(HostGLES1::LoadFunctions(real1, context->GetProcLoader(), context->GetExtensions()));
            counting = std::make_unique<CountingGLTable>(gl, real1);
            SetGfxDevice(new GfxDeviceGLES(counting->Table(), counting->Table1()));
        }
        else
        {
            counting = std::make_unique<CountingGLTable>(gl);
            SetGfxDevice(new GfxDeviceGLES20(counting->Table()));
        }
        device = &GetGfxDevice();
        ResetBuiltinTexturesForTests();
        InitializeBuiltinTextures();
    }
    void TearDown() override
    {
        scene.Release();
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DeleteObject(*it);
        ResetBuiltinTexturesForTests();
        Shivra::ReleasePropertyGlobals();
        DestroyGfxDevice();
        DestroyWindowAndContext();
        counting.reset();
    }

    std::vector<uint8_t> Frame()
    {
        std::vector<uint8_t> rgba(kFrameSize * kFrameSize * 4);
        EXPECT_TRUE(device->ReadbackPixels(0, 0, kFrameSize, kFrameSize, rgba.data()));
        return rgba;
    }

    HostGLES1::Functions real1;
    std::unique_ptr<CountingGLTable> counting;
    GfxDevice* device = nullptr;
    std::vector<Object*> created;
    TestSupport::MixedDrawingScene scene;
};

std::string Join(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += "  " + call + "\n";
    return text;
}

TEST_P(RedundantCallTest, SecondIdenticalFrameSetsNoValueGLAlreadyHolds)
{
    scene.Build(std::string(QUARN_SOURCE_DIR) + "/Content/Shaders", created);
    scene.DrawFrame(kFrameSize, kFrameSize);
    const std::vector<uint8_t> first = Frame();
    const int firstCalls = counting->TotalCalls();
    counting->ResetCounts();
    scene.DrawFrame(kFrameSize, kFrameSize);
    EXPECT_TRUE(counting->RedundantCalls().empty()) << counting->RedundantCalls().size() << " of "
                                                    << counting->TotalCalls()
                                                    << " calls set what GL already held:\n"
                                                    << Join(counting->RedundantCalls());
    // The frame still draws, and draws the same.
    EXPECT_EQ(4, counting->Count("DrawElements") + counting->Count("DrawArrays"));
    EXPECT_LE(counting->TotalCalls(), firstCalls);
    RecordProperty("glCallsFirstFrame", firstCalls);
    RecordProperty("glCallsSecondFrame", counting->TotalCalls());
    EXPECT_EQ(first, Frame());
}

// The model itself: a texture unit's enable and a light's eye-space position are state of their
// own, so they are only redundant when unit and model-view match as well.
TEST_P(RedundantCallTest, TheModelKeepsPerUnitAndEyeSpaceState)
{
    if (!GetParam())
        GTEST_SKIP() << "fixed-function state only";
    const HostGL::Functions& gl = counting->Table();
    const HostGLES1::Functions& gl1 = counting->Table1();
    // A known start: unit 1 textured, unit 0 not, unit 0 active.
    gl1.ActiveTexture(HostGLES1::kTexture0 + 1);
    gl.Enable(HostGLES1::kTexture2D);
    gl1.ActiveTexture(HostGLES1::kTexture0);
    gl.Disable(HostGLES1::kTexture2D);
    counting->ResetCounts();

    gl.Enable(HostGLES1::kTexture2D);
    const float position[4] = {0, 0, 1, 0};
    const float first[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const float second[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1};
    gl1.LoadMatrixf(first);
    gl1.Lightfv(HostGLES1::kLight0 + 7, HostGLES1::kPosition, position);
    gl1.LoadMatrixf(second);
    gl1.Lightfv(HostGLES1::kLight0 + 7, HostGLES1::kPosition, position);
    EXPECT_TRUE(counting->RedundantCalls().empty()) << Join(counting->RedundantCalls());

    gl1.ActiveTexture(HostGLES1::kTexture0 + 1);
    gl.Enable(HostGLES1::kTexture2D);
    gl1.Lightfv(HostGLES1::kLight0 + 7, HostGLES1::kPosition, position);
    ASSERT_EQ(2u, counting->RedundantCalls().size()) << Join(counting->RedundantCalls());
    EXPECT_EQ("glEnable(0xde1)", counting->RedundantCalls()[0]);
    EXPECT_EQ(0u, counting->RedundantCalls()[1].find("glLightfv(0x4007, 0x1203"));
    gl.Disable(HostGLES1::kTexture2D);
    gl1.ActiveTexture(HostGLES1::kTexture0);
    gl.Disable(HostGLES1::kTexture2D);
}

INSTANTIATE_TEST_SUITE_P(BothDevices, RedundantCallTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "ES11" : "ES20"; });
}
