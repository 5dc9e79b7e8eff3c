// Texture uploads through the device interface on both ES devices: every format reaches GL as
// something it can sample (directly, reordered, converted or decoded on the CPU) and is drawn with
// its own colour; skipped levels and sub-data land where they belong.
#include <gtest/gtest.h>

#include <vector>

#include "Classes/GlesSupport.h"
#include "External/shivra/Library/TextureStage.h"
#include "External/shivra/Library/properties.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/GfxDevice/TextureUploadGLES.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/HeadlessDevice.h"

namespace
{
constexpr int kUploadFrameSize = 32;
const float kUploadIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The parameter: true for the ES 1.1 device, false for ES 2.0.
class CrossTextureUploadTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(GetParam(), kUploadFrameSize, kUploadFrameSize));
        device = &GetGfxDevice();
    }
    void TearDown() override
    {
        EXPECT_EQ(HostGL::kNoError, HostGLContext::Shared()->GL().GetError()) << "GL error left behind";
        if (combiners)
            device->DeleteTextureCombiners(combiners);
        Shivra::ReleasePropertyGlobals();
        DestroyGfxDevice();
        DestroyWindowAndContext();
    }
    // Draws the texture over the whole frame (replace, nearest) and reads the centre pixel.
    std::vector<uint8_t> DrawAndRead(TextureID texture)
    {
        device->SetProjectionMatrix(kUploadIdentity);
        device->SetViewMatrix(kUploadIdentity);
        if (!combiners)
            combiners = device->CreateTextureCombiners(1, &stage, nullptr, false, false);
        device->SetTextureCombiners(combiners, nullptr);
        device->SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);
        device->SetTexture(0, texture, kTexDim2D);
        device->BeginImmediateMode(kPrimitiveQuads);
        device->EmitImmediateColor(1, 1, 1, 1);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            device->EmitImmediateTexCoordAll((c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f);
            device->EmitImmediateVertex(c[0], c[1], 0);
        }
        device->EndImmediateMode();
        std::vector<uint8_t> rgba(4);
        device->ReadbackPixels(kUploadFrameSize / 2, kUploadFrameSize / 2, 1, 1, rgba.data());
        return {rgba[0], rgba[1], rgba[2]};
    }

    GfxDevice* device = nullptr;
    Shivra::TextureStage stage;
    TextureCombinersHandle* combiners = nullptr;
};

std::vector<uint8_t> RepeatTexel(const std::vector<uint8_t>& texel, int count)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), texel.begin(), texel.end());
    return out;
}

TEST_P(CrossTextureUploadTest, EveryFormatArrivesWithItsColour)
{
    // DXT5 block: alpha 255 everywhere, colour endpoints both pure red (0xF800), all indices 0.
    const std::vector<uint8_t> dxt5Red = {255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const std::vector<uint8_t> dxt1Green = {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
    struct Case
    {
        const char* name;
        int format;
        int size;
        std::vector<uint8_t> data;
        std::vector<uint8_t> expected;
        bool decodedWhenUnsupported;
    };
    const Case cases[] = {
        {"RGBA32", kTexFormatRGBA32, 2, RepeatTexel({10, 20, 30, 255}, 4), {10, 20, 30}, false},
        // Alpha-first 0xF123 goes to GL as 0x123F: red 1, green 2, blue 3 (times 17).
        {"ARGB4444", kTexFormatARGB4444, 2, RepeatTexel({0x23, 0xF1}, 4), {0x11, 0x22, 0x33}, false},
        {"ARGB32", kTexFormatARGB32, 2, RepeatTexel({255, 40, 50, 60}, 4), {40, 50, 60}, false},
        {"RGB565", kTexFormatRGB565, 2, RepeatTexel({0x00, 0xF8}, 4), {255, 0, 0}, false},
        {"RGB24", kTexFormatRGB24, 2, RepeatTexel({70, 80, 90}, 4), {70, 80, 90}, false},
        // Without the full S3TC extension DXT is decoded in software: the right colour, never
        // unwritten memory or swapped bytes.
        {"DXT5", kTexFormatDXT5, 4, dxt5Red, {255, 0, 0}, true},
        {"DXT1", kTexFormatDXT1, 4, dxt1Green, {0, 255, 0}, true},
        // Levels narrower than a block decode into their own corner.
        {"DXT1 2x2", kTexFormatDXT1, 2, dxt1Green, {0, 255, 0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TextureID texture = device->CreateTextureID();
        device->UploadTexture2D(texture, kTexDim2D, c.data.data(), c.size, c.size, c.format, 1, 0, 0);
        EXPECT_EQ(HostGL::kNoError, HostGLContext::Shared()->GL().GetError());
        EXPECT_EQ(c.expected, DrawAndRead(texture));
        if (c.decodedWhenUnsupported)
            EXPECT_EQ(!gGraphicsCaps.supportsTextureFormat[c.format], ChooseGLESUploadFormat(c.format).decompress);
        device->DeleteTexture(texture);
    }
}

TEST_P(CrossTextureUploadTest, SkippedLevelsAndSubDataAndRefusals)
{
    // Two levels, the first skipped: level 1 (1x1, blue) becomes GL level 0.
    std::vector<uint8_t> chain = RepeatTexel({255, 0, 0, 255}, 4);
    chain.insert(chain.end(), {0, 0, 255, 255});
    const TextureID texture = device->CreateTextureID();
    device->UploadTexture2D(texture, kTexDim2D, chain.data(), 2, 2, kTexFormatRGBA32, 2, 0, 1);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255}), DrawAndRead(texture));

    const std::vector<uint8_t> green = {0, 255, 0, 255};
    device->UploadTextureSubData2D(texture, green.data(), 0, 0, 0, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0}), DrawAndRead(texture));
    // Sub-data in a stored order GL does not take is reordered too.
    const std::vector<uint8_t> argb4444 = {0x23, 0xF1};
    const TextureID small = device->CreateTextureID();
    device->UploadTexture2D(small, kTexDim2D, RepeatTexel({0, 0xF0}, 1).data(), 1, 1, kTexFormatARGB4444, 1, 0, 0);
    device->UploadTextureSubData2D(small, argb4444.data(), 0, 0, 0, 1, 1, kTexFormatARGB4444);
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x22, 0x33}), DrawAndRead(small));

    TestSupport::LogCapture log;
    device->UploadTexture2D(texture, kTexDim3D, chain.data(), 2, 2, kTexFormatRGBA32, 1, 0, 0);
    EXPECT_EQ(1, log.Count("Incorrect texture dimension! (dimension = 3)"));
    device->DeleteTexture(small);
    device->DeleteTexture(texture);
}

// A texture waiting for its first binding is uploaded when bound, on any unit, once.
TEST_P(CrossTextureUploadTest, WaitingUploadRunsOnItsFirstBinding)
{
    ASSERT_TRUE(device->DefersTextureUploads());
    const std::vector<uint8_t> red = RepeatTexel({255, 0, 0, 255}, 4), blue = RepeatTexel({0, 0, 255, 255}, 4);
    const TextureID first = device->CreateTextureID(), waiting = device->CreateTextureID();
    device->UploadTexture2D(first, kTexDim2D, red.data(), 2, 2, kTexFormatRGBA32, 1, 0, 0);
    struct Owner
    {
        GfxDevice* device;
        TextureID texture;
        const std::vector<uint8_t>* pixels;
        int runs = 0;
    } owner{device, waiting, &blue};
    device->DeferTextureUpload(waiting, &owner, [](void* o) {
        Owner& w = *static_cast<Owner*>(o);
        ++w.runs;
        w.device->UploadTexture2D(w.texture, kTexDim2D, w.pixels->data(), 2, 2, kTexFormatRGBA32, 1, 0, 0);
    });
    device->SetTexture(0, first, kTexDim2D);
    device->SetTexture(1, waiting, kTexDim2D);
    EXPECT_EQ(1, owner.runs);
    EXPECT_FALSE(device->IsTextureUploadDeferred(waiting));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255}), DrawAndRead(waiting));
    EXPECT_EQ(1, owner.runs);
}

INSTANTIATE_TEST_SUITE_P(BothDevices, CrossTextureUploadTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "ES11" : "ES20"; });
}
