#include "Runtime/Serialize/TransferUtility.h"

#include <algorithm>

#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The writer's user-data word for streams that never reach a file.
const SInt32 kMemoryStreamUserData = -2;
}

void SerializeObjectToBytes(Object& object, std::vector<UInt8>& bytes, UInt32 options)
{
    bytes.clear();
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.SetFlags(options, kMemoryStreamUserData);
    transfer.GetCachedWriter().InitWrite(cache);
    object.VirtualRedirectTransfer(transfer);
    const size_t position = transfer.GetCachedWriter().GetPosition();
    const bool completed = transfer.GetCachedWriter().CompleteWriting();
    if (!completed || position != bytes.size())
        LogMessage("Error while writing serialized data.", 0, QUARN_LOG_SOURCE, 188, kLogModeError);
}

void DeserializeObjectFromBytes(Object& object, const std::vector<UInt8>& bytes, UInt32 options)
{
    // The cacher only reads; it takes a mutable vector because it can also write.
    std::vector<UInt8>& storage = const_cast<std::vector<UInt8>&>(bytes);
    MemoryCacher cache(storage, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.SetFlags(options);
    CacheBlockReader& reader = transfer.GetCachedReader();
    reader.InitRead(cache, 0, bytes.size());
    object.VirtualRedirectTransfer(transfer);
    const size_t end = reader.End();
    // The reader never runs past the range; a read that wanted to is reported as out of bounds.
    if (end > bytes.size() || reader.IsOutOfBounds())
        LogMessage("Error while reading serialized data.", 0, QUARN_LOG_SOURCE, 216, kLogModeError);
}

void CopyFieldsBySerialization(Object& source, Object& destination)
{
    std::vector<UInt8> bytes;
    SerializeObjectToBytes(source, bytes, 0);
    DeserializeObjectFromBytes(destination, bytes, 0);
    destination.ClearState();
    destination.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// --- Reference collection

InstanceID IDCollectorFunctor::GenerateInstanceID(InstanceID oldInstanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0)
        return oldInstanceID;
    Object* object = DereferenceInstanceID(oldInstanceID);
    if (object == nullptr)
        return oldInstanceID;
    if (!m_IDs->insert(oldInstanceID).second)
        return oldInstanceID;
    // Depth-first through the call stack; the set stops cycles (a game object and its components).
    ReferenceRemapTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(this);
    object->VirtualRedirectTransfer(transfer);
    return oldInstanceID;
}

void CollectReferencedIDs(Object& object, std::set<InstanceID>& ids)
{
    IDCollectorFunctor collector(&ids);
    collector.GenerateInstanceID(object.GetInstanceID(), kStrongPPtrMask);
}

// --- Remapping through a clone map

InstanceID FindRemappedInstanceID(const RemapPair* begin, size_t count, InstanceID oldID)
{
    const RemapPair* end = begin + count;
    const RemapPair* it = std::lower_bound(begin, end, oldID, [](const RemapPair& p, InstanceID id) { return p.first < id; });
    return (it != end && it->first == oldID) ? it->second : 0;
}

InstanceID RemapFunctorVectorMap::GenerateInstanceID(InstanceID oldInstanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & 0x4) && (m_Flags & kClearReferencesFlaggedAsOwned))
        return 0;
    // Asset references (materials, shaders, scripts, meshes) are shared by a clone, never redirected.
    if (metaFlags & 0x2)
        return oldInstanceID;
    if (oldInstanceID == 0)
        return 0;
    if (InstanceID mapped = FindRemappedInstanceID(m_Begin, m_Count, oldInstanceID))
        return mapped;
    // A father outside the cloned set: the clone becomes a root.
    if (metaFlags & 0x80)
        return 0;
    if (m_Flags & kClearNonPersistentUnmappedReferences)
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        if (manager == nullptr || manager->GetPathNameOfInstanceID(oldInstanceID).empty())
            return 0;
    }
    return oldInstanceID;
}

void RemapPPtrsThroughVectorMap(Object& object, const RemapPair* begin, size_t count, UInt32 flags)
{
    RemapFunctorVectorMap functor(begin, count, flags);
    ReferenceRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&functor);
    object.VirtualRedirectTransfer(transfer);
}
