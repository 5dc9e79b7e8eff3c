/*
 * Clones an object together with its game object's components and the transform hierarchy below
 * it. Each original is written through a binary transfer into an in-memory block stream, which is
 * then read back into a fresh object of the same class. BlockMemoryCacher is that stream: a
 * growable table of fixed-size blocks that the cached writer and reader lock one block at a time.
 * After every object is copied, the sorted pairs of original and clone IDs redirect references
 * inside the clones, and the pairs are merged into the caller's remap table. The Instantiate
 * functions add the "(Clone)" name, an optional pose, and the awakening of every clone in the
 * table.
 */
#include "Runtime/Misc/CloneObject.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/LoadedObjectQueue.h"
#include "Runtime/Serialize/TransferFunctions/InProcessStreamOption.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

BaseAllocator& GetFrameTemporaryAllocator()
{
    // One allocator for the whole process, built on first use.
    static TemporaryAllocator allocator;
    return allocator;
}

// --- BlockMemoryCacher

BlockMemoryCacher::BlockMemoryCacher(BaseAllocator& allocator) : m_Allocator(&allocator)
{
    m_Capacity = kInitialBlockCapacity;
    // Only the pointer table is allocated here; ResizeBlocks allocates the blocks on demand.
    m_Blocks = static_cast<UInt8**>(m_Allocator->Allocate(m_Capacity * sizeof(UInt8*), (int)alignof(UInt8*)));
}

BlockMemoryCacher::~BlockMemoryCacher()
{
    // Frees every block ever allocated, including those above the current block count.
    for (size_t i = m_AllocatedBlocks; i-- > 0;)
        m_Allocator->Deallocate(m_Blocks[i]);
    m_Allocator->Deallocate(m_Blocks);
}

void BlockMemoryCacher::ResizeBlocks(size_t count)
{
    if (count > m_Capacity)
    {
        size_t capacity = m_Capacity;
        // Doubles until the count fits: with capacity c and a count of 3c, the capacity becomes
        // 4c.
        while (capacity < count)
            capacity *= 2;
        UInt8** blocks = static_cast<UInt8**>(m_Allocator->Allocate(capacity * sizeof(UInt8*), (int)alignof(UInt8*)));
        if (m_AllocatedBlocks)
            std::memcpy(blocks, m_Blocks, m_AllocatedBlocks * sizeof(UInt8*));
        m_Allocator->Deallocate(m_Blocks);
        m_Blocks = blocks;
        m_Capacity = capacity;
    }
    // Blocks above m_BlockCount are kept when the count shrinks, so later growth reuses them
    // instead of allocating again.
    while (m_AllocatedBlocks < count)
        m_Blocks[m_AllocatedBlocks++] = static_cast<UInt8*>(m_Allocator->Allocate(kBlockSize, 16));
    m_BlockCount = count;
}

bool BlockMemoryCacher::LockCacheBlock(int block, UInt8** first, UInt8** end)
{
    m_LockCount++;
    // A block that is negative, past the count or wholly past the size reads as empty instead of
    // failing, and the lock count rises in every case.
    const size_t start = (size_t)block * kBlockSize;
    if (block < 0 || (size_t)block >= m_BlockCount || start >= (size_t)m_Size)
    {
        *first = *end = EmptyBlockAddress();
        return true;
    }
    *first = m_Blocks[block];
    *end = *first + std::min<size_t>(kBlockSize, (size_t)m_Size - start);
    return true;
}

void BlockMemoryCacher::LockCacheBlockForWrite(int block, UInt8** first, UInt8** end)
{
    m_LockCount++;
    if (block < 0)
    {
        *first = *end = EmptyBlockAddress();
        return;
    }
    // Writing past the last block grows the table, so any non-negative block can be locked, and
    // the whole block is writable whatever the current size.
    if ((size_t)block >= m_BlockCount)
        ResizeBlocks((size_t)block + 1);
    *first = m_Blocks[block];
    *end = *first + kBlockSize;
}

bool BlockMemoryCacher::SetFileLength(UInt32 length)
{
    // The stream's size is a signed 32-bit field; a memory stream never grows that large.
    if (length > 0x7FFFFFFFu)
        return false;
    m_Size = (SInt32)length;
    // One block more than the whole blocks: a length of 0 still gets one block, and a length of
    // exactly two blocks gets three.
    ResizeBlocks(length / kBlockSize + 1);
    return true;
}

bool BlockMemoryCacher::DirectRead(UInt8* dest, size_t position, size_t size)
{
    const size_t available = (size_t)m_Size;
    size_t copied = 0;
    while (copied < size && position + copied < available)
    {
        const size_t at = position + copied;
        const size_t block = at / kBlockSize;
        const size_t offset = at % kBlockSize;
        // Each piece is bounded by the rest of the request, the rest of the block and the rest of
        // the stream.
        const size_t piece = std::min({size - copied, (size_t)kBlockSize - offset, available - at});
        std::memcpy(dest + copied, m_Blocks[block] + offset, piece);
        copied += piece;
    }
    // Bytes past the stream size are zeroed, and such a short read returns false.
    if (copied < size)
        std::memset(dest + copied, 0, size - copied);
    return copied == size;
}

// --- Casts

GameObject* CastToGameObject(Object* object)
{
    return (object != nullptr && object->IsDerivedFrom(CLASS_GameObject)) ? static_cast<GameObject*>(object) : nullptr;
}

Component* CastToComponent(Object* object)
{
    return (object != nullptr && object->IsDerivedFrom(CLASS_Component)) ? static_cast<Component*>(object) : nullptr;
}

// --- Cloning

namespace
{
typedef std::vector<Object*, TemporarySTLAllocator<Object*>> ObjectList;
typedef std::vector<InstanceID, TemporarySTLAllocator<InstanceID>> SortedIDs;

// Lists each object once: a damaged hierarchy (a child listed twice, children that loop) must
// neither clone an object twice nor walk forever.
bool AddOnce(ObjectList& list, SortedIDs& listed, Object* object)
{
    const InstanceID id = object->GetInstanceID();
    // listed stays sorted, so a binary search both finds a duplicate and gives the insertion
    // point.
    SortedIDs::iterator it = std::lower_bound(listed.begin(), listed.end(), id);
    if (it != listed.end() && *it == id)
        return false;
    listed.insert(it, id);
    list.push_back(object);
    return true;
}

void AddGameObjectAndComponents(GameObject& gameObject, ObjectList& list, SortedIDs& listed)
{
    if (!AddOnce(list, listed, &gameObject))
        return;
    // When the game object was already listed, its components are not visited again; null
    // component slots are skipped.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Component* component = gameObject.GetComponentPtrAtIndex(i))
            AddOnce(list, listed, component);
    }
}

void AddHierarchy(Transform& transform, ObjectList& list, SortedIDs& listed)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const size_t before = list.size();
    AddGameObjectAndComponents(*gameObject, list, listed);
    if (list.size() == before)
        return; // already listed: a loop in the children
    // Depth first, with each parent listed before its subtree.
    Transform::TransformComList& children = transform.GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
    {
        Object* child = children[i].CachedObjectRef::Resolve();
        // Children that resolve to nothing or to a non-Transform are left out of the clone.
        if (child != nullptr && child->IsDerivedFrom(CLASS_Transform))
            AddHierarchy(*static_cast<Transform*>(child), list, listed);
    }
}

// The game object itself, or a component's game object; null for anything else.
GameObject* OwningGameObject(Object* object)
{
    if (GameObject* gameObject = CastToGameObject(object))
        return gameObject;
    Component* component = CastToComponent(object);
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}

void CollectObjectsToClone(Object& source, ObjectList& list)
{
    // An object without a game object is cloned alone. A component brings its whole game object
    // and the hierarchy below that game object, but not its parents.
    GameObject* gameObject = OwningGameObject(&source);
    if (gameObject == nullptr)
    {
        list.push_back(&source);
        return;
    }
    list.reserve(64);
    SortedIDs listed;
    listed.reserve(64);
    // Without a Transform, only the game object and its components are taken.
    if (Transform* transform = static_cast<Transform*>(gameObject->GetComponentByClassID(CLASS_Transform)))
        AddHierarchy(*transform, list, listed);
    else
        AddGameObjectAndComponents(*gameObject, list, listed);
}

void NameClone(Object& result)
{
    std::string name = result.GetName();
    name += "(Clone)";
    result.SetName(name.c_str());
}
} // namespace

Object* CloneObject(Object* source, CloneRemapTable& remap)
{
    if (source == nullptr)
        return nullptr;

    ObjectList objects;
    CollectObjectsToClone(*source, objects);

    // This call's pairs are kept apart until the end, so a table that already holds the pairs of an
    // earlier clone is neither transferred again nor consulted for this clone's references.
    CloneRemapTable pairs;
    pairs.reserve(objects.size());
    // The same pairs as objects, side by side, so that copying and redirecting need no lookups by ID.
    ObjectList originals, clones;
    originals.reserve(objects.size());
    clones.reserve(objects.size());
    {
        // The new IDs and their objects enter the table together.
        ObjectTableLock lock;
        for (Object* original : objects)
        {
            // The object table's lock is already held here, hence the no-lock creation mode.
            Object* clone = CreateObjectByClassID(original->GetClassID(), 0, &QuarnDefaultAllocator, kCreateObjectDefaultNoLock);
            // A class that cannot be created leaves references to its object pointing at the source.
            if (clone == nullptr)
                continue;
            pairs.push_back(RemapPair(original->GetInstanceID(), clone->GetInstanceID()));
            originals.push_back(original);
            clones.push_back(clone);
        }
    }
    auto bySource = [](const RemapPair& a, const RemapPair& b) { return a.first < b.first; };
    // Sorted by source ID, the order the caller's remap table keeps after the merge below.
    std::sort(pairs.begin(), pairs.end(), bySource);

    {
        // One cacher serves every object, reusing its blocks from object to object, and it is
        // freed when this scope ends.
        BlockMemoryCacher cache(GetFrameTemporaryAllocator());
        for (size_t i = 0; i < clones.size(); ++i)
        {
            Object* original = originals[i];
            Object* clone = clones[i];

            // Every write starts again at position 0 and sets the stream's length to this object's size.
            // Bulk pixel data is copied straight from the original, which lives until the read is done.
            BinaryWriteTransfer write;
            write.SetFlags(kStreamStaysInProcess);
            write.GetCachedWriter().InitWrite(cache);
            original->VirtualRedirectTransfer(write);
            write.GetCachedWriter().CompleteWriting();

            BinaryReadTransfer read;
            read.SetFlags(kStreamStaysInProcess);
            CacheBlockReader& reader = read.GetCachedReader();
            // The reader spans exactly the length that this object's write left.
            reader.InitRead(cache, 0, cache.GetFileLength());
            clone->VirtualRedirectTransfer(read);
            reader.End();

            // A clone is live whatever state its source was in.
            if (GameObject* go = CastToGameObject(clone))
                go->SetActiveFlagRaw(true);
        }
    }

    for (Object* clone : clones)
        RemapPPtrsThroughVectorMap(*clone, pairs.data(), pairs.size(), kRemapKeepAssetReferences | kClearReferencesFlaggedAsOwned);

    // 0 when the source's own class could not be created, which makes the result null even though
    // its other objects were cloned.
    const InstanceID cloneID = FindRemappedInstanceID(pairs.data(), pairs.size(), source->GetInstanceID());
    const size_t before = remap.size();
    remap.insert(remap.end(), pairs.begin(), pairs.end());
    // remap must already be sorted by source ID; the merge keeps it sorted, and a source cloned
    // more than once appears once per clone.
    std::inplace_merge(remap.begin(), remap.begin() + (std::ptrdiff_t)before, remap.end(), bySource);
    return cloneID != 0 ? DereferenceInstanceID(cloneID) : nullptr;
}

Object* CloneObjectWithPose(Object* source, const Vector3f& position, const Quaternionf& rotation, CloneRemapTable& remap)
{
    Object* result = CloneObject(source, remap);
    if (result == nullptr)
        return nullptr;
    NameClone(*result);
    // For a component source, the pose goes to its game object's Transform.
    if (GameObject* gameObject = OwningGameObject(result))
    {
        if (Transform* transform = static_cast<Transform*>(gameObject->GetComponentByClassID(CLASS_Transform)))
        {
            transform->SetPosition(position);
            transform->SetRotation(rotation);
        }
    }
    return result;
}

void AwakeClonedObjects(CloneRemapTable& remap)
{
    LoadedObjectQueue queue;
    queue.Reserve(remap.size());
    // Every pair in the table is awakened, so a table filled by several CloneObject calls awakens
    // all their clones in one pass. Pairs whose clone no longer exists are skipped.
    for (const RemapPair& pair : remap)
    {
        Object* clone = DereferenceInstanceID(pair.second);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        queue.Add(*clone);
    }
    // Every clone is queued before any of them awakens, so each awake sees the others already
    // copied and redirected.
    queue.CallAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

Object* InstantiateObject(Object* source)
{
    CloneRemapTable remap;
    Object* result = CloneObject(source, remap);
    if (result != nullptr)
        NameClone(*result);
    // Runs even when the result is null, so objects cloned alongside a source whose own class
    // failed are still awakened.
    AwakeClonedObjects(remap);
    return result;
}

Object* InstantiateObjectWithPose(Object* source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable remap;
    Object* result = CloneObjectWithPose(source, position, rotation, remap);
    AwakeClonedObjects(remap);
    return result;
}
