// The shipped game built whole from its content folder, and every name its scripts look up found in
// what was built: the levels they load, the tags and layer they use, the objects and children they
// find by name, the references and arrays they take for granted, the one palette order, and the
// built-in layouts.
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "Tests/BundleBuilder/BundleTestSupport.h"
#include "Tools/BundleBuilder/PartCatalog.h"
#include "Tools/BundleBuilder/ScriptFieldRules.h"
#include "Tools/BundleBuilder/SharedConstants.h"

namespace
{
using BundleTools::Json;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GameContentBuild : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        std::vector<BundleTools::BundleSource> texts;
        std::vector<std::string> errors;
        ASSERT_TRUE(BundleTools::CollectSources(BundleTools::DefaultContentFolder(), texts, errors)) << errors[0];
        for (const BundleTools::BundleSource& text : texts)
            sources.emplace_back(text.name, Json::parse(text.text));
        ASSERT_TRUE(BundleTools::ParseSharedConstants(ReadText(BundleTools::DefaultConstantsFile()), constants, errors,
                                                      BundleTools::DefaultConstantsFile()))
            << errors[0];
    }

    // A source text with "${Name}" replaced; a name the game's constants lack stays as written.
    std::string Resolved(const std::string& text) const
    {
        std::string result;
        return BundleTools::SubstituteConstant(text, constants, result, nullptr) ? result : text;
    }

    std::string Constant(const std::string& name) const
    {
        const auto found = constants.find(name);
        EXPECT_NE(found, constants.end()) << name;
        return found == constants.end() ? std::string() : found->second;
    }

    // The scene-form source writing the given file (a level or the shared assets), merged.
    std::vector<const Json*> SceneRoots(const std::string& file) const
    {
        std::vector<const Json*> roots;
        for (const auto& [name, source] : sources)
            if (source.value("file", "") == file && source.contains("scene"))
                for (const Json& root : source["scene"])
                    roots.push_back(&root);
        return roots;
    }

    // Every object of the given file whose components include `script`, or all of them for "".
    void Collect(const Json& node, const std::string& script, std::vector<const Json*>& found) const
    {
        bool match = script.empty();
        if (node.contains("components"))
            for (const Json& component : node["components"])
                match = match || component.value("script", "") == script;
        if (match)
            found.push_back(&node);
        if (node.contains("children"))
            for (const Json& child : node["children"])
                Collect(child, script, found);
    }

    std::vector<const Json*> Objects(const std::string& file, const std::string& script = "") const
    {
        std::vector<const Json*> found;
        for (const Json* root : SceneRoots(file))
            Collect(*root, script, found);
        return found;
    }

    const Json* Child(const Json& parent, const std::string& name) const
    {
        if (parent.contains("children"))
            for (const Json& child : parent["children"])
                if (Resolved(child.value("name", "")) == name)
                    return &child;
        return nullptr;
    }

    // The level file of a level name, through the build settings' order.
    std::string LevelFile(const std::string& level) const
    {
        for (const auto& [name, source] : sources)
            if (source.contains("objects"))
                for (const Json& object : source["objects"])
                    if (object.value("class", "") == "BuildSettings")
                    {
                        const Json& levels = object["fields"]["levels"];
                        for (size_t i = 0; i < levels.size(); ++i)
                            if (Resolved(levels[i].get<std::string>()) == level)
                                return i == 0 ? std::string("mainData") : "level" + std::to_string(i - 1);
                    }
        return "";
    }

    const Json* Manager(const std::string& klass) const
    {
        for (const auto& [name, source] : sources)
            if (source.contains("objects"))
                for (const Json& object : source["objects"])
                    if (object.value("class", "") == klass)
                        return &object["fields"];
        return nullptr;
    }

    std::vector<std::pair<std::string, Json>> sources;
    std::map<std::string, std::string> constants;
};

// Built from cold with the builder's own checks, and those checks called again on the sources so a
// fault is named here even if the build stops calling one of them.
TEST_F(GameContentBuild, TheWholeGameBuildsFromColdAndPassesTheContentChecks)
{
    const BundleTools::BuildReport report = Build(sources);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    EXPECT_TRUE(ReadFolder(Scratch("Data")).count("level3")) << "the last level was not written";

    std::vector<std::string> errors;
    BundleTools::CheckPartCatalog(sources, constants, errors);
    BundleTools::CheckTableContent(sources, constants, errors);
    BundleTools::CheckScriptFieldRules(sources, BundleTools::GameScriptFieldRules(), errors);
    for (const std::string& error : errors)
        ADD_FAILURE() << error;

    // Every built-in layout comes out of the layout writer and through the layout check.
    const std::vector<std::string> models = BundleTools::PartModelNames(constants);
    size_t layouts = 0;
    for (const auto& [name, source] : sources)
        if (source.contains("objects"))
            for (const Json& object : source["objects"])
                if (object.value("generator", "") == "layout")
                {
                    Json params = object["params"];
                    BundleTools::AddCatalogToLayoutParams("layout", models, params);
                    std::vector<uint8_t> bytes;
                    std::string error;
                    EXPECT_TRUE(BundleTools::LayoutBytesFromDescription(params, bytes, &error))
                        << name << " " << params.value("name", "") << ": " << error;
                    ++layouts;
                }
    EXPECT_GT(layouts, 1u) << "no built-in layouts among the sources";
}

// The level names the scripts load are the build settings' levels in their order; the tags they
// find and set are declared; the part layer is the one the editing scripts test for.
TEST_F(GameContentBuild, TheLevelsTagsAndLayerTheScriptsNameAreDeclared)
{
    const Json* buildSettings = Manager("BuildSettings");
    ASSERT_NE(buildSettings, nullptr);
    std::vector<std::string> levels;
    for (const Json& level : (*buildSettings)["levels"])
        levels.push_back(Resolved(level.get<std::string>()));
    EXPECT_EQ(levels, (std::vector<std::string>{Constant("LevelStartup"), Constant("LevelMenu"), Constant("LevelPlay"),
                                                Constant("LevelEditor"), Constant("LevelInfo")}));
    // Each level's scene source is the one its file holds: the start-up screen is the first scene.
    const std::pair<const char*, const char*> levelScripts[] = {
        {"LevelStartup", "StartupScreen"}, {"LevelMenu", "GameState"}, {"LevelPlay", "TableBuilder"},
        {"LevelEditor", "TableEditor"},    {"LevelInfo", "InfoScreen"}};
    for (const auto& [level, script] : levelScripts)
        EXPECT_FALSE(Objects(LevelFile(Constant(level)), script).empty()) << Constant(level) << " has no " << script;

    const Json* tagManager = Manager("TagManager");
    ASSERT_NE(tagManager, nullptr);
    std::set<std::string> tags = {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"};
    for (const Json& tag : (*tagManager)["tags"])
        tags.insert(Resolved(tag.get<std::string>()));
    // BallController compares its own tag with the ball's name.
    for (const char* used : {"TagBall", "TagSupport", "TagPart", "TagFixedPart", "SkinExemptTag", "BallName", "TagMainCamera"})
        EXPECT_TRUE(tags.count(Constant(used))) << used << " is no declared tag";
    // A tag written in content but never declared would fail silently at load.
    for (const auto& [name, source] : sources)
        if (source.contains("scene"))
            for (const Json& root : source["scene"])
            {
                std::vector<const Json*> all;
                Collect(root, "", all);
                for (const Json* object : all)
                    if (object->contains("tag"))
                        EXPECT_TRUE(tags.count(Resolved((*object)["tag"].get<std::string>())))
                            << name << ": " << object->value("name", "") << " has the undeclared tag " << (*object)["tag"];
            }
    EXPECT_EQ(Resolved(tagManager->value("User Layer 8", "")), Constant("LayerBoard"));
}

// Every name a script finds with GameObject.Find or Transform.Find is listed here with where it must
// be; the scripts are scanned so that a new lookup cannot go unlisted.
TEST_F(GameContentBuild, EveryObjectTheScriptsFindByNameIsInTheBuiltLevelsAndPrefabs)
{
    const std::string play = LevelFile(Constant("LevelPlay")), editor = LevelFile(Constant("LevelEditor"));
    const std::string prefabs = "sharedassets2.assets";
    const std::string table = Constant("TableObjectName");

    enum class Where
    {
        InLevel,          // GameObject.Find: anywhere in the level
        UnderTable,       // a child of the level's table root (TableBuilder/TableEditor.tableRoot)
        UnderScript,      // a child of every object holding the script
        PrefabRoot,       // a root object of the shared assets
        Optional,         // looked for with a null test: only some parts have it
        MadeAtRunTime,    // the table builder or the editor makes it at start
    };
    struct Lookup
    {
        const char* constant;
        Where where;
        std::vector<std::string> files;  // InLevel/UnderTable: the levels; UnderScript: the script
    };
    const std::vector<Lookup> lookups = {
        {"TableObjectName", Where::InLevel, {play, editor}},
        {"PartsContainerName", Where::InLevel, {play, editor}},
        {"GridContainerName", Where::InLevel, {play, editor}},
        {"LayoutEditorName", Where::InLevel, {editor}},
        {"PlayfieldBaseName", Where::UnderTable, {play, editor}},
        {"PlayOnlyName", Where::UnderTable, {editor}},
        {"PlayfieldTextureName", Where::UnderTable, {play}},
        {"BumperCapName", Where::UnderScript, {"Bumper"}},
        {"TrackMeshName", Where::UnderScript, {"TrackMeshBuilder"}},
        {"BallName", Where::PrefabRoot, {}},
        {"TrackCapName", Where::Optional, {}},
        {"AnchorName", Where::Optional, {}},
        {"LiftSiblingName", Where::Optional, {}},
        {"PartHighlightName", Where::Optional, {}},
        {"PartFillChild", Where::Optional, {}},
        {"ElementChildName", Where::Optional, {}},
        {"PartBodyChild", Where::Optional, {}},
        {"PartMarkerName", Where::Optional, {}},
        {"PartGuidesName", Where::Optional, {}},
        {"PartGuidePrefix", Where::Optional, {}},
        {"PartPartnerName1", Where::Optional, {}},
        {"PartPartnerName2", Where::Optional, {}},
        {"PartGuideLineName", Where::Optional, {}},
        {"GridCellPrefix", Where::MadeAtRunTime, {}},
    };

    std::set<std::string> listed;
    for (const Lookup& lookup : lookups)
    {
        listed.insert(lookup.constant);
        const std::string name = Constant(lookup.constant);
        SCOPED_TRACE(std::string(lookup.constant) + " \"" + name + "\"");
        switch (lookup.where)
        {
        case Where::InLevel:
            for (const std::string& file : lookup.files)
            {
                bool found = false;
                for (const Json* object : Objects(file))
                    found = found || Resolved(object->value("name", "")) == name;
                EXPECT_TRUE(found) << "not in " << file;
            }
            break;
        case Where::UnderTable:
            for (const std::string& file : lookup.files)
            {
                const Json* root = nullptr;
                for (const Json* candidate : SceneRoots(file))
                    if (Resolved(candidate->value("name", "")) == table)
                        root = candidate;
                ASSERT_NE(root, nullptr) << "no " << table << " in " << file;
                EXPECT_NE(Child(*root, name), nullptr) << "not under " << table << " in " << file;
            }
            break;
        case Where::UnderScript:
        {
            const std::vector<const Json*> holders = Objects(prefabs, lookup.files[0]);
            EXPECT_FALSE(holders.empty()) << "no prefab holds " << lookup.files[0];
            for (const Json* holder : holders)
                EXPECT_NE(Child(*holder, name), nullptr) << "not under " << holder->value("name", "");
            break;
        }
        case Where::PrefabRoot:
        {
            bool found = false;
            for (const Json* root : SceneRoots(prefabs))
                found = found || Resolved(root->value("name", "")) == name;
            EXPECT_TRUE(found) << "no prefab of that name";
            break;
        }
        case Where::Optional:
        case Where::MadeAtRunTime:
            break;
        }
    }

    // Lookups in the scripts: through a shared constant, never a literal, and every constant listed.
    const std::regex byConstant(R"(\.Find\(\s*ContentNames\.(\w+))"), byLiteral(R"(\.Find\(\s*")");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(QUARN_SOURCE_DIR) + "/Game/Scripts"))
    {
        if (entry.path().extension() != ".cs")
            continue;
        const std::string text = ReadText(entry.path().string());
        EXPECT_FALSE(std::regex_search(text, byLiteral)) << entry.path() << " finds an object by a literal name";
        for (auto match = std::sregex_iterator(text.begin(), text.end(), byConstant); match != std::sregex_iterator(); ++match)
            EXPECT_TRUE(listed.count((*match)[1].str())) << entry.path() << " finds ContentNames." << (*match)[1].str()
                                                         << ", which this test does not list";
    }
}
}
