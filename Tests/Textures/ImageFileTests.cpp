/*
 * Tests loading PNG and JPEG files into textures, with a recording graphics device in place of a
 * real one. Input the decoders cannot use, or headers claiming sizes no texture can take, still
 * give success but leave the 8x8 RGB24 error picture. The JPEG memory source is run through
 * libjpeg directly, to count premature-end warnings and to check what it hands back when input
 * runs out. The PNG and JPEG encoders are checked by loading their output again. The picture fuzz
 * seeds are made from fixture functions, optionally written to the corpus folder, and each one
 * must decode to its own picture.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <jerror.h>
#include <png.h>

#include "Runtime/GfxDevice/JpegMemorySource.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tests/Support/ImageFixtures.h"

using TestSupport::InstallRecordingGfxDevice;
using TestSupport::LogCapture;

namespace
{
class ImageFileTest : public testing::Test
{
protected:
    // Records each texture so TearDown deletes it even when an ASSERT ends the case early.
    Texture2D* Make()
    {
        Texture2D* t = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        created.push_back(t);
        return t;
    }
    void TearDown() override
    {
        for (Texture2D* t : created)
            DeleteObject(t);
    }
    // Constructed before each case and destroyed after it, so uploads during the case go to the
    // recording device.
    InstallRecordingGfxDevice device;
    std::vector<Texture2D*> created;
};

// The texture's top row (the file's first row), pixel x, as 4 ARGB bytes.
const uint8_t* TopPixel(Texture2D* t, int x)
{
    // Texture rows are stored bottom first, so the file's first row sits at row height - 1. For a
    // 2x1 image that is row 0, and pixel 1 starts at byte 4.
    return t->GetRawImageData() + (size_t(t->GetDataHeight() - 1) * t->GetDataWidth() + x) * 4;
}
}

TEST_F(ImageFileTest, AnythingElseGivesTheErrorPicture)
{
    // Three inputs the loaders cannot use: arbitrary bytes, the start of a JPEG that ends inside
    // its first segment, and a PNG signature followed by three zero bytes.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}, std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 16},
          std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0}})
    {
        Texture2D* t = Make();
        // Loading still reports success, because it falls back to the error picture.
        EXPECT_TRUE(LoadImageIntoTexture(*t, bytes.data(), bytes.size()));
        EXPECT_EQ(8, t->GetDataWidth());
        EXPECT_EQ(kTexFormatRGB24, t->GetTextureFormat());
        // 192 bytes is the whole 8x8 RGB24 picture (8 * 8 * 3).
        EXPECT_EQ(0, std::memcmp(t->GetRawImageData(), kErrorPictureRGB24, 192));
        EXPECT_TRUE(t->IsUploaded());
    }
}

TEST_F(ImageFileTest, PaletteWithTransparencyGivesAlpha)
{
    const std::vector<uint8_t> png = Fixtures::PalettePNGWithTransparency();
    Texture2D* t = Make();
    ASSERT_TRUE(LoadImageIntoTexture(*t, png.data(), png.size()));
    EXPECT_EQ(kTexFormatARGB32, t->GetTextureFormat());
    // ARGB order puts alpha first. Palette entry 0 is red, and the single transparency entry gives
    // it alpha 0.
    EXPECT_EQ(0, std::memcmp(TopPixel(t, 0), "\x00\xFF\x00\x00", 4));  // entry 0: red, transparent
    // Entry 1 has no transparency entry, so it is fully opaque blue.
    EXPECT_EQ(0, std::memcmp(TopPixel(t, 1), "\xFF\x00\x00\xFF", 4));  // entry 1: blue, opaque
}

TEST_F(ImageFileTest, SixteenBitGreyGivesOpaqueEqualChannels)
{
    const std::vector<uint8_t> png = Fixtures::Grey16PNG(false);
    Texture2D* t = Make();
    ASSERT_TRUE(LoadPNGIntoTexture(*t, png.data(), png.size()));
    EXPECT_EQ(kTexFormatARGB32, t->GetTextureFormat());
    const uint8_t* p = TopPixel(t, 3);
    EXPECT_EQ(255, p[0]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_EQ(p[2], p[3]);
    // The fixture's pixel at x = 3 in file row 0 is 0x1000 * 3 + 0xFF = 0x30FF. Only its high byte
    // is kept.
    EXPECT_EQ(0x30, p[1]);  // 0x30FF stripped to its high byte
}

TEST_F(ImageFileTest, InterlacedTwinDecodesTheSame)
{
    const std::vector<uint8_t> plain = Fixtures::Grey16PNG(false);
    const std::vector<uint8_t> interlaced = Fixtures::Grey16PNG(true);
    // The two files must differ in bytes, or the comparison below would prove nothing about
    // interlacing.
    ASSERT_NE(plain, interlaced);
    Texture2D* a = Make();
    Texture2D* b = Make();
    ASSERT_TRUE(LoadPNGIntoTexture(*a, plain.data(), plain.size()));
    ASSERT_TRUE(LoadPNGIntoTexture(*b, interlaced.data(), interlaced.size()));
    EXPECT_EQ(0, std::memcmp(a->GetRawImageData(), b->GetRawImageData(), a->GetCompleteImageSize()));
}

TEST_F(ImageFileTest, TruncatedPNGIsRefusedNotDecodedFromGarbage)
{
    std::vector<uint8_t> png = Fixtures::Grey16PNG(false);
    // Removing the last 20 bytes cuts off the file's end. The PNG loader itself refuses it with
    // false and does not fall back to the error picture.
    png.resize(png.size() - 20);
    Texture2D* t = Make();
    EXPECT_FALSE(LoadPNGIntoTexture(*t, png.data(), png.size()));
}

TEST_F(ImageFileTest, ColourAndGreyJPEGs)
{
    const std::vector<uint8_t> colour = Fixtures::JPEG(640, 480, 3);
    Texture2D* t = Make();
    // The texture starts at 2x2 ARGB32 with mipmaps. Loading replaces its size and format, and
    // HasMipMap shows the mipmap setting stays.
    ASSERT_TRUE(t->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kMipmapMask, 1));
    ASSERT_TRUE(LoadImageIntoTexture(*t, colour.data(), colour.size()));
    EXPECT_EQ(640, t->GetDataWidth());
    EXPECT_EQ(480, t->GetDataHeight());
    EXPECT_EQ(kTexFormatRGB24, t->GetTextureFormat());
    EXPECT_TRUE(t->HasMipMap());
    // The fixture is red at the top and blue at the bottom of the picture.
    const uint8_t* top = t->GetRawImageData() + size_t(479) * 640 * 3;
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    // Byte 2 of texture row 0 is the blue channel of the picture's bottom-left pixel.
    EXPECT_GT(t->GetRawImageData()[2], 200);

    const std::vector<uint8_t> grey = Fixtures::JPEG(16, 8, 1);
    Texture2D* g = Make();
    ASSERT_TRUE(LoadImageIntoTexture(*g, grey.data(), grey.size()));
    EXPECT_EQ(kTexFormatRGB24, g->GetTextureFormat());
    // A grey JPEG is expanded to RGB24 with all three channels equal in each pixel.
    for (int i = 0; i < 16 * 8; ++i)
    {
        const uint8_t* p = g->GetRawImageData() + i * 3;
        ASSERT_EQ(p[0], p[1]);
        ASSERT_EQ(p[1], p[2]);
    }
}

TEST_F(ImageFileTest, SizesNoTextureCanTakeAreRefusedFromTheHeader)
{
    // Each header claims a size the decoders must refuse before decoding starts; the scan data
    // behind the JPEG headers still describes a small picture.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"progressive JPEG patched to 30000x30000", Fixtures::PatchJPEGSize(Fixtures::JPEG(16, 16, 3, true), 30000, 30000)},
        {"baseline JPEG patched to 12000x8", Fixtures::PatchJPEGSize(Fixtures::JPEG(16, 8, 1), 12000, 8)},
        {"PNG header of 100000x100000", Fixtures::PNGHeaderOnly(100000, 100000)},
        {"PNG header of 4x20000", Fixtures::PNGHeaderOnly(4, 20000)},
    };
    for (const auto& c : cases)
    {
        // SCOPED_TRACE labels any failure in this case with its name.
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        // Created inside the loop, so each case counts only its own message.
        LogCapture log;
        Texture2D* t = Make();
        EXPECT_TRUE(LoadImageIntoTexture(*t, c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(8, t->GetDataWidth());
        EXPECT_EQ(0, std::memcmp(t->GetRawImageData(), kErrorPictureRGB24, 192));
        EXPECT_EQ(1, log.Count("Texture has out of range widht / height"));
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        // The standalone PNG decoder must also refuse every one of these inputs, the JPEG ones
        // included.
        EXPECT_FALSE(DecodePNGToRGBA(c.bytes.data(), c.bytes.size(), width, height, rgba));
    }
}

namespace
{
// The seeds of the picture fuzz target, made here so that what each holds is stated in code.
// QUARN_WRITE_FUZZ_SEEDS=1 rewrites the corpus folder from this list.
std::vector<std::pair<std::string, std::vector<uint8_t>>> PictureSeeds()
{
    // Any file added here is both written by the environment switch and checked by the test below.
    return {
        {"palette-trns.png", Fixtures::PalettePNGWithTransparency()},
        {"grey16.png", Fixtures::Grey16PNG(false)},
        {"grey16-interlaced.png", Fixtures::Grey16PNG(true)},
        {"gamma.png", Fixtures::GammaPNG()},
        {"baseline.jpg", Fixtures::JPEG(24, 16, 3)},
        {"progressive.jpg", Fixtures::JPEG(24, 16, 3, true)},
        {"grey.jpg", Fixtures::JPEG(16, 24, 1)},
    };
}
} // namespace

TEST_F(ImageFileTest, EveryPictureFuzzSeedDecodes)
{
    const std::filesystem::path folder = std::filesystem::path(QUARN_SOURCE_DIR) / "Tests/Fuzz/corpus/FuzzImageDecode";
    // With QUARN_WRITE_FUZZ_SEEDS set to exactly "1", the corpus files are overwritten from
    // PictureSeeds before being read back.
    if (const char* write = std::getenv("QUARN_WRITE_FUZZ_SEEDS"); write && std::string(write) == "1")
    {
        std::filesystem::create_directories(folder);
        for (const auto& seed : PictureSeeds())
            std::ofstream(folder / seed.first, std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.second.data()), std::streamsize(seed.second.size()));
    }
    size_t seen = 0;
    for (const auto& seed : PictureSeeds())
    {
        SCOPED_TRACE(seed.first);
        std::ifstream file(folder / seed.first, std::ios::binary);
        // Without the switch, a seed missing from the folder fails here and names the switch that
        // writes it.
        ASSERT_TRUE(file.good()) << "missing seed; QUARN_WRITE_FUZZ_SEEDS=1 writes it";
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The stored seed reaches a decoder: it gives its own picture, never the error picture.
        Texture2D* t = Make();
        ASSERT_TRUE(LoadImageIntoTexture(*t, stored.data(), stored.size()));
        // The error picture is recognised by all four properties together: format, width, height
        // and contents.
        const bool errorPicture = t->GetTextureFormat() == kTexFormatRGB24 && t->GetDataWidth() == 8 &&
                                  t->GetDataHeight() == 8 &&
                                  std::memcmp(t->GetRawImageData(), kErrorPictureRGB24, 192) == 0;
        EXPECT_FALSE(errorPicture);
        ++seen;
    }
    // Confirms the loop reached every seed. An ASSERT failure returns early, so the count would
    // then fall short.
    EXPECT_EQ(seen, PictureSeeds().size());
}

namespace
{
// pub must stay the first member. libjpeg hands back a pointer to it, and the callbacks cast that
// pointer to the whole struct.
struct CountingErrors
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    int endOfDataWarnings = 0;
};
void CountEndOfData(j_common_ptr info, int level)
{
    // libjpeg reports warnings at level -1. Only the premature-end warning is counted; other
    // warnings and trace messages are ignored.
    if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF)
        ++reinterpret_cast<CountingErrors*>(info->err)->endOfDataWarnings;
}
void ExitByJump(j_common_ptr info)
{
    // error_exit must not return to libjpeg, so it jumps back to the setjmp in
    // DecodeWithMemorySource.
    longjmp(reinterpret_cast<CountingErrors*>(info->err)->jump, 1);
}
// Keeps libjpeg's messages out of the test output.
void Quiet(j_common_ptr) {}

// Decodes through the memory source; answers the premature-end warnings, or -1 on a fatal error.
int DecodeWithMemorySource(const std::vector<uint8_t>& bytes, int& width, int& height)
{
    jpeg_decompress_struct info;
    CountingErrors errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ExitByJump;
    errors.pub.output_message = Quiet;
    errors.pub.emit_message = CountEndOfData;
    // Set before any libjpeg call that can fail. A fatal error returns here with a nonzero value
    // and the decoder is destroyed.
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        return -1;
    }
    jpeg_create_decompress(&info);
    SetJpegMemorySource(&info, bytes.data(), bytes.size());
    jpeg_source_mgr* first = info.src;
    // A second call on the same decoder must reuse its source manager; a new one gives -2.
    SetJpegMemorySource(&info, bytes.data(), bytes.size());
    if (info.src != first)
        return -2;
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // One output row; scanlines are read one at a time until output_scanline reaches the height.
    std::vector<uint8_t> row(info.output_width * info.output_components);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
    }
    width = int(info.output_width);
    height = int(info.output_height);
    jpeg_finish_decompress(&info);
    // Read before destroy, because the count lives in the local error struct and is only stable
    // after finish_decompress.
    const int warnings = errors.endOfDataWarnings;
    jpeg_destroy_decompress(&info);
    return warnings;
}
}

TEST(JpegMemorySource, CutInTheScanGivesAFullImageAndOneWarning)
{
    std::vector<uint8_t> bytes = Fixtures::JPEG(64, 64, 3);
    int width = 0, height = 0;
    EXPECT_EQ(0, DecodeWithMemorySource(bytes, width, height));
    // Cut halfway into the scan data that follows the start-of-scan marker.
    size_t scan = 0;
    // Scans the whole file, so scan ends at the last start-of-scan marker.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            scan = i;
    ASSERT_GT(scan, 0u);
    // Keeps the marker and half of what follows it. The source pads the missing data, so the full
    // 64x64 image comes out with a single warning.
    bytes.resize(scan + (bytes.size() - scan) / 2);
    EXPECT_EQ(1, DecodeWithMemorySource(bytes, width, height));
    EXPECT_EQ(64, width);
    EXPECT_EQ(64, height);
}

TEST(JpegMemorySource, SkipPastTheEndStopsAtTheFakeMarker)
{
    jpeg_decompress_struct info;
    CountingErrors errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.output_message = Quiet;
    jpeg_create_decompress(&info);
    const uint8_t data[4] = {1, 2, 3, 4};
    SetJpegMemorySource(&info, data, sizeof data);
    // A skip inside the data just moves the read pointer 2 bytes ahead.
    info.src->skip_input_data(&info, 2);
    EXPECT_EQ(data + 2, info.src->next_input_byte);
    // A skip far past the end leaves only the two-byte end-of-image marker (0xFF, JPEG_EOI) and
    // raises one warning.
    info.src->skip_input_data(&info, 0x7FFFFFFF);
    ASSERT_EQ(2u, info.src->bytes_in_buffer);
    EXPECT_EQ(0xFF, info.src->next_input_byte[0]);
    EXPECT_EQ(JPEG_EOI, info.src->next_input_byte[1]);
    EXPECT_EQ(1, errors.pub.num_warnings);
    jpeg_destroy_decompress(&info);
}

TEST_F(ImageFileTest, PNGsWrittenAndReadBackAreEqual)
{
    // 3x2 ARGB32 with distinct pixels; row 0 is the bottom.
    Image argb(3, 2, kTexFormatARGB32);
    for (int i = 0; i < 6; ++i)
    {
        const uint8_t p[4] = {uint8_t(255 - i * 40), uint8_t(i * 40), uint8_t(i * 20), uint8_t(i * 7)};
        std::memcpy(argb.GetImageData() + i * 4, p, 4);
    }
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(argb, png));
    // Byte 25 is the IHDR colour type: an 8-byte signature, a 4-byte length, a 4-byte type, 4-byte
    // width and height, then 1 byte of depth.
    EXPECT_EQ(PNG_COLOR_TYPE_RGB_ALPHA, png[25]);
    Texture2D* t = Make();
    ASSERT_TRUE(LoadPNGIntoTexture(*t, png.data(), png.size()));
    // The loaded texture keeps the same bottom-first row order and ARGB byte order as the source
    // image.
    EXPECT_EQ(0, std::memcmp(t->GetRawImageData(), argb.GetImageData(), 6 * 4));

    Image rgb565(2, 2, kTexFormatRGB565);
    std::memset(rgb565.GetImageData(), 0xFF, 8);
    ASSERT_TRUE(EncodeImageToPNG(rgb565, png));
    // RGB565 has no alpha, so it is written as plain RGB.
    EXPECT_EQ(PNG_COLOR_TYPE_RGB, png[25]);

    Image floats(2, 2, kTexFormatARGBFloat);
    // The float format is refused by the PNG encoder.
    EXPECT_FALSE(EncodeImageToPNG(floats, png));

    TestSupport::ScratchFolder folder("textures-png");
    const std::string path = folder.Path("out.png");
    ASSERT_TRUE(SaveImageToPNGFile(argb, path));
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(EncodeImageToPNG(argb, png));
    // The saved file must match the in-memory encoding byte for byte.
    EXPECT_EQ(png, stored);
}

// The JPEG writer: rows given top first come back in place (red over blue), and sizes JPEG cannot
// hold give false with nothing written.
TEST_F(ImageFileTest, JPEGsWrittenAndReadBackKeepTheirRows)
{
    std::vector<uint8_t> bytes;
    // The callback fills row y with rows counted from the top: rows 0 to 15 red, 16 to 31 blue.
    ASSERT_TRUE(EncodeRGBToJPEG(64, 32, 90, [](int y, uint8_t* row) {
        for (int x = 0; x < 64; ++x)
        {
            row[x * 3] = y < 16 ? 230 : 20;
            row[x * 3 + 1] = 20;
            row[x * 3 + 2] = y < 16 ? 20 : 230;
        }
    }, bytes));
    Texture2D* t = Make();
    ASSERT_TRUE(LoadJPEGIntoTexture(*t, bytes.data(), bytes.size()));
    ASSERT_EQ(64, t->GetDataWidth());
    ASSERT_EQ(32, t->GetDataHeight());
    // The texture stores rows bottom first, so the callback's row 0 is texture row 31.
    const uint8_t* top = t->GetRawImageData() + size_t(31) * 64 * 3;
    const uint8_t* bottom = t->GetRawImageData();
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_GT(bottom[2], 200);
    EXPECT_LT(bottom[0], 60);

    // A zero width, a negative height, and a width above JPEG's 65535 limit.
    for (const auto [width, height] : {std::pair{0, 8}, std::pair{8, -1}, std::pair{70000, 8}})
    {
        // bytes starts non-empty, so the check below shows that a refused size also clears the
        // output.
        bytes.assign(3, 1);
        EXPECT_FALSE(EncodeRGBToJPEG(width, height, 90, [](int, uint8_t*) {}, bytes)) << width << "x" << height;
        EXPECT_TRUE(bytes.empty());
    }
}
