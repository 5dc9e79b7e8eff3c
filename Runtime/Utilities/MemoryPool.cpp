#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cstdlib>
#include <cstring>

static const char* kMemoryPoolSource = "Runtime/Utilities/MemoryPool";

// A free element keeps the next free element's address in its first bytes. Elements of odd sizes
// are not pointer-aligned, so the link is copied bytewise.
static void* NextFree(void* element)
{
    void* next;
    memcpy(&next, element, sizeof(next));
    return next;
}

static void SetNextFree(void* element, void* next)
{
    memcpy(element, &next, sizeof(next));
}

MemoryPool::MemoryPool(bool, const char*, size_t elementSize, size_t blockSize)
{
    // The free-list link must fit in a free element.
    m_ElementSize = elementSize < sizeof(void*) ? sizeof(void*) : elementSize;
    // At least one element per block, or growing would add nothing to hand out.
    m_BlockSize = blockSize < m_ElementSize ? m_ElementSize : blockSize;
    m_ElementsPerBlock = m_BlockSize / m_ElementSize;
    AllocNewBlock();
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

bool MemoryPool::AllocNewBlock()
{
    uint8_t* block = static_cast<uint8_t*>(malloc(m_BlockSize));
    if (!block)
    {
        LogMessage("out of memory!", 0, kMemoryPoolSource, 102, kLogModeError);
        return false;
    }
    m_Blocks.push_back(block);
    for (size_t i = 0; i + 1 < m_ElementsPerBlock; ++i)
        SetNextFree(block + i * m_ElementSize, block + (i + 1) * m_ElementSize);
    SetNextFree(block + (m_ElementsPerBlock - 1) * m_ElementSize, m_FreeList);
    m_FreeList = block;
    return true;
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > m_ElementSize)
    {
        LogMessage("requested larger amount than block size!", 0, kMemoryPoolSource, 121, kLogModeError);
        return nullptr;
    }
    if (!m_FreeList && !AllocNewBlock())
        return nullptr;
    void* element = m_FreeList;
    m_FreeList = NextFree(element);
    return element;
}

void MemoryPool::Deallocate(void* element)
{
    if (!element)
        return;
    SetNextFree(element, m_FreeList);
    m_FreeList = element;
}

void MemoryPool::DeallocateAll()
{
    for (void* block : m_Blocks)
        free(block);
    m_Blocks.clear();
    m_FreeList = nullptr;
}
