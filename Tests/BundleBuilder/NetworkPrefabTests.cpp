// Which objects the builder lists as network-instantiable prefabs, and under which identities.
#include "BundleTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Tools/BundleBuilder/BundleDump.h"
#include "Tools/BundleBuilder/NetworkPrefabs.h"

namespace
{
// Each GameObject lists one component, a reference to the Transform whose id is its own id plus
// "T".
Json GameObject(const std::string& id, const std::string& name)
{
    return {{"class", "GameObject"}, {"id", id},
            {"fields", {{"m_Name", name}, {"m_IsActive", 1}, {"m_Component", {{{"first", 4}, {"second", {{"id", id + "T"}}}}}}}}};
}

// With the default null father and no children, the Transform makes its GameObject a root.
Json Transform(const std::string& owner, const Json& father = nullptr, const Json& children = Json::array())
{
    return {{"class", "Transform"}, {"id", owner + "T"},
            {"fields", {{"m_GameObject", {{"id", owner}}}, {"m_Father", father}, {"m_Children", children}}}};
}

// A scene with one root object, and an asset file holding a prefab with a child and a second prefab.
std::vector<std::pair<std::string, Json>> PrefabSources()
{
    // The scene holds one root. The asset file holds two roots, Puck and Spare, and Cap, which is
    // a child of Puck through both m_Children and m_Father.
    const Json scene = {GameObject("root", "Root"), Transform("root")};
    const Json assets = {GameObject("puck", "Puck"), Transform("puck", nullptr, Json::array({{{"id", "capT"}}})),
                         GameObject("cap", "Cap"), Transform("cap", {{"id", "puckT"}}),
                         GameObject("spare", "Spare"), Transform("spare")};
    return {{"scene.json", {{"file", "mainData"}, {"objects", scene}}}, {"assets.json", {{"file", "prefabs.assets"}, {"objects", assets}}}};
}

// Returns a null Json when no object has that path ID. A failed dump is only EXPECTed, so it also
// ends in null.
Json DumpObject(const std::string& path, SInt32 pathID)
{
    Json out;
    std::string error;
    EXPECT_TRUE(BundleTools::DumpSerializedFile(path, "", out, &error)) << error;
    for (const Json& object : out["objects"])
        if (object["pathID"] == pathID)
            return object;
    return Json();
}

Json IdentityJson(const GUID& identity)
{
    // The four words under the field names the dump uses for a GUID, so a table key can be
    // compared as JSON.
    return {{"data[0]", identity.data[0]}, {"data[1]", identity.data[1]}, {"data[2]", identity.data[2]}, {"data[3]", identity.data[3]}};
}

// The test expects the network manager at this path ID in mainData.
const SInt32 kNetworkManagerPathID = 16;
}

// Root objects of asset files are listed, each under the identity of where it is stored; the scene's
// root and the prefab's child are not.
TEST_F(BundleTest, RootObjectsOfAssetFilesAreListedAsNetworkPrefabs)
{
    const BundleTools::BuildReport report = Build(PrefabSources());
    ASSERT_TRUE(report.succeeded) << report.Errors();
    const Json manager = DumpObject(Scratch("Data/mainData"), kNetworkManagerPathID);
    ASSERT_EQ(manager.value("class", ""), "NetworkManager") << manager.dump();
    const Json& table = manager["fields"]["m_AssetToPrefab"];
    // Only Puck and Spare qualify. Cap has a father, and Root lies in a scene rather than an asset
    // file.
    ASSERT_EQ(table.size(), 2u) << table.dump();

    std::set<std::string> names;
    for (const Json& entry : table)
    {
        const Json& prefab = entry["second"];
        ASSERT_EQ(prefab.value("file", ""), "prefabs.assets") << entry.dump();
        const SInt32 pathID = prefab["pathID"].get<SInt32>();
        // Each key must be the identity derived from the prefab's file name and path ID.
        EXPECT_EQ(entry["first"], IdentityJson(BundleTools::NetworkPrefabIdentityFor({"prefabs.assets", pathID})));
        names.insert(DumpObject(Scratch("Data/prefabs.assets"), pathID)["fields"].value("m_Name", ""));
    }
    EXPECT_EQ(names, (std::set<std::string> {"Puck", "Spare"}));
}

TEST_F(BundleTest, NetworkPrefabListIsLeftAloneWhereThereIsNothingToAdd)
{
    struct Case
    {
        const char* what;
        std::function<void(std::vector<std::pair<std::string, Json>>&)> change;
        Json expectedTable;   // null: no network manager is written
    };
    // Dropping the asset source leaves no prefab to list, so no manager is written. A manager the
    // source already has keeps its empty list rather than gaining the two prefabs.
    const Case cases[] = {
        {"no asset file, no manager", [](auto& sources) { sources.pop_back(); }, nullptr},
        {"a source's own list is kept",
         [](auto& sources) {
             sources[0].second["objects"].push_back({{"class", "NetworkManager"}, {"pathID", kNetworkManagerPathID},
                                                      {"fields", {{"m_AssetToPrefab", Json::array()}}}});
         },
         Json::array()},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<std::string, Json>> sources = PrefabSources();
        c.change(sources);
        // The case text names the output folder, so each case builds into its own directory.
        const BundleTools::BuildReport report = Build(sources, c.what);
        ASSERT_TRUE(report.succeeded) << c.what << "\n" << report.Errors();
        const Json manager = DumpObject(Scratch(std::string(c.what) + "/mainData"), kNetworkManagerPathID);
        if (c.expectedTable.is_null())
            EXPECT_TRUE(manager.is_null()) << c.what << ": " << manager.dump();
        else
            EXPECT_EQ(manager["fields"]["m_AssetToPrefab"], c.expectedTable) << c.what;
    }
}

// Every player of the bundle derives the same identity, and two places never share one.
TEST(NetworkPrefabIdentity, DependsOnlyOnWhereThePrefabIsStored)
{
    const GUID a = BundleTools::NetworkPrefabIdentityFor({"prefabs.assets", 12});
    EXPECT_EQ(a, BundleTools::NetworkPrefabIdentityFor({"prefabs.assets", 12}));
    EXPECT_NE(a, BundleTools::NetworkPrefabIdentityFor({"prefabs.assets", 13}));
    // ("prefabs.assets", 12) and ("prefabs.assets1", 2) would read the same if the name and ID
    // were joined as text. They must still give different identities.
    EXPECT_NE(a, BundleTools::NetworkPrefabIdentityFor({"prefabs.assets1", 2})) << "file and path ID run together";
    EXPECT_TRUE(a.IsValid());
}
