/*
 * Decompresses a streamed bundle as its bytes arrive. Feed first collects the 13-byte LZMA header
 * in ReadProperties, which checks the announced size and sets up a raw LZMA1 decoder and a 256 KiB
 * output buffer. It then decodes piece by piece into that buffer, hands each piece to the
 * subclass's WriteDecompressed, and only afterwards publishes the new decompressed count. The
 * expansion limits are read from the environment once per process and copied into each stream when
 * it is constructed, so SetDecompressionLimits affects only streams built afterwards.
 * ParseDirectory turns the directory at the start of the output into file entries through the
 * subclass's AddFile, and the memory variant keeps the output in 100 KiB blocks that readers copy
 * from below the published count.
 */
#include "Runtime/Misc/CompressedFileStream.h"

#include <lzma.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const size_t kLzmaHeaderSize = 13;  // 5 property bytes, 8 bytes of uncompressed size
// The error texts are string literals because SetError stores only the pointer, and readers on
// other threads dereference it later.
const char* const kPropertiesError = "Invalid Quarn Web File (Couldn't Decode Properties).";
const char* const kDecompressionError = "Invalid Quarn Web File (Decompression Failure).";
const char* const kDirectoryError = "Invalid Quarn Web File (Can't read Directory).";
// A first piece of output this size is allowed whatever the ratio: the decoder's output leads its
// input, and small bundles compress well.
const uint64_t kFreeExpansion = 4u << 20;

// A value that fails to parse, is zero or is out of range leaves the default in place; strtoul
// reads a leading decimal number, so "64abc" gives 64 and "abc" gives 0 and is ignored.
DecompressionLimits ReadLimitsFromEnvironment()
{
    DecompressionLimits limits;
    if (const char* text = std::getenv("QUARN_DOWNLOAD_MAX_EXPANSION"))
        if (const unsigned long value = std::strtoul(text, nullptr, 10); value > 0 && value <= 0xFFFFFFFFul)
            limits.ratio = uint32_t(value);
    if (const char* text = std::getenv("QUARN_DOWNLOAD_MAX_BYTES"))
        if (const unsigned long value = std::strtoul(text, nullptr, 10); value > 0 && value <= kMaxWebStreamSize)
            limits.absoluteBytes = uint32_t(value);
    return limits;
}

// Each limit is read from the environment on first use through a function-local static, which C++
// initializes once even with concurrent callers; later SetDecompressionLimits stores replace the
// value.
std::atomic<uint32_t>& LimitRatio()
{
    static std::atomic<uint32_t> ratio{ReadLimitsFromEnvironment().ratio};
    return ratio;
}

std::atomic<uint32_t>& LimitBytes()
{
    static std::atomic<uint32_t> bytes{ReadLimitsFromEnvironment().absoluteBytes};
    return bytes;
}
} // namespace

const char* const kDecompressionLimitError = "Invalid Quarn Web File (Decompressed data exceeds the allowed size).";

DecompressionLimits GetDecompressionLimits()
{
    return {LimitRatio().load(), LimitBytes().load()};
}

// Streams already constructed keep the copy in m_Limits they took at construction; only streams
// created after this call see the new limits.
void SetDecompressionLimits(const DecompressionLimits& limits)
{
    LimitRatio().store(limits.ratio);
    LimitBytes().store(limits.absoluteBytes);
}

struct CompressedFileStream::Decoder
{
    lzma_stream stream = LZMA_STREAM_INIT;
};

CompressedFileStream::CompressedFileStream() = default;

CompressedFileStream::~CompressedFileStream()
{
    ReleaseDecoder();
}

// Both Finish and the destructor call this; because both pointers are reset to null, a second call
// frees nothing more. lzma_end releases the decoder's internal memory before its holder is
// deleted.
void CompressedFileStream::ReleaseDecoder()
{
    if (m_Decoder != nullptr)
    {
        lzma_end(&m_Decoder->stream);
        delete m_Decoder;
        m_Decoder = nullptr;
    }
    std::free(m_Output);
    m_Output = nullptr;
}

void CompressedFileStream::Finish()
{
    ReleaseDecoder();
}

bool CompressedFileStream::ReadProperties(const uint8_t*& bytes, size_t& length)
{
    // The header may arrive split over feeds; keep what there is until all 13 bytes are in.
    const size_t wanted = kLzmaHeaderSize - m_PendingHeader.size();
    // Only the bytes the header still lacks are taken, and the caller's pointer and length move
    // past them, so Feed decodes the rest of the same feed. Example: 5 bytes arrive, then 20; the
    // second call takes 8 and leaves 12 for the decoder.
    const size_t taken = std::min(wanted, length);
    m_PendingHeader.insert(m_PendingHeader.end(), bytes, bytes + taken);
    bytes += taken;
    length -= taken;
    if (m_PendingHeader.size() < kLzmaHeaderSize)
        return false;

    const uint8_t* header = m_PendingHeader.data();
    // Bytes 5 to 8 are the low 32 bits of the little-endian uncompressed size; the upper four size
    // bytes are not read. Example: 00 00 10 00 gives 0x00100000, that is 1048576 bytes.
    const uint32_t total = uint32_t(header[5]) | (uint32_t(header[6]) << 8) | (uint32_t(header[7]) << 16) |
                           (uint32_t(header[8]) << 24);
    // The limit is tested before the other checks, so an oversized announcement reports
    // kDecompressionLimitError rather than the properties error.
    if (total > m_Limits.absoluteBytes)
    {
        SetError(kDecompressionLimitError);
        return false;
    }
    // The chain is one LZMA1 filter plus the terminator entry. lzma_properties_decode allocates
    // filters[0].options from the 5 property bytes, which is why it is released with free right
    // after the decoder is set up.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (total == 0 || total > kMaxWebStreamSize ||
        lzma_properties_decode(&filters[0], nullptr, header, 5) != LZMA_OK)
    {
        SetError(kPropertiesError);
        return false;
    }
    // A dictionary larger than the whole output is never used; capping it keeps a hostile header
    // from reserving gigabytes.
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // Example: a header asking for a 64 MiB dictionary with a total of 1 MiB gets a 1 MiB
    // dictionary; the result never falls below LZMA_DICT_SIZE_MIN.
    options->dict_size = std::max<uint32_t>(LZMA_DICT_SIZE_MIN, std::min<uint32_t>(options->dict_size, total));
    Decoder* decoder = new Decoder;
    const lzma_ret ret = lzma_raw_decoder(&decoder->stream, filters);
    std::free(filters[0].options);
    // One buffer per stream, reused for every piece: WriteDecompressed reads it through GetOutput
    // before the next lzma_code call overwrites it.
    m_Output = static_cast<uint8_t*>(std::malloc(kOutputSize));
    if (ret != LZMA_OK || m_Output == nullptr)
    {
        lzma_end(&decoder->stream);
        delete decoder;
        SetError(kPropertiesError);
        return false;
    }
    // m_DecoderReady stays true after Finish releases the decoder, which is how Feed tells a
    // finished stream from one still waiting for its header.
    m_Decoder = decoder;
    m_DecoderReady = true;
    m_TotalSize = total;
    // The header buffer is not needed again, so clear plus shrink_to_fit frees its memory.
    m_PendingHeader.clear();
    m_PendingHeader.shrink_to_fit();
    return true;
}

void CompressedFileStream::Feed(const uint8_t* bytes, size_t length, const std::atomic<bool>* abort)
{
    // Once any error is recorded, every later feed is dropped, so a failed stream decodes nothing
    // more.
    if (GetError() != nullptr)
        return;
    // Header bytes count too, so the allowance below grows with every compressed byte received,
    // whether it came before or after the header.
    m_Received += length;
    if (!m_DecoderReady && !ReadProperties(bytes, length))
        return;
    if (m_Decoder == nullptr)
        return;  // finished
    lzma_stream& stream = m_Decoder->stream;
    // Example with the default ratio of 128: after 102400 compressed bytes the allowance is max(4
    // MiB, 13107200) = 13107200 bytes, under the 512 MiB cap; after 1000 bytes it is the free 4
    // MiB.
    const uint64_t allowed =
        std::min<uint64_t>(m_Limits.absoluteBytes, std::max<uint64_t>(kFreeExpansion, m_Received * m_Limits.ratio));
    for (;;)
    {
        if (abort != nullptr && abort->load(std::memory_order_acquire))
            return;
        const uint32_t decompressed = m_Decompressed.load(std::memory_order_relaxed);
        // Only this thread writes m_Decompressed, so a relaxed load is enough here. The count is
        // tested before each piece, so output reaches at most one piece past the allowance before
        // the stream fails.
        if (decompressed > allowed)
        {
            SetError(kDecompressionLimitError);
            return;
        }
        // Input beyond the announced size (the end marker) is not decoded.
        const size_t room = std::min<size_t>(kOutputSize, m_TotalSize - decompressed);
        // room is zero once the announced size has been produced; from then on every feed returns
        // here without decoding.
        if (room == 0)
            return;
        // The remaining input is offered in full each round; avail_in and avail_out report
        // afterwards how much liblzma took and gave.
        stream.next_in = bytes;
        stream.avail_in = length;
        stream.next_out = m_Output;
        stream.avail_out = room;
        const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
        if (ret != LZMA_OK && ret != LZMA_STREAM_END)
        {
            SetError(kDecompressionError);
            return;
        }
        const size_t consumed = length - stream.avail_in;
        const size_t produced = room - stream.avail_out;
        bytes += consumed;
        length -= consumed;
        if (produced > 0)
        {
            // WriteDecompressed runs before the count is stored, so inside it GetDecompressed
            // still returns where this piece starts. The release store then publishes the count
            // only after the piece's data is in place.
            WriteDecompressed(produced);
            if (GetError() != nullptr)
                return;
            m_Decompressed.store(decompressed + static_cast<uint32_t>(produced), std::memory_order_release);
        }
        // No input consumed and no output produced means the decoder is waiting for the next feed.
        if (ret == LZMA_STREAM_END || (consumed == 0 && produced == 0))
            return;
    }
}

bool CompressedFileStream::ParseDirectory(const uint8_t* bytes, size_t length)
{
    // Entries are rebuilt from scratch on each call, so parsing the directory again does not
    // duplicate files.
    m_Files.clear();
    WebStreamReader reader{bytes, bytes + length};
    uint32_t count = 0;
    if (!reader.ReadInteger(count))
    {
        SetError(kDirectoryError);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string name;
        uint32_t offset = 0, size = 0;
        // size > m_TotalSize is tested first so that m_TotalSize - size cannot wrap, and offset <=
        // m_TotalSize - size then keeps offset + size within the announced size. Example: total
        // 1000, size 300, offset 800; 800 > 700, so the entry fails.
        if (!reader.ReadText(name) || !reader.ReadInteger(offset) || !reader.ReadInteger(size) ||
            size > m_TotalSize || offset > m_TotalSize - size)
        {
            SetError(kDirectoryError);
            return false;
        }
        AddFile(name, offset, offset + size);
    }
    return true;
}

CompressedFileStreamMemory::~CompressedFileStreamMemory()
{
    // Blocks the data never reached are still null, and free on null does nothing.
    for (size_t i = 0; i < m_BlockCount; ++i)
        std::free(m_Blocks[i]);
    std::free(m_Blocks);
}

void CompressedFileStreamMemory::WriteDecompressed(size_t length)
{
    if (m_Blocks == nullptr)
    {
        // The pointer array is sized from the announced total on the first piece: 250000 bytes
        // give 250000 / 102400 + 1 = 3 entries. calloc leaves every entry null, so blocks are
        // taken only as data reaches them.
        m_BlockCount = GetTotalSize() / kBlockSize + 1;
        m_Blocks = static_cast<uint8_t**>(std::calloc(m_BlockCount, sizeof(uint8_t*)));
        if (m_Blocks == nullptr)
        {
            ConsolePrintf("Could not allocate decompress buffer blocks array (size %d)\n", int(GetTotalSize()));
            m_BlockCount = 0;
            SetError("Invalid Quarn Web File (Out of memory).");
            return;
        }
    }
    // This is the start of the piece, because Feed stores the new count only after this call
    // returns.
    size_t position = GetDecompressed();
    const uint8_t* source = GetOutput();
    while (length > 0)
    {
        const size_t block = position / kBlockSize;
        // Example: position 100000 with 5000 bytes copies 2400 bytes to the end of block 0, then
        // 2600 bytes to the start of block 1.
        const size_t within = position % kBlockSize;
        // Blocks are taken as the data reaches them, so a header that announces more than arrives
        // costs nothing.
        if (m_Blocks[block] == nullptr)
        {
            m_Blocks[block] = static_cast<uint8_t*>(std::malloc(kBlockSize));
            if (m_Blocks[block] == nullptr)
            {
                ConsolePrintf("Could not allocate small decompress buffer block (size %d)\n", int(kBlockSize));
                SetError("Invalid Quarn Web File (Out of memory).");
                return;
            }
        }
        const size_t count = std::min(length, kBlockSize - within);
        std::memcpy(m_Blocks[block] + within, source, count);
        source += count;
        position += count;
        length -= count;
    }
}

void CompressedFileStreamMemory::AddFile(const std::string& name, uint32_t offset, uint32_t end)
{
    // Files not yet fully decompressed are left out, so every entry's data lies below the
    // published count; a later ParseDirectoryFromBlocks picks them up because ParseDirectory
    // rebuilds the list.
    if (end > GetDecompressed())
        return;
    StreamedFileEntry entry;
    entry.name = name;
    entry.offset = offset;
    entry.end = end;
    // All entries share the stream's block array; an entry's bytes are found by dividing offsets
    // by kBlockSize, as CopyOut does.
    entry.data = m_Blocks;
    m_Files.push_back(std::move(entry));
}

bool CompressedFileStreamMemory::ParseDirectoryFromBlocks()
{
    // Nothing decompressed yet: the thread may still be creating the blocks.
    if (GetDecompressed() == 0)
    {
        m_Files.clear();
        return true;
    }
    // The directory must lie in the first block: what follows it may not be contiguous.
    return ParseDirectory(m_Blocks[0], std::min<size_t>(GetDecompressed(), kBlockSize));
}

// The caller keeps offset + length at or below GetDecompressed, where every block exists because
// WriteDecompressed allocates each block it writes to.
void CompressedFileStreamMemory::CopyOut(uint32_t offset, void* destination, size_t length) const
{
    uint8_t* target = static_cast<uint8_t*>(destination);
    while (length > 0)
    {
        const size_t block = offset / kBlockSize;
        const size_t within = offset % kBlockSize;
        const size_t count = std::min(length, kBlockSize - within);
        std::memcpy(target, m_Blocks[block] + within, count);
        target += count;
        offset += static_cast<uint32_t>(count);
        length -= count;
    }
}
