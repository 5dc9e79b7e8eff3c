// Whole-sound decoders: WAV (our own reader), MPEG (libmpg123), Ogg Vorbis (libvorbisfile), tracker
// modules (libxmp) and raw PCM. Every decoder produces interleaved floats and checks the sizes the
// data claims against what it holds, so a corrupt file is refused, never read past its end.
#include "Kits/Audio/AudioKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <mpg123.h>
#include <vorbis/vorbisfile.h>
#include <xmp.h>

namespace AudioKit
{
namespace
{
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

bool SaneLayout(int channels, int frequency)
{
    return channels >= 1 && channels <= kMaxChannelsInData && frequency >= kMinFrequency && frequency <= kMaxFrequency;
}

// Integer and float PCM to floats. `bytes` is a whole number of frames.
int ConvertPCM(const uint8_t* data, size_t bytes, int format, int channels, std::vector<float>& out)
{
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
    const size_t count = bytes / width / size_t(channels) * size_t(channels);
    if (count > kMaxDecodedSamples)
        return kErrMemory;
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = data + i * width;
        switch (format)
        {
        case kFormatPCM8: out[i] = (float(p[0]) - 128.0f) / 128.0f; break;
        case kFormatPCM16: out[i] = float(int16_t(ReadU16(p))) / 32768.0f; break;
        case kFormatPCM24:
        {
            int32_t v = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
            out[i] = float(v) / 8388608.0f;
            break;
        }
        case kFormatPCM32: out[i] = float(double(int32_t(ReadU32(p))) / 2147483648.0); break;
        case kFormatPCMFloat:
        {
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
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return kErrFormat;
    int format = kFormatNone, channels = 0, frequency = 0;
    const uint8_t* pcm = nullptr;
    size_t pcmBytes = 0;
    size_t at = 12;
    while (at + 8 <= size)
    {
        const uint8_t* chunk = data + at;
        const size_t chunkSize = ReadU32(chunk + 4);
        const size_t available = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || chunkSize > available)
                return kErrFileBad;
            unsigned tag = ReadU16(chunk + 8);
            channels = ReadU16(chunk + 10);
            frequency = int(ReadU32(chunk + 12));
            const unsigned bits = ReadU16(chunk + 22);
            if (tag == 0xFFFE && chunkSize >= 40)
                tag = ReadU16(chunk + 8 + 24);   // the sub-format's first two bytes are the tag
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
            pcmBytes = (chunkSize == 0 || chunkSize > available) ? available : chunkSize;
            if (format != kFormatNone)
                break;
        }
        if (chunkSize > available)
            break;
        at += 8 + chunkSize + (chunkSize & 1);
    }
    if (format == kFormatNone || pcm == nullptr)
        return kErrFormat;
    if (!SaneLayout(channels, frequency))
        return kErrFormat;
    out->channels = channels;
    out->frequency = frequency;
    out->type = kTypeWAV;
    return ConvertPCM(pcm, pcmBytes, format, channels, out->samples);
}

int DecodeMPEG(const uint8_t* data, size_t size, DecodedSound* out)
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh)
        return kErrMemory;
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    int result = kErrFormat;
    if (mpg123_open_feed(mh) == MPG123_OK && mpg123_feed(mh, data, size) == MPG123_OK)
    {
        std::vector<unsigned char> buffer(32768);
        long rate = 0;
        int channels = 0, encoding = 0;
        bool haveFormat = false;
        for (;;)
        {
            size_t done = 0;
            const int r = mpg123_read(mh, buffer.data(), buffer.size(), &done);
            if (done && haveFormat)
            {
                const size_t floats = done / sizeof(float);
                if (out->samples.size() + floats > kMaxDecodedSamples)
                {
                    result = kErrMemory;
                    break;
                }
                const size_t old = out->samples.size();
                out->samples.resize(old + floats);
                std::memcpy(out->samples.data() + old, buffer.data(), floats * sizeof(float));
            }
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
                haveFormat = SaneLayout(channels, int(rate)) && encoding == MPG123_ENC_FLOAT_32;
                if (!haveFormat)
                    break;
                continue;
            }
            if (r == MPG123_OK)
                continue;
            if ((r == MPG123_NEED_MORE || r == MPG123_DONE) && haveFormat && !out->samples.empty())
                result = kOk;
            break;
        }
        if (result == kOk)
        {
            out->channels = channels;
            out->frequency = int(rate);
            out->type = kTypeMPEG;
            out->samples.resize(out->samples.size() / size_t(channels) * size_t(channels));
        }
    }
    mpg123_delete(mh);
    if (result != kOk)
        out->samples.clear();
    return result;
}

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
    const size_t items = std::min(count, (f.size - f.position) / size);
    std::memcpy(ptr, f.data + f.position, items * size);
    f.position += items * size;
    return items;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    MemoryFile& f = *static_cast<MemoryFile*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(f.position) : ogg_int64_t(f.size);
    ogg_int64_t target = base + offset;
    if (target < 0 || target > ogg_int64_t(f.size))
        return -1;
    f.position = size_t(target);
    return 0;
}

long MemoryTell(void* source) { return long(static_cast<MemoryFile*>(source)->position); }

int DecodeOgg(const uint8_t* data, size_t size, DecodedSound* out)
{
    MemoryFile file{data, size, 0};
    OggVorbis_File vf;
    ov_callbacks callbacks{&MemoryRead, &MemorySeek, nullptr, &MemoryTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0)
        return kErrFormat;
    int result = kErrFormat;
    vorbis_info* info = ov_info(&vf, -1);
    if (info && SaneLayout(info->channels, int(info->rate)))
    {
        const int channels = info->channels;
        int section = 0;
        result = kOk;
        for (;;)
        {
            float** pcm = nullptr;
            const long frames = ov_read_float(&vf, &pcm, 4096, &section);
            if (frames == OV_HOLE)
                continue;
            if (frames < 0)
            {
                result = kErrFileBad;
                break;
            }
            if (frames == 0)
                break;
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
            for (long i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    out->samples[old + size_t(i) * size_t(channels) + size_t(c)] = pcm[c][i];
        }
        if (result == kOk && out->samples.empty())
            result = kErrFormat;
        out->channels = channels;
        out->frequency = int(info->rate);
        out->type = kTypeOggVorbis;
    }
    ov_clear(&vf);
    if (result != kOk)
        out->samples.clear();
    return result;
}

// Modules play their song once (a module that loops forever is cut at its first loop).
int DecodeTracker(const uint8_t* data, size_t size, int type, DecodedSound* out)
{
    const int kRate = 44100;
    const size_t kMaxFrames = size_t(kRate) * 60 * 20;
    if (size < 64 || size > size_t(1) << 30)
        return kErrFormat;
    xmp_test_info testInfo;
    if (xmp_test_module_from_memory(data, long(size), &testInfo) != 0)
        return kErrFormat;
    xmp_context ctx = xmp_create_context();
    if (!ctx)
        return kErrMemory;
    int result = kErrFormat;
    if (xmp_load_module_from_memory(ctx, data, long(size)) == 0)
    {
        if (xmp_start_player(ctx, kRate, 0) == 0)
        {
            result = kOk;
            xmp_frame_info fi;
            while (xmp_play_frame(ctx) == 0)
            {
                xmp_get_frame_info(ctx, &fi);
                if (fi.loop_count > 0)
                    break;
                const size_t count = size_t(fi.buffer_size) / 2;
                if (out->samples.size() + count > kMaxFrames * 2)
                    break;
                const int16_t* s = static_cast<const int16_t*>(fi.buffer);
                for (size_t i = 0; i < count; ++i)
                    out->samples.push_back(float(s[i]) / 32768.0f);
            }
            xmp_end_player(ctx);
        }
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    if (result == kOk && out->samples.size() < 2)
        result = kErrFormat;
    if (result != kOk)
    {
        out->samples.clear();
        return result;
    }
    out->samples.resize(out->samples.size() & ~size_t(1));
    out->channels = 2;
    out->frequency = kRate;
    out->type = type;
    return kOk;
}

bool LooksLikeMPEG(const uint8_t* data, size_t size)
{
    if (size >= 3 && std::memcmp(data, "ID3", 3) == 0)
        return true;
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
    if (size >= 64 && size <= size_t(1) << 30 && xmp_test_module_from_memory(data, long(size), &info) == 0)
    {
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
    if (!data && size)
        return kErrInvalidParam;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (type == kTypeRaw)
    {
        if (!rawInfo || !SaneLayout(rawInfo->channels, rawInfo->defaultFrequency))
            return kErrFormat;
        out->channels = rawInfo->channels;
        out->frequency = rawInfo->defaultFrequency;
        out->type = kTypeRaw;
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
