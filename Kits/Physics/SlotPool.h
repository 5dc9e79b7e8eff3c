#pragma once
// Fixed-size slots for library bodies, carved from large blocks and reused after release, and the
// owning pointer that hands a body back to its pool.
#include "Kits/Physics/LibraryBridge.h"

#include <memory>
#include <vector>

namespace PhysicsKit
{
// Equal slots carved from large blocks. The bodies every step walks sit side by side in memory, as
// they would in a world built in one go, rather than scattered among everything the engine
// allocates between two of them.
template<class T, size_t kPerBlock = 64>
class SlotPool
{
public:
    SlotPool() = default;
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;
    ~SlotPool()
    {
        for (void* block : m_Blocks)
            btAlignedFree(block);
    }

    template<class... Args>
    T* Make(Args&&... args)
    {
        if (m_Free.empty())
            Grow();
        void* slot = m_Free.back();
        m_Free.pop_back();
        return ::new (slot) T(std::forward<Args>(args)...);
    }
    void Destroy(T* object)
    {
        object->~T();
        m_Free.push_back(object);
    }

private:
    static constexpr size_t kSlot = (sizeof(T) + 15) & ~size_t(15);
    void Grow()
    {
        char* block = static_cast<char*>(btAlignedAlloc(kSlot * kPerBlock, 16));
        m_Blocks.push_back(block);
        // Handed out lowest address first.
        for (size_t i = kPerBlock; i-- > 0;)
            m_Free.push_back(block + i * kSlot);
    }
    std::vector<void*> m_Blocks;
    std::vector<void*> m_Free;
};

struct PooledBodyDelete
{
    SlotPool<btRigidBody>* pool = nullptr;
    void operator()(btRigidBody* body) const { pool->Destroy(body); }
};
typedef std::unique_ptr<btRigidBody, PooledBodyDelete> PooledBody;
} // namespace PhysicsKit
