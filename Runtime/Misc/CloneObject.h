#pragma once
// Deep copies of engine objects: an asset alone, or a whole game-object hierarchy when the source is
// a game object or a component. Each source is written to a memory stream and read back into a fresh
// object of its class; the clones' references are then redirected from the sources to the clones,
// and finally the clones wake as run-time objects.
//
// Main thread only. The working memory of one clone (the object list, the remap table and the stream
// blocks) comes from the per-frame arena, so a clone and its wake-up finish within one frame.
#include <cstddef>
#include <vector>

#include "Runtime/Allocator/BlockArena.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/CacheBase.h"
#include "Runtime/Serialize/TransferUtility.h"

// The allocator over the per-frame arena that cloning's containers use by default.
BaseAllocator& GetFrameTemporaryAllocator();

// A standard-library allocator over an engine allocator (the per-frame arena by default).
template<class T>
class TemporarySTLAllocator
{
public:
    typedef T value_type;

    TemporarySTLAllocator() noexcept : m_Allocator(&GetFrameTemporaryAllocator()) {}
    explicit TemporarySTLAllocator(BaseAllocator& allocator) noexcept : m_Allocator(&allocator) {}
    template<class U> TemporarySTLAllocator(const TemporarySTLAllocator<U>& other) noexcept : m_Allocator(other.GetAllocator()) {}

    T* allocate(size_t n) { return static_cast<T*>(m_Allocator->Allocate(n * sizeof(T), (int)alignof(T))); }
    void deallocate(T* p, size_t) noexcept { m_Allocator->Deallocate(p); }
    BaseAllocator* GetAllocator() const { return m_Allocator; }

    template<class U> bool operator==(const TemporarySTLAllocator<U>& other) const { return m_Allocator == other.GetAllocator(); }
    template<class U> bool operator!=(const TemporarySTLAllocator<U>& other) const { return m_Allocator != other.GetAllocator(); }

private:
    BaseAllocator* m_Allocator;
};

// (source instance ID, clone instance ID) pairs, sorted by the source ID once cloning has filled it.
typedef std::vector<RemapPair, TemporarySTLAllocator<RemapPair>> CloneRemapTable;

// A memory stream kept as a list of 256-byte blocks from an allocator. Blocks dropped when the length
// shrinks are kept for the next growth: one stream serves every object of a clone, and an arena
// never takes memory back before the frame ends.
class BlockMemoryCacher : public CacheBase
{
public:
    enum { kBlockSize = 256, kInitialBlockCapacity = 256 };

    explicit BlockMemoryCacher(BaseAllocator& allocator);
    ~BlockMemoryCacher() override;
    BlockMemoryCacher(const BlockMemoryCacher&) = delete;
    BlockMemoryCacher& operator=(const BlockMemoryCacher&) = delete;

    bool LockCacheBlock(int block, UInt8** first, UInt8** end) override;
    void LockCacheBlockForWrite(int block, UInt8** first, UInt8** end) override;
    void UnlockCacheBlock(int block) override { m_LockCount--; }
    bool SetFileLength(UInt32 length) override;
    UInt32 GetFileLength() const override { return (UInt32)m_Size; }
    bool DirectRead(UInt8* dest, size_t position, size_t size) override;
    int GetCacheBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }

    int GetLockCount() const { return m_LockCount; }
    size_t GetBlockCount() const { return m_BlockCount; }

private:
    void ResizeBlocks(size_t count);

    SInt32 m_Size = 0;
    int m_LockCount = 0;
    BaseAllocator* m_Allocator;
    UInt8** m_Blocks = nullptr;
    size_t m_BlockCount = 0;       // blocks that belong to the stream
    size_t m_AllocatedBlocks = 0;  // blocks owned, in use or kept for reuse
    size_t m_Capacity = 0;         // room in m_Blocks
};

// The object when it is a game object (a component), else null; null for null.
GameObject* CastToGameObject(Object* object);
Component* CastToComponent(Object* object);

// The clone of source (for a component, the clone of that component inside the cloned hierarchy),
// or null. The clones are not woken: AwakeClonedObjects does that.
Object* CloneObject(Object* source, CloneRemapTable& remap);
// CloneObject, then the result is named "<name>(Clone)" and its game object's transform, if any, is
// placed at the world position and rotation.
Object* CloneObjectWithPose(Object* source, const Vector3f& position, const Quaternionf& rotation, CloneRemapTable& remap);
// Clears every clone's hide flags and runs their after-load calls (run-time mode) in class order.
void AwakeClonedObjects(CloneRemapTable& remap);

// The scripts' instantiation: clone, name, wake.
Object* InstantiateObject(Object* source);
Object* InstantiateObjectWithPose(Object* source, const Vector3f& position, const Quaternionf& rotation);
