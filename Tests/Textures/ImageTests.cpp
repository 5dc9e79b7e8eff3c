/*
 * Checks the image and texture-format helpers against hand-worked values: size and mip-chain
 * arithmetic, BlitImage conversion and scaling, block reads and writes through ColorRGBAf, edge
 * padding, views and sub-rectangles, mip building, block padding and software decompression. Most
 * tests fill an Image or a raw buffer with known bytes, run one call and compare bytes. Scaling is
 * compared against ReferenceBilinear, a per-pixel restatement of the filter, on random sources
 * from FillRandom. Guard bytes past a buffer's end (0xCD, 0x77, 0x33) catch writes beyond the
 * expected size, and LogCapture counts the error messages failing paths log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Tests/Support/LogCapture.h"

using TestSupport::LogCapture;

// Each case pairs a size and a raw format number with the byte count CalculateImageSize must
// return; the streamed text names the failing case, since the loop shares one assertion.
TEST(TextureFormat, ImageSizesFollowEachFormatsRule)
{
    struct Case
    {
        int width, height, format;
        uint32_t bytes;
    } cases[] = {
        {1, 1, 32, 32}, {1, 1, 30, 32}, {1, 1, 34, 8}, {1, 1, 10, 8}, {5, 5, 12, 64}, {5, 5, 35, 32},
        {3, 2, 4, 24}, {3, 2, 3, 18}, {3, 3, 1, 9}, {9, 5, 13, 64}, {9, 5, 19, 12 * 8 * 4}, {64, 64, 33, 2048},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, CalculateImageSize(c.width, c.height, c.format))
            << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureFormat, MipChains)
{
    EXPECT_EQ(1, MipLevelCount(1, 1, 1));
    // The count follows the larger side: 256 halves 8 times to reach 1, giving 9 levels.
    EXPECT_EQ(9, MipLevelCount(256, 128, 1));
    // 300 is not a power of two; floor(log2 300) is 8, so again 9 levels, with the side of 20
    // reaching 1 earlier.
    EXPECT_EQ(9, MipLevelCount(300, 20, 1));
    EXPECT_EQ(10, MipLevelCount(512, 1, 1));
    // Each level is width*height*4 bytes with both sides halved and held at 1: 256x128 gives
    // 131072, 128x64 gives 32768, down to 2x1 (8) and 1x1 (4).
    EXPECT_EQ(131072 + 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 4, FullMipChainSize(256, 128, kTexFormatRGBA32));
    // Asking for two levels sums only the first two terms of the chain above.
    EXPECT_EQ(131072 + 32768, CalculateMipMapChainSize(256, 128, kTexFormatRGBA32, 2));
    // A zero side makes every level empty, so the sum is 0 whatever the level count.
    EXPECT_EQ(0, CalculateMipMapChainSize(0, 128, kTexFormatRGBA32, 3));
}

TEST(TextureFormat, ValidityAndSafeSizes)
{
    // 0, 21, 29 and 37 sit next to the valid values 1, 20, 30 and 36 checked below, so both ends
    // and the gap between 20 and 30 are covered.
    for (int f : {0, 21, 29, 37, -1})
        EXPECT_FALSE(IsValidTextureFormat(f)) << f;
    for (int f : {1, 9, 20, 30, 36})
        EXPECT_TRUE(IsValidTextureFormat(f)) << f;
    EXPECT_TRUE(IsImageSizeSafe(8192, 8192));
    // 16384x8192 is twice the accepted 8192x8192 area, so the limit lies between the two.
    EXPECT_FALSE(IsImageSizeSafe(16384, 8192));
    // A side near the top of the unsigned range must fail even when the other side is 1.
    EXPECT_FALSE(IsImageSizeSafe(0xFFFFFFFDu, 1));
    // 0x10000 squared is 2^32, which wraps to 0 in 32-bit arithmetic; the product must not pass as
    // a small size.
    EXPECT_FALSE(IsImageSizeSafe(0x10000, 0x10000));
    EXPECT_EQ(512u, NextPowerOfTwo(300));
    EXPECT_EQ(256u, NextPowerOfTwo(256));
    // Zero maps to 1, not 0, so the result is a usable nonzero size.
    EXPECT_EQ(1u, NextPowerOfTwo(0));
}

namespace
{
// Narrows each int to uint8_t, so pixel tables can be written as plain hex literals without casts.
std::vector<uint8_t> Pixels(std::initializer_list<int> values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}
}

// Each case writes one pixel in one layout, copy-blits it into RGBA32 and compares all four bytes,
// so every layout's conversion is checked on its own.
TEST(BlitImage, ConversionMatrixFillsMissingChannels)
{
    // One pixel of each layout holding red 0x80, green 0x40, blue 0x20, alpha 0x10 where it can.
    struct Source
    {
        int format;
        std::vector<uint8_t> bytes;
    } sources[] = {
        {kTexFormatRGBA32, Pixels({0x80, 0x40, 0x20, 0x10})},
        {kTexFormatARGB32, Pixels({0x10, 0x80, 0x40, 0x20})},
        {kTexFormatRGB24, Pixels({0x80, 0x40, 0x20})},
        {kTexFormatAlpha8, Pixels({0x10})},
        {kTexFormatARGB4444, Pixels({0x42, 0x18})},  // a=1 r=8 g=4 b=2
        {kTexFormatRGB565, Pixels({0x04, 0x82})},    // r=16 g=16 b=4
    };
    // Narrow channels widen by repeating their bits: 4-bit 1, 8, 4, 2 become 0x11, 0x88, 0x44,
    // 0x22 (n*17); 565 red 16 becomes (16<<3)|(16>>2) = 0x84, 6-bit green 16 becomes
    // (16<<2)|(16>>4) = 0x41, blue 4 becomes 0x21. Layouts without alpha give 0xFF; Alpha8 gives
    // black colour.
    struct Expected
    {
        int format;
        uint8_t rgba[4];
    } expected[] = {
        {kTexFormatRGBA32, {0x80, 0x40, 0x20, 0x10}}, {kTexFormatARGB32, {0x80, 0x40, 0x20, 0x10}},
        {kTexFormatRGB24, {0x80, 0x40, 0x20, 0xFF}},  {kTexFormatAlpha8, {0, 0, 0, 0x10}},
        {kTexFormatARGB4444, {0x88, 0x44, 0x22, 0x11}}, {kTexFormatRGB565, {0x84, 0x41, 0x21, 0xFF}},
    };
    for (size_t i = 0; i < std::size(sources); ++i)
    {
        Image source(1, 1, sources[i].format);
        // Image data is the raw bytes of the layout, so copying the table sets the pixel exactly.
        std::memcpy(source.GetImageData(), sources[i].bytes.data(), sources[i].bytes.size());
        Image rgba(1, 1, kTexFormatRGBA32);
        BlitImage(rgba, source, kImageBlitCopy);
        EXPECT_EQ(0, std::memcmp(rgba.GetImageData(), expected[i].rgba, 4))
            << "format " << sources[i].format << " gave " << int(rgba.GetImageData()[0]) << ","
            << int(rgba.GetImageData()[1]) << "," << int(rgba.GetImageData()[2]) << "," << int(rgba.GetImageData()[3]);
    }
    // And into the other layouts from RGB24: alpha bits all set, colour moved.
    Image rgb(1, 1, kTexFormatRGB24);
    std::memcpy(rgb.GetImageData(), "\x80\x40\x20", 3);
    Image argb(1, 1, kTexFormatARGB32);
    BlitImage(argb, rgb, kImageBlitCopy);
    // The missing alpha becomes 0xFF and takes the first byte, with red, green and blue following
    // in order.
    EXPECT_EQ(0, std::memcmp(argb.GetImageData(), "\xFF\x80\x40\x20", 4));
}

TEST(BlitImage, FloatImagesAreRefusedAndNothingIsWritten)
{
    Image source(1, 1, kTexFormatARGBFloat);
    Image target(1, 1, kTexFormatRGBA32);
    // The preset 7 makes any write by the refused blit visible; exactly one error must be logged
    // as well.
    std::memset(target.GetImageData(), 7, 4);
    LogCapture log;
    BlitImage(target, source, kImageBlitCopy);
    EXPECT_EQ(7, target.GetImageData()[0]);
    EXPECT_EQ(1u, log.ErrorMessages().size());
}

TEST(BlitImage, ScalingModes)
{
    // 4x4 source with value 10*x + y in every channel.
    Image source(4, 4, kTexFormatRGBA32);
    // The value 10*x + y keeps the coordinates readable in every byte: 13 is x=1, y=3, and both
    // decimal digits stay at most 3.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::memset(source.GetRowPtr(y) + x * 4, 10 * x + y, 4);

    // Mode 0 into 2x8: a 2x4 rectangle, the other rows untouched.
    Image copy(2, 8, kTexFormatRGBA32);
    // 0xEE marks bytes the unscaled copy must not reach.
    std::memset(copy.GetImageData(), 0xEE, 2 * 8 * 4);
    BlitImage(copy, source, kImageBlitCopy);
    // Copy mode does not scale: byte 4 of row 3 is pixel (1, 3), which holds source (1, 3), 10*1 +
    // 3 = 13; row 4 has no source row and keeps 0xEE.
    EXPECT_EQ(13, copy.GetRowPtr(3)[4]);
    EXPECT_EQ(0xEE, copy.GetRowPtr(4)[0]);

    // Mode 1 (nearest) to 2x2 picks source texels.
    Image nearest(2, 2, kTexFormatRGBA32);
    BlitImage(nearest, source, kImageBlitNearest);
    for (int i = 0; i < 4; ++i)
    {
        const int value = nearest.GetImageData()[i * 4];
        // Nearest sampling must return an existing texel, so both digits of the value stay within
        // 0..3; which texel is chosen is left open.
        EXPECT_TRUE(value % 10 <= 3 && value / 10 <= 3) << value;
    }

    // Mode 2 (bilinear, equal formats) to 2x2 averages 2x2 neighbourhoods.
    Image bilinear(2, 2, kTexFormatRGBA32);
    BlitImage(bilinear, source, kImageBlitBilinear);
    // Halving 4 to 2 puts each target centre halfway between two source texels in each direction:
    // pixel (0,0) averages 0, 10, 1, 11 to 5.5 and pixel (1,1) averages 22, 32, 23, 33 to 27.5;
    // the tolerance of 1 covers rounding.
    EXPECT_NEAR((0 + 10 + 1 + 11) / 4.0, bilinear.GetImageData()[0], 1.0);
    EXPECT_NEAR((22 + 32 + 23 + 33) / 4.0, bilinear.GetRowPtr(1)[4], 1.0);

    // Mode 2 with different formats takes nearest samples (values stay source values).
    Image rgb(2, 2, kTexFormatRGB24);
    // Between different formats the bilinear mode samples nearest, so the value is one source
    // texel, not an average.
    BlitImage(rgb, source, kImageBlitBilinear);
    const int value = rgb.GetImageData()[0];
    EXPECT_TRUE(value % 10 <= 3 && value / 10 <= 3) << value;
}

namespace
{
// Fills every byte up to GetRowBytes of each row from a seeded mt19937, keeping only the low byte
// of each draw, so a failing case repeats with the same data.
void FillRandom(Image& image, unsigned seed)
{
    std::mt19937 random(seed);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetRowBytes(); ++x)
            image.GetRowPtr(y)[x] = uint8_t(random());
}

// Bilinear filtering of one byte channel written out pixel by pixel: texel centres aligned, 16.16
// positions clamped to the source, rounded to nearest.
uint8_t ReferenceBilinear(const ImageReference& src, int bytesPerPixel, int channel, int dstWidth, int dstHeight,
                          int x, int y)
{
    // Maps target index i to a 16.16 source position with texel centres aligned, (i + 0.5) * src /
    // dst minus half a texel. For src 4, dst 2, i 0: 4*65536/4 - 32768 = 32768, halfway between
    // texels 0 and 1. The 64-bit product keeps large sizes in range before the division.
    auto position = [](int i, int srcSize, int dstSize) {
        const int64_t p = ((int64_t(i) * 2 + 1) * srcSize * 65536) / (int64_t(dstSize) * 2) - 32768;
        // Positions before the first centre or past the last are clamped, so edge pixels repeat
        // the edge texel instead of reading outside the source.
        return std::clamp<int64_t>(p, 0, int64_t(srcSize - 1) * 65536);
    };
    const int64_t px = position(x, src.GetWidth(), dstWidth), py = position(y, src.GetHeight(), dstHeight);
    const int x0 = int(px >> 16), y0 = int(py >> 16);
    // x1 and y1 are held at the last texel, so a one-pixel-wide or one-pixel-high source blends a
    // texel with itself.
    const int x1 = std::min(x0 + 1, src.GetWidth() - 1), y1 = std::min(y0 + 1, src.GetHeight() - 1);
    const uint64_t fx = uint64_t(px & 0xFFFF), fy = uint64_t(py & 0xFFFF);
    auto at = [&](int sx, int sy) { return uint64_t(src.GetRowPtr(sy)[sx * bytesPerPixel + channel]); };
    // The two weights are 16-bit fractions summing to 65536, so top and bottom are the row blends
    // scaled by 2^16.
    const uint64_t top = at(x0, y0) * (65536 - fx) + at(x1, y0) * fx;
    const uint64_t bottom = at(x0, y1) * (65536 - fx) + at(x1, y1) * fx;
    // The vertical blend scales by another 2^16, 2^32 in all; adding 2^31 before the shift rounds
    // to nearest. The largest sum, 255 * 2^32, still fits in 64 bits.
    return uint8_t((top * (65536 - fy) + bottom * fy + (uint64_t(1) << 31)) >> 32);
}
}

TEST(BlitImage, BilinearScalingMatchesThePerPixelRuleInEveryLayout)
{
    struct Case
    {
        int format, bytes;
        int srcWidth, srcHeight, dstWidth, dstHeight;
    } cases[] = {
        {kTexFormatRGBA32, 4, 5, 3, 13, 11},  // up: each source row read by several rows
        {kTexFormatARGB32, 4, 17, 9, 4, 3},   // down
        {kTexFormatRGB24, 3, 7, 6, 9, 4},     // up across, down along
        {kTexFormatAlpha8, 1, 1, 5, 6, 9},    // a one-pixel-wide source
        {kTexFormatRGBA32, 4, 8, 1, 3, 4},    // a one-pixel-high source
    };
    for (const Case& c : cases)
    {
        Image source(c.srcWidth, c.srcHeight, c.format);
        // The seed mixes source width and format, so each case gets different data that repeats
        // from run to run.
        FillRandom(source, unsigned(c.srcWidth * 31 + c.format));
        Image scaled(c.dstWidth, c.dstHeight, c.format);
        BlitImage(scaled, source, kImageBlitBilinear);
        // Mismatching bytes are counted rather than asserted one by one, so a failure reports a
        // whole case in one line.
        int wrong = 0;
        for (int y = 0; y < c.dstHeight; ++y)
            for (int x = 0; x < c.dstWidth; ++x)
                for (int channel = 0; channel < c.bytes; ++channel)
                    wrong += scaled.GetRowPtr(y)[x * c.bytes + channel] !=
                             ReferenceBilinear(source, c.bytes, channel, c.dstWidth, c.dstHeight, x, y);
        EXPECT_EQ(0, wrong) << "format " << c.format << " " << c.srcWidth << "x" << c.srcHeight << " to "
                            << c.dstWidth << "x" << c.dstHeight;
    }

    // A layout of narrow channels is filtered through RGBA bytes: what widening to RGBA, filtering
    // and narrowing again gives.
    Image packed(6, 5, kTexFormatRGB565);
    // Random 565 words set arbitrary channel bits, so the widen, filter and narrow path is checked
    // away from round values.
    FillRandom(packed, 7);
    Image packedScaled(11, 3, kTexFormatRGB565);
    BlitImage(packedScaled, packed, kImageBlitBilinear);
    Image wide(6, 5, kTexFormatRGBA32), wideScaled(11, 3, kTexFormatRGBA32), expected(11, 3, kTexFormatRGB565);
    // The expected image is built step by step: widen with a copy blit, filter each RGBA byte with
    // the reference, then narrow with a second copy blit; the packed bilinear result must match it
    // byte for byte.
    BlitImage(wide, packed, kImageBlitCopy);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x)
            for (int channel = 0; channel < 4; ++channel)
                wideScaled.GetRowPtr(y)[x * 4 + channel] = ReferenceBilinear(wide, 4, channel, 11, 3, x, y);
    BlitImage(expected, wideScaled, kImageBlitCopy);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(expected.GetRowPtr(y), packedScaled.GetRowPtr(y), 11 * 2)) << "row " << y;
}

TEST(BlitImage, FourByteLayoutsTradeChannelsWholeAndBack)
{
    Image rgba(7, 5, kTexFormatRGBA32);
    FillRandom(rgba, 3);
    Image argb(7, 5, kTexFormatARGB32), back(7, 5, kTexFormatRGBA32);
    BlitImage(argb, rgba, kImageBlitCopy);
    BlitImage(back, argb, kImageBlitCopy);
    for (int y = 0; y < 5; ++y)
    {
        for (int x = 0; x < 7; ++x)
        {
            const uint8_t* from = rgba.GetRowPtr(y) + x * 4;
            const uint8_t* to = argb.GetRowPtr(y) + x * 4;
            // ARGB32 holds the same channels moved one place: alpha first, then red, green and
            // blue.
            const uint8_t moved[4] = {from[3], from[0], from[1], from[2]};
            EXPECT_EQ(0, std::memcmp(moved, to, 4)) << x << "," << y;
        }
        // Converting back must restore every byte, so no channel is rounded or dropped on the way.
        EXPECT_EQ(0, std::memcmp(rgba.GetRowPtr(y), back.GetRowPtr(y), 7 * 4)) << "row " << y;
    }
}

TEST(ImageBlocks, FourByteFormatsConvertEveryByteAndEdgeValueLikeOneChannel)
{
    // Reading: every byte value in every position gives byte / 255 in its own channel.
    for (int format : {kTexFormatRGBA32, kTexFormatARGB32})
    {
        std::vector<uint8_t> bytes(256 * 4);
        for (int v = 0; v < 256; ++v)
            for (int i = 0; i < 4; ++i)
                bytes[v * 4 + i] = uint8_t((v + 64 * i) & 0xFF);
        std::vector<ColorRGBAf> colors(256);
        ASSERT_TRUE(ReadImageBlock(bytes.data(), 256, 1, format, 0, 0, 256, 1, colors.data()));
        const int order[2][4] = {{0, 1, 2, 3}, {1, 2, 3, 0}};  // where r, g, b, a sit
        // Picks the row of order by format: for ARGB32 red is byte 1 and alpha byte 0.
        const int* at = order[format == kTexFormatARGB32];
        for (int v = 0; v < 256; ++v)
        {
            const float* got = &colors[v].r;
            for (int channel = 0; channel < 4; ++channel)
                ASSERT_EQ(bytes[v * 4 + at[channel]] / 255.0f, got[channel]) << format << " " << v << " " << channel;
        }
    }

    // Writing: clamped to 0..1, times 255 plus a half, truncated; a NaN channel gives 0.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Worked values: 0.25 gives 63.75 + 0.5 = 64.25, truncated to 64; 0.49/255 gives 0.99,
    // truncated to 0; 0.998 gives 254.49 + 0.5, so 254, while 0.999 reaches 255; 254.5/255 lands
    // exactly on 255.
    const struct
    {
        float value;
        uint8_t byte;
    } edges[] = {{0.0f, 0},   {-0.0f, 0},     {-1.0f, 0},   {-inf, 0},         {1.0f, 255},       {1.5f, 255},
                 {inf, 255},  {0.5f, 128},    {0.25f, 64},  {1.0f / 255, 1},   {0.5f / 255, 1},   {0.49f / 255, 0},
                 {0.998f, 254}, {0.999f, 255}, {nan, 0},    {1e-40f, 0},       {254.5f / 255, 255}};
    for (int format : {kTexFormatRGBA32, kTexFormatARGB32})
        for (const auto& edge : edges)
            for (int channel = 0; channel < 4; ++channel)
            {
                ColorRGBAf c;
                // The other channels start at zero, so a stray write shows as a nonzero byte in
                // another position.
                c.Set(0.0f, 0.0f, 0.0f, 0.0f);
                (&c.r)[channel] = edge.value;
                uint8_t out[4] = {9, 9, 9, 9};
                ASSERT_TRUE(WriteImageBlock(out, 1, 1, format, 0, 0, 1, 1, 1, &c));
                // ARGB32 puts each channel one byte later, with alpha wrapping to byte 0: red
                // lands in byte 1, alpha in byte 0.
                const int position = format == kTexFormatARGB32 ? (channel + 1) % 4 : channel;
                EXPECT_EQ(edge.byte, out[position]) << format << " value " << edge.value << " channel " << channel;
                for (int i = 0; i < 4; ++i)
                    if (i != position)
                        EXPECT_EQ(0, out[i]);
            }
}

TEST(Image, PadEdgesRepeatsLastUsedColumnAndRow)
{
    Image image(4, 4, kTexFormatAlpha8);
    std::memset(image.GetImageData(), 0, 16);
    const uint8_t used[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < 2; ++y)
        std::memcpy(image.GetRowPtr(y), used[y], 3);
    // Only the top-left 3x2 area holds data; padding fills column 3 from column 2 and rows 2 and 3
    // from row 1, so the corner gets 6.
    PadImageEdges(image, 3, 2);
    const uint8_t expected[4][4] = {{1, 2, 3, 3}, {4, 5, 6, 6}, {4, 5, 6, 6}, {4, 5, 6, 6}};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(image.GetRowPtr(y), expected[y], 4)) << "row " << y;
}

TEST(Image, ViewsAndSubRectsNeverPointOutside)
{
    uint8_t memory[16] = {};
    EXPECT_TRUE(ImageView(0, 4, 4, kTexFormatAlpha8, memory).IsEmpty());
    EXPECT_TRUE(ImageView(4, 4, 4, kTexFormatAlpha8 + 8, memory).IsEmpty());
    ImageView view(4, 4, 4, kTexFormatAlpha8, memory);
    // The 5x10 rectangle at (3, -2) is clipped to the view: x keeps column 3 only (width 1), y
    // runs from -2 to 8 and is cut to rows 0..3 (height 4), and the data pointer moves to column 3
    // of row 0.
    ImageView sub = SubRect(view, 3, -2, 5, 10);
    EXPECT_EQ(1, sub.GetWidth());
    EXPECT_EQ(4, sub.GetHeight());
    EXPECT_EQ(memory + 3, sub.GetImageData());
    // A rectangle wholly outside gives an empty view rather than a pointer past the memory.
    EXPECT_TRUE(SubRect(view, 9, 9, 2, 2).IsEmpty());
}

TEST(Image, FlipAndReformat)
{
    Image image(1, 3, kTexFormatAlpha8);
    std::memcpy(image.GetImageData(), "\1\2\3", 3);
    FlipImageVertically(image);
    EXPECT_EQ(0, std::memcmp(image.GetImageData(), "\3\2\1", 3));
    // Reformatting to RGBA32 converts the Alpha8 bytes, so the bottom row's value 1 becomes alpha
    // over black colour.
    image.Reformat(1, 3, kTexFormatRGBA32, kImageBlitCopy);
    EXPECT_EQ(kTexFormatRGBA32, image.GetFormat());
    EXPECT_EQ(0, std::memcmp(image.GetRowPtr(2), "\0\0\0\1", 4));
}

TEST(Image, BuildMipLevelsAveragesEachLevel)
{
    const int size = FullMipChainSize(4, 2, kTexFormatAlpha8);
    // The one byte past the chain stays 0xCD to show that building levels writes only within
    // FullMipChainSize, 8 + 2 + 1 = 11 bytes here.
    std::vector<uint8_t> chain(size + 1, 0xCD);
    const uint8_t top[8] = {0, 40, 80, 120, 0, 40, 80, 120};
    std::memcpy(chain.data(), top, 8);
    // From the 4x2 top level, the 2x1 level averages each 2x2 block, (0+40+0+40)/4 = 20 and
    // (80+120+80+120)/4 = 100, and the 1x1 level averages those two to 60.
    BuildMipLevels(chain.data(), 4, 2, 1, 1, kTexFormatAlpha8);
    EXPECT_EQ(20, chain[8]);
    EXPECT_EQ(100, chain[9]);
    EXPECT_EQ(60, chain[10]);
    EXPECT_EQ(0xCD, chain[11]);
}

TEST(Image, CopyBlocksWithPaddingZeroFillsTheRest)
{
    // DXT1 8x4 source (two blocks) into 12x8 (three blocks by two rows).
    std::vector<uint8_t> source(16);
    for (int i = 0; i < 16; ++i)
        source[i] = uint8_t(i + 1);
    std::vector<uint8_t> destination(48, 0xAA);
    // DXT1 stores 8 bytes per 4x4 block, so the 8x4 source is 16 bytes and the 12x8 destination
    // 48. The source blocks come first in the destination, and with the last argument true every
    // other byte, preset to 0xAA, must become 0.
    CopyBlocksWithPadding(kTexFormatDXT1, source.data(), 8, 4, destination.data(), 12, 8, true);
    EXPECT_EQ(0, std::memcmp(destination.data(), source.data(), 16));
    for (int i = 16; i < 48; ++i)
        EXPECT_EQ(0, destination[i]) << i;
}

TEST(ImageBlocks, ReadReportsTheLastFailingCheck)
{
    uint8_t pixels[16 * 4] = {};
    ColorRGBAf colors[64];
    // The first case fails both x < 0 and x + w > 4, and only the sum check is logged, which is
    // the last failing check. The third case shows the operands as given in the message, not a
    // computed sum.
    struct Case
    {
        int x, y, w, h;
        const char* message;
    } cases[] = {
        {-1, 0, 20, 1, "Texture rectangle is out of bounds (-1 + 20 > 4)"},
        {0, -2, 1, 1, "Texture rectangle is out of bounds (-2 < 0)"},
        {2147483600, 0, 100, 1, "Texture rectangle is out of bounds (2147483600 + 100 > 4)"},
        {0, 0, 0, 1, "Width and height must be positive"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(ReadImageBlock(pixels, 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, colors));
        // ASSERT ends the case when no message or more than one was logged, before the list is
        // indexed.
        ASSERT_EQ(1u, log.ErrorMessages().size());
        EXPECT_EQ(c.message, log.ErrorMessages()[0]);
    }
}

TEST(ImageBlocks, ReadAndWriteConvertEachFormat)
{
    uint8_t alpha = 51;
    ColorRGBAf c;
    // Alpha8 reads as white with the byte as alpha: 51 / 255 = 0.2.
    ASSERT_TRUE(ReadImageBlock(&alpha, 1, 1, kTexFormatAlpha8, 0, 0, 1, 1, &c));
    EXPECT_FLOAT_EQ(1.0f, c.r);
    EXPECT_FLOAT_EQ(0.2f, c.a);

    uint8_t rgba[4] = {};
    ColorRGBAf write;
    write.Set(0.5f, 2.0f, -1.0f, 0.25f);
    // Each channel is clamped on writing: 0.5 gives 0x80, 2.0 gives 0xFF, -1.0 gives 0, and 0.25
    // gives 64.25 truncated to 0x40.
    ASSERT_TRUE(WriteImageBlock(rgba, 1, 1, kTexFormatRGBA32, 0, 0, 1, 1, 1, &write));
    EXPECT_EQ(0, std::memcmp(rgba, "\x80\xFF\x00\x40", 4));

    uint8_t argb[4] = {};
    ASSERT_TRUE(WriteImageBlock(argb, 1, 1, kTexFormatARGB32, 0, 0, 1, 1, 1, &write));
    EXPECT_EQ(0, std::memcmp(argb, "\x40\x80\xFF\x00", 4));
    ASSERT_TRUE(ReadImageBlock(argb, 1, 1, kTexFormatARGB32, 0, 0, 1, 1, &c));
    // Reading back gives 64 / 255, not the 0.25 that was written, since the byte cannot hold it
    // exactly.
    EXPECT_FLOAT_EQ(0.25098039f, c.a);

    LogCapture log;
    uint8_t untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Two pixels requested with an array of one colour fail before writing, so the buffer keeps
    // its 9s.
    EXPECT_FALSE(WriteImageBlock(untouched, 2, 1, kTexFormatRGBA32, 0, 0, 2, 1, 1, &write));
    EXPECT_EQ(1, log.Count("Array size must be at least width*height"));
    EXPECT_EQ(9, untouched[0]);
    // Writing DXT1 and reading RGB565 are refused with the same message, counted twice together
    // below.
    EXPECT_FALSE(WriteImageBlock(untouched, 2, 1, kTexFormatDXT1, 0, 0, 1, 1, 1, &write));
    EXPECT_FALSE(ReadImageBlock(untouched, 2, 1, kTexFormatRGB565, 0, 0, 1, 1, &c));
    EXPECT_EQ(2, log.Count("Unsupported texture format"));
}

namespace
{
// A DXT1 block of one opaque colour (565 value c in both endpoints, all indices 0).
void SolidDXT1(uint8_t* block, uint16_t c)
{
    // Each endpoint is stored low byte first, in bytes 0-1 and 2-3; zero index bytes select the
    // first endpoint for every pixel.
    block[0] = block[2] = uint8_t(c);
    block[1] = block[3] = uint8_t(c >> 8);
    std::memset(block + 4, 0, 4);
}
}

TEST(ImageBlocks, DXTReadsDecodeTheCoveringBlocksOfOddWidths)
{
    // 6x4 DXT1: two blocks a row (the rounded-down count would find only one). Left red, right blue.
    uint8_t blocks[16];
    SolidDXT1(blocks, 0xF800);
    SolidDXT1(blocks + 8, 0x001F);
    ColorRGBAf colors[2];
    // Reading x from 3 to 4 crosses the block boundary: pixel 3 lies in the red left block and
    // pixel 4 in the blue right one.
    ASSERT_TRUE(ReadImageBlock(blocks, 6, 4, kTexFormatDXT1, 3, 1, 2, 1, colors));
    EXPECT_FLOAT_EQ(1.0f, colors[0].r);
    EXPECT_FLOAT_EQ(1.0f, colors[1].b);
    EXPECT_FLOAT_EQ(0.0f, colors[1].r);
}

TEST(SoftwareDecompression, DecodesWhatItKnowsAndNeverLeavesGarbage)
{
    // ETC1 zero block: individual mode, base 0, table 0, modifier +2.
    uint8_t zero[8] = {};
    uint8_t out[4 * 4 * 4];
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, 4, 4, zero, 4, 4, out));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, std::memcmp(out + i * 4, "\x02\x02\x02\xFF", 4)) << i;

    // DXT vectors: red 565 endpoints; DXT1 with c0 <= c1 and index 3 is transparent black.
    uint8_t dxt1[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, 4, 4, dxt1, 4, 4, out));
    EXPECT_EQ(0, std::memcmp(out, "\xFF\x00\x00\xFF", 4));
    uint8_t punch[8] = {0x00, 0x00, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, 4, 4, punch, 4, 4, out));
    EXPECT_EQ(0, std::memcmp(out, "\x00\x00\x00\x00", 4));
    uint8_t dxt5[16] = {0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT5, 4, 4, dxt5, 4, 4, out));
    EXPECT_EQ(0, std::memcmp(out, "\x00\x00\xFF\xFF", 4));
    uint8_t dxt3[16] = {0x0F, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT3, 4, 4, dxt3, 4, 4, out));
    // DXT3 keeps 4 explicit alpha bits per pixel: the low nibble 0xF of byte 0 gives the first
    // pixel 0xFF, the high nibble 0 gives the second 0.
    EXPECT_EQ(0xFF, out[3]);
    EXPECT_EQ(0x00, out[7]);

    // ATC cannot be decoded: zeroed destination, false. Uncompressed: false, untouched.
    std::memset(out, 0x55, sizeof out);
    // The destination is zeroed even though decoding fails, so callers never see stale bytes.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatATC_RGB4, 4, 4, zero, 4, 4, out));
    EXPECT_EQ(0, out[0]);
    std::memset(out, 0x55, sizeof out);
    // Uncompressed formats and the raw numbers 13 and 20 are not decoded and leave the buffer as
    // it was.
    for (int format : {int(kTexFormatRGBA32), int(kTexFormatAlpha8), 13, 20})
        EXPECT_FALSE(DecompressNativeTextureFormat(format, 4, 4, zero, 4, 4, out));
    EXPECT_EQ(0x55, out[0]);
}

TEST(SoftwareDecompression, ETC1OddLevelsStayInsideSourceAndDestination)
{
    // A 6x6 level holds 18 bytes by the size rule: only the first two whole blocks are there.
    std::vector<uint8_t> level(CalculateImageSize(6, 6, kTexFormatETC_RGB4));
    ASSERT_EQ(18u, level.size());
    // Four extra bytes past the 6x6 RGBA area stay 0x77 unless the decoder writes beyond the
    // image.
    std::vector<uint8_t> destination(6 * 6 * 4 + 4, 0x77);
    // A 6x6 level spans 2x2 blocks of 8 bytes, 32 in all, but only 18 are given: blocks 0 and 1
    // (16 bytes) are whole and nothing after them may be read.
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, 6, 6, level.data(), 6, 6, destination.data()));
    EXPECT_EQ(0x77, destination[6 * 6 * 4]);  // nothing past the destination
    EXPECT_EQ(2, destination[0]);
    // Pixel (0, 4) is the first pixel of the third block, which the level lacks, so it is zero
    // rather than decoded garbage.
    EXPECT_EQ(0, destination[(4 * 6) * 4]);   // the third block is not in the level: zeroed
}

TEST(SoftwareDecompression, PVRTCDecodesWholeLevelsWithinTheirBlocks)
{
    for (int format : {30, 31, 32, 33})
    {
        // Opaque white in both colours of every block.
        std::vector<uint8_t> level(CalculateImageSize(8, 8, format));
        // Each 8-byte block gets zero in its first word and the colour word in its second, copied
        // in host byte order.
        for (size_t b = 0; b < level.size(); b += 8)
        {
            const uint32_t colour = 0xFFFFFFFEu;
            std::memset(&level[b], 0, 4);
            std::memcpy(&level[b + 4], &colour, 4);
        }
        std::vector<uint8_t> out(8 * 8 * 4 + 4, 0x33);
        ASSERT_TRUE(DecompressNativeTextureFormat(format, 8, 8, level.data(), 8, 8, out.data()));
        EXPECT_EQ(0, std::memcmp(out.data(), "\xFF\xFF\xFF\xFF", 4)) << format;
        // The byte just past the 8x8 RGBA output must keep 0x33.
        EXPECT_EQ(0x33, out[8 * 8 * 4]);
    }
    // Sides that are not powers of two are not valid PVRTC; the level is still read within its size.
    std::vector<uint8_t> odd(CalculateImageSize(12, 20, 32), 0xA5);
    std::vector<uint8_t> out(12 * 20 * 4);
    // Only success is checked; the 0xA5 fill is arbitrary data of exactly the size the size rule
    // gives.
    EXPECT_TRUE(DecompressNativeTextureFormat(32, 12, 20, odd.data(), 12, 20, out.data()));
}
