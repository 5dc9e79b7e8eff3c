// Reading the thirty fields of a thousand script objects through the script-field transfer, against
// a native class with the same fields read from the same bytes by its own transfer. Items per second
// are objects per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Support/ScriptProbeRuntime.h"

namespace
{
// Sets both how many managed objects Bench creates and the per-iteration item count, so the byte
// buffer and each pass over it grow in step with it.
const int kObjects = 1000;

// The native twin of the probe class: the same fields in the same stored layout.
struct NativeBenchFields
{
    // The stored order is the order Transfer visits the members (ints, floats, bools, small,
    // vectors, strings, colour, mode); the script side must write the bytes in that same sequence,
    // or every later field is read shifted.
    SInt32 i[10];
    float f[8];
    UInt8 b[4];
    UInt8 small;
    Vector3f v[3];
    std::string s[2];
    ColorRGBAf c;
    SInt32 mode;

    static const char* GetTypeString() { return "NativeBenchFields"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Static so the name tables are built once, not on every call; each name travels with its
        // field into the transfer.
        static const char* const ints[] = {"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9"};
        static const char* const floats[] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"};
        static const char* const bools[] = {"b0", "b1", "b2", "b3"};
        for (int k = 0; k < 10; k++)
            transfer.Transfer(i[k], ints[k]);
        for (int k = 0; k < 8; k++)
            transfer.Transfer(f[k], floats[k]);
        for (int k = 0; k < 4; k++)
        {
            // Every one-byte bool is followed by an Align, and so is small, so the reader skips
            // the padding after each one as the stored layout has it; dropping one would put every
            // later field out of step.
            transfer.Transfer(b[k], bools[k]);
            transfer.Align();
        }
        transfer.Transfer(small, "small");
        transfer.Align();
        transfer.Transfer(v[0], "v0");
        transfer.Transfer(v[1], "v1");
        transfer.Transfer(v[2], "v2");
        transfer.Transfer(s[0], "s0");
        transfer.Transfer(s[1], "s1");
        transfer.Transfer(c, "c0");
        transfer.Transfer(mode, "mode");
    }
};

// One fixture, built once through Host() and shared by all three benchmarks, so loading the
// runtime and filling the byte buffer stay out of the timed loops.
struct Bench
{
    TestSupport::ProbeRuntime runtime{"TestData/Scripts/ScriptProbes.dll"};
    MonoClass* klass = nullptr;
    std::vector<MonoObject*> objects;
    std::vector<UInt8> bytes;  // every object's fields, one after another
    // Stays false on any early return below; the benchmarks then skip instead of running on a
    // half-built fixture.
    bool ok = false;

    Bench()
    {
        if (!runtime.ok)
            return;
        klass = runtime.manager->FindClassInImages("FieldBenchProbe", "ScriptProbes");
        if (klass == nullptr)
            return;
        for (int k = 0; k < kObjects; k++)
        {
            MonoObject* object = CreateManagedObject(klass);
            InvokeDefaultConstructorLogged(object);
            // The handle keeps each object alive for the whole process, because the collector
            // cannot see the pointers held in the vector.
            mono_gchandle_new(object, false);
            objects.push_back(object);
        }
        // The writer appends to bytes from offset 0, so after the loop the buffer holds each
        // object's fields back to back, in the order of objects.
        MemoryCacher cache(bytes, 0);
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(cache);
        for (MonoObject* object : objects)
        {
            ScriptFieldContext context = Context(object);
            TransferScriptFields(context, transfer);
        }
        // Only a completed write makes the fixture usable, since both read benchmarks replay
        // exactly these bytes.
        ok = transfer.GetCachedWriter().CompleteWriting();
    }

    // Builds a fresh context per object; only the instance changes, while the class and the
    // common-class table are the same for all objects.
    ScriptFieldContext Context(MonoObject* object) const
    {
        ScriptFieldContext context;
        context.instance = object;
        context.klass = klass;
        context.classes = &runtime.manager->GetCommonClasses();
        return context;
    }
};

Bench& Host()
{
    static Bench bench;
    return bench;
}

void BM_ScriptFieldRead(benchmark::State& state)
{
    Bench& b = Host();
    if (!b.ok)
        return state.SkipWithError("script runtime or probe class missing");
    for (auto _ : state)
    {
        // Each iteration wraps the same buffer again from offset 0, so every pass reads all
        // kObjects records.
        MemoryCacher cache(b.bytes, (UInt32)b.bytes.size());
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, b.bytes.size());
        for (MonoObject* object : b.objects)
        {
            ScriptFieldContext context = b.Context(object);
            // Reads back into the same managed objects, overwriting each field with the value it
            // already holds.
            TransferScriptFields(context, transfer);
        }
        transfer.GetCachedReader().End();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ScriptFieldRead);

void BM_NativeFieldRead(benchmark::State& state)
{
    Bench& b = Host();
    if (!b.ok)
        return state.SkipWithError("script runtime or probe class missing");
    // Allocated once, outside the timing; each iteration overwrites every element.
    std::vector<NativeBenchFields> natives(kObjects);
    for (auto _ : state)
    {
        MemoryCacher cache(b.bytes, (UInt32)b.bytes.size());
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, b.bytes.size());
        for (NativeBenchFields& native : natives)
            native.Transfer(transfer);
        transfer.GetCachedReader().End();
        benchmark::DoNotOptimize(natives.data());
    }
    // Spot-checks the last record against the values expected from the script side; a mismatch
    // means the native layout read the bytes out of step, so the run is marked skipped rather than
    // reporting a rate.
    if (natives[kObjects - 1].mode != 2 || natives[kObjects - 1].s[1] != "beta")
        state.SkipWithError("the native twin read other values than the script wrote");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_NativeFieldRead);

void BM_ScriptFieldWrite(benchmark::State& state)
{
    Bench& b = Host();
    if (!b.ok)
        return state.SkipWithError("script runtime or probe class missing");
    // out is cleared but keeps its capacity across iterations.
    std::vector<UInt8> out;
    for (auto _ : state)
    {
        out.clear();
        MemoryCacher cache(out, 0);
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(cache);
        for (MonoObject* object : b.objects)
        {
            ScriptFieldContext context = b.Context(object);
            TransferScriptFields(context, transfer);
        }
        transfer.GetCachedWriter().CompleteWriting();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ScriptFieldWrite);
}
