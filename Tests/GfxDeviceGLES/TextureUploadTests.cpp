/*
 * Checks that 2D textures of several formats reach the GLES1 device and sample to their expected
 * colour. It also checks that a skipped first mip level and a sub-rectangle update land where
 * expected, and that a 3D dimension passed to the 2D upload is refused with a logged message.
 * TextureUploadTest draws the bound texture over the whole screen and reads one pixel. The
 * combiner set this needs is made on first use, reused by later draws and deleted in TearDown.
 * Repeat builds uniform texel data.
 */
#include <vector>

#include "External/shivra/Library/TextureStage.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Tests/GfxDeviceGLES/GLES1TestFixture.h"
#include "Tests/Support/LogCapture.h"

using namespace gles1_test;
using namespace HostGLES1;

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class TextureUploadTest : public GLES1Test
{
protected:
    void TearDown() override
    {
        // Stays null when a test never drew.
        if (m_Combiners)
            Device().DeleteTextureCombiners(m_Combiners);
        GLES1Test::TearDown();
    }
    // Draws the texture over the whole screen (replace, nearest) and reads the centre pixel.
    std::vector<uint8_t> DrawAndRead(TextureID texture)
    {
        // Projection and view are reset to identity on every call, so the quad's corners map
        // straight onto clip space.
        Device().SetProjectionMatrix(kIdentity);
        Device().SetViewMatrix(kIdentity);
        if (!m_Combiners)
            m_Combiners = Device().CreateTextureCombiners(1, &m_Stage, nullptr, false, false);
        Device().SetTextureCombiners(m_Combiners, nullptr);
        // Nearest filtering with clamping gives the read pixel the colour of a single texel, with
        // no blending from its neighbours.
        Device().SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);
        Device().SetTexture(0, texture, kTexDim2D);
        Device().BeginImmediateMode(kPrimitiveQuads);
        Device().EmitImmediateColor(1, 1, 1, 1);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            // Maps clip space -1..1 onto texture coordinates 0..1, so the texture fills the
            // screen.
            Device().EmitImmediateTexCoordAll((c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f);
            Device().EmitImmediateVertex(c[0], c[1], 0);
        }
        Device().EndImmediateMode();
        std::vector<uint8_t> rgba(4);
        // Reads the pixel at (64, 64) and returns only its colour, without alpha.
        Device().ReadbackPixels(64, 64, 1, 1, rgba.data());
        return {rgba[0], rgba[1], rgba[2]};
    }
    Shivra::TextureStage m_Stage;
    TextureCombinersHandle* m_Combiners = nullptr;
};

// Returns count copies of texel back to back. For example, count 4 of one RGBA texel gives a 2 x 2
// image of 16 bytes.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& texel, int count)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), texel.begin(), texel.end());
    return out;
}
}

// Each format reaches GL as something it can sample: directly, reordered, converted or decoded.
TEST_F(TextureUploadTest, EveryFormatArrivesWithItsColour)
{
    // DXT5 block: alpha 255 everywhere, colour endpoints both pure red (0xF800), all indices 0.
    const std::vector<uint8_t> dxt5Red = {255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const std::vector<uint8_t> dxt1Green = {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
    struct Case
    {
        const char* name;
        int format;
        // Width and height both equal size. The compressed cases use 4, one block.
        int size;
        std::vector<uint8_t> data;
        std::vector<uint8_t> expected;
        // True for the compressed formats, where the test also checks that decoding is chosen
        // exactly when the caps lack the format.
        bool decodedWhenUnsupported;
    };
    const Case cases[] = {
        {"RGBA32", kTexFormatRGBA32, 2, Repeat({10, 20, 30, 255}, 4), {10, 20, 30}, false},
        // Alpha-first 0xF123 goes to GL as 0x123F: red 1, green 2, blue 3 (times 17).
        {"ARGB4444", kTexFormatARGB4444, 2, Repeat({0x23, 0xF1}, 4), {0x11, 0x22, 0x33}, false},
        {"ARGB32", kTexFormatARGB32, 2, Repeat({255, 40, 50, 60}, 4), {40, 50, 60}, false},
        {"RGB565", kTexFormatRGB565, 2, Repeat({0x00, 0xF8}, 4), {255, 0, 0}, false},
        {"RGB24", kTexFormatRGB24, 2, Repeat({70, 80, 90}, 4), {70, 80, 90}, false},
        // Without the full S3TC extension DXT5 is decoded in software: the right colour, never
        // unwritten memory or swapped bytes.
        {"DXT5", kTexFormatDXT5, 4, dxt5Red, {255, 0, 0}, true},
        {"DXT1", kTexFormatDXT1, 4, dxt1Green, {0, 255, 0}, true},
    };
    for (const Case& c : cases)
    {
        // Names the failing format in any failure inside this iteration.
        SCOPED_TRACE(c.name);
        const TextureID texture = Device().CreateTextureID();
        Device().UploadTexture2D(texture, kTexDim2D, c.data.data(), c.size, c.size, c.format, 1, 0, 0);
        EXPECT_EQ(HostGL::kNoError, GL().GetError());
        EXPECT_EQ(c.expected, DrawAndRead(texture));
        if (c.decodedWhenUnsupported)
        {
            // The decompress flag from ChooseUploadFormatGLES1 must be the inverse of the device's
            // support for that format.
            EXPECT_EQ(!gGraphicsCaps.supportsTextureFormat[c.format], ChooseUploadFormatGLES1(c.format).decompress);
        }
        Device().DeleteTexture(texture);
    }
}

TEST_F(TextureUploadTest, SkippedLevelsAndSubDataAndRefusals)
{
    // Two levels, the first skipped: level 1 (1x1, blue) becomes GL level 0.
    std::vector<uint8_t> chain = Repeat({255, 0, 0, 255}, 4);
    // The 2 x 2 red level takes 16 bytes and the 1 x 1 blue level 4 more, 20 bytes in all.
    chain.insert(chain.end(), {0, 0, 255, 255});
    const TextureID texture = Device().CreateTextureID();
    Device().UploadTexture2D(texture, kTexDim2D, chain.data(), 2, 2, kTexFormatRGBA32, 2, 0, 1);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255}), DrawAndRead(texture));

    const std::vector<uint8_t> green = {0, 255, 0, 255};
    // Overwrites the single texel of what is now GL level 0 with green.
    Device().UploadTextureSubData2D(texture, green.data(), 0, 0, 0, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0}), DrawAndRead(texture));

    TestSupport::LogCapture log;
    // The 3D dimension is refused by the 2D upload, and the log names dimension 3.
    Device().UploadTexture2D(texture, kTexDim3D, chain.data(), 2, 2, kTexFormatRGBA32, 1, 0, 0);
    EXPECT_EQ(1, log.Count("Incorrect texture dimension! (dimension = 3)"));
    Device().DeleteTexture(texture);
}
