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
    for (BundleTools::BundleSource& text : texts)
    {
        Json settings = Json::parse(text.text);
        for (Json& object : settings["objects"])
            BundleTools::UseEngineTestSettings(object);
        text.text = settings.dump();
    }
    std::ifstream builtin(content / "BuiltinResources.json");
    texts.push_back({"Content/BuiltinResources.json", std::string((std::istreambuf_iterator<char>(builtin)), std::istreambuf_iterator<char>())});
    texts.push_back({"scene.json", R"({"file": "mainData", "scene": [
        {"name": "Table", "children": [{"name": "Probe", "position": [0, 1, 0], "components": [{"script": "E2EProbe"}]},
          {"name": "Fields", "components": [{"script": "FieldsProbe", "fields": {"enabledFlag": true, "count": 7, "title": "nested",
                                                                                "target": {"path": "Table"}}}]}]}]})"});
    BundleTools::BuildOptions options;
    options.outputFolder = data;
    // The bundle's assemblies (the player's and the test scripts) are what script classes are checked
    // against and script fields read from.
    CopyAssemblies(data);
    options.managedFolder = data + "/Managed";
    options.constantsFile = BundleTools::DefaultConstantsFile();
    const BundleTools::BuildReport report = BundleTools::BuildBundle(texts, options);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    CopyAssemblies(data);

    // The script manager of "mainData" lists the scripts the builder made for the components.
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
            EXPECT_EQ(object["fields"]["m_AssemblyName"], "Assembly-CSharp-firstpass.dll");
            scripts.push_back({{"pathID", object["pathID"]}});
        }
    }
    EXPECT_EQ(scripts.size(), 2u);
    ASSERT_TRUE(managerScripts.is_array());
    std::sort(managerScripts.begin(), managerScripts.end());
    EXPECT_EQ(managerScripts, scripts);

    // No replay: the script ends the run, and the player says at start how a person would stop it.
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--headless"}, nullptr, {{"QUARN_E2E_ACTION", "quit"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Count(run.out, "E2EProbe Awake"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "E2EProbe quits"), 1u) << run.out;
    // Script fields by name, references by path.
    EXPECT_EQ(Count(run.out, "FieldsProbe leaves True 0 7 0 0 nested Idle"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "FieldsProbe references Table null "), 1u) << run.out;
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
