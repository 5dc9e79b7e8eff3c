#pragma once
// The shipped game as a test bundle: all of Content/ built as ./play builds it, with the player's own
// game assemblies, plus game probes (classes of Assembly-GameProbes.dll, built from GameProbes/*.cs)
// placed in the levels the test names. Probes log lines the tests read; no shipped bundle has them.
#include "Tests/EndToEnd/BundleCache.h"
#include "Tests/EndToEnd/PlayerRun.h"

#include <optional>

namespace E2E
{
inline constexpr int kEveryLevel = -1;
inline constexpr const char* kGameProbeAssembly = "Assembly-GameProbes.dll";

struct GameProbe
{
    int level;              // level index (0 is the first scene), or kEveryLevel
    std::string className;  // a class of the probe assembly
    Json fields = Json::object();  // the probe's serialized fields, e.g. references to prefabs by id
};

// The scene file of a level index: the first scene is in "mainData", level i in "level<i - 1>".
inline std::string LevelFile(int level)
{
    return level == 0 ? std::string("mainData") : "level" + std::to_string(level - 1);
}

inline Json MergedProbeFields(const Json& fields, const std::string& go, const std::string& script)
{
    Json merged = fields;
    merged["m_GameObject"] = {{"id", go}};
    merged["m_Enabled"] = 1;
    merged["m_Script"] = {{"id", script}};
    return merged;
}

// A game object named after the class, with the probe as its script; the ids carry the class name so
// that several probes can share a level's file.
// Ids are global to a build, so each level's copy carries the level in its ids.
inline Json GameProbeObjects(const std::string& className, int level, const Json& fields = Json::object())
{
    const std::string tag = className + std::to_string(level);
    const std::string script = tag + "Script", go = tag + "Object", transform = tag + "Transform",
                      behaviour = tag + "Behaviour";
    return Json::array({
        {{"class", "MonoScript"}, {"id", script},
         {"fields", {{"m_Name", className}, {"m_ClassName", className}, {"m_Namespace", ""},
                     {"m_AssemblyName", kGameProbeAssembly}}}},
        {{"class", "GameObject"}, {"id", go},
         {"fields", {{"m_Component", Json::array({{{"first", 4}, {"second", {{"id", transform}}}},
                                                  {{"first", 114}, {"second", {{"id", behaviour}}}}})},
                     {"m_Name", className}, {"m_IsActive", 1}}}},
        {{"class", "Transform"}, {"id", transform}, {"fields", {{"m_GameObject", {{"id", go}}}}}},
        {{"class", "MonoBehaviour"}, {"id", behaviour},
         {"fields", MergedProbeFields(fields, go, script)}},
    });
}

// The player's assemblies (runtime, engine, game) and, with probes, the probe assembly.
inline void CopyGameAssemblies(const std::string& dataFolder, bool withProbes)
{
    const std::filesystem::path managed = std::filesystem::path(dataFolder) / "Managed";
    std::filesystem::create_directories(managed);
    const auto options = std::filesystem::copy_options::overwrite_existing;
    CopyManagedFiles(QUARN_PLAYER_MANAGED_DIR, managed);
    if (withProbes)
        for (const char* suffix : {"", ".mdb"})
            std::filesystem::copy_file(std::string(QUARN_GAME_PROBE_DIR) + "/" + kGameProbeAssembly + suffix,
                                       managed / (std::string(kGameProbeAssembly) + suffix), options);
    std::string error;
    EXPECT_TRUE(WriteAssemblyDigestList(managed.string(), &error)) << error;
}

// The shipped game's menu level and play level, where probes are put.
inline constexpr int kMenuLevel = 1, kPlayLevel = 2;

// Builds the bundle into root/Data and returns that folder.
inline std::string MakeGameBundle(const std::string& root, const std::vector<GameProbe>& probes = {})
{
    std::vector<BundleTools::BundleSource> texts;
    std::vector<std::string> errors;
    EXPECT_TRUE(BundleTools::CollectSources(BundleTools::DefaultContentFolder(), texts, errors));
    for (const std::string& error : errors)
        ADD_FAILURE() << error;
    std::vector<std::pair<std::string, Json>> sources;
    int levelCount = 0;
    bool probeAssemblyListed = false;
    for (const BundleTools::BundleSource& text : texts)
    {
        Json parsed = Json::parse(text.text);
        if (parsed.contains("objects"))
            for (Json& object : parsed["objects"])
            {
                const std::string klass = object.value("class", "");
                if (klass == "BuildSettings")
                    levelCount = static_cast<int>(object["fields"]["levels"].size());
                // The probes load after the game's assemblies, as a further script assembly.
                if (klass == "MonoManager" && !probes.empty())
                {
                    object["fields"]["m_AssemblyNames"].push_back(kGameProbeAssembly);
                    probeAssemblyListed = true;
                }
            }
        sources.emplace_back(text.name, std::move(parsed));
    }
    EXPECT_GT(levelCount, 0) << "no levels in the build settings";
    EXPECT_TRUE(probes.empty() || probeAssemblyListed) << "no MonoManager among the sources";
    for (const GameProbe& probe : probes)
        for (int level = 0; level < levelCount; ++level)
            if (probe.level == kEveryLevel || probe.level == level)
                sources.emplace_back("(probe " + probe.className + " in level " + std::to_string(level) + ")",
                                     Json{{"file", LevelFile(level)}, {"objects", GameProbeObjects(probe.className, level, probe.fields)}});

    const std::string data = root + "/Data";
    // The same sources, content, assemblies and builder make the same bundle: take a kept one. The
    // base key leaves out the sources, which the probes change; a bundle of the same base is the
    // start of an incremental build, which writes only the files the sources change.
    BundleKey base;
    base.Folder(BundleTools::DefaultContentFolder());
    base.File(BundleTools::DefaultConstantsFile(), "constants");
    base.File(std::string(QUARN_SOURCE_DIR) + "/Managed/QuarnEngine/GUINames.cs", "engine constants");
    base.Folder(QUARN_PLAYER_MANAGED_DIR);
    base.File(std::string(QUARN_GAME_PROBE_DIR) + "/" + kGameProbeAssembly, "probes");
    base.File(std::string(QUARN_GAME_PROBE_DIR) + "/" + kGameProbeAssembly + ".mdb", "probe symbols");
    base.SystemFonts();
    const bool cacheable = BundleCacheEnabled() && base.Usable();
    const std::string baseHash = base.Finish();
    BundleKey key;
    key.Text(baseHash);
    for (const auto& [name, source] : sources)
    {
        key.Text(name);
        key.Text(source.dump());
    }
    const std::string hash = key.Finish();
    if (cacheable && TakeCachedBundle(hash, data))
        return data;
    std::optional<BundleBuildLock> building;
    if (cacheable)
    {
        building.emplace(hash);
        if (TakeCachedBundle(hash, data))
            return data;
    }
    const bool fromBase = cacheable && TakeBaseBundle(baseHash, data);

    // The builder reads script fields through the assemblies the bundle ships.
    CopyGameAssemblies(data, !probes.empty());
    BundleTools::BuildOptions options;
    options.outputFolder = data;
    options.constantsFile = BundleTools::DefaultConstantsFile();
    options.incremental = fromBase;
    const BundleTools::BuildReport report = BundleTools::BuildBundle(sources, options);
    EXPECT_TRUE(report.succeeded) << report.Errors();
    CopyGameAssemblies(data, !probes.empty());
    if (cacheable && report.succeeded && !testing::Test::HasFailure())
        StoreCachedBundle(hash, baseHash, data);
    return data;
}
} // namespace E2E
