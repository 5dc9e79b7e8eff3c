// Building a 10,000-object scene written nested beside building the same scene in the raw form: the
// difference is what lowering, path bookkeeping and the link checks cost (goal: at most 1.5 times).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Tools/BundleBuilder/BundleBuilder.h"
#include "Tools/BundleBuilder/SceneSources.h"

namespace
{
using BundleTools::Json;

// 100 groups of 33 posts, each post a game object with its transform and a box: 10,002 objects.
Json NestedScene()
{
    Json groups = Json::array();
    for (int g = 0; g < 100; ++g)
    {
        Json posts = Json::array();
        for (int p = 0; p < 33; ++p)
            posts.push_back({{"name", "Post" + std::to_string(p)}, {"position", {p, 0, g}},
                             {"components", Json::array({{{"class", "BoxCollider"}, {"fields", {{"m_IsTrigger", p % 2 == 0}}}}})}});
        groups.push_back({{"name", "Group" + std::to_string(g)}, {"children", std::move(posts)}});
    }
    return Json{{"file", "level0"}, {"scene", std::move(groups)}};
}

// The raw form of the same scene: what the nested one lowers to, without its message places.
Json RawScene(const Json& nested)
{
    std::vector<std::pair<std::string, Json>> sources = {{"bench.json", nested}};
    BundleTools::SceneIndex index;
    std::vector<std::string> errors;
    BundleTools::LowerSceneSources(sources, BundleTools::SceneContext(), index, errors);
    Json raw = sources.front().second;
    for (Json& object : raw["objects"])
        object.erase(BundleTools::kSceneOriginKey);
    return raw;
}

void Build(benchmark::State& state, const Json& source)
{
    InitializeEngineClasses();
    const std::string folder = (std::filesystem::temp_directory_path() / "bench-scene-sources").string();
    BundleTools::BuildOptions options;
    options.outputFolder = folder;
    options.incremental = false;
    for (auto _ : state)
    {
        BundleTools::BuildReport report = BundleTools::BuildBundle(std::vector<std::pair<std::string, Json>>{{"bench.json", source}}, options);
        if (!report.succeeded)
        {
            state.SkipWithError(report.Errors().c_str());
            break;
        }
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * 10002);
}

void BM_BuildNestedScene(benchmark::State& state)
{
    static const Json nested = NestedScene();
    Build(state, nested);
}
BENCHMARK(BM_BuildNestedScene)->Unit(benchmark::kMillisecond);

// Lowering alone, the part of the nested build the raw one does not have.
void BM_LowerNestedScene(benchmark::State& state)
{
    InitializeEngineClasses();
    static const Json nested = NestedScene();
    for (auto _ : state)
    {
        std::vector<std::pair<std::string, Json>> sources = {{"bench.json", nested}};
        BundleTools::SceneIndex index;
        std::vector<std::string> errors;
        BundleTools::LowerSceneSources(sources, BundleTools::SceneContext(), index, errors);
        benchmark::DoNotOptimize(sources);
    }
}
BENCHMARK(BM_LowerNestedScene)->Unit(benchmark::kMillisecond);

void BM_BuildRawScene(benchmark::State& state)
{
    static const Json raw = RawScene(NestedScene());
    Build(state, raw);
}
BENCHMARK(BM_BuildRawScene)->Unit(benchmark::kMillisecond);
} // namespace
