// Decompression of a streamed bundle through the loader (chunk queue, thread, 256 KiB output pieces
// into 100 KiB blocks) beside liblzma decoding the same data in one call. The loader should keep at
// least 0.8 of the single call's throughput.
#include <benchmark/benchmark.h>
#include <lzma.h>

#include "Runtime/Misc/QuarnWebStream.h"
#include "Tests/Support/StreamedBundle.h"

namespace
{
// About 8 MiB of data that packs like real assets: runs of structure with noise in between.
const std::vector<uint8_t>& Decompressed()
{
    // Built once: eight files, each grown past 1,048,576 bytes by alternating a text line with 64
    // noisy bytes.
    static const std::vector<uint8_t> data = [] {
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0; i < 8; ++i)
        {
            std::string content;
            while (content.size() < (1u << 20))
            {
                // Taking the size modulo 977 varies the numbers, which keeps the lines from being
                // exact repeats.
                content += "vertex " + std::to_string(content.size() % 977) + " normal 0 1 0 uv 0.5 0.25\n";
                // The noise is seeded with the current size, so each chunk differs from the
                // others.
                content += TestSupport::NoisyBytes(64, static_cast<uint32_t>(content.size()));
            }
            files.emplace_back("file" + std::to_string(i), content);
        }
        return TestSupport::PackFiles(files);
    }();
    return data;
}

const std::vector<uint8_t>& Packed()
{
    // Compressed once and shared by both benchmarks.
    static const std::vector<uint8_t> packed = TestSupport::CompressLzma1(Decompressed());
    return packed;
}

void BM_WebStreamLoader(benchmark::State& state)
{
    TestSupport::StreamedBundleHeader header;
    // A single level end covers the whole decompressed size.
    header.levelEnds = {static_cast<uint32_t>(Decompressed().size())};
    const std::vector<uint8_t> bundle = TestSupport::MakeStreamedBundle(header, Packed());
    for (auto _ : state)
    {
        // A fresh loader each iteration times the full path, from the queue through the worker
        // thread. UseRealTime measures wall time, which includes the worker thread.
        QuarnWebStream* loader = new QuarnWebStream(nullptr, 0);
        loader->Retain();
        loader->Feed(bundle.data(), bundle.size(), true);
        loader->WaitForCompletion();
        // A loader error stops the benchmark, so failed runs never report a throughput.
        if (loader->GetError() != nullptr)
            state.SkipWithError(loader->GetError());
        loader->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Decompressed().size()));
}
BENCHMARK(BM_WebStreamLoader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LzmaSingleCall(benchmark::State& state)
{
    const std::vector<uint8_t>& packed = Packed();
    std::vector<uint8_t> output(Decompressed().size());
    for (auto _ : state)
    {
        // The filter chain ends with LZMA_VLI_UNKNOWN.
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        // The first 5 bytes are decoded as LZMA1 properties.
        lzma_properties_decode(&filters[0], nullptr, packed.data(), 5);
        lzma_stream stream = LZMA_STREAM_INIT;
        lzma_raw_decoder(&stream, filters);
        free(filters[0].options);
        // Input starts at byte 13, so the 8 bytes after the properties are skipped.
        stream.next_in = packed.data() + 13;
        stream.avail_in = packed.size() - 13;
        stream.next_out = output.data();
        stream.avail_out = output.size();
        lzma_code(&stream, LZMA_RUN);
        // Space left in the output means fewer bytes came out than the decompressed size.
        if (stream.avail_out != 0)
            state.SkipWithError("short output");
        lzma_end(&stream);
        benchmark::DoNotOptimize(output.data());
    }
    // Both benchmarks count decompressed bytes, so their throughputs compare on the same basis.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Decompressed().size()));
}
BENCHMARK(BM_LzmaSingleCall)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
