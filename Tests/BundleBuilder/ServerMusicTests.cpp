// The game server's music as the builder writes it into a seed: the content's module sources become
// tracks the tracker plays for the length the list gives, and a refused track leaves the seed alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Kits/Audio/AudioKit.h"
#include "Runtime/Utilities/File.h"
#include "Tests/BundleBuilder/BundleTestSupport.h"
#include "Tools/BundleBuilder/ServerMusic.h"
#include "Tools/BundleBuilder/SharedConstants.h"

namespace
{
// Reads and parses the default shared constants. EXPECT is used rather than ASSERT because gtest's
// ASSERT macros need a void function. A failure is therefore recorded, and whatever was parsed is
// still returned.
std::map<std::string, std::string> Constants()
{
    std::string text;
    std::map<std::string, std::string> constants;
    std::vector<std::string> errors;
    EXPECT_TRUE(ReadTextFile(text, BundleTools::DefaultConstantsFile()));
    EXPECT_TRUE(BundleTools::ParseSharedConstants(text, constants, errors, "constants")) << errors.size();
    return constants;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened yields an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits at every separator and keeps empty pieces. "a|b||c" split by "|" gives a, b, empty and c,
// and text without the separator gives one piece.
std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

std::string Folder(const std::string& name)
{
    // Deletes anything an earlier run left so each test writes into a fresh folder. The folder
    // itself is not created here.
    const std::string folder = (std::filesystem::temp_directory_path() / ("server-music-" + name)).string();
    std::filesystem::remove_all(folder);
    return folder;
}

// Every listed track of the shipped content is a module the tracker plays, audibly, for the whole
// seconds the list gives it (the music manager waits that long before the next pick).
TEST(ServerMusic, TheContentsTracksPlayForTheirListedLength)
{
    std::vector<BundleTools::BundleSource> texts;
    std::vector<std::string> errors;
    // Every text source of the shipped content is parsed and handed to the writer.
    ASSERT_TRUE(BundleTools::CollectSources(BundleTools::DefaultContentFolder(), texts, errors));
    std::vector<std::pair<std::string, Json>> sources;
    for (const BundleTools::BundleSource& text : texts)
        sources.emplace_back(text.name, Json::parse(text.text));
    const std::map<std::string, std::string> constants = Constants();
    const std::string seed = Folder("content");
    std::string error;
    ASSERT_TRUE(BundleTools::WriteServerMusic(sources, constants, seed, &error)) << error;

    const std::vector<std::string> entries =
        Split(ReadAll(seed + "/music/list"), constants.at("ServerMusicEntrySeparator"));
    ASSERT_GE(entries.size(), 3u) << "the music manager plays nothing offline with fewer than three tracks";
    for (const std::string& entry : entries)
    {
        SCOPED_TRACE(entry);
        const std::vector<std::string> fields = Split(entry, constants.at("ServerMusicFieldSeparator"));
        // Each entry has three fields: the track's file name first and its listed whole seconds
        // third.
        ASSERT_EQ(fields.size(), 3u);
        const std::string bytes = ReadAll(seed + "/music/" + fields[0] + constants.at("ServerMusicTrackExtension"));
        AudioKit::DecodedSound sound;
        ASSERT_EQ(AudioKit::DecodeSound(bytes.data(), bytes.size(), AudioKit::kTypeMOD, nullptr, &sound), AudioKit::kOk);
        // Seconds played equal samples divided by channels and by frequency. For example, 88200
        // samples over 2 channels at 44100 Hz is 1.0 s.
        const double played = double(sound.samples.size()) / sound.channels / sound.frequency;
        const int listed = std::stoi(fields[2]);
        // Subtracting 0.05 before rounding up lets a track run up to 0.05 s past a whole second
        // and still list that second. 3.04 s lists 3, while 3.06 s lists 4.
        EXPECT_EQ(listed, int(std::ceil(played - 0.05))) << played;
        float peak = 0;
        for (float s : sound.samples)
            peak = std::max(peak, std::fabs(s));
        // Audible means a sample peak above 0.1 of full scale.
        EXPECT_GT(peak, 0.1f);
    }
}

// A track whose name would be a path, or whose title holds the list's separator, is refused by its
// source object's name, and the seed's music stays as it was.
TEST(ServerMusic, ARefusedTrackLeavesTheSeedsMusicAsItWas)
{
    const std::map<std::string, std::string> constants = Constants();
    // A minimal module: one synthesized 440 Hz instrument, one pattern with a single note row, and
    // an order that plays that pattern once.
    const Json module = {{"title", "A tune"},
                         {"instruments", {{{"name", "tone"}, {"seconds", 0.2}, {"synth", {{"frequency", 440}}}}}},
                         {"patterns", {Json::array({{"C-2 1", nullptr, nullptr, nullptr}})}},
                         {"order", {0}}};
    // Builds a single music.json source whose AudioClip carries the given m_Name and a copy of the
    // module with the given title.
    auto source = [&](const std::string& name, const std::string& title) {
        Json changed = module;
        changed["title"] = title;
        return std::vector<std::pair<std::string, Json>>{
            {"music.json", {{"file", BundleTools::kServerMusicFile},
                            {"objects", {{{"class", "AudioClip"}, {"id", "track"}, {"generator", "audioclip"},
                                          {"params", {{"module", changed}}}, {"fields", {{"m_Name", name}}}}}}}}};
    };
    const std::string seed = Folder("refused");
    std::string error;
    // A good track is written first so that a list and a Tune file exist to compare against after
    // each refusal.
    ASSERT_TRUE(BundleTools::WriteServerMusic(source("Tune", "A tune"), constants, seed, &error)) << error;
    const std::string before = ReadAll(seed + "/music/list");
    ASSERT_FALSE(before.empty());

    const struct
    {
        std::string name, title;
    } refused[] = {{"../Tune", "A tune"}, {"Tune", "A" + constants.at("ServerMusicFieldSeparator") + "tune"}, {"", "A tune"}};
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.name + " / " + r.title);
        EXPECT_FALSE(BundleTools::WriteServerMusic(source(r.name, r.title), constants, seed, &error));
        EXPECT_NE(error.find("music.json: track"), std::string::npos) << error;
        // After every refusal the list must be byte-identical and the earlier Tune file must still
        // exist.
        EXPECT_EQ(ReadAll(seed + "/music/list"), before);
        EXPECT_TRUE(std::filesystem::exists(seed + "/music/Tune" + constants.at("ServerMusicTrackExtension")));
    }
}
}
