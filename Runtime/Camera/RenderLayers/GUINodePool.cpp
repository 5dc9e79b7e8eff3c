#include "Runtime/Camera/RenderLayers/GUINodePool.h"

#include <algorithm>
#include <list>

namespace
{
// Measures the node types the pool's users really allocate (ordered maps of pointer pairs and
// lists of small records) through an allocator that records the sizes it is asked for.
template<class T>
struct SizeRecorder
{
    typedef T value_type;
    static inline size_t largest = 0;
    SizeRecorder() = default;
    template<class U>
    SizeRecorder(const SizeRecorder<U>&) {}
    T* allocate(size_t count)
    {
        largest = std::max(largest, sizeof(T));
        SizeRecorder<char>::largest = std::max(SizeRecorder<char>::largest, sizeof(T));
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t) { ::operator delete(pointer); }
    template<class U>
    bool operator==(const SizeRecorder<U>&) const { return true; }
    template<class U>
    bool operator!=(const SizeRecorder<U>&) const { return false; }
};

size_t MeasureNodeSize()
{
    // Inserting one element makes each container allocate exactly its node type.
    std::map<void*, void*, std::less<void*>, SizeRecorder<std::pair<void* const, void*>>> tree;
    tree.emplace(nullptr, nullptr);
    std::list<std::pair<void*, void*>, SizeRecorder<std::pair<void*, void*>>> records;
    records.emplace_back(nullptr, nullptr);
    return std::max(SizeRecorder<char>::largest, sizeof(void*));
}
}

size_t GetSetNodePoolElementSize()
{
    static const size_t size = MeasureNodeSize();
    return size;
}

MemoryPool& GetSetNodePool()
{
    static MemoryPool pool(true, "mempoolalloc", GetSetNodePoolElementSize(), 16 * 1024);
    return pool;
}
