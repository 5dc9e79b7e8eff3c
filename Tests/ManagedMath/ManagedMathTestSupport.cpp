/*
 * Sets up, once per test process, the script runtime and a MonoManager loaded with the engine
 * assemblies and the probe assembly. It also gives tests helpers to call static probe methods and
 * to count logged messages. The global environment links the assemblies into the Managed folder of
 * a temporary data directory and changes into that directory before loading. MathLogCapture routes
 * log messages into gMathLogged for its lifetime. CallMathProbe turns a missing class or method,
 * or a managed exception, into a test failure and a null result, which RunMathProbe reports as
 * "(no report)".
 */
#include "Tests/ManagedMath/ManagedMathTestSupport.h"

#include <filesystem>
#include <unistd.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

MonoManager* gMathManager = nullptr;
std::vector<std::string> gMathLogged;
RandomState gScriptRandomAtStart;

namespace
{
void CaptureMathLog(const std::string& message, const std::string&, LogType) { gMathLogged.push_back(message); }

std::string gDataDir;

class ManagedMathEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The script random state is saved before any engine or managed code runs, so tests can
        // compare against the state at start.
        gScriptRandomAtStart = GetScriptRandom();
        SetConsoleOutputAvailable(false);
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        ASSERT_TRUE(StartScriptRuntime({QUARN_MANAGED_DIR}, QUARN_MANAGED_DIR));
        char pattern[] = "/tmp/quarn-math-XXXXXX";
        // mkdtemp rewrites the trailing Xs inside the array in place, which is why the pattern is
        // a writable char array.
        gDataDir = mkdtemp(pattern);
        std::filesystem::create_directories(gDataDir + "/Managed");
        for (const char* name : {"QuarnEngine.dll", "Boo.Lang.dll", "QuarnScript.Lang.dll"})
            std::filesystem::create_symlink(std::string(QUARN_MANAGED_DIR) + "/" + name, gDataDir + "/Managed/" + name);
        std::filesystem::create_symlink(std::string(QUARN_PROBE_DIR) + "/ManagedMathProbes.dll",
                                        gDataDir + "/Managed/ManagedMathProbes.dll");
        // The process changes into the data directory before the manager is created and loads its
        // assemblies.
        ASSERT_EQ(chdir(gDataDir.c_str()), 0);
        gMathManager = CreateObject<MonoManager>();
        gMathManager->GetAssemblyNames() = {"QuarnEngine.dll", "Boo.Lang.dll", "QuarnScript.Lang.dll", "ManagedMathProbes.dll"};
        ASSERT_EQ(gMathManager->LoadAssemblies(gMathManager->GetAvailableAssemblyMask()), MonoManager::kLoadSucceeded);
    }
    // The runtime stays up until the process ends: it cannot start twice in one process.
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing during global teardown.
        std::filesystem::remove_all(gDataDir, ignored);
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ManagedMathEnvironment);
} // namespace

// Messages from earlier captures are cleared, so each capture counts only what was logged during
// its own lifetime.
MathLogCapture::MathLogCapture() { gMathLogged.clear(); SetLogCallback(&CaptureMathLog, false); }
MathLogCapture::~MathLogCapture() { SetLogCallback(nullptr, false); }

size_t MathLogCapture::Count(const std::string& text) const
{
    size_t n = 0;
    // Each message adds at most one. For example, a message containing the text twice still counts
    // 1.
    for (const std::string& m : gMathLogged)
        n += m.find(text) != std::string::npos;
    return n;
}

MonoClass* MathProbeClass(const char* name)
{
    MonoClass* klass = gMathManager->FindClassInImages(name, "MathProbes");
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

MonoObject* CallMathProbe(const char* klass, const char* method, void** args)
{
    MonoClass* k = MathProbeClass(klass);
    // A parameter count of -1 matches the named method whatever its arity. A missing class skips
    // the lookup and is reported as a missing method.
    MonoMethod* m = k ? mono_class_get_method_from_name(k, method, -1) : nullptr;
    EXPECT_NE(m, nullptr) << klass << "." << method;
    if (m == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    // Probe methods are static, so no instance is passed. A thrown exception lands in exception
    // instead of propagating.
    MonoObject* result = mono_runtime_invoke(m, nullptr, args, &exception);
    if (exception != nullptr)
    {
        MonoObject* inner = nullptr;
        // inner would receive an exception thrown by ToString itself; a null string prints as "?".
        MonoString* text = mono_object_to_string(exception, &inner);
        ADD_FAILURE() << klass << "." << method << " threw: " << (text ? MonoStringToStd(text) : "?");
        return nullptr;
    }
    return result;
}

std::string RunMathProbe(const char* klass, const char* method)
{
    MonoObject* result = CallMathProbe(klass, method);
    if (result == nullptr)
        return "(no report)";
    // The probe method's return value is treated as a string.
    return MonoStringToStd(reinterpret_cast<MonoString*>(result));
}
