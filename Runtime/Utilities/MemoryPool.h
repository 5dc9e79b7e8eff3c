#pragma once
// Fixed-size elements carved from large blocks: allocation and release are constant-time pointer
// swaps, and memory returns to the system only with DeallocateAll or the pool's end.
// A pool belongs to one thread at a time; pools shared between threads are guarded by their owners.
#include <cstddef>
#include <cstdint>
#include <vector>

class MemoryPool
{
public:
    // The flag and the name are accepted for the callers' sake and not kept.
    MemoryPool(bool threadCheck, const char* name, size_t elementSize, size_t blockSize);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // One element, or null (logged) when size exceeds the element size or memory runs out.
    void* Allocate(size_t size);
    void* Allocate() { return Allocate(m_ElementSize); }
    void Deallocate(void* element);
    void DeallocateAll();

    size_t GetElementSize() const { return m_ElementSize; }
    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetElementsPerBlock() const { return m_ElementsPerBlock; }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    bool AllocNewBlock();

    size_t m_ElementSize;
    size_t m_BlockSize;
    size_t m_ElementsPerBlock;
    std::vector<void*> m_Blocks;
    void* m_FreeList = nullptr;
};
