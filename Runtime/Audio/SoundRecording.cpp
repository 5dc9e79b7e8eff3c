#include "Runtime/Audio/SoundRecording.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/Audio/AudioKit.h"
#include "Runtime/Audio/AudioManager.h"

namespace
{
// A size of all ones: the writer never finished the file (the data runs to the end of what is there).
constexpr uint32_t kUnfinishedSize = 0xFFFFFFFFu;
constexpr long kRiffSizeAt = 4;
constexpr long kDataSizeAt = 42;

void PutLE(unsigned char* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool WriteSizeAt(std::FILE* file, long offset, uint32_t value)
{
    unsigned char bytes[4];
    PutLE(bytes, value, 4);
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

SoundRecording gPlayerRecording;
} // namespace

SoundRecording::~SoundRecording() { Finish(); }

bool SoundRecording::Open(const std::string& path)
{
    Finish();
    m_File = std::fopen(path.c_str(), "wb");
    if (!m_File)
        return false;
    // RIFF header, an 18-byte format chunk (IEEE float, no extension) and the data chunk's header.
    unsigned char header[46] = {};
    std::memcpy(header, "RIFF", 4);
    PutLE(header + kRiffSizeAt, kUnfinishedSize, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLE(header + 16, 18, 4);
    PutLE(header + 20, 3, 2);
    PutLE(header + 22, kChannels, 2);
    PutLE(header + 24, kSampleRate, 4);
    PutLE(header + 28, kSampleRate * kChannels * 4, 4);
    PutLE(header + 32, kChannels * 4, 2);
    PutLE(header + 34, 32, 2);
    PutLE(header + 36, 0, 2);
    std::memcpy(header + 38, "data", 4);
    PutLE(header + kDataSizeAt, kUnfinishedSize, 4);
    if (std::fwrite(header, 1, sizeof header, m_File) != sizeof header || std::fflush(m_File) != 0)
    {
        std::fclose(m_File);
        m_File = nullptr;
        return false;
    }
    m_Carry = 0.0;
    m_FramesWritten = 0;
    return true;
}

int SoundRecording::RecordFrame(AudioKit::System* system, double frameSeconds)
{
    if (!m_File || !(frameSeconds > 0.0))
        return 0;
    m_Carry += frameSeconds * kSampleRate;
    // The small allowance keeps a share such as 1/30 s x 44100 (1470 less a rounding error) whole.
    const double whole = std::floor(m_Carry + 1e-6);
    m_Carry = std::max(0.0, m_Carry - whole);
    const int frames = static_cast<int>(whole);
    if (frames <= 0)
        return 0;
    const int channels = system ? std::max(1, system->GetOutputChannels()) : 1;
    const size_t mixSize = size_t(frames) * size_t(channels);
    if (m_Mix.size() < mixSize)
        m_Mix.resize(mixSize);
    if (m_Stereo.size() < size_t(frames) * kChannels)
        m_Stereo.resize(size_t(frames) * kChannels);
    // No output, or one that cannot render, still owes the file its time: silence keeps later sounds
    // in place.
    if (!system || system->RenderLoopback(m_Mix.data(), frames) != AudioKit::kOk)
        std::fill(m_Mix.begin(), m_Mix.begin() + std::ptrdiff_t(mixSize), 0.0f);
    const float* in = m_Mix.data();
    float* out = m_Stereo.data();
    // Mono is heard on both sides; wider layouts keep their front pair.
    for (int f = 0; f < frames; ++f, in += channels, out += kChannels)
    {
        out[0] = in[0];
        out[1] = channels > 1 ? in[1] : in[0];
    }
    std::fwrite(m_Stereo.data(), sizeof(float) * kChannels, size_t(frames), m_File);
    // Handed to the system every frame: a player that dies keeps what it recorded.
    std::fflush(m_File);
    m_FramesWritten += uint64_t(frames);
    return frames;
}

void SoundRecording::Finish()
{
    if (!m_File)
        return;
    const uint64_t dataBytes = m_FramesWritten * kChannels * sizeof(float);
    // Past what a WAV size can say, the sizes stay "unfinished" and a reader takes the data to the end.
    if (dataBytes + 38 <= kUnfinishedSize - 1)
    {
        WriteSizeAt(m_File, kDataSizeAt, uint32_t(dataBytes));
        WriteSizeAt(m_File, kRiffSizeAt, uint32_t(dataBytes + 38));
    }
    std::fclose(m_File);
    m_File = nullptr;
}

bool StartPlayerSoundRecording(const std::string& path)
{
    if (!gPlayerRecording.Open(path))
        return false;
    SetAudioOutputOverride(AudioKit::kOutputLoopback, SoundRecording::kSampleRate);
    return true;
}

bool IsPlayerSoundRecording() { return gPlayerRecording.IsOpen(); }

void RecordPlayerSoundFrame(double frameSeconds)
{
    if (!gPlayerRecording.IsOpen())
        return;
    AudioManager* manager = GetAudioManagerPtr();
    AudioKit::System* system = manager ? manager->GetSystem() : nullptr;
    gPlayerRecording.RecordFrame(system && system->IsInitialised() ? system : nullptr, frameSeconds);
}

void FinishPlayerSoundRecording() { gPlayerRecording.Finish(); }
