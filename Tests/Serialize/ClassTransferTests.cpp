// The transfer routines of the engine's classes, run through their object slots.
#include "SerializeTestSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <memory>

using Quarn::GameObject;

namespace
{
// Lets std::unique_ptr release engine objects through DeleteObject instead of delete. Every test
// here owns what it creates through ObjectHolder, so each object is released when its scope ends,
// even when an ASSERT leaves the test early.
struct ObjectDeleter
{
    void operator()(Object* object) const { DeleteObject(object); }
};
typedef std::unique_ptr<Object, ObjectDeleter> ObjectHolder;

class ClassTransfer : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, so the registry walk and the object creation in
    // every test find the engine classes already set up.
    static void SetUpTestSuite()
    {
        RecordMainThread();
        InitializeEngineClasses();
        // The tag and layer tables are process-wide and filled at player start-up; a tag manager
        // reads them back with the built-in names in place, so they must be there before it writes.
        TagManager::RegisterDefaultTagsAndLayers();
    }

    // Keeps only records that are not abstract and have a factory, the classes that
    // CreateObjectByClassID can be asked for. The pointers point into the registry's own records.
    static std::vector<const ClassRecord*> ConcreteClasses()
    {
        std::vector<const ClassRecord*> classes;
        for (const auto& entry : GetClassRegistry().GetRecords())
            if (!entry.second.isAbstract && entry.second.factory)
                classes.push_back(&entry.second);
        return classes;
    }

    static ObjectHolder Create(ClassID classID) { return ObjectHolder(CreateObjectByClassID(classID)); }

    // One expected node of a type description: the dotted path from the root, the type name, the
    // byte size (-1 for a variable-sized node in the tables below) and the exact meta flags.
    struct Row
    {
        const char* path;
        const char* type;
        SInt32 byteSize;
        TransferMetaFlags flags;
    };
    // Looks up each row's path with FindChildByPath and compares type, size and flags exactly. The
    // ASSERT on a missing node returns from this helper only, so the remaining rows are skipped
    // while the calling test goes on.
    static void ExpectRows(const TypeDescription& tree, std::initializer_list<Row> rows)
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.path);
            const TypeDescription* node = FindChildByPath(tree, row.path);
            ASSERT_NE(nullptr, node);
            EXPECT_EQ(row.type, node->m_Type);
            EXPECT_EQ(row.byteSize, node->m_ByteSize);
            EXPECT_EQ(row.flags, node->m_MetaFlag);
        }
    }
};
}

// Round trip of every creatable class in its default state. A fresh object of the same class reads
// the bytes, must use all of them without running out of bounds, and must then write exactly the
// same bytes again.
TEST_F(ClassTransfer, EveryClassReadsBackWhatItWrote)
{
    const std::vector<const ClassRecord*> classes = ConcreteClasses();
    ASSERT_FALSE(classes.empty());
    for (const ClassRecord* record : classes)
    {
        SCOPED_TRACE(record->name);
        ObjectHolder source = Create(record->classID);
        ASSERT_NE(nullptr, source);
        std::vector<UInt8> bytes = WriteObjectBytes(*source);
        ObjectHolder copy = Create(record->classID);
        ReadResult result = ReadObjectBytes(*copy, bytes);
        EXPECT_FALSE(result.outOfBounds);
        // An end position equal to the byte count shows the read used every byte the write
        // produced, no more and no fewer.
        EXPECT_EQ(bytes.size(), result.endPosition);
        EXPECT_EQ(bytes, WriteObjectBytes(*copy));

        // Its description covers exactly the bytes written when nothing in it is variable-sized.
        // A class without a routine of its own (EditorExtension) has an empty description.
        TypeDescription tree;
        GenerateTypeDescription(*source, tree, 0);
        if (tree.m_Type.empty() && bytes.empty())
            continue;
        EXPECT_EQ("Base", tree.m_Name);
        EXPECT_EQ(record->name, tree.m_Type);
        EXPECT_EQ(0, tree.m_ByteOffset);
        // A size of -1 marks a description with a variable-sized part. The byte count is compared
        // only when the size is fixed and no child aligns, since the padding an Align call writes
        // need not be counted in m_ByteSize.
        if (tree.m_ByteSize != -1 && !(tree.m_MetaFlag & kAnyChildUsesAlignBytesFlag))
        {
            EXPECT_EQ((size_t)tree.m_ByteSize, bytes.size());
        }
    }
}

TEST_F(ClassTransfer, TransformWithValuesAndReferences)
{
    ObjectHolder holder = Create(Transform::GetClassIDStatic());
    Transform& source = static_cast<Transform&>(*holder);
    // The rotation (0, 0.6, 0, 0.8) has unit length: 0.36 + 0.64 = 1.
    source.SetLocalPosition(Vector3f(1, 2, 3));
    source.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    source.SetLocalScale(Vector3f(2, 2, -2));
    // 8 + 16 + 12 + 12 + 4 + 8 = 60 bytes, so no padding is expected between these fields.
    std::vector<UInt8> bytes = WriteObjectBytes(source);
    // m_GameObject, rotation, position, scale, an empty child list, m_Father.
    EXPECT_EQ(8u + 16 + 12 + 12 + 4 + 8, bytes.size());

    ObjectHolder copyHolder = Create(Transform::GetClassIDStatic());
    Transform& copy = static_cast<Transform&>(*copyHolder);
    ReadObjectBytes(copy, bytes);
    EXPECT_EQ(Vector3f(1, 2, 3), copy.GetLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, -2), copy.GetLocalScale());
    // Only y is compared, and against the source's stored value rather than 0.6f, so whatever
    // setting the rotation did to it is on both sides.
    EXPECT_EQ(source.GetLocalRotation().y, copy.GetLocalRotation().y);
    EXPECT_EQ(source.GetScaleKind(), copy.GetScaleKind());
    EXPECT_EQ(bytes, WriteObjectBytes(copy));
}

// Round trip of a name, a layer and one component entry whose reference holds instance ID -40,
// which no live object has.
TEST_F(ClassTransfer, GameObjectWithNameLayerAndComponents)
{
    ObjectHolder holder = Create(GameObject::GetClassIDStatic());
    GameObject& source = static_cast<GameObject&>(*holder);
    source.SetName("Player");
    source.SetLayer(5);
    // A component entry pairs a class ID with a reference. The ID is set on the entry once it is
    // in the container, and it must come back unchanged.
    source.GetComponentContainer().push_back({Transform::GetClassIDStatic(), CachedRef<Quarn::Component>()});
    source.GetComponentContainer().back().second.SetInstanceID(-40);
    std::vector<UInt8> bytes = WriteObjectBytes(source);

    ObjectHolder copyHolder = Create(GameObject::GetClassIDStatic());
    GameObject& copy = static_cast<GameObject&>(*copyHolder);
    ReadObjectBytes(copy, bytes);
    EXPECT_STREQ("Player", copy.GetName());
    EXPECT_EQ(5u, copy.GetLayer());
    ASSERT_EQ(1, copy.GetComponentCount());
    EXPECT_EQ(Transform::GetClassIDStatic(), copy.GetComponentClassIDAtIndex(0));
    EXPECT_EQ(-40, copy.GetComponentContainer()[0].second.GetInstanceID());
    EXPECT_EQ(bytes, WriteObjectBytes(copy));
    // Leave the copy without components: they name objects that do not exist.
    copy.GetComponentContainer().clear();
    // The source holds the same entry and is cleared for the same reason before its holder deletes
    // it.
    source.GetComponentContainer().clear();
}

// The root size is -1 because m_Children is a variable-sized vector, while the fixed members keep
// their byte sizes and their offsets into the object.
TEST_F(ClassTransfer, TransformTypeDescription)
{
    ObjectHolder holder = Create(Transform::GetClassIDStatic());
    TypeDescription tree;
    GenerateTypeDescription(*holder, tree, 0);
    EXPECT_EQ("Transform", tree.m_Type);
    EXPECT_EQ(-1, tree.m_ByteSize);
    // m_Father carries 0x10081 where the other references carry 0x10061. The remap test below
    // expects these same values to reach its functor.
    ExpectRows(tree, {
        {"m_GameObject", "PPtr<GameObject>", 8, 0x10061},
        {"m_GameObject.m_FileID", "SInt32", 4, 0x10061},
        {"m_LocalRotation", "Quaternionf", 16, 0x2800},
        // Members inherit the vector mark of their node.
        {"m_LocalRotation.w", "float", 4, 0x2800},
        {"m_LocalPosition", "Vector3f", 12, 0x2800},
        {"m_LocalPosition.x", "float", 4, 0x2800},
        {"m_LocalScale", "Vector3f", 12, 0x2800},
        {"m_Children", "vector", -1, 0x10061},
        {"m_Children.Array", "Array", -1, 0x10061},
        {"m_Children.Array.size", "SInt32", 4, 0x10061},
        {"m_Children.Array.data", "PPtr<Transform>", 8, 0x10061},
        {"m_Father", "PPtr<Transform>", 8, 0x10081},
    });
    // The position's x lies inside the object, where the curve binder will write it.
    const TypeDescription* x = FindChildByPath(tree, "m_LocalPosition.x");
    Transform& transform = static_cast<Transform&>(*holder);
    ASSERT_GE(x->m_ByteOffset, 0);
    // The offset counts from the start of the object itself, so adding it to the object's address
    // must land on the member the getter returns.
    EXPECT_EQ(reinterpret_cast<const UInt8*>(&transform.GetLocalPosition().x),
              reinterpret_cast<const UInt8*>(holder.get()) + x->m_ByteOffset);
    // Array elements live in the vector's own storage, outside the object, so they have no fixed
    // offset.
    EXPECT_EQ(-1, FindChildByPath(tree, "m_Children.Array.data")->m_ByteOffset);
    EXPECT_TRUE(FindChildByPath(tree, "m_Children.Array")->m_IsArray);
}

TEST_F(ClassTransfer, GameObjectTypeDescription)
{
    ObjectHolder holder = Create(GameObject::GetClassIDStatic());
    TypeDescription tree;
    GenerateTypeDescription(*holder, tree, 0);
    EXPECT_EQ("GameObject", tree.m_Type);
    EXPECT_EQ(3, tree.m_Version);
    EXPECT_EQ(-1, tree.m_ByteSize);
    ExpectRows(tree, {
        {"m_Component", "vector", -1, 0x10061},
        {"m_Component.Array.data", "pair", 12, 0x10061},
        {"m_Component.Array.data.first", "int", 4, 0x10061},
        {"m_Component.Array.data.second", "PPtr<Component>", 8, 0x10061},
        {"m_Layer", "unsigned int", 4, 0},
        {"m_Name", "string", -1, 0x8000},
        {"m_Name.Array", "Array", -1, 0x4000},
        {"m_Tag", "UInt16", 2, 0},
        {"m_IsActive", "UInt8", 1, 1},
    });
    for (const TypeDescription& child : tree.m_Children)
        EXPECT_EQ(1, child.m_Version) << child.m_Name;
    EXPECT_GE(FindChildByPath(tree, "m_Layer")->m_ByteOffset, 0);
    EXPECT_GE(FindChildByPath(tree, "m_Name")->m_ByteOffset, 0);
    // The characters live in heap storage the object owns.
    EXPECT_EQ(-1, FindChildByPath(tree, "m_Name.Array.data")->m_ByteOffset);
    // A reference inside a component entry also lies in the vector's storage and has no offset.
    EXPECT_EQ(-1, FindChildByPath(tree, "m_Component.Array.data.second")->m_ByteOffset);
}

namespace
{
// Records every call in order and returns oldID - 1000, except that 0 stays 0. For example, -20
// becomes -1020, and a null reference stays null.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID oldID, TransferMetaFlags flags) override
    {
        seen.push_back({oldID, flags});
        return oldID == 0 ? 0 : oldID - 1000;
    }
    std::vector<std::pair<InstanceID, TransferMetaFlags>> seen;
};
}

// Each Transform reference must reach the functor in transfer order with its own meta flags. The
// write-back pass must store the new IDs, and a later pass must see them.
TEST_F(ClassTransfer, TransformReferencesReachTheRemapperWithTheirFlags)
{
    ObjectHolder holder = Create(Transform::GetClassIDStatic());
    // Fill the references through a read, as a file would.
    std::vector<UInt8> bytes = WriteObjectBytes(*holder);
    const SInt32 gameObject = -20, child = -22, father = -24;
    // The first 4 bytes hold m_GameObject's ID. Without the file option, the instance ID itself is
    // stored there.
    std::memcpy(bytes.data(), &gameObject, 4);
    const SInt32 one = 1;
    // m_GameObject(8) rotation(16) position(12) scale(12), then the child count and one child.
    std::vector<UInt8> patched(bytes.begin(), bytes.begin() + 48);
    patched.insert(patched.end(), reinterpret_cast<const UInt8*>(&one), reinterpret_cast<const UInt8*>(&one) + 4);
    patched.insert(patched.end(), reinterpret_cast<const UInt8*>(&child), reinterpret_cast<const UInt8*>(&child) + 4);
    // Each reference is 8 bytes: the 4-byte ID, then a zero path ID. The patched stream is 48 + 4
    // + 8 + 8 = 68 bytes.
    patched.insert(patched.end(), 4, 0);
    patched.insert(patched.end(), reinterpret_cast<const UInt8*>(&father), reinterpret_cast<const UInt8*>(&father) + 4);
    patched.insert(patched.end(), 4, 0);
    ObjectHolder copy = Create(Transform::GetClassIDStatic());
    ASSERT_FALSE(ReadObjectBytes(*copy, patched).outOfBounds);

    RecordingFunctor functor;
    // With true, each returned ID is written back: -20, -22 and -24 become -1020, -1022 and -1024.
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    copy->VirtualRedirectTransfer(remap);
    const std::vector<std::pair<InstanceID, TransferMetaFlags>> expected = {
        {gameObject, 0x10061}, {child, 0x10061}, {father, 0x10081}};
    EXPECT_EQ(expected, functor.seen);

    // Written back: the references now hold the new IDs.
    functor.seen.clear();
    // This pass does not write back, so the functor only shows the IDs that the first pass stored.
    ReferenceRemapTransfer again(0, false);
    again.SetGenerateIDFunctor(&functor);
    copy->VirtualRedirectTransfer(again);
    ASSERT_EQ(3u, functor.seen.size());
    EXPECT_EQ(gameObject - 1000, functor.seen[0].first);
    EXPECT_EQ(child - 1000, functor.seen[1].first);
    EXPECT_EQ(father - 1000, functor.seen[2].first);

    // The IDs name no live objects: clear them before the copy is destroyed.
    ReferenceRemapTransfer clear(0, true);
    class Zero : public GenerateIDFunctor
    {
    public:
        InstanceID GenerateInstanceID(InstanceID, TransferMetaFlags) override { return 0; }
    } zero;
    // Zero returns 0 for every reference and this pass writes it back, so the copy is deleted
    // holding only null references.
    clear.SetGenerateIDFunctor(&zero);
    copy->VirtualRedirectTransfer(clear);
}

// Reads through a byte-swapping reader over a window that starts at offset 8 and is 40 bytes long.
// The reader must end where it started and the object must keep its values.
TEST_F(ClassTransfer, OtherByteOrderReadsNothing)
{
    ObjectHolder holder = Create(Transform::GetClassIDStatic());
    Transform& transform = static_cast<Transform&>(*holder);
    // A non-default position is set first, so any field read from the filler bytes would show up
    // as a changed value.
    transform.SetLocalPosition(Vector3f(4, 5, 6));
    std::vector<UInt8> bytes(64, 0xEE);
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    SwappedBinaryReadTransfer transfer;
    transfer.SetFlags(kReadWriteFromSerializedFile | kSwapEndianess);
    transfer.GetCachedReader().InitRead(cache, 8, 40);
    holder->VirtualRedirectTransfer(transfer);
    // The file reader sees the byte-count mismatch and reports it; the object is untouched.
    EXPECT_EQ(8u, transfer.GetCachedReader().End());
    EXPECT_EQ(Vector3f(4, 5, 6), transform.GetLocalPosition());
}
