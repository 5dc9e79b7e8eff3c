/*
 * Tests screen capture on each device kind. A known three-colour frame is drawn, a screenshot is
 * requested and taken, and the written PNG is read back to check its size and corner colours. The
 * captured area is the window rect set on the manager, clipped to the surface. An empty or
 * off-surface rect must log an error, write no file and still clear the request.
 */
#include <filesystem>

#include <unistd.h>

#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Tests/RenderExtrasGL/ExtrasOnDevice.h"
#include "Tests/Support/LogCapture.h"

using namespace ExtrasTest;

namespace
{
class ScreenshotOnDevice : public ExtrasOnDevice
{
protected:
    // The frame: blue, with the pixel rows 0 .. 9 red and the columns 0 .. 4 green.
    void DrawFrame()
    {
        GfxDevice& device = GetGfxDevice();
        const float blue[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
        device.Clear(kClearAll, blue, 1.0f, 0);
        // Each later clear is limited by a scissor rect and so repaints only its strip. Green is
        // cleared last, so it owns the bottom-left corner where the red rows and green columns
        // overlap.
        device.SetScissorRect(0, 0, kWidth, 10);
        device.Clear(kClearColor, red, 1.0f, 0);
        device.SetScissorRect(0, 0, 5, kHeight);
        device.Clear(kClearColor, green, 1.0f, 0);
        device.DisableScissor();
    }
    // The PNG as a texture (bottom row first); null when it cannot be read.
    Texture2D* Load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        if (bytes.empty() || !LoadPNGIntoTexture(*texture, bytes.data(), bytes.size()))
            return nullptr;
        return texture;
    }
    // A file name of this test process alone: ctest runs the device cases side by side.
    static std::string UniqueName(const char* stem)
    {
        return std::string(stem) + "-" + std::to_string(getpid()) + ".png";
    }
    static Pixel TexelAt(Texture2D& texture, int x, int y)
    {
        // ARGB32 in memory.
        const uint8_t* p = texture.GetRawImageData() + (size_t(y) * texture.GetDataWidth() + x) * 4;
        // Reorders the in-memory A, R, G, B bytes into the Pixel's R, G, B, A.
        return {p[1], p[2], p[3], p[0]};
    }
};
} // namespace

TEST_P(ScreenshotOnDevice, TheCaptureReadsTheWindowRectangleClippedToTheSurface)
{
    struct Case
    {
        Rectf window;
        int width, height;
        Pixel lowerLeft, upperRight;
    };
    const Pixel blue{0, 0, 255, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    // In the first case the lower-left texel (0,0) lies in the green columns, and (99,49) is in
    // the blue area. In the second case the width 20.9 is captured as 20 pixels. There the
    // lower-left is at (10,5), inside the red rows 0..9 but past the green columns 0..4, so it
    // reads red.
    const Case cases[] = {
        {Rectf(0, 0, 100, 50), 100, 50, green, blue},
        {Rectf(10, 5, 20.9f, 10), 20, 10, red, blue},
        // Past the surface's far corner: clipped to 80 x 20.
        {Rectf(400, 300, 200, 100), 80, 20, blue, blue},
    };
    const std::string name = UniqueName("rect");
    const std::string path = GetDocumentsPath() + "/" + name;
    for (const Case& c : cases)
    {
        manager->SetWindowRect(c.window);
        DrawFrame();
        // The file from the previous case is removed first, so Load cannot read an earlier
        // picture.
        std::filesystem::remove(path);
        RequestScreenshot(name);
        CaptureScreenshotIfRequested();
        Texture2D* picture = Load(path);
        ASSERT_NE(picture, nullptr) << c.window.x;
        EXPECT_EQ(picture->GetDataWidth(), c.width);
        EXPECT_EQ(picture->GetDataHeight(), c.height);
        EXPECT_TRUE(Near(TexelAt(*picture, 0, 0), c.lowerLeft)) << c.window.x;
        EXPECT_TRUE(Near(TexelAt(*picture, c.width - 1, c.height - 1), c.upperRight)) << c.window.x;
    }
    std::filesystem::remove(path);
}

TEST_P(ScreenshotOnDevice, AnEmptyCaptureRectangleIsReportedAndWritesNothing)
{
    const std::string name = UniqueName("empty");
    const std::string path = GetDocumentsPath() + "/" + name;
    std::filesystem::remove(path);
    // Two rects: one of zero size, and one that starts beyond the surface's right edge.
    for (const Rectf& window : {Rectf(0, 0, 0, 0), Rectf(500, 0, 10, 10)})
    {
        manager->SetWindowRect(window);
        TestSupport::LogCapture log;
        RequestScreenshot(name);
        CaptureScreenshotIfRequested();
        EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{"Failed to capture screen shot"});
        EXPECT_FALSE(std::filesystem::exists(path));
        // A failed capture still uses up the request.
        EXPECT_FALSE(IsScreenshotRequested());
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreenshotOnDevice,
                         testing::Values(DeviceKind{false, "ES20"}, DeviceKind{true, "ES11"}), DeviceName);
