#pragma once
// Measuring what the kit really mixed: a loopback kit rendered on demand, and level, frequency and
// onset measurements over the rendered samples.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Kits/Audio/AudioKit.h"
#include "Runtime/Audio/ToneGenerator.h"

namespace AudioTest
{
// Interleaved stereo float frames.
struct Rendered
{
    std::vector<float> samples;
    int channels = 2;
    size_t Frames() const { return samples.size() / size_t(channels); }
    float At(size_t frame, int channel) const { return samples[frame * size_t(channels) + size_t(channel)]; }
};

inline Rendered Render(AudioKit::System& system, int frames)
{
    Rendered r;
    r.channels = system.GetOutputChannels();
    r.samples.resize(size_t(frames) * size_t(r.channels));
    system.RenderLoopback(r.samples.data(), frames);
    return r;
}

inline double Rms(const Rendered& r, int channel, size_t begin = 0, size_t end = SIZE_MAX)
{
    end = std::min(end, r.Frames());
    double sum = 0.0;
    for (size_t f = begin; f < end; ++f)
        sum += double(r.At(f, channel)) * r.At(f, channel);
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0.0;
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

// The strongest frequency between lo and hi Hz (1 Hz steps, Goertzel), on one channel.
inline double DominantFrequency(const Rendered& r, int channel, int rate, double lo, double hi)
{
    double best = lo, bestPower = -1.0;
    for (double f = lo; f <= hi; f += 1.0)
    {
        const double w = 2.0 * M_PI * f / rate, c = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < r.Frames(); ++i)
        {
            const double s0 = r.At(i, channel) + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > bestPower)
        {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// The first frame whose absolute value on the channel exceeds the threshold; SIZE_MAX for none.
inline size_t Onset(const Rendered& r, int channel, float threshold, size_t from = 0)
{
    for (size_t f = from; f < r.Frames(); ++f)
        if (std::fabs(r.At(f, channel)) > threshold)
            return f;
    return SIZE_MAX;
}

inline std::vector<uint8_t> ToneWav(float frequency, float seconds, float amplitude = 0.5f, int rate = 44100, int channels = 1)
{
    ToneDescription tone;
    tone.frequency = frequency;
    tone.seconds = seconds;
    tone.amplitude = amplitude;
    tone.sampleRate = rate;
    tone.channels = channels;
    std::vector<uint8_t> wav;
    GenerateToneWav(tone, wav);
    return wav;
}

// A WAV whose every sample is `value`: levels and onsets read exactly from the mix.
inline std::vector<uint8_t> ConstantWav(float value, float seconds, int rate = 44100)
{
    std::vector<int16_t> samples(size_t(seconds * rate), int16_t(std::lround(value * 32767.0f)));
    return MakeWav16(samples, 1, rate);
}
} // namespace AudioTest
