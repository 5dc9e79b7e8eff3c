// An AnimationClip read from any bytes, plain or with compressed rotation curves, then used the way
// playing uses it: its range, every curve evaluated in and around its keys, and written again
// (which compresses when the flag is set).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
template<class Records>
void EvaluateAll(Records& records)
{
    for (auto& record : records)
    {
        auto& curve = record.curve;
        if (curve.GetKeyCount() == 0)
            continue;
        const std::pair<float, float> range = curve.GetRange();
        for (float t : {range.first - 1.0f, range.first, (range.first + range.second) * 0.5f, range.second, range.second + 1.0f})
        {
            curve.EvaluateClamp(t);
            curve.Evaluate(t);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialized = [] {
        RecordMainThread();
        InitializeEngineClasses();
        return true;
    }();
    (void)initialized;
    std::vector<UInt8> bytes(data, data + size);
    AnimationClip* clip = CreateObject<AnimationClip>();
    {
        MemoryCacher cache(bytes, (UInt32)bytes.size());
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        clip->VirtualRedirectTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    clip->GetRange();
    EvaluateAll(clip->GetRotationCurves());
    EvaluateAll(clip->GetPositionCurves());
    EvaluateAll(clip->GetScaleCurves());
    EvaluateAll(clip->GetFloatCurves());
    {
        std::vector<UInt8> written;
        MemoryCacher cache(written, 0);
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(cache);
        clip->VirtualRedirectTransfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    DeleteObject(clip);
    return 0;
}
