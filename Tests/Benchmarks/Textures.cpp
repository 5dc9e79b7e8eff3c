// Picture loads into textures against the libraries decoding the same bytes on their own, and the
// RGB24 to RGBA32 blit against a plain loop.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Every benchmark here works on a 512 by 512 picture: 786,432 bytes as RGB24 and 1,048,576 bytes
// as RGBA32.
const int kSize = 512;

void InitEngine()
{
    // A static local is initialized only once, so engine setup runs a single time even though both
    // texture-load benchmarks call this.
    static bool done = [] {
        RecordMainThread();
        InitializeEngineClasses();
        return true;
    }();
    (void)done;
}

// A picture with gradients and some detail, so the codecs have real work.
Image& Picture()
{
    static Image picture(kSize, kSize, kTexFormatRGBA32);
    // This is declared after picture, so the pixels are written once, right after the image is
    // constructed.
    static bool filled = [] {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Each pixel is 4 bytes into its row, and every channel wraps through uint8_t. At
                // x=300, y=100: p0=44, p1=44, p2=(30000>>5)=937 giving 169, and
                // p3=255-(328&31)=247.
                uint8_t* p = picture.GetRowPtr(y) + x * 4;
                p[0] = uint8_t(x);
                p[1] = uint8_t(y * 3);
                p[2] = uint8_t((x * y) >> 5);
                p[3] = uint8_t(255 - ((x ^ y) & 31));
            }
        return true;
    }();
    (void)filled;
    return picture;
}

const std::vector<uint8_t>& PNGBytes()
{
    // The encode runs once, so every iteration decodes identical bytes and the encode cost is
    // never timed.
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        EncodeImageToPNG(Picture(), out);
        return out;
    }();
    return bytes;
}

const std::vector<uint8_t>& JPEGBytes()
{
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        // The encoder pulls rows through the callback. Each RGBA pixel gives up its first three
        // bytes, so the alpha channel is dropped.
        EncodeRGBToJPEG(kSize, kSize, 85, [](int y, uint8_t* row) {
            const uint8_t* src = Picture().GetRowPtr(y);
            for (int x = 0; x < kSize; ++x)
                std::memcpy(&row[x * 3], src + x * 4, 3);
        }, out);
        return out;
    }();
    return bytes;
}

void BM_LoadPNGIntoTexture(benchmark::State& state)
{
    InitEngine();
    const std::vector<uint8_t>& bytes = PNGBytes();
    // One texture is reused across all iterations, so object creation stays outside the timed
    // loop.
    Texture2D* texture = CreateObject<Texture2D>();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadImageIntoTexture(*texture, bytes.data(), bytes.size()));
    DeleteObject(texture);
}
BENCHMARK(BM_LoadPNGIntoTexture)->Unit(benchmark::kMillisecond);

void BM_LibpngSimplifiedRead(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = PNGBytes();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        png_image image;
        // The simplified libpng API needs a zeroed struct with its version set before begin_read.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        // ARGB output is 4 bytes per pixel, which fits the kSize*kSize*4 buffer. A row stride of 0
        // lets libpng derive the stride from the width.
        image.format = PNG_FORMAT_ARGB;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LibpngSimplifiedRead)->Unit(benchmark::kMillisecond);

void BM_LoadJPEGIntoTexture(benchmark::State& state)
{
    InitEngine();
    const std::vector<uint8_t>& bytes = JPEGBytes();
    Texture2D* texture = CreateObject<Texture2D>();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadImageIntoTexture(*texture, bytes.data(), bytes.size()));
    DeleteObject(texture);
}
BENCHMARK(BM_LoadJPEGIntoTexture)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = JPEGBytes();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), bytes.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            // Each output row is kSize*3 bytes. For example, scanline 10 starts at byte 15,360.
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * kSize * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LibjpegTurboDecode)->Unit(benchmark::kMillisecond);

void BM_BlitImageRGB24ToRGBA32(benchmark::State& state)
{
    Image source(kSize, kSize, kTexFormatRGB24);
    Image target(kSize, kSize, kTexFormatRGBA32);
    // The source is filled with 0x5A, the same bytes the plain loop uses, so both conversions read
    // identical data.
    std::memset(source.GetImageData(), 0x5A, size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        BlitImage(target, source, kImageBlitCopy);
        benchmark::DoNotOptimize(target.GetImageData());
    }
}
BENCHMARK(BM_BlitImageRGB24ToRGBA32)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopRGB24ToRGBA32(benchmark::State& state)
{
    // A baseline with the same sizes and fill as the blit benchmark.
    std::vector<uint8_t> source(size_t(kSize) * kSize * 3, 0x5A), target(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        const uint8_t* s = source.data();
        uint8_t* d = target.data();
        // This visits 262,144 pixels, copying three colour bytes and setting alpha to 255.
        for (int i = 0; i < kSize * kSize; ++i, s += 3, d += 4)
        {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
        benchmark::DoNotOptimize(target.data());
        // ClobberMemory makes the compiler treat the writes as observed, so the loop cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoopRGB24ToRGBA32)->Unit(benchmark::kMicrosecond);
} // namespace
