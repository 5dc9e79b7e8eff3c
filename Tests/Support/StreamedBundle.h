#pragma once
// Builds streamed bundle files ("QuarnWeb" header, LZMA1-packed directory and files) with
// liblzma's encoder, for the download, fuzz and benchmark code.
#include <lzma.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport
{
inline void PutInteger(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// The directory and the files one after another, as the decompressed data of a bundle.
inline std::vector<uint8_t> PackFiles(const std::vector<std::pair<std::string, std::string>>& files)
{
    size_t directorySize = 4;
    for (const auto& file : files)
        directorySize += file.first.size() + 1 + 8;
    std::vector<uint8_t> out;
    PutInteger(out, static_cast<uint32_t>(files.size()));
    uint32_t offset = static_cast<uint32_t>(directorySize);
    for (const auto& file : files)
    {
        PutText(out, file.first);
        PutInteger(out, offset);
        PutInteger(out, static_cast<uint32_t>(file.second.size()));
        offset += static_cast<uint32_t>(file.second.size());
    }
    for (const auto& file : files)
        out.insert(out.end(), file.second.begin(), file.second.end());
    return out;
}

// The LZMA header (5 property bytes, 8-byte little-endian size) and the raw LZMA1 stream.
inline std::vector<uint8_t> CompressLzma1(const std::vector<uint8_t>& data, uint32_t preset = 6)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, preset);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(13);
    lzma_properties_encode(&filters[0], out.data());
    const uint64_t size = data.size();
    for (int i = 0; i < 8; ++i)
        out[5 + i] = static_cast<uint8_t>(size >> (8 * i));
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return {};
    std::vector<uint8_t> buffer(data.size() + data.size() / 2 + 4096);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = buffer.data();
    stream.avail_out = buffer.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK)
        ret = lzma_code(&stream, LZMA_FINISH);
    buffer.resize(buffer.size() - stream.avail_out);
    lzma_end(&stream);
    out.insert(out.end(), buffer.begin(), buffer.end());
    return out;
}

// An LZMA header announcing `announced` bytes and a stream of `zeros` zero bytes, compressed through
// a small buffer so that making a large bomb costs little memory.
inline std::vector<uint8_t> LzmaZeros(uint32_t announced, size_t zeros)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(13);
    lzma_properties_encode(&filters[0], out.data());
    for (int i = 0; i < 4; ++i)
        out[5 + i] = static_cast<uint8_t>(announced >> (8 * i));
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return {};
    const std::vector<uint8_t> input(1 << 20, 0);
    std::vector<uint8_t> buffer(1 << 16);
    size_t left = zeros;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK)
    {
        if (stream.avail_in == 0 && left > 0)
        {
            stream.next_in = input.data();
            stream.avail_in = std::min(left, input.size());
            left -= stream.avail_in;
        }
        stream.next_out = buffer.data();
        stream.avail_out = buffer.size();
        ret = lzma_code(&stream, left == 0 ? LZMA_FINISH : LZMA_RUN);
        out.insert(out.end(), buffer.begin(), buffer.end() - stream.avail_out);
    }
    lzma_end(&stream);
    return out;
}

struct StreamedBundleHeader
{
    uint32_t formatVersion = 2;
    uint32_t levelsBeforeStreaming = 1;
    std::vector<uint32_t> levelEnds;  // offsets in the decompressed data
    uint32_t completeSize = 0;        // 0: the whole file's size
};

inline std::vector<uint8_t> WebStreamHeaderBytes(const StreamedBundleHeader& header, uint32_t completeSize)
{
    std::vector<uint8_t> out;
    PutText(out, "QuarnWeb");
    PutInteger(out, header.formatVersion);
    PutText(out, "1.0");
    PutText(out, "2.6.1f3");
    PutInteger(out, 0);
    const size_t sizeAt = out.size();
    PutInteger(out, 0);  // header size, patched below
    PutInteger(out, header.levelsBeforeStreaming);
    PutInteger(out, static_cast<uint32_t>(header.levelEnds.size()));
    for (uint32_t end : header.levelEnds)
    {
        PutInteger(out, 0);
        PutInteger(out, end);
    }
    if (header.formatVersion >= 2)
        PutInteger(out, completeSize);
    const uint32_t headerSize = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[sizeAt + i] = static_cast<uint8_t>(headerSize >> (24 - 8 * i));
    return out;
}

// A whole streamed bundle file around already packed (compressed) data.
inline std::vector<uint8_t> MakeStreamedBundle(StreamedBundleHeader header, const std::vector<uint8_t>& packed)
{
    const size_t headerSize = WebStreamHeaderBytes(header, 0).size();
    const uint32_t complete = header.completeSize ? header.completeSize : static_cast<uint32_t>(headerSize + packed.size());
    std::vector<uint8_t> out = WebStreamHeaderBytes(header, complete);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// Bytes that LZMA cannot shrink much, so the packed size follows the data size.
inline std::string NoisyBytes(size_t length, uint32_t seed)
{
    std::string out(length, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : out)
    {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}
} // namespace TestSupport
