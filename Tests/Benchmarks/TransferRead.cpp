// Reading object data: fixed-size fields take the inline fast path, plain arrays one bulk copy.
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <benchmark/benchmark.h>

namespace
{
struct Record
{
    float x = 1, y = 2, z = 3;
    int layer = 4;
    bool enabled = true;
    DECLARE_SERIALIZE_NO_PPTR(Record)
};
template<class TransferFunction>
void Record::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(layer);
    TRANSFER(enabled);
    transfer.Align();
}

template<class T>
std::vector<UInt8> Write(T& value)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(cache);
    transfer.Transfer(value, "Base");
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

template<class T>
void Read(T& value, std::vector<UInt8>& bytes)
{
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    transfer.Transfer(value, "Base");
    transfer.GetCachedReader().End();
}
}

// Many small records: every field is a fixed-size read, most inside the locked block.
static void BM_ReadRecords(benchmark::State& state)
{
    std::vector<Record> records((size_t)state.range(0));
    std::vector<UInt8> bytes = Write(records);
    std::vector<Record> back;
    for (auto _ : state)
    {
        Read(back, bytes);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_ReadRecords)->Arg(16)->Arg(4096);

// A plain float array: one bulk copy through whole blocks.
static void BM_ReadFloatArray(benchmark::State& state)
{
    std::vector<float> values((size_t)state.range(0), 1.0f);
    std::vector<UInt8> bytes = Write(values);
    std::vector<float> back;
    for (auto _ : state)
    {
        Read(back, bytes);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_ReadFloatArray)->Arg(64)->Arg(65536);
