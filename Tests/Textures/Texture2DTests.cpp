/*
 * Exercises Texture2D against a recording graphics device that the fixture installs for each test.
 * The tests cover size and format checks, uploads of power-of-two and padded or scaled
 * non-power-of-two pictures, pixel access, serialized round trips, the threaded upload queue,
 * uploads that wait until first binding, and cloning. Make creates and initializes a texture and
 * adds it to the created list, so TearDown deletes it. Textures that a test deletes itself are
 * made without that list. Before the step it checks, each test clears the device's records, so the
 * upload, readback and parameter lists hold only that step's calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Threads/Mutex.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"
#include "Tests/Support/RecordingGfxDevice.h"

using TestSupport::InstallRecordingGfxDevice;
using TestSupport::LogCapture;

namespace
{
// Keeps the recording device installed for the whole test, along with every texture that TearDown
// must delete.
class Texture2DTest : public testing::Test
{
protected:
    // Creates the texture as if made from code and initializes it with one image, with either no
    // mip flags or the mip mask, then registers it for deletion. EXPECT_TRUE is non-fatal, so a
    // failed init is reported but the texture is still returned.
    Texture2D* Make(int width, int height, int format, bool mip = false)
    {
        Texture2D* t = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        EXPECT_TRUE(t->InitTexture(width, height, format, mip ? Texture2D::kMipmapMask : 0, 1));
        created.push_back(t);
        return t;
    }
    // Deletes every texture in the list, so a texture that a test deletes itself must never be
    // pushed here, or it would be deleted twice.
    void TearDown() override
    {
        for (Texture2D* t : created)
            DeleteObject(t);
    }
    // Tests read the recorded uploads, readbacks and params through the arrow operator, and set
    // hooks such as onUpload and defersUploads on it.
    InstallRecordingGfxDevice device;
    std::vector<Texture2D*> created;
};
}

TEST_F(Texture2DTest, InitTextureRefusesBadSizesAndFormats)
{
    // One texture serves every case, so each refused call must leave it usable; the final call
    // proves this.
    Texture2D* t = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    created.push_back(t);
    // Each case pairs refused arguments with the single log message expected, matched verbatim as
    // logged.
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
        // A fresh capture for each case, so Count sees only that call's messages.
        LogCapture log;
        EXPECT_FALSE(t->InitTexture(c.width, c.height, c.format, 0, 1));
        EXPECT_EQ(1, log.Count(c.message)) << c.width << "x" << c.height << " " << c.format;
    }
    // 10000 is accepted where 10001 was refused, so the upper bound on a side is inclusive.
    EXPECT_TRUE(t->InitTexture(10000, 1, 4, 0, 1));
}

TEST_F(Texture2DTest, NonPowerOfTwoUploadsScaledAndPaddedCopies)
{
    // The sides 300x200 round up to 512x256, the next powers of two in each direction.
    Texture2D* t = Make(300, 200, kTexFormatRGBA32);
    // Every pixel gets one colour except column 299, the last, which gets another, so edge
    // repetition in the padded copy can be seen.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            std::memcpy(t->GetRawImageData() + (y * 300 + x) * 4, x == 299 ? "\x10\x20\x30\x40" : "\x01\x02\x03\x04", 4);
    device->ClearRecords();
    t->ApplyKeepingMipMaps();
    // A non-power-of-two texture uploads twice: a scaled copy under the main texture ID, then a
    // padded copy under the separate unscaled ID.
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
        // The flags are 1 on this first apply and 0 on the second apply below, when the same
        // device textures are updated.
        EXPECT_EQ(1u, u->flags);
    }
    // The padded copy repeats the last column and row; the picture sits unscaled at the origin.
    EXPECT_EQ(0, std::memcmp(&padded.bytes[(0 * 512 + 298) * 4], "\x01\x02\x03\x04", 4));
    // Column 299 is the picture's last column, so the padded copy holds the edge colour there
    // unchanged.
    EXPECT_EQ(0, std::memcmp(&padded.bytes[(0 * 512 + 299) * 4], "\x10\x20\x30\x40", 4));
    // Pixel (511,255) lies past the picture in both directions, so the padded copy repeats the
    // edge colour there as well.
    EXPECT_EQ(0, std::memcmp(&padded.bytes[(255 * 512 + 511) * 4], "\x10\x20\x30\x40", 4));
    // The scaled copy spreads the picture over the whole width: where the padded copy repeats the
    // edge, it still shows the picture's inside (the two copies share a buffer in turn).
    EXPECT_EQ(0, std::memcmp(&scaled.bytes[(0 * 512 + 400) * 4], "\x01\x02\x03\x04", 4));
    // At column 400 the padded copy is past the picture and repeats its edge, while the scaled
    // copy maps 400 back to roughly source column 234 (400*300/512), which is inside the picture.
    EXPECT_EQ(0, std::memcmp(&padded.bytes[(0 * 512 + 400) * 4], "\x10\x20\x30\x40", 4));
    EXPECT_EQ(0, std::memcmp(&scaled.bytes[(255 * 512 + 511) * 4], "\x10\x20\x30\x40", 4));
    // The texel size follows the uploaded 512x256 size, not the 300x200 picture.
    EXPECT_FLOAT_EQ(1.0f / 512, t->GetTexelSizeX());
    EXPECT_FLOAT_EQ(1.0f / 256, t->GetTexelSizeY());
    // For a non-power-of-two texture, the unscaled ID is the padded copy's ID, unlike the
    // power-of-two case below, where it equals the main ID.
    EXPECT_EQ(t->GetUnscaledTextureIDField(), t->GetUnscaledTextureID());

    // A second apply updates the same device textures.
    device->ClearRecords();
    t->ApplyKeepingMipMaps();
    ASSERT_EQ(2u, device->uploads.size());
    // Both copies are uploaded again, this time with flags 0.
    EXPECT_EQ(0u, device->uploads[0].flags);
}

TEST_F(Texture2DTest, PowerOfTwoUploadsItsOwnDataOnce)
{
    // A 256x256 texture with mips has log2(256)+1 = 9 levels, matching the mipCount below.
    Texture2D* t = Make(256, 256, kTexFormatRGB24, true);
    device->ClearRecords();
    t->ApplyRebuildingMipMaps();
    ASSERT_EQ(1u, device->uploads.size());
    // The device receives the texture's own buffer pointer, because no scaled or padded copy is
    // needed.
    EXPECT_EQ(t->GetRawImageData(), device->uploads[0].data);
    EXPECT_EQ(9, device->uploads[0].mipCount);
    EXPECT_EQ(t->GetTextureID(), t->GetUnscaledTextureID());
    EXPECT_FLOAT_EQ(1.0f / 256, t->GetTexelSizeX());
}

TEST_F(Texture2DTest, UnreadableUploadFreesTheMemory)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32);
    // An unreadable texture drops its pixels once uploaded: afterwards the size is 0, and a pixel
    // read fails and logs.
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
    // An 8x8 texture with mips has four levels (8, 4, 2, 1), so CountMipLevels is one past the
    // last valid level.
    Texture2D* t = Make(8, 8, kTexFormatRGBA32, true);
    LogCapture log;
    ColorRGBAf c[4];
    EXPECT_FALSE(t->GetPixels(0, 0, 1, 1, t->CountMipLevels(), c));
    EXPECT_EQ(1, log.Count("Invalid mip level"));
    log.Clear();
    // A zero-width block is empty: the call succeeds without reading anything or logging.
    EXPECT_TRUE(t->GetPixels(0, 0, 0, 5, 0, c));
    EXPECT_TRUE(log.Messages().empty());
    c[0].Set(1, 0, 0, 1);
    // Writes one red pixel at (1,1), then reads it back from mip level 1, which is 4x4.
    ASSERT_TRUE(t->SetPixels(1, 1, 1, 1, 1, c, 1));
    ColorRGBAf back;
    ASSERT_TRUE(t->GetPixels(1, 1, 1, 1, 1, &back));
    EXPECT_FLOAT_EQ(1.0f, back.r);
}

TEST_F(Texture2DTest, ReadPixelsClipsSourceAndDestination)
{
    Texture2D* t = Make(100, 4, kTexFormatRGB24);
    std::memset(t->GetRawImageData(), 0, 100 * 4 * 3 + 3);
    // The source starts 10 columns left of x = 0 with width 100, so the device is asked for only
    // 90 columns starting at x = 0.
    t->ReadPixels(0, -10, 0, 100, 1, 0, 0, false, false);
    ASSERT_EQ(1u, device->readbacks.size());
    EXPECT_EQ((std::vector<int>{0, 0, 90, 1, 0, 0}), device->readbacks[0]);
    EXPECT_EQ(10, t->GetRawImageData()[89 * 3]);
    EXPECT_EQ(0, t->GetRawImageData()[90 * 3]);

    // A negative destination writes nothing before the image.
    device->ClearRecords();
    // A destination of (-5,-1) would put the first 5 columns and the first of 2 rows before the
    // image, so the device reads 15x1 starting at source (5,1).
    t->ReadPixels(0, 0, 0, 20, 2, -5, -1, false, false);
    ASSERT_EQ(1u, device->readbacks.size());
    EXPECT_EQ((std::vector<int>{5, 1, 15, 1, 0, 0}), device->readbacks[0]);

    LogCapture log;
    // A texture has only image 0, so image index 1 is refused, and the log names the valid range.
    t->ReadPixels(1, 0, 0, 1, 1, 0, 0, false, false);
    EXPECT_EQ(1, log.Count("ReadPixels called on undefined image 1 (valid values are 0 - 0"));
    // Alpha8 is refused: ReadPixels only writes the two formats named in the message.
    Texture2D* alpha = Make(4, 4, kTexFormatAlpha8);
    alpha->ReadPixels(0, 0, 0, 1, 1, 0, 0, false, false);
    EXPECT_EQ(1, log.Count("Unsupported image format - the texture needs to be ARGB32 or RGB24"));
}

TEST_F(Texture2DTest, CompressedTexturesCannotResizeOrRebuildMipMaps)
{
    Texture2D* t = Make(8, 8, kTexFormatDXT1, true);
    LogCapture log;
    // Resizing to a compressed format is refused. Resizing the same DXT1 texture to RGBA32 below
    // succeeds and allocates 16*16*4 = 1024 bytes, with one level because the mip flag is false.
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
    // The scaled copy is decoded to RGBA32 for resampling, while the padded copy keeps DXT1.
    EXPECT_EQ(kTexFormatRGBA32, device->uploads[0].format);
    // Pixel 7 is the last pixel of the first row of the 8-wide scaled copy.
    EXPECT_EQ(0, std::memcmp(device->uploads[0].bytes.data() + 7 * 4, "\xFF\x00\x00\xFF", 4));
    EXPECT_EQ(kTexFormatDXT1, device->uploads[1].format);
}

TEST_F(Texture2DTest, SerializedFormRoundTripsAndRejectsMismatchedData)
{
    // 4x2 with mips gives three levels: 4x2, 2x1 and 1x1.
    Texture2D* t = Make(4, 2, kTexFormatRGBA32, true);
    // Each byte holds its own index modulo 256, so any shift or loss in the round trip changes the
    // comparison.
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
    // Writing the read copy again must reproduce the original bytes exactly.
    EXPECT_EQ(bytes, TestSupport::WriteObjectBytes(*copy));

    // The same bytes claiming a larger width: the data does not fit, the texture stays empty.
    std::vector<UInt8> lying = bytes;
    const size_t widthOffset = 4 + 0;  // the empty name's length, then m_Width
    // The width is raised to 40 while the stored data is still sized for 4x2. The read stays
    // inside the buffer, but the texture refuses the data, so it has no pixels and a width of 0.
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

TEST_F(Texture2DTest, CompressedFormatWithoutSoftwareDecoderUploadsBlackNotUnwrittenMemory)
{
    // ATC has no software decoder: the scaled RGBA32 copy of a 6x4 texture must still be defined.
    Texture2D* t = Make(6, 4, kTexFormatATC_RGB4);
    // Filling with 0xAB makes any copied or undecoded bytes differ from the expected zeros.
    std::memset(t->GetRawImageData(), 0xAB, size_t(t->GetCompleteImageSize()));
    device->ClearRecords();
    t->ApplyKeepingMipMaps();
    ASSERT_EQ(2u, device->uploads.size());
    EXPECT_EQ(kTexFormatRGBA32, device->uploads[0].format);
    const std::vector<uint8_t>& scaled = device->uploads[0].bytes;
    // The scaled copy of 6x4 is 8x4 RGBA32, which is 8*4*4 = 128 bytes.
    ASSERT_GE(scaled.size(), size_t(8 * 4 * 4));
    EXPECT_TRUE(std::all_of(scaled.begin(), scaled.begin() + 8 * 4 * 4, [](uint8_t b) { return b == 0; }));
}

TEST_F(Texture2DTest, EnumsReadFromAFileAreRepairedBeforeAnyUse)
{
    // Filter, wrap and dimension reach the device as enums, possibly straight from the loading
    // queue's upload, before the loaded object's own consistency check. A dimension outside the
    // enum leaves the class's own (none for a texture made without InitTexture).
    Texture2D* t = Make(4, 4, kTexFormatRGBA32);
    // A distinctive aniso value lets the test find the settings block in the serialized bytes.
    t->GetSettings().m_Aniso = 0x5A5A5A5A;  // a marker to find the settings by
    std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*t);
    const UInt8 marker[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    // Finds the marker's offset, which becomes the anchor for patching the neighbouring filter,
    // wrap and dimension fields.
    const size_t aniso = size_t(std::search(bytes.begin(), bytes.end(), marker, marker + 4) - bytes.begin());
    ASSERT_LT(aniso, bytes.size());
    // Out-of-range values are clamped: filter to 2 above the range and 0 below it, wrap to 1 or 0.
    // A dimension outside the enum leaves kTexDimNone. An in-range cube dimension is kept.
    const struct
    {
        const char* name;
        SInt32 filter, wrap, dimension;
        int expectedFilter, expectedWrap, expectedDimension;
    } cases[] = {
        {"far above", SInt32(0x7FFFFFFF), 9, 77, 2, 1, kTexDimNone},
        {"negative", SInt32(0xFFFFFFFE), -5, -1, 0, 0, kTexDimNone},
        {"in range", 1, 1, kTexDimCUBE, 1, 1, kTexDimCUBE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<UInt8> patched = bytes;
        // The filter sits 4 bytes before the marker, the wrap 8 bytes after it and the dimension 8
        // bytes before it in this serialized layout.
        std::memcpy(&patched[aniso - 4], &c.filter, 4);
        std::memcpy(&patched[aniso + 8], &c.wrap, 4);
        std::memcpy(&patched[aniso - 8], &c.dimension, 4);
        Texture2D* copy = CreateObject<Texture2D>();
        created.push_back(copy);
        TestSupport::ReadObjectBytes(*copy, patched);
        EXPECT_EQ(c.expectedFilter, copy->GetFilterMode());
        EXPECT_EQ(c.expectedWrap, copy->GetWrapMode());
        EXPECT_EQ(c.expectedDimension, copy->GetDimension());
    }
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
        // During each upload, a probe thread tries the queue mutex. Because it runs on another
        // thread, a failed TryLock shows that the uploader holds the lock while uploading.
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
        // Above half a megabyte, uploads run with the queue locked. At exactly the limit, none do.
        if (extra)
            EXPECT_GT(lockedDuringUpload.load(), 0);
        else
            EXPECT_EQ(0, lockedDuringUpload.load());
    }
}

TEST_F(Texture2DTest, TextureDestroyedWhileQueuedIsNeverUploaded)
{
    // Made without Make because it is deleted below while still queued. The queue must then skip
    // it rather than upload it.
    Texture2D* t = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    t->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
    t->AwakeAfterLoadThreaded();
    DeleteObject(t);
    device->ClearRecords();
    Texture2D::UploadQueuedTextures();
    EXPECT_TRUE(device->uploads.empty());
}

// A readable power-of-two picture from a file or a copy waits with its upload until it is first
// bound: a picture that only serves as the source of others never takes device memory.
TEST_F(Texture2DTest, ReadableLoadedPictureUploadsOnFirstBinding)
{
    // The recording device holds uploads back instead of running them at once.
    device->defersUploads = true;
    Texture2D* t = Make(8, 8, kTexFormatRGBA32);
    t->GetRawImageData()[0] = 77;
    t->SetFilterMode(kTexFilterNearest);
    device->ClearRecords();
    // A readable power-of-two picture loaded from disk waits: nothing reaches the device, yet the
    // texel size is already set from its 8x8 size.
    t->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(device->uploads.empty());
    EXPECT_TRUE(device->params.empty());
    EXPECT_TRUE(t->IsUploadDeferred());
    EXPECT_FLOAT_EQ(1.0f / 8, t->GetTexelSizeX());

    // The first binding runs the waiting upload with the loaded pixel and the filter set before
    // the load.
    device->SetTexture(1, t->GetTextureID(), kTexDim2D);
    ASSERT_EQ(1u, device->uploads.size());
    EXPECT_EQ(t->GetTextureID(), device->uploads[0].texture);
    EXPECT_EQ(77, device->uploads[0].bytes[0]);
    ASSERT_FALSE(device->params.empty());
    EXPECT_EQ(int(kTexFilterNearest), device->params.back().filter);
    EXPECT_TRUE(t->IsUploaded());
    EXPECT_FALSE(t->IsUploadDeferred());
    // A second binding uploads nothing more, because the texture is already uploaded.
    device->SetTexture(1, t->GetTextureID(), kTexDim2D);
    EXPECT_EQ(1u, device->uploads.size());
}

// Each case: what makes the texture go to the device at once instead of waiting.
TEST_F(Texture2DTest, PicturesThatCannotWaitUploadAtLoad)
{
    struct Case
    {
        const char* name;
        int width;
        bool readable, deviceDefers;
        int awakeMode;
    };
    const Case cases[] = {
        {"unreadable: its pixels go once uploaded", 8, false, true, kDidLoadFromDisk},
        {"not a power of two: the GUI names its padded copy", 6, true, true, kDidLoadFromDisk},
        {"a device that never runs waiting uploads", 8, true, false, kDidLoadFromDisk},
        {"activated, not loaded", 8, true, true, kActivateAwakeFromLoad},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case changes one condition of the waiting path in the test above. Any one of them
        // must force an immediate upload.
        device->defersUploads = c.deviceDefers;
        Texture2D* t = Make(c.width, 8, kTexFormatRGBA32);
        t->SetIsReadable(c.readable);
        device->ClearRecords();
        t->AwakeAfterLoad(c.awakeMode);
        EXPECT_FALSE(t->IsUploadDeferred());
        EXPECT_TRUE(t->IsUploaded());
        EXPECT_FALSE(device->uploads.empty());
    }
}

// The device must show what it would have shown had the upload not waited: pixels changed without
// Apply stay off the device, and a texture destroyed while waiting is never uploaded.
TEST_F(Texture2DTest, WaitingUploadKeepsTheLoadedPixelsAndDiesWithTheTexture)
{
    device->defersUploads = true;
    const ColorRGBAf white(1, 1, 1, 1);
    using Change = std::function<void(Texture2D&)>;
    // Each change alters pixels or layout without Apply. The waiting upload must run first, so the
    // device receives the loaded byte 5, not the changed data.
    const std::pair<const char*, Change> changes[] = {
        {"SetPixels", [&](Texture2D& t) { t.SetPixels(0, 0, 1, 1, 1, &white, 0); }},
        {"ReadPixels", [](Texture2D& t) { t.ReadPixels(0, 0, 0, 1, 1, 0, 0, false, false); }},
        {"Resize keeping the data", [](Texture2D& t) { t.InitTexture(8, 8, kTexFormatARGB32, Texture2D::kKeepData, 1); }},
    };
    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE(name);
        // ARGB32: the format screen reads take.
        Texture2D* t = Make(8, 8, kTexFormatARGB32);
        std::memset(t->GetRawImageData(), 5, 4);
        t->AwakeAfterLoad(kDidLoadFromDisk);
        device->ClearRecords();
        change(*t);
        // Exactly one upload, which is the waiting one and carries the loaded pixels.
        ASSERT_EQ(1u, device->uploads.size());
        EXPECT_EQ(5, device->uploads[0].bytes[0]);
        EXPECT_FALSE(t->IsUploadDeferred());
    }

    // Made without Make because it is deleted below. Queued from a threaded load, it ends up
    // waiting instead of being uploaded.
    Texture2D* queued = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    queued->InitTexture(8, 8, kTexFormatRGBA32, 0, 1);
    queued->AwakeAfterLoadThreaded();
    device->ClearRecords();
    Texture2D::UploadQueuedTextures();
    EXPECT_TRUE(queued->IsUploadDeferred());
    queued->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_TRUE(device->uploads.empty());
    const TextureID id = queued->GetTextureID();
    DeleteObject(queued);
    // After deletion, the device no longer holds a waiting upload for the ID, so binding the old
    // ID uploads nothing.
    EXPECT_FALSE(device->IsTextureUploadDeferred(id));
    device->SetTexture(0, id, kTexDim2D);
    EXPECT_TRUE(device->uploads.empty());
}

TEST_F(Texture2DTest, InstantiatingAPictureCopiesItsPixelsWithoutStreamingThem)
{
    // A playfield-sized picture: its copy must not pass through the clone's stream, which would hold
    // the pixels a third time (and leave them in the heap after the frame).
    Texture2D* t = Make(512, 512, kTexFormatRGBA32, true);
    t->SetName("Playfield");
    for (int i = 0; i < t->GetCompleteImageSize(); ++i)
        t->GetRawImageData()[i] = uint8_t(i * 7 + i / 4096);
    // Resets the arena so the blocks counted below come only from the instantiation.
    ResetFrameArena();

    Texture2D* copy = static_cast<Texture2D*>(InstantiateObject(t));
    ASSERT_NE(nullptr, copy);
    created.push_back(copy);
    size_t arenaBytes = 0;
    for (const BlockArena::Block& block : GetFrameArena().GetBlocks())
        arenaBytes += block.size;
    ResetFrameArena();

    EXPECT_LT(arenaBytes, size_t(256 * 1024));
    EXPECT_STREQ("Playfield(Clone)", copy->GetName());
    EXPECT_EQ(512, copy->GetDataWidth());
    EXPECT_EQ(t->CountMipLevels(), copy->CountMipLevels());
    ASSERT_EQ(t->GetCompleteImageSize(), copy->GetCompleteImageSize());
    ASSERT_NE(nullptr, copy->GetRawImageData());
    // The clone has its own buffer with identical contents.
    EXPECT_NE(t->GetRawImageData(), copy->GetRawImageData());
    EXPECT_EQ(0, std::memcmp(t->GetRawImageData(), copy->GetRawImageData(), size_t(t->GetCompleteImageSize())));

    // A picture without pixels copies as one without pixels.
    Texture2D* empty = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    created.push_back(empty);
    Texture2D* emptyCopy = static_cast<Texture2D*>(InstantiateObject(empty));
    ASSERT_NE(nullptr, emptyCopy);
    created.push_back(emptyCopy);
    EXPECT_EQ(nullptr, emptyCopy->GetRawImageData());
    ResetFrameArena();
}

TEST_F(Texture2DTest, EveryTextureFuzzSeedReadsItsPixels)
{
    // One stored texture per format family for the texture-file fuzz target, sides that are not
    // powers of two where the format allows it so uploads build their scaled copies;
    // QUARN_WRITE_FUZZ_SEEDS=1 rewrites them in the corpus folder.
    const struct
    {
        const char* name;
        int width, height, format;
        bool mip;
    } seeds[] = {
        {"rgba32-6x4-mip", 6, 4, kTexFormatRGBA32, true}, {"rgb24-5x3", 5, 3, kTexFormatRGB24, false},
        {"argb4444-6x4", 6, 4, kTexFormatARGB4444, false}, {"rgb565-8x8-mip", 8, 8, kTexFormatRGB565, true},
        {"alpha8-7x2", 7, 2, kTexFormatAlpha8, false},     {"dxt1-6x4", 6, 4, kTexFormatDXT1, false},
        {"dxt5-8x8-mip", 8, 8, kTexFormatDXT5, true},      {"pvrtc4-8x8", 8, 8, kTexFormatPVRTC_RGB4, false},
        {"etc1-6x4", 6, 4, kTexFormatETC_RGB4, false},     {"atc-8x4", 8, 4, kTexFormatATC_RGB4, false},
    };
    // QUARN_SOURCE_DIR places the corpus in the source tree, not the build folder.
    const std::filesystem::path folder = std::filesystem::path(QUARN_SOURCE_DIR) / "Tests/Fuzz/corpus/FuzzTexture2DRead";
    const char* write = std::getenv("QUARN_WRITE_FUZZ_SEEDS");
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        // Seeds are rewritten only when the variable is exactly "1".
        if (write && std::string(write) == "1")
        {
            Texture2D* source = Make(seed.width, seed.height, seed.format, seed.mip);
            for (int i = 0; i < source->GetCompleteImageSize(); ++i)
                source->GetRawImageData()[i] = uint8_t(i * 37 + 11);
            const std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*source);
            std::filesystem::create_directories(folder);
            std::ofstream(folder / seed.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        // Each seed is read back from the folder whether or not it was just written, so ordinary
        // runs check the stored corpus files.
        std::ifstream file(folder / seed.name, std::ios::binary);
        ASSERT_TRUE(file.good()) << "missing seed; QUARN_WRITE_FUZZ_SEEDS=1 writes it";
        const std::vector<UInt8> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Texture2D* copy = CreateObject<Texture2D>();
        created.push_back(copy);
        TestSupport::ReadObjectBytes(*copy, stored);
        EXPECT_EQ(seed.format, copy->GetTextureFormat());
        EXPECT_EQ(seed.width, copy->GetDataWidth());
        ASSERT_NE(nullptr, copy->GetRawImageData());
        device->ClearRecords();
        // Every stored seed must load and upload at least one image.
        copy->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_FALSE(device->uploads.empty());
    }
}
