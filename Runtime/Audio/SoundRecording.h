#pragma once
// The player's sound written to a WAV file in game time: under a fixed clock the output is the kit's
// loopback device, and after every frame exactly that frame's share of samples is mixed and appended.
// Frames made faster or slower than the wall then change nothing in what is heard.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace AudioKit
{
class System;
}

class SoundRecording
{
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    SoundRecording() = default;
    ~SoundRecording();
    SoundRecording(const SoundRecording&) = delete;
    SoundRecording& operator=(const SoundRecording&) = delete;

    // Creates (or truncates) the file and writes a header whose sizes say "not finished" until
    // Finish: a recording cut short by a crash keeps every sample written so far readable.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_File != nullptr; }

    // Mixes `frameSeconds` of sound from `system` (a loopback output; none: silence) and appends it. The fraction of
    // a sample left over is carried to the next frame, so frames of 1/30 s give exactly 1/30 s each.
    // Returns the number of sample frames appended.
    int RecordFrame(AudioKit::System* system, double frameSeconds);

    // Writes the final sizes into the header and closes the file.
    void Finish();

    uint64_t GetFramesWritten() const { return m_FramesWritten; }

private:
    std::FILE* m_File = nullptr;
    double m_Carry = 0.0;   // sample frames owed to the file, not yet whole
    uint64_t m_FramesWritten = 0;
    std::vector<float> m_Mix;     // the output's own layout
    std::vector<float> m_Stereo;  // what the file takes
};

// The player's recording (QUARN_SOUND_RECORDING under a fixed clock): started before the audio
// manager opens its output, fed after every frame, finished at exit.
bool StartPlayerSoundRecording(const std::string& path);
bool IsPlayerSoundRecording();
void RecordPlayerSoundFrame(double frameSeconds);
void FinishPlayerSoundRecording();
