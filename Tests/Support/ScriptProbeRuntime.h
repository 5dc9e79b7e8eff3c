#pragma once
// The script runtime for benchmarks and fuzz targets: started once per process on the assemblies
// beside the executable (bin/Data/Managed), with a test assembly loaded as a script assembly.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"

namespace TestSupport
{
struct ProbeRuntime
{
    MonoManager* manager = nullptr;
    std::string scratch;  // holds the assembly folder the manager reads
    bool ok = false;

    // `probeAssembly` is a path relative to the executable's folder ("TestData/Scripts/ScriptProbes.dll").
    explicit ProbeRuntime(const std::string& probeAssembly)
    {
        const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path();
        const std::string managed = bin + "/Data/Managed";
        const std::filesystem::path probes = std::filesystem::path(bin) / probeAssembly;
        if (!std::filesystem::exists(probes))
            return;
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        if (!StartScriptRuntime({managed}, managed))
            return;
        char pattern[] = "/tmp/quarn-probes-XXXXXX";
        scratch = mkdtemp(pattern);
        std::filesystem::create_symlink(managed + "/QuarnEngine.dll", scratch + "/QuarnEngine.dll");
        std::filesystem::create_symlink(probes, scratch + "/" + probes.filename().string());
        manager = CreateObject<MonoManager>();
        manager->SetAssemblyFolder(scratch);
        manager->GetAssemblyNames() = {"QuarnEngine.dll", "QuarnEditor.dll", probes.filename().string()};
        ok = manager->LoadAssemblies(manager->GetAvailableAssemblyMask()) == MonoManager::kLoadSucceeded;
    }

    ~ProbeRuntime()
    {
        std::error_code ignored;
        if (!scratch.empty())
            std::filesystem::remove_all(scratch, ignored);
    }
};
}
