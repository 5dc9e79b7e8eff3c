/*
 * Draws one test overlay through HostDrawOverlays on a 64x48 headless context, once for each GL
 * API, and checks the pixels. It also checks that drawing left the caller's viewport, scissor and
 * blend state as it found them and raised no GL error. The fixture starts the headless device for
 * the parameter's API and stops it after each test.
 */
#include "MediaTestSupport.h"
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostOverlay.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include <gtest/gtest.h>

namespace
{
// A quad of solid colour and a 2x1 picture (red | blue), drawn where the test says.
struct TestOverlay : HostOverlay
{
    // A fresh image id for each overlay, passed with every DrawImage call.
    uint64_t image = HostNewOverlayImageId();
    bool OverlayWantsDraw() const override { return true; }
    void OverlayDraw(HostOverlayCanvas& canvas) override
    {
        const float yellow[4] = {1, 1, 0, 1};
        canvas.FillRect(0, 0, 32, 16, yellow);
        // RGBA bytes: one red pixel followed by one blue pixel.
        static const uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
        // Rotated a quarter turn: the picture's left (red) half lands at the top.
        const float corners[8] = {64, 16, 64, 48, 32, 48, 32, 16};
        canvas.DrawImage(image, 2, 1, pixels, corners, 1.0f);
    }
};

struct ApiCase
{
    bool forceES1;
    const char* name;
};

class OverlayCanvas : public ::testing::TestWithParam<ApiCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(StartHeadlessGL(64, 48, GetParam().forceES1)); }
    void TearDown() override { StopHeadlessGL(); }
};
}

TEST_P(OverlayCanvas, DrawsInScreenPointsAndPutsTheStateBack)
{
    const HostGL::Functions& gl = HostGLContext::Shared()->GL();
    // An odd viewport and an enabled scissor, which the overlay drawing must put back afterwards.
    gl.Viewport(3, 4, 20, 10);
    gl.Enable(HostGL::kScissorTest);
    gl.Scissor(0, 0, 64, 48);
    int before[4];
    gl.GetIntegerv(HostGL::kViewport, before);

    TestOverlay overlay;
    HostAddOverlay(&overlay);
    // Points inside the yellow quad, the rotated picture's red and blue halves, and the uncovered
    // background.
    const RGB topLeft = DrawOverlaysAndRead(4, 4);
    const RGB pictureTop = DrawOverlaysAndRead(48, 20);
    const RGB pictureBottom = DrawOverlaysAndRead(48, 44);
    const RGB outside = DrawOverlaysAndRead(10, 40);
    HostRemoveOverlay(&overlay);

    EXPECT_TRUE(Near(topLeft, RGB {255, 255, 0}));
    EXPECT_TRUE(Near(pictureTop, RGB {255, 0, 0}, 40));
    EXPECT_TRUE(Near(pictureBottom, RGB {0, 0, 255}, 40));
    EXPECT_TRUE(Near(outside, RGB {0, 0, 0}));

    int after[4];
    gl.GetIntegerv(HostGL::kViewport, after);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], before[i]);
    int scissor = 0, blend = 1;
    gl.GetIntegerv(HostGL::kScissorTest, &scissor);
    gl.GetIntegerv(0x0BE2, &blend);
    EXPECT_EQ(scissor, 1);
    // After drawing, scissor must still be on and blend off, with no GL error raised.
    EXPECT_EQ(blend, 0);
    EXPECT_EQ(gl.GetError(), HostGL::kNoError);
}

// The parameter's name becomes the test suffix, so each run is reported as ES20 or ES11.
INSTANTIATE_TEST_SUITE_P(Contexts, OverlayCanvas,
                         ::testing::Values(ApiCase {false, "ES20"}, ApiCase {true, "ES11"}),
                         [](const ::testing::TestParamInfo<ApiCase>& info) { return info.param.name; });
