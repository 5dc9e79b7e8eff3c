#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Threads/Mutex.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"
#include "Tests/Support/RecordingGfxDevice.h"

using TestSupport::InstallRecordingGfxDevice;
using TestSupport::LogCapture;

namespace
{
class Texture2DTest : public testing::Test
{
protected:
    Texture2D* Make(int width, int height, int format, bool mip = false)
    {
        Texture2D* t = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        EXPECT_TRUE(t->InitTexture(width, height, format, mip ? Texture2D::kMipmapMask : 0, 1));
        created.push_back(t);
        return t;
    }
    void TearDown() override
    {
        for (Texture2D* t : created)
            DeleteObject(t);
    }
    InstallRecordingGfxDevice device;
    std::vector<Texture2D*> created;
};
}

TEST_F(Texture2DTest, InitTextureRefusesBadSizesAndFormats)
{
    Texture2D* t = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    created.push_back(t);
    struct Case
    {
        int width, height, format;
        const char* message;
    } cases[] = {
        {10001, 1, 4, "Texture has out of range widht / height"},
        {-1, 1, 4, "Texture has out of range widht / height"},
        {1, 10001, 4, "Texture has out of range widht / height"},
        {1, 1, 21, "TextureFormat is invalid!"},
        {1, 1, 0, "TextureFormat is invalid!"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(t->InitTexture(c.width, c.height, c.format, 0, 1));
        EXPECT_EQ(1, log.Count(c.message)) << c.width << "x" << c.height << " " << c.format;
    }
    EXPECT_TRUE(t->InitTexture(10000, 1, 4, 0, 1));
}

TEST_F(Texture2DTest, NonPowerOfTwoUploadsScaledAndPaddedCopies)
{
    Texture2D* t = Make(300, 200, kTexFormatRGBA32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            std::memcpy(t->GetRawImageData() + (y * 300 + x) * 4, x == 299 ? "\x10\x20\x30\x40" : "\x01\x02\x03\x04", 4);
    device->ClearRecords();
    t->ApplyKeepingMipMaps();
    ASSERT_EQ(2u, device->uploads.size());
    const auto& scaled = device->uploads[0];
    const auto& padded = device->uploads[1];
    EXPECT_EQ(t->GetTextureID(), scaled.texture);
    EXPECT_EQ(t->GetUnscaledTextureIDField(), padded.texture);
    EXPECT_NE(scaled.texture, padded.texture);
    for (const auto* u : {&scaled, &padded})
    {
        EXPECT_EQ(512, u->width);
        EXPECT_EQ(256, u->height);
        EXPECT_EQ(kTexFormatRGBA32, u->format);
        EXPECT_EQ(1u, u->flags);
    }
    // The padded copy repeats the last column and row; the picture sits unscaled at the origin.
    EXPECT_EQ(0, std::memcmp(&padded.bytes[(0 * 512 + 298) * 4], "\x01\x02\x03\x04", 4));
    EXPECT_EQ(0, std::memcmp(&padded.bytes[(0 * 512 + 299) * 4], "\x10\x20\x30\x40", 4));
    EXPECT_EQ(0, std::memcmp(&padded.bytes[(255 * 512 + 511) * 4], "\x10\x20\x30\x40", 4));
    EXPECT_FLOAT_EQ(1.0f / 512, t->GetTexelSizeX());
    EXPECT_FLOAT_EQ(1.0f / 256, t->GetTexelSizeY());
    EXPECT_EQ(t->GetUnscaledTextureIDField(), t->GetUnscaledTextureID());

    // A second apply updates the same device textures.
    device->ClearRecords();
    t->ApplyKeepingMipMaps();
    ASSERT_EQ(2u, device->uploads.size());
    EXPECT_EQ(0u, device->uploads[0].flags);
}

TEST_F(Texture2DTest, PowerOfTwoUploadsItsOwnDataOnce)
{
    Texture2D* t = Make(256, 256, kTexFormatRGB24, true);
    device->ClearRecords();
    t->ApplyRebuildingMipMaps();
    ASSERT_EQ(1u, device->uploads.size());
    EXPECT_EQ(t->GetRawImageData(), device->uploads[0].data);
    EXPECT_EQ(9, device->uploads[0].mipCount);
    EXPECT_EQ(t->GetTextureID(), t->GetUnscaledTextureID());
    EXPECT_FLOAT_EQ(1.0f / 256, t->GetTexelSizeX());
}

TEST_F(Texture2DTest, UnreadableUploadFreesTheMemory)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32);
    t->SetIsReadable(false);
    t->ApplyKeepingMipMaps();
    EXPECT_EQ(nullptr, t->GetRawImageData());
    EXPECT_EQ(0, t->GetCompleteImageSize());
    LogCapture log;
    ColorRGBAf c;
    EXPECT_FALSE(t->GetPixels(0, 0, 1, 1, 0, &c));
    EXPECT_EQ(1, log.Count("is not readable, the texture memory can not be accessed from scripts"));
}

TEST_F(Texture2DTest, PixelAccessChecksLevelsAndEmptyBlocks)
{
    Texture2D* t = Make(8, 8, kTexFormatRGBA32, true);
    LogCapture log;
    ColorRGBAf c[4];
    EXPECT_FALSE(t->GetPixels(0, 0, 1, 1, t->CountMipLevels(), c));
    EXPECT_EQ(1, log.Count("Invalid mip level"));
    log.Clear();
    EXPECT_TRUE(t->GetPixels(0, 0, 0, 5, 0, c));
    EXPECT_TRUE(log.Messages().empty());
    c[0].Set(1, 0, 0, 1);
    ASSERT_TRUE(t->SetPixels(1, 1, 1, 1, 1, c, 1));
    ColorRGBAf back;
    ASSERT_TRUE(t->GetPixels(1, 1, 1, 1, 1, &back));
    EXPECT_FLOAT_EQ(1.0f, back.r);
}

TEST_F(Texture2DTest, ReadPixelsClipsSourceAndDestination)
{
    Texture2D* t = Make(100, 4, kTexFormatRGB24);
    std::memset(t->GetRawImageData(), 0, 100 * 4 * 3 + 3);
    t->ReadPixels(0, -10, 0, 100, 1, 0, 0, false, false);
    ASSERT_EQ(1u, device->readbacks.size());
    EXPECT_EQ((std::vector<int>{0, 0, 90, 1, 0, 0}), device->readbacks[0]);
    EXPECT_EQ(10, t->GetRawImageData()[89 * 3]);
    EXPECT_EQ(0, t->GetRawImageData()[90 * 3]);

    // A negative destination writes nothing before the image.
    device->ClearRecords();
    t->ReadPixels(0, 0, 0, 20, 2, -5, -1, false, false);
    ASSERT_EQ(1u, device->readbacks.size());
    EXPECT_EQ((std::vector<int>{5, 1, 15, 1, 0, 0}), device->readbacks[0]);

    LogCapture log;
    t->ReadPixels(1, 0, 0, 1, 1, 0, 0, false, false);
    EXPECT_EQ(1, log.Count("ReadPixels called on undefined image 1 (valid values are 0 - 0"));
    Texture2D* alpha = Make(4, 4, kTexFormatAlpha8);
    alpha->ReadPixels(0, 0, 0, 1, 1, 0, 0, false, false);
    EXPECT_EQ(1, log.Count("Unsupported image format - the texture needs to be ARGB32 or RGB24"));
}

TEST_F(Texture2DTest, CompressedTexturesCannotResizeOrRebuildMipMaps)
{
    Texture2D* t = Make(8, 8, kTexFormatDXT1, true);
    LogCapture log;
    EXPECT_FALSE(t->Resize(16, 16, kTexFormatDXT1, false));
    EXPECT_EQ(1, log.Count("Can't resize to a compressed texture format"));
    t->RebuildMipMaps();
    EXPECT_EQ(1, log.Count("Rebuilding mipmaps of compressed textures is not supported"));
    EXPECT_TRUE(t->Resize(16, 16, kTexFormatRGBA32, false));
    EXPECT_EQ(16 * 16 * 4, t->GetCompleteImageSize());
}

TEST_F(Texture2DTest, CompressedNonPowerOfTwoDecodesTheScaledCopy)
{
    // 6x4 DXT1, every block opaque red: the scaled 8x4 copy is RGBA32 red, the padded one DXT1.
    Texture2D* t = Make(6, 4, kTexFormatDXT1);
    for (int b = 0; b < 2; ++b)
        std::memcpy(t->GetRawImageData() + b * 8, "\x00\xF8\x00\xF8\0\0\0\0", 8);
    device->ClearRecords();
    t->ApplyKeepingMipMaps();
    ASSERT_EQ(2u, device->uploads.size());
    EXPECT_EQ(kTexFormatRGBA32, device->uploads[0].format);
    EXPECT_EQ(0, std::memcmp(device->uploads[0].bytes.data() + 7 * 4, "\xFF\x00\x00\xFF", 4));
    EXPECT_EQ(kTexFormatDXT1, device->uploads[1].format);
}

TEST_F(Texture2DTest, SerializedFormRoundTripsAndRejectsMismatchedData)
{
    Texture2D* t = Make(4, 2, kTexFormatRGBA32, true);
    for (int i = 0; i < t->GetCompleteImageSize(); ++i)
        t->GetRawImageData()[i] = uint8_t(i);
    const std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*t);

    Texture2D* copy = CreateObject<Texture2D>();
    created.push_back(copy);
    TestSupport::ReadObjectBytes(*copy, bytes);
    EXPECT_EQ(4, copy->GetDataWidth());
    EXPECT_EQ(3, copy->CountMipLevels());
    ASSERT_NE(nullptr, copy->GetRawImageData());
    EXPECT_EQ(0, std::memcmp(copy->GetRawImageData(), t->GetRawImageData(), t->GetCompleteImageSize()));
    EXPECT_EQ(bytes, TestSupport::WriteObjectBytes(*copy));

    // The same bytes claiming a larger width: the data does not fit, the texture stays empty.
    std::vector<UInt8> lying = bytes;
    const size_t widthOffset = 4 + 0;  // the empty name's length, then m_Width
    lying[widthOffset] = 40;
    Texture2D* corrupt = CreateObject<Texture2D>();
    created.push_back(corrupt);
    LogCapture log;
    const TestSupport::ReadResult result = TestSupport::ReadObjectBytes(*corrupt, lying);
    EXPECT_FALSE(result.outOfBounds);
    EXPECT_EQ(nullptr, corrupt->GetRawImageData());
    EXPECT_EQ(0, corrupt->GetDataWidth());
    EXPECT_EQ(1, log.Count("does not match its size and format"));
}

TEST_F(Texture2DTest, UploadQueueThrottlesAboveHalfAMegabyte)
{
    // Two textures of 0x40000 bytes each: exactly 0x80000 queued uploads with the queue unlocked.
    for (int extra : {0, 4})
    {
        Texture2D* a = Make(256, 256, kTexFormatRGBA32);
        Texture2D* b = Make(256, extra ? 257 : 256, kTexFormatRGBA32);
        a->AwakeAfterLoadThreaded();
        b->AwakeAfterLoadThreaded();
        std::atomic<int> lockedDuringUpload{0};
        device->onUpload = [&] {
            std::thread probe([&] {
                Mutex& m = Texture2D::GetUploadQueueMutex();
                if (m.TryLock())
                    m.Unlock();
                else
                    ++lockedDuringUpload;
            });
            probe.join();
        };
        device->ClearRecords();
        Texture2D::UploadQueuedTextures();
        device->onUpload = nullptr;
        EXPECT_TRUE(a->IsUploaded());
        EXPECT_TRUE(b->IsUploaded());
        if (extra)
            EXPECT_GT(lockedDuringUpload.load(), 0);
        else
            EXPECT_EQ(0, lockedDuringUpload.load());
    }
}

TEST_F(Texture2DTest, TextureDestroyedWhileQueuedIsNeverUploaded)
{
    Texture2D* t = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    t->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
    t->AwakeAfterLoadThreaded();
    DeleteObject(t);
    device->ClearRecords();
    Texture2D::UploadQueuedTextures();
    EXPECT_TRUE(device->uploads.empty());
}
