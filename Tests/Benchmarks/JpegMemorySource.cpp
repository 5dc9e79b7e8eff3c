// Decoding through the engine's memory source against libjpeg's own jpeg_mem_src on the same bytes:
// the memory source must cost nothing measurable over the library's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/JpegMemorySource.h"

namespace
{
constexpr int kSize = 512;

const std::vector<uint8_t>& Bytes()
{
    static std::vector<uint8_t> bytes = [] {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = kSize;
        info.image_height = kSize;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_start_compress(&info, TRUE);
        std::vector<uint8_t> row(kSize * 3);
        while (info.next_scanline < info.image_height)
        {
            for (int x = 0; x < kSize * 3; ++x)
                row[size_t(x)] = uint8_t((x * 7 + int(info.next_scanline) * 3) ^ (x >> 3));
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&info, &r, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::vector<uint8_t> out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }();
    return bytes;
}

void Decode(benchmark::State& state, bool engineSource)
{
    const std::vector<uint8_t>& bytes = Bytes();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        if (engineSource)
            SetJpegMemorySource(&info, bytes.data(), bytes.size());
        else
            jpeg_mem_src(&info, bytes.data(), bytes.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * kSize * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
}

BENCHMARK_CAPTURE(Decode, MemorySource, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, LibjpegMemSrc, false)->Unit(benchmark::kMillisecond);
