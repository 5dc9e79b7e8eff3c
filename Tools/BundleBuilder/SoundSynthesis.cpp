/*
 * Turns a JSON "synth" description into mono float samples, and then into 16-bit WAV bytes.
 * SynthesizeSamples checks the top-level keys and sizes one mix buffer. It then reads each entry
 * of "voices" with ReadVoice, which checks keys and ranges through CheckKeys and ReadNumber, and
 * adds that voice into the buffer with RenderVoice. Each voice keeps its own phase, filter and
 * noise state, so voices meet only in the shared mix. Once all voices are summed, a loop's tail is
 * cross-faded into its head, the buffer is cut to length, and gain and clamping are applied;
 * SynthesizeWav then scales the result to integers.
 */
#include "Tools/BundleBuilder/SoundSynthesis.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Runtime/Audio/ToneGenerator.h"

namespace BundleTools
{
namespace
{
// Upper bound, in seconds, for the sound's length, a voice's start and length, and each envelope
// stage.
constexpr double kMaxSeconds = 600;

// Fails on a non-object, or at the first key outside the allowed set, so a misspelt key is
// reported rather than ignored.
bool CheckKeys(const Json& value, const std::set<std::string>& keys, const std::string& where, std::string* error)
{
    if (!value.is_object())
        return Fail(error, where + " must be an object");
    for (auto it = value.begin(); it != value.end(); ++it)
        if (!keys.count(it.key()))
            return Fail(error, where + ": unknown key \"" + it.key() + "\"");
    return true;
}

// An absent key leaves out at its default. Both bounds are inclusive. The test is a negated range
// check, so a value that compares false against both bounds, such as NaN, is refused too.
bool ReadNumber(const Json& value, const char* key, double low, double high, double& out, const std::string& where,
                std::string* error)
{
    if (!value.contains(key))
        return true;
    if (!value[key].is_number() || !(value[key].get<double>() >= low && value[key].get<double>() <= high))
        return Fail(error, where + ": \"" + key + "\" must be a number from " + std::to_string(low) + " to " +
                               std::to_string(high));
    out = value[key].get<double>();
    return true;
}

struct Envelope
{
    // The defaults give a 5 ms attack straight to full level and a 10 ms release; decay 0 with
    // sustain 1 means there is no decay stage.
    double attack = 0.005, decay = 0, sustain = 1, release = 0.01;

    // Gain at time t of a note lasting `length` seconds; release ends with the note.
    double At(double t, double length) const
    {
        // Example with attack 0.01, decay 0.05, sustain 0.7, release 0.1 and length 0.4: at t =
        // 0.005 the level is 0.5; at t = 0.035 it is 1 - 0.3 * 0.5 = 0.85; at t = 0.35 it is 0.7 *
        // 0.05 / 0.1 = 0.35. A zero attack or decay never divides by zero, because its branch
        // needs t to be below that stage's end.
        const double releaseStart = std::max(0.0, length - release);
        double level = t < attack ? t / attack : t < attack + decay ? 1 - (1 - sustain) * (t - attack) / decay : sustain;
        // Release scales whatever level the earlier stages reached, so a note shorter than attack
        // plus decay still fades to zero at its end.
        if (t > releaseStart && release > 0)
            level *= std::max(0.0, (length - t) / release);
        return level;
    }
};

struct Voice
{
    std::string waveform = "sine";
    // A seconds value not above 0 makes the voice last from its start to the end of the sound;
    // sweepTo 0 means no sweep.
    double frequency = 440, sweepTo = 0, amplitude = 0.5, start = 0, seconds = -1, duty = 0.5;
    Envelope envelope;
    // Empty for no filter, otherwise lowpass or highpass; cutoff is read only together with it.
    std::string filter;
    double cutoff = 0;
};

bool ReadVoice(const Json& value, const std::string& where, Voice& voice, std::string* error)
{
    if (!CheckKeys(value, {"waveform", "frequency", "sweepTo", "amplitude", "start", "seconds", "duty", "envelope", "filter"},
                   where, error))
        return false;
    if (value.contains("waveform"))
    {
        static const std::set<std::string> shapes = {"sine", "square", "saw", "triangle", "noise"};
        if (!value["waveform"].is_string() || !shapes.count(value["waveform"].get<std::string>()))
            return Fail(error, where + ": \"waveform\" must be sine, square, saw, triangle or noise");
        voice.waveform = value["waveform"].get<std::string>();
    }
    if (!ReadNumber(value, "frequency", 1, 20000, voice.frequency, where, error) ||
        !ReadNumber(value, "sweepTo", 1, 20000, voice.sweepTo, where, error) ||
        !ReadNumber(value, "amplitude", 0, 1, voice.amplitude, where, error) ||
        !ReadNumber(value, "start", 0, kMaxSeconds, voice.start, where, error) ||
        !ReadNumber(value, "seconds", 0.0001, kMaxSeconds, voice.seconds, where, error) ||
        !ReadNumber(value, "duty", 0.01, 0.99, voice.duty, where, error))
        return false;
    if (value.contains("envelope"))
    {
        const Json& e = value["envelope"];
        const std::string at = where + ".envelope";
        if (!CheckKeys(e, {"attack", "decay", "sustain", "release"}, at, error) ||
            !ReadNumber(e, "attack", 0, kMaxSeconds, voice.envelope.attack, at, error) ||
            !ReadNumber(e, "decay", 0, kMaxSeconds, voice.envelope.decay, at, error) ||
            !ReadNumber(e, "sustain", 0, 1, voice.envelope.sustain, at, error) ||
            !ReadNumber(e, "release", 0, kMaxSeconds, voice.envelope.release, at, error))
            return false;
    }
    if (value.contains("filter"))
    {
        const Json& f = value["filter"];
        const std::string at = where + ".filter";
        if (!CheckKeys(f, {"type", "cutoff"}, at, error))
            return false;
        // A filter needs both a type and a cutoff; neither has a default.
        if (!f.contains("type") || !f["type"].is_string() ||
            (f["type"].get<std::string>() != "lowpass" && f["type"].get<std::string>() != "highpass"))
            return Fail(error, at + ": \"type\" must be lowpass or highpass");
        if (!f.contains("cutoff"))
            return Fail(error, at + ": \"cutoff\" is required");
        voice.filter = f["type"].get<std::string>();
        if (!ReadNumber(f, "cutoff", 1, 20000, voice.cutoff, at, error))
            return false;
    }
    return true;
}

// Adds the voice into the buffer (from its start, for its length at the given rate).
void RenderVoice(const Voice& voice, double totalSeconds, int rate, uint32_t seed, std::vector<float>& mix)
{
    // A voice without its own seconds runs to the end of totalSeconds, which includes a loop's
    // extra tail.
    const double length = voice.seconds > 0 ? voice.seconds : std::max(0.0, totalSeconds - voice.start);
    // Example at 22050 Hz: start 0.1 gives first sample 2205. count is cut so the voice never
    // writes past the buffer; a start at or beyond its end gives count 0.
    const size_t first = size_t(std::llround(voice.start * rate));
    const size_t count = std::min(mix.size() - std::min(mix.size(), first), size_t(std::llround(length * rate)));
    double phase = 0, filtered = 0;
    // Xorshift state must not be zero, since zero would stay zero; seed 0 is mapped to 1.
    uint32_t state = seed ? seed : 1;
    // One-pole coefficient: cutoff 2000 at 22050 Hz gives 1 - exp(-0.570), about 0.43. Without a
    // filter it stays 0 and is unused.
    const double alpha = voice.filter.empty() ? 0 : 1 - std::exp(-2 * M_PI * voice.cutoff / rate);
    for (size_t i = 0; i < count; ++i)
    {
        // Time is counted from the voice's own start, so its envelope and sweep begin where the
        // voice does.
        const double t = double(i) / rate;
        // Exponential glide: going from 440 to 220 Hz over 0.4 s, at t = 0.2 the pitch is 440 *
        // 0.5^0.5, about 311 Hz.
        const double frequency = voice.sweepTo > 0 ? voice.frequency * std::pow(voice.sweepTo / voice.frequency, t / length)
                                                   : voice.frequency;
        double value;
        // Phase lies in [0, 1). Square is +1 for the first duty fraction of a cycle, saw rises
        // from -1 to 1, and triangle is -1 at 0, 1 at 0.5 and falls back toward -1.
        if (voice.waveform == "sine")
            value = std::sin(2 * M_PI * phase);
        else if (voice.waveform == "square")
            value = phase < voice.duty ? 1 : -1;
        else if (voice.waveform == "saw")
            value = 2 * phase - 1;
        else if (voice.waveform == "triangle")
            value = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
        else
        {
            // Xorshift32 step with shifts 13, 17 and 5; the 32-bit state is then mapped onto -1 to
            // just under 1.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            value = double(state) / 2147483648.0 - 1;
        }
        // Phase advances after the sample, so every voice starts at phase 0. Subtracting the floor
        // keeps it in [0, 1) while the pitch changes.
        phase += frequency / rate;
        phase -= std::floor(phase);
        // lowpass outputs the smoothed signal; highpass outputs the input minus that smoothed
        // signal.
        if (voice.filter == "lowpass")
            value = filtered += alpha * (value - filtered);
        else if (voice.filter == "highpass")
        {
            filtered += alpha * (value - filtered);
            value -= filtered;
        }
        // Added rather than assigned, so overlapping voices sum; clipping happens only after every
        // voice is in.
        mix[first + i] += float(value * voice.amplitude * voice.envelope.At(t, length));
    }
}
} // namespace

bool SynthesizeSamples(const Json& description, std::vector<float>& samples, int& sampleRate, std::string* error)
{
    if (!CheckKeys(description, {"seconds", "sampleRate", "gain", "loop", "seed", "voices"}, "synth", error))
        return false;
    // Defaults used when a key is absent: gain 1, a rate of 22050 Hz and seed 1. The seed is read
    // as a double and truncated to uint32_t where it is used.
    double seconds = 0, gain = 1, rate = 22050, seed = 1;
    if (!description.contains("seconds"))
        return Fail(error, "synth: \"seconds\" is required");
    if (!ReadNumber(description, "seconds", 0.001, kMaxSeconds, seconds, "synth", error) ||
        !ReadNumber(description, "sampleRate", 4000, 96000, rate, "synth", error) ||
        !ReadNumber(description, "gain", 0, 16, gain, "synth", error) ||
        !ReadNumber(description, "seed", 0, 4294967295.0, seed, "synth", error))
        return false;
    bool loop = false;
    if (description.contains("loop"))
    {
        if (!description["loop"].is_boolean())
            return Fail(error, "synth: \"loop\" must be true or false");
        loop = description["loop"].get<bool>();
    }
    if (!description.contains("voices") || !description["voices"].is_array() || description["voices"].empty())
        return Fail(error, "synth: \"voices\" must be a non-empty array");
    // A fractional rate is truncated, so 22050.7 becomes 22050. sampleRate is set before the
    // voices are read and may change even when the call fails; samples changes only on success.
    sampleRate = int(rate);
    // Example: 0.4 s at 22050 Hz gives 8820 frames. A loop then fades min(8820 / 4, 22050 / 50) =
    // 441 frames, so the fade is at most 20 ms and at most a quarter of the sound.
    const size_t frames = size_t(std::llround(seconds * sampleRate));
    // A loop renders a little past its end; that tail is faded into the head.
    const size_t fade = loop ? std::min(frames / 4, size_t(sampleRate / 50)) : 0;
    std::vector<float> mix(frames + fade, 0.0f);
    for (size_t v = 0; v < description["voices"].size(); ++v)
    {
        Voice voice;
        if (!ReadVoice(description["voices"][v], "synth.voices[" + std::to_string(v) + "]", voice, error))
            return false;
        // A looping voice sounds through the seam: it has no release to fall silent in.
        if (loop)
            voice.envelope.release = 0;
        // Each voice is given the lengthened duration, so default-length voices also fill the
        // tail. Voice v gets seed + v * 7919, wrapping in 32 bits, so noise voices differ from one
        // another yet repeat exactly for the same description.
        RenderVoice(voice, seconds + double(fade) / sampleRate, sampleRate, uint32_t(seed) + uint32_t(v) * 7919u, mix);
    }
    // At i = 0 the sample is all tail, namely the sample just after the last kept frame, so the
    // seam continues smoothly; the head's weight rises towards 1 by the end of the fade.
    for (size_t i = 0; i < fade; ++i)
    {
        const float w = float(i) / float(fade);
        mix[i] = mix[i] * w + mix[frames + i] * (1 - w);
    }
    // Drops the rendered tail once it has been blended into the head.
    mix.resize(frames);
    // Gain is applied to the full mix and the result is hard-clipped into -1..1.
    for (float& s : mix)
        s = std::clamp(float(s * gain), -1.0f, 1.0f);
    samples = std::move(mix);
    return true;
}

bool SynthesizeWav(const Json& description, std::vector<uint8_t>& wav, std::string* error)
{
    std::vector<float> samples;
    int rate = 0;
    if (!SynthesizeSamples(description, samples, rate, error))
        return false;
    std::vector<int16_t> pcm(samples.size());
    // Samples are already within -1..1, so scaling by 32767 gives -32767..32767 and the int16_t
    // cast cannot overflow.
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = int16_t(std::lround(samples[i] * 32767));
    // wav is written only when synthesis succeeded.
    wav = MakeWav16(pcm, 1, rate);
    return true;
}
}
