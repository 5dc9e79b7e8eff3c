/*
 * Tests the bump allocator BlockArena, the TemporaryAllocator that serves from it, the shared
 * per-frame arena and the default allocator's alignment. Most cases check exact offsets from a
 * block's start, so they depend on the arena rounding every position up to at least 8 and on how
 * it opens new blocks.
 */
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/BlockArena.h"

namespace
{
// Measures from the newest block's start, so it only gives offsets while pieces still come from
// that block.
uintptr_t Offset(const BlockArena& arena, const void* p)
{
    return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(arena.GetBlocks().back().start);
}
}

TEST(BlockArena, PiecesAreBumpedAndAlignedAtLeastToEight)
{
    struct Case { size_t size; size_t alignment; uintptr_t expectedOffset; };
    // 10 bytes, then 1 and 8 asked with alignment 4: the arena never hands out less than 8-aligned memory.
    const Case cases[] = {{10, 4, 0}, {1, 4, 16}, {8, 4, 24}, {3, 1, 32}, {16, 16, 48}};
    BlockArena arena(0x20000);
    for (const Case& c : cases)
    {
        void* p = arena.Allocate(c.size, c.alignment);
        EXPECT_EQ(Offset(arena, p), c.expectedOffset) << c.size << "/" << c.alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (c.alignment < 8 ? 8 : c.alignment), 0u);
    }
    EXPECT_EQ(arena.GetBlocks().size(), 1u);
}

TEST(BlockArena, LargeAlignmentIsHonouredInAFreshBlock)
{
    // 250 of the 256 bytes leave 6, so the 4096-aligned piece needs a second block large enough
    // for the padding as well.
    BlockArena arena(256);
    arena.Allocate(250, 8);
    void* p = arena.Allocate(100, 4096);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    std::memset(p, 0xAB, 100);  // the piece really fits its block
    EXPECT_EQ(arena.GetBlocks().size(), 2u);
}

TEST(BlockArena, OversizedRequestGetsItsOwnBlockAndTheNextPieceUsesItsRest)
{
    BlockArena arena(0x20000);
    arena.Allocate(16, 8);
    // 200 KiB is more than the 0x20000 (128 KiB) block size, so the piece gets a block of its own
    // and starts exactly at that block's start.
    const size_t big = 200 * 1024;
    void* p = arena.Allocate(big, 8);
    ASSERT_EQ(arena.GetBlocks().size(), 2u);
    const BlockArena::Block& own = arena.GetBlocks().back();
    EXPECT_EQ(own.start, p);
    EXPECT_GE(own.size, big);

    // A request that does not fit the remainder opens a standard block.
    void* small = arena.Allocate(8, 8);
    if (own.size - big >= 8)
        EXPECT_EQ(small, static_cast<uint8_t*>(p) + big);
    else
        EXPECT_EQ(arena.GetBlocks().size(), 3u);
}

TEST(BlockArena, ResetKeepsTheFirstBlockRewoundOrFreesAll)
{
    BlockArena arena(1024);
    void* first = arena.Allocate(100, 8);
    arena.Allocate(1000, 8);
    arena.Allocate(1000, 8);
    ASSERT_EQ(arena.GetBlocks().size(), 3u);

    // Reset(false) frees every block but the first and rewinds it, so the next piece lands on the
    // first piece's old address.
    arena.Reset(false);
    ASSERT_EQ(arena.GetBlocks().size(), 1u);
    EXPECT_EQ(arena.GetBlocks().front().position, arena.GetBlocks().front().start);
    EXPECT_EQ(arena.Allocate(100, 8), first);

    arena.Reset(true);
    EXPECT_TRUE(arena.GetBlocks().empty());
    arena.Reset(false);  // empty: nothing happens
    EXPECT_TRUE(arena.GetBlocks().empty());
}

TEST(TemporaryAllocator, DeallocateLeavesMemoryUsableUntilTheArenaIsReset)
{
    BlockArena arena(4096);
    TemporaryAllocator allocator(arena);
    char* p = static_cast<char*>(allocator.Allocate(32, 4));
    std::strcpy(p, "still here");
    // Deallocate gives nothing back: the old piece keeps its text and the next allocation comes
    // after it, until Reset rewinds the arena to p.
    allocator.Deallocate(p);
    char* q = static_cast<char*>(allocator.Allocate(32, 4));
    EXPECT_NE(p, q);
    EXPECT_STREQ(p, "still here");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 8, 0u);
    allocator.Reset();
    EXPECT_EQ(allocator.Allocate(32, 4), p);
}

TEST(TemporaryAllocator, ServesFromTheFrameArenaByDefault)
{
    // Resetting first makes the 24-byte piece the frame arena's very first one, at its block's
    // start; ResetFrameArena then keeps exactly one block.
    ResetFrameArena();
    TemporaryAllocator allocator;
    void* p = allocator.Allocate(24, 8);
    ASSERT_FALSE(GetFrameArena().GetBlocks().empty());
    EXPECT_EQ(GetFrameArena().GetBlockSize(), 0x20000u);
    EXPECT_EQ(p, GetFrameArena().GetBlocks().front().start);
    ResetFrameArena();
    EXPECT_EQ(GetFrameArena().GetBlocks().size(), 1u);
}

TEST(DefaultAllocator, HonoursAlignmentBeyondMalloc)
{
    BaseAllocator& allocator = GetQuarnDefaultAllocator();
    for (int alignment : {1, 8, 16, 64, 256})
    {
        void* p = allocator.Allocate(40, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        allocator.Deallocate(p);
    }
}

TEST(BlockArena, AlignmentThatIsNoPowerOfTwoIsRoundedUp)
{
    BlockArena arena(1024);
    arena.Allocate(1, 8);
    // After 1 byte at offset 0, alignment 24 is rounded up to 32, the next power of two.
    void* p = arena.Allocate(8, 24);  // served at 32
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
}
