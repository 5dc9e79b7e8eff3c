// The nested scene form: what it lowers to, what it refuses, and the dump that prints a built scene
// in it.
#include "BundleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Tools/BundleBuilder/AssemblyTypeNames.h"
#include "Tools/BundleBuilder/BundleDump.h"
#include "Tools/BundleBuilder/SceneDump.h"
#include "Tools/BundleBuilder/ScriptFieldSources.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"

namespace
{
// The folder of the built assemblies, bin/Data/Managed under QUARN_BINARY_DIR.
std::string ManagedFolder()
{
    return std::string(QUARN_BINARY_DIR) + "/bin/Data/Managed";
}

// Every source of the game's content folder, parsed from text to JSON and kept under its source
// name in the order CollectSources gives; a failed collection is recorded as a test failure, but
// whatever was found is still returned.
std::vector<std::pair<std::string, Json>> ContentSources()
{
    std::vector<BundleTools::BundleSource> texts;
    std::vector<std::string> errors;
    EXPECT_TRUE(BundleTools::CollectSources(BundleTools::DefaultContentFolder(), texts, errors));
    std::vector<std::pair<std::string, Json>> sources;
    for (const BundleTools::BundleSource& text : texts)
        sources.emplace_back(text.name, Json::parse(text.text));
    return sources;
}

// Reads a whole text file and parses it; nlohmann's parse throws on text that is not JSON.
Json ReadJson(const std::string& path)
{
    std::ifstream stream(path);
    return Json::parse(std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>()));
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// The serialized file at path, dumped as JSON; on failure the test records the error and a null
// value comes back.
Json Dump(const std::string& path)
{
    Json out;
    std::string error;
    EXPECT_TRUE(BundleTools::DumpSerializedFile(path, "", out, &error)) << error;
    return out;
}

// Equal JSON, numbers within a float's rounding (Euler angles become quaternions through floats).
bool NearlyEqual(const Json& a, const Json& b, std::string& where)
{
    // Any two numbers, integer or floating, are equal within 1e-6, so sqrt(0.5) as a double and
    // the same value stored as a float and read back (0.70710677) both pass.
    if (a.is_number() && b.is_number())
        return std::fabs(a.get<double>() - b.get<double>()) <= 1e-6;
    // Different kinds or sizes fail at once; for objects, equal sizes together with every key of a
    // being found in b mean the key sets are the same.
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_array())
    {
        // On a mismatch the index is prefixed to where before false is returned, so the path grows
        // from the inside out: a mismatch at x inside m_Size of element 3 reads [3].m_Size.x.
        for (size_t i = 0; i < a.size(); ++i)
            if (!NearlyEqual(a[i], b[i], where))
                return (where = "[" + std::to_string(i) + "]" + where, false);
        return true;
    }
    if (a.is_object())
    {
        for (auto it = a.begin(); it != a.end(); ++it)
            if (!b.contains(it.key()) || !NearlyEqual(it.value(), b[it.key()], where))
                return (where = "." + it.key() + where, false);
        return true;
    }
    // Strings, booleans and null are compared exactly.
    return a == b;
}

// A level of bumper posts from a template: each post has a box, a cap child with a sphere, and every
// third one an extra light child; instances move the post and change the box.
Json TemplateScene(int posts)
{
    // The template's Euler rotation of 90 degrees about y is what the raw form writes as a
    // quaternion; the Cap child and the template's fields come from the template alone.
    Json scene = Json::parse(R"({
      "file": "level0",
      "templates": {
        "Post": {"name": "Post", "rotation": {"euler": [0, 90, 0]},
                 "components": [{"class": "BoxCollider", "fields": {"m_Size": {"x": 1, "y": 2, "z": 1}}}],
                 "children": [{"name": "Cap", "position": [0, 1, 0],
                               "components": [{"class": "SphereCollider", "fields": {"m_Radius": 0.5}}]}]}
      },
      "scene": [{"name": "Table", "children": []}]
    })");
    for (int i = 0; i < posts; ++i)
    {
        // Each instance names the template and overrides only m_IsTrigger on the BoxCollider, true
        // for even i; the raw form holds this merged with the template's m_Size on one collider,
        // not added as a second.
        Json post = {{"template", "Post"}, {"position", {i, 0, 0}},
                     {"components", Json::array({{{"class", "BoxCollider"}, {"fields", {{"m_IsTrigger", i % 2 == 0}}}}})}};
        // Children given on an instance come after the template's Cap.
        if (i % 3 == 0)
            post["children"] = Json::array({{{"name", "Glow"}, {"active", false}, {"components", Json::array({{{"class", "Light"}}})}}});
        scene["scene"][0]["children"].push_back(post);
    }
    return scene;
}

// The same level written out by hand in the raw form, object by object in the same order.
Json TemplateSceneRaw(int posts)
{
    Json objects = Json::array();
    // Ids go<n> and t<n> come from one counter in the order add is called, so they follow the
    // nested form's depth-first order.
    int next = 0;
    // Writes a game object, then its Transform, then its components, the order the nested form
    // lowers to; returns the Transform's slot in objects and its id.
    auto add = [&](const std::string& name, bool active, const Json& transform, const std::string& father, std::vector<std::pair<std::string, Json>> components) {
        const std::string go = "go" + std::to_string(next), t = "t" + std::to_string(next);
        ++next;
        // The Transform is always the first entry of m_Component; each later entry pairs a number
        // chosen by the component's class with the component's id.
        Json entries = Json::array({{{"first", 4}, {"second", {{"id", t}}}}});
        Json objectsOf = Json::array();
        int c = 0;
        for (auto& [className, fields] : components)
        {
            const std::string id = go + "c" + std::to_string(c++);
            entries.push_back({{"first", className == "BoxCollider" ? 65 : className == "SphereCollider" ? 135 : 108}, {"second", {{"id", id}}}});
            // Every component, and the Transform below, points back to its game object through
            // m_GameObject.
            fields["m_GameObject"] = {{"id", go}};
            objectsOf.push_back({{"class", className}, {"id", id}, {"fields", fields}});
        }
        objects.push_back({{"class", "GameObject"}, {"id", go}, {"fields", {{"m_Component", entries}, {"m_Name", name}, {"m_IsActive", active ? 1 : 0}}}});
        Json tf = transform;
        tf["m_GameObject"] = {{"id", go}};
        // Children start empty and are filled by child as they are made; a root gets no m_Father
        // at all.
        tf["m_Children"] = Json::array();
        if (!father.empty())
            tf["m_Father"] = {{"id", father}};
        objects.push_back({{"class", "Transform"}, {"id", t}, {"fields", tf}});
        for (Json& o : objectsOf)
            objects.push_back(o);
        // The Transform's slot is the last index less the components just added: for Table, with
        // none, objects holds go0 at 0 and t0 at 1, so 2 - 1 - 0 = 1.
        return std::make_pair(objects.size() - 1 - objectsOf.size(), t);
    };
    // Appends a child's transform id to its father's m_Children, in the order the children are
    // made.
    auto child = [&](size_t fatherSlot, const std::string& childTransform) {
        objects[fatherSlot]["fields"]["m_Children"].push_back({{"id", childTransform}});
    };
    const auto [tableSlot, tableT] = add("Table", true, Json::object(), "", {});
    // A 90-degree turn about y is the quaternion (0, sin 45°, 0, cos 45°), both parts equal to
    // sqrt(0.5).
    const double s = std::sqrt(0.5);
    for (int i = 0; i < posts; ++i)
    {
        // The post's BoxCollider holds the template's m_Size and the instance's m_IsTrigger in one
        // set of fields.
        const auto [postSlot, postT] = add("Post", true, {{"m_LocalPosition", {{"x", i}, {"y", 0}, {"z", 0}}}, {"m_LocalRotation", {{"x", 0}, {"y", s}, {"z", 0}, {"w", s}}}},
                                           tableT, {{"BoxCollider", {{"m_Size", {{"x", 1}, {"y", 2}, {"z", 1}}}, {"m_IsTrigger", i % 2 == 0}}}});
        child(tableSlot, postT);
        const auto [capSlot, capT] = add("Cap", true, {{"m_LocalPosition", {{"x", 0}, {"y", 1}, {"z", 0}}}}, postT, {{"SphereCollider", {{"m_Radius", 0.5}}}});
        child(postSlot, capT);
        (void)capSlot;
        // Every third post, from post 0, gets the inactive Glow after its Cap.
        if (i % 3 == 0)
        {
            const auto [glowSlot, glowT] = add("Glow", false, Json::object(), postT, {{"Light", Json::object()}});
            child(postSlot, glowT);
            (void)glowSlot;
        }
    }
    return Json{{"file", "level0"}, {"objects", objects}};
}

// One refused source: its name for the trace, the JSON text built as s.json, and the exact first
// error the build must report.
struct RefusedCase
{
    const char* name;
    const char* source;   // the text of "s.json"
    const char* expected;
};
} // namespace

// A scene written nested makes the same bytes as its raw form, also in "mainData" behind the
// managers and the game's own start-up scene.
TEST_F(BundleTest, FirstSceneWrittenNestedMakesTheBytesOfItsRawForm)
{
    // The game's content plus one extra mainData source written nested: a Game object with one
    // child named through the MainCamera placeholder and tagged MainCamera.
    std::vector<std::pair<std::string, Json>> sources = ContentSources();
    sources.emplace_back("extra.json", Json::parse(R"({"file": "mainData", "scene": [{"name": "Game", "children": [
        {"name": "${MainCamera}", "tag": "MainCamera", "position": [0, 1, -10]}]}]})"));
    // Built into the Nested folder; the same slot then takes the hand-written raw form from
    // MainRaw.json and is built into Raw.
    ASSERT_TRUE(Build(sources, "Nested").succeeded);
    sources.back().second = ReadJson(std::string(QUARN_SOURCE_DIR) + "/Tests/BundleBuilder/Sources/MainRaw.json");
    BundleTools::BuildReport raw = Build(sources, "Raw");
    ASSERT_TRUE(raw.succeeded) << raw.Errors();
    // All other sources are the same in both builds, so the two mainData files must match byte for
    // byte.
    EXPECT_TRUE(ReadBytes(Scratch("Nested/mainData")) == ReadBytes(Scratch("Raw/mainData")));
}

// Templates instantiate independent objects; overrides move them, change their components' fields and
// add children. Compared object by object through the type trees with a raw form written by hand.
TEST_F(BundleTest, TemplatesLowerToTheirHandWrittenRawForm)
{
    // 2 + 45 * 6 + 15 * 3 = 317 objects, and the four managers every level gets.
    const int posts = 45;
    // The nested template scene and its raw counterpart are each built alone, into folders of
    // their own.
    BundleTools::BuildReport nested = Build({{"t.json", TemplateScene(posts)}}, "Nested");
    ASSERT_TRUE(nested.succeeded) << nested.Errors();
    // Objects are deleted between the two builds so the raw build does not start among the nested
    // build's objects.
    DeleteAllObjects();
    BundleTools::BuildReport raw = Build({{"r.json", TemplateSceneRaw(posts)}}, "Raw");
    ASSERT_TRUE(raw.succeeded) << raw.Errors();

    const Json a = Dump(Scratch("Nested/level0"))["objects"];
    const Json b = Dump(Scratch("Raw/level0"))["objects"];
    ASSERT_EQ(a.size(), 321u);
    ASSERT_EQ(a.size(), b.size());
    // Objects are compared in dump order, so the lowering must keep the raw form's order as well;
    // where names the first differing path.
    for (size_t i = 0; i < a.size(); ++i)
    {
        std::string where;
        EXPECT_TRUE(NearlyEqual(a[i], b[i], where)) << "object " << i << where << ":\n" << a[i].dump() << "\n" << b[i].dump();
    }
}

// A built level dumped in the nested form builds again to the same bytes; references written as
// paths land on the component the field holds, and flags take true and false.
TEST_F(BundleTest, SceneDumpBuildsBackToTheSameBytes)
{
    // Four posts from the template, plus a Gate with a tag, a layer, a negative-zero x and three
    // components, one of them a reference by path.
    Json level = TemplateScene(4);
    level["scene"].push_back(Json::parse(R"({
      "name": "Gate", "tag": "Player", "layer": "Water", "position": [-0.0, 0, 0],
      "components": [{"class": "Rigidbody", "fields": {"m_IsKinematic": true}},
                     {"class": "HingeJoint", "fields": {"m_ConnectedBody": {"path": "Table/Ball"}}},
                     {"class": "Light", "fields": {"m_Enabled": false}}]
    })"));
    // The Ball under Table carries the Rigidbody that the path Table/Ball must resolve to.
    level["scene"][0]["children"].push_back(Json::parse(R"({"name": "Ball", "components": [{"class": "Rigidbody"}]})"));
    std::vector<std::pair<std::string, Json>> sources = ContentSources();
    // This level takes the place of the game's own first level file.
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [](const std::pair<std::string, Json>& s) { return s.second.value("file", "") == "level0"; }),
                  sources.end());
    sources.emplace_back("level.json", level);
    BundleTools::BuildReport first = Build(sources, "Data");
    ASSERT_TRUE(first.succeeded) << first.Errors();

    Json dumped;
    std::string error;
    // The built level is written back in the nested form: a scene tree, plus objects that sit
    // outside it.
    ASSERT_TRUE(BundleTools::DumpSceneFile(Scratch("Data/level0"), dumped, &error)) << error;
    ASSERT_TRUE(dumped.contains("scene"));
    // Besides the tree only the level's managers stand apart.
    std::multiset<std::string> apart;
    // A multiset, so a second manager of the same class would also fail the comparison.
    for (const Json& object : dumped.value("objects", Json::array()))
        apart.insert(object["class"].get<std::string>());
    EXPECT_EQ(apart, (std::multiset<std::string>{"HaloManager", "LightmapSettings", "RenderSettings", "Scene"}));
    // Table is scene[0], and the Gate is the second root.
    const Json gate = dumped["scene"][1];
    EXPECT_EQ(gate["tag"], "Player");
    EXPECT_EQ(gate["layer"], "Water");

    // The path reference is the ball's rigid body.
    const Json raw = Dump(Scratch("Data/level0"));
    const Json hinge = gate["components"][1]["fields"];
    // A false flag dumps as 0, which the rebuild below must read back as false.
    EXPECT_EQ(gate["components"][2]["fields"]["m_Enabled"], 0);
    bool isBallBody = false;
    // The hinge holds a pathID, which the raw dump matches to an object. The Gate has a Rigidbody
    // of its own, so the target must be a Rigidbody whose m_GameObject is not the Gate's.
    for (const Json& object : raw["objects"])
        if (Json{{"pathID", object["pathID"]}} == hinge["m_ConnectedBody"])
            isBallBody = object["class"] == "Rigidbody" && object["fields"]["m_GameObject"] != (Json{{"pathID", gate["pathID"]}});
    EXPECT_TRUE(isBallBody) << hinge.dump();

    // The dump replaces the level source; rebuilding from it into Rebuilt must give the same
    // level0 bytes.
    sources.back() = {"level.json", dumped};
    DeleteAllObjects();
    BundleTools::BuildReport second = Build(sources, "Rebuilt");
    ASSERT_TRUE(second.succeeded) << second.Errors();
    EXPECT_TRUE(ReadBytes(Scratch("Data/level0")) == ReadBytes(Scratch("Rebuilt/level0")))
        << Dump(Scratch("Data/level0")).dump() << "\n----\n" << Dump(Scratch("Rebuilt/level0")).dump();

    // The game's first scene, with the managers in "objects", goes round the same way.
    ASSERT_TRUE(BundleTools::DumpSceneFile(Scratch("Data/mainData"), dumped, &error)) << error;
    ASSERT_GE(dumped["scene"].size(), 1u);
    EXPECT_EQ(dumped["scene"][0]["name"], "Startup");
    bool replaced = false;
    // Startup.json is replaced by the dump of the whole of mainData, and every other mainData
    // source is emptied of objects and scene, so each object of the file comes from the dump
    // alone.
    for (auto& [name, source] : sources)
        if (name == "Content/Scenes/Startup.json")
        {
            source = dumped;
            replaced = true;
        }
        else if (source["file"] == "mainData")
        {
            source["objects"] = Json::array();
            source.erase("scene");
        }
    // Fails if the content holds no Startup.json under that name.
    ASSERT_TRUE(replaced);
    DeleteAllObjects();
    // Built into Again; its mainData must equal the first build's.
    BundleTools::BuildReport third = Build(sources, "Again");
    ASSERT_TRUE(third.succeeded) << third.Errors();
    EXPECT_TRUE(ReadBytes(Scratch("Data/mainData")) == ReadBytes(Scratch("Again/mainData")));
}

// Each source the engine would have to repair, or that names what does not exist, is refused with the
// source, the object's place and the field, in both forms; nothing of an earlier build changes.
TEST_F(BundleTest, RefusedSourcesNameTheObjectAndField)
{
    const RefusedCase cases[] = {
        {"reference of the wrong class", R"({"file": "level0", "scene": [
            {"name": "A", "id": "a", "components": [{"class": "Rigidbody"}, {"class": "HingeJoint", "fields": {"m_ConnectedBody": {"id": "a"}}}]}]})",
         "s.json: A components[1] (HingeJoint).m_ConnectedBody: the reference points to a GameObject where a Rigidbody is expected"},
        {"path to a game object without the class", R"({"file": "level0", "scene": [{"name": "A"},
            {"name": "B", "components": [{"class": "Rigidbody"}, {"class": "HingeJoint", "fields": {"m_ConnectedBody": {"path": "A"}}}]}]})",
         "s.json: B components[1] (HingeJoint).m_ConnectedBody: reference to path \"A\" of \"level0\": the game object has no Rigidbody"},
        {"path to nothing", R"({"file": "level0", "scene": [{"name": "A", "components": [{"class": "Rigidbody"},
            {"class": "HingeJoint", "fields": {"m_ConnectedBody": {"path": "A/B"}}}]}]})",
         "s.json: A components[1] (HingeJoint).m_ConnectedBody: reference to path \"A/B\" of \"level0\": no game object has this path"},
        {"child that does not name its father", R"({"file": "level0", "objects": [
            {"class": "GameObject", "id": "a", "fields": {"m_Component": [{"first": 4, "second": {"id": "at"}}]}},
            {"class": "Transform", "id": "at", "fields": {"m_GameObject": {"id": "a"}, "m_Children": [{"id": "bt"}]}},
            {"class": "GameObject", "id": "b", "fields": {"m_Component": [{"first": 4, "second": {"id": "bt"}}]}},
            {"class": "Transform", "id": "bt", "fields": {"m_GameObject": {"id": "b"}}}]})",
         "s.json: objects[1] (Transform).m_Children[0]: the child's m_Father names no transform"},
        {"father that does not list its child", R"({"file": "level0", "objects": [
            {"class": "GameObject", "id": "a", "fields": {"m_Component": [{"first": 4, "second": {"id": "at"}}]}},
            {"class": "Transform", "id": "at", "fields": {"m_GameObject": {"id": "a"}}},
            {"class": "GameObject", "id": "b", "fields": {"m_Component": [{"first": 4, "second": {"id": "bt"}}]}},
            {"class": "Transform", "id": "bt", "fields": {"m_GameObject": {"id": "b"}, "m_Father": {"id": "at"}}}]})",
         "s.json: objects[3] (Transform).m_Father: s.json: objects[1] (Transform) does not list this transform in its m_Children"},
        {"component its game object does not list", R"({"file": "level0", "objects": [
            {"class": "GameObject", "id": "a", "fields": {"m_Component": [{"first": 4, "second": {"id": "at"}}]}},
            {"class": "Transform", "id": "at", "fields": {"m_GameObject": {"id": "a"}}},
            {"class": "BoxCollider", "fields": {"m_GameObject": {"id": "a"}}}]})",
         "s.json: objects[2] (BoxCollider).m_GameObject: s.json: objects[0] (GameObject) does not list this component in its m_Component"},
        {"component two game objects list", R"({"file": "level0", "objects": [
            {"class": "GameObject", "id": "a", "fields": {"m_Component": [{"first": 4, "second": {"id": "t"}}]}},
            {"class": "GameObject", "id": "b", "fields": {"m_Component": [{"first": 4, "second": {"id": "t"}}]}},
            {"class": "Transform", "id": "t", "fields": {"m_GameObject": {"id": "a"}}}]})",
         "s.json: objects[1] (GameObject).m_Component[0]: the component's m_GameObject names s.json: objects[0] (GameObject)"},
        {"game object without a transform", R"({"file": "level0", "objects": [{"class": "GameObject"}]})",
         "s.json: objects[0] (GameObject).m_Component: the game object has no Transform"},
        {"father cycle", R"({"file": "level0", "objects": [
            {"class": "GameObject", "id": "a", "fields": {"m_Component": [{"first": 4, "second": {"id": "at"}}]}},
            {"class": "Transform", "id": "at", "fields": {"m_GameObject": {"id": "a"}, "m_Father": {"id": "bt"}, "m_Children": [{"id": "bt"}]}},
            {"class": "GameObject", "id": "b", "fields": {"m_Component": [{"first": 4, "second": {"id": "bt"}}]}},
            {"class": "Transform", "id": "bt", "fields": {"m_GameObject": {"id": "b"}, "m_Father": {"id": "at"}, "m_Children": [{"id": "at"}]}}]})",
         "s.json: objects[1] (Transform).m_Father: the father chain loops back to this transform"},
        {"template cycle", R"({"file": "level0", "templates": {"A": {"template": "B"}, "B": {"template": "A"}},
            "scene": [{"name": "X", "children": [{"template": "A"}]}]})",
         "s.json: templates.B.template: templates instantiate each other: A -> B -> A"},
        {"template among its own children", R"({"file": "level0", "templates": {"A": {"name": "A", "children": [{"name": "B", "children": [{"template": "A"}]}]}},
            "scene": [{"template": "A"}]})",
         "s.json: A/B children[0].template: templates instantiate each other: A -> A"},
        {"unknown tag", R"({"file": "level0", "scene": [{"name": "Root", "children": [{"name": "Ball", "tag": "Bal"}]}]})",
         "s.json: Root/Ball.tag: unknown tag \"Bal\" (the tag manager knows EditorOnly, Finish, GameController, MainCamera, Player, Respawn, Untagged)"},
        {"unknown layer", R"({"file": "level0", "scene": [{"name": "Root", "layer": "Board"}]})",
         "s.json: Root.layer: unknown layer \"Board\" (the tag manager knows Default, Ignore Raycast, TransparentFX, Water)"},
        {"missing required component", R"({"file": "level0", "scene": [{"name": "Flipper", "components": [{"class": "HingeJoint"}]}]})",
         "s.json: Flipper (GameObject).m_Component[1]: a HingeJoint needs a Rigidbody on its game object"},
        {"duplicate single component", R"({"file": "level0", "scene": [{"name": "Wall",
            "components": [{"class": "BoxCollider"}, {"class": "BoxCollider"}]}]})",
         "s.json: Wall (GameObject).m_Component[2]: a second BoxCollider (the first is m_Component[1]), where a game object may have only one"},
        {"value the loader would change", R"({"file": "level0", "scene": [{"name": "Eye",
            "components": [{"class": "Camera", "fields": {"near clip plane": 0.001}}]}]})",
         "s.json: Eye components[0] (Camera).near clip plane: the loader would change 0.001 to 0.01"},
        {"rotation that is no unit quaternion", R"({"file": "level0", "scene": [{"name": "Tilted", "rotation": [0, 0, 0, 2]}]})",
         "s.json: Tilted (Transform).m_LocalRotation: not a unit quaternion (length 2.000000; the loader would normalise it)"},
        {"transform as a component", R"({"file": "level0", "scene": [{"name": "A", "components": [{"class": "Transform"}]}]})",
         "s.json: A.components[0].class: the Transform is every game object's own: give \"position\", \"rotation\" and \"scale\""},
        {"script without assemblies to check", R"({"file": "level0", "scene": [{"name": "A", "components": [{"script": "Game.Flipper"}]}]})",
         "s.json: A.components[0].script: no assemblies were given to find \"Game.Flipper\" in: name its \"assembly\""},
        {"unknown game object key", R"({"file": "level0", "scene": [{"name": "A", "postion": [0, 1, 0]}]})",
         "s.json: scene[0]: unknown key \"postion\""},
        {"number beyond double range", R"({"file": "level0", "scene": [{"name": "A", "position": [0, 1e400, 0]}]})",
         "s.json: scene[0].position[1]: [json.exception.out_of_range.406] number overflow parsing '1e400'"},
        {"NUL in a file name", R"({"file": "mainData\u0000x", "objects": []})",
         "s.json: \"mainData\\u0000x\" is not a file name the bundle can hold"},
        {"file in place of the assemblies", R"({"file": "Managed", "objects": []})",
         "s.json: \"Managed\" is not a file name the bundle can hold (\"Managed\" is the folder of the assemblies)"},
    };

    // Every build below writes into the same Data folder, not incrementally.
    BundleTools::BuildOptions options;
    options.outputFolder = Scratch("Data");
    options.incremental = false;
    // A first good build leaves files in Data; this snapshot is what each refused build must leave
    // untouched.
    ASSERT_TRUE(BundleTools::BuildBundle(std::vector<BundleTools::BundleSource>{{"good.json", R"({"file": "mainData", "objects": []})"}}, options).succeeded);
    const std::map<std::string, std::vector<unsigned char>> before = ReadFolder(Scratch("Data"));
    for (const RefusedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case is built as the only source, named s.json.
        BundleTools::BuildReport report = BundleTools::BuildBundle(std::vector<BundleTools::BundleSource>{{"s.json", c.source}}, options);
        EXPECT_FALSE(report.succeeded);
        ASSERT_FALSE(report.errors.empty());
        // The whole first error must match: source, object place, field and reason. In lowered
        // game objects the Transform is m_Component[0], so the first listed component is [1] and a
        // second BoxCollider is [2].
        EXPECT_EQ(report.errors.front(), c.expected);
        EXPECT_TRUE(ReadFolder(Scratch("Data")) == before);
        DeleteAllObjects();
    }

    // Nesting far deeper than any source is refused at its place instead of exhausting the stack.
    std::string deep = R"({"file": "level0", "scene": [{"name": "A", "components": [{"class": "BoxCollider", "fields": {"m_Size": )";
    // 40000 brackets open and close inside m_Size; only the first 70 characters of the path are
    // compared, since it repeats [0] down to the depth where nesting passes 128 levels.
    deep += std::string(40000, '[') + std::string(40000, ']') + "}}]}]}";
    BundleTools::BuildReport report = BundleTools::BuildBundle(std::vector<BundleTools::BundleSource>{{"s.json", deep}}, options);
    ASSERT_FALSE(report.succeeded);
    EXPECT_EQ(report.errors.front().substr(0, 70), "s.json: scene[0].components[0].fields.m_Size[0][0][0][0][0][0][0][0][0");
    EXPECT_NE(report.errors.front().find(": nested deeper than 128 levels"), std::string::npos);
    // Even this refusal leaves Data as it was.
    EXPECT_TRUE(ReadFolder(Scratch("Data")) == before);
}

// Script components name their class; the builder checks it against the built assemblies, makes one
// MonoScript per class and file, and reuses one the source already has.
TEST_F(BundleTest, ScriptComponentsNameTheirClass)
{
    // Two of the player's assemblies without the core library: enough to find classes in, and the
    // script runtime (which a process can start only once) stays out of this test binary.
    const std::string assemblies = Scratch("Assemblies");
    // Only the two named assemblies are copied into a scratch folder, which the build searches for
    // classes.
    std::filesystem::create_directories(assemblies);
    for (const char* name : {"QuarnEngine.dll", "Assembly-QuarnScript.dll"})
        std::filesystem::copy_file(ManagedFolder() + "/" + name, assemblies + "/" + name);
    BundleTools::BuildOptions options;
    options.outputFolder = Scratch("Data");
    options.managedFolder = assemblies;
    options.constantsFile = BundleTools::DefaultConstantsFile();
    options.incremental = false;
    // The source already holds a MonoScript for QuarnGame.GameInfo; A uses that class disabled and
    // QuarnEngine.MonoBehaviour as well, and B uses QuarnEngine.MonoBehaviour again.
    const std::vector<std::pair<std::string, Json>> sources = {{"s.json", Json::parse(R"({"file": "level0",
        "objects": [{"class": "MonoScript", "fields": {"m_Name": "GameInfo", "m_ClassName": "GameInfo", "m_Namespace": "QuarnGame",
                                                         "m_AssemblyName": "Assembly-QuarnScript.dll"}}],
        "scene": [{"name": "A", "components": [{"script": "QuarnGame.GameInfo", "fields": {"m_Enabled": false}},
                                               {"script": "QuarnEngine.MonoBehaviour"}]},
                  {"name": "B", "components": [{"script": "QuarnEngine.MonoBehaviour"}]}]})")}};
    BundleTools::BuildReport report = BundleTools::BuildBundle(sources, options);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    const Json objects = Dump(Scratch("Data/level0"))["objects"];
    std::vector<Json> scripts;
    std::vector<Json> behaviours;
    // Scripts and behaviours are gathered in dump order.
    for (const Json& object : objects)
    {
        if (object["class"] == "MonoScript")
            scripts.push_back(object);
        else if (object["class"] == "MonoBehaviour")
            behaviours.push_back(object);
    }
    // Two scripts: the given one, reused for GameInfo, and one made for MonoBehaviour; the made
    // one comes second and names the engine's assembly.
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[1]["fields"]["m_ClassName"], "MonoBehaviour");
    EXPECT_EQ(scripts[1]["fields"]["m_Namespace"], "QuarnEngine");
    EXPECT_EQ(scripts[1]["fields"]["m_AssemblyName"], "QuarnEngine.dll");
    ASSERT_EQ(behaviours.size(), 3u);
    // A's GameInfo behaviour points at the script the source gave, and its m_Enabled false dumps
    // as 0.
    EXPECT_EQ(behaviours[0]["fields"]["m_Script"], (Json{{"pathID", scripts[0]["pathID"]}}));
    EXPECT_EQ(behaviours[0]["fields"]["m_Enabled"], 0);
    EXPECT_EQ(behaviours[1]["fields"]["m_Script"], (Json{{"pathID", scripts[1]["pathID"]}}));
    // B's MonoBehaviour points at the same script as A's: one script per class and file.
    EXPECT_EQ(behaviours[2]["fields"]["m_Script"], behaviours[1]["fields"]["m_Script"]);
    DeleteAllObjects();

    // Scripts the assemblies cannot supply: an unknown class, and a known class looked up in the
    // wrong named assembly.
    const struct
    {
        const char* component;
        const char* expected;
    } refused[] = {
        {R"({"script": "QuarnGame.NoSuchScript"})", "s.json: A.components[0].script: no script class \"QuarnGame.NoSuchScript\" in the built assemblies"},
        {R"({"script": "QuarnGame.GameInfo", "assembly": "QuarnEngine.dll"})",
         "s.json: A.components[0].script: no script class \"QuarnGame.GameInfo\" in the built assembly \"QuarnEngine.dll\""},
    };
    for (const auto& c : refused)
    {
        // Each refused component is the only one of object A in level0, built with the same
        // options.
        const Json source = {{"file", "level0"}, {"scene", Json::array({{{"name", "A"}, {"components", Json::array({Json::parse(c.component)})}}})}};
        report = BundleTools::BuildBundle(std::vector<std::pair<std::string, Json>>{{"s.json", source}}, options);
        ASSERT_FALSE(report.succeeded);
        EXPECT_EQ(report.errors.front(), c.expected);
        DeleteAllObjects();
    }
}

// The assembly reader finds top-level classes by full name and refuses files that are no assembly.
TEST(AssemblyTypeNames, ReadsClassesAndRefusesOtherFiles)
{
    std::set<std::string> names;
    std::string error;
    // The engine assembly's class names are read as full namespace-qualified names.
    ASSERT_TRUE(BundleTools::ReadAssemblyTypeNames(ManagedFolder() + "/QuarnEngine.dll", names, &error)) << error;
    EXPECT_TRUE(names.count("QuarnEngine.MonoBehaviour"));
    EXPECT_TRUE(names.count("QuarnEngine.Transform"));
    // The <Module> type that ECMA-335 metadata gives every module is not reported.
    EXPECT_FALSE(names.count("<Module>"));

    std::ifstream stream(ManagedFolder() + "/QuarnEngine.dll", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // A scratch file in the system temp folder takes each damaged input in turn.
    const std::string scratch = std::filesystem::temp_directory_path() / "assembly-type-names-test.dll";
    // Three inputs that are no assembly: a text opening with the MZ of a PE header, the first
    // third of the real file, and an empty file.
    for (const std::string& damaged : {std::string("MZ not an assembly"), bytes.substr(0, bytes.size() / 3), std::string()})
    {
        {
            std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
            out << damaged;
        }
        std::set<std::string> none;
        EXPECT_FALSE(BundleTools::ReadAssemblyTypeNames(scratch, none, &error)) << damaged.size();
        // The error names the file it refused.
        EXPECT_NE(error.find(scratch), std::string::npos);
    }
    std::filesystem::remove(scratch);
}

// The tools' script runtime looks for its machine configuration in the assembly folder it runs on,
// as the player's does, not in the host's installation.
TEST_F(BundleTest, ToolScriptRuntimeTakesItsConfigurationFromTheAssemblyFolder)
{
    std::string error;
    // Starts the tools' script runtime on the built assembly folder; ToolScriptRuntimeFolder must
    // then report a folder.
    ASSERT_TRUE(BundleTools::EnsureToolScriptRuntime(ManagedFolder(), &error)) << error;
    const std::string folder = BundleTools::ToolScriptRuntimeFolder();
    ASSERT_FALSE(folder.empty());
    // The runtime itself is asked, through its corlib's RuntimeEnvironment, which machine
    // configuration file it uses.
    MonoClass* environment = mono_class_from_name(mono_get_corlib(), "System.Runtime.InteropServices", "RuntimeEnvironment");
    ASSERT_NE(environment, nullptr);
    MonoMethod* getter = mono_class_get_method_from_name(environment, "get_SystemConfigurationFile", 0);
    ASSERT_NE(getter, nullptr);
    MonoObject* exception = nullptr;
    // The getter is static, so no object and no arguments are passed; an exception it throws is
    // returned in exception instead of propagating.
    MonoObject* path = mono_runtime_invoke(getter, nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    const std::string file = MonoStringToStd(reinterpret_cast<MonoString*>(path));
    // The path must begin with the runtime's folder followed by a slash, not with some other
    // installation's folder.
    EXPECT_EQ(file.rfind(folder + "/", 0), 0u) << file;
}
