// The shipped game built whole from its content folder, and every name its scripts look up found in
// what the builder wrote (read back from the built files, not taken from the sources): the levels
// they load, the tags and layer they use, the objects and children they find by name, the built-in
// layouts the game reads; and the builder's own checks called again on the sources.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/BundleBuilder/BundleTestSupport.h"
#include "Tools/BundleBuilder/LayoutThumbnail.h"
#include "Tools/BundleBuilder/PartCatalog.h"
#include "Tools/BundleBuilder/SceneDump.h"
#include "Tools/BundleBuilder/ScriptFieldRules.h"
#include "Tools/BundleBuilder/SharedConstants.h"
#include "Tools/LayoutFile/LayoutCheck.h"

namespace
{
using BundleTools::Json;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the builder wrote for the whole game, read back once per process (the build is the costly
// part, and every case reads the same files): the first scene, the levels and the shared asset files
// the checks need, each in the nested scene form with the built tag and layer names.
struct BuiltGame
{
    std::string failure;                // the build's errors or a read's; empty when all was read
    std::set<std::string> written;      // every file of the built Data folder
    std::map<std::string, Json> files;  // by file name
};

// The array under `key`, by reference (the checks keep pointers into the built files), or an empty one.
const Json& Items(const Json& node, const char* key)
{
    static const Json empty = Json::array();
    return node.is_object() && node.contains(key) ? node[key] : empty;
}

std::vector<uint8_t> BytesOfHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The class names of the file's script assets, by path ID: a built script component names its
// script only through that reference.
std::map<long, std::string> ScriptClasses(const Json& file)
{
    std::map<long, std::string> classes;
    for (const Json& object : Items(file, "objects"))
        if (object.value("class", "") == "MonoScript")
            classes[object["pathID"].get<long>()] = object["fields"].value("m_ClassName", "");
    return classes;
}

class GameContentBuild : public BundleTest
{
protected:
    // The shared asset file of the prefabs (the play and editor levels' parts, the ball).
    static constexpr const char* kPrefabFile = "sharedassets2.assets";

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

    // Read back once per process, from the process's one build of the content.
    const BuiltGame& Built()
    {
        static BuiltGame game;
        static bool attempted = false;
        if (attempted)
            return game;
        attempted = true;
        const std::string data = ContentBuild();
        if (data.empty())
        {
            game.failure = "the content build failed";
            return game;
        }
        for (const auto& [name, bytes] : ReadFolder(data))
            game.written.insert(name);
        std::vector<std::string> wanted = {"mainData", kPrefabFile};
        for (const auto& [name, source] : sources)
            if (source.contains("objects"))
                for (const Json& object : source["objects"])
                    if (object.value("generator", "") == "layout")
                        wanted.push_back(source.value("file", ""));
        for (const std::string& file : game.written)
            if (file.rfind("level", 0) == 0)
                wanted.push_back(file);
        for (const std::string& file : wanted)
        {
            if (game.files.count(file))
                continue;
            std::string error;
            if (!BundleTools::DumpSceneFile(data + "/" + file, game.files[file], &error))
                game.failure += file + ": " + error + "\n";
        }
        return game;
    }

    // The built file; fails the case (with the build's errors) when it could not be read.
    const Json& BuiltFile(const std::string& file)
    {
        static const Json empty = Json::object();
        const BuiltGame& game = Built();
        EXPECT_EQ(game.failure, "");
        const auto found = game.files.find(file);
        EXPECT_NE(found, game.files.end()) << file << " was not read back";
        return found == game.files.end() ? empty : found->second;
    }

    std::string Constant(const std::string& name) const
    {
        const auto found = constants.find(name);
        EXPECT_NE(found, constants.end()) << name;
        return found == constants.end() ? std::string() : found->second;
    }

    // Every game object under `node` (itself included) holding the script `script`, or all for "".
    static void Collect(const Json& node, const std::map<long, std::string>& scripts, const std::string& script,
                        std::vector<const Json*>& found)
    {
        bool match = script.empty();
        for (const Json& component : Items(node, "components"))
            if (component.value("class", "") == "MonoBehaviour" && component.contains("fields"))
            {
                const Json& reference = component["fields"].value("m_Script", Json());
                if (reference.is_object() && reference.value("fileID", 0) == 0 && reference.contains("pathID"))
                {
                    const auto held = scripts.find(reference["pathID"].get<long>());
                    match = match || (held != scripts.end() && held->second == script);
                }
            }
        if (match)
            found.push_back(&node);
        for (const Json& child : Items(node, "children"))
            Collect(child, scripts, script, found);
    }

    // Every built object of the file holding `script` (all of them for "").
    std::vector<const Json*> Objects(const std::string& file, const std::string& script = "")
    {
        const Json& built = BuiltFile(file);
        const std::map<long, std::string> scripts = ScriptClasses(built);
        std::vector<const Json*> found;
        for (const Json& root : Items(built, "scene"))
            Collect(root, scripts, script, found);
        return found;
    }

    std::vector<const Json*> Roots(const std::string& file)
    {
        std::vector<const Json*> roots;
        for (const Json& root : Items(BuiltFile(file), "scene"))
            roots.push_back(&root);
        return roots;
    }

    static const Json* Child(const Json& parent, const std::string& name)
    {
        for (const Json& child : Items(parent, "children"))
            if (child.value("name", "") == name)
                return &child;
        return nullptr;
    }

    // A global manager's fields as the first scene holds them.
    const Json* Manager(const std::string& klass)
    {
        for (const Json& object : Items(BuiltFile("mainData"), "objects"))
            if (object.value("class", "") == klass)
                return &object["fields"];
        return nullptr;
    }

    // The built build settings' levels, in order.
    std::vector<std::string> Levels()
    {
        std::vector<std::string> levels;
        if (const Json* settings = Manager("BuildSettings"))
            for (const Json& level : Items(*settings, "levels"))
                levels.push_back(level.get<std::string>());
        return levels;
    }

    // The level file of a level name, through the built build settings' order.
    std::string LevelFile(const std::string& level)
    {
        const std::vector<std::string> levels = Levels();
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i] == level)
                return i == 0 ? std::string("mainData") : "level" + std::to_string(i - 1);
        return "";
    }

    // The checks of the one case below, each on the same built game.
    void CheckContentRulesAndBuiltinLayouts();
    void CheckLevelsTagsAndLayer();
    void CheckObjectsFoundByName();

    std::vector<std::pair<std::string, Json>> sources;
    std::map<std::string, std::string> constants;
};

// Built from cold with the builder's own checks, and those checks called again on the sources so a
// fault is named here even if the build stops calling one of them. The built-in layouts are read as
// the game reads them, from the built text assets, and pass the layout check the server applies;
// each carries its own preview, a JPEG of the editor's thumbnail size that shows more than one colour.
void GameContentBuild::CheckContentRulesAndBuiltinLayouts()
{
    const BuiltGame& game = Built();
    const std::vector<std::string> levels = Levels();
    ASSERT_GE(levels.size(), 2u);
    EXPECT_TRUE(game.written.count("level" + std::to_string(levels.size() - 2))) << "the last level was not written";

    std::vector<std::string> errors;
    BundleTools::CheckPartCatalog(sources, constants, errors);
    BundleTools::CheckTableContent(sources, constants, errors);
    BundleTools::CheckScriptFieldRules(sources, BundleTools::GameScriptFieldRules(), errors);
    for (const std::string& error : errors)
        ADD_FAILURE() << error;

    // The play level's builder indexes its skins with a layout's skin number.
    const std::vector<const Json*> builders = Objects(LevelFile(Constant("LevelPlay")), "TableBuilder");
    ASSERT_EQ(builders.size(), 1u);
    int32_t skins = -1;
    for (const Json& component : (*builders[0])["components"])
        if (component.contains("fields") && component["fields"].contains("partSkins"))
            skins = int32_t(component["fields"]["partSkins"].size());
    ASSERT_GT(skins, 0) << "the built table builder has no skins";
    LayoutFile::LayoutLimits limits;
    limits.modelCount = int32_t(BundleTools::PartModelNames(constants).size());
    limits.skinCount = skins;

    std::set<std::string> layoutFiles;
    for (const auto& [name, source] : sources)
        if (source.contains("objects"))
            for (const Json& object : source["objects"])
                if (object.value("generator", "") == "layout")
                    layoutFiles.insert(source.value("file", ""));
    size_t layouts = 0;
    std::set<std::vector<uint8_t>> thumbnails;
    for (const std::string& file : layoutFiles)
        for (const Json& object : Items(BuiltFile(file), "objects"))
        {
            if (object.value("class", "") != "TextAsset")
                continue;
            const std::string name = object["fields"].value("m_Name", "");
            SCOPED_TRACE(file + " " + name);
            const Json& script = object["fields"].value("m_Script", Json());
            ASSERT_TRUE(script.is_object() && script.contains("hex")) << script.dump();
            const std::vector<uint8_t> bytes = BytesOfHex(script["hex"].get<std::string>());
            LayoutFile::Layout layout;
            std::string error;
            ASSERT_TRUE(LayoutFile::ReadLayout(bytes, name, layout, error, LayoutFile::ReadMode::Whole)) << error;
            EXPECT_TRUE(LayoutFile::CheckLayout(layout, limits, error)) << error;
            ++layouts;
            ASSERT_FALSE(layout.thumbnail.empty()) << "no thumbnail";
            EXPECT_TRUE(thumbnails.insert(layout.thumbnail).second) << "the same thumbnail as another layout";
            Texture2D* picture = CreateObject<Texture2D>();
            const bool decoded = LoadJPEGIntoTexture(*picture, layout.thumbnail.data(), layout.thumbnail.size());
            int width = picture->GetDataWidth(), height = picture->GetDataHeight(), darkest = 255 * 3, brightest = 0;
            if (decoded && picture->GetTextureFormat() == kTexFormatRGB24)
                for (const uint8_t* p = picture->GetRawImageData(), *end = p + size_t(width) * size_t(height) * 3; p < end; p += 3)
                {
                    darkest = std::min(darkest, p[0] + p[1] + p[2]);
                    brightest = std::max(brightest, p[0] + p[1] + p[2]);
                }
            DeleteObject(picture);
            ASSERT_TRUE(decoded) << "the thumbnail is no JPEG";
            EXPECT_EQ(width, BundleTools::kLayoutThumbnailWidth);
            EXPECT_EQ(height, BundleTools::kLayoutThumbnailHeight);
            EXPECT_GT(brightest - darkest, 200) << "a blank thumbnail";
        }
    EXPECT_GT(layouts, 1u) << "no built-in layouts were built";
}

// The level names the scripts load are the built build settings' levels in their order, each level
// holding its script; the tags they find and set are declared; the part layer is the one the editing
// scripts test for.
void GameContentBuild::CheckLevelsTagsAndLayer()
{
    EXPECT_EQ(Levels(), (std::vector<std::string>{Constant("LevelStartup"), Constant("LevelMenu"), Constant("LevelPlay"),
                                                  Constant("LevelEditor"), Constant("LevelInfo")}));
    // Each level's scene is the one its file holds: the start-up screen is the first scene.
    const std::pair<const char*, const char*> levelScripts[] = {
        {"LevelStartup", "StartupScreen"}, {"LevelMenu", "TableBrowser"}, {"LevelPlay", "TableBuilder"},
        {"LevelEditor", "TableEditor"},    {"LevelInfo", "InfoScreen"}};
    for (const auto& [level, script] : levelScripts)
    {
        const std::string file = LevelFile(Constant(level));
        ASSERT_NE(file, "") << Constant(level) << " is no built level";
        EXPECT_FALSE(Objects(file, script).empty()) << Constant(level) << " has no " << script;
    }

    const Json* tagManager = Manager("TagManager");
    ASSERT_NE(tagManager, nullptr);
    std::set<std::string> tags = {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"};
    for (const Json& tag : Items(*tagManager, "tags"))
        tags.insert(tag.get<std::string>());
    // BallController compares its own tag with the ball's name.
    for (const char* used : {"TagBall", "TagSupport", "TagPart", "TagFixedPart", "SkinExemptTag", "BallName", "TagMainCamera"})
        EXPECT_TRUE(tags.count(Constant(used))) << used << " is no declared tag";
    // A tag the built objects carry but the tag manager does not name reads back as a bare number.
    for (const auto& [file, built] : Built().files)
        for (const Json* object : Objects(file))
            if (object->contains("tag"))
                EXPECT_TRUE((*object)["tag"].is_string() && tags.count((*object)["tag"].get<std::string>()))
                    << file << ": " << object->value("name", "") << " has the undeclared tag " << (*object)["tag"];
    EXPECT_EQ(tagManager->value("User Layer 8", ""), Constant("LayerBoard"));
}

// Every name a script finds with GameObject.Find or Transform.Find is listed here with where it must
// be; the scripts are scanned so that a new lookup cannot go unlisted.
void GameContentBuild::CheckObjectsFoundByName()
{
    const std::string play = LevelFile(Constant("LevelPlay")), editor = LevelFile(Constant("LevelEditor"));
    const std::string prefabs = kPrefabFile;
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
                    found = found || object->value("name", "") == name;
                EXPECT_TRUE(found) << "not in " << file;
            }
            break;
        case Where::UnderTable:
            for (const std::string& file : lookup.files)
            {
                const Json* root = nullptr;
                for (const Json* candidate : Roots(file))
                    if (candidate->value("name", "") == table)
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
            for (const Json* root : Roots(prefabs))
                found = found || root->value("name", "") == name;
            EXPECT_TRUE(found) << "no prefab of that name";
            break;
        }
        case Where::Optional:
        case Where::MadeAtRunTime:
            break;
        }
    }

    // Lookups in the scripts: through a shared constant, never a literal, and every constant listed.
    const std::regex byConstant(R"(\.Find\(\s*ContentNames\.\w+\.(\w+))"), byLiteral(R"(\.Find\(\s*")");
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

// One build serves every check: building the whole game is the costly part, and a case per check
// would build it again in each test process the cases are spread over.
TEST_F(GameContentBuild, TheWholeGameBuildsFromColdAndEveryNameItsScriptsLookUpIsInWhatWasBuilt)
{
    ASSERT_EQ(Built().failure, "");
    {
        SCOPED_TRACE("content rules and built-in layouts");
        CheckContentRulesAndBuiltinLayouts();
    }
    {
        SCOPED_TRACE("levels, tags and layer");
        CheckLevelsTagsAndLayer();
    }
    {
        SCOPED_TRACE("objects found by name");
        CheckObjectsFoundByName();
    }
}
}
