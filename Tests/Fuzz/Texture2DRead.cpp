// A Texture2D read from any bytes, then uploaded on the recording device: the read must refuse data
// that does not match the fields, and the upload (scaled and padded copies included) stay in bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Support/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TestSupport::StartEngineForFuzzing();
    std::vector<UInt8> bytes(data, data + size);
    Texture2D* texture = CreateObject<Texture2D>();
    {
        MemoryCacher cache(bytes, (UInt32)bytes.size());
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        texture->VirtualRedirectTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    texture->CheckConsistency();
    // Large pictures make the fuzzer slow without finding more: upload only moderate ones.
    if (texture->GetRawImageData() && int64_t(texture->GetDataWidth()) * texture->GetDataHeight() <= 512 * 512)
        texture->AwakeAfterLoad(kDidLoadThreaded);
    static_cast<TestSupport::RecordingGfxDevice&>(GetGfxDevice()).ClearRecords();
    DeleteObject(texture);
    return 0;
}
