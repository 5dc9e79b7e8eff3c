// Opening serialized files from memory and disk, and reading single objects out of them.
#include "SerializedFileTestClasses.h"

#include <cstring>

#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace
{
// The stream cut into the in-memory cache's blocks, as a streamed bundle hands it over.
struct MemoryBlocks
{
    // Splits the stream into blocks of kBlockSize and zero-pads the last block to full size.
    // length keeps the real stream size, so the reader must not trust the padding.
    explicit MemoryBlocks(const std::vector<UInt8>& stream)
    {
        const size_t blockSize = MemoryCacherReadBlocks::kBlockSize;
        for (size_t at = 0; at < stream.size(); at += blockSize)
        {
            storage.emplace_back(stream.begin() + at, stream.begin() + std::min(stream.size(), at + blockSize));
            // This pads only the final block; every earlier block is already exactly kBlockSize
            // long.
            storage.back().resize(blockSize, 0);
        }
        for (std::vector<UInt8>& block : storage)
            pointers.push_back(block.data());
        length = UInt32(stream.size());
    }
    std::vector<std::vector<UInt8>> storage;
    std::vector<UInt8*> pointers;
    UInt32 length = 0;
};

// Seven words, 28 bytes: the value, the label length, the sample count, m_Enabled with its
// padding, the friend's file ID and path ID, and the link count. This is the 28 that the mismatch
// messages expect.
std::vector<UInt8> NodeBytes(SInt32 value)
{
    // m_Value, empty label, no samples, m_Enabled + padding, null friend, no links.
    std::vector<UInt8> bytes = LittleEndianWords({value, 0, 0, 1, 0, 0, 0});
    return bytes;
}

class SerializedFileTest : public PersistenceTest
{
};
} // namespace

TEST_F(SerializedFileTest, OpensFromMemoryAtABaseOffsetAcrossBlocks)
{
    std::vector<UInt8> file = BuildFile({{1, kTestNodeClassID, NodeBytes(41)}, {2, kTestNodeClassID, NodeBytes(42)}}, {"other.assets"});
    // Put the file so that it straddles the first block boundary of the stream.
    const UInt32 baseOffset = MemoryCacherReadBlocks::kBlockSize - 40;
    // Filler bytes before the file; reading them as a header would fail, which shows the reader
    // really starts at baseOffset.
    std::vector<UInt8> stream(baseOffset, 0xEE);
    stream.insert(stream.end(), file.begin(), file.end());
    MemoryBlocks blocks(stream);

    SerializedFile serialized;
    ASSERT_TRUE(serialized.InitializeReadFromMemory(blocks.pointers.data(), blocks.length, baseOffset, 0));
    EXPECT_TRUE(serialized.IsMemoryFile());
    // A file read from memory reports the path "none", which also appears in the version error
    // message below.
    EXPECT_EQ(serialized.GetPathName(), "none");
    EXPECT_EQ(serialized.GetOptions() & 0x100, 0x100u);
    ASSERT_EQ(serialized.GetExternalRefs().size(), 1u);
    EXPECT_EQ(serialized.GetExternalRefs()[0].pathName, "other.assets");

    Object* object = nullptr;
    // Path ID 2 is read as instance ID 1000, and the resulting m_Value of 42 confirms that the
    // second entry's bytes were used.
    serialized.ReadObject(2, 1000, SerializedFile::kReadOnMainThread, true, nullptr, object);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetInstanceID(), 1000);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(static_cast<SerializedFileTestNode*>(object)->m_Value, 42);
    EXPECT_TRUE(static_cast<SerializedFileTestNode*>(object)->m_Enabled);
}

TEST_F(SerializedFileTest, RefusedFilesSayWhy)
{
    struct Case
    {
        const char* name;
        std::vector<UInt8> file;
        const char* message;
    };
    std::vector<UInt8> sizeOff = BuildFile({{1, kTestNodeClassID, NodeBytes(1)}}, {});
    // Adding one makes the stored file size disagree with the real length by exactly one byte.
    sizeOff[7] += 1; // file size field, low byte
    std::vector<UInt8> otherTarget = BuildFile({{1, kTestNodeClassID, NodeBytes(1)}}, {});
    // Writes 10 just past the header and the version text, the byte the message below reports as
    // the file's build target.
    otherTarget[kSerializedFileHeaderSize + sizeof(kSerializedFileEngineVersion)] = 10;
    const Case cases[] = {
        {"short", std::vector<UInt8>(19, 0), "shorter than the 20-byte header"},
        {"size off by one", sizeOff, "file size"},
        {"another build target", otherTarget,
         "The file can not be loaded because it was created for another build target that is not compatible with this "
         "platform.\nPlease make sure to build asset bundles using the build target platform that it is used by.\nFile's "
         "Build target is: 10\n"},
        {"version text", BuildFile({{1, kTestNodeClassID, NodeBytes(1)}}, {}, SerializedFileEncoding(), "3.4.0f1"),
         "Invalid serialized file version. File: \"none\". Expected version: 3.4.2f2. Actual version: 3.4.0f1."},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh log, so the expected count of 1 applies to that case alone.
        LogCapture log;
        MemoryBlocks blocks(c.file);
        SerializedFile serialized;
        EXPECT_FALSE(serialized.InitializeReadFromMemory(blocks.pointers.data(), blocks.length, 0, 0)) << c.name;
        EXPECT_EQ(log.Count(c.message), 1) << c.name << "\n" << log.All();
    }
}

TEST_F(SerializedFileTest, ReadsReportBytesThatDoNotMatchTheClass)
{
    // 4 stray bytes after the node, and a link whose data is cut short.
    std::vector<UInt8> longNode = NodeBytes(5);
    // Four extra bytes make the entry 32 bytes, while the node's Transfer reads only 28.
    longNode.resize(longNode.size() + 4, 0);
    // A link needs 8 bytes, the file ID and then the path ID, but this entry gives only 4.
    std::vector<UInt8> shortLink = LittleEndianWords({0});
    std::vector<UInt8> file = BuildFile({{1, kTestNodeClassID, longNode}, {2, kTestLinkClassID, shortLink}}, {});
    WriteBytes(Scratch("mismatch.assets"), file);

    SerializedFile serialized;
    ASSERT_TRUE(serialized.InitializeRead(Scratch("mismatch.assets"), nullptr, nullptr, nullptr, 16384, 2, 0));
    LogCapture log;
    Object* node = nullptr;
    serialized.ReadObject(1, 1000, 0, true, nullptr, node);
    ASSERT_NE(node, nullptr);
    // Fields read before the mismatch keep their values; the object is still returned.
    EXPECT_EQ(static_cast<SerializedFileTestNode*>(node)->m_Value, 5); // keeps what was read
    EXPECT_EQ(log.Count("Mismatched serialization in the builtin class 'SerializedFileTestNode'. (Read 28 bytes but expected 32 bytes)"), 1)
        << log.All();

    Object* link = nullptr;
    serialized.ReadObject(2, 1002, 0, true, nullptr, link);
    ASSERT_NE(link, nullptr);
    // The cut-short reference comes back null, as instance ID 0.
    EXPECT_EQ(static_cast<SerializedFileTestLink*>(link)->m_Target.GetInstanceID(), 0);
    EXPECT_EQ(log.Count("is corrupted"), 1) << log.All();
}

TEST_F(SerializedFileTest, OtherByteOrderObjectsReadNothing)
{
    SerializedFileEncoding bigEndian;
    // Only the file's encoding is marked big-endian; the object bytes are still little-endian
    // words.
    bigEndian.bigEndian = true;
    std::vector<UInt8> file = BuildFile({{1, kTestNodeClassID, NodeBytes(5)}, {3, kTestLinkClassID, LittleEndianWords({0, 0})}},
                                        {"other.assets"}, bigEndian);
    MemoryBlocks blocks(file);
    SerializedFile serialized;
    ASSERT_TRUE(serialized.InitializeReadFromMemory(blocks.pointers.data(), blocks.length, 0, 0));
    EXPECT_TRUE(serialized.ShouldSwapEndian());
    // The object table and the externals still parse under the swapped byte order, so the second
    // entry shows path ID 3.
    EXPECT_EQ(serialized.GetObjectTable()[1].pathID, 3);
    EXPECT_EQ(serialized.GetExternalRefs()[0].pathName, "other.assets");

    LogCapture log;
    Object* node = nullptr;
    serialized.ReadObject(1, 1000, 0, true, nullptr, node);
    ASSERT_NE(node, nullptr);
    // None of the node's fields were read, so m_Value keeps its default of 0.
    EXPECT_EQ(static_cast<SerializedFileTestNode*>(node)->m_Value, 0);
    EXPECT_EQ(log.Count("(Read 0 bytes but expected 28 bytes)"), 1) << log.All();
}

TEST_F(SerializedFileTest, ObjectsThatCannotBeMadeAreReported)
{
    // Class 999 matches no registered class, and CLASS_Object is given no bytes at all.
    std::vector<UInt8> file = BuildFile({{1, 999, NodeBytes(5)}, {2, CLASS_Object, {}}}, {});
    MemoryBlocks blocks(file);
    SerializedFile serialized;
    ASSERT_TRUE(serialized.InitializeReadFromMemory(blocks.pointers.data(), blocks.length, 0, 0));
    // Neither an unknown class nor the abstract base can be created, so neither is listed for loading.
    std::vector<SInt32> loadable;
    serialized.CollectPathIDs(loadable);
    EXPECT_TRUE(loadable.empty());

    LogCapture log;
    Object* object = nullptr;
    serialized.ReadObject(1, 1000, 0, true, nullptr, object);
    // A class that cannot be created yields no object and exactly one log line.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(log.Count("Could not produce class with ID 999"), 1) << log.All();
}

TEST_F(SerializedFileTest, DestroyedEntriesAreNeverReadAgain)
{
    std::vector<UInt8> file = BuildFile({{2, kTestNodeClassID, NodeBytes(1)}, {6, kTestNodeClassID, NodeBytes(2)}}, {});
    MemoryBlocks blocks(file);
    SerializedFile serialized;
    ASSERT_TRUE(serialized.InitializeReadFromMemory(blocks.pointers.data(), blocks.length, 0, 0));

    EXPECT_TRUE(serialized.MarkObjectDestroyed(2));
    // Path ID 4 keeps the table in ascending order, landing between 2 and 6, while the highest
    // path ID stays 6.
    EXPECT_FALSE(serialized.MarkObjectDestroyed(4)); // unknown: a destroyed entry is added in its place
    EXPECT_TRUE(serialized.IsModified());
    std::vector<SInt32> order;
    for (const SerializedObjectEntry& entry : serialized.GetObjectTable())
        order.push_back(entry.pathID);
    EXPECT_EQ(order, (std::vector<SInt32>{2, 4, 6}));
    EXPECT_FALSE(serialized.IsObjectAvailable(2));
    EXPECT_FALSE(serialized.IsObjectAvailable(4));
    EXPECT_TRUE(serialized.IsObjectAvailable(6));
    EXPECT_EQ(serialized.GetHighestPathID(), 6);

    Object* object = nullptr;
    serialized.ReadObject(2, 1000, 0, true, nullptr, object);
    // Once an entry is marked destroyed it is not read, even though its bytes are still in the
    // file.
    EXPECT_EQ(object, nullptr);
}

TEST_F(SerializedFileTest, BuiltinResourceFileIgnoresVersionTextAndHidesItsObjects)
{
    // The version text "1.0.0" would be refused without the builtin-resources option.
    std::vector<UInt8> file = BuildFile({{1, kTestNodeClassID, NodeBytes(9)}}, {}, SerializedFileEncoding(), "1.0.0");
    MemoryBlocks blocks(file);
    SerializedFile serialized;
    ASSERT_TRUE(serialized.InitializeReadFromMemory(blocks.pointers.data(), blocks.length, 0, kSerializedFileBuiltinResourcesOption));
    Object* object = nullptr;
    serialized.ReadObject(1, 1000, 0, true, nullptr, object);
    ASSERT_NE(object, nullptr);
    // Every bit of the 0x1e mask is set on the object read from a builtin resource file.
    EXPECT_EQ(object->GetFlagWord() & 0x1e, 0x1e);
}

TEST_F(SerializedFileTest, StoredTypeDescriptionsAreReportedAndIgnored)
{
    SerializedFileMetadata metadata;
    metadata.engineVersion = "0.1";
    metadata.targetPlatform = kSerializedFileTargetPlatform;
    metadata.hasTypeDescriptions = true;
    // A file with no objects whose only unusual feature is the type-description flag.
    std::vector<UInt8> file = AssembleSerializedFile(metadata, {});
    MemoryBlocks blocks(file);
    LogCapture log;
    SerializedFile serialized;
    // The file still opens; the flag produces only the log line checked below.
    EXPECT_TRUE(serialized.InitializeReadFromMemory(blocks.pointers.data(), blocks.length, 0, 0));
    EXPECT_EQ(log.Count("Serialized file contains typetree's but the target can't use them. Will ignore typetrees."), 1);
}
