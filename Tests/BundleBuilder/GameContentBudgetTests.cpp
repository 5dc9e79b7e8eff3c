// The shipped game built whole, measured against what the device can hold: the textures of every
// level together (the play level loads a part of them) within a quarter of the 128 MB memory goal,
// and a table of 100 of the heaviest part keeps its combined meshes under 16-bit indices.
#include <map>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/BundleBuilder/BundleTestSupport.h"
#include "Tools/BundleBuilder/PartCatalog.h"
#include "Tools/BundleBuilder/SharedConstants.h"

namespace
{
class GameContentBudgets : public BundleTest
{
protected:
    void BuildTheGame() { m_Data = ContentBuild(); }

    // The objects of that class in the built files (or the one file named), loaded back.
    template<class T>
    std::vector<T*> AllOf(int classID, const std::string& only = "")
    {
        std::vector<T*> objects;
        for (const auto& [file, bytes] : ReadFolder(m_Data))
            for (SInt32 pathID = 1, missing = 0; missing < 1000; ++pathID)
            {
                const int found = GetPersistentManager().ClassIDFromPathAndPathID(file, pathID);
                missing = found > 0 ? 0 : missing + 1;
                if (found == classID && (only.empty() || file == only))
                    if (T* object = dynamic_cast<T*>(LoadBuiltObject(file, pathID)))
                        objects.push_back(object);
            }
        return objects;
    }

    std::string m_Data;
};

TEST_F(GameContentBudgets, TexturesAndPartMeshesFitTheDevice)
{
    BuildTheGame();
    if (m_Data.empty())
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

    // Vertices of every part prefab (the prefab file's root objects named after the catalog's
    // models): the meshes of its whole hierarchy.
    std::string constantsText;
    ASSERT_TRUE(ReadTextFile(constantsText, BundleTools::DefaultConstantsFile()));
    std::map<std::string, std::string> constants;
    std::vector<std::string> errors;
    BundleTools::ParseSharedConstants(constantsText, constants, errors, "ContentNames.cs");
    const std::vector<std::string> models = BundleTools::PartModelNames(constants);
    ASSERT_FALSE(models.empty());
    std::map<std::string, size_t> vertices;
    for (MeshFilter* filter : AllOf<MeshFilter>(CLASS_MeshFilter, "sharedassets2.assets"))
    {
        Transform* transform = filter->QueryComponent<Transform>();
        Mesh* mesh = filter->GetSharedMesh();
        if (transform && mesh)
            vertices[transform->GetRoot().GetGameObject().GetName()] += size_t(mesh->GetVertexCount());
    }
    size_t heaviest = 0;
    std::string heaviestModel;
    for (const std::string& model : models)
        if (vertices[model] > heaviest)
            heaviest = vertices[model], heaviestModel = model;
    EXPECT_GT(heaviest, 0u) << "no part prefab has a mesh";
    EXPECT_LT(100 * heaviest, 65536u) << heaviestModel << " has " << heaviest << " vertices";
    RecordProperty("heaviestPart", heaviestModel + " " + std::to_string(heaviest));
}
}
