// The "audioclip" generator: sound files and tones become clip fields; a file of no sound type, or
// one that does not decode, is an error naming the file and the field.
#include <gtest/gtest.h>

#include <filesystem>

#include "Runtime/Audio/ToneGenerator.h"
#include "Tools/BundleBuilder/AudioSources.h"
#include "Tests/Support/ScratchFolder.h"

using BundleTools::Json;

namespace
{
// Fixture that gives every test a scratch content folder holding three sound files made fresh in
// SetUp.
class AudioSourceTest : public ::testing::Test
{
protected:
    // Hit.WAV is a real 0.1 s generated tone with an upper-case extension, which the first test
    // expects to be accepted. broken.wav is 100 bytes of the value 7 with a sound extension.
    // music.ogg holds the same good WAV bytes, so its only fault is its extension.
    void SetUp() override
    {
        std::filesystem::create_directories(m_Content.Path("Sounds"));
        ToneDescription tone;
        tone.seconds = 0.1f;
        std::vector<uint8_t> wav;
        ASSERT_TRUE(GenerateToneWav(tone, wav));
        ASSERT_TRUE(TestSupport::WriteFileBytes(m_Content.Path("Sounds/Hit.WAV"), wav));
        ASSERT_TRUE(TestSupport::WriteFileBytes(m_Content.Path("Sounds/broken.wav"), std::vector<UInt8>(100, 7)));
        ASSERT_TRUE(TestSupport::WriteFileBytes(m_Content.Path("Sounds/music.ogg"), wav));
    }
    // The scratch folder is the content root that the test cases expect sound paths to be resolved
    // against and kept inside.
    bool Make(const Json& params, Json& fields, std::string& error)
    {
        return BundleTools::AudioClipFromSource(m_Content.Folder(), params, fields, &error);
    }

    TestSupport::ScratchFolder m_Content{"audio-sources"};
};

TEST_F(AudioSourceTest, AFileOrAToneBecomesTheClipsTypeAndData)
{
    Json fields;
    std::string error;
    ASSERT_TRUE(Make({{"sound", "Sounds/Hit.WAV"}, {"3D", false}, {"stream", 1}}, fields, error)) << error;
    EXPECT_EQ(fields["m_Type"], 20);
    EXPECT_EQ(fields["m_3D"], false);
    EXPECT_EQ(fields["m_Stream"], 1);
    // The hex text has two digits per byte, so half its length is the stored byte count; it must
    // equal the file's size, so the file goes in whole.
    EXPECT_EQ(fields["m_AudioData"]["hex"].get<std::string>().size() / 2, std::filesystem::file_size(m_Content.Path("Sounds/Hit.WAV")));

    Json tone;
    ASSERT_TRUE(Make({{"tone", {{"frequency", 1000}, {"seconds", 0.5}, {"sampleRate", 22050}}}}, tone, error)) << error;
    EXPECT_EQ(tone["m_Type"], 20);
    // No "3D" key was given for the tone, and the clip comes out with m_3D true.
    EXPECT_EQ(tone["m_3D"], true);
    // Worked out: 0.5 s × 22050 samples per second × 2 bytes per sample = 22050 data bytes, plus
    // the 44-byte WAV header.
    EXPECT_EQ(tone["m_AudioData"]["hex"].get<std::string>().size() / 2, 44u + 22050u);   // 0.5 s of 16-bit mono
}

TEST_F(AudioSourceTest, BadSourcesAreErrorsNamingFileAndField)
{
    struct Case
    {
        Json params;
        const char* message;
    };
    // Each message is compared in full, including the decoder's trailing space. A second source
    // key, an out-of-range frequency, an unknown tone key or a bad "stream" value must fail as
    // surely as a bad file.
    const Case cases[] = {
        {{{"sound", "Sounds/music.ogg"}}, "sound \"Sounds/music.ogg\" (field \"m_Type\"): \"ogg\" is not a sound type"},
        {{{"sound", "Sounds/broken.wav"}}, "sound \"Sounds/broken.wav\" (field \"m_AudioData\") cannot be decoded: Unsupported file or audio format. "},
        {{{"sound", "Sounds/missing.wav"}}, "sound \"Sounds/missing.wav\" cannot be read"},
        {{{"sound", "../outside.wav"}}, "sound \"../outside.wav\" must be a path below Content/"},
        {{{"tone", {{"frequency", 30000}}}}, "tone: frequency must lie between 0 and half the sample rate"},
        {{{"tone", {{"pitch", 3}}}}, "tone: unknown key \"pitch\""},
        {{{"sound", "Sounds/Hit.WAV"}, {"tone", Json::object()}}, "give one of \"sound\" (a file below Content/), \"tone\", \"synth\" or \"module\""},
        {{{"sound", "Sounds/Hit.WAV"}, {"stream", 3}}, "\"stream\" must be 0, 1 or 2"},
    };
    for (const Case& c : cases)
    {
        Json fields;
        std::string error;
        // Printing the params on failure shows which case broke, since the loop has no scoped
        // trace.
        EXPECT_FALSE(Make(c.params, fields, error)) << c.params.dump();
        EXPECT_EQ(error, c.message) << c.params.dump();
    }
}
} // namespace
