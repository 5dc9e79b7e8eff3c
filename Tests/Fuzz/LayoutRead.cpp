// Feeds arbitrary bytes to the layout reader through the game script fixture: a layout file from a
// server or a damaged disk may not crash, hang or allocate beyond its size, and whatever reads as a
// layout must write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Threads/Thread.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
struct FuzzHost
{
    MonoMethod* read = nullptr;

    FuzzHost()
    {
        RecordMainThread();
        // Under the fuzzer driver the runtime's default thread suspension aborts the first
        // collection; suspending threads with signals works.
        setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
        TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
        if (!runtime.ok)
            return;
        MonoClass* table = runtime.manager->FindClassInImages("LayoutFileTable", TestSupport::GameScriptRuntime::kTableNamespace);
        read = table ? mono_class_get_method_from_name(table, "FuzzRead", 1) : nullptr;
    }
};

FuzzHost& Host()
{
    static FuzzHost host;
    return host;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzHost& host = Host();
    if (host.read == nullptr)
    {
        fprintf(stderr, "the layout reader is not reachable: %s\n", TestSupport::GameScriptRuntime::Get().error.c_str());
        abort();
    }
    MonoArray* bytes = mono_array_new(mono_domain_get(), mono_get_byte_class(), size);
    if (size > 0)
        memcpy(mono_array_addr(bytes, uint8_t, 0), data, size);
    void* args[] = {bytes};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(host.read, nullptr, args, &exception);
    const std::string fault = exception ? "the reader threw" : MonoStringToStd(reinterpret_cast<MonoString*>(result));
    if (!fault.empty())
    {
        fprintf(stderr, "%s\n", fault.c_str());
        abort();
    }
    return 0;
}
