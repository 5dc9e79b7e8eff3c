// One start-up of the script host, as the player does it, in a process of its own:
//   ScriptHostDriver --managed <dir> [--managed <dir>...] --data <dir> --assemblies a.dll,b.dll,...
//                    [--call Namespace.Class:Method]...
// The current directory becomes the data folder; the exit status is the assembly load status
// (10 when the runtime does not start).
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

int main(int argc, char** argv)
{
    std::vector<std::string> managed, calls, assemblies;
    std::string data;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        std::string key = argv[i];
        if (key == "--managed")
            managed.push_back(argv[i + 1]);
        else if (key == "--data")
            data = argv[i + 1];
        else if (key == "--assemblies")
            assemblies = SplitString(std::string(argv[i + 1]), ',');
        else if (key == "--call")
            calls.push_back(argv[i + 1]);
    }

    SetConsoleOutputAvailable(true);
    InitializeEngineClasses();
    if (!StartScriptRuntime(managed, managed.empty() ? std::string() : managed[0]))
        return 10;
    if (!data.empty() && chdir(data.c_str()) != 0)
        return 11;

    MonoManager* manager = CreateObject<MonoManager>();
    manager->GetAssemblyNames() = assemblies;
    int status = manager->LoadAssemblies(manager->GetAvailableAssemblyMask());

    for (const std::string& call : calls)
    {
        size_t colon = call.find(':');
        size_t dot = call.rfind('.', colon);
        std::string ns = call.substr(0, dot);
        std::string klassName = call.substr(dot + 1, colon - dot - 1);
        std::string method = call.substr(colon + 1);
        MonoClass* klass = manager->FindClassInImages(klassName.c_str(), ns.c_str());
        MonoMethod* m = klass ? mono_class_get_method_from_name(klass, method.c_str(), -1) : nullptr;
        ConsolePrintf("-- call %s\n", call.c_str());
        InvokeScriptMethod(klass, nullptr, m, nullptr, nullptr);
    }

    ConsolePrintf("-- load status %d\n", status);
    DeleteObject(manager);
    ShutdownScriptRuntime();
    return status;
}
