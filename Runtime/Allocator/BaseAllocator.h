#pragma once
// The allocator interface engine objects are created through. An object remembers the allocator its
// memory came from and is freed through it, so objects from arenas and from the heap mix freely.
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    virtual ~BaseAllocator() {}

    virtual void* Allocate(size_t size, int alignment) = 0;
    // Bookkeeping queries; nothing relies on their values.
    virtual size_t GetAllocatedMemorySize() const { return 0; }
    virtual size_t GetAllocatorSizeTotalUsed() const { return 0; }
    virtual void Deallocate(void* p) = 0;
    virtual size_t GetReservedSizeTotal() const { return 0; }
    virtual size_t GetPtrSize(const void* p) const = 0;
    virtual bool CheckIntegrity() = 0;
    virtual bool Contains(const void* p) const { return false; }
    virtual size_t GetNumberOfAllocations() const { return 0; }
    virtual size_t GetPeakAllocatedMemorySize() const { return 0; }
};

// The process-wide heap allocator that nearly every object comes from.
class QuarnDefaultAllocatorType : public BaseAllocator
{
public:
    void* Allocate(size_t size, int alignment) override;
    void Deallocate(void* p) override;
    size_t GetPtrSize(const void* p) const override { return 0; }
    bool CheckIntegrity() override { return true; }
};

// Constructed before any static object that might allocate through it (function-local static).
BaseAllocator& GetQuarnDefaultAllocator();
#define QuarnDefaultAllocator (GetQuarnDefaultAllocator())
