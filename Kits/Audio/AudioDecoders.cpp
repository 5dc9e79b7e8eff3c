// Whole-sound decoders: WAV (our own reader), MPEG (libmpg123), Ogg Vorbis (libvorbisfile), tracker
// modules (libxmp) and raw PCM. Every decoder produces interleaved floats and checks the sizes the
// data claims against what it holds, so a corrupt file is refused, never read past its end.
#include "Kits/Audio/AudioKit.h"
#include "Kits/Audio/AudioStreamDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

#include <mpg123.h>
#include <vorbis/vorbisfile.h>
#include <xmp.h>

namespace AudioKit
{
namespace
{
// Reads a little-endian 16-bit value, the byte order RIFF uses for its fields: the bytes 0x34 0x12
// give 0x1234.
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The 32-bit form of the same little-endian read, lowest byte first.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Every decoder applies this layout check before trusting a header or library report. A channel
// count or rate outside the kit's limits is refused as an unsupported format, so nothing
// downstream sees such a layout.
bool SaneLayout(int channels, int frequency)
{
    return channels >= 1 && channels <= kMaxChannelsInData && frequency >= kMinFrequency && frequency <= kMaxFrequency;
}

// Integer and float PCM to floats. `bytes` is a whole number of frames.
int ConvertPCM(const uint8_t* data, size_t bytes, int format, int channels, std::vector<float>& out)
{
    // Bytes per sample of each supported format. Any other format returns kErrFormat before
    // anything is allocated.
    size_t width = 0;
    switch (format)
    {
    case kFormatPCM8: width = 1; break;
    case kFormatPCM16: width = 2; break;
    case kFormatPCM24: width = 3; break;
    case kFormatPCM32: width = 4; break;
    case kFormatPCMFloat: width = 4; break;
    default: return kErrFormat;
    }
    // Rounds down to whole frames, so a trailing partial frame is dropped. Example: 10 bytes of
    // 16-bit stereo gives 10/2 = 5 samples, then 5/2 = 2 frames, so 4 samples are converted and
    // the last 2 bytes are ignored.
    const size_t count = bytes / width / size_t(channels) * size_t(channels);
    // The cap is checked before the resize, so a huge claimed size fails with kErrMemory instead
    // of attempting the allocation.
    if (count > kMaxDecodedSamples)
        return kErrMemory;
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Samples are interleaved and all the same width, so sample i simply starts i*width bytes
        // in.
        const uint8_t* p = data + i * width;
        switch (format)
        {
        // 8-bit PCM is unsigned and centred on 128: a byte of 0 gives -1.0, 128 gives 0, and 255
        // gives 0.9921875.
        case kFormatPCM8: out[i] = (float(p[0]) - 128.0f) / 128.0f; break;
        case kFormatPCM16: out[i] = float(int16_t(ReadU16(p))) / 32768.0f; break;
        case kFormatPCM24:
        {
            // The three bytes fill the top 24 bits of a word, and the signed shift by 8 brings
            // them back down with their sign. FF FF FF becomes 0xFFFFFF00, then -1, which scales
            // to -1/8388608.
            int32_t v = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
            out[i] = float(v) / 8388608.0f;
            break;
        }
        // The division is done in double because a float cannot hold every 32-bit integer exactly.
        // 0x80000000 maps to -1.0.
        case kFormatPCM32: out[i] = float(double(int32_t(ReadU32(p))) / 2147483648.0); break;
        case kFormatPCMFloat:
        {
            // memcpy turns the bits into a float without aliasing the buffer. NaN and infinity
            // become 0 so they cannot spread into later arithmetic.
            uint32_t bits = ReadU32(p);
            float f;
            std::memcpy(&f, &bits, 4);
            out[i] = std::isfinite(f) ? f : 0.0f;
            break;
        }
        }
    }
    return kOk;
}

int DecodeWAV(const uint8_t* data, size_t size, DecodedSound* out)
{
    // The 12-byte RIFF header: "RIFF", a total size the walk does not use, then "WAVE".
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return kErrFormat;
    int format = kFormatNone, channels = 0, frequency = 0;
    const uint8_t* pcm = nullptr;
    size_t pcmBytes = 0;
    // The chunk walk starts right after that 12-byte header.
    size_t at = 12;
    // Each chunk needs its 8-byte header (a four-letter id and a little-endian size). A trailing
    // fragment shorter than that ends the walk.
    while (at + 8 <= size)
    {
        const uint8_t* chunk = data + at;
        const size_t chunkSize = ReadU32(chunk + 4);
        // These are the bytes after this chunk's header. Every claimed size is compared with this
        // value, so no read leaves the buffer.
        const size_t available = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // Offsets 8 to 23 hold the tag, channels, rate, byte rate, block align and bits. A
            // body under 16 bytes cannot reach the bits field at offset 22.
            if (chunkSize < 16 || chunkSize > available)
                return kErrFileBad;
            unsigned tag = ReadU16(chunk + 8);
            channels = ReadU16(chunk + 10);
            frequency = int(ReadU32(chunk + 12));
            const unsigned bits = ReadU16(chunk + 22);
            // Tag 0xFFFE is the extensible format. Its real tag is the first two bytes of the
            // sub-format field, 24 bytes into the body, and it is only read when the body is at
            // least 40 bytes.
            if (tag == 0xFFFE && chunkSize >= 40)
                tag = ReadU16(chunk + 8 + 24);   // the sub-format's first two bytes are the tag
            // Tag 1 is integer PCM of 8, 16, 24 or 32 bits, and tag 3 is 32-bit float. Any other
            // combination leaves kFormatNone and is refused right away.
            if (tag == 1)
                format = bits == 8 ? kFormatPCM8 : bits == 16 ? kFormatPCM16 : bits == 24 ? kFormatPCM24 : bits == 32 ? kFormatPCM32 : kFormatNone;
            else if (tag == 3 && bits == 32)
                format = kFormatPCMFloat;
            if (format == kFormatNone)
                return kErrFormat;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // A recording that was never finished says 0 or more than it holds: take what is there.
            pcm = chunk + 8;
            // Example: with 1000 bytes after the header, a claimed size of 0 or of 5000 both
            // become 1000.
            pcmBytes = (chunkSize == 0 || chunkSize > available) ? available : chunkSize;
            // A data chunk can come before the format chunk. In that case pcm is kept and the walk
            // goes on to find "fmt "; it stops here only when the format is already known.
            if (format != kFormatNone)
                break;
        }
        // A chunk that overruns the buffer cannot be stepped over, so nothing after it is
        // examined.
        if (chunkSize > available)
            break;
        // Chunks are padded to even length. A 5-byte chunk moves `at` by 8 + 5 + 1 = 14.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    if (format == kFormatNone || pcm == nullptr)
        return kErrFormat;
    if (!SaneLayout(channels, frequency))
        return kErrFormat;
    out->channels = channels;
    out->frequency = frequency;
    out->type = kTypeWAV;
    // Channels and rate are stored before converting. ConvertPCM's rounding drops any partial
    // frame at the end of pcmBytes.
    return ConvertPCM(pcm, pcmBytes, format, channels, out->samples);
}

// A decoder handle giving float samples at any rate the data has; null when none can be made.
mpg123_handle* NewMpegHandle()
{
    // call_once makes the library's global initialisation run exactly once, even when decoders are
    // made on several threads.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh)
        return nullptr;
    // Quiet mode is set both as the flag set and as an added flag, so the library writes no
    // messages of its own.
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears every accepted output format, then allows each rate the library knows, in mono or
    // stereo, only as 32-bit float. The decoder therefore never resamples, and its output bytes
    // are always floats.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    return mh;
}

int DecodeMPEG(const uint8_t* data, size_t size, DecodedSound* out)
{
    mpg123_handle* mh = NewMpegHandle();
    if (!mh)
        return kErrMemory;
    int result = kErrFormat;
    // Feed mode: the whole file is handed over in one call, then read out in pieces.
    if (mpg123_open_feed(mh) == MPG123_OK && mpg123_feed(mh, data, size) == MPG123_OK)
    {
        // Each read takes up to 32768 bytes, which is 8192 floats.
        std::vector<unsigned char> buffer(32768);
        long rate = 0;
        int channels = 0, encoding = 0;
        bool haveFormat = false;
        for (;;)
        {
            size_t done = 0;
            const int r = mpg123_read(mh, buffer.data(), buffer.size(), &done);
            // Output decoded before an accepted format is not kept. An unusable format breaks the
            // loop before any of its output is stored.
            if (done && haveFormat)
            {
                const size_t floats = done / sizeof(float);
                // The cap is checked before growing, so a long stream stops with kErrMemory
                // instead of an oversized allocation.
                if (out->samples.size() + floats > kMaxDecodedSamples)
                {
                    result = kErrMemory;
                    break;
                }
                const size_t old = out->samples.size();
                out->samples.resize(old + floats);
                std::memcpy(out->samples.data() + old, buffer.data(), floats * sizeof(float));
            }
            // NEW_FORMAT arrives with the first frame and whenever the layout changes. The first
            // one sets the layout; a later one must repeat it.
            if (r == MPG123_NEW_FORMAT)
            {
                long newRate = 0;
                int newChannels = 0;
                mpg123_getformat(mh, &newRate, &newChannels, &encoding);
                // A stream that changes its layout half way is not one sound.
                if (haveFormat && (newRate != rate || newChannels != channels))
                    break;
                rate = newRate;
                channels = newChannels;
                // The encoding check makes sure the buffer holds floats, which the memcpy above
                // relies on.
                haveFormat = SaneLayout(channels, int(rate)) && encoding == MPG123_ENC_FLOAT_32;
                if (!haveFormat)
                    break;
                continue;
            }
            if (r == MPG123_OK)
                continue;
            // The whole file was fed at once, so NEED_MORE means the input is used up. That and
            // DONE are normal ends when something was decoded; any other result leaves kErrFormat.
            if ((r == MPG123_NEED_MORE || r == MPG123_DONE) && haveFormat && !out->samples.empty())
                result = kOk;
            break;
        }
        if (result == kOk)
        {
            out->channels = channels;
            out->frequency = int(rate);
            out->type = kTypeMPEG;
            // Trims to whole frames: 9 floats of stereo become 8.
            out->samples.resize(out->samples.size() / size_t(channels) * size_t(channels));
        }
    }
    mpg123_delete(mh);
    // On failure the caller never receives part of a sound.
    if (result != kOk)
        out->samples.clear();
    return result;
}

// A read position over a caller's buffer, for libvorbisfile's callbacks. position stays within
// 0..size because MemorySeek refuses anything outside that range.
struct MemoryFile
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

size_t MemoryRead(void* ptr, size_t size, size_t count, void* source)
{
    MemoryFile& f = *static_cast<MemoryFile*>(source);
    if (size == 0)
        return 0;
    // Only whole items are copied: with 10 bytes left and 4-byte items, 2 items (8 bytes) are
    // read. At the end this returns 0.
    const size_t items = std::min(count, (f.size - f.position) / size);
    std::memcpy(ptr, f.data + f.position, items * size);
    f.position += items * size;
    return items;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    MemoryFile& f = *static_cast<MemoryFile*>(source);
    // The seek base follows whence: 0 for SEEK_SET, the current position for SEEK_CUR, and the
    // buffer's end for SEEK_END.
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(f.position) : ogg_int64_t(f.size);
    ogg_int64_t target = base + offset;
    // Targets before the start or past the end are refused with -1, and the position is left
    // unchanged.
    if (target < 0 || target > ogg_int64_t(f.size))
        return -1;
    f.position = size_t(target);
    return 0;
}

long MemoryTell(void* source) { return long(static_cast<MemoryFile*>(source)->position); }

int DecodeOgg(const uint8_t* data, size_t size, DecodedSound* out)
{
    // `file` must outlive `vf`, because the callbacks read through it until ov_clear.
    MemoryFile file{data, size, 0};
    OggVorbis_File vf;
    // No close callback is given: the buffer belongs to the caller.
    ov_callbacks callbacks{&MemoryRead, &MemorySeek, nullptr, &MemoryTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0)
        return kErrFormat;
    int result = kErrFormat;
    // -1 asks for the current link's info, which here is the first link.
    vorbis_info* info = ov_info(&vf, -1);
    if (info && SaneLayout(info->channels, int(info->rate)))
    {
        const int channels = info->channels;
        int section = 0;
        // result starts as kOk; each failure below overwrites it and breaks out of the loop.
        result = kOk;
        for (;;)
        {
            float** pcm = nullptr;
            // Returns frames per channel, up to 4096, as planar arrays in pcm[c], and reports the
            // link number in `section`.
            const long frames = ov_read_float(&vf, &pcm, 4096, &section);
            // OV_HOLE marks a gap in the data; decoding simply goes on past it.
            if (frames == OV_HOLE)
                continue;
            if (frames < 0)
            {
                result = kErrFileBad;
                break;
            }
            if (frames == 0)
                break;
            // A chained file can have links with other layouts. A link with a different channel
            // count cannot be interleaved into this buffer, so the decode fails.
            vorbis_info* now = ov_info(&vf, section);
            if (!now || now->channels != channels)
            {
                result = kErrFormat;
                break;
            }
            if (out->samples.size() + size_t(frames) * size_t(channels) > kMaxDecodedSamples)
            {
                result = kErrMemory;
                break;
            }
            const size_t old = out->samples.size();
            out->samples.resize(old + size_t(frames) * size_t(channels));
            // Converts planar to interleaved: frame i, channel c goes to old + i*channels + c. For
            // example, the right channel of stereo frame 3 lands at old + 7.
            for (long i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    out->samples[old + size_t(i) * size_t(channels) + size_t(c)] = pcm[c][i];
        }
        // A stream that opens but yields no frames is refused.
        if (result == kOk && out->samples.empty())
            result = kErrFormat;
        out->channels = channels;
        out->frequency = int(info->rate);
        out->type = kTypeOggVorbis;
    }
    // ov_clear runs only here, after a successful open. When ov_open_callbacks fails, the function
    // returns before this point.
    ov_clear(&vf);
    if (result != kOk)
        out->samples.clear();
    return result;
}

// A module's song played a tick at a time. The module stays in its own compact form (patterns and
// instrument samples) and only the tick being handed out is PCM: a whole song decoded at once costs
// tens of megabytes for a few kilobytes of module. The song plays once (a module that loops forever is
// cut at its first loop, and every song at 20 minutes), the same frames whether decoded whole or
// streamed.
class TrackerPlayer
{
public:
    // Modules are always rendered at this rate in 16-bit stereo, whatever the module holds.
    static constexpr int kRate = 44100;
    // 44100 * 60 * 20 = 52,920,000 frames, the 20-minute cap.
    static constexpr uint64_t kMaxFrames = uint64_t(kRate) * 60 * 20;

    TrackerPlayer() = default;
    TrackerPlayer(const TrackerPlayer&) = delete;
    TrackerPlayer& operator=(const TrackerPlayer&) = delete;
    // Teardown is the reverse of Load and Restart. Each step runs only if its setup happened, so a
    // failed Load frees just what it created.
    ~TrackerPlayer()
    {
        if (!m_Context)
            return;
        if (m_Playing)
            xmp_end_player(m_Context);
        if (m_Loaded)
            xmp_release_module(m_Context);
        xmp_free_context(m_Context);
    }

    int Load(const uint8_t* data, size_t size)
    {
        // The same size limits as DetectType. The cheap format test runs before a context is
        // created, so data that is not a module allocates nothing.
        if (size < 64 || size > size_t(1) << 30)
            return kErrFormat;
        xmp_test_info testInfo;
        if (xmp_test_module_from_memory(data, long(size), &testInfo) != 0)
            return kErrFormat;
        m_Context = xmp_create_context();
        if (!m_Context)
            return kErrMemory;
        // If the load fails, the context exists but m_Loaded stays false, so the destructor frees
        // the context without releasing a module.
        if (xmp_load_module_from_memory(m_Context, data, long(size)) != 0)
            return kErrFormat;
        m_Loaded = true;
        // Starts the player, so Read can be called directly after a successful Load.
        return Restart() ? kOk : kErrFormat;
    }

    // Up to `frames` stereo frames; fewer only at the end of the song.
    size_t Read(float* out, size_t frames, bool* ended)
    {
        size_t done = 0;
        // Copies from the current tick's buffer and renders the next tick only when this one is
        // used up.
        while (done < frames && !m_Ended)
        {
            if (m_TickOffset == m_TickFrames && !NextTick())
                break;
            // n is the smaller of the frames still wanted and the frames left in this tick.
            const size_t n = std::min<size_t>(frames - done, m_TickFrames - m_TickOffset);
            // Two int16 samples per stereo frame.
            const int16_t* from = m_Tick + m_TickOffset * 2;
            for (size_t i = 0; i < n * 2; ++i)
                out[done * 2 + i] = float(from[i]) / 32768.0f;
            m_TickOffset += n;
            m_Position += n;
            done += n;
        }
        *ended = m_Ended && m_TickOffset == m_TickFrames;
        return done;
    }

    // Plays from the start up to `frame`: ticks depend on every tick before them, so the only exact
    // way to a place in the song is through it.
    bool Seek(uint64_t frame)
    {
        // Going back requires replaying from the start; going forward continues from the current
        // place.
        if (frame < m_Position && !Restart())
            return false;
        // Skipped frames only advance the offsets and are never converted, so a seek costs
        // rendering but no copying.
        while (m_Position < frame)
        {
            // Reaching the end of the song before `frame` makes the seek fail.
            if (m_TickOffset == m_TickFrames && !NextTick())
                return false;
            const uint64_t n = std::min<uint64_t>(frame - m_Position, m_TickFrames - m_TickOffset);
            m_TickOffset += size_t(n);
            m_Position += n;
        }
        return true;
    }

    uint64_t Position() const { return m_Position; }

private:
    bool Restart()
    {
        if (m_Playing)
            xmp_end_player(m_Context);
        m_Playing = xmp_start_player(m_Context, kRate, 0) == 0;
        m_Position = 0;
        m_Tick = nullptr;
        m_TickFrames = m_TickOffset = 0;
        // A player that fails to start counts as ended, so Read returns 0 frames.
        m_Ended = !m_Playing;
        return m_Playing;
    }
    bool NextTick()
    {
        xmp_frame_info fi;
        // A nonzero result from xmp_play_frame means the song has finished.
        if (xmp_play_frame(m_Context) != 0)
            return End();
        xmp_get_frame_info(m_Context, &fi);
        // loop_count rises when the song wraps back on itself. That cut, together with the
        // kMaxFrames cap, makes every song finite.
        if (fi.loop_count > 0 || m_Position >= kMaxFrames)
            return End();
        // m_Tick points into the library's own buffer. Read finishes with it before the next
        // NextTick call replaces it.
        m_Tick = static_cast<const int16_t*>(fi.buffer);
        // A stereo 16-bit frame is 4 bytes. The clamp keeps the total under kMaxFrames: a tick of
        // 882 frames with 100 frames left is cut to 100.
        m_TickFrames = size_t(std::min<uint64_t>(uint64_t(fi.buffer_size) / 4, kMaxFrames - m_Position));
        m_TickOffset = 0;
        return true;
    }
    bool End()
    {
        m_Ended = true;
        // Zeroing both counters keeps m_TickOffset == m_TickFrames, so Read and Seek stop and
        // Read's ended test holds.
        m_TickFrames = m_TickOffset = 0;
        return false;
    }

    xmp_context m_Context = nullptr;
    bool m_Loaded = false, m_Playing = false, m_Ended = false;
    const int16_t* m_Tick = nullptr;
    size_t m_TickFrames = 0, m_TickOffset = 0;
    uint64_t m_Position = 0;
};

// The whole decode runs through the same player as the streamed one, so both give identical
// frames.
int DecodeTracker(const uint8_t* data, size_t size, int type, DecodedSound* out)
{
    TrackerPlayer player;
    int result = player.Load(data, size);
    bool ended = false;
    while (result == kOk && !ended)
    {
        const size_t old = out->samples.size();
        // Grows by 4096 stereo frames (8192 floats), then trims back to what Read actually filled.
        out->samples.resize(old + 2 * 4096);
        const size_t n = player.Read(out->samples.data() + old, 4096, &ended);
        out->samples.resize(old + 2 * n);
    }
    // Fewer than 2 floats is not even one stereo frame, so the module is refused.
    if (result == kOk && out->samples.size() < 2)
        result = kErrFormat;
    if (result != kOk)
    {
        out->samples.clear();
        return result;
    }
    // shrink_to_fit releases the slack left over from the last 8192-float growth.
    out->samples.shrink_to_fit();
    out->channels = 2;
    out->frequency = TrackerPlayer::kRate;
    out->type = type;
    return kOk;
}

bool LooksLikeMPEG(const uint8_t* data, size_t size)
{
    // An ID3v2 tag at the start marks MPEG audio.
    if (size >= 3 && std::memcmp(data, "ID3", 3) == 0)
        return true;
    // MPEG frame sync: 0xFF followed by a byte whose top three bits are set, which makes 11 set
    // bits.
    return size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0;
}

int DetectType(const uint8_t* data, size_t size)
{
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
        return kTypeWAV;
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0)
        return kTypeOggVorbis;
    if (LooksLikeMPEG(data, size))
        return kTypeMPEG;
    xmp_test_info info;
    // The same bounds as TrackerPlayer::Load, so a detected module is one Load will also test.
    if (size >= 64 && size <= size_t(1) << 30 && xmp_test_module_from_memory(data, long(size), &info) == 0)
    {
        // The module kind is matched by substrings of libxmp's format description. Anything else
        // the library accepts counts as MOD.
        const std::string t = info.type;
        if (t.find("Impulse") != std::string::npos)
            return kTypeIT;
        if (t.find("Fast Tracker") != std::string::npos || t.find("XM") != std::string::npos)
            return kTypeXM;
        if (t.find("Scream Tracker 3") != std::string::npos)
            return kTypeS3M;
        return kTypeMOD;
    }
    return kTypeUnknown;
}
} // namespace

int DecodeSound(const void* data, size_t size, int type, const CreateSoundInfo* rawInfo, DecodedSound* out)
{
    *out = DecodedSound();
    // Null data is allowed only with size 0; the chosen decoder then refuses the empty input.
    if (!data && size)
        return kErrInvalidParam;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Raw data has no header, so its layout comes entirely from rawInfo. The byte count need not
    // be whole frames, because ConvertPCM rounds down.
    if (type == kTypeRaw)
    {
        if (!rawInfo || !SaneLayout(rawInfo->channels, rawInfo->defaultFrequency))
            return kErrFormat;
        out->channels = rawInfo->channels;
        out->frequency = rawInfo->defaultFrequency;
        out->type = kTypeRaw;
        // An unknown sample format returns kErrFormat here, and the partial output is cleared.
        const int r = ConvertPCM(bytes, size, rawInfo->format, rawInfo->channels, out->samples);
        if (r != kOk)
            out->samples.clear();
        return r;
    }
    if (type == kTypeUnknown)
        type = DetectType(bytes, size);
    switch (type)
    {
    case kTypeWAV: return DecodeWAV(bytes, size, out);
    case kTypeMPEG:
    // The audio-queue type goes through the MPEG decoder.
    case kTypeAudioQueue: return DecodeMPEG(bytes, size, out);
    case kTypeOggVorbis: return DecodeOgg(bytes, size, out);
    case kTypeIT:
    case kTypeMOD:
    case kTypeS3M:
    case kTypeXM: return DecodeTracker(bytes, size, type, out);
    default: return kErrFormat;
    }
}
} // namespace AudioKit

// ---------------------------------------------------------------------------------------------
// Streams: the same decoders a block at a time.

namespace AudioKit
{
namespace
{
// A ByteSource over a caller's memory. The bytes are not copied, so they must outlive the source.
class MemorySource final : public ByteSource
{
public:
    MemorySource(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size) {}
    size_t Read(void* out, size_t size, bool* pending) override
    {
        *pending = false;
        // Returns a short read at the end. pending is always false because all the data is already
        // there.
        const size_t n = std::min(size, m_Size - m_Position);
        std::memcpy(out, m_Data + m_Position, n);
        m_Position += n;
        return n;
    }
    bool Seek(uint64_t position) override
    {
        // Seeking to exactly Size() is allowed and leaves the next Read empty.
        if (position > m_Size)
            return false;
        m_Position = size_t(position);
        return true;
    }
    uint64_t Tell() const override { return m_Position; }
    uint64_t Size() const override { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// A ByteSource over a byte range of an open file. It takes the FILE and closes it when destroyed.
class FileRangeSource final : public ByteSource
{
public:
    FileRangeSource(FILE* file, uint64_t offset, uint64_t length) : m_File(file), m_Offset(offset), m_Length(length) {}
    ~FileRangeSource() override { std::fclose(m_File); }
    size_t Read(void* out, size_t size, bool* pending) override
    {
        *pending = false;
        // Reads are clamped to what is left of the range, so they stop at the range's end even
        // when the file goes on.
        const size_t want = size_t(std::min<uint64_t>(size, m_Length - m_Position));
        const size_t n = want ? std::fread(out, 1, want, m_File) : 0;
        m_Position += n;
        return n;
    }
    bool Seek(uint64_t position) override
    {
        // Positions are relative to the range, and the range offset is added here. fseeko takes an
        // off_t, so offsets past 2 GB reach the file where off_t is 64-bit.
        if (position > m_Length || fseeko(m_File, off_t(m_Offset + position), SEEK_SET) != 0)
            return false;
        m_Position = position;
        return true;
    }
    uint64_t Tell() const override { return m_Position; }
    uint64_t Size() const override { return m_Length; }

private:
    FILE* m_File;
    uint64_t m_Offset, m_Length;
    uint64_t m_Position = 0;
};

// Reads until `size` bytes or the source has no more for now.
size_t ReadFully(ByteSource& source, void* out, size_t size, bool* pending)
{
    // Loops because a source may return less than asked. It stops on a 0-byte read, and `pending`
    // then tells whether more may come later.
    size_t got = 0;
    *pending = false;
    while (got < size)
    {
        const size_t n = source.Read(static_cast<uint8_t*>(out) + got, size - got, pending);
        got += n;
        if (n == 0)
            break;
    }
    return got;
}

// The same widths as ConvertPCM. 0 marks a format it cannot convert, which is how raw streams
// refuse one up front.
size_t SampleWidth(int format)
{
    switch (format)
    {
    case kFormatPCM8: return 1;
    case kFormatPCM16: return 2;
    case kFormatPCM24: return 3;
    case kFormatPCM32:
    case kFormatPCMFloat: return 4;
    default: return 0;
    }
}

// Integer or float PCM (WAV's data chunk, or raw data) converted as it is read.
class PcmStream final : public StreamDecoder
{
public:
    // m_FrameBytes is the sample width times channels: 24-bit stereo gives 6.
    PcmStream(std::unique_ptr<ByteSource> source, int format, int channels, int frequency, uint64_t dataStart, uint64_t dataBytes)
        : m_Source(std::move(source)), m_Format(format), m_FrameBytes(SampleWidth(format) * size_t(channels)),
          m_DataStart(dataStart), m_DataBytes(dataBytes)
    {
        m_Channels = channels;
        m_Frequency = frequency;
        // UINT64_MAX marks a data chunk with no known end. Its length is then reported as 0,
        // unknown.
        m_Length = m_DataBytes != UINT64_MAX ? m_DataBytes / m_FrameBytes : 0;
    }
    size_t Read(float* out, size_t frames, ReadState* state) override
    {
        // Bytes of the data chunk still unread, or unbounded when the size is UINT64_MAX.
        const uint64_t left = m_DataBytes == UINT64_MAX ? UINT64_MAX : m_DataBytes - m_Consumed;
        // Asks only for what completes `frames` after the carried bytes. Example: 10 frames of 4
        // bytes with 2 bytes carried gives 38 bytes wanted.
        const size_t want = size_t(std::min<uint64_t>(uint64_t(frames) * m_FrameBytes - m_Carry.size(), left));
        // The buffer starts with the partial frame left over from the previous read.
        m_Bytes.assign(m_Carry.begin(), m_Carry.end());
        m_Bytes.resize(m_Carry.size() + want);
        bool pending = false;
        const size_t n = ReadFully(*m_Source, m_Bytes.data() + m_Carry.size(), want, &pending);
        m_Consumed += n;
        const size_t total = m_Carry.size() + n;
        // Only whole frames are converted: 39 bytes in 4-byte frames gives 36 converted and 3
        // carried into the next call.
        const size_t whole = total / m_FrameBytes * m_FrameBytes;
        m_Carry.assign(m_Bytes.begin() + ptrdiff_t(whole), m_Bytes.begin() + ptrdiff_t(total));
        // `out` must have room for `frames` times channels floats. The converted count matches the
        // whole frames, so the copy never exceeds it.
        ConvertPCM(m_Bytes.data(), whole, m_Format, m_Channels, m_Floats);
        std::copy(m_Floats.begin(), m_Floats.end(), out);
        // The stream ends when the chunk is used up, or on a short read with no more data coming.
        // A short read while data is pending reports kPending, so the caller can retry later.
        if (m_Consumed >= m_DataBytes || (n < want && !pending))
            *state = kEnd;
        else
            *state = n < want ? kPending : kMore;
        return whole / m_FrameBytes;
    }
    int Seek(uint64_t frame) override
    {
        // Frame n sits n * frame-bytes into the data. Seeking to exactly the end of the data is
        // allowed.
        const uint64_t offset = frame * m_FrameBytes;
        if (offset > m_DataBytes || !m_Source->Seek(m_DataStart + offset))
            return kErrFileCouldNotSeek;
        m_Consumed = offset;
        // Carried bytes belong to the old position and are dropped.
        m_Carry.clear();
        return kOk;
    }

private:
    std::unique_ptr<ByteSource> m_Source;
    int m_Format;
    size_t m_FrameBytes;
    uint64_t m_DataStart, m_DataBytes;
    uint64_t m_Consumed = 0;
    std::vector<uint8_t> m_Carry, m_Bytes;
    std::vector<float> m_Floats;
};

// Walks the RIFF chunks up to the data chunk, reading the format chunk on the way.
int OpenWavStream(std::unique_ptr<ByteSource> source, std::unique_ptr<StreamDecoder>* out)
{
    uint8_t header[12];
    bool pending = false;
    // A short header while the source still waits for data returns kErrNotReady rather than a
    // format error.
    if (ReadFully(*source, header, 12, &pending) < 12)
        return pending ? kErrNotReady : kErrFormat;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return kErrFormat;
    int format = kFormatNone, channels = 0, frequency = 0;
    for (;;)
    {
        uint8_t chunk[8];
        const size_t n = ReadFully(*source, chunk, 8, &pending);
        if (n < 8)
            return pending ? kErrNotReady : kErrFormat;
        const uint32_t chunkSize = ReadU32(chunk + 4);
        // The data chunk ends the walk: the stream starts reading right here.
        if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (format == kFormatNone || !SaneLayout(channels, frequency))
                return kErrFormat;
            // start is the source position of the first sample byte.
            const uint64_t start = source->Tell();
            const uint64_t total = source->Size();
            // A recording that was never finished says 0 or more than it holds: take what is there.
            uint64_t bytes = chunkSize;
            // With a known source size, a size of 0 or one that overruns becomes what is left.
            // With an unknown size, 0 becomes UINT64_MAX and the stream reads until the source
            // ends.
            if (total != UINT64_MAX && (chunkSize == 0 || start + chunkSize > total))
                bytes = total - start;
            else if (chunkSize == 0)
                bytes = UINT64_MAX;
            *out = std::make_unique<PcmStream>(std::move(source), format, channels, frequency, start, bytes);
            return kOk;
        }
        // The body buffer is capped at 64 KiB. A larger format chunk is refused, and other chunks
        // are skipped in pieces of that size.
        std::vector<uint8_t> body(std::min<uint32_t>(chunkSize, 1u << 16));
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || chunkSize > body.size())
                return kErrFileBad;
            if (ReadFully(*source, body.data(), chunkSize, &pending) < chunkSize)
                return pending ? kErrNotReady : kErrFileBad;
            // Body offsets are the chunk offsets of DecodeWAV minus the 8-byte header: tag 0,
            // channels 2, rate 4, bits 14, sub-format 24.
            unsigned tag = ReadU16(&body[0]);
            channels = ReadU16(&body[2]);
            frequency = int(ReadU32(&body[4]));
            const unsigned bits = ReadU16(&body[14]);
            if (tag == 0xFFFE && chunkSize >= 40)
                tag = ReadU16(&body[24]);
            if (tag == 1)
                format = bits == 8 ? kFormatPCM8 : bits == 16 ? kFormatPCM16 : bits == 24 ? kFormatPCM24 : bits == 32 ? kFormatPCM32 : kFormatNone;
            else if (tag == 3 && bits == 32)
                format = kFormatPCMFloat;
            if (format == kFormatNone)
                return kErrFormat;
            // Skips the pad byte that follows an odd-sized chunk.
            if (chunkSize & 1)
                ReadFully(*source, body.data(), 1, &pending);
            continue;
        }
        // Any other chunk is skipped by reading over it (a download cannot seek ahead).
        uint64_t skip = uint64_t(chunkSize) + (chunkSize & 1);
        // A 200000-byte chunk is read over in 65536-byte pieces. A zero-size chunk has a skip of 0
        // and never enters this loop.
        while (skip > 0)
        {
            const size_t step = size_t(std::min<uint64_t>(skip, body.size() ? body.size() : 1));
            body.resize(std::max<size_t>(body.size(), step));
            const size_t got = ReadFully(*source, body.data(), step, &pending);
            if (got < step)
                return pending ? kErrNotReady : kErrFormat;
            skip -= got;
        }
    }
}

// Decodes MPEG from a ByteSource, feeding the library 16 KiB at a time, and owns both the source
// and the library handle.
class MpegStream final : public StreamDecoder
{
public:
    ~MpegStream() override
    {
        if (m_Handle)
            mpg123_delete(m_Handle);
    }
    // Open returns once the first frame fixes the layout. The source is kept for later Read and
    // Seek calls.
    int Open(std::unique_ptr<ByteSource> source)
    {
        m_Source = std::move(source);
        m_Handle = NewMpegHandle();
        if (!m_Handle)
            return kErrMemory;
        if (mpg123_open_feed(m_Handle) != MPG123_OK)
            return kErrFormat;
        // Feed until the first frame tells the layout.
        for (;;)
        {
            long rate = 0;
            int channels = 0, encoding = 0;
            // getformat answers NEED_MORE until enough input has been fed to decode a first frame.
            const int r = mpg123_getformat(m_Handle, &rate, &channels, &encoding);
            if (r == MPG123_OK)
            {
                if (!SaneLayout(channels, int(rate)) || encoding != MPG123_ENC_FLOAT_32)
                    return kErrFormat;
                m_Channels = channels;
                m_Frequency = int(rate);
                return kOk;
            }
            if (r != MPG123_NEED_MORE)
                return kErrFormat;
            bool pending = false;
            const int fed = Feed(&pending);
            // No bytes fed: if the source is waiting, the open can be retried later; otherwise the
            // input ended without any frame.
            if (fed == 0)
                return pending ? kErrNotReady : kErrFormat;
            // Garbage that never yields a frame is not an MPEG stream.
            if (m_Source->Tell() > (uint64_t(1) << 20))
                return kErrFormat;
        }
    }
    // Converts the wanted frames into bytes, because the library writes floats straight into
    // `out`.
    size_t Read(float* out, size_t frames, ReadState* state) override
    {
        const size_t frameBytes = sizeof(float) * size_t(m_Channels);
        const size_t wanted = frames * frameBytes;
        size_t got = 0;
        *state = kMore;
        while (got < wanted)
        {
            size_t done = 0;
            // `out` is addressed in bytes, so the write continues at offset `got`.
            const int r = mpg123_read(m_Handle, reinterpret_cast<unsigned char*>(out) + got, wanted - got, &done);
            got += done;
            if (r == MPG123_OK)
                continue;
            if (r == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_Handle, &rate, &channels, &encoding);
                // A stream that changes its layout half way is not one sound.
                if (rate != m_Frequency || channels != m_Channels)
                {
                    *state = kEnd;
                    break;
                }
                continue;
            }
            // NEED_MORE feeds more input. If nothing comes but the source is waiting, Read returns
            // kPending. If the source is exhausted, the input is marked ended and one more read
            // drains what the decoder still holds; a later NEED_MORE ends the stream.
            if (r == MPG123_NEED_MORE && !m_InputEnded)
            {
                bool pending = false;
                if (Feed(&pending) > 0)
                    continue;
                if (pending)
                {
                    *state = kPending;
                    break;
                }
                m_InputEnded = true;
                continue;
            }
            *state = kEnd;
            break;
        }
        // Converts the byte count back into whole frames.
        return got / frameBytes;
    }
    int Seek(uint64_t frame) override
    {
        // Back to the start, then decoded up to the frame: exactly the samples a whole decode gives.
        if (!m_Source->Seek(0) || mpg123_open_feed(m_Handle) != MPG123_OK)
            return kErrFileCouldNotSeek;
        m_InputEnded = false;
        // Scratch space for 4096 frames. The decoded samples are discarded until the target frame
        // is reached.
        std::vector<float> scratch(4096 * size_t(m_Channels));
        while (frame > 0)
        {
            ReadState state = kMore;
            const size_t n = Read(scratch.data(), size_t(std::min<uint64_t>(frame, 4096)), &state);
            frame -= std::min<uint64_t>(n, frame);
            // Stopping before the target means one of two things: data still pending makes the
            // seek fail for now, and the end of the song means the frame lies beyond it.
            if (frame > 0 && state != kMore)
                return state == kPending ? kErrFileCouldNotSeek : kErrInvalidParam;
        }
        return kOk;
    }

private:
    int Feed(bool* pending)
    {
        uint8_t bytes[16384];
        const size_t n = m_Source->Read(bytes, sizeof bytes, pending);
        if (n > 0)
            mpg123_feed(m_Handle, bytes, n);
        return int(n);
    }

    std::unique_ptr<ByteSource> m_Source;
    mpg123_handle* m_Handle = nullptr;
    bool m_InputEnded = false;
};

// The libvorbisfile read callback over a ByteSource. It returns whole items, and `pending` is not
// passed on, so to the library a short read looks like the end of the data.
size_t SourceOggRead(void* ptr, size_t size, size_t count, void* user)
{
    if (size == 0)
        return 0;
    bool pending = false;
    return ReadFully(*static_cast<ByteSource*>(user), ptr, size * count, &pending) / size;
}

int SourceOggSeek(void* user, ogg_int64_t offset, int whence)
{
    ByteSource& s = *static_cast<ByteSource*>(user);
    // The seek base follows whence, as in MemorySeek, with SEEK_END measured from the source's
    // Size().
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(s.Tell()) : ogg_int64_t(s.Size());
    const ogg_int64_t target = base + offset;
    // Returns -1 for a negative target or a seek the source refuses.
    return target >= 0 && s.Seek(uint64_t(target)) ? 0 : -1;
}

long SourceOggTell(void* user) { return long(static_cast<ByteSource*>(user)->Tell()); }

class OggStream final : public StreamDecoder
{
public:
    ~OggStream() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }
    int Open(std::unique_ptr<ByteSource> source)
    {
        m_Source = std::move(source);
        // Without a seek callback libvorbisfile treats the stream as unseekable and reads straight
        // through. That is the case for sources of unknown size.
        ov_callbacks callbacks{&SourceOggRead, nullptr, nullptr, &SourceOggTell};
        if (m_Source->Size() != UINT64_MAX)
            callbacks.seek_func = &SourceOggSeek;
        if (ov_open_callbacks(m_Source.get(), &m_File, nullptr, 0, callbacks) != 0)
            return kErrFormat;
        m_Open = true;
        vorbis_info* info = ov_info(&m_File, -1);
        if (!info || !SaneLayout(info->channels, int(info->rate)))
            return kErrFormat;
        m_Channels = info->channels;
        m_Frequency = int(info->rate);
        // The total length is only known for a seekable stream; otherwise it stays 0, unknown.
        const ogg_int64_t total = ov_seekable(&m_File) ? ov_pcm_total(&m_File, -1) : 0;
        m_Length = total > 0 ? uint64_t(total) : 0;
        return kOk;
    }
    size_t Read(float* out, size_t frames, ReadState* state) override
    {
        size_t got = 0;
        *state = kMore;
        while (got < frames)
        {
            float** pcm = nullptr;
            int section = 0;
            // Asks for no more than the frames still wanted, at most 4096 per call, so the
            // interleave never writes past `out`.
            const long n = ov_read_float(&m_File, &pcm, int(std::min<size_t>(frames - got, 4096)), &section);
            if (n == OV_HOLE)
                continue;
            // 0 is the end of the stream and a negative value is an error; both end the read with
            // what was gathered.
            if (n <= 0)
            {
                *state = kEnd;
                break;
            }
            vorbis_info* now = ov_info(&m_File, section);
            // A link with a different channel count cannot go into this layout, so the stream ends
            // there.
            if (!now || now->channels != m_Channels)
            {
                *state = kEnd;
                break;
            }
            // Interleaves the planar arrays into `out` after the `got` frames already written.
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < m_Channels; ++c)
                    out[(got + size_t(i)) * size_t(m_Channels) + size_t(c)] = pcm[c][i];
            got += size_t(n);
        }
        return got;
    }
    int Seek(uint64_t frame) override
    {
        // ov_pcm_seek lands on an exact sample. A stream opened without a seek callback refuses.
        if (!ov_seekable(&m_File) || ov_pcm_seek(&m_File, ogg_int64_t(frame)) != 0)
            return kErrFileCouldNotSeek;
        return kOk;
    }

private:
    std::unique_ptr<ByteSource> m_Source;
    OggVorbis_File m_File{};
    bool m_Open = false;
};

// Bytes of a whole source (a module needs every pattern at once; it is small, and stays in that form).
int ReadWholeSource(ByteSource& source, std::vector<uint8_t>* bytes)
{
    uint8_t block[16384];
    for (;;)
    {
        bool pending = false;
        const size_t n = source.Read(block, sizeof block, &pending);
        // A 0-byte read means either the source is waiting (kErrNotReady) or everything has been
        // read (kOk).
        if (n == 0)
            return pending ? kErrNotReady : kOk;
        // The 1 GiB cap matches the upper size TrackerPlayer::Load accepts.
        if (bytes->size() + n > (size_t(1) << 30))
            return kErrMemory;
        bytes->insert(bytes->end(), block, block + n);
    }
}

// A module's song decoded a tick at a time as it plays.
class TrackerStream final : public StreamDecoder
{
public:
    // Loads and starts the player; any Load error is passed back to the caller unchanged.
    int Open(const std::vector<uint8_t>& bytes)
    {
        const int r = m_Player.Load(bytes.data(), bytes.size());
        if (r != kOk)
            return r;
        // The song's length is only known by playing it through: reported as unknown.
        m_Channels = 2;
        m_Frequency = TrackerPlayer::kRate;
        return kOk;
    }
    // Reports kEnd only once the song's last frame has been handed out; otherwise kMore.
    size_t Read(float* out, size_t frames, ReadState* state) override
    {
        bool ended = false;
        const size_t n = m_Player.Read(out, frames, &ended);
        *state = ended ? kEnd : kMore;
        return n;
    }
    // A seek past the song's end fails with kErrInvalidParam. A seek backwards replays the song
    // from the start.
    int Seek(uint64_t frame) override { return m_Player.Seek(frame) ? kOk : kErrInvalidParam; }

private:
    TrackerPlayer m_Player;
};

// Anything the first bytes do not tell is decoded whole, which detects it.
class WholeStream final : public StreamDecoder
{
public:
    // Decodes everything up front, so the length is exact and seeks are instant.
    int Open(const std::vector<uint8_t>& bytes, int type, const CreateSoundInfo* rawInfo)
    {
        const int r = DecodeSound(bytes.data(), bytes.size(), type, rawInfo, &m_Sound);
        if (r != kOk)
            return r;
        m_Channels = m_Sound.channels;
        m_Frequency = m_Sound.frequency;
        // The length in frames is the sample count divided by channels.
        m_Length = m_Sound.samples.size() / size_t(m_Channels);
        return kOk;
    }
    size_t Read(float* out, size_t frames, ReadState* state) override
    {
        // Reads are clamped to the frames that remain; at the end this is 0.
        const size_t n = size_t(std::min<uint64_t>(frames, m_Length - m_Position));
        std::copy_n(m_Sound.samples.data() + m_Position * size_t(m_Channels), n * size_t(m_Channels), out);
        m_Position += n;
        *state = m_Position >= m_Length ? kEnd : kMore;
        return n;
    }
    int Seek(uint64_t frame) override
    {
        // Seeking to exactly the length is allowed; the next Read then returns 0 frames and kEnd.
        if (frame > m_Length)
            return kErrInvalidParam;
        m_Position = frame;
        return kOk;
    }

private:
    DecodedSound m_Sound;
    uint64_t m_Position = 0;
};

// The four module types that TrackerStream plays tick by tick.
bool IsTrackerType(int type)
{
    return type == kTypeIT || type == kTypeMOD || type == kTypeS3M || type == kTypeXM;
}
} // namespace

// Appends after everything already received. Bytes already read stay in the buffer, because
// m_Position indexes into the same vector.
void FedSource::Append(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
}

size_t FedSource::Read(void* out, size_t size, bool* pending)
{
    // Example: 100 bytes buffered, position 0, a request for 300 gives 100 bytes. pending is set
    // unless the feeder has marked the data finished.
    const size_t n = std::min(size, m_Bytes.size() - m_Position);
    std::memcpy(out, m_Bytes.data() + m_Position, n);
    m_Position += n;
    *pending = n < size && !m_Finished;
    return n;
}

// The bytes are not copied; the caller keeps them alive for the source's life.
std::unique_ptr<ByteSource> NewMemorySource(const void* data, size_t size)
{
    return std::make_unique<MemorySource>(data, size);
}

int NewFileRangeSource(const char* path, unsigned offset, unsigned length, std::unique_ptr<ByteSource>* out)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return kErrFileNotFound;
    struct stat info;
    // An offset equal to the file size gives an empty range; an offset beyond it cannot be seeked
    // to.
    if (fstat(fileno(file), &info) != 0 || uint64_t(offset) > uint64_t(info.st_size))
    {
        std::fclose(file);
        return kErrFileCouldNotSeek;
    }
    const uint64_t available = uint64_t(info.st_size) - offset;
    // A requested length past the end of the file is refused with kErrFileEof.
    if (length > available)
    {
        std::fclose(file);
        return kErrFileEof;
    }
    // A length of 0 means everything from the offset to the end of the file. From here the source
    // owns the FILE, so a failure path closes it by destroying the source.
    auto source = std::make_unique<FileRangeSource>(file, offset, length ? length : available);
    // Positions the file at the range's start before the source is handed out.
    if (!source->Seek(0))
        return kErrFileCouldNotSeek;
    *out = std::move(source);
    return kOk;
}

int OpenStreamDecoder(std::unique_ptr<ByteSource> source, int type, const CreateSoundInfo* rawInfo,
                      std::unique_ptr<StreamDecoder>* out)
{
    // `out` is cleared first, so every failure leaves it null.
    out->reset();
    if (type == kTypeRaw)
    {
        // SampleWidth rejects unknown sample formats before a stream is built around them.
        if (!rawInfo || !SaneLayout(rawInfo->channels, rawInfo->defaultFrequency) || SampleWidth(rawInfo->format) == 0)
            return kErrFormat;
        // All bytes are sample data. A source of unknown size (UINT64_MAX) makes the stream read
        // until the source ends.
        const uint64_t size = source->Size();
        *out = std::make_unique<PcmStream>(std::move(source), rawInfo->format, rawInfo->channels, rawInfo->defaultFrequency, 0, size);
        return kOk;
    }
    if (type == kTypeUnknown)
    {
        // The first bytes tell the common encodings; anything else is decoded whole, which detects it.
        uint8_t head[12];
        bool pending = false;
        // Sniffs 12 bytes. A short read while the source waits returns kErrNotReady; a short read
        // of a finished source is judged on what is there.
        const size_t n = ReadFully(*source, head, sizeof head, &pending);
        if (n < sizeof head && pending)
            return kErrNotReady;
        // Rewinds so the chosen decoder sees the header from the start. A source that cannot seek
        // back fails here.
        if (!source->Seek(0))
            return kErrFileCouldNotSeek;
        if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
            type = kTypeWAV;
        else if (n >= 4 && std::memcmp(head, "OggS", 4) == 0)
            type = kTypeOggVorbis;
        else if (LooksLikeMPEG(head, n))
            type = kTypeMPEG;
    }
    switch (type)
    {
    case kTypeWAV: return OpenWavStream(std::move(source), out);
    case kTypeMPEG:
    case kTypeAudioQueue:
    {
        auto mpeg = std::make_unique<MpegStream>();
        const int r = mpeg->Open(std::move(source));
        if (r == kOk)
            *out = std::move(mpeg);
        return r;
    }
    case kTypeOggVorbis:
    {
        auto ogg = std::make_unique<OggStream>();
        const int r = ogg->Open(std::move(source));
        if (r == kOk)
            *out = std::move(ogg);
        return r;
    }
    // Types the first bytes did not reveal are read whole and detected by DetectType.
    case kTypeUnknown:
    case kTypeIT:
    case kTypeMOD:
    case kTypeS3M:
    case kTypeXM:
    {
        std::vector<uint8_t> bytes;
        int r = ReadWholeSource(*source, &bytes);
        if (r != kOk)
            return r;
        if (type == kTypeUnknown)
            type = DetectType(bytes.data(), bytes.size());
        // Modules are streamed tick by tick from the read bytes. Anything else is decoded whole
        // and served from memory, which refuses data no decoder accepts.
        if (IsTrackerType(type))
        {
            auto tracker = std::make_unique<TrackerStream>();
            r = tracker->Open(bytes);
            if (r == kOk)
                *out = std::move(tracker);
            return r;
        }
        auto whole = std::make_unique<WholeStream>();
        r = whole->Open(bytes, type, rawInfo);
        if (r == kOk)
            *out = std::move(whole);
        return r;
    }
    // Raw data was handled above, and any other type value is refused.
    default: return kErrFormat;
    }
}
} // namespace AudioKit
