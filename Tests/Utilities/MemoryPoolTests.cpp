/*
 * Tests a fixed-size pool that carves blocks into elements, raising tiny element sizes to a
 * pointer's size so a free element can hold its free-list link. Elements are handed out in address
 * order, freed ones are reused last-freed first, and requests larger than an element are refused
 * with a logged error.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/MemoryPool.h"
#include "Tests/Support/LogCapture.h"
#include <cstring>
#include <set>

using TestSupport::LogCapture;

TEST(MemoryPool, SizesAreRaisedSoAFreeElementHoldsItsLink)
{
    struct Case { size_t element; size_t block; size_t expectedElement; size_t perBlock; };
    // 20-byte elements in a 32768-byte block give 32768 / 20 = 1638 per block; 1-byte and 4-byte
    // requests are raised to sizeof(void*).
    const Case cases[] = {
        {20, 32768, 20, 1638},
        {1, 64, sizeof(void*), 64 / sizeof(void*)},
        {4, 64, sizeof(void*), 64 / sizeof(void*)},
        {48, 16, 48, 1}, // a block smaller than one element still holds one
    };
    for (const Case& c : cases)
    {
        MemoryPool pool(false, "test", c.element, c.block);
        EXPECT_EQ(pool.GetElementSize(), c.expectedElement) << c.element;
        EXPECT_EQ(pool.GetElementsPerBlock(), c.perBlock) << c.element;
        // The pool holds one block before any allocation.
        EXPECT_EQ(pool.GetBlockCount(), 1u);
        // Every element of two blocks is distinct and writable in full.
        std::set<void*> seen;
        for (size_t i = 0; i < 2 * c.perBlock; ++i)
        {
            void* p = pool.Allocate();
            ASSERT_NE(p, nullptr);
            memset(p, 0xAB, pool.GetElementSize());
            EXPECT_TRUE(seen.insert(p).second);
        }
        // Allocating exactly two blocks' worth of elements adds exactly one block.
        EXPECT_EQ(pool.GetBlockCount(), 2u);
    }
}

TEST(MemoryPool, HandsOutInAddressOrderAndReusesTheLastFreed)
{
    // One block holds four 16-byte elements.
    MemoryPool pool(true, "order", 16, 16 * 4);
    char* a = static_cast<char*>(pool.Allocate(16));
    char* b = static_cast<char*>(pool.Allocate(16));
    // A request smaller than the element size still takes a whole element.
    char* c = static_cast<char*>(pool.Allocate(1));
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(c, a + 32);
    pool.Deallocate(a);
    pool.Deallocate(c);
    // Deallocating null is ignored and adds nothing to the free list.
    pool.Deallocate(nullptr);
    // Freed elements return in reverse order, c before a, and only then comes the fourth unused
    // slot at a + 48, still in the first block.
    EXPECT_EQ(pool.Allocate(), c);
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_EQ(pool.Allocate(), a + 48);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    pool.DeallocateAll();
    // DeallocateAll releases every block, and the next Allocate creates a fresh one.
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
}

TEST(MemoryPool, RefusesRequestsLargerThanAnElement)
{
    LogCapture log;
    MemoryPool pool(false, "refuse", 24, 1024);
    // 25 bytes exceed the 24-byte element, so the pool returns null and logs one error; exactly 24
    // bytes is accepted.
    EXPECT_EQ(pool.Allocate(25), nullptr);
    EXPECT_NE(pool.Allocate(24), nullptr);
    std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "requested larger amount than block size!");
    EXPECT_EQ(entries[0].type, LogType_Error);
}
