#pragma once
// The decompressing half of a streamed bundle: LZMA-packed bytes go in, the packed files come out,
// kept in memory (CompressedFileStreamMemory) or written into the bundle cache (the disk variant).
// Driven by one loader thread; the main thread only reads the decompressed count and, below it,
// the data.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Sequential reads of the big-endian integers and NUL-terminated texts of a streamed bundle's
// header and directory; every read fails instead of passing the end.
struct WebStreamReader
{
    const uint8_t* at;
    const uint8_t* end;

    bool ReadInteger(uint32_t& value)
    {
        if (end - at < 4)
            return false;
        value = (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
        at += 4;
        return true;
    }
    bool ReadText(std::string& text)
    {
        for (const uint8_t* p = at; p < end; ++p)
            if (*p == 0)
            {
                text.assign(reinterpret_cast<const char*>(at), p - at);
                at = p + 1;
                return true;
            }
        return false;
    }
};

struct StreamedFileEntry
{
    std::string name;
    uint32_t offset = 0;
    uint32_t end = 0;
    uint8_t** data = nullptr;  // the memory variant's blocks; null for the disk cache
};

// How far a download may expand: at most `ratio` times the compressed bytes received so far (a
// small first piece is always allowed), and never beyond `absoluteBytes`. Past either the stream
// fails. Read once from QUARN_DOWNLOAD_MAX_EXPANSION and QUARN_DOWNLOAD_MAX_BYTES; tests set them.
struct DecompressionLimits
{
    uint32_t ratio = 128;
    uint32_t absoluteBytes = 512u << 20;
};
DecompressionLimits GetDecompressionLimits();
void SetDecompressionLimits(const DecompressionLimits& limits);
extern const char* const kDecompressionLimitError;

class CompressedFileStream
{
public:
    static constexpr size_t kOutputSize = 262144;

    CompressedFileStream();
    virtual ~CompressedFileStream();
    CompressedFileStream(const CompressedFileStream&) = delete;
    CompressedFileStream& operator=(const CompressedFileStream&) = delete;

    // Decompresses the bytes (the LZMA header first, then the stream). Stops between two pieces of
    // output once *abort is set, so whoever waits for the decoding thread waits for one piece at most.
    void Feed(const uint8_t* bytes, size_t length, const std::atomic<bool>* abort = nullptr);
    // Once after the last byte; the base releases the decoder and the output buffer.
    virtual void Finish();
    virtual bool IsDiskCache() const = 0;
    // The LZMA header was read (stays true after Finish).
    bool IsDecoderReady() const { return m_DecoderReady; }

    // Reads the directory at the start of the decompressed data and records its files.
    bool ParseDirectory(const uint8_t* bytes, size_t length);

    const char* GetError() const { return m_Error.load(std::memory_order_acquire); }
    uint32_t GetTotalSize() const { return m_TotalSize; }
    // Published after the bytes it covers: a reader that sees a count may read the data below it.
    uint32_t GetDecompressed() const { return m_Decompressed.load(std::memory_order_acquire); }
    const std::vector<StreamedFileEntry>& GetFiles() const { return m_Files; }

protected:
    virtual void WriteDecompressed(size_t length) = 0;
    virtual void AddFile(const std::string& name, uint32_t offset, uint32_t end) = 0;
    void SetError(const char* error) { m_Error.store(error, std::memory_order_release); }
    void ReleaseDecoder();

    const uint8_t* GetOutput() const { return m_Output; }
    std::vector<StreamedFileEntry> m_Files;

private:
    bool ReadProperties(const uint8_t*& bytes, size_t& length);

    struct Decoder;
    Decoder* m_Decoder = nullptr;
    bool m_DecoderReady = false;
    std::atomic<const char*> m_Error{nullptr};
    uint32_t m_TotalSize = 0;
    std::atomic<uint32_t> m_Decompressed{0};
    uint64_t m_Received = 0;  // compressed bytes fed so far, the LZMA header included
    const DecompressionLimits m_Limits = GetDecompressionLimits();
    uint8_t* m_Output = nullptr;
    // The 13-byte header may arrive split.
    std::vector<uint8_t> m_PendingHeader;
};

class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    static constexpr size_t kBlockSize = 102400;

    ~CompressedFileStreamMemory() override;
    bool IsDiskCache() const override { return false; }
    // Parses the directory from the data decompressed so far.
    bool ParseDirectoryFromBlocks();
    // Copies [offset, offset + length) of the decompressed data (below GetDecompressed).
    void CopyOut(uint32_t offset, void* destination, size_t length) const;

protected:
    void WriteDecompressed(size_t length) override;
    void AddFile(const std::string& name, uint32_t offset, uint32_t end) override;

private:
    uint8_t** m_Blocks = nullptr;
    size_t m_BlockCount = 0;
};
