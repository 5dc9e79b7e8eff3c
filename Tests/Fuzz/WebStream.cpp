// Streamed bundles from the network: the "QuarnWeb" header parser at every cut, the LZMA feed of
// the memory stream in arbitrary chunks, and the directory reader with the cache's name check.
#include <algorithm>
#include <cstddef>
#include <string>
#include <cstdint>
#include <vector>

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"
#include "Runtime/Misc/QuarnWebStream.h"

namespace
{
// Output beyond this is skipped: the fuzzer would spend its memory on runs of zeros.
const uint32_t kMaxFuzzOutput = 8u << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the chunking, the rest is the stream.
    const size_t chunk = 1 + (size_t(data[0]) * 97) % 4096;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;

    // Header: the whole input and a few cuts of it; a complete answer must describe bytes in range.
    for (size_t cut : {length, length / 2, std::min<size_t>(length, 17)})
    {
        WebStreamHeader header;
        const int result = ParseWebStreamHeader(header, bytes, bytes + cut);
        if (result == kWebStreamHeaderComplete && (header.headerSize > cut || !header.parsed))
            __builtin_trap();
    }

    // LZMA feed: the input as the compressed part of a stream, in chunks.
    if (length >= 13)
    {
        const uint32_t total = uint32_t(bytes[5]) | (uint32_t(bytes[6]) << 8) | (uint32_t(bytes[7]) << 16) |
                               (uint32_t(bytes[8]) << 24);
        if (total <= kMaxFuzzOutput)
        {
            CompressedFileStreamMemory stream;
            for (size_t at = 0; at < length && stream.GetError() == nullptr; at += chunk)
                stream.Feed(bytes + at, std::min(chunk, length - at));
            if (stream.GetDecompressed() > stream.GetTotalSize())
                __builtin_trap();
            stream.ParseDirectoryFromBlocks();
            for (const StreamedFileEntry& entry : stream.GetFiles())
                if (entry.offset > entry.end || entry.end > stream.GetDecompressed())
                    __builtin_trap();
        }
    }

    // Directory: the input read as a decompressed directory; names go through the cache's check.
    CompressedFileStreamMemory directory;
    directory.ParseDirectory(bytes, length);
    WebStreamReader reader{bytes, bytes + length};
    std::string name;
    while (reader.ReadText(name))
        CompressedFileStreamDiskCache::IsSafeFileName(name);
    return 0;
}
