/*
 * Runs the GLES device in a headless window and checks it against what the host shell reports. It
 * covers API level, renderer, surface and screen size, screenshots written as PNG, raw readback,
 * resizing the drawable and cached state objects. Each parameterised test gets a fresh device from
 * SetUp, and TearDown destroys it before the window and context. Counters such as texture IDs
 * therefore restart for every test. PNG files are decoded with libpng's simplified API into a
 * top-row-first RGB buffer, so rows can be checked against GL's bottom-row-first order.
 */
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "HostTestSupport.h"
#include "Tests/Support/HeadlessDevice.h"
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

namespace
{
// Decoded image; ok stays false when the file cannot be opened or fully decoded, and the other
// fields should then be ignored.
struct PNGPixels
{
    bool ok = false;
    bool hasAlpha = false;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first
    // Three bytes per pixel; the index is computed in size_t so y times width cannot overflow int.
    const unsigned char* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Records whether the file itself carried alpha before asking libpng for plain RGB, because the
// converted buffer no longer shows it.
PNGPixels ReadPNG(const std::string& path)
{
    PNGPixels result;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return result;
    result.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Must be set before PNG_IMAGE_SIZE so the buffer is sized at three bytes per pixel; a row
    // stride of 0 in finish_read means packed rows, top row first.
    image.format = PNG_FORMAT_RGB;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    result.ok = png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) != 0;
    return result;
}

// One context configuration: whether ES1 is forced, and the API level and renderer value the
// device must then report.
struct ContextCase
{
    bool forceES1;
    int apiLevel;
    int renderer;
    const char* name;
};

class HostGraphics : public ::testing::TestWithParam<ContextCase>
{
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        // An assertion failure here ends the test before its body runs.
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(GetParam().forceES1, kWidth, kHeight));
    }
    void TearDown() override
    {
        // The device goes before the window and context it was created on.
        DestroyGfxDevice();
        DestroyWindowAndContext();
    }
};
}

TEST_P(HostGraphics, ContextAndDeviceMatchTheRequestedAPI)
{
    ASSERT_NE(HostGLContext::Shared(), nullptr);
    EXPECT_EQ(HostGLContext::Shared()->GetAPILevel(), GetParam().apiLevel);
    EXPECT_EQ(GetGfxDevice().GetRenderer(), GetParam().renderer);
    // Only API level 2 gives a programmable pipeline, so the forced ES1 case must report false.
    EXPECT_EQ(GetGfxDevice().IsProgrammable(), GetParam().apiLevel == 2);
    EXPECT_TRUE(GetGfxDevice().IsValidState());
    EXPECT_EQ(GetGlesSurface().width, kWidth);
    EXPECT_EQ(GetGlesSurface().height, kHeight);
    int width = 0, height = 0;
    // The screen size from system services must agree with the GL surface.
    GetPlatformScreenSize(width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
}

TEST_P(HostGraphics, ScreenshotOfAClearedFrameHasTheSurfaceSizeAndClearColour)
{
    GfxDevice& device = GetGfxDevice();
    const float blue[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearAll, blue, 1.0f, 0);
    // The bottom row in red shows the file's rows are not upside down.
    device.SetScissorRect(0, 0, kWidth, 1);
    device.Clear(kClearColor, red, 1.0f, 0);
    device.DisableScissor();

    // The second request replaces the first, and its leading slash is still joined under the
    // documents folder.
    RequestScreenshot("first.png");
    RequestScreenshot("/shots/frame.png");  // replaces the pending one; no doubled separator
    const std::string path = GetDocumentsPath() + "/shots/frame.png";
    EXPECT_EQ(GetRequestedScreenshotPath(), path);
    // Removing any earlier file first means the later read can only find the one this present
    // writes.
    std::filesystem::remove(path);
    device.PresentFrame();
    EXPECT_FALSE(IsScreenshotRequested());
    EXPECT_FALSE(std::filesystem::exists(GetDocumentsPath() + "/first.png"));

    const PNGPixels png = ReadPNG(path);
    ASSERT_TRUE(png.ok) << path;
    EXPECT_FALSE(png.hasAlpha);  // 24-bit RGB
    ASSERT_EQ(png.width, kWidth);
    ASSERT_EQ(png.height, kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const unsigned char* p = png.At(x, y);
            const bool bottom = y == kHeight - 1;
            // Clear colours become bytes by scaling to 255 and rounding: 0.25 gives 63.75, so 64,
            // and 0.5 gives 127.5, so 128; the tolerance of 1 absorbs either rounding. The last
            // PNG row, y = kHeight - 1, must be red because the file stores rows top first.
            const int expected[3] = {bottom ? 255 : 64, bottom ? 0 : 128, bottom ? 0 : 255};
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] - expected[c]) > 1)
                    ++wrong;
        }
    EXPECT_EQ(wrong, 0);

    // Without a request, presenting writes nothing.
    std::filesystem::remove(path);
    device.PresentFrame();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_P(HostGraphics, ReadbackIsRGBAWithTheBottomRowFirst)
{
    GfxDevice& device = GetGfxDevice();
    const float green[4] = {0.0f, 1.0f, 0.0f, 0.5f};
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kClearColor, black, 1.0f, 0);
    device.SetScissorRect(0, 0, 2, 1);
    device.Clear(kClearColor, green, 1.0f, 0);
    device.DisableScissor();
    // Filled with 7 so any byte the readback leaves untouched fails the comparison.
    std::vector<uint8_t> pixels(4 * 2 * 2, 7);
    ASSERT_TRUE(device.ReadbackPixels(0, 0, 2, 2, pixels.data()));
    // Two GL rows of two RGBA pixels: row 0, the bottom, is the scissored green with alpha 0.5
    // read as 128, then row 1 is opaque black.
    const uint8_t expected[16] = {0, 255, 0, 128, 0, 255, 0, 128, 0, 0, 0, 255, 0, 0, 0, 255};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(pixels[i], expected[i], 1) << i;
    // A zero-width rectangle is refused.
    EXPECT_FALSE(device.ReadbackPixels(0, 0, 0, 2, pixels.data()));
}

// A turned view gets a turned drawable: a frame cleared after the turn covers all of it and the
// screenshot has the new size, with no rows of the old shape left over.
TEST_P(HostGraphics, ATurnedDrawableIsWhollyDrawnAndCaptured)
{
    // Width and height are swapped to turn the drawable; both the context and the GLES surface
    // must report the new shape.
    ASSERT_TRUE(ResizeGlesDrawable(kHeight, kWidth));
    EXPECT_EQ(HostGLContext::Shared()->GetDrawableWidth(), kHeight);
    EXPECT_EQ(HostGLContext::Shared()->GetDrawableHeight(), kWidth);
    EXPECT_EQ(GetGlesSurface().width, kHeight);
    EXPECT_EQ(GetGlesSurface().height, kWidth);

    GfxDevice& device = GetGfxDevice();
    const float blue[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    device.SetViewport(0, 0, kHeight, kWidth);
    device.Clear(kClearAll, blue, 1.0f, 0);
    const std::string path = GetDocumentsPath() + "/turned.png";
    std::filesystem::remove(path);
    RequestScreenshot("turned.png");
    device.PresentFrame();
    const PNGPixels png = ReadPNG(path);
    ASSERT_TRUE(png.ok) << path;
    ASSERT_EQ(png.width, kHeight);
    ASSERT_EQ(png.height, kWidth);
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            if (std::abs(png.At(x, y)[2] - 255) > 1 || std::abs(png.At(x, y)[0] - 64) > 1)
                ++wrong;
    EXPECT_EQ(wrong, 0);
    std::filesystem::remove(path);

    // Turning back restores the first shape; a refused size leaves the drawable as it was.
    ASSERT_TRUE(ResizeGlesDrawable(kWidth, kHeight));
    EXPECT_EQ(GetGlesSurface().width, kWidth);
    // Zero width is refused, and the drawable keeps the width restored just above.
    EXPECT_FALSE(HostGLContext::Shared()->ResizeDrawable(0, kHeight));
    EXPECT_EQ(HostGLContext::Shared()->GetDrawableWidth(), kWidth);
}

TEST_P(HostGraphics, StateObjectsAreSharedPerDistinctDescription)
{
    GfxDevice& device = GetGfxDevice();
    BlendStateDesc a, b;
    // Descriptions that compare equal yield the same pointer, while changing one field gives a
    // distinct object.
    EXPECT_EQ(device.MakeBlendState(a), device.MakeBlendState(b));
    b.passFlag = 1;
    EXPECT_NE(device.MakeBlendState(a), device.MakeBlendState(b));
    RasterStateDesc r1, r2;
    r2.depthBias = 1;
    EXPECT_NE(device.MakeRasterState(r1), device.MakeRasterState(r2));
    // The object keeps a copy of the description it was made from.
    EXPECT_EQ(device.MakeRasterState(r2)->sourceState.depthBias, 1);

    // IDs start at 1 in a fresh device and rise by one.
    EXPECT_EQ(device.CreateTextureID(), 1);
    EXPECT_EQ(device.CreateTextureID(), 2);
}

// Test names end with each case's name, so runs show ES20 or ForcedES11.
INSTANTIATE_TEST_SUITE_P(Contexts, HostGraphics,
                         ::testing::Values(ContextCase{false, 2, kGfxRendererOpenGLES20, "ES20"},
                                           ContextCase{true, 1, kGfxRendererOpenGLES, "ForcedES11"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GfxDeviceBasics, DepthFormatFromBits)
{
    // Negative and zero bit counts mean no depth buffer; 17 bits is more than 16 can hold, so it
    // rounds up to 24.
    const std::pair<int, DepthBufferFormat> cases[] = {{-8, kDepthFormatNone}, {0, kDepthFormatNone},
                                                       {16, kDepthFormat16},   {17, kDepthFormat24},
                                                       {24, kDepthFormat24}};
    for (const auto& [bits, format] : cases)
        EXPECT_EQ(DepthBufferFormatFromBits(bits), format) << bits;
}

TEST(GfxDeviceBasics, ScreenMemoryEstimateDoesNotOverflow)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.screenBytes, 49152);
    // 16384 by 16384 at 4 bytes is already 2^30, and one more doubling passes the signed 32-bit
    // limit. A positive result therefore shows the estimate does not wrap.
    stats.SetScreenParams(16384, 16384, 4);
    EXPECT_GT(stats.screenBytes, 0);
}
