#pragma once
// The shared pool of small tree and list nodes ("mempoolalloc"): the GUI layer's element sets, the
// temporary render-texture map and the GUI event manager's sort records all take their nodes
// from one pool, so per-frame inserts and clears never reach the general heap.
// Main thread only.
#include <cstddef>
#include <map>
#include <new>

#include "Runtime/Utilities/MemoryPool.h"

// Element size of the pool: the largest node its users allocate (a red-black node holding a
// pointer pair), never less than a pointer.
size_t GetSetNodePoolElementSize();
MemoryPool& GetSetNodePool();

// STL allocator over the shared pool. Single nodes that fit come from the pool; anything else
// (arrays, oversized nodes) goes to the general heap, decided the same way on release.
template<class T>
class MemPoolAllocator
{
public:
    typedef T value_type;
    MemPoolAllocator() noexcept = default;
    template<class U>
    MemPoolAllocator(const MemPoolAllocator<U>&) noexcept {}

    T* allocate(size_t count)
    {
        if (FromPool(count))
        {
            if (void* element = GetSetNodePool().Allocate(sizeof(T)))
                return static_cast<T*>(element);
            // Logged by the pool; a standard container builds its node at the returned address, so
            // it cannot take null.
            throw std::bad_alloc();
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t count) noexcept
    {
        if (FromPool(count))
            GetSetNodePool().Deallocate(pointer);
        else
            ::operator delete(pointer);
    }

    template<class U>
    bool operator==(const MemPoolAllocator<U>&) const noexcept { return true; }
    template<class U>
    bool operator!=(const MemPoolAllocator<U>&) const noexcept { return false; }

private:
    static bool FromPool(size_t count)
    {
        return count == 1 && sizeof(T) <= GetSetNodePoolElementSize() && alignof(T) <= alignof(std::max_align_t);
    }
};
