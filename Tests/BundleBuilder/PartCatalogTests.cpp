// The part catalog: the builders' prefab lists must follow it, and built-in layouts name parts by
// kind, resolved through it into layout files the game's reader takes.
#include <functional>

#include <gtest/gtest.h>

#include "Tools/BundleBuilder/PartCatalog.h"
#include "Tools/LayoutFile/LayoutCheck.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace
{
using BundleTools::Json;

// The shared constants the catalog is read from: PartModelList names the models in order and
// PartModelListSeparator splits it, so model 0 is Wall and model 1 is Bumper, as the last test of
// the first group confirms.
const std::map<std::string, std::string> kConstants = {{"PartModelList", "Wall,Bumper"}, {"PartModelListSeparator", ","}};

// An inactive prefab whose id is what a builder's partPrefabs list refers to, and whose name must
// be the catalog model it stands for.
Json Prefab(const std::string& id, const std::string& name)
{
    return Json{{"name", name}, {"id", id}, {"active", false}};
}

// A level file "level1" holding one Table object with one component of the given script, whose
// partPrefabs field is the list under test; the same shape serves both TableBuilder and
// TableEditor.
Json Level(const std::string& script, const Json& prefabs)
{
    return Json{{"file", "level1"},
                {"scene", Json::array({Json{{"name", "Table"},
                                            {"components", Json::array({Json{{"script", script}, {"fields", {{"partPrefabs", prefabs}}}}})}}})}};
}

// Runs the catalog check over two sources, the prefabs (file sharedassets2.assets) and the level,
// and returns every error collected; the source names are the prefixes the tests expect at the
// start of each message.
std::vector<std::string> Check(const Json& level, const Json& prefabs)
{
    std::vector<std::pair<std::string, Json>> sources = {
        {"Prefabs.json", Json{{"file", "sharedassets2.assets"}, {"scene", prefabs}}}, {"Level.json", level}};
    std::vector<std::string> errors;
    BundleTools::CheckPartCatalog(sources, kConstants, errors);
    return errors;
}

// Builds the reference form a partPrefabs list takes, one {"id": ...} object per entry, in the
// order given.
Json Ids(std::initializer_list<const char*> ids)
{
    Json list = Json::array();
    for (const char* id : ids)
        list.push_back(Json{{"id", id}});
    return list;
}

TEST(PartCatalog, PrefabListsMustFollowTheCatalogInOrder)
{
    // Both catalog models have prefabs here, so each case's outcome depends only on the order and
    // length of the list.
    const Json prefabs = Json::array({Prefab("partWall", "Wall"), Prefab("partBumper", "Bumper")});
    struct Case
    {
        const char* name;
        const char* script;
        Json list;
        const char* error;  // a text the one error holds, or null: none
    } cases[] = {
        {"in order", "TableBuilder", Ids({"partWall", "partBumper"}), nullptr},
        {"editor in order", "TableEditor", Ids({"partWall", "partBumper"}), nullptr},
        {"swapped", "TableBuilder", Ids({"partBumper", "partWall"}), "partPrefabs[0] is partBumper but model 0"},
        {"one short", "TableEditor", Ids({"partWall"}), "TableEditor.partPrefabs[1] is (nothing) but model 1"},
        {"one more", "TableBuilder", Ids({"partWall", "partBumper", "partWall"}), "partPrefabs[2] is partWall"},
        {"not a list", "TableBuilder", Json("partWall"), "must list the part catalog"},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> errors = Check(Level(c.script, c.list), prefabs);
        // A case without an expected text must yield no errors; the first error is streamed only
        // when one exists, so an empty list is never indexed.
        if (c.error == nullptr)
            EXPECT_TRUE(errors.empty()) << c.name << ": " << (errors.empty() ? "" : errors[0]);
        else
        {
            // Exactly one error per list: in the swapped case index 1 is wrong too, yet only index
            // 0 is expected to be named.
            ASSERT_EQ(errors.size(), 1u) << c.name;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.name << ": " << errors[0];
            // rfind with position 0 matches only at the start, so this asserts that the message
            // begins with the source name Level.json.
            EXPECT_EQ(errors[0].rfind("Level.json", 0), 0u) << c.name << ": names the source: " << errors[0];
        }
    }
}

TEST(PartCatalog, EachModelNeedsItsPrefabUnderItsName)
{
    const Json level = Level("TableBuilder", Ids({"partWall", "partBumper"}));
    // With only the Wall prefab present, Bumper has no prefab at all, and this is expected to be
    // reported once, through the model.
    std::vector<std::string> errors = Check(level, Json::array({Prefab("partWall", "Wall")}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"Bumper\" has no prefab"), std::string::npos) << errors[0];
    // Here a prefab with id partBumper exists but carries the name Post, so the error is about the
    // name and not a missing prefab.
    errors = Check(level, Json::array({Prefab("partWall", "Wall"), Prefab("partBumper", "Post")}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("named \"Post\", not \"Bumper\""), std::string::npos) << errors[0];
}

Json Description()
{
    // Parts are named by kind: models is the catalog the kinds resolve in (Wall 0, Bumper 1), each
    // part gives its position in "at", and the Wall also a turn and a suffix; no guides are given.
    return Json{{"name", "Two"},
                {"info", "a test table"},
                {"models", Json::array({"Wall", "Bumper"})},
                {"parts", Json::array({Json{{"kind", "Bumper"}, {"at", {1, 0, 2}}},
                                       Json{{"kind", "Wall"}, {"at", {-3, 0, 4}}, {"turn", 45}, {"suffix", "|1"}}})}};
}

TEST(PartCatalog, LayoutsNamePartsByKindAndAreWrittenTheSameEveryTime)
{
    // Two writes from equal descriptions must give equal bytes, so the output depends on the
    // description alone.
    std::vector<uint8_t> first, second;
    std::string error;
    ASSERT_TRUE(BundleTools::LayoutBytesFromDescription(Description(), first, &error)) << error;
    ASSERT_TRUE(BundleTools::LayoutBytesFromDescription(Description(), second, &error)) << error;
    EXPECT_EQ(first, second);

    LayoutFile::Layout layout;
    // The bytes are read back with the game's layout reader under the layout name Two.
    ASSERT_TRUE(LayoutFile::ReadLayout(first, "Two", layout, error)) << error;
    ASSERT_EQ(layout.entries.size(), 2u);
    // Object names join the kind, its index in models and the part's place counted from one, then
    // the suffix: Bumper is model 1 and part 1, giving Bumper~1~1; Wall is model 0 and part 2 with
    // suffix |1, giving Wall~0~2|1.
    EXPECT_EQ(layout.entries[0].objectName, "Bumper~1~1");
    EXPECT_EQ(layout.entries[1].objectName, "Wall~0~2|1");
    // The turn of 45 lands in the Euler angle about the y axis.
    EXPECT_EQ(layout.entries[1].eulerAngles[1], 45.0f);
    EXPECT_EQ(layout.infoText, "a test table");
    // No guide points given: the default arrangement, two rows of five.
    ASSERT_EQ(layout.points.size(), 30u);
    // The 30 floats are ten x, y, z points; the first point has x -4 and z -2, and the last float,
    // the tenth point's z, is 2.
    EXPECT_EQ(layout.points[0], -4.0f);
    EXPECT_EQ(layout.points[2], -2.0f);
    EXPECT_EQ(layout.points[29], 2.0f);
    // The read layout must also pass the game's own limits: two models as in the description's
    // catalog and one skin.
    LayoutFile::LayoutLimits limits;
    limits.modelCount = 2;
    limits.skinCount = 1;
    EXPECT_TRUE(LayoutFile::CheckLayout(layout, limits, error)) << error;
}

TEST(PartCatalog, LayoutsTheGameCouldNotBuildAreRefused)
{
    // Each case edits a valid description in one place and expects the write to fail with an error
    // holding the given text; nine guides fail because ten are required.
    struct Case
    {
        const char* name;
        std::function<void(Json&)> change;
        const char* error;
    } cases[] = {
        {"unknown kind", [](Json& d) { d["parts"][0]["kind"] = "Spinner"; }, "\"Spinner\" is no part of the catalog"},
        {"no catalog", [](Json& d) { d.erase("models"); }, "no part catalog"},
        {"off the table", [](Json& d) { d["parts"][1]["at"] = {40, 0, 0}; }, "stands off the table"},
        {"bad suffix", [](Json& d) { d["parts"][1]["suffix"] = "|7"; }, "fill variant"},
        {"path name", [](Json& d) { d["name"] = "../Two"; }, "plain file name"},
        {"unknown key", [](Json& d) { d["parts"][0]["size"] = 2; }, "unknown key \"size\""},
        {"nine guides", [](Json& d) { d["guides"] = Json::array({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                                                  {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}); }, "ten"},
    };
    for (const Case& c : cases)
    {
        // A fresh copy per case, so one case's edit never reaches the next.
        Json description = Description();
        c.change(description);
        std::vector<uint8_t> bytes;
        std::string error;
        // Only the result and the error text are checked; the bytes left behind after a refusal
        // are not.
        EXPECT_FALSE(BundleTools::LayoutBytesFromDescription(description, bytes, &error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST(PartCatalog, TheCatalogIsReadFromTheSharedConstants)
{
    // The model list is split on the separator constant, keeping its order; without any constants
    // the catalog is empty rather than an error.
    EXPECT_EQ(BundleTools::PartModelNames(kConstants), (std::vector<std::string>{"Wall", "Bumper"}));
    EXPECT_TRUE(BundleTools::PartModelNames({}).empty());
}
} // namespace

namespace
{
// A level with a table builder, `fixedParts` objects tagged as fixed parts (one of them nested) and,
// unless `holder` is false, a nested parts holder; and built-in layouts of the given names.
std::vector<std::string> CheckContent(int fixedParts, const std::vector<std::string>& layouts, bool holder = true)
{
    // The names the check reads through constants: the fixed-part tag, the default table that must
    // be among the built-in layouts, and the parts holder's name.
    const std::map<std::string, std::string> constants = {
        {"TagFixedPart", "FixedPart"}, {"DefaultTableName", "Classic"}, {"PartsContainerName", "Parts"}};
    Json children = Json::array();
    // Starts at 1 because Guide0 is added at the top level below, so fixedParts counts all tagged
    // objects: 10 gives Guide1 to Guide9 under Table plus Guide0. The nested ones use the
    // ${TagFixedPart} placeholder and the top one the literal tag, and the passing case shows both
    // spellings are counted.
    for (int i = 1; i < fixedParts; ++i)
        children.push_back(Json{{"name", "Guide" + std::to_string(i)}, {"tag", "${TagFixedPart}"}});
    if (holder)
        children.push_back(Json{{"name", "${PartsContainerName}"}});
    Json scene = Json::array({Json{{"name", "Table"}, {"components", Json::array({Json{{"script", "TableBuilder"}}})},
                                   {"children", children}}});
    if (fixedParts > 0)
        scene.push_back(Json{{"name", "Guide0"}, {"tag", "FixedPart"}});
    Json objects = Json::array();
    // Each built-in layout is a TextAsset made by the layout generator and carries only its name;
    // no parts are needed for this check.
    for (const std::string& name : layouts)
        objects.push_back(Json{{"class", "TextAsset"}, {"generator", "layout"}, {"params", {{"name", name}}}});
    std::vector<std::string> errors;
    BundleTools::CheckTableContent({{"Table.json", Json{{"file", "level1"}, {"scene", scene}}},
                                    {"Layouts.json", Json{{"file", "layouts.assets"}, {"objects", objects}}}},
                                   constants, errors);
    return errors;
}
} // namespace

TEST(PartCatalog, TheTableLevelHoldsTenFixedPartsAndAPartsHolderAndTheDefaultTableIsBuiltIn)
{
    // Crossfire listed before Classic still passes: the default only has to be among the layouts.
    EXPECT_TRUE(CheckContent(10, {"Crossfire", "Classic"}).empty());
    std::vector<std::string> errors = CheckContent(9, {"Classic"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Table.json: the table's level holds 9 objects tagged \"FixedPart\""), std::string::npos) << errors[0];
    // Eleven is refused as nine is, so the count must be exactly ten.
    errors = CheckContent(11, {"Classic"});
    ASSERT_EQ(errors.size(), 1u);
    // Crossfire alone leaves out the default table Classic.
    errors = CheckContent(10, {"Crossfire"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("default table \"Classic\""), std::string::npos) << errors[0];
    errors = CheckContent(10, {"Classic"}, false);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Table.json: the table's level holds no object named \"Parts\""), std::string::npos) << errors[0];
}

namespace
{
// Built-in layouts "layout<i>", each a list of part kinds, checked against the catalog Wall, Bumper;
// with `listed`, a level whose loader lists the layouts of those ids.
std::vector<std::string> CheckPlacedModels(const std::vector<std::vector<const char*>>& layouts,
                                           const std::vector<const char*>* listed = nullptr)
{
    // Layout i gets the id layout<i> and the name Table<i>, and every part stands at the origin,
    // so only the kinds matter to the checks.
    Json objects = Json::array();
    for (size_t i = 0; i < layouts.size(); ++i)
    {
        Json parts = Json::array();
        for (const char* kind : layouts[i])
            parts.push_back(Json{{"kind", kind}, {"at", Json::array({0, 0, 0})}});
        objects.push_back(Json{{"class", "TextAsset"},
                               {"id", "layout" + std::to_string(i)},
                               {"generator", "layout"},
                               {"params", {{"name", "Table" + std::to_string(i)}, {"parts", parts}}}});
    }
    std::vector<std::pair<std::string, Json>> sources = {{"Layouts.json", Json{{"file", "layouts.assets"}, {"objects", objects}}}};
    // Only with listed is a mainData source added whose Game/Loader object carries a
    // BuiltinLayoutLoader listing those ids; without it there is no loader to hold the layouts to.
    if (listed)
    {
        Json ids = Json::array();
        for (const char* id : *listed)
            ids.push_back(Json{{"id", id}});
        const Json loader = Json{{"script", "BuiltinLayoutLoader"}, {"fields", {{"builtinLayouts", ids}}}};
        sources.push_back({"Startup.json", Json{{"file", "mainData"},
                                                {"scene", Json::array({Json{{"name", "Game"},
                                                                            {"children", Json::array({Json{
                                                                                {"name", "Loader"},
                                                                                {"components", Json::array({loader})}}})}}})}}});
    }
    std::vector<std::string> errors;
    // kConstants supplies the catalog Wall, Bumper that the placed kinds are counted against.
    BundleTools::CheckTableContent(sources, kConstants, errors);
    return errors;
}
} // namespace

TEST(PartCatalog, TheBuiltinLayoutsTogetherPlaceEveryModelOfThePalette)
{
    struct Case
    {
        std::vector<std::vector<const char*>> layouts;
        const char* missing;  // the model the error names; null for none
    };
    // Models placed across all layouts together count: Wall in one layout and Bumper in another is
    // enough, while Wall twice plus Wall once still leaves Bumper unplaced.
    const Case cases[] = {
        {{{"Wall", "Bumper"}}, nullptr},
        {{{"Wall"}, {"Bumper", "Bumper"}}, nullptr},
        {{{"Wall", "Wall"}, {"Wall"}}, "\"Bumper\""},
        {{{"Bumper"}, {}}, "\"Wall\""},
        // No built-in layouts at all: nothing to hold them to.
        {{}, nullptr},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> errors = CheckPlacedModels(c.layouts);
        // The trace names the expected missing model, so a failure shows which case it came from.
        SCOPED_TRACE(c.missing ? c.missing : "(none missing)");
        if (c.missing == nullptr)
        {
            EXPECT_TRUE(errors.empty()) << errors[0];
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(std::string("no built-in layout places the part model ") + c.missing), std::string::npos)
            << errors[0];
    }
}

TEST(PartCatalog, EveryBuiltinLayoutIsListedByTheMenusLoader)
{
    const std::vector<std::vector<const char*>> layouts = {{"Wall"}, {"Bumper"}};
    const std::vector<const char*> both = {"layout0", "layout1"}, first = {"layout0"};
    // Both ids listed: every layout is reached by the loader.
    EXPECT_TRUE(CheckPlacedModels(layouts, &both).empty());
    // Layouts of a file the loader lists nothing from are not the menu's (the editor's new table).
    EXPECT_TRUE(CheckPlacedModels(layouts).empty());
    // Listing only layout0 leaves layout1, named Table1, unlisted; the message gives both its name
    // and its id.
    const std::vector<std::string> errors = CheckPlacedModels(layouts, &first);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the built-in layout \"Table1\" (layout1) is listed by no BuiltinLayoutLoader.builtinLayouts"),
              std::string::npos)
        << errors[0];
}

namespace
{
// A moving-bouncer part as the game ships it: a snapping-part root named with the marker, the
// script on its element child.
Json VariantBouncer()
{
    // The root carries SnappingPart and the id partBouncer and its name holds the marker Bouncer;
    // its child is named through the ElementChildName placeholder and carries the MovingBouncer
    // script.
    return Json{{"name", "Bouncer"},
                {"id", "partBouncer"},
                {"components", Json::array({Json{{"script", "SnappingPart"}}})},
                {"children", Json::array({Json{{"name", "${ElementChildName}"},
                                               {"components", Json::array({Json{{"script", "MovingBouncer"}}})}}})}};
}
} // namespace

TEST(PartCatalog, APartWithAVariantElementHasTheRootNameAndChildTheSnappingPartNeeds)
{
    // ElementChildName resolves the child's placeholder to Element; each marker is the text a root
    // name must hold when its element child carries the matching script, as the Spinner case
    // shows.
    const std::map<std::string, std::string> constants = {
        {"ElementChildName", "Element"}, {"MovingBouncerMarker", "Bouncer"}, {"SpinnerMarker", "Spinner"}};
    struct Case
    {
        const char* name;
        std::function<void(Json&)> change;
        const char* error;  // empty: accepted
    };
    // The last case changes both the id, away from the part prefix, and the root script; the
    // prefab is then not held to these rules and no error comes.
    const Case cases[] = {
        {"as shipped", [](Json&) {}, ""},
        {"a table-part root", [](Json& p) { p["components"][0]["script"] = "TablePart"; }, "its root has no SnappingPart"},
        {"a name without the marker", [](Json& p) { p["name"] = "Sinker"; }, "its name does not hold \"Bouncer\""},
        {"the element under another name", [](Json& p) { p["children"][0]["name"] = "Post"; }, "no child named \"Element\""},
        {"the script a level deeper",
         [](Json& p) {
             // Copies the element and puts in its place a new scriptless Element child that holds
             // the copy renamed Post; an Element child thus exists, yet the expected error is
             // still that no child is named Element.
             Json element = p["children"][0];
             p["children"][0] = Json{{"name", "Element"}, {"children", Json::array({element})}};
             p["children"][0]["children"][0]["name"] = "Post";
         },
         "no child named \"Element\""},
        {"a spinner on the bouncer's element", [](Json& p) { p["children"][0]["components"][0]["script"] = "Spinner"; },
         "its name does not hold \"Spinner\""},
        {"no part prefab", [](Json& p) { p["id"] = "decorBouncer"; p["components"][0]["script"] = "TablePart"; }, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Json prefab = VariantBouncer();
        c.change(prefab);
        std::vector<std::string> errors;
        // The check runs on a prefab source alone; no level is given.
        BundleTools::CheckPartCatalog({{"Prefabs.json", Json{{"file", "sharedassets2.assets"}, {"scene", Json::array({prefab})}}}},
                                      constants, errors);
        // All errors joined one per line, so a wrong count shows every message.
        std::string all;
        for (const std::string& error : errors)
            all += error + "\n";
        // An empty expected text means the prefab must be accepted.
        if (std::string(c.error).empty())
        {
            EXPECT_TRUE(errors.empty()) << all;
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << all;
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        // Each message opens with the source and the part, in the form Prefabs.json: the part
        // "...".
        EXPECT_EQ(errors[0].rfind("Prefabs.json: the part \"", 0), 0u) << errors[0];
    }
}
