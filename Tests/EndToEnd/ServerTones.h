#pragma once
// Music for a game server's seed: three tracks made by the content builder's module writer, each a
// steady tone of its own, so a recording tells which one played.
#include "Tests/EndToEnd/GameBundle.h"
#include "Tools/BundleBuilder/ModuleWriter.h"

namespace E2E
{
struct Track
{
    const char* name;
    double frequency;  // of its one instrument, a sine held for the whole song
};
inline const Track kTracks[] = {{"TuneA", 400}, {"TuneB", 600}, {"TuneC", 900}};

inline std::string ToneModule(double frequency)
{
    // Half a second of a whole number of periods loops without a seam.
    const Json tone = {{"name", "tone"}, {"volume", 64}, {"loop", true}, {"seconds", 0.5},
                       {"synth", {{"waveform", "sine"}, {"frequency", frequency}, {"amplitude", 0.8}}}};
    Json pattern = Json::array();
    for (int row = 0; row < 64; ++row)
        pattern.push_back({row == 0 ? Json("C-2 1") : Json(), row == 0 ? Json("C-2 1") : Json(), nullptr, nullptr});
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(BundleTools::WriteModule({{"instruments", {tone}}, {"patterns", {pattern}}, {"order", {0}}}, bytes,
                                         nullptr, &error))
        << error;
    return std::string(bytes.begin(), bytes.end());
}

// The seed's music: the three tracks, each listed as one second long.
inline void AddTracks(const std::string& seed)
{
    std::filesystem::remove_all(seed + "/music");
    std::string list;
    for (const Track& track : kTracks)
    {
        WriteFile(seed + "/music/" + track.name + std::string(ContentNames::ServerMusicTrackExtension),
                  ToneModule(track.frequency));
        list += std::string(list.empty() ? "" : ContentNames::ServerMusicEntrySeparator) + track.name +
                std::string(ContentNames::ServerMusicFieldSeparator) + "a tone" +
                std::string(ContentNames::ServerMusicFieldSeparator) + "1";
    }
    WriteFile(seed + "/music/list", list);
}

} // namespace E2E
