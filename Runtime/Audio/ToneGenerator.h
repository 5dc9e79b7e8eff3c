#pragma once
// Synthesised sounds written as WAV files: the content builder's sound generator and the fixtures
// of the audio tests.
#include <cstdint>
#include <string>
#include <vector>

struct ToneDescription
{
    std::string waveform = "sine";   // "sine", "square", "noise" or "silence"
    float frequency = 440.0f;        // Hz
    float seconds = 1.0f;
    float amplitude = 0.5f;          // peak, 0 to 1
    int sampleRate = 44100;
    int channels = 1;
    float fadeSeconds = 0.0f;        // linear fade in and out, against clicks
};

// 16-bit PCM WAV bytes; false (and an error text) for a description that makes no sense.
bool GenerateToneWav(const ToneDescription& tone, std::vector<uint8_t>& wav, std::string* error = nullptr);
// The same header over given 16-bit samples (interleaved).
std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& samples, int channels, int sampleRate);
