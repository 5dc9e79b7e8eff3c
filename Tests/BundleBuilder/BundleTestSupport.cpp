#include "BundleTestSupport.h"

#include <filesystem>
#include <fstream>

#include "Runtime/BaseClasses/ClassRegistry.h"

void BundleTest::SetUp()
{
    InitializeEngineClasses();
    PlayerDataTest::SetUp();
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
}

BundleTools::BuildReport BundleTest::Build(const std::vector<std::pair<std::string, Json>>& sources,
                                           const std::string& folder, bool incremental)
{
    BundleTools::BuildOptions options;
    options.outputFolder = Scratch(folder);
    options.constantsFile = BundleTools::DefaultConstantsFile();
    options.incremental = incremental;
    return BundleTools::BuildBundle(sources, options);
}

std::map<std::string, std::vector<unsigned char>> ReadFolder(const std::string& folder)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        files[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    return files;
}
