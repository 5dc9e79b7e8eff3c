// What scripts pay for the object model's hottest reads: transform.position and GetComponent<T>()
// from a script loop, beside the native calls they end in (Transform::GetPosition and the lookup
// by class ID). Each script benchmark runs a managed loop of kLoop reads per native entry.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Each script call is given this count and performs that many reads; the native loops below run
// the same number.
const int kLoop = 1000;

// Holds the five script entry points and the game object they read; ok is true only when all six
// were found, and data names a temporary directory.
struct ObjectModelHost
{
    MonoMethod* readPosition = nullptr;
    MonoMethod* getTransform = nullptr;
    MonoMethod* getScript = nullptr;
    MonoMethod* transformProperty = nullptr;
    MonoMethod* getTransformByType = nullptr;
    GameObject* gameObject = nullptr;
    bool ok = false;
    std::string data;

    ~ObjectModelHost()
    {
        // The error_code overload of remove_all reports failure through ignored instead of
        // throwing from a destructor.
        std::error_code ignored;
        if (!data.empty())
            std::filesystem::remove_all(data, ignored);
    }

    // Any failed step returns early and leaves ok false, which makes every benchmark below skip
    // with an error instead of running.
    ObjectModelHost()
    {
        // Beside the benchmark: bin/Data/Managed and the probe assembly in bin/TestData/ObjectModel.
        const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path();
        const std::string managed = bin + "/Data/Managed";
        const std::string probes = bin + "/TestData/ObjectModel/ScriptProbes.dll";
        if (!std::filesystem::exists(probes))
            return;
        SetConsoleOutputAvailable(false);
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        if (!StartScriptRuntime({managed}, managed))
            return;
        // mkdtemp fills in the Xs in place and creates the directory, which is why the pattern is
        // a writable array rather than a string literal.
        char pattern[] = "/tmp/quarn-bench-XXXXXX";
        data = mkdtemp(pattern);
        std::filesystem::create_directories(data + "/Managed");
        // The temporary Managed directory holds links to the engine assembly and the probe
        // assembly, not copies.
        std::filesystem::create_symlink(managed + "/QuarnEngine.dll", data + "/Managed/QuarnEngine.dll");
        std::filesystem::create_symlink(probes, data + "/Managed/ScriptProbes.dll");
        // The working directory moves to the temporary directory before the manager loads
        // assemblies by bare file name.
        if (chdir(data.c_str()) != 0)
            return;
        MonoManager* manager = CreateObject<MonoManager>();
        manager->GetAssemblyNames() = {"QuarnEngine.dll", "QuarnEditor.dll", "ScriptProbes.dll"};
        if (manager->LoadAssemblies(manager->GetAvailableAssemblyMask()) != MonoManager::kLoadSucceeded)
            return;
        MonoClass* bench = manager->FindClassInImages("ObjectModelBench", "ScriptProbes");
        if (bench == nullptr)
            return;
        // Each method is looked up by name with one parameter; a name not found leaves the handle
        // null and ok false.
        readPosition = mono_class_get_method_from_name(bench, "ReadPosition", 1);
        getTransform = mono_class_get_method_from_name(bench, "GetTransform", 1);
        getScript = mono_class_get_method_from_name(bench, "GetScript", 1);
        transformProperty = mono_class_get_method_from_name(bench, "TransformProperty", 1);
        getTransformByType = mono_class_get_method_from_name(bench, "GetTransformByType", 1);
        MonoObject* exception = nullptr;
        // Setup takes no arguments and is called without an instance; its returned wrapper is
        // turned into a GameObject only when no exception was raised.
        MonoObject* wrapper = mono_runtime_invoke(mono_class_get_method_from_name(bench, "Setup", 0), nullptr, nullptr, &exception);
        gameObject = exception ? nullptr : ObjectFromScriptingWrapper<GameObject>(wrapper);
        ok = readPosition && getTransform && getScript && transformProperty && getTransformByType && gameObject;
    }
};

ObjectModelHost& Host()
{
    // Built on the first Host() call and shared by all seven benchmarks; its destructor at exit
    // removes the temporary directory.
    static ObjectModelHost host;
    return host;
}

// method is a pointer to member, so h.*method picks which of the five script handles this
// benchmark calls.
void RunScriptLoop(benchmark::State& state, MonoMethod* ObjectModelHost::*method)
{
    ObjectModelHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    int count = kLoop;
    // mono_runtime_invoke takes an array of pointers to the arguments; count lives on this frame,
    // which outlasts every call.
    void* args[] = {&count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        // The call has no instance and the exception it may raise is not checked.
        benchmark::DoNotOptimize(mono_runtime_invoke(h.*method, nullptr, args, &exception));
    }
    // Items are single reads: each call does kLoop of them, so script and native benchmarks report
    // comparable per-read rates.
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_ScriptTransformPosition(benchmark::State& state) { RunScriptLoop(state, &ObjectModelHost::readPosition); }
void BM_ScriptGetComponentOfEngineClass(benchmark::State& state) { RunScriptLoop(state, &ObjectModelHost::getTransform); }
void BM_ScriptGetComponentOfScriptClass(benchmark::State& state) { RunScriptLoop(state, &ObjectModelHost::getScript); }
// A component's transform property: the same lookup as GetComponent<Transform>() without the
// generic argument.
void BM_ScriptComponentTransformProperty(benchmark::State& state) { RunScriptLoop(state, &ObjectModelHost::transformProperty); }
// GetComponent(Type): the ordinary internal call, which resolves the type object on every call.
void BM_ScriptGetComponentByType(benchmark::State& state) { RunScriptLoop(state, &ObjectModelHost::getTransformByType); }

void BM_NativeTransformGetPosition(benchmark::State& state)
{
    ObjectModelHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    // The transform is found once, outside timing, so the loop measures GetPosition alone.
    Transform* transform = h.gameObject->QueryComponent<Transform>();
    for (auto _ : state)
    {
        float sum = 0;
        for (int i = 0; i < kLoop; i++)
        {
            // Passing the pointer through DoNotOptimize on every pass keeps the compiler from
            // hoisting the position read out of the inner loop.
            benchmark::DoNotOptimize(transform);
            sum += transform->GetPosition().x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_NativeGetComponentByClassID(benchmark::State& state)
{
    ObjectModelHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    GameObject* go = h.gameObject;
    for (auto _ : state)
    {
        int found = 0;
        for (int i = 0; i < kLoop; i++)
        {
            benchmark::DoNotOptimize(go);
            // Each successful lookup adds 1, so found must end equal to kLoop; it is kept alive so
            // the lookups are not removed.
            found += go->GetComponentByClassID(CLASS_Transform) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}
} // namespace

// Each native benchmark is registered just before the script benchmark it is measured against.
BENCHMARK(BM_NativeTransformGetPosition);
BENCHMARK(BM_ScriptTransformPosition);
BENCHMARK(BM_NativeGetComponentByClassID);
BENCHMARK(BM_ScriptGetComponentOfEngineClass);
BENCHMARK(BM_ScriptGetComponentOfScriptClass);
BENCHMARK(BM_ScriptComponentTransformProperty);
BENCHMARK(BM_ScriptGetComponentByType);
