#include "Tests/Support/GameObjects.h"
#include "BundleTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mutex>

namespace
{
std::mutex gErrorLinesMutex;
std::vector<std::string> gErrorLines;

void CaptureErrorLine(const std::string& message, const std::string&, LogType type)
{
    if (type != LogType_Error && type != LogType_Assert && type != LogType_Exception)
        return;
    std::lock_guard<std::mutex> lock(gErrorLinesMutex);
    gErrorLines.push_back(message);
}
}

ErrorLineCapture::ErrorLineCapture()
{
    std::lock_guard<std::mutex> lock(gErrorLinesMutex);
    gErrorLines.clear();
    SetLogCallback(CaptureErrorLine, true);
}

ErrorLineCapture::~ErrorLineCapture()
{
    SetLogCallback(nullptr, false);
}

std::vector<std::string> ErrorLineCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(gErrorLinesMutex);
    return gErrorLines;
}

void BundleTest::SetUp()
{
    InitializeEngineClasses();
    char pattern[] = "/tmp/bundle-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    m_Preferences = std::make_unique<HostUserDefaults>(Scratch("preferences"));
    PlayerPrefs::SetStore(m_Preferences.get());
    ResolveManagerClassIDs(GetManagerTableSlots());
    // No script runtime runs in this binary, and the script manager loads assemblies as it wakes.
    GetManagerTableSlots().classIDs[kMonoManager] = -1;
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
}

void BundleTest::TearDown()
{
    DeleteAllObjects();
    m_Manager.reset();
    GetBuiltinResourceManager().Clear();
    PlayerPrefs::SetStore(nullptr);
    m_Preferences.reset();
    ResolveManagerClassIDs(GetManagerTableSlots());
    std::filesystem::remove_all(m_Folder);
    ResetInstanceIDCounterForTests();
}

void BundleTest::DeleteAllObjects()
{
    TestSupport::DeleteAllObjectsAndManagers();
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
