/*
 * Checks a tone description, synthesises its samples and packs them with a 44-byte WAV header.
 * GenerateToneWav rejects out-of-range fields, computes one value per frame, copies it to every
 * channel, and hands the interleaved samples to MakeWav16. MakeWav16 writes each header field and
 * sample little-endian through Put16 and Put32.
 */
#include "Runtime/Audio/ToneGenerator.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace
{
// The low byte goes first, as RIFF fields are little-endian.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
} // namespace

std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& samples, int channels, int sampleRate)
{
    std::vector<uint8_t> out;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size counts the 36 header bytes after this field plus the data: 1 s of mono at
    // 44100 Hz gives 88200 data bytes and 88236 here.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(sampleRate));
    // This is the byte rate; the next field is the block size of one frame across all channels.
    Put32(out, uint32_t(sampleRate * channels * 2));
    Put16(out, uint32_t(channels * 2));
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (int16_t s : samples)
        Put16(out, uint16_t(s));
    return out;
}

bool GenerateToneWav(const ToneDescription& tone, std::vector<uint8_t>& wav, std::string* error)
{
    auto fail = [&](const char* text) {
        if (error)
            *error = text;
        return false;
    };
    if (tone.sampleRate < 8000 || tone.sampleRate > 192000)
        return fail("sample rate must lie between 8000 and 192000");
    if (tone.channels < 1 || tone.channels > 8)
        return fail("channel count must lie between 1 and 8");
    // The comparisons are negated so that NaN fails as well.
    if (!(tone.seconds > 0.0f) || tone.seconds > 600.0f)
        return fail("length must lie between 0 and 600 seconds");
    if (!(tone.amplitude >= 0.0f && tone.amplitude <= 1.0f))
        return fail("amplitude must lie between 0 and 1");
    if (!(tone.frequency > 0.0f) || tone.frequency >= tone.sampleRate / 2.0f)
        return fail("frequency must lie between 0 and half the sample rate");
    const bool sine = tone.waveform == "sine", square = tone.waveform == "square", noise = tone.waveform == "noise",
               silence = tone.waveform == "silence";
    if (!sine && !square && !noise && !silence)
        return fail("waveform must be sine, square, noise or silence");
    // The frame count is rounded: 0.5 s at 44100 Hz gives 22050 frames.
    const size_t frames = size_t(std::llround(double(tone.seconds) * tone.sampleRate));
    const size_t fade = size_t(std::max(0.0, double(tone.fadeSeconds) * tone.sampleRate));
    std::vector<int16_t> samples(frames * size_t(tone.channels));
    uint32_t noiseState = 0x12345678u;
    for (size_t i = 0; i < frames; ++i)
    {
        // The phase is worked out from i instead of being summed, so rounding does not drift over
        // long tones.
        const double phase = 2.0 * M_PI * double(tone.frequency) * double(i) / tone.sampleRate;
        double v = 0.0;
        if (sine)
            v = std::sin(phase);
        else if (square)
            v = std::sin(phase) >= 0.0 ? 1.0 : -1.0;
        else if (noise)
        {
            // A fixed seed makes the noise the same on every run. The top 24 bits over 2^23, minus
            // 1, give [-1, 1).
            noiseState = noiseState * 1664525u + 1013904223u;
            v = double(noiseState >> 8) / double(1u << 23) - 1.0;
        }
        double gain = tone.amplitude;
        if (fade > 0)
            gain *= std::min(1.0, std::min(double(i) / fade, double(frames - 1 - i) / fade));
        const int16_t s = int16_t(std::lround(std::clamp(v * gain, -1.0, 1.0) * 32767.0));
        for (int c = 0; c < tone.channels; ++c)
            samples[i * size_t(tone.channels) + size_t(c)] = s;
    }
    wav = MakeWav16(samples, tone.channels, tone.sampleRate);
    return true;
}
