// Rebuilding game content after one changed sound source beside building it all from cold. The
// rebuild runs one generator and takes the rest from the cache (goal: at most 0.1 of the full build).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Tools/BundleBuilder/BundleBuilder.h"

namespace
{
using BundleTools::Json;

// A level's worth of generated assets: sounds, icons, two playfields, part meshes and two tracks.
std::vector<std::pair<std::string, Json>> Content(double firstFrequency)
{
    // Sixty objects in all: 24 sounds, 16 icons, 2 playfields, 16 meshes and 2 tracks. Only the
    // first sound depends on firstFrequency, so two calls with different values differ in exactly
    // that one object.
    Json objects = Json::array();
    // Every sound differs from the others (the first's two frequencies are no other's).
    for (int i = 0; i < 24; ++i)
        objects.push_back({{"class", "AudioClip"}, {"generator", "audioclip"}, {"params", {{"synth", {
            {"seconds", 0.4}, {"voices", Json::array({{{"waveform", i % 2 ? "square" : "noise"}, {"frequency", i == 0 ? firstFrequency : 200.0 + 7 * i},
                                                       {"sweepTo", 100}, {"filter", {{"type", "lowpass"}, {"cutoff", 3000}}}}})}}}}}});
    // Sixteen 128×128 drawings. Icon i differs through its fill's blue, 0.1 × (i % 8), and its
    // circle radius, 30 + i.
    for (int i = 0; i < 16; ++i)
        objects.push_back({{"class", "Texture2D"}, {"generator", "drawing"}, {"params", {{"width", 128}, {"height", 128},
            {"shapes", Json::array({{{"rect", {8, 8, 112, 112}}, {"radius", 12}, {"fill", {0.2, 0.3, 0.1 * (i % 8), 1}}, {"to", {1, 1, 1, 1}}},
                                    {{"circle", {64, 64, 30 + i}}, {"stroke", {0, 0, 0}}, {"lineWidth", 3}}})}}}});
    // Two 512×1024 drawings that differ only in the green of their background.
    for (int i = 0; i < 2; ++i)
        objects.push_back({{"class", "Texture2D"}, {"generator", "drawing"}, {"params", {{"width", 512}, {"height", 1024},
            {"background", {0.1, 0.2 + 0.1 * i, 0.1}},
            {"shapes", Json::array({{{"polygon", Json::array({{20, 1000}, {256, 40}, {492, 1000}})}, {"fill", {0.3, 0.3, 0.6, 0.8}}, {"stroke", {1, 1, 1}}, {"lineWidth", 6}},
                                    {{"circle", {256, 300, 200}}, {"fill", {1, 1, 0.5, 0.5}}, {"to", {0, 0, 0, 0}}}})}}}});
    // Sixteen lathe meshes with 32 segments each. The second profile point's x is 0.5 + 0.01 × i.
    for (int i = 0; i < 16; ++i)
        objects.push_back({{"class", "Mesh"}, {"generator", "lathe"}, {"params", {{"segments", 32},
            {"profile", Json::array({{0, 0}, {0.5 + 0.01 * i, 0}, {0.4, 0.2}, {0.45, 0.6}, {0, 0.7}})}}}});
    Json pattern = Json::array();
    // A 64-row, four-column pattern: column 0 has a note on rows divisible by 4 and column 2 on
    // rows divisible by 8. Every other cell is null.
    for (int row = 0; row < 64; ++row)
        pattern.push_back({row % 4 ? Json() : Json("C-2 1"), nullptr, row % 8 ? Json() : Json("G-2 1"), nullptr});
    // Each track has one looping triangle instrument, 0.5 + i seconds long, and its order plays
    // the one pattern four times.
    for (int i = 0; i < 2; ++i)
        objects.push_back({{"class", "AudioClip"}, {"generator", "audioclip"}, {"params", {{"module", {
            {"instruments", Json::array({{{"seconds", 0.5 + i}, {"loop", true}, {"synth", {{"waveform", "triangle"}, {"frequency", 262}}}}})},
            {"patterns", Json::array({pattern})}, {"order", Json::array({0, 0, 0, 0})}}}}}});
    // A single source file that puts every object into one output file.
    return {{"content.json", {{"file", "sharedassets0.assets"}, {"objects", objects}}}};
}

BundleTools::BuildOptions Options(const std::string& name, bool incremental)
{
    BundleTools::BuildOptions options;
    // The output folder lives under the system temp directory, so repeated runs reuse the same
    // path.
    options.outputFolder = (std::filesystem::temp_directory_path() / name).string();
    options.incremental = incremental;
    return options;
}

// Reports the build's errors and skips on failure. It returns the result so the caller can stop
// iterating.
bool Check(benchmark::State& state, const BundleTools::BuildReport& report)
{
    if (!report.succeeded)
        state.SkipWithError(report.Errors().c_str());
    return report.succeeded;
}

// Every generator runs: a fresh folder, no cache.
void BM_FullContentBuild(benchmark::State& state)
{
    InitializeEngineClasses();
    // The sources are built once, outside the loop, so only BuildBundle is timed.
    const auto sources = Content(300);
    for (auto _ : state)
    {
        // Deleting the folder runs with timing paused. Each timed build then starts with no cache
        // to draw on.
        state.PauseTiming();
        const BundleTools::BuildOptions options = Options("bench-content-full", false);
        std::filesystem::remove_all(options.outputFolder);
        state.ResumeTiming();
        if (!Check(state, BundleTools::BuildBundle(sources, options)))
            break;
    }
}
BENCHMARK(BM_FullContentBuild)->Unit(benchmark::kMillisecond);

// One sound's frequency changes between builds into the same folder.
void BM_RebuildAfterOneSoundChanged(benchmark::State& state)
{
    InitializeEngineClasses();
    const BundleTools::BuildOptions options = Options("bench-content-rebuild", true);
    // Clears the folder, then runs one untimed build that fills the cache before the loop.
    std::filesystem::remove_all(options.outputFolder);
    const auto first = Content(300), second = Content(310);
    if (!Check(state, BundleTools::BuildBundle(first, options)))
        return;
    bool flip = false;
    for (auto _ : state)
    {
        // The loop alternates between the two contents, so each build differs from the previous
        // one only in the first sound's frequency (300 against 310).
        flip = !flip;
        const BundleTools::BuildReport report = BundleTools::BuildBundle(flip ? second : first, options);
        if (!Check(state, report))
            break;
        // A rebuild must run exactly one generator. Any other count is reported along with the
        // reuse and write counts.
        if (report.generatorsRun != 1)
        {
            state.SkipWithError(("the rebuild ran " + std::to_string(report.generatorsRun) + " generators and reused " + std::to_string(report.generatorsReused) + ", wrote " + std::to_string(report.written.size())).c_str());
            break;
        }
    }
    // The folder is removed so the next run starts empty.
    std::filesystem::remove_all(options.outputFolder);
}
BENCHMARK(BM_RebuildAfterOneSoundChanged)->Unit(benchmark::kMillisecond);
} // namespace
