#include "Runtime/Allocator/BlockArena.h"

#include <new>

namespace
{
size_t AlignmentGap(const uint8_t* position, size_t alignment)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(position);
    return (alignment - (p & (alignment - 1))) & (alignment - 1);
}
}

BlockArena::BlockArena(size_t blockSize) : m_BlockSize(blockSize)
{
}

BlockArena::~BlockArena()
{
    FreeBlocks();
}

void BlockArena::AddBlock(size_t minimum)
{
    size_t size = minimum > m_BlockSize ? minimum : m_BlockSize;
    // operator new returns memory aligned for any fundamental type; a piece that needs more than that
    // gets its slack from the alignment gap, so a block is made big enough for that too.
    uint8_t* start = static_cast<uint8_t*>(::operator new(size));
    m_Blocks.push_back(Block {start, start, size});
}

void* BlockArena::Allocate(size_t size, size_t alignment)
{
    if (alignment < kMinimumAlignment)
        alignment = kMinimumAlignment;
    // The gap arithmetic needs a power of two; round any other request up to one.
    while (alignment & (alignment - 1))
        alignment = (alignment | (alignment - 1)) + 1;
    if (m_Blocks.empty())
        AddBlock(size + (alignment > alignof(std::max_align_t) ? alignment : 0));

    Block* block = &m_Blocks.back();
    size_t gap = AlignmentGap(block->position, alignment);
    size_t left = block->size - (size_t)(block->position - block->start);
    if (gap + size > left)
    {
        AddBlock(size + (alignment > alignof(std::max_align_t) ? alignment : 0));
        block = &m_Blocks.back();
        gap = AlignmentGap(block->position, alignment);
    }
    uint8_t* result = block->position + gap;
    block->position = result + size;
    return result;
}

void BlockArena::Reset(bool freeAll)
{
    if (m_Blocks.empty())
        return;
    if (freeAll)
    {
        FreeBlocks();
        return;
    }
    while (m_Blocks.size() > 1)
    {
        ::operator delete(m_Blocks.back().start);
        m_Blocks.pop_back();
    }
    m_Blocks.front().position = m_Blocks.front().start;
}

void BlockArena::FreeBlocks()
{
    for (Block& b : m_Blocks)
        ::operator delete(b.start);
    m_Blocks.clear();
}

BlockArena& GetFrameArena()
{
    static BlockArena arena(0x20000);
    return arena;
}

void ResetFrameArena()
{
    GetFrameArena().Reset(false);
}

TemporaryAllocator::TemporaryAllocator() : m_Arena(&GetFrameArena()), m_OwnsArena(false)
{
}

TemporaryAllocator::TemporaryAllocator(BlockArena& arena) : m_Arena(&arena), m_OwnsArena(false)
{
}

TemporaryAllocator::TemporaryAllocator(size_t ownBlockSize) : m_Arena(new BlockArena(ownBlockSize)), m_OwnsArena(true)
{
}

TemporaryAllocator::~TemporaryAllocator()
{
    if (m_OwnsArena)
        delete m_Arena;
}

void* TemporaryAllocator::Allocate(size_t size, int alignment)
{
    return m_Arena->Allocate(size, alignment > 0 ? (size_t)alignment : 1);
}
