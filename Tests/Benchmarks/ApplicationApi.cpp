// Script reads of the frame's delta time and of an integer preference, against the same internal
// calls made directly from native code. Each side makes kCallsPerRound calls per round; items per
// second are calls per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// Each script probe call and each native loop makes this many calls per benchmark iteration. The
// count is passed to the script method as its one argument and multiplied into items processed, so
// items per second compare directly between the two sides.
const int kCallsPerRound = 1000;

// Sets up the script runtime, the engine managers and the lookups once, and holds what the four
// benchmarks need. Every benchmark checks ok first and skips when it is false.
struct ScriptHost
{
    // Static probe methods, each taking one argument, the call count. They stay null when the
    // probe class is not found.
    MonoMethod* readDeltaTime = nullptr;
    MonoMethod* readIntPreference = nullptr;
    // Function pointers taken from the internal-call table, called straight from native code with
    // no script in between.
    float (*nativeDeltaTime)() = nullptr;
    int (*nativeGetInt)(MonoString*, int) = nullptr;
    // Passed to every native GetInt call. The constructor gives it a GC handle so the collector
    // keeps it alive.
    MonoString* key = nullptr;
    // Set only at the end of the constructor. Any early return leaves it false.
    bool ok = false;
    // Path of the scratch folder. It is empty until mkdtemp runs, so an early return before that
    // leaves nothing for the destructor to remove.
    std::string data;

    ~ScriptHost()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!data.empty())
            std::filesystem::remove_all(data, ignored);
    }

    ScriptHost()
    {
        // Beside the benchmark: bin/Data/Managed and the script probes in bin/TestData/Scripts.
        const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path();
        const std::string managed = bin + "/Data/Managed";
        const std::string probes = bin + "/TestData/Scripts/ScriptProbes.dll";
        // Without the probe assembly the host returns before making any folder, with ok false.
        if (!std::filesystem::exists(probes))
            return;
        char pattern[] = "/tmp/quarn-bench-XXXXXX";
        data = mkdtemp(pattern);
        // The preferences file of this run stays in the scratch folder.
        setenv("XDG_CONFIG_HOME", data.c_str(), 1);
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        // If the runtime does not start, ok stays false; the scratch folder already exists and the
        // destructor still removes it.
        if (!StartScriptRuntime({managed}, managed))
            return;
        std::filesystem::create_directories(data + "/Managed");
        std::filesystem::create_symlink(managed + "/QuarnEngine.dll", data + "/Managed/QuarnEngine.dll");
        std::filesystem::create_symlink(probes, data + "/Managed/ScriptProbes.dll");
        // From here the working directory is the scratch folder, so relative paths used afterwards
        // resolve inside it.
        if (chdir(data.c_str()) != 0)
            return;
        MonoManager* manager = CreateObject<MonoManager>();
        manager->GetAssemblyNames() = {"QuarnEngine.dll", "QuarnEditor.dll", "ScriptProbes.dll"};
        // Any result other than kLoadSucceeded leaves ok false.
        if (manager->LoadAssemblies(manager->GetAvailableAssemblyMask()) != MonoManager::kLoadSucceeded)
            return;
        TimeManager* time = CreateObject<TimeManager>();
        // Registered in the manager table so the delta-time internal call has a time manager to
        // read. Update runs once after ResetTime, so the reads come after one stepped frame.
        SetManagerInTable(kTimeManager, time);
        time->ResetTime();
        time->Update();
        // The native loop asks for the same key with default 1, so a stored key returns 3 rather
        // than the default.
        PlayerPrefs::SetInt("bench", 3);

        // A null probe leaves both methods null, and ok then ends up false.
        MonoClass* probe = manager->FindClassInImages("ApiBenchProbe", "ScriptProbes");
        readDeltaTime = probe ? mono_class_get_method_from_name(probe, "ReadDeltaTime", 1) : nullptr;
        readIntPreference = probe ? mono_class_get_method_from_name(probe, "ReadIntPreference", 1) : nullptr;
        // Scans the whole internal-call table and keeps only the two matching entries. The casts
        // assume those two signatures.
        for (const InternalCallEntry& entry : CollectAllInternalCalls())
        {
            const std::string name = InternalCallName(entry);
            if (name == "QuarnEngine.Time::get_deltaTime")
                nativeDeltaTime = reinterpret_cast<float (*)()>(entry.function);
            else if (name == "QuarnEngine.PlayerPrefs::GetInt")
                nativeGetInt = reinterpret_cast<int (*)(MonoString*, int)>(entry.function);
        }
        key = CreateMonoString("bench");
        mono_gchandle_new(reinterpret_cast<MonoObject*>(key), false);
        ok = readDeltaTime && readIntPreference && nativeDeltaTime && nativeGetInt;
    }
};

// A function-local static, built on the first benchmark that runs and destroyed at exit. Its
// scratch folder is therefore removed after all the benchmarks.
ScriptHost& Host()
{
    static ScriptHost host;
    return host;
}

// One runtime invoke per iteration with a null target, since the probe methods are static. The
// exception slot is reset each round.
void RunScriptRounds(benchmark::State& state, MonoMethod* method)
{
    int count = kCallsPerRound;
    // The argument array holds a pointer to count, which is how an int argument is passed to
    // mono_runtime_invoke.
    void* args[] = {&count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(method, nullptr, args, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRound);
}

void BM_DeltaTimeFromScript(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    RunScriptRounds(state, h.readDeltaTime);
}

void BM_DeltaTimeNative(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    // Reading a volatile pointer before every call keeps the compiler from inlining the internal
    // call or hoisting it out of the loop.
    float (*volatile call)() = h.nativeDeltaTime;
    for (auto _ : state)
    {
        float sum = 0;
        for (int i = 0; i < kCallsPerRound; i++)
            sum += call();
        // Summing the results and handing the sum to DoNotOptimize keeps all kCallsPerRound calls
        // from being dropped.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRound);
}

void BM_IntPreferenceFromScript(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    RunScriptRounds(state, h.readIntPreference);
}

void BM_IntPreferenceNative(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    int (*volatile call)(MonoString*, int) = h.nativeGetInt;
    for (auto _ : state)
    {
        int sum = 0;
        // Same key as the preference stored in the constructor, with default 1.
        for (int i = 0; i < kCallsPerRound; i++)
            sum += call(h.key, 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRound);
}
} // namespace

// Registered in pairs: each script benchmark sits next to its native counterpart.
BENCHMARK(BM_DeltaTimeFromScript);
BENCHMARK(BM_DeltaTimeNative);
BENCHMARK(BM_IntPreferenceFromScript);
BENCHMARK(BM_IntPreferenceNative);
