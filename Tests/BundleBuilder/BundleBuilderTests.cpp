/*
 * Builds bundles through the BundleTest fixture's Build helper or BundleTools::BuildBundle, then
 * checks the output two ways: by loading it with the player's own loader, or by dumping it back to
 * JSON with DumpFile and FindObject. Dumping and building again must reproduce every file byte for
 * byte. Each mistake in a source must be refused with one message naming the source file, the
 * object index and the field path, and must leave earlier output untouched. Incremental builds
 * must rewrite only what changed. Tests that build several times in one body call DeleteAllObjects
 * between builds, so objects from one build are not left over for the next.
 */
#include "BundleTestSupport.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/BundleBuilder/BundleDump.h"

namespace
{
// Reads every source text in the shipped content folder and parses each into JSON, keeping its
// source name beside it so build errors can name the file.
std::vector<std::pair<std::string, Json>> ContentSources()
{
    std::vector<BundleTools::BundleSource> texts;
    std::vector<std::string> errors;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(BundleTools::CollectSources(BundleTools::DefaultContentFolder(), texts, errors)) << errors.size();
    std::vector<std::pair<std::string, Json>> sources;
    for (const BundleTools::BundleSource& text : texts)
        sources.emplace_back(text.name, Json::parse(text.text));
    return sources;
}

// Wraps an object list into one source document that writes its objects into the named output
// file.
Json Source(const std::string& file, Json objects)
{
    return Json{{"file", file}, {"objects", std::move(objects)}};
}

Object* Load(const std::string& file, SInt32 pathID)
{
    return PPtr<Object>::FromInstanceID(GetPersistentManager().InstanceIDFromPathAndPathID(file, pathID)).Dereference();
}

// Dumps one built file to JSON; a failure is recorded with the dumper's message but still returns
// whatever was filled in.
Json DumpFile(const std::string& path)
{
    Json out;
    std::string error;
    EXPECT_TRUE(BundleTools::DumpSerializedFile(path, "", out, &error)) << error;
    return out;
}

// Looks an object up by path ID in a dump's object list and returns a copy of it.
Json FindObject(const Json& dump, SInt32 pathID)
{
    for (const Json& object : dump["objects"])
        if (object["pathID"] == pathID)
            return object;
    // On a miss the failure is recorded and a null Json comes back, so the caller's field checks
    // fail as well.
    ADD_FAILURE() << "no path ID " << pathID;
    return Json();
}
}

// The game's own content: the player's loader takes the managers and the first scene without a
// single error line.
TEST_F(BundleTest, ContentBundleLoadsWithoutErrorLines)
{
    // Builds the real content folder; an empty path means that build failed.
    const std::string data = ContentBuild();
    ASSERT_FALSE(data.empty());
    for (const char* file : {"mainData", "sharedassets0.assets", "quarn default resources"})
        EXPECT_TRUE(std::filesystem::exists(data + "/" + file)) << file;

    TestSupport::LogCapture errors;
    // An empty string means the managers loaded; any other text is the loader's complaint.
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    ASSERT_NE(GetBuildSettingsPtr(), nullptr);
    EXPECT_EQ(GetBuildSettings().GetLevelName(0), "Startup");
    EXPECT_EQ(GetBuildSettings().GetLevelFileName(0), "mainData");
    EXPECT_EQ(TagManager::TagNameFromIndex(20000), "Ball") << "the tag comes from the shared constants";
    EXPECT_EQ(TagManager::NameToLayer("Board"), 8);

    // The first scene, the start-up screen, follows the 17 manager path IDs. Its objects are read
    // from the dump: loading them here would read its script behaviours without a script runtime.
    const Json first = DumpFile(data + "/mainData");
    // Path ID 18 is the first object after the managers, expected to be the scene's root
    // GameObject; 19 is expected to be its component, pointing back at 18.
    EXPECT_EQ(FindObject(first, 18)["class"], "GameObject");
    EXPECT_EQ(FindObject(first, 18)["fields"]["m_Name"], "Startup");
    EXPECT_EQ(FindObject(first, 19)["fields"]["m_GameObject"], (Json{{"pathID", 18}}));

    // Path ID 1 of the shared assets is the level's PreloadData, and for this content its asset
    // list is expected to be empty.
    PreloadData* preload = dynamic_cast<PreloadData*>(Load("sharedassets0.assets", 1));
    ASSERT_NE(preload, nullptr);
    EXPECT_TRUE(preload->GetAssets().empty());

    // Compared against an empty list so that, on failure, every captured error line is printed.
    EXPECT_EQ(errors.ErrorMessages(), std::vector<std::string>());
}

// Every file dumped and built again gives the same bytes; the dump of the rebuild is the same text.
TEST_F(BundleTest, DumpThenBuildGivesIdenticalFiles)
{
    // Starts from all the real content and adds objects whose text forms are easy to get wrong: a
    // null reference, non-ASCII text with a newline and quotes, NaN, negative infinity, a
    // subnormal, the largest float, negative zero and a hex name.
    std::vector<std::pair<std::string, Json>> sources = ContentSources();
    // Values whose text form is easy to get wrong.
    sources.emplace_back("extra.json", Source("sharedassets0.assets", Json::array({
        Json{{"class", "PreloadData"}, {"pathID", 1}, {"fields", {{"m_Assets", Json::array({Json{{"file", "mainData"}, {"pathID", 18}}, nullptr})}}}},
        Json{{"class", "GameObject"}, {"id", "odd"}, {"fields", {{"m_Name", "\xC3\xA9t\xC3\xA9\n\"q\""},
            {"m_Component", Json::array({Json{{"first", 4}, {"second", {{"id", "oddT"}}}}, Json{{"first", 65}, {"second", {{"id", "oddBox"}}}}})}}}},
        Json{{"class", "Transform"}, {"id", "oddT"}, {"fields", {{"m_GameObject", {{"id", "odd"}}}}}},
        Json{{"class", "BoxCollider"}, {"id", "oddBox"}, {"fields", {{"m_GameObject", {{"id", "odd"}}},
            {"m_Center", {{"x", 0.1}, {"y", "NaN"}, {"z", "-Infinity"}}}, {"m_Size", {{"x", 1e-40}, {"y", 3.4028234663852886e38}, {"z", -0.0}}}}}},
        Json{{"class", "TextAsset"}, {"fields", {{"m_Name", {{"hex", "ff00fe"}}}}}}})));
    // The first build writes into "Data"; the dump is built again into "Rebuilt" directly through
    // BuildBundle, from the dumped text rather than from parsed JSON.
    BundleTools::BuildReport first = Build(sources, "Data");
    ASSERT_TRUE(first.succeeded) << first.Errors();

    std::vector<std::string> errors;
    ASSERT_TRUE(BundleTools::DumpFolder(Scratch("Data"), Scratch("Dump"), errors)) << errors.size();
    std::vector<BundleTools::BundleSource> dumped;
    ASSERT_TRUE(BundleTools::CollectSources(Scratch("Dump"), dumped, errors));
    // One dumped source per written file: the dump must cover every output.
    ASSERT_EQ(dumped.size(), first.written.size());
    BundleTools::BuildOptions options;
    options.outputFolder = Scratch("Rebuilt");
    BundleTools::BuildReport second = BundleTools::BuildBundle(dumped, options);
    ASSERT_TRUE(second.succeeded) << second.Errors();

    std::map<std::string, std::vector<unsigned char>> a = ReadFolder(Scratch("Data"));
    std::map<std::string, std::vector<unsigned char>> b = ReadFolder(Scratch("Rebuilt"));
    for (const auto& [name, bytes] : a)
    {
        // Files whose names begin with a dot are skipped, such as the .bundlebuilder-state.json
        // build record used further down; they are not bundle files.
        if (name[0] == '.')
            continue;
        ASSERT_TRUE(b.count(name)) << name;
        EXPECT_TRUE(bytes == b[name]) << name << " differs after dump and rebuild";
    }

    // Besides the bytes, the dump of the rebuilt file must equal the dump of the first build.
    const Json shared = DumpFile(Scratch("Data/sharedassets0.assets"));
    EXPECT_EQ(shared, DumpFile(Scratch("Rebuilt/sharedassets0.assets")));
    // The test expects the extra objects without a path ID to take 2 through 5 in their listed
    // order, so the BoxCollider is at 4 and the TextAsset at 5. The non-finite values must come
    // back as the same strings.
    EXPECT_EQ(FindObject(shared, 4)["fields"]["m_Center"].dump(), R"({"x":0.1,"y":"NaN","z":"-Infinity"})");
    // The cross-file reference keeps its target file name and path ID through dump and rebuild.
    EXPECT_EQ(FindObject(shared, 1)["fields"]["m_Assets"][0], (Json{{"file", "mainData"}, {"pathID", 18}}));
    EXPECT_EQ(FindObject(shared, 5)["fields"]["m_Name"], (Json{{"hex", "ff00fe"}}));
}

// Fields a source leaves out keep the class's defaults, also inside a compound value.
TEST_F(BundleTest, LeftOutFieldsKeepDefaults)
{
    // Only y of the position is given; x, z, the scale and the rotation must come from the class
    // defaults.
    BundleTools::BuildReport report = Build({{"a.json", Source("level0", Json::array({
        Json{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"y", 2.5}}}}}}}))}});
    ASSERT_TRUE(report.succeeded) << report.Errors();
    const Json fields = FindObject(DumpFile(Scratch("Data/level0")), 1)["fields"];
    // The dump is compared as text, so the order of x, y, z and the float formatting also count.
    EXPECT_EQ(fields["m_LocalPosition"].dump(), R"({"x":0.0,"y":2.5,"z":0.0})");
    EXPECT_EQ(fields["m_LocalScale"].dump(), R"({"x":1.0,"y":1.0,"z":1.0})");
    EXPECT_EQ(fields["m_LocalRotation"]["w"], 1.0);
}

// A level that leaves out its scene database, render settings or lightmap settings gets them with
// default values; one it names is kept as written, and files that are not levels get none.
TEST_F(BundleTest, LevelsGetDefaultSceneAndSettingsManagers)
{
    // Three cases at once: level0 names its own RenderSettings, level1 names none of the managers,
    // and sharedassets0.assets is not a level.
    BundleTools::BuildReport report = Build({
        {"a.json", Source("level0", Json::array({Json{{"class", "RenderSettings"}, {"fields", {{"m_FogDensity", 0.5}}}}}))},
        {"b.json", Source("level1", Json::array({Json{{"class", "Transform"}}}))},
        {"c.json", Source("sharedassets0.assets", Json::array({Json{{"class", "Transform"}}}))}});
    ASSERT_TRUE(report.succeeded) << report.Errors();
    auto classes = [&](const std::string& file) {
        std::multiset<std::string> names;
        const Json dump = DumpFile(Scratch("Data/" + file));
        for (const Json& object : dump["objects"])
            names.insert(object["class"].get<std::string>());
        return names;
    };
    // level0 has exactly one RenderSettings, the one written with fog density 0.5, so the source's
    // object was kept rather than joined by a default one.
    EXPECT_EQ(classes("level0"), (std::multiset<std::string>{"HaloManager", "LightmapSettings", "RenderSettings", "Scene"}));
    EXPECT_EQ(FindObject(DumpFile(Scratch("Data/level0")), 1)["fields"]["m_FogDensity"], 0.5);
    // HaloManager is added as well, though the comment above names only three.
    EXPECT_EQ(classes("level1"),
              (std::multiset<std::string>{"HaloManager", "LightmapSettings", "RenderSettings", "Scene", "Transform"}));
    // A file that is not a level keeps only what its source lists.
    EXPECT_EQ(classes("sharedassets0.assets"), (std::multiset<std::string>{"Transform"}));
}

// One bad source: a label for the trace, the objects placed into level0 from "s.json", and the
// first error line the build must give.
struct SourceErrorCase
{
    const char* name;
    Json objects;
    const char* expected;
};

// Each mistake in a source is refused with the source, the object and the field path, and nothing
// of an earlier good build is touched.
TEST_F(BundleTest, SourceErrorsNameFileAndFieldPath)
{
    // An object with a fixed path ID, reused by the duplicate-ID and wrong-class cases to take
    // path ID 1 before the faulty object.
    const Json transform = {{"class", "Transform"}, {"pathID", 1}};
    const SourceErrorCase cases[] = {
        {"unknown class", Json::array({{{"class", "Transfrom"}}}), "s.json: objects[0]: unknown class \"Transfrom\""},
        {"abstract class", Json::array({{{"class", "GlobalGameManager"}}}), "s.json: objects[0]: class \"GlobalGameManager\" is abstract"},
        {"unknown field", Json::array({{{"class", "Transform"}, {"fields", {{"m_LocalPositon", {{"x", 1}}}}}}}),
         "s.json: objects[0] (Transform).m_LocalPositon: unknown field"},
        {"unknown nested field", Json::array({{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"w", 1}}}}}}}),
         "s.json: objects[0] (Transform).m_LocalPosition.w: unknown field"},
        {"wrong type", Json::array({{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", "one"}}}}}}}),
         "s.json: objects[0] (Transform).m_LocalPosition.x: expected a number, found a string"},
        {"wrong type in array", Json::array({{{"class", "GameObject"}, {"fields", {{"m_Component", Json::array({{{"first", 1.5}, {"second", nullptr}}})}}}}}),
         "s.json: objects[0] (GameObject).m_Component[0].first: expected an integer, found a number"},
        {"integer out of range", Json::array({{{"class", "GameObject"}, {"fields", {{"m_Layer", 4294967296LL}}}}}),
         "s.json: objects[0] (GameObject).m_Layer: integer 4294967296 out of range for unsigned int"},
        {"float out of range", Json::array({{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"y", -1e39}}}}}}}),
         "s.json: objects[0] (Transform).m_LocalPosition.y: number -1e+39 out of range for float"},
        {"missing reference target", Json::array({{{"class", "Transform"}, {"fields", {{"m_Father", {{"pathID", 9}}}}}}}),
         "s.json: objects[0] (Transform).m_Father: reference to path ID 9 of \"level0\": no such object in the build"},
        {"reference to another file's missing object",
         Json::array({{{"class", "Transform"}, {"fields", {{"m_Father", {{"file", "mainData"}, {"pathID", 1}}}}}}}),
         "s.json: objects[0] (Transform).m_Father: reference to path ID 1 of \"mainData\": no such object in the build"},
        {"unknown id", Json::array({{{"class", "Transform"}, {"fields", {{"m_Father", {{"id", "nobody"}}}}}}}),
         "s.json: objects[0] (Transform).m_Father: reference to id \"nobody\": no object has this id"},
        {"reference of the wrong class", Json::array({transform, {{"class", "GameObject"}, {"pathID", 2}},
                                                      {{"class", "Transform"}, {"fields", {{"m_Father", {{"pathID", 2}}}}}}}),
         "s.json: objects[2] (Transform).m_Father: the reference points to a GameObject where a Transform is expected"},
        {"duplicate path ID", Json::array({transform, {{"class", "GameObject"}}, transform}),
         "s.json: objects[2]: path ID 1 of \"level0\" is already used by s.json: objects[0]"},
        {"duplicate id", Json::array({{{"class", "Transform"}, {"id", "t"}}, {{"class", "Transform"}, {"id", "t"}}}),
         "s.json: objects[1]: id \"t\" is already used by s.json: objects[0]"},
        {"unknown shared constant", Json::array({{{"class", "GameObject"}, {"fields", {{"m_Name", "${NoSuchName}"}}}}}),
         "s.json: objects[0] (GameObject).m_Name: unknown shared constant \"NoSuchName\""},
        {"unknown object key", Json::array({{{"class", "Transform"}, {"feilds", Json::object()}}}),
         "s.json: objects[0]: unknown key \"feilds\""},
        {"unknown generator", Json::array({{{"class", "Transform"}, {"generator", "nothing"}}}),
         "s.json: objects[0] (Transform).generator: unknown generator \"nothing\""},
    };

    // A good build comes first, so there is real output on disk for the failed builds to leave
    // alone.
    ASSERT_TRUE(Build({{"good.json", Source("level0", Json::array({transform}))}}).succeeded);
    const std::map<std::string, std::vector<unsigned char>> before = ReadFolder(Scratch("Data"));
    for (const SourceErrorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case replaces good.json as the only source, so its error is the only error.
        BundleTools::BuildReport report = Build({{"s.json", Source("level0", c.objects)}});
        EXPECT_FALSE(report.succeeded);
        ASSERT_FALSE(report.errors.empty());
        // Only the first error is compared; later errors may follow from it.
        EXPECT_EQ(report.errors.front(), c.expected);
        // Byte-for-byte comparison of the whole output folder with its state after the good build.
        EXPECT_TRUE(ReadFolder(Scratch("Data")) == before);
        DeleteAllObjects();
    }
}

// Like SourceErrorCase, but with a list of sources, so mistakes that need several files, or a file
// with a bad name, can be written.
struct LayoutErrorCase
{
    const char* name;
    std::vector<std::pair<std::string, Json>> sources;
    const char* expected;
};

// Mistakes of the bundle's shape and of the source text itself.
TEST_F(BundleTest, BundleLayoutErrors)
{
    // Cases cover a manager in another manager's fixed path ID, a listed level with no source, the
    // shared assets' reserved path ID 1, a missing or escaping file name, two bundle names that
    // map to one file on disk, and a component entry whose class ID does not match its target.
    const LayoutErrorCase cases[] = {
        {"manager in another's slot", {{"m.json", Source("mainData", Json::array({{{"class", "TimeManager"}, {"pathID", 3}}}))}},
         "m.json: objects[0] (TimeManager): path ID 3 of \"mainData\" is the slot of \"TagManager\""},
        {"level without its scene", {{"m.json", Source("mainData", Json::array({{{"class", "BuildSettings"}, {"pathID", 12},
              {"fields", {{"levels", {"Menu", "Table"}}}}}}))}},
         "m.json: objects[0] (BuildSettings).levels[1]: level \"Table\" has no source for its file \"level0\""},
        {"shared assets without preload data", {{"m.json", Source("mainData", Json::array({{{"class", "BuildSettings"}, {"pathID", 12},
              {"fields", {{"levels", {"Menu"}}}}}}))}, {"s.json", Source("sharedassets0.assets", Json::array({{{"class", "Transform"}, {"pathID", 1}}}))}},
         "s.json: objects[0] (Transform): path ID 1 of \"sharedassets0.assets\" is the level's PreloadData"},
        {"no file", {{"x.json", Json{{"objects", Json::array()}}}}, "x.json: \"file\" must name the output file"},
        {"file outside the bundle", {{"x.json", Source("../escape", Json::array())}}, "x.json: \"../escape\" is not a file name the bundle can hold"},
        {"two names for one file", {{"x.json", Source("a/level0", Json::array())}, {"y.json", Source("level0", Json::array())}},
         "\"level0\" and \"a/level0\" would both be written to \"level0\""},
        {"component entry naming another class",
         {{"g.json", Source("level0", Json::parse(R"([
            {"class": "GameObject", "id": "go", "fields": {"m_Component": [{"first": 4, "second": {"id": "t"}},
                                                                             {"first": 4, "second": {"id": "b"}}]}},
            {"class": "Transform", "id": "t", "fields": {"m_GameObject": {"id": "go"}}},
            {"class": "MonoBehaviour", "id": "b", "fields": {"m_GameObject": {"id": "go"}}}])"))}},
         "g.json: objects[0] (GameObject).m_Component[1]: class ID 4 but the component is a \"MonoBehaviour\" (114)"},
    };
    for (const LayoutErrorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BundleTools::BuildReport report = Build(c.sources);
        EXPECT_FALSE(report.succeeded);
        ASSERT_FALSE(report.errors.empty());
        EXPECT_EQ(report.errors.front(), c.expected);
        DeleteAllObjects();
    }

    // Unparseable text cannot pass through the Build helper, which takes parsed JSON, so it goes
    // to BuildBundle as raw source text.
    std::vector<BundleTools::BundleSource> broken = {{"bad.json", "{\"file\": \"level0\", \"objects\": [}"}};
    BundleTools::BuildOptions options;
    options.outputFolder = Scratch("Data");
    BundleTools::BuildReport report = BundleTools::BuildBundle(broken, options);
    ASSERT_FALSE(report.succeeded);
    // rfind from position 0 is a starts-with check; the parser's own wording after the prefix is
    // not pinned down.
    EXPECT_EQ(report.errors.front().rfind("bad.json: invalid JSON: ", 0), 0u) << report.errors.front();
}

// An unchanged source does not rewrite its file; a changed one rewrites only its own; an output that
// went missing or was altered is made again; a file no source makes any more is removed.
TEST_F(BundleTest, IncrementalBuildRewritesOnlyChangedFiles)
{
    // Two sources whose only varying value is level0's x position, so one argument decides whether
    // level0 changes.
    auto sources = [](double x) {
        return std::vector<std::pair<std::string, Json>>{
            {"a.json", Source("level0", Json::array({{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", x}}}}}}}))},
            {"b.json", Source("level1", Json::array({{{"class", "Transform"}}}))}};
    };
    // The order of the written and up-to-date lists is not fixed, so they are sorted before
    // comparing.
    auto names = [](std::vector<std::string> v) { std::sort(v.begin(), v.end()); return v; };

    // The third argument is true on every build in this test; the build that follows it with the
    // same sources reports nothing written.
    BundleTools::BuildReport report = Build(sources(1), "Data", true);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    EXPECT_EQ(names(report.written), (std::vector<std::string>{"level0", "level1"}));

    report = Build(sources(1), "Data", true);
    EXPECT_TRUE(report.written.empty());
    EXPECT_EQ(names(report.upToDate), (std::vector<std::string>{"level0", "level1"}));

    // x changes from 1 to 2: only level0 is rewritten, and the dump confirms the new value reached
    // the file.
    report = Build(sources(2), "Data", true);
    EXPECT_EQ(report.written, std::vector<std::string>{"level0"});
    EXPECT_EQ(report.upToDate, std::vector<std::string>{"level1"});
    EXPECT_EQ(FindObject(DumpFile(Scratch("Data/level0")), 1)["fields"]["m_LocalPosition"]["x"], 2.0);

    // level1 is deleted and one byte is appended to level0, while the sources stay the same as in
    // the last build.
    std::filesystem::remove(Scratch("Data/level1"));
    {
        std::ofstream tamper(Scratch("Data/level0"), std::ios::app);
        tamper << "x";
    }
    // Both outputs are rewritten, so the build checks the files on disk and not just its sources.
    report = Build(sources(2), "Data", true);
    EXPECT_EQ(names(report.written), (std::vector<std::string>{"level0", "level1"}));

    // Dropping b.json must remove level1, the file it used to make.
    report = Build({sources(2)[0]}, "Data", true);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    EXPECT_FALSE(std::filesystem::exists(Scratch("Data/level1")));
}

// A generator's fields go through the same checks; literal fields are laid over them.
TEST_F(BundleTest, GeneratorsMakeFields)
{
    // A generator gets the object's params and fills fields, or sets an error message and returns
    // false.
    BundleTools::RegisterContentGenerator("test-raise", [](const Json& params, Json& fields, std::string* error) {
        if (!params.contains("height"))
        {
            *error = "needs a height";
            return false;
        }
        fields = {{"m_LocalPosition", {{"y", params["height"]}}}, {"m_LocalScale", {{"x", 3}}}};
        return true;
    });
    // The generator sets scale x to 3, and the literal fields set it to 4.
    BundleTools::BuildReport report = Build({{"g.json", Source("level0", Json::array({
        {{"class", "Transform"}, {"generator", "test-raise"}, {"params", {{"height", 7}}}, {"fields", {{"m_LocalScale", {{"x", 4}}}}}}}))}});
    ASSERT_TRUE(report.succeeded) << report.Errors();
    const Json fields = FindObject(DumpFile(Scratch("Data/level0")), 1)["fields"];
    EXPECT_EQ(fields["m_LocalPosition"]["y"], 7.0);
    // 4 wins, because literal fields are laid over the generated ones.
    EXPECT_EQ(fields["m_LocalScale"]["x"], 4.0);
    DeleteAllObjects();

    // No params: the generator's own message is wrapped with the source, the object index, the
    // class and the generator name.
    report = Build({{"g.json", Source("level0", Json::array({{{"class", "Transform"}, {"generator", "test-raise"}}}))}});
    ASSERT_FALSE(report.succeeded);
    EXPECT_EQ(report.errors.front(), "g.json: objects[0] (Transform): generator \"test-raise\": needs a height");
    DeleteAllObjects();

    // The generator's fields are checked against the object's class; a GameObject has no
    // m_LocalPosition, so the build fails.
    report = Build({{"g.json", Source("level0", Json::array({{{"class", "GameObject"}, {"generator", "test-raise"}, {"params", {{"height", 1}}}}}))}});
    ASSERT_FALSE(report.succeeded);
    EXPECT_EQ(report.errors.front(), "g.json: objects[0] (GameObject): generator \"test-raise\" made an unknown field m_LocalPosition");
}

// The test helper: a scene in a few lines becomes a loadable bundle with the game's settings.
TEST_F(BundleTest, TestBundleHelperMakesLoadableBundle)
{
    // Only a GameObject and its Transform are given; the helper supplies the managers and
    // settings, so the player loader accepts the result.
    BundleTools::BuildReport report = BundleTools::BuildTestBundle(Json::array({
        {{"class", "GameObject"}, {"id", "go"}, {"fields", {{"m_Name", "Probe"}, {"m_IsActive", 1},
            {"m_Component", Json::array({{{"first", 4}, {"second", {{"id", "t"}}}}})}}}},
        {{"class", "Transform"}, {"id", "t"}, {"fields", {{"m_GameObject", {{"id", "go"}}}}}}}), Scratch("Data"));
    ASSERT_TRUE(report.succeeded) << report.Errors();
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    // Path ID 18 is the first object after the 17 managers, here the probe GameObject.
    Quarn::GameObject* probe = dynamic_cast<Quarn::GameObject*>(Load("mainData", 18));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(std::string(probe->GetName()), "Probe");
}

// Damaged files are refused with a message, never read past their end.
TEST_F(BundleTest, DumpRefusesDamagedFiles)
{
    // The intact bytes are dumped first, so each later failure can only come from the cut.
    const std::string data = ContentBuild();
    ASSERT_FALSE(data.empty());
    std::ifstream stream(data + "/mainData", std::ios::binary);
    const std::vector<UInt8> good((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    Json out;
    std::string error;
    ASSERT_TRUE(BundleTools::DumpSerializedFileBytes(good, "mainData", out, &error)) << error;

    // Cuts at zero bytes, at 19 bytes, at half, and one byte short of the end must each fail with
    // a message.
    for (size_t length : {size_t(0), size_t(19), good.size() / 2, good.size() - 1})
    {
        std::vector<UInt8> cut(good.begin(), good.begin() + (std::ptrdiff_t)length);
        EXPECT_FALSE(BundleTools::DumpSerializedFileBytes(cut, "mainData", out, &error)) << length;
        EXPECT_FALSE(error.empty());
    }
    // A string count far beyond the object's bytes.
    const std::vector<UInt8> name = {3, 0, 0, 0, 'a', 'b', 'c'};
    // A level whose only TextAsset is named "abc"; its stored bytes are searched for the 4-byte
    // little-endian count 3 followed by the letters.
    ASSERT_TRUE(Build({{"n.json", Source("level0", Json::array({{{"class", "TextAsset"}, {"fields", {{"m_Name", "abc"}}}}}))}}, "Named").succeeded);
    std::ifstream named(Scratch("Named/level0"), std::ios::binary);
    std::vector<UInt8> counts((std::istreambuf_iterator<char>(named)), std::istreambuf_iterator<char>());
    std::vector<UInt8>::iterator at = std::search(counts.begin(), counts.end(), name.begin(), name.end());
    ASSERT_NE(at, counts.end());
    // Sets the count's top byte, so the count becomes 0x7F000003, about 2.1 billion, far past the
    // object's end.
    at[3] = 0x7f;
    EXPECT_FALSE(BundleTools::DumpSerializedFileBytes(counts, "level0", out, &error));
    EXPECT_NE(error.find("an element count does not fit the object's bytes (field m_Name)"), std::string::npos) << error;
}

// Text bytes JSON cannot hold as a string (surrogates, overlong forms, values past U+10FFFF) dump as
// hex, so the dump prints and builds back to the same bytes.
TEST_F(BundleTest, DumpShowsNonUtf8TextAsHex)
{
    // Each hex string is one byte sequence that is not valid UTF-8 text.
    const char* const names[] = {"eda080", "c0af", "e080af", "f4908080", "ff"};
    for (const char* hex : names)
    {
        SCOPED_TRACE(hex);
        // Each case builds into its own folder.
        const std::string folder = std::string("Hex-") + hex;
        ASSERT_TRUE(Build({{"n.json", Source("level0", Json::array({{{"class", "TextAsset"}, {"fields", {{"m_Name", {{"hex", hex}}}}}}}))}},
                          folder).succeeded);
        const Json dumped = DumpFile(Scratch(folder + "/level0"));
        EXPECT_EQ(FindObject(dumped, 1)["fields"]["m_Name"], (Json{{"hex", hex}}));
        // The dump must also print without throwing, so none of these bytes reached it as a JSON
        // string.
        EXPECT_NO_THROW(dumped.dump());
        DeleteAllObjects();
    }
}

// A file whose bundle name changes but whose name on disk stays is rewritten, not removed as stale.
TEST_F(BundleTest, RenamedBundleNameKeepsItsFileOnDisk)
{
    // "old/level1" and "level1" are different bundle names that write to the same file, level1, on
    // disk.
    const Json objects = Json::array({{{"class", "Transform"}}});
    ASSERT_TRUE(Build({{"a.json", Source("old/level1", objects)}}, "Data", true).succeeded);
    ASSERT_TRUE(std::filesystem::exists(Scratch("Data/level1")));
    DeleteAllObjects();

    // The state file still lists the old name; the file must be rewritten under the new one and
    // not deleted as stale.
    BundleTools::BuildReport report = Build({{"a.json", Source("level1", objects)}}, "Data", true);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    EXPECT_EQ(report.written, std::vector<std::string>{"level1"});
    EXPECT_TRUE(std::filesystem::exists(Scratch("Data/level1")));
}

// The largest float, written exactly or as the dump prints it, builds and dumps back the same; only
// values that would round to infinity are refused (see SourceErrorsNameFileAndFieldPath).
TEST_F(BundleTest, FloatFieldsTakeTheWholeFloatRange)
{
    // The largest float, held exactly as a double.
    const double largest = std::numeric_limits<float>::max();
    // y is the shortest decimal form of that value, which rounds to the same float. z is the
    // string form used for an infinite value.
    const Json objects = Json::array({{{"class", "BoxCollider"}, {"fields", {{"m_Center", {{"x", largest}, {"y", 3.4028235e38}, {"z", "-Infinity"}}}}}}});
    ASSERT_TRUE(Build({{"f.json", Source("level0", objects)}}).succeeded);
    const Json position = FindObject(DumpFile(Scratch("Data/level0")), 1)["fields"]["m_Center"];
    // Both spellings must come back as the largest float, not as infinity.
    EXPECT_EQ(float(position["x"].get<double>()), std::numeric_limits<float>::max());
    EXPECT_EQ(float(position["y"].get<double>()), std::numeric_limits<float>::max());
    EXPECT_EQ(position["z"], "-Infinity");
}

// A damaged record of the last build only costs a rewrite.
TEST_F(BundleTest, DamagedBuildStateRebuildsTheFiles)
{
    // The third argument is true, so these builds read and write the state record in the output
    // folder.
    const std::vector<std::pair<std::string, Json>> sources = {{"a.json", Source("level0", Json::array({{{"class", "Transform"}}}))}};
    ASSERT_TRUE(Build(sources, "Data", true).succeeded);
    {
        std::ofstream state(Scratch("Data/.bundlebuilder-state.json"), std::ios::trunc);
        // The record is overwritten with well-formed JSON whose entries have the wrong types: a
        // number for the inputs, an array for the output, and a bare number for an unknown file.
        state << R"({"format": 1, "files": {"level0": {"inputs": 5, "output": [1]}, "level9": 3}})";
    }
    // The build must still succeed and simply rewrite level0.
    BundleTools::BuildReport report = Build(sources, "Data", true);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    EXPECT_EQ(report.written, std::vector<std::string>{"level0"});
    // A third build with unchanged sources reports level0 up to date, so the record rewritten by
    // the second build is valid again.
    report = Build(sources, "Data", true);
    EXPECT_EQ(report.upToDate, std::vector<std::string>{"level0"});
}

// A shader source names its text file under Content/; a missing or escaping file is an error with
// the source's place.
TEST_F(BundleTest, ShaderSourcesTakeTheirTextFromContent)
{
    // Any text file under Content/ serves as shader text; here it is BuiltinResources.json.
    BundleTools::BuildReport report = Build({{"s.json", Source("level0", Json::array({
        {{"class", "Shader"}, {"generator", "shader-text"}, {"params", {{"file", "BuiltinResources.json"}}}}}))}});
    ASSERT_TRUE(report.succeeded) << report.Errors();
    const Json fields = FindObject(DumpFile(Scratch("Data/level0")), 1)["fields"];
    EXPECT_EQ(fields["m_PathName"], "BuiltinResources.json");
    // The text read from the file must be stored in m_Script, with the path kept in m_PathName.
    EXPECT_NE(fields["m_Script"].get<std::string>().find("quarn default resources"), std::string::npos);
    DeleteAllObjects();

    struct Case
    {
        const char* file;
        const char* error;
    } cases[] = {
        {"Shaders/Missing.shader", "cannot read Content/Shaders/Missing.shader"},
        {"../README.md", "\"file\" must stay inside Content/: ../README.md"},
    };
    // Each bad path fails with the generator's message, prefixed with the source and the object.
    for (const Case& c : cases)
    {
        report = Build({{"s.json", Source("level0", Json::array({
            {{"class", "Shader"}, {"generator", "shader-text"}, {"params", {{"file", c.file}}}}}))}});
        ASSERT_FALSE(report.succeeded);
        EXPECT_EQ(report.errors.front(), std::string("s.json: objects[0] (Shader): generator \"shader-text\": ") + c.error);
        DeleteAllObjects();
    }
}
