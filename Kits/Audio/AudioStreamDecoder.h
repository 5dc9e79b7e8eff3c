#pragma once
// Incremental decoding for streamed sounds (kit-internal): the bytes come from memory, a file range
// or a download that is still arriving, and are decoded a block at a time while the sound plays.
// Nothing here locks: the kit calls every object of one stream under its stream lock.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "Kits/Audio/AudioKit.h"

namespace AudioKit
{
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes from the read position. Fewer (or 0) with *pending set: more may arrive.
    virtual size_t Read(void* out, size_t size, bool* pending) = 0;
    // Moves the read position; false when the source cannot go there.
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Tell() const = 0;
    // The whole length, or UINT64_MAX while it is not known.
    virtual uint64_t Size() const = 0;
};

// The caller's memory, which must outlive the source.
std::unique_ptr<ByteSource> NewMemorySource(const void* data, size_t size);
// [offset, offset + length) of a file (length 0: to its end), read as the stream plays.
int NewFileRangeSource(const char* path, unsigned offset, unsigned length, std::unique_ptr<ByteSource>* out);

// Bytes handed over as they arrive (a download). Reading past what arrived is "pending" until
// Finish; seeking is refused, since the data is still being written.
class FedSource final : public ByteSource
{
public:
    void Append(const void* data, size_t size);
    void Finish() { m_Finished = true; }
    bool Finished() const { return m_Finished; }
    size_t Received() const { return m_Bytes.size(); }
    size_t Read(void* out, size_t size, bool* pending) override;
    bool Seek(uint64_t position) override { return position == m_Position; }
    uint64_t Tell() const override { return m_Position; }
    uint64_t Size() const override { return m_Finished ? m_Bytes.size() : UINT64_MAX; }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
    bool m_Finished = false;
};

class StreamDecoder
{
public:
    enum ReadState
    {
        kMore = 0,      // more frames follow
        kPending = 1,   // the data has not arrived yet
        kEnd = 2,       // the sound is over
    };
    virtual ~StreamDecoder() = default;
    // Up to `frames` interleaved frames of Channels() floats into out; the count decoded.
    virtual size_t Read(float* out, size_t frames, ReadState* state) = 0;
    // Continues from `frame` of the sound. kErrFileCouldNotSeek when the data cannot be re-read.
    virtual int Seek(uint64_t frame) = 0;
    int Channels() const { return m_Channels; }
    int Frequency() const { return m_Frequency; }
    // Frames of the whole sound, 0 while unknown.
    uint64_t LengthFrames() const { return m_Length; }

protected:
    int m_Channels = 0;
    int m_Frequency = 0;
    uint64_t m_Length = 0;
};

// Opens a decoder over the source (type kTypeUnknown detects it from the first bytes). kErrNotReady
// when a fed source has not yet delivered enough to know the format.
int OpenStreamDecoder(std::unique_ptr<ByteSource> source, int type, const CreateSoundInfo* rawInfo,
                      std::unique_ptr<StreamDecoder>* out);
} // namespace AudioKit
