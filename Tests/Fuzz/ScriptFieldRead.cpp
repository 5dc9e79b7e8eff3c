// Feeds arbitrary bytes to the script-field reader of a probe class with every kind of field (nested
// classes, class arrays and lists, plain and reference arrays, strings, value types), then writes the
// object back: bytes from a hostile bundle may not crash, hang or size a managed array without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/ScriptProbeRuntime.h"

namespace
{
struct FuzzHost
{
    TestSupport::ProbeRuntime* runtime = nullptr;
    MonoClass* probe = nullptr;

    FuzzHost()
    {
        RecordMainThread();
        SetConsoleOutputAvailable(false);
        // Started once and kept for the process: the runtime cannot start twice.
        runtime = new TestSupport::ProbeRuntime("TestData/Scripts/ScriptProbes.dll");
        if (runtime->ok)
            probe = runtime->manager->FindClassInImages("FieldFuzzProbe", "ScriptProbes");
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
    if (host.probe == nullptr || size < 1)
        return 0;
    MonoObject* instance = CreateManagedObject(host.probe);
    if (instance == nullptr)
        return 0;
    InvokeDefaultConstructorLogged(instance);
    ScriptFieldContext context;
    context.instance = instance;
    context.klass = host.probe;
    context.classes = &host.runtime->manager->GetCommonClasses();

    // The first byte picks the loading-thread form of reference lookups.
    std::vector<UInt8> bytes(data + 1, data + size);
    {
        MemoryCacher cache(bytes, (UInt32)bytes.size());
        BinaryReadTransfer transfer;
        transfer.SetFlags((data[0] & 1) ? kThreadedSerialization : 0);
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        TransferScriptFields(context, transfer);
        transfer.GetCachedReader().End();
    }
    {
        std::vector<UInt8> written;
        MemoryCacher cache(written, 0);
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(cache);
        TransferScriptFields(context, transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    return 0;
}
