/*
 * Checks the type-description tree that GenerateTypeDescription builds from an object's Transfer
 * method. Each transferred field becomes a child node with a type name, byte size, offset into the
 * object, meta flags and a preorder index, and nested structs, strings, vectors and references
 * expand into subtrees of their own. Vec3 is a fixed 12-byte leaf struct that both test objects
 * reuse. Described mixes fixed, variable-size, aligned, flagged and referencing fields under
 * version 3, while FixedOnly has only fixed fields, so its root gets a summed size. Child looks
 * nodes up by dotted path through FindChildByPath, and the last test checks that copies,
 * assignments and moves keep every m_Father pointer inside the new tree.
 */
#include "SerializeTestSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"

#include <gtest/gtest.h>

namespace
{
struct Vec3
{
    float x = 0, y = 0, z = 0;
    // Type name that nodes of this struct carry; the tests expect it on m_Position and on each
    // m_Points element.
    static const char* GetTypeString() { return "Vector3f"; }
    [[maybe_unused]] static constexpr bool kSerializeMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
    }
};

// Stands for an object: a root with fixed fields, a string, an array, a reference and a versioned struct.
struct Described
{
    static const char* GetClassStringStatic() { return "Described"; }

    Vec3 m_Position;
    bool m_Enabled = false;
    int m_Layer = 0;
    std::string m_Name;
    std::vector<Vec3> m_Points;
    PPtr<Object> m_Target;
    float m_Hidden = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Gives the root node m_Version 3; FixedOnly never calls it and gets version 1.
        transfer.SetVersion(3);
        TRANSFER(m_Position);
        TRANSFER(m_Enabled);
        // Padding request after the one-byte bool: the tests expect kAlignBytesFlag on m_Enabled
        // and kAnyChildUsesAlignBytesFlag on the root.
        transfer.Align();
        TRANSFER(m_Layer);
        TRANSFER(m_Name);
        TRANSFER(m_Points);
        // The tests expect the flag value given here on every node below m_Target as well, down to
        // m_PathID.
        TRANSFER_WITH_FLAGS(m_Target, 0x10081);
        // Last node in preorder; with kIgnoreDebugPropertiesForIndex this flagged field loses its
        // index.
        TRANSFER_WITH_FLAGS(m_Hidden, kIgnoreInMetaFiles);
    }
    // Hands the whole object to TransferRoot with its type name, which the tests read back as the
    // root's m_Type.
    void VirtualRedirectTransfer(TypeDescriptionTransfer& transfer) { transfer.TransferRoot(*this, "Described"); }
};

struct FixedOnly
{
    int a = 0;
    float b = 0;
    // Three floats, so this member adds 12 bytes to the root's 20, after 4 for a and 4 for b.
    Vec3 c;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        TRANSFER(c);
    }
    void VirtualRedirectTransfer(TypeDescriptionTransfer& transfer) { transfer.TransferRoot(*this, "FixedOnly"); }
};

const TypeDescription& Child(const TypeDescription& node, const char* path)
{
    // On a miss, the EXPECT records the failing path and a shared empty node is returned, so a
    // member read chained onto the result stays valid instead of dereferencing null.
    const TypeDescription* found = FindChildByPath(node, path);
    EXPECT_NE(nullptr, found) << path;
    static TypeDescription none;
    return found ? *found : none;
}
}

TEST(TypeDescription, RootOfFixedSizeClassSumsItsFields)
{
    FixedOnly object;
    TypeDescription tree;
    GenerateTypeDescription(object, tree, 0, sizeof(object));
    EXPECT_EQ("Base", tree.m_Name);
    EXPECT_EQ("FixedOnly", tree.m_Type);
    EXPECT_EQ(0, tree.m_Index);
    EXPECT_EQ(0, tree.m_ByteOffset);
    // 4 for a, 4 for b and 12 for c's three floats: every child is fixed-size, so the root's size
    // is their sum.
    EXPECT_EQ(20, tree.m_ByteSize);
    EXPECT_EQ(1, tree.m_Version);
    // Offsets count from the object's start, so a nested field adds the struct's offset to its own
    // offset inside Vec3.
    EXPECT_EQ((SInt32)offsetof(FixedOnly, c), Child(tree, "c").m_ByteOffset);
    EXPECT_EQ((SInt32)(offsetof(FixedOnly, c) + offsetof(Vec3, z)), Child(tree, "c.z").m_ByteOffset);
    // m_DirectPtr points at the field inside the very object that was passed in.
    EXPECT_EQ(&object.c.z, Child(tree, "c.z").m_DirectPtr);
    EXPECT_EQ((TransferMetaFlags)kTransferAsArrayEntryNameInMetaFiles, Child(tree, "c").m_MetaFlag);
}

TEST(TypeDescription, NodesOfEveryKind)
{
    Described object;
    TypeDescription tree;
    GenerateTypeDescription(object, tree, 0, sizeof(object));
    EXPECT_EQ(3, tree.m_Version);
    // -1 marks a variable size: the string and vector fields leave the whole root unsized.
    EXPECT_EQ(-1, tree.m_ByteSize);
    EXPECT_TRUE(tree.m_MetaFlag & kAnyChildUsesAlignBytesFlag);

    // One expected node per row: dotted path, type name, byte size (-1 when variable) and whether
    // it is an array node.
    struct Row { const char* path; const char* type; SInt32 size; SInt32 isArray; };
    const Row rows[] = {
        {"m_Position", "Vector3f", 12, 0},
        {"m_Position.y", "float", 4, 0},
        {"m_Enabled", "bool", 1, 0},
        {"m_Layer", "int", 4, 0},
        {"m_Name", "string", -1, 0},
        {"m_Name.Array", "Array", -1, 1},
        {"m_Name.Array.size", "SInt32", 4, 0},
        {"m_Name.Array.data", "char", 1, 0},
        {"m_Points", "vector", -1, 0},
        {"m_Points.Array", "Array", -1, 1},
        {"m_Points.Array.data", "Vector3f", 12, 0},
        {"m_Target", "PPtr<Object>", 8, 0},
        {"m_Target.m_FileID", "SInt32", 4, 0},
        {"m_Target.m_PathID", "SInt32", 4, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeDescription& node = Child(tree, row.path);
        EXPECT_EQ(row.type, node.m_Type);
        EXPECT_EQ(row.size, node.m_ByteSize);
        EXPECT_EQ(row.isArray, node.m_IsArray);
    }
    // Align after a bool marks the bool; a string aligns inside its own node.
    EXPECT_TRUE(Child(tree, "m_Enabled").m_MetaFlag & kAlignBytesFlag);
    EXPECT_TRUE(Child(tree, "m_Name.Array").m_MetaFlag & kAlignBytesFlag);
    EXPECT_TRUE(Child(tree, "m_Name").m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    EXPECT_FALSE(Child(tree, "m_Points").m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    // Flags inherit downward.
    EXPECT_EQ(0x10081u, Child(tree, "m_Target.m_PathID").m_MetaFlag);
    // Offsets: fields inside the object get theirs, heap storage and temporaries -1.
    EXPECT_EQ((SInt32)offsetof(Described, m_Layer), Child(tree, "m_Layer").m_ByteOffset);
    EXPECT_EQ((SInt32)offsetof(Described, m_Target), Child(tree, "m_Target").m_ByteOffset);
    EXPECT_EQ(-1, Child(tree, "m_Points.Array.data").m_ByteOffset);
    EXPECT_EQ(-1, Child(tree, "m_Target.m_FileID").m_ByteOffset);
    // Preorder numbering from the root.
    EXPECT_EQ(1, Child(tree, "m_Position").m_Index);
    EXPECT_EQ(2, Child(tree, "m_Position.x").m_Index);
    // Root 0, m_Position 1, its x, y and z 2 to 4, so m_Enabled is 5.
    EXPECT_EQ(5, Child(tree, "m_Enabled").m_Index);
    // m_Target, m_FileID and m_PathID take three indices in a row before m_Hidden.
    EXPECT_EQ(Child(tree, "m_Target").m_Index + 3, Child(tree, "m_Hidden").m_Index);
}

TEST(TypeDescription, IgnoredFieldsLoseTheirIndexOnlyWhenAsked)
{
    Described object;
    TypeDescription tree;
    GenerateTypeDescription(object, tree, kIgnoreDebugPropertiesForIndex, sizeof(object));
    // Only the node flagged kIgnoreInMetaFiles loses its index; earlier nodes keep the numbers
    // they get without the option, as m_Position.z at 4 shows.
    EXPECT_EQ(-1, Child(tree, "m_Hidden").m_Index);
    EXPECT_EQ(4, Child(tree, "m_Position.z").m_Index);
}

TEST(TypeDescription, FindChildByPathMisses)
{
    Described object;
    TypeDescription tree;
    GenerateTypeDescription(object, tree, 0, sizeof(object));
    // A path must match member names exactly and in full: an unknown name, an empty segment,
    // another letter case, a prefix, a leading dot and the empty path all miss.
    for (const char* path : {"m_Nothing", "m_Position.", "m_Position.w", "m_position", "m_Positio", ".m_Position", ""})
        EXPECT_EQ(nullptr, FindChildByPath(tree, path)) << path;
}

TEST(TypeDescription, CopiesKeepTheirTreeConsistent)
{
    Described object;
    TypeDescription tree;
    GenerateTypeDescription(object, tree, 0, sizeof(object));

    // The copy's nodes must point at parents inside the copy, not back into tree.
    TypeDescription copy(tree);
    const TypeDescription& x = Child(copy, "m_Position.x");
    EXPECT_EQ(&Child(copy, "m_Position"), x.m_Father);
    EXPECT_EQ(&copy, Child(copy, "m_Position").m_Father);
    EXPECT_EQ(Child(tree, "m_Position.x").m_ByteOffset, x.m_ByteOffset);

    TypeDescription assigned;
    assigned.m_ByteOffset = 12;
    assigned = tree;
    // Assignment takes the source's type and children but keeps the target's own m_ByteOffset of
    // 12 rather than taking tree's.
    EXPECT_EQ(12, assigned.m_ByteOffset);
    EXPECT_EQ("Described", assigned.m_Type);
    EXPECT_EQ(&assigned, Child(assigned, "m_Name").m_Father);

    // Assigning a subtree of itself to a node is safe.
    TypeDescription self(tree);
    // The source node is one of self's own descendants; the expectations check that self ends up
    // as the vector node and that its Array child points back to self.
    self = Child(self, "m_Points");
    EXPECT_EQ("vector", self.m_Type);
    EXPECT_EQ(&self, Child(self, "Array").m_Father);

    TypeDescription movedSelf(tree);
    // Moves out of a descendant of movedSelf; the check on Array.size's father covers re-parenting
    // two levels down.
    movedSelf = std::move(*FindChildByPath(movedSelf, "m_Name"));
    EXPECT_EQ("string", movedSelf.m_Type);
    EXPECT_EQ(&movedSelf, Child(movedSelf, "Array").m_Father);
    EXPECT_EQ(&Child(movedSelf, "Array"), Child(movedSelf, "Array.size").m_Father);

    TypeDescription moved(std::move(copy));
    // Moving the whole tree re-points its top-level children at the new root.
    EXPECT_EQ(&moved, Child(moved, "m_Name").m_Father);

    // Regenerating in place starts from an empty tree.
    GenerateTypeDescription(object, tree, 0, sizeof(object));
    // Described has seven top-level fields; 14 would mean the children of the first generation
    // were kept.
    EXPECT_EQ(7u, tree.m_Children.size());
}
