/*
 * Tests MemoryStream's growth on a first write, the round trip of typed values and the limits on
 * reads. Reads past the written bytes, or with a size that wraps, fail without moving the read
 * position. A stream over a caller's array refuses writes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Dynamics/MemoryStream.h"

TEST(MemoryStream, GrowsByAPageOrTwiceTheWrite)
{
    struct Case
    {
        uint32_t initialCapacity, firstWrite, expectedCapacity;
    };
    // Growth takes the larger of one 4096-byte page or twice the write: 5000 bytes into an empty
    // stream give 10000, and 100 give 4096. 15 bytes fit a capacity of 16, but 16 bytes add a
    // page.
    for (const Case& c : {Case {0, 5000, 10000}, Case {0, 100, 4096}, Case {0, 4096, 4096}, Case {16, 16, 16 + 4096},
                          Case {16, 15, 16}})
    {
        MemoryStream stream(c.initialCapacity);
        std::vector<uint8_t> bytes(c.firstWrite, 0xAB);
        ASSERT_TRUE(stream.StoreBuffer(bytes.data(), (uint32_t)bytes.size()));
        EXPECT_EQ(stream.GetCapacity(), c.expectedCapacity) << c.initialCapacity << " + " << c.firstWrite;
        EXPECT_EQ(stream.GetWritePosition(), c.firstWrite);
    }
}

TEST(MemoryStream, TypedValuesReadBackAndReadsStopAtTheBytesWritten)
{
    MemoryStream stream(64);
    stream.StoreByte(7);
    stream.StoreWord(0xBEEF);
    stream.StoreDword(0xDEADBEEF);
    stream.StoreFloat(1.5f);
    stream.StoreDouble(-2.25);
    EXPECT_EQ(stream.ReadByte(), 7);
    EXPECT_EQ(stream.ReadWord(), 0xBEEF);
    EXPECT_EQ(stream.ReadDword(), 0xDEADBEEFu);
    EXPECT_EQ(stream.ReadFloat(), 1.5f);
    EXPECT_EQ(stream.ReadDouble(), -2.25);
    // The capacity is 64, but nothing more was written: no uninitialised bytes come out.
    const uint32_t position = stream.GetReadPosition();
    EXPECT_EQ(stream.ReadDword(), 0u);
    EXPECT_EQ(stream.GetReadPosition(), position);
    uint8_t sink[4];
    // A size that would wrap the position around is refused, not read.
    EXPECT_FALSE(stream.ReadBuffer(sink, UINT32_MAX));
    EXPECT_EQ(stream.GetReadPosition(), position);
}

TEST(MemoryStream, AStreamOverACallersBufferIsReadOnly)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    MemoryStream stream(data, 4);
    EXPECT_FALSE(stream.OwnsBuffer());
    EXPECT_FALSE(stream.StoreByte(9));
    EXPECT_EQ(stream.GetData(), data);
    // The first stored byte comes out lowest, so bytes 1, 2, 3, 4 read as 0x04030201; the next
    // read finds no bytes left and gives 0.
    EXPECT_EQ(stream.ReadDword(), 0x04030201u);
    EXPECT_EQ(stream.ReadByte(), 0);
}
