// Script fields written by the content builder from a source's names and values, checked against the
// script class, and printed back by the dump.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Tests/Scripts/ScriptTestSupport.h"
#include "Tools/BundleBuilder/BundleBuilder.h"
#include "Tools/BundleBuilder/BundleDump.h"

using BundleTools::Json;

namespace
{
// A level with one game object running the probe class, its fields laid over the engine fields; a
// second game object with a transform and a FieldRowsProbe component for references to point at.
Json ScriptLevel(const std::string& className, const Json& scriptFields, const std::string& scriptClassName = "")
{
    // The object order fixes the path IDs the dump prints, each object's index plus one:
    // "transform" is 4, the behaviour 5, "otherTransform" 7 and "rows" 8, as the tests below
    // expect.
    Json objects = Json::parse(R"([
      {"class": "MonoScript", "id": "script",
       "fields": {"m_Name": "", "m_ClassName": "", "m_Namespace": "ScriptProbes", "m_AssemblyName": "ScriptProbes.dll"}},
      {"class": "MonoScript", "id": "rowsScript",
       "fields": {"m_Name": "FieldRowsProbe", "m_ClassName": "FieldRowsProbe", "m_Namespace": "ScriptProbes",
                  "m_AssemblyName": "ScriptProbes.dll"}},
      {"class": "GameObject", "id": "go",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "transform"}}, {"first": 114, "second": {"id": "behaviour"}}],
                  "m_Name": "Probe", "m_IsActive": 1}},
      {"class": "Transform", "id": "transform", "fields": {"m_GameObject": {"id": "go"}}},
      {"class": "MonoBehaviour", "id": "behaviour",
       "fields": {"m_GameObject": {"id": "go"}, "m_Enabled": 1, "m_Script": {"id": "script"}}},
      {"class": "GameObject", "id": "other",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "otherTransform"}}, {"first": 114, "second": {"id": "rows"}}],
                  "m_Name": "Other", "m_IsActive": 1}},
      {"class": "Transform", "id": "otherTransform", "fields": {"m_GameObject": {"id": "other"}}},
      {"class": "MonoBehaviour", "id": "rows",
       "fields": {"m_GameObject": {"id": "other"}, "m_Enabled": 1, "m_Script": {"id": "rowsScript"}}}
    ])");
    // Objects[0] is the probe's MonoScript; its name and class name default to the same class, and
    // a different scriptClassName points the script at another class, one that need not exist.
    objects[0]["fields"]["m_Name"] = className;
    objects[0]["fields"]["m_ClassName"] = scriptClassName.empty() ? className : scriptClassName;
    // Each given field is laid over objects[4], the behaviour, so a source field with an engine
    // field's name replaces that value instead of being added beside it.
    for (auto it = scriptFields.begin(); it != scriptFields.end(); ++it)
        objects[4]["fields"][it.key()] = it.value();
    return Json{{"file", "level0"}, {"objects", objects}};
}

// Each test gets its own temporary folder, and each build goes to a subfolder of it, so two builds
// in one test can be compared byte for byte.
class ScriptFieldBuilder : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // mkdtemp rewrites the X's of this local buffer in place, so the result is copied into
        // m_Folder before the buffer goes out of scope.
        char pattern[] = "/tmp/quarn-script-build-XXXXXX";
        m_Folder = mkdtemp(pattern);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown, so the
        // base teardown still runs.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        ScriptTest::TearDown();
    }

    // Builds the one source under the name "level.json", which error messages start with; the
    // output is the file level0 in the chosen subfolder.
    BundleTools::BuildReport Build(const Json& source, const std::string& subfolder = "Data")
    {
        BundleTools::BuildOptions options;
        options.outputFolder = m_Folder + "/" + subfolder;
        options.incremental = false;
        return BundleTools::BuildBundle(std::vector<std::pair<std::string, Json>>{{"level.json", source}}, options);
    }

    // The dumped script component (path ID of the source's fifth object).
    Json DumpedBehaviour(const std::string& subfolder = "Data")
    {
        Json dumped;
        std::string error;
        // A failed dump reports its message and leaves no object list, so the search below finds
        // nothing.
        EXPECT_TRUE(BundleTools::DumpSerializedFile(m_Folder + "/" + subfolder + "/level0", "", dumped, &error)) << error;
        for (const Json& object : dumped["objects"])
            if (object["pathID"] == 5)
                return object["fields"];
        // A null Json when no object has path ID 5, which the callers' is_object check then
        // rejects.
        return Json();
    }

    std::vector<char> FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string m_Folder;
};
} // namespace

TEST_F(ScriptFieldBuilder, SetsEveryLeafKindByNameAndTheDumpPrintsThemBack)
{
    const Json fields = Json::parse(R"({
      "baseValue": 11, "keptBase": 12, "flag": false, "count": -7, "byteKind": 0, "intKind": 5,
      "single": 0.5, "precise": 0.125, "text": "set", "position": {"x": 4, "y": 5, "z": 6},
      "tint": {"rgba": 16909060}, "leaf": {"leafValue": 9}, "target": {"id": "otherTransform"}, "last": 3
    })");
    const BundleTools::BuildReport report = Build(ScriptLevel("FieldRowsProbe", fields));
    ASSERT_TRUE(report.succeeded) << report.Errors();

    Json dumped = DumpedBehaviour();
    ASSERT_TRUE(dumped.is_object());
    for (auto it = fields.begin(); it != fields.end(); ++it)
    {
        // "target" is given as an id but printed as the path ID of otherTransform, the seventh
        // object; flag false is stored as a byte and printed as 0; every other value prints back
        // as given.
        if (it.key() == "target")
            EXPECT_EQ(Json({{"pathID", 7}}), dumped[it.key()]);
        else if (it.key() == "flag")
            EXPECT_EQ(Json(0), dumped[it.key()]);
        else
            EXPECT_EQ(it.value(), dumped[it.key()]) << it.key();
    }
    // Fields the source leaves out keep the field initialisers' values; null strings are empty.
    EXPECT_EQ(Json(""), dumped["missing"]);
    // An unset object reference prints as null, unlike a null string field, which prints as an
    // empty string.
    EXPECT_EQ(Json(nullptr), dumped["camera"]);
    // shortValue is not among the serialized fields, so the dump has no entry for it at all.
    EXPECT_FALSE(dumped.contains("shortValue"));

    // The dump is a source that builds the same bytes again.
    Json rebuilt = ScriptLevel("FieldRowsProbe", Json::object());
    // The builder takes references as ids, not path IDs, so the printed reference is turned back
    // into the source's form before rebuilding.
    dumped["target"] = Json{{"id", "otherTransform"}};
    // m_GameObject and m_Script are skipped because ScriptLevel already sets them as id
    // references; every other dumped field, engine fields included, is laid over the empty script
    // fields.
    for (auto it = dumped.begin(); it != dumped.end(); ++it)
        if (it.key() != "m_GameObject" && it.key() != "m_Script")
            rebuilt["objects"][4]["fields"][it.key()] = it.value();
    const BundleTools::BuildReport again = Build(rebuilt, "Again");
    ASSERT_TRUE(again.succeeded) << again.Errors();
    // Equal files show the dump keeps everything the builder writes, the initialiser values of
    // unset fields included.
    EXPECT_EQ(FileBytes(m_Folder + "/Data/level0"), FileBytes(m_Folder + "/Again/level0"));
}

TEST_F(ScriptFieldBuilder, ArraysListsAndScriptReferencesAreSetFromJsonArraysAndIds)
{
    const Json fields = Json::parse(R"({
      "values": [7, 8], "names": ["x", "y", "z"], "points": [{"x": 1, "y": 2, "z": 3}],
      "targets": [{"id": "transform"}, null, {"id": "otherTransform"}]
    })");
    BundleTools::BuildReport report = Build(ScriptLevel("FieldListProbe", fields));
    ASSERT_TRUE(report.succeeded) << report.Errors();
    const Json dumped = DumpedBehaviour();
    EXPECT_EQ(Json::parse("[7, 8]"), dumped["values"]);
    EXPECT_EQ(Json::parse(R"(["x", "y", "z"])"), dumped["names"]);
    EXPECT_EQ(Json::parse(R"([{"x": 1.0, "y": 2.0, "z": 3.0}])"), dumped["points"]);
    // transform is the fourth object and otherTransform the seventh, so the entries print as path
    // IDs 4 and 7; the null entry stays null.
    EXPECT_EQ(Json::parse(R"([{"pathID": 4}, null, {"pathID": 7}])"), dumped["targets"]);

    // A field of a script class takes a component running that class or a class derived from it.
    report = Build(ScriptLevel("FieldPartnerProbe", Json::parse(R"({"partner": {"id": "rows"}, "anyBase": {"id": "rows"}})")));
    ASSERT_TRUE(report.succeeded) << report.Errors();
    // "rows" is the eighth object, path ID 8, and runs FieldRowsProbe; both fields accept it.
    EXPECT_EQ(Json({{"pathID", 8}}), DumpedBehaviour()["partner"]);
    EXPECT_EQ(Json({{"pathID", 8}}), DumpedBehaviour()["anyBase"]);
}

TEST_F(ScriptFieldBuilder, SourceErrorsNameTheObjectAndTheFieldPath)
{
    struct Case
    {
        const char* className;
        const char* fields;
        const char* scriptClass;
        const char* message;
    };
    // Each message is matched as a substring of all the errors, so the shorter cases check only
    // the object kind and field path; the first case shows the full prefix with the source name
    // and object index.
    const Case cases[] = {
        {"FieldRowsProbe", R"({"nope": 1})", "", "level.json: objects[4] (MonoBehaviour).nope: unknown field"},
        {"FieldRowsProbe", R"({"leaf": {"nope": 1}})", "", "(MonoBehaviour).leaf.nope: unknown field"},
        // Not serialized: 16- and 64-bit integers, static and [NonSerialized] fields.
        {"FieldRowsProbe", R"({"longValue": 1})", "", "(MonoBehaviour).longValue: unknown field"},
        {"FieldRowsProbe", R"({"skipped": 1})", "", "(MonoBehaviour).skipped: unknown field"},
        {"FieldRowsProbe", R"({"count": "many"})", "", "(MonoBehaviour).count: expected an integer"},
        {"FieldRowsProbe", R"({"position": {"x": "a"}})", "", "(MonoBehaviour).position.x: expected a number"},
        {"FieldListProbe", R"({"values": 3})", "", "(MonoBehaviour).values"},
        {"FieldRowsProbe", R"({"camera": {"id": "otherTransform"}})", "",
         "(MonoBehaviour).camera: the reference points to a Transform where a Camera is expected"},
        {"FieldPartnerProbe", R"({"partner": {"id": "behaviour"}})", "",
         "(MonoBehaviour).partner: the reference points to a MonoBehaviour running FieldPartnerProbe where a "
         "FieldRowsProbe is expected"},
        {"FieldRowsProbe", R"({"count": 1})", "NoSuchProbe",
         "objects[0] (MonoScript): script class \"ScriptProbes.NoSuchProbe\" does not exist in \"ScriptProbes.dll\""},
    };
    for (const Case& c : cases)
    {
        // Every case builds into the same Data folder; only the failure and its message are
        // checked, not what the folder holds afterwards.
        const BundleTools::BuildReport report = Build(ScriptLevel(c.className, Json::parse(c.fields), c.scriptClass));
        EXPECT_FALSE(report.succeeded) << c.fields;
        EXPECT_NE(report.Errors().find(c.message), std::string::npos) << c.fields << "\n" << report.Errors();
    }
}
