/*
 * Starts the script runtime once per test process and supplies the allocation counting used by
 * ManagedAllocationCounter. The global environment first initializes the engine classes and turns
 * on allocation reports, then starts the runtime from the managed directory. Next it builds a
 * temporary data folder whose Managed subfolder links the engine and probe assemblies, changes
 * into that folder, and loads the assemblies through a new MonoManager kept in gManager. The
 * allocation callback counts only while a counter is open, and only on the thread that opened it.
 * gLogged and CaptureLog hold the log messages that LogCapture inspects.
 */
#include "Tests/Scripts/ScriptTestSupport.h"

#include <filesystem>
#include <thread>
#include <unistd.h>

#include "Runtime/Mono/MonoScriptingRuntime.h"

#include <mono/metadata/profiler.h>

MonoManager* gManager = nullptr;
std::vector<std::string> gLogged;
// Every message is appended; the other arguments are ignored.
void CaptureLog(const std::string& message, const std::string&, LogType) { gLogged.push_back(message); }

namespace
{
std::string gDataDir;

// Every managed allocation made on the counting thread while a counter is open. The runtime
// reports allocations only when asked before it starts; it then also takes the slow allocation
// path, which changes no result.
ManagedAllocationCounter* gOpenCounter = nullptr;
std::thread::id gCountingThread;

void OnManagedAllocation(MonoProfiler*, MonoObject* object)
{
    ManagedAllocationCounter* counter = gOpenCounter;
    if (counter == nullptr || std::this_thread::get_id() != gCountingThread)
        return;
    counter->count++;
    MonoClass* klass = mono_object_get_class(object);
    // The namespace and class are joined with a dot. Each name is added to the list only once,
    // separated from earlier names by a single space.
    const std::string name = std::string(mono_class_get_namespace(klass)) + "." + mono_class_get_name(klass);
    if (counter->classes.find(name) == std::string::npos)
        counter->classes += (counter->classes.empty() ? "" : " ") + name;
}

void ReportManagedAllocations()
{
    MonoProfilerHandle handle = mono_profiler_create(nullptr);
    mono_profiler_enable_allocations();
    mono_profiler_set_gc_allocation_callback(handle, &OnManagedAllocation);
}

class ScriptEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetConsoleOutputAvailable(false);
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        ReportManagedAllocations();
        ASSERT_TRUE(StartScriptRuntime({QUARN_MANAGED_DIR}, QUARN_MANAGED_DIR));
        char pattern[] = "/tmp/quarn-scripts-XXXXXX";
        // mkdtemp fills in the XXXXXX part of the buffer and returns it. gDataDir copies the
        // result before the buffer goes out of scope.
        gDataDir = mkdtemp(pattern);
        std::filesystem::create_directories(gDataDir + "/Managed");
        std::filesystem::create_symlink(std::string(QUARN_MANAGED_DIR) + "/QuarnEngine.dll", gDataDir + "/Managed/QuarnEngine.dll");
        std::filesystem::create_symlink(std::string(QUARN_PROBE_DIR) + "/ScriptProbes.dll", gDataDir + "/Managed/ScriptProbes.dll");
        // The bare assembly names below are set only after the process is working inside the data
        // folder, whose Managed subfolder holds the links.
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

ManagedAllocationCounter::ManagedAllocationCounter()
{
    // Opening a counter makes it the one the callback updates, and makes the constructing thread
    // the only thread that is counted.
    gCountingThread = std::this_thread::get_id();
    gOpenCounter = this;
}

ManagedAllocationCounter::~ManagedAllocationCounter() { gOpenCounter = nullptr; }
