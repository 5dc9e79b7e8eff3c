// The decoders behind sound creation: one table of good data per format, one of data that must be
// refused with a code rather than read past its end.
#include <gtest/gtest.h>

#include "Tests/Audio/SoundFixtures.h"

using namespace AudioKit;
using namespace AudioTest;

namespace
{
// Each case decodes one in-memory file and checks its channel count, rate and first sample against
// the values it was built with; kTypeUnknown rows check that the format is detected from the bytes
// alone.
TEST(Decoders, EachFormatDecodesToItsLayoutAndContent)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        int type;
        int channels;
        int frequency;
        float firstSample;   // NAN: not compared
    };
    const Case cases[] = {
        {"WAV 8-bit", Wav(kFormatPCM8, 1, 22050, 100, 0.5f), kTypeWAV, 1, 22050, 64.0f / 128.0f},
        {"WAV 16-bit stereo", Wav(kFormatPCM16, 2, 44100, 100, -0.25f), kTypeWAV, 2, 44100, -0.25f},
        {"WAV 24-bit", Wav(kFormatPCM24, 1, 48000, 100, 0.75f), kTypeWAV, 1, 48000, 0.75f},
        {"WAV 32-bit", Wav(kFormatPCM32, 1, 44100, 100, -0.5f), kTypeWAV, 1, 44100, -0.5f},
        {"WAV float", Wav(kFormatPCMFloat, 1, 44100, 100, 0.125f), kTypeWAV, 1, 44100, 0.125f},
        {"WAV detected", Wav(kFormatPCM16, 1, 44100, 100, 0.5f), kTypeUnknown, 1, 44100, 0.5f},
        {"MP3", ToneMp3(440.0f, 0.5f), kTypeMPEG, 1, 44100, NAN},
        {"MP3 detected", ToneMp3(440.0f, 0.5f), kTypeUnknown, 1, 44100, NAN},
        {"MOD", SquareMod(), kTypeMOD, 2, 44100, NAN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DecodedSound decoded;
        // ASSERT returns from the whole test, so a failed decode here also skips every later case.
        ASSERT_EQ(DecodeSound(c.data.data(), c.data.size(), c.type, nullptr, &decoded), kOk);
        EXPECT_EQ(decoded.channels, c.channels);
        EXPECT_EQ(decoded.frequency, c.frequency);
        ASSERT_FALSE(decoded.samples.empty());
        // Samples are interleaved, so their count must be a whole number of frames for the given
        // channel count.
        EXPECT_EQ(decoded.samples.size() % size_t(c.channels), 0u);
        if (!std::isnan(c.firstSample))
            EXPECT_NEAR(decoded.samples[0], c.firstSample, 1.0f / 120.0f);
    }
}

TEST(Decoders, AnMp3KeepsItsToneAndLength)
{
    const std::vector<uint8_t> mp3 = ToneMp3(440.0f, 1.0f);
    DecodedSound decoded;
    ASSERT_EQ(DecodeSound(mp3.data(), mp3.size(), kTypeMPEG, nullptr, &decoded), kOk);
    Rendered r;
    r.channels = 1;
    r.samples = decoded.samples;
    // DominantFrequency steps in whole hertz from 300, so it returns an exact integer and an exact
    // comparison with 440 is sound.
    EXPECT_EQ(DominantFrequency(r, 0, 44100, 300, 600), 440.0);
    // The encoder adds a frame or two of padding, never a second.
    EXPECT_NEAR(double(decoded.samples.size()) / 44100.0, 1.0, 0.1);
}

// Headerless data carries no layout, so channels, rate and sample format must come from the
// CreateSoundInfo.
TEST(Decoders, RawPcmNeedsItsLayoutFromTheCreationInfo)
{
    const int16_t pcm[4] = {16384, -16384, 8192, -8192};
    CreateSoundInfo info;
    info.channels = 2;
    info.defaultFrequency = 32000;
    info.format = kFormatPCM16;
    DecodedSound decoded;
    ASSERT_EQ(DecodeSound(pcm, sizeof pcm, kTypeRaw, &info, &decoded), kOk);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.frequency, 32000);
    // The expected values show a divisor of 32768: 16384 becomes 0.5 and 8192 becomes 0.25. All of
    // them are powers of two, so the floats compare exactly.
    EXPECT_EQ(decoded.samples, (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}));

    // With zero channels, or with no info at all, raw data has no layout and must be refused with
    // kErrFormat.
    info.channels = 0;
    EXPECT_EQ(DecodeSound(pcm, sizeof pcm, kTypeRaw, &info, &decoded), kErrFormat);
    EXPECT_EQ(DecodeSound(pcm, sizeof pcm, kTypeRaw, nullptr, &decoded), kErrFormat);
}

TEST(Decoders, BrokenOrAbsurdDataIsRefusedWithACode)
{
    // Each copy of a valid 16-bit WAV gets one field of the standard canonical header overwritten:
    // 16–19 is the fmt chunk length, 22–23 the channel count, 24–27 the rate and 34 the bits per
    // sample.
    std::vector<uint8_t> absurdChannels = Wav(kFormatPCM16, 1, 44100, 10, 0.5f);
    absurdChannels[22] = 0xE8;   // 1000 channels
    absurdChannels[23] = 0x03;
    std::vector<uint8_t> absurdRate = Wav(kFormatPCM16, 1, 44100, 10, 0.5f);
    absurdRate[24] = 5;          // 5 Hz
    absurdRate[25] = absurdRate[26] = absurdRate[27] = 0;
    std::vector<uint8_t> oddBits = Wav(kFormatPCM16, 1, 44100, 10, 0.5f);
    oddBits[34] = 12;
    std::vector<uint8_t> hugeFmt = Wav(kFormatPCM16, 1, 44100, 10, 0.5f);
    hugeFmt[16] = hugeFmt[17] = hugeFmt[18] = 0xFF;
    std::vector<uint8_t> truncatedHeader = Wav(kFormatPCM16, 1, 44100, 10, 0.5f);
    // Cutting to 30 bytes ends the file inside the fmt fields, so a decoder that read the full
    // header would run past the buffer.
    truncatedHeader.resize(30);
    const std::vector<uint8_t> garbage(4096, 0x5A);
    std::vector<uint8_t> cutMod = SquareMod();
    cutMod.resize(600);
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* data;
        int type;
    };
    const Case cases[] = {
        {"absurd channel count", &absurdChannels, kTypeWAV},
        {"absurd rate", &absurdRate, kTypeWAV},
        {"12-bit samples", &oddBits, kTypeWAV},
        {"format chunk longer than the file", &hugeFmt, kTypeWAV},
        {"truncated header", &truncatedHeader, kTypeWAV},
        {"garbage as WAV", &garbage, kTypeWAV},
        {"garbage as MPEG", &garbage, kTypeMPEG},
        {"garbage as Ogg", &garbage, kTypeOggVorbis},
        {"garbage as MOD", &garbage, kTypeMOD},
        {"garbage as XM", &garbage, kTypeXM},
        {"garbage of no known type", &garbage, kTypeUnknown},
        {"unsupported type", &garbage, 7},
    };
    for (const Case& c : cases)
    {
        DecodedSound decoded;
        const int result = DecodeSound(c.data->data(), c.data->size(), c.type, nullptr, &decoded);
        // Any failure code is accepted here, but the output must stay empty: no partial samples
        // may be left behind on refusal.
        EXPECT_NE(result, kOk) << c.name;
        EXPECT_TRUE(decoded.samples.empty()) << c.name;
    }
    DecodedSound decoded;
    // The exact code is pinned only for an unsupported type number.
    EXPECT_EQ(DecodeSound(garbage.data(), garbage.size(), 7, nullptr, &decoded), kErrFormat);
    // The trailing space is part of the expected text and is compared exactly.
    EXPECT_EQ(std::string(ResultText(kErrFormat)), "Unsupported file or audio format. ");
    EXPECT_EQ(std::string(ResultText(12345)), "Unknown error.");
}
} // namespace
