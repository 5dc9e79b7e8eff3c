/*
 * Builds whole sound files in memory as byte vectors. ToneMp3 encodes a mono sine with LAME.
 * SquareMod lays out a module header, one pattern and one sample's bytes in the order the format
 * reads them. Wav puts a constant value in one of the kit's sample formats behind a 44-byte RIFF
 * header.
 */
#pragma once
// Sound files made by the tests themselves: MP3 through the MP3 encoder library and a small
// four-channel tracker module written byte by byte.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <lame/lame.h>

#include "Tests/Audio/AudioTestSupport.h"

namespace AudioTest
{
inline std::vector<uint8_t> ToneMp3(float frequency, float seconds, int rate = 44100)
{
    // The frame count is truncated, so 0.5 s at 44100 Hz gives 22050 frames; the peak of 16000
    // leaves headroom below 32767.
    const size_t frames = size_t(seconds * rate);
    std::vector<short> pcm(frames);
    for (size_t i = 0; i < frames; ++i)
        pcm[i] = short(std::lround(16000.0 * std::sin(2.0 * M_PI * frequency * double(i) / rate)));
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    lame_init_params(lame);
    // The output room is LAME's worst-case bound of 1.25 bytes per sample plus 7200, with 16384
    // more for what the flush emits.
    std::vector<uint8_t> mp3(frames * 5 / 4 + 7200 + 16384);
    // A mono encoder takes the same buffer as left and right; the flush then appends after the
    // first n bytes, and the vector is cut to both parts.
    int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), int(frames), mp3.data(), int(mp3.size()));
    int tail = lame_encode_flush(lame, mp3.data() + n, int(mp3.size()) - n);
    lame_close(lame);
    mp3.resize(size_t(n + tail));
    return mp3;
}

// One pattern of 64 rows whose first row plays a square-wave sample at C-3 on channel 1; `ticksPerRow`
// other than 0 sets the song's speed there (1 makes the song about 1.3 s long instead of 7.7 s).
inline std::vector<uint8_t> SquareMod(int ticksPerRow = 0)
{
    // The 20-byte song title, zero padded.
    std::vector<uint8_t> mod(20, 0);
    std::memcpy(mod.data(), "quarn test", 10);
    // The sample length counts 16-bit words and is stored big-endian in bytes 22 and 23: 4000
    // words is the 8000 bytes written at the end.
    const uint16_t sampleWords = 4000;
    for (int s = 0; s < 31; ++s)
    {
        uint8_t header[30] = {};
        if (s == 0)
        {
            std::memcpy(header, "square", 6);
            header[22] = uint8_t(sampleWords >> 8);
            header[23] = uint8_t(sampleWords & 0xFF);
            header[25] = 64;   // volume
            header[29] = 1;    // loop length 1 word: no loop
        }
        mod.insert(mod.end(), header, header + 30);
    }
    // One order is played, then byte 127 and 128 order entries that are all pattern 0.
    mod.push_back(1);     // song length
    mod.push_back(127);
    mod.insert(mod.end(), 128, 0);
    // This tag marks a four-channel module with 31 sample headers.
    mod.insert(mod.end(), {'M', '.', 'K', '.'});
    // 64 rows of 4 channels, each cell 4 bytes.
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    const int sample = 1, period = 428;
    // The cell splits the sample number across bytes 0 and 2: period 428 is 0x1AC, so bytes 0 to 2
    // become 0x01, 0xAC and 0x10.
    pattern[0] = uint8_t((sample & 0xF0) | (period >> 8));
    pattern[1] = uint8_t(period & 0xFF);
    pattern[2] = uint8_t((sample & 0x0F) << 4);
    if (ticksPerRow > 0)
    {
        // Effect F in the low nibble of byte 2, with the tick count in byte 3.
        pattern[2] |= 0x0F;   // set speed
        pattern[3] = uint8_t(ticksPerRow);
    }
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < sampleWords * 2; ++i)
        mod.push_back(uint8_t((i / 16) % 2 ? 100 : -100));
    return mod;
}

inline std::vector<uint8_t> Wav(int format, int channels, int rate, size_t frames, float value)
{
    // format: the kit's PCM8/16/24/32/float numbering.
    const int width = format == AudioKit::kFormatPCM8 ? 1 : format == AudioKit::kFormatPCM16 ? 2 : format == AudioKit::kFormatPCM24 ? 3 : 4;
    std::vector<uint8_t> data;
    for (size_t i = 0; i < frames * size_t(channels); ++i)
    {
        uint32_t bits = 0;
        switch (format)
        {
        // 8-bit WAV data is unsigned with 128 as zero, so 0.5 becomes 64 + 128 = 192.
        case AudioKit::kFormatPCM8: bits = uint32_t(std::lround(value * 127.0f) + 128); break;
        case AudioKit::kFormatPCM16: bits = uint32_t(int32_t(std::lround(value * 32767.0f))); break;
        case AudioKit::kFormatPCM24: bits = uint32_t(int32_t(std::lround(value * 8388607.0f))); break;
        case AudioKit::kFormatPCM32: bits = uint32_t(int32_t(std::llround(double(value) * 2147483647.0))); break;
        default: std::memcpy(&bits, &value, 4); break;
        }
        // Little-endian, keeping the lowest `width` bytes; a negative 24-bit value keeps its sign
        // in the third byte.
        for (int b = 0; b < width; ++b)
            data.push_back(uint8_t(bits >> (8 * b)));
    }
    auto put32 = [](std::vector<uint8_t>& v, uint32_t x) { for (int b = 0; b < 4; ++b) v.push_back(uint8_t(x >> (8 * b))); };
    auto put16 = [](std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
    // The RIFF size covers "WAVE", the 24-byte fmt chunk, the 8-byte data header and the data.
    put32(wav, uint32_t(36 + data.size()));
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(wav, 16);
    // Tag 3 marks IEEE float, 1 integer PCM.
    put16(wav, format == AudioKit::kFormatPCMFloat ? 3 : 1);
    put16(wav, uint32_t(channels));
    put32(wav, uint32_t(rate));
    put32(wav, uint32_t(rate * channels * width));
    put16(wav, uint32_t(channels * width));
    put16(wav, uint32_t(width * 8));
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put32(wav, uint32_t(data.size()));
    wav.insert(wav.end(), data.begin(), data.end());
    return wav;
}
} // namespace AudioTest
