#pragma once
// A bump allocator over a list of blocks. Pieces are never freed one by one; the whole arena is
// rewound at once. The per-frame arena is rewound at the end of every player-loop frame and keeps its
// first block, so a steady frame does no heap allocation for temporary data.
#include <cstddef>
#include <cstdint>
#include <list>

#include "Runtime/Allocator/BaseAllocator.h"

class BlockArena
{
public:
    struct Block
    {
        uint8_t* start;
        uint8_t* position;
        size_t size;
    };

    explicit BlockArena(size_t blockSize);
    ~BlockArena();
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;

    // alignment must be a power of two; requests below the platform minimum are raised to it.
    void* Allocate(size_t size, size_t alignment);
    // Frees every block after the first (all of them with freeAll) and rewinds the one kept.
    void Reset(bool freeAll);
    void FreeBlocks();

    size_t GetBlockSize() const { return m_BlockSize; }
    const std::list<Block>& GetBlocks() const { return m_Blocks; }

    // Pointers from this arena are at least this aligned, whatever the caller asks for.
    static constexpr size_t kMinimumAlignment = 8;

private:
    void AddBlock(size_t minimum);

    std::list<Block> m_Blocks;
    size_t m_BlockSize;
};

// The process-wide per-frame arena (128 KiB blocks).
BlockArena& GetFrameArena();
// End-of-frame rewind of the per-frame arena; memory handed out during the frame becomes invalid.
void ResetFrameArena();

// An arena behind the allocator interface. By default it serves from the per-frame arena; a local
// arena can be given (or owned, with a block size) for work that must outlive or undercut a frame.
class TemporaryAllocator : public BaseAllocator
{
public:
    TemporaryAllocator();
    explicit TemporaryAllocator(BlockArena& arena);
    // Owns a private arena of the given block size.
    explicit TemporaryAllocator(size_t ownBlockSize);
    ~TemporaryAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    // Memory returns when the arena is rewound.
    void Deallocate(void* p) override {}
    size_t GetPtrSize(const void* p) const override { return 0; }
    bool CheckIntegrity() override { return true; }

    void Reset(bool freeAll = false) { m_Arena->Reset(freeAll); }
    void FreeBlocks() { m_Arena->FreeBlocks(); }
    BlockArena& GetArena() { return *m_Arena; }

private:
    BlockArena* m_Arena;
    bool m_OwnsArena;
};
