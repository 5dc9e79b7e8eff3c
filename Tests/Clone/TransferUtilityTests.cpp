/*
 * Tests of the serialization helpers behind cloning: byte round trips of an object's fields,
 * truncated input, copying fields between objects, and collecting strongly referenced IDs. They
 * also cover the remap functor's per-field decisions and remapping references through a sorted
 * vector map. The last test checks BlockMemoryCacher, the block stream each object is written
 * into, at lengths around its 256-byte block size.
 */
#include "Tests/Clone/CloneTestSupport.h"

#include <cstring>
#include <memory>

#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Utilities/LogCapture.h"

TEST_F(CloneTest, BytesRoundTripCarriesStateAndReferences)
{
    CloneTestAsset& texture = NewAsset("Texture", 1);
    CloneTestAsset& source = NewAsset("Source", -17);
    source.m_Texture = &texture;
    CloneTestAsset& target = NewAsset("", 0);

    LogCapture log;
    std::vector<UInt8> bytes(3, 0xEE);   // emptied first
    SerializeObjectToBytes(source, bytes);
    // The target starts nameless and zeroed, so all three fields must come from the bytes.
    DeserializeObjectFromBytes(target, bytes);

    EXPECT_STREQ(target.GetName(), "Source");
    EXPECT_EQ(target.m_Value, -17);
    EXPECT_EQ(target.m_Texture.GetInstanceID(), texture.GetInstanceID());
    // No message was logged during the round trip.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(CloneTest, AnObjectWithoutFieldsSerializesToNothing)
{
    CloneEmptyObject* empty = CreateObject<CloneEmptyObject>();
    LogCapture log;
    // The vector is non-empty beforehand, so an empty result shows it was cleared.
    std::vector<UInt8> bytes(8, 1);
    SerializeObjectToBytes(*empty, bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(log.Messages().empty());
    DeleteObject(empty);
}

TEST_F(CloneTest, ReadingTruncatedBytesIsReportedAndKeepsWhatWasRead)
{
    CloneTestAsset& source = NewAsset("Named", 99);
    std::vector<UInt8> bytes;
    SerializeObjectToBytes(source, bytes);
    ASSERT_GT(bytes.size(), 8u);
    bytes.resize(bytes.size() - 4);   // the texture reference's path ID is missing

    CloneTestAsset& target = NewAsset("", 0);
    LogCapture log;
    DeserializeObjectFromBytes(target, bytes);

    EXPECT_EQ(log.CountContaining("Error while reading serialized data."), 1);
    // Fields read before the cut keep their values: the name and m_Value survive.
    EXPECT_STREQ(target.GetName(), "Named");
    EXPECT_EQ(target.m_Value, 99);
}

TEST_F(CloneTest, CopyFieldsBySerializationCopiesStateKeepsReferencesAndWakesTheCopy)
{
    GameObject& holder = NewGameObject("Holder");
    GameObject& other = NewGameObject("Other");
    CloneProbe& source = Add<CloneProbe>(holder);
    source.m_Value = 12;
    source.m_Target = &other;
    // A free-standing probe, never added to a game object.
    CloneProbe* destination = CreateObject<CloneProbe>();
    AwakeCalls().clear();   // the source's own activation

    // Copies the serialized fields from source into destination, then wakes destination once.
    CopyFieldsBySerialization(source, *destination);

    EXPECT_EQ(destination->m_Value, 12);
    EXPECT_EQ(destination->m_Target.GetInstanceID(), other.GetInstanceID());
    // The copy is not in the game object's component list, so it does not claim the game object.
    EXPECT_EQ(destination->GetGameObjectInstanceID(), 0);
    // Holder still has only its Transform and the source probe.
    EXPECT_EQ(holder.GetComponentCount(), 2);
    ASSERT_EQ(AwakeCalls().size(), 1u);
    EXPECT_EQ(AwakeCalls()[0].instanceID, destination->GetInstanceID());
    EXPECT_EQ(AwakeCalls()[0].mode, kInstantiateOrCreateFromCodeAwakeFromLoad);
}

TEST_F(CloneTest, CollectedIDsFollowOnlyStrongReferences)
{
    GameObject& root = NewGameObject("Root");
    GameObject& child = NewGameObject("Child", &root);
    GameObject& unrelated = NewGameObject("Unrelated");
    CloneTestAsset& material = NewAsset("Material", 0);
    CloneProbe& probe = Add<CloneProbe>(child);
    probe.m_Target = &unrelated;
    probe.m_Shared = &material;

    std::set<InstanceID> fromChild;
    CollectReferencedIDs(child, fromChild);
    // Game object <-> components is a cycle; each is visited once. The father is not followed,
    // nor plain or asset references.
    EXPECT_EQ(fromChild, std::set<InstanceID>({child.GetInstanceID(), TransformOf(child).GetInstanceID(), probe.GetInstanceID()}));

    std::set<InstanceID> fromRoot;
    CollectReferencedIDs(root, fromRoot);
    // From the root, the child is reached through the Transform's children and its components come
    // with it; the probe's m_Target and m_Shared are still not followed.
    EXPECT_EQ(fromRoot, std::set<InstanceID>({root.GetInstanceID(), TransformOf(root).GetInstanceID(), child.GetInstanceID(),
                                              TransformOf(child).GetInstanceID(), probe.GetInstanceID()}));
}

TEST_F(CloneTest, RemapFunctorDecidesByMetaFlagsMapAndFiles)
{
    // A persistent manager, so fileAsset can belong to a file while runtimeObject never does.
    auto manager = std::make_unique<PathNamePersistentManager>(2);
    CloneTestAsset& fileAsset = NewAsset("InFile", 0);
    // A return of 0 would mean the asset was not placed in the file.
    ASSERT_NE(manager->MakeObjectPersistent(fileAsset.GetInstanceID(), "sharedassets0.assets"), 0);
    CloneTestAsset& runtimeObject = NewAsset("RunTime", 0);
    const InstanceID mappedOld = -100000, mappedNew = -100002;
    // Pairs of old and new IDs, sorted by old ID: -200000, -100000, -50.
    const RemapPair map[] = {{-200000, -200002}, {mappedOld, mappedNew}, {-50, -52}};

    struct Case
    {
        const char* what;
        InstanceID oldID;
        TransferMetaFlags metaFlags;
        UInt32 functorFlags;
        InstanceID expected;
    };
    // Each row is one field: its ID, its meta flags, the functor's flags and the ID the functor
    // must produce. An owned field is cleared only when the functor also has 0x4, and an asset
    // reference stays although it is mapped. Under functor flag 0x1 an unmapped run-time object is
    // cleared while a file object is kept, and ID 0 stays 0 whatever the flags.
    const Case cases[] = {
        {"owned field cleared when asked", mappedOld, 0x4, 0x4, 0},
        {"owned field kept otherwise", mappedOld, 0x4, 0x2, mappedNew},
        {"asset reference kept although mapped", mappedOld, 0x2 | 0x40, 0x6, mappedOld},
        {"mapped", mappedOld, 0x40, 0x6, mappedNew},
        {"father outside the set cleared", -7000, 0x10081, 0x6, 0},
        {"father inside the set mapped", -50, 0x10081, 0x6, -52},
        {"run-time object outside cleared with 0x1", runtimeObject.GetInstanceID(), 0, 0x1, 0},
        {"file object outside kept with 0x1", fileAsset.GetInstanceID(), 0, 0x1, fileAsset.GetInstanceID()},
        {"unmapped kept", runtimeObject.GetInstanceID(), 0, 0x6, runtimeObject.GetInstanceID()},
        {"null stays null", 0, 0, 0x7, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh functor for each row, over the three pairs of map.
        RemapFunctorVectorMap functor(map, 3, c.functorFlags);
        EXPECT_EQ(functor.GenerateInstanceID(c.oldID, c.metaFlags), c.expected) << c.what;
    }
    DeleteObject(&fileAsset);
}

TEST_F(CloneTest, RemapThroughVectorMapRewritesAnObjectsReferences)
{
    GameObject& a = NewGameObject("A");
    GameObject& b = NewGameObject("B");
    CloneProbe& probe = Add<CloneProbe>(a);
    probe.m_Target = &a;
    probe.m_Shared = &a;
    std::vector<RemapPair> map = {{a.GetInstanceID(), b.GetInstanceID()}};
    std::sort(map.begin(), map.end());

    // Keeping asset references leaves m_Shared on A, while the plain reference and the probe's
    // game object move to B.
    RemapPPtrsThroughVectorMap(probe, map, kRemapKeepAssetReferences);

    EXPECT_EQ(probe.m_Target.GetInstanceID(), b.GetInstanceID());
    EXPECT_EQ(probe.GetGameObjectInstanceID(), b.GetInstanceID());
    EXPECT_EQ(probe.m_Shared.GetInstanceID(), a.GetInstanceID());
    // Points the probe back at A, undoing the remap of its game object before teardown.
    probe.SetGameObjectInternal(&a);
}

// --- The block stream cloning writes each object into.

TEST(BlockMemoryCacherTest, WritesReadBackAcrossBlocksAndLengthsChangeBothWays)
{
    TemporaryAllocator allocator(4096);
    BlockMemoryCacher cache(allocator);
    EXPECT_EQ(cache.GetFileLength(), 0u);
    EXPECT_EQ(cache.GetPathName(), "MemoryStream");

    // Lengths around the block size, then a shrink and a regrowth over blocks kept from before.
    for (UInt32 length : {1000u, 0u, 1u, 255u, 256u, 257u, 3u, 1300u})
    {
        SCOPED_TRACE(length);
        std::vector<UInt8> data(length);
        for (UInt32 i = 0; i < length; ++i)
            data[i] = (UInt8)(i * 7 + length);
        CacheBlockWriter writer;
        writer.InitWrite(cache);
        if (length)
            writer.WriteBytes(data.data(), length);
        ASSERT_TRUE(writer.CompleteWriting());
        EXPECT_EQ(cache.GetFileLength(), length);
        // The block count is length / 256 + 1: 255 bytes give 1 block, 256 give 2, and 0 give 1.
        EXPECT_EQ(cache.GetBlockCount(), length / 256 + 1);
        // No block stays locked after writing.
        EXPECT_EQ(cache.GetLockCount(), 0);

        std::vector<UInt8> back(length + 10, 0xAA);
        // Reading 10 bytes past the end fails but still copies the data, and the first byte after
        // it reads as 0.
        EXPECT_FALSE(cache.DirectRead(back.data(), 0, length + 10));   // asks past the end
        EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
        EXPECT_EQ(back[length], 0);                                   // missing bytes are zero

        // Each block gives its bytes up to the end of the data.
        for (int block = 0; block <= (int)(length / 256); ++block)
        {
            UInt8* first = nullptr;
            UInt8* end = nullptr;
            ASSERT_TRUE(cache.LockCacheBlock(block, &first, &end));
            // The last block holds the remainder: for 257 bytes block 1 gives 1 byte, and for 256
            // bytes block 1 gives none.
            const size_t expected = std::min<size_t>(256, length - (size_t)block * 256);
            EXPECT_EQ((size_t)(end - first), expected);
            if (expected)
            {
                EXPECT_EQ(std::memcmp(first, data.data() + block * 256, expected), 0);
            }
            // Each lock is released, so the lock count is back to 0 after the loop.
            cache.UnlockCacheBlock(block);
        }
        EXPECT_EQ(cache.GetLockCount(), 0);
    }
}
