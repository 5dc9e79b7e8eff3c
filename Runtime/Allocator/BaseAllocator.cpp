#include "Runtime/Allocator/BaseAllocator.h"

#include <cstdlib>

void* QuarnDefaultAllocatorType::Allocate(size_t size, int alignment)
{
    // malloc already aligns to alignof(max_align_t) (16 on x86-64); larger requests need the aligned form.
    if (alignment > (int)alignof(std::max_align_t))
    {
        size_t rounded = (size + alignment - 1) & ~(size_t)(alignment - 1);
        return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    }
    return std::malloc(size);
}

void QuarnDefaultAllocatorType::Deallocate(void* p)
{
    std::free(p);
}

BaseAllocator& GetQuarnDefaultAllocator()
{
    static QuarnDefaultAllocatorType* instance = new QuarnDefaultAllocatorType();  // never destroyed: objects may outlive static teardown
    return *instance;
}
