// The fields the game's scripts take for granted: unset references, short arrays and arrays shorter
// than their partner are refused with the source, script and field named.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "Tools/BundleBuilder/ScriptFieldRules.h"

namespace
{
using BundleTools::Json;
using Kind = BundleTools::ScriptFieldRule::Kind;

// Rules for the table-driven test: a kind, a count that only AtLeast uses, and a partner name that
// NoShorterThan and SameLength use. A bare partner ("prefabs", "first") is another field of the
// same component. The dotted "Table.materials" is left without a matching component in every case,
// which the "no partner component in the source" case accepts.
const std::vector<BundleTools::ScriptFieldRule> kRules = {
    {"Hud", "clip", Kind::Set, 0, nullptr},
    {"Hud", "stars", Kind::AtLeast, 3, nullptr},
    {"Editor", "icons", Kind::NoShorterThan, 0, "prefabs"},
    {"Editor", "skins", Kind::SameLength, 0, "Table.materials"},
    {"Switch", "second", Kind::SameLength, 0, "first"},
};

// Builds a reference array of set entries {"id":"a0"}, {"id":"a1"}, … followed by nulls, so Ids(2,
// 1) has three entries, two of them set. Rules that count set references and rules that compare
// lengths therefore read such an array differently.
Json Ids(int set, int unset)
{
    Json list = Json::array();
    for (int i = 0; i < set; ++i)
        list.push_back(Json{{"id", "a" + std::to_string(i)}});
    for (int i = 0; i < unset; ++i)
        list.push_back(nullptr);
    return list;
}

// A level whose one object holds the component, and a prefab source with it nested two deep.
std::vector<std::string> Check(const std::string& script, const Json& fields, bool nested = false)
{
    // With nested, the component sits on a child of the prefab's top object, so that case is
    // refused only if the check walks children. Otherwise it sits on a top-level object of a
    // level.
    const Json component = Json{{"script", script}, {"fields", fields}};
    const Json source = nested ? Json{{"file", "sharedassets2.assets"},
                                      {"scene", {{{"name", "Prefab"}, {"children", {{{"name", "Inner"}, {"components", {component}}}}}}}}}
                               : Json{{"file", "level1"}, {"scene", {{{"name", "Object"}, {"components", {component}}}}}};
    std::vector<std::string> errors;
    // Every case is the single source Source.json, which is why the expected messages start with
    // that name.
    BundleTools::CheckScriptFieldRules({{"Source.json", source}}, kRules, errors);
    return errors;
}

TEST(ScriptFieldRules, BrokenFieldsAreRefusedNamingSourceScriptAndField)
{
    // A component that passes: clip is set and stars holds exactly the three set references that
    // the AtLeast 3 rule asks for.
    const Json good = {{"clip", {{"id", "beep"}}}, {"stars", Ids(3, 0)}};
    struct Case
    {
        const char* name;
        std::string script;
        Json fields;
        bool nested;
        std::string error;  // empty: accepted
    };
    // The expected text is matched as a substring of the first error, so a case may give only the
    // part it cares about. Worked cases: an empty id or empty path counts as unset, while a
    // non-empty path counts as set. "same length in one component" pairs first (2 entries) with
    // second (1 set plus 1 null, 2 entries), so SameLength counts entries and accepts it. "array
    // with a hole" has three entries but only two set, so AtLeast refuses it.
    const Case cases[] = {
        {"all set", "Hud", good, false, ""},
        {"nested in a prefab", "Hud", Json::object(), true, "Source.json: Hud.clip must be set"},
        {"missing reference", "Hud", {{"stars", Ids(3, 0)}}, false, "Source.json: Hud.clip must be set"},
        {"empty id", "Hud", {{"clip", {{"id", ""}}}, {"stars", Ids(3, 0)}}, false, "Hud.clip must be set"},
        {"an object of the level", "Hud", {{"clip", {{"path", "Table/Plunger"}}}, {"stars", Ids(3, 0)}}, false, ""},
        {"empty path", "Hud", {{"clip", {{"path", ""}}}, {"stars", Ids(3, 0)}}, false, "Hud.clip must be set"},
        {"array with a hole", "Hud", {{"clip", {{"id", "beep"}}}, {"stars", Ids(2, 1)}}, false,
         "Hud.stars holds 2 set references; the script uses 3"},
        {"array missing", "Hud", {{"clip", {{"id", "beep"}}}}, false, "Hud.stars holds 0 set references"},
        {"partner shorter", "Editor", {{"icons", Ids(2, 0)}, {"prefabs", Ids(3, 0)}}, false,
         "Editor.icons is shorter (2) than prefabs (3)"},
        {"partner equal", "Editor", {{"icons", Ids(3, 0)}, {"prefabs", Ids(3, 0)}}, false, ""},
        {"same length in one component", "Switch", {{"first", Ids(2, 0)}, {"second", Ids(1, 1)}}, false, ""},
        {"unequal in one component", "Switch", {{"first", Ids(2, 0)}, {"second", Ids(3, 0)}}, false,
         "Switch.second holds 3 entries and first 2"},
        {"no partner component in the source", "Editor", {{"skins", Ids(2, 0)}}, false, ""},
        {"another script", "Other", Json::object(), false, ""},
    };
    for (const Case& c : cases)
    {
        // Adds the case name to any failure message from this iteration.
        SCOPED_TRACE(c.name);
        const std::vector<std::string> errors = Check(c.script, c.fields, c.nested);
        if (c.error.empty())
        {
            // The streamed errors[0] is evaluated only when the expectation fails, that is, only
            // when errors holds something.
            EXPECT_TRUE(errors.empty()) << errors[0];
            continue;
        }
        // ASSERT leaves the whole test, so later cases are skipped, but errors[0] below is never
        // read from an empty vector.
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
}

// The shipped play level meets the game's rules, and loses them when the HUD's help picture goes.
TEST(ScriptFieldRules, ThePlayLevelsHudHasEverythingItDraws)
{
    // Reads the shipped play level from the source tree that QUARN_SOURCE_DIR names.
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/Content/Scenes/Table.json");
    Json level = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    std::vector<std::string> errors;
    BundleTools::CheckScriptFieldRules({{"Table.json", level}}, BundleTools::GameScriptFieldRules(), errors);
    EXPECT_TRUE(errors.empty()) << errors[0];

    // Only top-level scene objects are walked, and their GameHud components lose helpPicture.
    for (Json& object : level["scene"])
        if (object.contains("components"))
            for (Json& component : object["components"])
                if (component.value("script", "") == "GameHud")
                    component["fields"].erase("helpPicture");
    // Emptied so that the count below covers only the second run.
    errors.clear();
    BundleTools::CheckScriptFieldRules({{"Table.json", level}}, BundleTools::GameScriptFieldRules(), errors);
    // Exactly one error: removing that one field breaks a single rule and nothing else.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Table.json: GameHud.helpPicture must be set"), std::string::npos) << errors[0];
}
}

namespace
{
// A level of one object per component, checked against the game's rules.
std::vector<std::string> CheckGame(const std::vector<Json>& components)
{
    // One object per component, so any rule that links two scripts finds them on different objects
    // of the same level.
    Json scene = Json::array();
    for (const Json& component : components)
        scene.push_back(Json{{"name", "Object"}, {"components", {component}}});
    std::vector<std::string> errors;
    BundleTools::CheckScriptFieldRules({{"Level.json", Json{{"file", "level1"}, {"scene", scene}}}},
                                       BundleTools::GameScriptFieldRules(), errors);
    return errors;
}

Json ScriptComponent(const std::string& script, const Json& fields) { return Json{{"script", script}, {"fields", fields}}; }
} // namespace

// Each array the game's scripts index by the skin or walk to a fixed place, and each reference they
// use without a test: a fixture that holds enough passes, and the same fixture one entry short (or
// one too many beside its partner, or the reference unset) is refused naming the field.
TEST(ScriptFieldRules, TheGamesSkinMaterialAndGuideArraysAreLongEnough)
{
    // Three skin materials: the length that the partSkins fixtures below are measured against.
    const Json table = ScriptComponent("TableController", {{"skinMaterials", Ids(3, 0)}});
    // Holds each SweepMeshBuilder array at the shortest length these cases accept: two corner
    // ends, one corner path, three back ends and three back paths.
    const Json fill = Json{{"cornerEnds", Ids(2, 0)}, {"cornerPath", Ids(1, 0)}, {"backEnds", Ids(3, 0)}, {"backPath", Ids(3, 0)}};
    // Copies fill and replaces one field, so a fixture differs from the passing set only there.
    // For example, fillWith("cornerEnds", 1) keeps the other three arrays at their minimum.
    auto fillWith = [&](const char* field, int count) {
        Json fields = fill;
        fields[field] = Ids(count, 0);
        return ScriptComponent("SweepMeshBuilder", fields);
    };
    struct Case
    {
        const char* name;
        std::vector<Json> good;
        std::vector<Json> broken;
        std::string error;
    };
    // Broken fixtures fall one entry short, apart from TableEditor.partSkins, which is one over (4
    // against 3 skin materials) because a length match is refused either way. toolIcons stays at
    // 14 in both fixtures so only partSkins differs, and maskTextures has four entries with one of
    // them null.
    const Case cases[] = {
        {"play level's part skins", {ScriptComponent("TableBuilder", {{"partSkins", Ids(3, 0)}}), table},
         {ScriptComponent("TableBuilder", {{"partSkins", Ids(2, 0)}}), table},
         "Level.json: TableBuilder.partSkins holds 2 entries and TableController.skinMaterials 3"},
        {"editor's part skins", {table, ScriptComponent("TableEditor", {{"partSkins", Ids(3, 0)}, {"toolIcons", Ids(14, 0)}})},
         {table, ScriptComponent("TableEditor", {{"partSkins", Ids(4, 0)}, {"toolIcons", Ids(14, 0)}})},
         "TableEditor.partSkins holds 4 entries and TableController.skinMaterials 3"},
        {"switcher's two materials",
         {ScriptComponent("SkinMaterialSwitcher", {{"primaryMaterials", Ids(3, 0)}, {"secondaryMaterials", Ids(3, 0)}})},
         {ScriptComponent("SkinMaterialSwitcher", {{"primaryMaterials", Ids(3, 0)}, {"secondaryMaterials", Ids(2, 0)}})},
         "SkinMaterialSwitcher.secondaryMaterials holds 2 entries and primaryMaterials 3"},
        {"playfield picture's masks", {ScriptComponent("PlayfieldTexture", {{"maskTextures", Ids(4, 0)}})},
         {ScriptComponent("PlayfieldTexture", {{"maskTextures", Ids(3, 1)}})},
         "PlayfieldTexture.maskTextures holds 3 set references; the script uses 4"},
        {"ribbon's material", {ScriptComponent("TrailRibbon", {{"material", Json{{"id", "wire"}}}})},
         {ScriptComponent("TrailRibbon", Json::object())}, "TrailRibbon.material must be set"},
        {"track materials", {ScriptComponent("TrackMeshBuilder", {{"materials", Ids(6, 0)}})},
         {ScriptComponent("TrackMeshBuilder", {{"materials", Ids(5, 1)}})},
         "TrackMeshBuilder.materials holds 5 set references; the script uses 6"},
        {"corner fill's ends", {fillWith("cornerEnds", 2)}, {fillWith("cornerEnds", 1)}, "SweepMeshBuilder.cornerEnds holds 1"},
        {"corner fill's path", {fillWith("cornerPath", 1)}, {fillWith("cornerPath", 0)}, "SweepMeshBuilder.cornerPath holds 0"},
        {"backed fill's ends", {fillWith("backEnds", 3)}, {fillWith("backEnds", 2)}, "SweepMeshBuilder.backEnds holds 2"},
        {"backed fill's path", {fillWith("backPath", 3)}, {fillWith("backPath", 2)}, "SweepMeshBuilder.backPath holds 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> errors = CheckGame(c.good);
        EXPECT_TRUE(errors.empty()) << errors[0];
        errors = CheckGame(c.broken);
        // Each broken fixture breaks exactly one rule, so exactly one error is expected.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
}

namespace
{
// Two levels, each of one object per component: the editor's and the play level's.
std::vector<std::string> CheckLevels(const std::vector<Json>& editor, const std::vector<Json>& play)
{
    // Wraps components into a level, one object each, under the given file name.
    auto level = [](const char* file, const std::vector<Json>& components) {
        Json scene = Json::array();
        for (const Json& component : components)
            scene.push_back(Json{{"name", "Object"}, {"components", {component}}});
        return Json{{"file", file}, {"scene", scene}};
    };
    std::vector<std::string> errors;
    // The editor level is Editor.json and the play level is Table.json. The messages below name
    // the Table.json field first and the Editor.json field second.
    BundleTools::CheckSharedFieldRules({{"Editor.json", level("level3", editor)}, {"Table.json", level("level2", play)}},
                                       BundleTools::GameSharedFieldRules(), errors);
    return errors;
}

Json OneField(const char* script, const char* field, const Json& value)
{
    return Json{{"script", script}, {"fields", {{field, value}}}};
}

Json IdList(std::initializer_list<const char*> ids)
{
    Json list = Json::array();
    for (const char* id : ids)
        list.push_back(Json{{"id", id}});
    return list;
}

// A table saved in the editor is played by the play level and checked by the server: the levels must
// offer the same skins with the same materials and the same palette, or a saved table plays with
// other colours, other parts, or not at all.
TEST(SharedFieldRules, LevelsThatDisagreeOnSkinsOrPaletteAreRefused)
{
    // Three skin materials, three part skins and a two-entry palette that both levels share in the
    // "alike" case.
    const Json skins = IdList({"playfield", "playfieldB", "playfieldC"});
    const Json parts = IdList({"wall", "wallB", "wallC"});
    const Json palette = IdList({"partWall", "partBumper"});
    struct Case
    {
        const char* name;
        Json editorTable, playTable, editorParts, playParts, editorPalette, playPalette;
        std::string error;  // empty: accepted
    };
    // "one index, two materials" keeps the length at 3 but swaps entry 1 from playfieldB to wall.
    // "palette in another order" has the same two ids reversed and is refused with its own message
    // rather than an entry mismatch. A shorter palette reports only its length.
    const Case cases[] = {
        {"alike", skins, skins, parts, parts, palette, palette, ""},
        {"one skin fewer in play", skins, IdList({"playfield", "playfieldB"}), parts, parts, palette, palette,
         "Table.json: TableController.skinMaterials holds 2 entries and Editor.json: TableController.skinMaterials 3"},
        {"one index, two materials", skins, IdList({"playfield", "wall", "ball"}), parts, parts, palette, palette,
         "Table.json: TableController.skinMaterials entry 1 is"},
        {"the parts' skins differ", skins, skins, IdList({"bumper", "flipper", "wall"}), parts, palette, palette,
         "Table.json: TableBuilder.partSkins entry 0 is {\"id\":\"wall\"} and in Editor.json: TableEditor.partSkins {\"id\":\"bumper\"}"},
        {"a part missing from the play level", skins, skins, parts, parts, palette, IdList({"partWall"}),
         "TableBuilder.partPrefabs holds 1 entries and Editor.json: TableEditor.partPrefabs 2"},
        {"palette in another order", skins, skins, parts, parts, palette, IdList({"partBumper", "partWall"}),
         "the part models of the palette must be the same in every level"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> errors =
            CheckLevels({OneField("TableController", "skinMaterials", c.editorTable),
                         Json{{"script", "TableEditor"}, {"fields", {{"partSkins", c.editorParts}, {"partPrefabs", c.editorPalette}}}}},
                        {OneField("TableController", "skinMaterials", c.playTable),
                         Json{{"script", "TableBuilder"}, {"fields", {{"partSkins", c.playParts}, {"partPrefabs", c.playPalette}}}}});
        if (c.error.empty())
        {
            EXPECT_TRUE(errors.empty()) << errors[0];
            continue;
        }
        // Each case carries one disagreement, and exactly one error is expected for it.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
}

// The shipped editor and play levels offer one skin set and one palette.
TEST(SharedFieldRules, TheShippedLevelsAgree)
{
    std::vector<std::pair<std::string, Json>> sources;
    for (const char* name : {"Editor.json", "Table.json"})
    {
        std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/Content/Scenes/" + name);
        sources.emplace_back(name, Json::parse(std::string(std::istreambuf_iterator<char>(in), {})));
    }
    std::vector<std::string> errors;
    BundleTools::CheckSharedFieldRules(sources, BundleTools::GameSharedFieldRules(), errors);
    EXPECT_TRUE(errors.empty()) << errors[0];
    size_t skins = 0;
    // FirstFieldLength must find skinMaterials in these sources, and it writes that length into
    // skins. The shipped levels must offer at least two skins.
    ASSERT_TRUE(BundleTools::FirstFieldLength(sources, "TableController", "skinMaterials", skins));
    EXPECT_GE(skins, 2u);
}
}
