// An engine-to-script call through the host's invocation against the runtime's bare invoke of
// the same method.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"

namespace
{
// Shared fixture that loads the probe assembly from a scratch folder; ok is true only when all
// three probe methods were found.
struct ScriptHost
{
    MonoManager* manager = nullptr;
    MonoClass* probe = nullptr;
    MonoMethod* empty = nullptr;
    MonoMethod* sum = nullptr;
    MonoMethod* instanceEmpty = nullptr;
    MonoObject* instance = nullptr;
    bool ok = false;
    // Path of the scratch folder; it stays empty until the folder is made, and the destructor
    // removes it only when set.
    std::string data;

    ~ScriptHost()
    {
        // The error_code overload means a failed removal during static destruction does not throw.
        std::error_code ignored;
        if (!data.empty())
            std::filesystem::remove_all(data, ignored);
    }

    ScriptHost()
    {
        // Beside the benchmark: bin/Data/Managed and the probe assembly in bin/TestData/Mono.
        std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path();
        std::string managed = bin + "/Data/Managed";
        std::string probes = bin + "/TestData/Mono/MonoProbes.dll";
        // With no probe assembly built beside the binary, ok stays false and every benchmark
        // skips.
        if (!std::filesystem::exists(probes))
            return;
        InitializeEngineClasses();
        if (!StartScriptRuntime({managed}, managed))
            return;
        // mkdtemp fills in the XXXXXX part in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/quarn-bench-XXXXXX";
        data = mkdtemp(pattern);
        // The scratch folder gets a Managed subfolder that holds links to the engine assembly and
        // the probe assembly.
        std::filesystem::create_directories(data + "/Managed");
        std::filesystem::create_symlink(managed + "/QuarnEngine.dll", data + "/Managed/QuarnEngine.dll");
        std::filesystem::create_symlink(probes, data + "/Managed/MonoProbes.dll");
        // The working directory becomes the scratch folder holding the Managed links; the
        // assemblies below are named without a folder.
        if (chdir(data.c_str()) != 0)
            return;
        manager = CreateObject<MonoManager>();
        manager->GetAssemblyNames() = {"QuarnEngine.dll", "QuarnEditor.dll", "MonoProbes.dll"};
        if (manager->LoadAssemblies(manager->GetAvailableAssemblyMask()) != MonoManager::kLoadSucceeded)
            return;
        probe = manager->FindClassInImages("InvokeProbe", "QuarnProbes");
        empty = mono_class_get_method_from_name(probe, "Empty", 0);
        sum = mono_class_get_method_from_name(probe, "Sum", 1);
        instanceEmpty = mono_class_get_method_from_name(probe, "InstanceEmpty", 0);
        // Receiver for the instance-method benchmarks; the handle keeps it from being collected.
        instance = CreateManagedObject(probe);
        mono_gchandle_new(instance, false);
        // The instance itself is not part of this check.
        ok = empty && sum && instanceEmpty;
    }
};

ScriptHost& Host()
{
    // Built on first use by whichever benchmark runs first, so start-up stays out of every timing.
    static ScriptHost host;
    return host;
}

void BM_RawRuntimeInvoke(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        // The static method is called with no object and no arguments; the exception out-parameter
        // is reset before each call.
        benchmark::DoNotOptimize(mono_runtime_invoke(h.empty, nullptr, nullptr, &exception));
    }
}
BENCHMARK(BM_RawRuntimeInvoke);

void BM_InvokeScriptMethod(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeScriptMethod(h.probe, nullptr, h.empty, nullptr, nullptr));
}
BENCHMARK(BM_InvokeScriptMethod);

void BM_RawRuntimeInvokeWithInt(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    // The argument array holds a pointer to the unboxed int, built again on each iteration.
    int value = 41;
    for (auto _ : state)
    {
        void* args[] = {&value};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(h.sum, nullptr, args, &exception));
    }
}
BENCHMARK(BM_RawRuntimeInvokeWithInt);

void BM_InvokeScriptMethodWithBoxedInt(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    int value = 41;
    // Boxed once before the loop, so boxing is not timed; this call takes the argument as a boxed
    // object.
    MonoObject* boxed = mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeScriptMethod(h.probe, nullptr, h.sum, boxed, nullptr));
}
BENCHMARK(BM_InvokeScriptMethodWithBoxedInt);

// The baseline of the per-frame form: the same instance method through the runtime's invoke.
void BM_RawRuntimeInvokeInstance(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(h.instanceEmpty, h.instance, nullptr, &exception));
    }
}
BENCHMARK(BM_RawRuntimeInvokeInstance);

// The per-frame form: a cached compiled entry of an instance method.
void BM_InvokeMethodDirectCompiled(benchmark::State& state)
{
    ScriptHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    // Turned on before the entry is fetched and back off after the loop, so later benchmarks in
    // the process run with it off.
    SetDirectCompiledCallsEnabled(true);
    // The compiled entry is looked up once; the loop times only the call through it.
    CompiledMethodEntry entry = GetCompiledMethodPointer(mono_domain_get(), h.instanceEmpty);
    for (auto _ : state)
    {
        MonoException* exception = nullptr;
        benchmark::DoNotOptimize(InvokeMethodDirect(h.instanceEmpty, entry, h.instance, &exception));
    }
    SetDirectCompiledCallsEnabled(false);
}
BENCHMARK(BM_InvokeMethodDirectCompiled);
} // namespace
