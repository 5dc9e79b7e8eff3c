#pragma once
// Reading a recording of the player's sound: float samples, and the level and the amplitude
// of one frequency over a stretch of them, the loudest stretch and its strongest frequency.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Tests/EndToEnd/FileBytes.h"

namespace E2E
{
struct Recording
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;   // interleaved
    size_t Frames() const { return channels ? samples.size() / size_t(channels) : 0; }
    float At(size_t frame, int channel) const { return samples[frame * size_t(channels) + size_t(channel)]; }
};

// The environment that makes a `--fixed-clock` player record its sound into `recording` in game time
// (stereo float samples at 44.1 kHz, exactly 1/30 s of them a frame, however fast frames are made).
inline std::pair<std::string, std::string> SoundRecordingEnv(const std::string& recording)
{
    return {"QUARN_SOUND_RECORDING", recording};
}

// OpenAL Soft's configuration for a run whose output is recorded into `recording` (stereo float
// samples at 44.1 kHz, nothing added to what the mixer made).
inline std::string WaveDriverConfig(const std::string& recording)
{
    return "[general]\ndrivers = wave\nchannels = stereo\nfrequency = 44100\nsample-type = float32\n"
           "dither = false\noutput-limiter = false\nhrtf = false\n[wave]\nfile = " + recording + "\n";
}

inline uint32_t Read32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A recording's file: float samples, plain or extensible format chunk; a data size of zero or past the
// file's end (a recording cut short) reads what is there.
inline bool ReadFloatWav(const std::string& path, Recording& out)
{
    std::string bytes;
    ReadFileBytes(path, bytes);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    bool isFloat = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = Read32(bytes, at + 4);
        const size_t available = bytes.size() - at - 8;
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16 && size <= available)
        {
            uint16_t tag = 0, channels = 0, bits = 0;
            std::memcpy(&tag, bytes.data() + at + 8, 2);
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            out.rate = int(Read32(bytes, at + 12));
            std::memcpy(&bits, bytes.data() + at + 22, 2);
            if (tag == 0xFFFE && size >= 40)
                std::memcpy(&tag, bytes.data() + at + 32, 2);
            out.channels = channels;
            isFloat = tag == 3 && bits == 32;
        }
        else if (bytes.compare(at, 4, "data") == 0)
        {
            const size_t length = std::min<size_t>(size ? size : available, available) / 4 * 4;
            out.samples.resize(length / 4);
            std::memcpy(out.samples.data(), bytes.data() + at + 8, length);
            return isFloat && out.channels > 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

inline double Rms(const Recording& r, size_t begin, size_t end)
{
    double sum = 0.0;
    end = std::min(end, r.Frames());
    for (size_t f = begin; f < end; ++f)
        sum += double(r.At(f, 0)) * r.At(f, 0);
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0.0;
}

// The amplitude of one frequency over [begin, begin + n) on the left channel.
// Taken in blocks of 64 samples: each sample's phase is its block's start plus its place in the
// block, so a sine and a cosine are taken once a block and once for each place rather than for
// every sample, and the even and odd samples are summed apart so that neither sum waits on the
// other. The searches over many pitches and windows took many seconds of a case's time otherwise.
inline double Amplitude(const Recording& r, size_t begin, size_t n, double frequency)
{
    constexpr size_t kBlock = 64;
    const size_t count = begin < r.Frames() ? std::min(n, r.Frames() - begin) : 0;
    const size_t stride = size_t(r.channels);
    const double step = 2.0 * M_PI * frequency / r.rate;
    double placeCos[kBlock], placeSin[kBlock];
    for (size_t j = 0; j < kBlock; ++j)
    {
        placeCos[j] = std::cos(step * double(j));
        placeSin[j] = std::sin(step * double(j));
    }
    double re = 0.0, im = 0.0;
    for (size_t block = 0; block < count; block += kBlock)
    {
        const float* left = r.samples.data() + (begin + block) * stride;
        const size_t length = std::min(kBlock, count - block);
        double evenCos = 0.0, evenSin = 0.0, oddCos = 0.0, oddSin = 0.0;
        size_t j = 0;
        for (; j + 1 < length; j += 2)
        {
            const double even = left[j * stride], odd = left[(j + 1) * stride];
            evenCos += even * placeCos[j];
            evenSin += even * placeSin[j];
            oddCos += odd * placeCos[j + 1];
            oddSin += odd * placeSin[j + 1];
        }
        if (j < length)
        {
            evenCos += double(left[j * stride]) * placeCos[j];
            evenSin += double(left[j * stride]) * placeSin[j];
        }
        const double c = evenCos + oddCos, s = evenSin + oddSin;
        // cos(a + b) = cos a cos b - sin a sin b, sin(a + b) = sin a cos b + cos a sin b
        const double blockCos = std::cos(step * double(block)), blockSin = std::sin(step * double(block));
        re += blockCos * c - blockSin * s;
        im += blockSin * c + blockCos * s;
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(n);
}

// The loudest stretch of `window` seconds between two times (seconds from the recording's start),
// as its level and its first frame.
inline double LoudestLevel(const Recording& r, double from, double to, double window, size_t* at = nullptr)
{
    const size_t n = std::max<size_t>(1, size_t(window * r.rate));
    double loudest = 0.0;
    for (size_t f = size_t(std::max(0.0, from) * r.rate); f + n <= std::min(r.Frames(), size_t(to * r.rate)); f += n / 4 + 1)
    {
        const double level = Rms(r, f, f + n);
        if (level > loudest)
        {
            loudest = level;
            if (at)
                *at = f;
        }
    }
    return loudest;
}

// The strongest frequency in [low, high] Hz, to the hertz, over `n` frames from `begin`.
inline double StrongestFrequency(const Recording& r, size_t begin, size_t n, double low, double high)
{
    double best = low, bestAmplitude = -1.0;
    for (double f = low; f <= high; f += 1.0)
    {
        const double a = Amplitude(r, begin, n, f);
        if (a > bestAmplitude)
            bestAmplitude = a, best = f;
    }
    return best;
}
} // namespace E2E
