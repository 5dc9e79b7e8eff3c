#pragma once
// Fixed-size slots carved from large blocks and reused after release, and the owning pointer that
// hands a library body back to its pool.
#include "Kits/Physics/LibraryBridge.h"

#include <memory>
#include <vector>

namespace PhysicsKit
{
// Equal slots of `slotSize` bytes carved from blocks of `perBlock` as they are needed, and reused
// after release; the blocks stay until the pool goes. Only the slots handed out are ever written:
// a pool sized for the worst case costs nothing until it is used.
class RawSlotPool
{
public:
    RawSlotPool(size_t slotSize, size_t perBlock) : m_Slot((slotSize + 15) & ~size_t(15)), m_PerBlock(perBlock) {}
    RawSlotPool(const RawSlotPool&) = delete;
    RawSlotPool& operator=(const RawSlotPool&) = delete;
    ~RawSlotPool()
    {
        for (char* block : m_Blocks)
            btAlignedFree(block);
    }

    size_t SlotSize() const { return m_Slot; }
    void* Take()
    {
        if (m_Free.empty())
            Grow();
        void* slot = m_Free.back();
        m_Free.pop_back();
        return slot;
    }
    void Give(void* slot) { m_Free.push_back(slot); }
    bool Owns(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        for (const char* block : m_Blocks)
            if (c >= block && c < block + m_Slot * m_PerBlock)
                return true;
        return false;
    }

private:
    void Grow()
    {
        char* block = static_cast<char*>(btAlignedAlloc(m_Slot * m_PerBlock, 16));
        m_Blocks.push_back(block);
        // Handed out lowest address first.
        for (size_t i = m_PerBlock; i-- > 0;)
            m_Free.push_back(block + i * m_Slot);
    }
    size_t m_Slot;
    size_t m_PerBlock;
    std::vector<char*> m_Blocks;
    std::vector<void*> m_Free;
};

// Slots for objects of one type. The bodies every step walks sit side by side in memory, as they
// would in a world built in one go, rather than scattered among everything the engine allocates
// between two of them.
template<class T, size_t kPerBlock = 64>
class SlotPool
{
public:
    template<class... Args>
    T* Make(Args&&... args)
    {
        return ::new (m_Slots.Take()) T(std::forward<Args>(args)...);
    }
    void Destroy(T* object)
    {
        object->~T();
        m_Slots.Give(object);
    }

private:
    RawSlotPool m_Slots {sizeof(T), kPerBlock};
};

struct PooledBodyDelete
{
    SlotPool<btRigidBody>* pool = nullptr;
    void operator()(btRigidBody* body) const { pool->Destroy(body); }
};
typedef std::unique_ptr<btRigidBody, PooledBodyDelete> PooledBody;
} // namespace PhysicsKit
