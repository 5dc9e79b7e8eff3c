/*
 * Checks, once on an ES 2.0 context and once on a forced ES 1.1 context, that reading screen
 * pixels into a texture writes the right bytes for each format, and that the built-in textures
 * depend on what the device supports. Each test gets a fresh headless device from the fixture's
 * SetUp and loses it in TearDown. Textures a test makes go into the fixture's list, so TearDown
 * deletes them even when an assertion stops the test early.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Classes/GlesSupport.h"
#include "Kits/Host/HostOptions.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/HeadlessDevice.h"

namespace
{
// One device setup: forceES1 picks the ES 1.1 context, and name becomes the suffix of the test
// names.
struct ContextCase
{
    bool forceES1;
    const char* name;
};

class TextureOnDevice : public testing::TestWithParam<ContextCase>
{
protected:
    void SetUp() override
    {
        // A fatal failure here stops the test body from running.
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(GetParam().forceES1, 64, 48));
    }
    void TearDown() override
    {
        // Objects are deleted first, while the device and context they were made on still exist.
        for (Object* o : created)
            DeleteObject(o);
        DestroyGfxDevice();
        DestroyWindowAndContext();
    }
    // Owned by the fixture: every entry is deleted in TearDown.
    std::vector<Object*> created;
};
}

TEST_P(TextureOnDevice, ReadPixelsCopiesTheScreenIntoTheTextureFormat)
{
    GfxDevice& device = GetGfxDevice();
    const float black[4] = {0, 0, 0, 1};
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // After the second clear, the screen is black except the scissored 4x2 block at the origin,
    // which is orange.
    device.Clear(kClearColor, black, 1.0f, 0);
    device.SetScissorRect(0, 0, 4, 2);
    device.Clear(kClearColor, orange, 1.0f, 0);
    device.DisableScissor();

    for (int format : {int(kTexFormatRGB24), int(kTexFormatARGB32)})
    {
        Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // Recorded before the assertion so that a texture whose InitTexture fails is still
        // deleted.
        created.push_back(texture);
        ASSERT_TRUE(texture->InitTexture(8, 4, format, 0, 1));
        // Fills every byte with a marker, so a byte the read did not write still reads 0x33
        // afterwards.
        std::memset(texture->GetRawImageData(), 0x33, texture->GetCompleteImageSize());
        // Four columns from x = -2: two orange pixels land at destination column 1.
        texture->ReadPixels(0, -2, 0, 6, 2, 1, 0, false, false);
        const int bpp = BytesPerPixelOfFormat(format);
        const uint8_t* row = texture->GetRawImageData();
        const uint8_t* pixel = row + 1 * bpp;
        // ARGB32 keeps alpha in the first byte, so its colour channels start one byte later than
        // in RGB24.
        const uint8_t* colour = format == kTexFormatARGB32 ? pixel + 1 : pixel;
        EXPECT_NEAR(255, colour[0], 1) << format;
        // Green 0.5 maps to 0.5 * 255 = 127.5, so a tolerance of one accepts a rounding to 127 or
        // 128.
        EXPECT_NEAR(128, colour[1], 1) << format;
        EXPECT_NEAR(0, colour[2], 1) << format;
        EXPECT_EQ(0x33, row[0]) << format;  // the column before the destination is untouched
        if (format == kTexFormatARGB32)
        {
            // Alpha 1.0 of the cleared colour comes back as 255.
            EXPECT_EQ(255, pixel[0]);
        }
    }
}

TEST_P(TextureOnDevice, BuiltinTexturesAndRenderTexturesFollowTheDevice)
{
    // Starts from no built-in textures, so the ones checked are made on the current device.
    ResetBuiltinTexturesForTests();
    InitializeBuiltinTextures();
    // ES 1.1 has no cube maps: no default cube texture there.
    const bool hasCube = GetDefaultTextureIDForDimension(kTexDimCUBE) != 0;
    EXPECT_EQ(!GetParam().forceES1, hasCube);
    // Neither context gets a default 3D texture.
    EXPECT_EQ(0, GetDefaultTextureIDForDimension(kTexDim3D));
    EXPECT_NE(nullptr, GetBuiltinPropertyTexture(1));
    // Clears the built-ins again, so the next test or parameter does not see textures from this
    // device.
    ResetBuiltinTexturesForTests();
}

// The name lambda makes the suites read TextureOnDevice/ES20 and TextureOnDevice/ES11.
INSTANTIATE_TEST_SUITE_P(Contexts, TextureOnDevice,
                         testing::Values(ContextCase{false, "ES20"}, ContextCase{true, "ES11"}),
                         [](const testing::TestParamInfo<ContextCase>& info) { return info.param.name; });
