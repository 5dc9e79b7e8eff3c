/*
 * Checks how a Transform describes and stores itself. The generated type tree must give the
 * rotation, position, scale, children and father fields their types and meta flags, and must place
 * them after the component's own fields. Writing a transform and reading the bytes into a fresh
 * one must reproduce its local values, its recomputed scale kind and both links. A stream whose
 * links point at a game object instead of a transform must, after CheckConsistency, leave the copy
 * detached and without children.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Tests/Support/ObjectBytes.h"
#include "Tests/Transform/TransformTestSupport.h"

using TestSupport::ReadObjectBytes;
using TestSupport::WriteObjectBytes;

TEST_F(TransformTest, TypeDescriptionNamesFieldsWithTheirFlags)
{
    Transform* t = Make("T");
    TypeDescription root;
    GenerateTypeDescription(*t, root, 0);
    EXPECT_EQ("Transform", root.m_Type);

    struct Field
    {
        const char* path;
        const char* type;
        TransferMetaFlags flags;
    };
    // Flags are checked by masking, so extra bits on a node don't fail a case; an entry of 0
    // checks only the node's type.
    const Field fields[] = {
        {"m_LocalRotation", "Quaternionf", 0x800},
        {"m_LocalPosition", "Vector3f", 0x800},
        {"m_LocalScale", "Vector3f", 0x800},
        {"m_Children", "vector", 0x10061},
        {"m_Father", "PPtr<Transform>", 0x10081},
        {"m_Father.m_FileID", "SInt32", 0},
        {"m_Father.m_PathID", "SInt32", 0},
        {"m_LocalRotation.w", "float", 0},
    };
    for (const Field& f : fields)
    {
        const TypeDescription* node = FindChildByPath(root, f.path);
        ASSERT_NE(nullptr, node) << f.path;
        EXPECT_EQ(f.type, node->m_Type) << f.path;
        EXPECT_EQ(f.flags, node->m_MetaFlag & f.flags) << f.path;
    }

    // The transform's own fields follow the component's, in this order.
    std::vector<std::string> names;
    for (const TypeDescription& child : root.m_Children)
        names.push_back(child.m_Name);
    const std::vector<std::string> tail = {"m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father"};
    ASSERT_GE(names.size(), tail.size());
    // Only the last tail.size() names are compared, so fields added earlier by the component base
    // don't matter; with 7 children, entries 2 through 6 are compared.
    EXPECT_EQ(tail, std::vector<std::string>(names.end() - (long)tail.size(), names.end()));
}

TEST_F(TransformTest, WriteAndReadKeepValuesLinksAndScaleKind)
{
    Transform* father = Make("Father");
    Transform* t = Make("T", father);
    Transform* child = Make("Child", t);
    t->SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)), Vector3f(2, 2, 2));

    std::vector<UInt8> bytes = WriteObjectBytes(*t);
    Transform* copy = Make("Copy");
    ASSERT_FALSE(ReadObjectBytes(*copy, bytes).outOfBounds);

    EXPECT_EQ(t->GetLocalPosition(), copy->GetLocalPosition());
    EXPECT_EQ(t->GetLocalRotation(), copy->GetLocalRotation());
    EXPECT_EQ(t->GetLocalScale(), copy->GetLocalScale());
    // The scale kind is not among the written fields, so this shows it is rebuilt from the read
    // scale: (2,2,2) gives uniform.
    EXPECT_EQ(kUniformScaleTransform, copy->GetScaleKind());
    EXPECT_EQ(father, copy->GetParent());
    ASSERT_EQ(1, copy->GetChildrenCount());
    EXPECT_EQ(child, &copy->GetChild(0));
}

TEST_F(TransformTest, LoadedLinksToObjectsOfAnotherClassAreDropped)
{
    Transform* father = Make("Father");
    Transform* t = Make("T", father);
    Transform* child = Make("Child", t);
    const InstanceID other = Make("Other")->GetGameObject().GetInstanceID();

    // Damage the stream: both links name a game object instead of a transform.
    std::vector<UInt8> bytes = WriteObjectBytes(*t);
    int replaced = 0;
    for (InstanceID id : {father->GetInstanceID(), child->GetInstanceID()})
    {
        // Steps through the stream 4 bytes at a time from offset 0, and i + 4 <= size keeps each
        // compare inside the buffer.
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        {
            if (std::memcmp(&bytes[i], &id, 4) == 0)
            {
                std::memcpy(&bytes[i], &other, 4);
                ++replaced;
            }
        }
    }
    // A count other than two means a link was missed or another field shared an id's bytes, so the
    // stream would not be damaged as the test intends.
    ASSERT_EQ(2, replaced);

    Transform* copy = Make("Copy");
    ASSERT_FALSE(ReadObjectBytes(*copy, bytes).outOfBounds);
    // CheckConsistency runs before the checks, as after a real load, and GetPosition afterwards
    // must not follow a link to the game object.
    copy->CheckConsistency();
    EXPECT_EQ(nullptr, copy->GetParent());
    EXPECT_EQ(0, copy->GetChildrenCount());
    (void)copy->GetPosition();
}
