/*
 * Tests the serialize cache layer: CacheBlockReader reading through cache blocks, CacheBlockWriter
 * writing into a MemoryCacher, and the MemoryCacherReadBlocks and FileCacherRead caches.
 * CountingCache serves a byte vector in small blocks and records its locks and direct reads. This
 * lets tests see when the reader bypasses the blocks for a long run. TempDir writes real files for
 * FileCacherRead and removes them afterwards. Reads that are out of range or that fail are checked
 * to yield zeros, set the reader's out-of-bounds state and log a corruption message.
 */
#include "SerializeTestSupport.h"

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/MemoryCache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>

namespace
{
// Each byte is i*7 + i/256, truncated to 8 bits. The i/256 term shifts the pattern every 256
// bytes, so i=1 gives 7 while i=257 gives 1800 mod 256 = 8. As a result, a copy taken from the
// wrong 256-byte offset does not match.
std::vector<UInt8> Sequence(size_t size)
{
    std::vector<UInt8> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (UInt8)(i * 7 + i / 256);
    return bytes;
}

// A memory cache with a small block size that counts how the reader uses it.
class CountingCache : public CacheBase
{
public:
    CountingCache(std::vector<UInt8> bytes, int blockSize) : m_Bytes(std::move(bytes)), m_BlockSize(blockSize) {}

    // A block that starts at or beyond the end gets an empty range and succeeds; for example, with
    // 64 bytes and 16-byte blocks, block 4 starts at 64. Other blocks are clipped at the end of
    // the data. failBlocks makes the lock report failure even though the pointers are set.
    bool LockCacheBlock(int block, UInt8** first, UInt8** end) override
    {
        locks++;
        const size_t start = (size_t)block * m_BlockSize;
        if (start >= m_Bytes.size())
        {
            *first = *end = EmptyBlockAddress();
            return true;
        }
        *first = m_Bytes.data() + start;
        *end = *first + std::min<size_t>(m_BlockSize, m_Bytes.size() - start);
        return !failBlocks;
    }
    void LockCacheBlockForWrite(int, UInt8**, UInt8**) override {}
    void UnlockCacheBlock(int) override {}
    // The cache cannot change its length, so any write path that needs to grow it fails.
    bool SetFileLength(UInt32) override { return false; }
    UInt32 GetFileLength() const override { return (UInt32)m_Bytes.size(); }
    // Records each position and size, so a test can see which byte ranges were read without going
    // through a block.
    bool DirectRead(UInt8* dest, size_t position, size_t size) override
    {
        directReads.push_back({position, size});
        std::memcpy(dest, m_Bytes.data() + position, size);
        return true;
    }
    int GetCacheBlockSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "counting"; }

    std::vector<std::pair<size_t, size_t>> directReads;
    int locks = 0;
    bool failBlocks = false;

private:
    std::vector<UInt8> m_Bytes;
    int m_BlockSize;
};

class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/serialize-cache-XXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(m_Path); }
    std::string Write(const std::string& name, const std::vector<UInt8>& bytes) const
    {
        const std::string path = m_Path + "/" + name;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

private:
    std::string m_Path;
};
}

TEST(CacheBlockReader, ValueAcrossBlockBoundaryIsAssembledFromBothBlocks)
{
    std::vector<UInt8> bytes = Sequence(64);
    CountingCache cache(bytes, 16);
    CacheBlockReader reader;
    reader.InitRead(cache, 0, bytes.size());
    // After skipping 14 bytes, the 4-byte value covers bytes 14 to 17: two bytes from block 0 and
    // two from block 1.
    reader.Skip(14);
    UInt32 value = 0;
    reader.Read(value);
    UInt32 expected;
    std::memcpy(&expected, bytes.data() + 14, 4);
    EXPECT_EQ(expected, value);
    EXPECT_EQ(18u, reader.GetPosition());
    EXPECT_EQ(18u, reader.End());
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(CacheBlockReader, ReadPastRangeEndYieldsZerosAndOneMessage)
{
    // The range ends inside a block and again in a later block: the later block must be clipped too,
    // or the fast path would hand out the next object's bytes.
    struct Case { size_t start, size; };
    // In the first case the range ends at 10, inside block 0. In the second it runs from 20 to 38,
    // starting in block 1 and ending inside block 2.
    for (Case c : {Case{0, 10}, Case{20, 18}})
    {
        SCOPED_TRACE(c.start);
        std::vector<UInt8> bytes(64, 0xAB);
        CountingCache cache(bytes, 16);
        LogCapture log;
        CacheBlockReader reader;
        reader.InitRead(cache, c.start, c.size);
        std::vector<UInt32> values(4, 0xFFFFFFFF);
        for (UInt32& v : values)
            reader.Read(v);
        UInt32 tail = 0xFFFFFFFF;
        reader.Read(tail);
        // Every 4-byte value that ends beyond the range reads as zero.
        for (size_t i = 0; i < values.size(); ++i)
        {
            // With size 10, values 0 and 1 end at 4 and 8 and so lie inside, while value 2 ends at
            // 12 and reads zero. With size 18, all four values end by 16, and only the tail, which
            // ends at 20, reads zero.
            const bool inside = (i + 1) * 4 <= c.size;
            EXPECT_EQ(inside ? 0xABABABABu : 0u, values[i]) << i;
        }
        EXPECT_EQ(0u, tail);
        EXPECT_TRUE(reader.IsOutOfBounds());
        reader.End();
        // After End, repeated out-of-range reads have produced exactly one message.
        EXPECT_EQ(1, log.Count("The file 'counting' is corrupted! Remove it and launch quarn again!\n[Position out of bounds!]"));
    }
}

TEST(CacheBlockReader, LongRunReadsHeadThenWholeBlocksDirectlyThenTail)
{
    std::vector<UInt8> bytes = Sequence(200000);
    CountingCache cache(bytes, 16384);
    CacheBlockReader reader;
    reader.InitRead(cache, 0, bytes.size());
    // The run covers 1000 to 101000. The head, 1000 to 16384, comes from block 0. Blocks 1 to 5,
    // from 16384 to 98304, are read directly. The tail, 98304 to 101000, comes from block 6.
    reader.Skip(1000);
    std::vector<UInt8> run(100000);
    reader.ReadBytes(run.data(), run.size());
    EXPECT_TRUE(std::equal(run.begin(), run.end(), bytes.begin() + 1000));
    ASSERT_EQ(1u, cache.directReads.size());
    EXPECT_EQ(16384u, cache.directReads[0].first);
    // (101000 - 16384) / 16384 whole blocks.
    EXPECT_EQ(5u * 16384u, cache.directReads[0].second);
    EXPECT_EQ(101000u, reader.GetPosition());
    reader.End();
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(CacheBlockReader, FailedBlockReadsAsZerosAndReportsCorruption)
{
    std::vector<UInt8> bytes(32, 0x55);
    CountingCache cache(bytes, 16);
    // Every lock now reports failure, although the bytes are there.
    cache.failBlocks = true;
    LogCapture log;
    CacheBlockReader reader;
    reader.InitRead(cache, 0, bytes.size());
    UInt32 value = 0xFFFFFFFF;
    reader.Read(value);
    EXPECT_EQ(0u, value);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(1, log.Count(kCorruptedPart));
}

TEST(CacheBlockReader, CountsAreCheckedAgainstBytesLeft)
{
    std::vector<UInt8> bytes(40, 0);
    CountingCache cache(bytes, 16);
    struct Case { SInt32 count; size_t elementSize; bool ok; };
    // After skipping 4 bytes, 36 bytes are left. So 36 bytes of size 1 and 9 elements of size 4
    // (36 bytes) pass, while 37 and 10×4=40 do not. A negative count and a count whose byte size
    // far exceeds 36 are rejected as well. Each rejection logs one corruption message.
    for (Case c : {Case{36, 1, true}, Case{37, 1, false}, Case{9, 4, true}, Case{10, 4, false}, Case{-1, 1, false},
                   Case{0x7FFFFFFF, 8, false}})
    {
        SCOPED_TRACE(c.count);
        LogCapture log;
        CacheBlockReader reader;
        reader.InitRead(cache, 0, bytes.size());
        reader.Skip(4);
        EXPECT_EQ(c.ok, reader.CheckReadCount(c.count, c.elementSize));
        EXPECT_EQ(c.ok ? 0 : 1, log.Count(kCorruptedPart));
        reader.End();
    }
}

TEST(CacheBlockWriter, MemoryCacherTrimsToBytesWritten)
{
    // For every size, including zero, the cache's bytes must end up exactly equal to what was
    // written.
    for (size_t size : {0u, 3u, 255u, 256u, 257u, 1000u})
    {
        SCOPED_TRACE(size);
        std::vector<UInt8> source = Sequence(size);
        std::vector<UInt8> bytes;
        MemoryCacher cache(bytes, 0);
        CacheBlockWriter writer;
        writer.InitWrite(cache);
        for (UInt8 b : source)
            writer.Write(b);
        EXPECT_EQ(size, writer.GetPosition());
        EXPECT_TRUE(writer.CompleteWriting());
        EXPECT_EQ(source, bytes);
    }
}

TEST(CacheBlockWriter, BulkWritesAcrossBlocksAndAlignment)
{
    std::vector<UInt8> source = Sequence(1000);
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    CacheBlockWriter writer;
    writer.InitWrite(cache);
    writer.Write((UInt8)1);
    // Align pads with zero bytes to a multiple of 4, taking the position from 1 to 4. After 1000
    // more bytes the position is 1004, which is already aligned, so the second Align adds nothing.
    writer.Align();
    EXPECT_EQ(4u, writer.GetPosition());
    writer.WriteBytes(source.data(), source.size());
    writer.Align();
    EXPECT_EQ(1004u, writer.GetPosition());
    ASSERT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(1004u, bytes.size());
    EXPECT_EQ(std::vector<UInt8>({1, 0, 0, 0}), std::vector<UInt8>(bytes.begin(), bytes.begin() + 4));
    EXPECT_TRUE(std::equal(source.begin(), source.end(), bytes.begin() + 4));
}

TEST(CacheBlockWriter, ReadOnlyCacheReportsFailure)
{
    std::vector<UInt8> storage(100000);
    UInt8* blocks[1] = {storage.data()};
    MemoryCacherReadBlocks cache(blocks, 100);
    CacheBlockWriter writer;
    writer.InitWrite(cache);
    const UInt32 value = 7;
    writer.Write(value);
    // The write goes into a read-only block cache, and the failure shows up when writing is
    // completed.
    EXPECT_FALSE(writer.CompleteWriting());
}

TEST(MemoryCacherReadBlocks, BlocksEndAtTotalLength)
{
    std::vector<UInt8> block0(102400, 1), block1(102400, 2);
    UInt8* blocks[2] = {block0.data(), block1.data()};
    MemoryCacherReadBlocks cache(blocks, 150000);
    UInt8 *first, *end;
    ASSERT_TRUE(cache.LockCacheBlock(1, &first, &end));
    EXPECT_EQ(block1.data(), first);
    // The total length is 150000, so block 1 holds 150000 - 102400 = 47600 bytes.
    EXPECT_EQ(47600, end - first);

    std::vector<UInt8> copy(8);
    // The copy runs from 102396 to 102404, taking four bytes from the end of block 0 and four from
    // the start of block 1.
    EXPECT_TRUE(CopyFromCacheBlocks(cache, copy.data(), 102396, 8));
    EXPECT_EQ(std::vector<UInt8>({1, 1, 1, 1, 2, 2, 2, 2}), copy);
    // Past the length there is nothing to copy: zeros and a failure.
    EXPECT_FALSE(CopyFromCacheBlocks(cache, copy.data(), 149996, 8));
    EXPECT_EQ(std::vector<UInt8>({2, 2, 2, 2, 0, 0, 0, 0}), copy);
}

TEST(FileCacherRead, KeepsAtMostTheMaximumUnlockedBlocks)
{
    TempDir dir;
    std::vector<UInt8> bytes = Sequence(4 * 16384 + 100);
    // Uses 16384-byte blocks and a maximum of two cached unlocked blocks.
    FileCacherRead cache(dir.Write("blocks.bin", bytes), 16384, 2);
    EXPECT_EQ(bytes.size(), cache.GetFileLength());
    UInt8 *first, *end;
    ASSERT_TRUE(cache.LockCacheBlock(0, &first, &end));
    EXPECT_EQ(0, std::memcmp(first, bytes.data(), 16384));
    ASSERT_TRUE(cache.LockCacheBlock(1, &first, &end));
    ASSERT_TRUE(cache.LockCacheBlock(2, &first, &end));
    // Every block is locked: the cache grows beyond its maximum.
    EXPECT_EQ(3u, cache.GetCachedBlockCount());
    cache.UnlockCacheBlock(2);
    // Unlocking with more blocks than the maximum frees the least recently used unlocked block.
    EXPECT_EQ(2u, cache.GetCachedBlockCount());
    EXPECT_FALSE(cache.IsBlockCached(2));
    cache.UnlockCacheBlock(0);
    cache.UnlockCacheBlock(1);
    // Unlocking blocks 0 and 1 leaves two blocks cached. Locking block 4 loads a third, and block
    // 0, the least recently used, is dropped.
    ASSERT_TRUE(cache.LockCacheBlock(4, &first, &end));
    // The file is 4×16384 + 100 bytes, so block 4 holds only the last 100 bytes.
    EXPECT_EQ(100, end - first);
    EXPECT_EQ(0, std::memcmp(first, bytes.data() + 4 * 16384, 100));
    // Block 0 was used least recently.
    EXPECT_FALSE(cache.IsBlockCached(0));
    EXPECT_TRUE(cache.IsBlockCached(1));
    cache.UnlockCacheBlock(4);
}

TEST(FileCacherRead, SixthFileClosesTheLeastRecentlyUsed)
{
    TempDir dir;
    std::vector<std::unique_ptr<FileCacherRead>> caches;
    for (int i = 0; i < 6; ++i)
        caches.emplace_back(new FileCacherRead(dir.Write("f" + std::to_string(i), Sequence(64)), 16384, 2));
    std::vector<UInt8> buffer(64);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(caches[i]->DirectRead(buffer.data(), 0, 64));
    // OpenFileTable is shared by all FileCacherRead instances. Five files stay open, and the sixth
    // read keeps the count at five.
    EXPECT_EQ(5, OpenFileTable::Get().CountOpen());
    EXPECT_TRUE(caches[5]->DirectRead(buffer.data(), 0, 64));
    EXPECT_EQ(5, OpenFileTable::Get().CountOpen());
    // File 0 was closed; reading it again reopens it.
    EXPECT_TRUE(caches[0]->DirectRead(buffer.data(), 0, 64));
    EXPECT_EQ(Sequence(64), buffer);
    caches.clear();
    // Destroying the caches closes every file they still hold.
    EXPECT_EQ(0, OpenFileTable::Get().CountOpen());
}

TEST(FileCacherRead, BytesMissingFromTheFileBecomeZerosAndCorruption)
{
    TempDir dir;
    std::vector<UInt8> bytes(40000, 0x77);
    const std::string path = dir.Write("short.bin", bytes);
    FileCacherRead cache(path, 16384, 2);
    // The file shrinks after the cache took its size: the second block can no longer be read whole.
    std::filesystem::resize_file(path, 20000);
    LogCapture log;
    CacheBlockReader reader;
    reader.InitRead(cache, 0, bytes.size());
    std::vector<UInt8> run(40000, 0xFF);
    reader.ReadBytes(run.data(), run.size());
    EXPECT_TRUE(std::all_of(run.begin(), run.begin() + 16384, [](UInt8 b) { return b == 0x77; }));
    EXPECT_TRUE(std::all_of(run.begin() + 20000, run.end(), [](UInt8 b) { return b == 0; }));
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_GE(log.Count(kCorruptedPart), 1);
}

TEST(FileCacherRead, MissingFileIsReportedNotFatal)
{
    LogCapture log;
    FileCacherRead cache("/nonexistent/serialize/file.bin", 16384, 2);
    // A file that cannot be opened has length 0. DirectRead then fails, fills the buffer with
    // zeros and logs one message.
    EXPECT_EQ(0u, cache.GetFileLength());
    std::vector<UInt8> buffer(4, 0xFF);
    EXPECT_FALSE(cache.DirectRead(buffer.data(), 0, 4));
    EXPECT_EQ(std::vector<UInt8>(4, 0), buffer);
    EXPECT_EQ(1, log.Count("Could not open file /nonexistent/serialize/file.bin for read"));
}
