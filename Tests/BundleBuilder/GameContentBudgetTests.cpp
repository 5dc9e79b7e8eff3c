// The shipped game built whole, measured against what the device can hold: the textures of every
// level together (the play level loads a part of them) within a quarter of the 128 MB memory goal,
// and a table of 100 of the heaviest part keeps its combined meshes under 16-bit indices.
#include <fstream>
#include <iterator>
#include <set>

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tests/BundleBuilder/BundleTestSupport.h"
#include "Tools/BundleBuilder/PartCatalog.h"
#include "Tools/BundleBuilder/SharedConstants.h"

namespace
{
class GameContentBudgets : public BundleTest
{
protected:
    void BuildTheGame()
    {
        std::vector<BundleTools::BundleSource> sources;
        std::vector<std::string> errors;
        ASSERT_TRUE(BundleTools::CollectSources(BundleTools::DefaultContentFolder(), sources, errors)) << errors[0];
        BundleTools::BuildOptions options;
        options.outputFolder = Scratch("Data");
        options.constantsFile = BundleTools::DefaultConstantsFile();
        options.incremental = false;
        const BundleTools::BuildReport report = BundleTools::BuildBundle(sources, options);
        ASSERT_TRUE(report.succeeded) << report.Errors();
    }

    // The objects of that class in the built files, loaded back.
    template<class T>
    std::vector<T*> AllOf(int classID)
    {
        std::vector<T*> objects;
        for (const auto& [file, bytes] : ReadFolder(Scratch("Data")))
            for (SInt32 pathID = 1, missing = 0; missing < 1000; ++pathID)
            {
                const int found = GetPersistentManager().ClassIDFromPathAndPathID(file, pathID);
                missing = found > 0 ? 0 : missing + 1;
                if (found == classID)
                    if (T* object = dynamic_cast<T*>(LoadBuiltObject(file, pathID)))
                        objects.push_back(object);
            }
        return objects;
    }
};

TEST_F(GameContentBudgets, TheGamesTexturesFitTheMemoryGoal)
{
    BuildTheGame();
    if (HasFatalFailure())
        return;

    size_t textureBytes = 0, textures = 0;
    for (Texture2D* texture : AllOf<Texture2D>(CLASS_Texture2D))
    {
        textureBytes += size_t(texture->GetCompleteImageSize()) * size_t(texture->GetImageCount());
        ++textures;
    }
    EXPECT_GT(textures, 50u) << "the game's pictures were not built";
    EXPECT_LE(textureBytes, size_t(128) << 20 >> 2) << textures << " textures";
    RecordProperty("textureBytes", std::to_string(textureBytes));
}

// The meshes a part's renderers draw (the mesh filters of its whole hierarchy; colliders' meshes are
// not combined), built on their own and read back as meshes only: loading the prefabs' renderers
// back would tie the measurement to their teardown.
void CollectFilterMeshes(const Json& node, std::vector<std::string>& ids)
{
    if (node.contains("components"))
        for (const Json& component : node["components"])
            if (component.value("class", "") == "MeshFilter" && component.contains("fields") &&
                component["fields"].contains("m_Mesh") && component["fields"]["m_Mesh"].is_object())
                ids.push_back(component["fields"]["m_Mesh"].value("id", ""));
    if (node.contains("children"))
        for (const Json& child : node["children"])
            CollectFilterMeshes(child, ids);
}

TEST_F(GameContentBudgets, AHundredOfTheHeaviestPartFitSixteenBitIndices)
{
    std::vector<BundleTools::BundleSource> texts;
    std::vector<std::string> errors;
    ASSERT_TRUE(BundleTools::CollectSources(BundleTools::DefaultContentFolder(), texts, errors)) << errors[0];
    std::ifstream constantsFile(BundleTools::DefaultConstantsFile());
    std::map<std::string, std::string> constants;
    ASSERT_TRUE(BundleTools::ParseSharedConstants(std::string(std::istreambuf_iterator<char>(constantsFile), {}), constants,
                                                  errors, "constants"));
    const std::vector<std::string> models = BundleTools::PartModelNames(constants);
    ASSERT_FALSE(models.empty());

    std::map<std::string, Json> meshSources;                // mesh id -> its source object
    std::map<std::string, std::vector<std::string>> parts;  // model -> the mesh ids its filters draw
    for (const BundleTools::BundleSource& text : texts)
    {
        const Json source = Json::parse(text.text);
        if (source.contains("objects"))
            for (const Json& object : source["objects"])
                if (object.value("class", "") == "Mesh" && object.contains("id"))
                    meshSources[object["id"].get<std::string>()] = object;
        if (source.value("file", "") == "sharedassets2.assets" && source.contains("scene"))
            for (const Json& root : source["scene"])
                if (std::find(models.begin(), models.end(), root.value("name", "")) != models.end())
                    CollectFilterMeshes(root, parts[root.value("name", "")]);
    }
    ASSERT_EQ(parts.size(), models.size()) << "a catalog model has no prefab among the shared assets";

    // Each mesh once, numbered in a file of its own.
    Json meshes = Json::array();
    std::map<std::string, SInt32> pathIDs;
    for (const auto& [model, ids] : parts)
        for (const std::string& id : ids)
        {
            ASSERT_TRUE(meshSources.count(id)) << model << " draws the unknown mesh " << id;
            if (pathIDs.count(id))
                continue;
            Json mesh = meshSources[id];
            mesh.erase("id");
            pathIDs[id] = SInt32(meshes.size() + 1);
            mesh["pathID"] = pathIDs[id];
            meshes.push_back(mesh);
        }
    const BundleTools::BuildReport report = Build({{"PartMeshes.json", Json{{"file", "level0"}, {"objects", meshes}}}});
    ASSERT_TRUE(report.succeeded) << report.Errors();

    size_t heaviest = 0;
    std::string heaviestModel;
    for (const auto& [model, ids] : parts)
    {
        size_t vertices = 0;
        for (const std::string& id : ids)
        {
            Mesh* mesh = LoadMesh("level0", pathIDs[id]);
            ASSERT_NE(mesh, nullptr) << id;
            vertices += size_t(mesh->GetVertexCount());
        }
        if (vertices > heaviest)
            heaviest = vertices, heaviestModel = model;
    }
    EXPECT_GT(heaviest, 0u) << "no part prefab has a mesh";
    EXPECT_LT(100 * heaviest, 65536u) << heaviestModel << " has " << heaviest << " vertices";
    RecordProperty("heaviestPart", heaviestModel + " " + std::to_string(heaviest));
}
}
