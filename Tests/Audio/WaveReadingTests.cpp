// The recording reader's amplitude of one frequency, which the end-to-end sound checks search over
// many pitches and windows: a tone's own amplitude at its pitch, nothing of the right channel, and
// the same sum as a sine and a cosine taken for every sample, wherever a window starts and ends.
#include <gtest/gtest.h>
#include <cmath>

#include "Tests/EndToEnd/WaveReading.h"

namespace
{
// Two seconds of stereo at 44.1 kHz: the left channel `amplitude` at `frequency` plus a quieter tone
// at 1000 Hz, the right channel a loud tone at `frequency` of its own that must not count.
E2E::Recording TwoTones(double frequency, double amplitude)
{
    E2E::Recording r;
    r.channels = 2;
    r.rate = 44100;
    for (int i = 0; i < 2 * r.rate; ++i)
    {
        const double t = double(i) / r.rate;
        r.samples.push_back(float(amplitude * std::sin(2 * M_PI * frequency * t + 0.3) + 0.05 * std::sin(2 * M_PI * 1000 * t)));
        r.samples.push_back(float(0.9 * std::sin(2 * M_PI * frequency * t)));
    }
    return r;
}

// The amplitude as defined: a sine and a cosine of the phase at every sample.
double SampleBySample(const E2E::Recording& r, size_t begin, size_t n, double frequency)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < n && begin + i < r.Frames(); ++i)
    {
        const double phase = 2 * M_PI * frequency * double(i) / r.rate;
        re += r.At(begin + i, 0) * std::cos(phase);
        im += r.At(begin + i, 0) * std::sin(phase);
    }
    return 2 * std::sqrt(re * re + im * im) / double(n);
}

TEST(WaveReading, AToneHasItsAmplitudeAtItsPitchAndLittleElsewhere)
{
    const E2E::Recording r = TwoTones(440, 0.3);
    // A tenth of a second holds whole periods of 440, 660 and 1000 Hz.
    const size_t tenth = 4410;
    EXPECT_NEAR(E2E::Amplitude(r, 4410, tenth, 440), 0.3, 1e-4);
    EXPECT_NEAR(E2E::Amplitude(r, 4410, tenth, 1000), 0.05, 1e-4);
    EXPECT_LT(E2E::Amplitude(r, 4410, tenth, 660), 1e-4);
    EXPECT_EQ(E2E::StrongestFrequency(r, 1000, tenth, 250, 800), 440);
}

TEST(WaveReading, AmplitudeIsTheSumOfEverySamplesSineAndCosine)
{
    const E2E::Recording r = TwoTones(331.7, 0.4);
    struct Window
    {
        size_t begin, n;
    };
    // Lengths that are no whole number of blocks, odd and even, one sample, and windows that run
    // past the recording's end (which count only what is there).
    const Window windows[] = {{0, 4410}, {12345, 1764}, {777, 1}, {3, 2}, {1001, 65}, {20000, 8820},
                              {88200 - 100, 1764}, {88200 - 1, 64}, {88200, 10}};
    for (const Window& w : windows)
        for (const double frequency : {60.0, 331.7, 1000.0, 1712.5})
        {
            SCOPED_TRACE(testing::Message() << "from " << w.begin << ", " << w.n << " samples, " << frequency << " Hz");
            EXPECT_NEAR(E2E::Amplitude(r, w.begin, w.n, frequency), SampleBySample(r, w.begin, w.n, frequency), 1e-9);
        }
}
} // namespace
