// The shipped game built whole, measured against what the device can hold: the textures of every
// level together (the play level loads a part of them) within a quarter of the 128 MB memory goal.
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tests/BundleBuilder/BundleTestSupport.h"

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
}
