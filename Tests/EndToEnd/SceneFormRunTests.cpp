// The real player on a bundle whose first scene is written in the nested scene form, with its script
// component named by class: the builder finds the class in the built assembly and the player runs it.
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tools/BundleBuilder/BundleDump.h"

using namespace E2E;

TEST(SceneForm, APlayerRunsTheScriptANestedSceneNamesByClass)
{
    const std::string scratch = Scratch("sceneform");
    const std::string data = scratch + "/bundle/Data";
    std::vector<BundleTools::BundleSource> texts;
    std::vector<std::string> errors;
    const std::filesystem::path content(BundleTools::DefaultContentFolder());
    ASSERT_TRUE(BundleTools::CollectSources((content / "ProjectSettings").string(), texts, errors));
    std::ifstream builtin(content / "BuiltinResources.json");
    texts.push_back({"Content/BuiltinResources.json", std::string((std::istreambuf_iterator<char>(builtin)), std::istreambuf_iterator<char>())});
    texts.push_back({"scene.json", R"({"file": "mainData", "scene": [
        {"name": "Table", "children": [{"name": "Probe", "position": [0, 1, 0], "components": [{"script": "E2EProbe"}]}]}]})"});
    BundleTools::BuildOptions options;
    options.outputFolder = data;
    options.managedFolder = QUARN_E2E_MANAGED_DIR;
    options.constantsFile = BundleTools::DefaultConstantsFile();
    const BundleTools::BuildReport report = BundleTools::BuildBundle(texts, options);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    CopyAssemblies(data);

    // The script manager of "mainData" lists the script the builder made for the component.
    BundleTools::Json dumped;
    std::string error;
    ASSERT_TRUE(BundleTools::DumpSerializedFile(data + "/mainData", "", dumped, &error)) << error;
    BundleTools::Json managerScripts, scripts = BundleTools::Json::array();
    for (const BundleTools::Json& object : dumped["objects"])
    {
        if (object["class"] == "MonoManager")
            managerScripts = object["fields"]["m_Scripts"];
        if (object["class"] == "MonoScript")
        {
            EXPECT_EQ(object["fields"]["m_ClassName"], "E2EProbe");
            EXPECT_EQ(object["fields"]["m_AssemblyName"], "Assembly-CSharp-firstpass.dll");
            scripts.push_back({{"pathID", object["pathID"]}});
        }
    }
    EXPECT_EQ(scripts.size(), 1u);
    EXPECT_EQ(managerScripts, scripts);

    // No replay: the script ends the run, and the player says at start how a person would stop it.
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--headless"}, nullptr, {{"QUARN_E2E_ACTION", "quit"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Count(run.out, "E2EProbe Awake"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "E2EProbe quits"), 1u) << run.out;
    EXPECT_NE(run.err.find("player: running headless without a replay file; stop it with Ctrl+C (SIGINT) or SIGTERM\n"),
              std::string::npos)
        << run.err;
}

TEST(SceneForm, PlayerHelpPrintsItsUsage)
{
    const PlayerRun run = RunPlayer(Scratch("playerhelp"), {"--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("usage: player ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--replay FILE"), std::string::npos) << run.out;
}
