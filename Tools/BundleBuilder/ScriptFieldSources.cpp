#include "Tools/BundleBuilder/ScriptFieldSources.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/AssemblyDigestList.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Utilities/LogAssert.h"

namespace BundleTools
{
namespace
{
struct ToolRuntime
{
    // The tools' script manager, by instance ID: a caller that deletes every object (tests do,
    // between builds) takes it with them, while the runtime and its loaded images stay.
    InstanceID managerID = 0;
    std::string folder;
    unsigned long long digest = 0;
    std::map<std::tuple<std::string, std::string, std::string>, std::unique_ptr<TypeDescription>> descriptions;
    // One script domain per set of assemblies: the runtime starts once per process and a domain
    // keeps every assembly it loaded, so a bundle with other assemblies gets a domain of its own
    // (the first set stays in the root domain). Kept for the process, so that going back to a set
    // costs nothing new.
    std::map<unsigned long long, MonoDomain*> domains;
};

ToolRuntime& State()
{
    static ToolRuntime state;
    return state;
}

bool RunningManagerIsUsable()
{
    MonoManager* manager = GetMonoManagerIfExists();
    return IsScriptRuntimeRunning() && manager && manager->GetLoadedImage(0) && GetScriptClassCacheIfLoaded();
}

// The engine assembly first, the editor slot (never loaded) second, then the script assemblies:
// the order the project's script manager lists them in.
std::vector<std::string> ScriptAssemblyNames(const std::string& folder)
{
    std::vector<std::string> scripts;
    std::error_code ec;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, ec))
    {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("Assembly-", 0) == 0 && entry.path().extension() == ".dll")
            scripts.push_back(name);
    }
    std::sort(scripts.begin(), scripts.end());
    std::vector<std::string> names = {"QuarnEngine.dll", "QuarnEditor.dll"};
    names.insert(names.end(), scripts.begin(), scripts.end());
    return names;
}

unsigned long long DigestOf(const std::string& folder)
{
    std::string ignored;
    unsigned long long hash = 0xcbf29ce484222325ull;
    for (const AssemblyDigest& digest : ComputeAssemblyDigests(folder, &ignored))
        for (char c : digest.fileName + digest.sha256)
            hash = (hash ^ (unsigned char)c) * 0x100000001b3ull;
    return hash;
}

std::string NormalFolder(const std::string& assemblyFolder)
{
    std::error_code ec;
    std::string folder = std::filesystem::absolute(assemblyFolder, ec).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// A script manager for `folder`'s assemblies in the current domain, in the manager table's slot.
MonoManager* LoadToolManager(const std::string& folder)
{
    MonoManager* manager = static_cast<MonoManager*>(CreateObjectByClassID(CLASS_MonoManager));
    if (manager == nullptr)
        return nullptr;
    SetManagerInTable(kMonoManager, manager);
    manager->SetAssemblyFolder(folder);
    manager->GetAssemblyNames() = ScriptAssemblyNames(folder);
    manager->LoadAssemblies(manager->GetAvailableAssemblyMask());
    return manager;
}

// The running runtime holds other assemblies than `folder`'s: the scripts are read from a domain
// that holds `folder`'s, made now unless one was made for the same bytes before.
bool HasCoreAssemblies(const std::string& folder, std::string* error)
{
    if (std::filesystem::exists(folder + "/mscorlib.dll") && std::filesystem::exists(folder + "/QuarnEngine.dll"))
        return true;
    *error = "the assembly folder \"" + folder + "\" has no core library or engine assembly";
    return false;
}

bool SwitchToolAssemblies(const std::string& folder, unsigned long long digest, std::string* error)
{
    ToolRuntime& state = State();
    // A folder the runtime could not run on leaves the assemblies in use as they are.
    if (!HasCoreAssemblies(folder, error))
        return false;
    if (state.domains.empty())
        state.domains[state.digest] = GetScriptRootDomain();
    MonoDomain*& domain = state.domains[digest];
    if (domain == nullptr)
        domain = mono_domain_create_appdomain(const_cast<char*>("Quarn Tools"), nullptr);
    if (domain == nullptr || !mono_domain_set(domain, false))
    {
        *error = "no script domain could be made for the assemblies in \"" + folder + "\"";
        return false;
    }
    // The old manager's class tables and script instances belong to the other assemblies.
    if (MonoManager* old = GetMonoManagerIfExists())
        DeleteObject(old);
    SetManagerInTable(kMonoManager, nullptr);
    state.descriptions.clear();
    const std::string previousFolder = state.folder;
    const unsigned long long previousDigest = state.digest;
    MonoManager* manager = LoadToolManager(folder);
    state.managerID = manager ? manager->GetInstanceID() : 0;
    state.folder = folder;
    state.digest = digest;
    if (!RunningManagerIsUsable())
    {
        *error = "the engine assembly in \"" + folder + "\" could not be loaded";
        // Back to the assemblies that worked, so that later builds with them still can.
        std::string ignored;
        SwitchToolAssemblies(previousFolder, previousDigest, &ignored);
        return false;
    }
    return true;
}
} // namespace

bool EnsureToolScriptRuntime(const std::string& assemblyFolder, std::string* error)
{
    ToolRuntime& state = State();
    if (state.managerID != 0 && GetMonoManagerIfExists() == nullptr)
    {
        MonoManager* manager = dynamic_cast<MonoManager*>(LookupObjectByInstanceID(state.managerID));
        if (manager == nullptr && IsScriptRuntimeRunning() && !state.folder.empty())
        {
            // The manager went with the objects; the runtime still holds the assemblies, so a
            // new manager loads the same folder again.
            manager = static_cast<MonoManager*>(CreateObjectByClassID(CLASS_MonoManager));
            if (manager != nullptr)
            {
                manager->SetAssemblyFolder(state.folder);
                manager->GetAssemblyNames() = ScriptAssemblyNames(state.folder);
                SetManagerInTable(kMonoManager, manager);
                manager->LoadAssemblies(manager->GetAvailableAssemblyMask());
                state.managerID = manager->GetInstanceID();
                state.descriptions.clear();
            }
        }
        else if (manager != nullptr)
        {
            // A caller emptied the manager table (tests do, between cases); the manager is there.
            SetManagerInTable(kMonoManager, manager);
        }
        if (manager != nullptr)
            SetScriptClassCache(&manager->GetCommonClasses());
    }
    if (RunningManagerIsUsable() && !assemblyFolder.empty() && !state.folder.empty())
    {
        // Another bundle's assemblies: the same folder or the same bytes elsewhere are read on, other
        // bytes get their own domain.
        const std::string folder = NormalFolder(assemblyFolder);
        const unsigned long long digest = folder == state.folder ? state.digest : DigestOf(folder);
        if (digest != state.digest)
            return SwitchToolAssemblies(folder, digest, error);
        return true;
    }
    if (RunningManagerIsUsable())
        return true;
    if (IsScriptRuntimeRunning() || assemblyFolder.empty())
    {
        *error = "no script runtime with the engine assembly is running";
        return false;
    }
    const std::string folder = NormalFolder(assemblyFolder);
    if (!HasCoreAssemblies(folder, error))
        return false;
    // The runtime's start-up lines are not the tools' output: they go to standard error.
    struct QuietConsole
    {
        bool was = IsConsoleOutputAvailable();
        QuietConsole() { SetConsoleOutputAvailable(false); }
        ~QuietConsole() { SetConsoleOutputAvailable(was); }
    } quiet;
    // Like the player's, the runtime's machine configuration comes from the assembly folder, never
    // from the host's own installation.
    if (!StartScriptRuntime({folder}, folder))
    {
        *error = "the script runtime did not start on \"" + folder + "\"";
        return false;
    }
    // The tools' manager takes the manager table's slot before any built object could, so the
    // managers of the sources stay plain objects.
    MonoManager* manager = LoadToolManager(folder);
    if (manager == nullptr)
    {
        *error = "the script manager could not be created";
        return false;
    }
    state.managerID = manager->GetInstanceID();
    state.folder = folder;
    state.digest = DigestOf(folder);
    if (!RunningManagerIsUsable())
    {
        *error = "the engine assembly in \"" + folder + "\" could not be loaded";
        return false;
    }
    return true;
}

std::string ToolScriptRuntimeFolder()
{
    return State().folder;
}

unsigned long long ToolScriptAssemblyDigest()
{
    return State().digest;
}

bool ScriptComponentTypeDescription(const std::string& assemblyName, const std::string& nameSpace,
                                    const std::string& className, const TypeDescription*& out, std::string* error)
{
    const std::tuple<std::string, std::string, std::string> key(assemblyName, nameSpace, className);
    ToolRuntime& state = State();
    auto found = state.descriptions.find(key);
    if (found != state.descriptions.end())
    {
        out = found->second.get();
        return true;
    }
    if (!RunningManagerIsUsable())
    {
        *error = "no script runtime";
        return false;
    }
    MonoScript* script = static_cast<MonoScript*>(CreateObjectByClassID(CLASS_MonoScript));
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectByClassID(CLASS_MonoBehaviour));
    std::unique_ptr<TypeDescription> tree;
    if (script && behaviour)
    {
        script->SetNames(className, nameSpace, assemblyName);
        script->Rebuild();
        if (script->GetClass() == nullptr)
            *error = "script class \"" + script->GetFullClassName() + "\" does not exist in \"" + assemblyName + "\"";
        else
        {
            behaviour->SetScript(PPtr<MonoScript>(script));
            if (behaviour->GetInstance() == nullptr)
                *error = "\"" + script->GetFullClassName() + "\" is not a script component class";
            else
            {
                tree = std::make_unique<TypeDescription>();
                GenerateTypeDescription(*behaviour, *tree, kReadWriteFromSerializedFile);
            }
        }
    }
    else
        *error = "the script classes are not registered";
    if (behaviour)
        DeleteObject(behaviour);
    if (script)
        DeleteObject(script);
    if (!tree)
        return false;
    out = tree.get();
    state.descriptions[key] = std::move(tree);
    return true;
}

bool ScriptObjectIsA(const Object& target, const std::string& managedClassName)
{
    if (!target.IsDerivedFrom(CLASS_MonoBehaviour))
        return false;
    for (MonoClass* klass = static_cast<const MonoBehaviour&>(target).GetClass(); klass; klass = mono_class_get_parent(klass))
        if (managedClassName == mono_class_get_name(klass))
            return true;
    return false;
}
}
