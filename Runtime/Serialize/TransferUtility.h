#pragma once
// Services built on the transfer kinds that never touch a file: an object's state as bytes and back,
// copying one object's state into another, collecting what an object reaches through its strong
// references, and redirecting references through an old-to-new instance-ID map after cloning.
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferFunctions/GenerateIDFunctor.h"

// Fills `bytes` (emptied first) with the object's write stream.
void SerializeObjectToBytes(Object& object, std::vector<UInt8>& bytes, UInt32 options = 0);
// Runs the object's read over `bytes`.
void DeserializeObjectFromBytes(Object& object, const std::vector<UInt8>& bytes, UInt32 options = 0);
// Copies the source's state into the destination (same class) and wakes it as a run-time object.
// References are copied as instance IDs, so both refer to the same objects afterwards.
void CopyFieldsBySerialization(Object& source, Object& destination);

// Adds the object and every object reachable from it through strong references (meta flag 0x40).
void CollectReferencedIDs(Object& object, std::set<InstanceID>& ids);

class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<InstanceID>* ids) : m_IDs(ids) {}
    InstanceID GenerateInstanceID(InstanceID oldInstanceID, TransferMetaFlags metaFlags) override;

private:
    std::set<InstanceID>* m_IDs;
};

// One (old instance ID, new instance ID) pair of a clone map. A map is sorted by the old ID and
// holds no old ID twice.
typedef std::pair<InstanceID, InstanceID> RemapPair;

// Flags of RemapFunctorVectorMap.
enum
{
    // References to run-time objects that were not remapped and belong to no file become null.
    kClearNonPersistentUnmappedReferences = 0x1,
    kRemapKeepAssetReferences = 0x2,
    // Fields carrying meta flag 0x4 become null.
    kClearReferencesFlaggedAsOwned = 0x4,
};

class RemapFunctorVectorMap : public GenerateIDFunctor
{
public:
    // The map is the caller's and must outlive the functor. Any contiguous storage works, so
    // callers may keep the map in an arena.
    RemapFunctorVectorMap(const RemapPair* begin, size_t count, UInt32 flags) : m_Begin(begin), m_Count(count), m_Flags(flags) {}
    InstanceID GenerateInstanceID(InstanceID oldInstanceID, TransferMetaFlags metaFlags) override;

private:
    const RemapPair* m_Begin;
    size_t m_Count;
    UInt32 m_Flags;
};

// The new ID of `oldID` in a sorted map, or 0 when the map does not hold it.
InstanceID FindRemappedInstanceID(const RemapPair* begin, size_t count, InstanceID oldID);

// Replaces the object's references through the sorted map.
void RemapPPtrsThroughVectorMap(Object& object, const RemapPair* begin, size_t count, UInt32 flags);
template<class Vector>
void RemapPPtrsThroughVectorMap(Object& object, const Vector& map, UInt32 flags)
{
    RemapPPtrsThroughVectorMap(object, map.data(), map.size(), flags);
}
