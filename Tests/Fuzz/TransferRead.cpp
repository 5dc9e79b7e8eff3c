// Feeds arbitrary bytes to the read transfer of every registered engine class, then writes the
// object back: nothing read from a corrupt or hostile file may crash, hang or allocate without bound.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
const std::vector<ClassID>& FuzzedClasses()
{
    static const std::vector<ClassID> classes = [] {
        RecordMainThread();
        InitializeEngineClasses();
        std::vector<ClassID> ids;
        for (const auto& entry : GetClassRegistry().GetRecords())
            if (!entry.second.isAbstract && entry.second.factory)
                ids.push_back(entry.first);
        return ids;
    }();
    return classes;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<ClassID>& classes = FuzzedClasses();
    if (size < 1 || classes.empty())
        return 0;
    // The first byte picks the class and whether references are file-local.
    const ClassID classID = classes[data[0] % classes.size()];
    const UInt32 options = (data[0] & 0x80) ? kReadWriteFromSerializedFile : 0;
    std::vector<UInt8> bytes(data + 1, data + size);

    Object* object = CreateObjectByClassID(classID);
    if (!object)
        return 0;
    {
        MemoryCacher cache(bytes, (UInt32)bytes.size());
        BinaryReadTransfer transfer;
        transfer.SetFlags(options);
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        object->VirtualRedirectTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    {
        std::vector<UInt8> written;
        MemoryCacher cache(written, 0);
        BinaryWriteTransfer transfer;
        transfer.SetFlags(options);
        transfer.GetCachedWriter().InitWrite(cache);
        object->VirtualRedirectTransfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    DeleteObject(object);
    return 0;
}
