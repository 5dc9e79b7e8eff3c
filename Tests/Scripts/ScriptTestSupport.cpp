#include "Tests/Scripts/ScriptTestSupport.h"

#include <filesystem>
#include <unistd.h>

#include "Runtime/Mono/MonoScriptingRuntime.h"

MonoManager* gManager = nullptr;
std::vector<std::string> gLogged;
void CaptureLog(const std::string& message, const std::string&, LogType) { gLogged.push_back(message); }

namespace
{
std::string gDataDir;

class ScriptEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetConsoleOutputAvailable(false);
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        ASSERT_TRUE(StartScriptRuntime({QUARN_MANAGED_DIR}, "/etc"));
        char pattern[] = "/tmp/quarn-scripts-XXXXXX";
        gDataDir = mkdtemp(pattern);
        std::filesystem::create_directories(gDataDir + "/Managed");
        std::filesystem::create_symlink(std::string(QUARN_MANAGED_DIR) + "/QuarnEngine.dll", gDataDir + "/Managed/QuarnEngine.dll");
        std::filesystem::create_symlink(std::string(QUARN_PROBE_DIR) + "/ScriptProbes.dll", gDataDir + "/Managed/ScriptProbes.dll");
        ASSERT_EQ(chdir(gDataDir.c_str()), 0);
        gManager = CreateObject<MonoManager>();
        gManager->GetAssemblyNames() = {"QuarnEngine.dll", "QuarnEditor.dll", "ScriptProbes.dll"};
        ASSERT_EQ(gManager->LoadAssemblies(gManager->GetAvailableAssemblyMask()), MonoManager::kLoadSucceeded);
    }
    // The runtime stays up until the process ends: it cannot start twice in one process.
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(gDataDir, ignored);
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ScriptEnvironment);

} // namespace
