/*
 * Tests the tag manager and the named-object base class. The tag manager cases cover built-in tag
 * and layer lookups, duplicate registrations, reading and writing the stored form, and the
 * published type description. A global environment prepares the engine classes once, before any
 * case runs. Each TagsTest case creates its own manager, installs it in the manager table, and
 * resets the default tables before and after it runs, so registrations made by one case do not
 * carry over to the next. StoredTags copies the stored field order. Bytes uses it to build input
 * for the manager, and Parse uses it to split the manager's output back into fields.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"

using TestSupport::ReadObjectBytes;
using TestSupport::WriteObjectBytes;

namespace
{
// Registered through AddGlobalTestEnvironment, so SetUp runs once for the whole test program,
// before the first case.
class TagsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RecordMainThread();
        InitializeEngineClasses();
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TagsEnvironment());

// The stored form of a tag manager, built field by field the way the reader expects it.
struct StoredTags
{
    // User tags in stored order; the manager reads the first name as number 20000, the next as
    // 20001, and so on.
    std::vector<std::string> tags;
    // One entry per layer, each stored under the same field name "layer"; the reader tells them
    // apart only by position.
    std::string layers[kNumLayers];
    DECLARE_SERIALIZE(StoredTags)
};

template<class TransferFunction>
void StoredTags::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(tags, "tags");
    for (int i = 0; i < kNumLayers; ++i)
        transfer.Transfer(layers[i], "layer");
}

// Takes the struct by value because Transfer is not const. CompleteWriting must succeed before the
// vector holds the finished bytes.
std::vector<UInt8> Bytes(StoredTags stored)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(cache);
    stored.Transfer(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Reads the whole vector from offset 0, field by field in the same order Bytes wrote them.
StoredTags Parse(std::vector<UInt8> bytes)
{
    StoredTags stored;
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    stored.Transfer(transfer);
    transfer.GetCachedReader().End();
    return stored;
}

class TagsTest : public ::testing::Test
{
protected:
    // The tag and layer tables are reached through static TagManager calls, so they outlive the
    // manager object and must be reset here. The log is cleared last, so a case counts only its
    // own messages.
    void SetUp() override
    {
        manager = CreateObject<TagManager>();
        SetManagerInTable(kTagManager, manager);
        TagManager::RegisterDefaultTagsAndLayers();
        log.Clear();
    }
    // Resets the tables again so later cases, including the NamedObject ones that use no fixture,
    // start from the defaults.
    void TearDown() override
    {
        DeleteObject(manager);
        TagManager::RegisterDefaultTagsAndLayers();
    }
    TestSupport::LogCapture log;
    TagManager* manager = nullptr;
};
} // namespace

TEST_F(TagsTest, BuiltInNamesAndNumbersConvertBothWays)
{
    struct Tag
    {
        int number;
        const char* name;
    };
    const Tag tags[] = {{0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {6, "Player"}, {7, "GameController"}};
    for (const Tag& t : tags)
    {
        EXPECT_EQ(t.name, TagManager::TagNameFromIndex(t.number));
        EXPECT_EQ(t.number, TagManager::TagIndexFromName(t.name));
    }
    // Number 4 lies between built-in tags but is not registered, so it has no name.
    EXPECT_EQ("", TagManager::TagNameFromIndex(4));
    // Name lookup is case-sensitive: "player" does not match "Player".
    EXPECT_EQ(-1, TagManager::TagIndexFromName("player"));

    // Entries past the five listed start as null pointers and are compared as "", so every layer
    // from 5 up is expected to be unnamed.
    const char* const layers[kNumLayers] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water"};
    for (int i = 0; i < kNumLayers; ++i)
        EXPECT_EQ(layers[i] ? layers[i] : "", TagManager::LayerToName((uint32_t)i)) << i;
    EXPECT_EQ(4, TagManager::NameToLayer("Water"));
    // Layer 3 has an empty name, yet looking up "" gives -1 rather than 3.
    EXPECT_EQ(-1, TagManager::NameToLayer(""));
    EXPECT_EQ(0, GetDefaultLayer());
    EXPECT_TRUE(log.Messages().empty());

    EXPECT_EQ("", TagManager::LayerToName(32));
    EXPECT_EQ("", TagManager::LayerToName((uint32_t)-1));
    // Index 32 and (uint32_t)-1 each log the message once, which gives a count of 2.
    EXPECT_EQ(2, log.Count("Layer index out of bounds"));
}

TEST_F(TagsTest, DuplicateRegistrationsLogAndKeepTheFirstEntry)
{
    // The name is already taken by tag 6. The name keeps 6, but number 20000 still gets "Player"
    // as its name.
    TagManager::RegisterTag(20000, "Player");
    EXPECT_EQ(1, log.Count("Default GameObject Tag: Player already registered"));
    EXPECT_EQ(6, TagManager::TagIndexFromName("Player"));
    EXPECT_EQ("Player", TagManager::TagNameFromIndex(20000));

    // This time the number is taken. Number 5 keeps its first name, and "Camera2" gets no entry.
    TagManager::RegisterTag(5, "Camera2");
    EXPECT_EQ(1, log.Count("Default GameObject Tag for name: Camera2 already registered"));
    EXPECT_EQ("MainCamera", TagManager::TagNameFromIndex(5));

    TagManager::RegisterLayer(8, "Ground");
    // The same layer name on a second number logs, yet layer 9 still gets the name. Name lookup is
    // not checked here.
    TagManager::RegisterLayer(9, "Ground");
    EXPECT_EQ(1, log.Count("Default GameObject BitMask: Ground already registered"));
    EXPECT_EQ("Ground", TagManager::LayerToName(9));

    // Layer 9 is already named, so "Sky" is rejected and "Ground" stays.
    TagManager::RegisterLayer(9, "Sky");
    EXPECT_EQ(1, log.Count("Default GameObject BitMask for name: Sky already registered"));
    EXPECT_EQ("Ground", TagManager::LayerToName(9));

    // Empty names are registered without a complaint about the name.
    EXPECT_EQ(4, (int)log.Messages().size());
    log.Clear();
    // Two empty names on different numbers give no duplicate message, and each number still maps
    // to "".
    TagManager::RegisterTag(20001, "");
    TagManager::RegisterTag(20002, "");
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ("", TagManager::TagNameFromIndex(20002));
}

TEST_F(TagsTest, UserTagsAndLayersSurviveWriteAndRead)
{
    StoredTags stored;
    stored.tags = {"Enemy", "Pickup"};
    // Layers 0 to 7 are built in. The stored names for 0 and 3 are dropped; 8 and 31 are taken.
    stored.layers[3] = "Ignored";      // built-in layers keep their own names
    stored.layers[0] = "Renamed";
    stored.layers[8] = "Ground";
    stored.layers[31] = "UI";
    // outOfBounds false means the reader stayed within the bytes that were given.
    EXPECT_FALSE(ReadObjectBytes(*manager, Bytes(stored)).outOfBounds);

    // User tags are numbered from 20000 in stored order, and built-in tag numbers stay as they
    // were.
    EXPECT_EQ(20000, TagManager::TagIndexFromName("Enemy"));
    EXPECT_EQ(20001, TagManager::TagIndexFromName("Pickup"));
    EXPECT_EQ(6, TagManager::TagIndexFromName("Player"));
    EXPECT_EQ("", TagManager::LayerToName(3));
    EXPECT_EQ("Default", TagManager::LayerToName(0));
    EXPECT_EQ("Ground", TagManager::LayerToName(8));
    EXPECT_EQ("UI", TagManager::LayerToName(31));

    // Written back: the user tags plus one empty name, and every layer's current name.
    std::vector<UInt8> first = WriteObjectBytes(*manager);
    StoredTags written = Parse(first);
    EXPECT_EQ(std::vector<std::string>({"Enemy", "Pickup", ""}), written.tags);
    EXPECT_EQ("Default", written.layers[0]);
    EXPECT_EQ("Water", written.layers[4]);
    EXPECT_EQ("Ground", written.layers[8]);
    EXPECT_EQ("UI", written.layers[31]);

    // Read into fresh tables: the empty name becomes 20002 without a message, and writing again is stable.
    TagManager::RegisterDefaultTagsAndLayers();
    log.Clear();
    EXPECT_FALSE(ReadObjectBytes(*manager, first).outOfBounds);
    EXPECT_TRUE(log.Messages().empty());
    // The trailing empty name written back is the third user tag, so it gets number 20002.
    EXPECT_EQ(20002, TagManager::TagIndexFromName(""));
    EXPECT_EQ("Pickup", TagManager::TagNameFromIndex(20001));
    EXPECT_EQ("Ground", TagManager::LayerToName(8));
    // Equal bytes show that a read followed by a write reproduces the same stored form.
    EXPECT_EQ(first, WriteObjectBytes(*manager));
}

TEST_F(TagsTest, WriteWithoutUserTagsStoresOneEmptyName)
{
    StoredTags written = Parse(WriteObjectBytes(*manager));
    // Even with no user tags, the writer stores a single empty name rather than an empty list.
    EXPECT_EQ(std::vector<std::string>({""}), written.tags);
}

TEST_F(TagsTest, TypeDescriptionNamesEveryLayerField)
{
    TypeDescription root;
    GenerateTypeDescription(*manager, root, 0);
    EXPECT_EQ("TagManager", root.m_Type);
    std::vector<const TypeDescription*> children;
    for (const TypeDescription& child : root.m_Children)
        children.push_back(&child);
    // 33 children: "tags" plus one field for each of 32 layers, so layer n is at child n + 1.
    ASSERT_EQ(33u, children.size());
    EXPECT_EQ("tags", children[0]->m_Name);
    EXPECT_EQ("vector", children[0]->m_Type);
    EXPECT_EQ(0x800, (int)(children[0]->m_MetaFlag & 0x800));
    struct Field
    {
        int index;
        const char* name;
        int flags;
    };
    // Layers 0 to 7 are named "Builtin" and layers 8 to 31 "User". The two groups carry different
    // flag values, compared in the low 12 bits.
    const Field fields[] = {{1, "Builtin Layer 0", 0x810}, {8, "Builtin Layer 7", 0x810}, {9, "User Layer 8", 0x800}, {32, "User Layer 31", 0x800}};
    for (const Field& f : fields)
    {
        const TypeDescription& node = *children[(size_t)f.index];
        EXPECT_EQ(f.name, node.m_Name);
        EXPECT_EQ("string", node.m_Type);
        EXPECT_EQ(f.flags, (int)(node.m_MetaFlag & 0xFFF)) << f.name;
    }
}

// --- Named objects

namespace
{
class TestAsset : public NamedObject
{
    // Registers the test asset with the class system under id 197, so CreateObject can build it.
    REGISTER_DERIVED_CLASS_WITH_ID(TestAsset, NamedObject, 197)
    DECLARE_OBJECT_SERIALIZE(TestAsset)
public:
    TestAsset(BaseAllocator* a, ObjectCreationMode m) : NamedObject(a, m) {}
    ~TestAsset() override {}
    int value = 0;
};
}

IMPLEMENT_CLASS(TestAsset)

template<class TransferFunction>
void TestAsset::Transfer(TransferFunction& transfer)
{
    // The base class goes first, so the name comes before value in both the stored bytes and the
    // type description.
    Super::Transfer(transfer);
    TRANSFER(value);
}
IMPLEMENT_OBJECT_SERIALIZE(TestAsset)

TEST(NamedObject, SetNameReplacesOnlyADifferentName)
{
    TestAsset* asset = CreateObject<TestAsset>();
    EXPECT_STREQ("", asset->GetName());
    // A name long enough that it is not kept inline, so the pointer compared below points to
    // separate storage.
    asset->SetName("A rather long texture name that is not stored inline");
    const char* storage = asset->GetName();
    // A different buffer with the same text. The storage pointer stays the same, which shows the
    // name is replaced only when the text differs.
    asset->SetName(std::string(storage).c_str());
    EXPECT_EQ(storage, asset->GetName());
    asset->SetName("Other");
    EXPECT_STREQ("Other", asset->GetName());
    // A null name is accepted and reads back as "".
    asset->SetName(nullptr);
    EXPECT_STREQ("", asset->GetName());
    DeleteObject(asset);
}

TEST(NamedObject, NameIsStoredFirstAndAlignedBeforeTheAssetFields)
{
    TestAsset* asset = CreateObject<TestAsset>();
    asset->SetName("Rock");
    asset->value = 0x01020304;
    std::vector<UInt8> bytes = WriteObjectBytes(*asset);
    // Length, five bytes of text padded to eight, then the asset's own field.
    ASSERT_EQ(12u, bytes.size());

    TestAsset* copy = CreateObject<TestAsset>();
    // Reading into a second asset restores both the name and the asset's own field from those
    // bytes.
    EXPECT_FALSE(ReadObjectBytes(*copy, bytes).outOfBounds);
    EXPECT_STREQ("Rock", copy->GetName());
    EXPECT_EQ(0x01020304, copy->value);

    TypeDescription root;
    GenerateTypeDescription(*asset, root, 0);
    ASSERT_FALSE(root.m_Children.empty());
    const TypeDescription& name = root.m_Children.front();
    EXPECT_EQ("m_Name", name.m_Name);
    EXPECT_EQ("string", name.m_Type);
    // The test checks only bit 1 of the name field's flags.
    EXPECT_EQ(1, (int)(name.m_MetaFlag & 1));
    DeleteObject(asset);
    DeleteObject(copy);
}
