// Decoding through the engine's memory source against libjpeg's own jpeg_mem_src on the same bytes:
// the memory source must cost nothing measurable over the library's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/JpegMemorySource.h"
#include "Runtime/Graphics/ImageConversion.h"

namespace
{
// Width and height of the test image; each RGB row is 512 * 3 = 1536 bytes.
constexpr int kSize = 512;

const std::vector<uint8_t>& Bytes()
{
    // Encoded once, on first use, and shared by both benchmarks, so both decode identical bytes
    // and encoding stays out of the timed loop.
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        // The callback fills row y with 1536 bytes computed from x and y.
        EncodeRGBToJPEG(kSize, kSize, -1, [](int y, uint8_t* row) {
            for (int x = 0; x < kSize * 3; ++x)
                row[x] = uint8_t((x * 7 + y * 3) ^ (x >> 3));
        }, out);
        return out;
    }();
    return bytes;
}

void Decode(benchmark::State& state, bool engineSource)
{
    const std::vector<uint8_t>& bytes = Bytes();
    // The output buffer is allocated once, outside the loop, so allocation is not timed.
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        // The whole create-to-destroy cycle runs on every iteration, so each one pays for
        // attaching the source as well as decoding.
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
            // Each scanline is written at its own offset, scanline index * 1536, into the one
            // buffer.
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
