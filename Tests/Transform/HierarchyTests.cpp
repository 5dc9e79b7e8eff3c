#include <cmath>
#include <string>

#include "Tests/Transform/TransformTestSupport.h"

namespace
{
std::string NameOf(Transform* t)
{
    return t ? t->GetName() : std::string("<null>");
}
}

// --- Find

class TransformFind : public TransformTest
{
protected:
    void SetUp() override
    {
        TransformTest::SetUp();
        // Root
        //   A (first)      -> C
        //   A (second)     -> B
        //   ..odd
        root = Make("Root");
        firstA = Make("A", root);
        c = Make("C", firstA);
        secondA = Make("A", root);
        b = Make("B", secondA);
        odd = Make("..odd", root);
    }
    Transform* root = nullptr;
    Transform* firstA = nullptr;
    Transform* secondA = nullptr;
    Transform* b = nullptr;
    Transform* c = nullptr;
    Transform* odd = nullptr;
};

TEST_F(TransformFind, RelativePaths)
{
    struct Case
    {
        Transform* from;
        const char* path;
        Transform* expected;
    };
    const Case cases[] = {
        {root, "A", firstA},
        {root, "A/C", c},
        // Only the first child of a name is followed, even when a later one has the rest.
        {root, "A/B", nullptr},
        {root, "Missing", nullptr},
        {root, "..", nullptr},
        {root, "../A", nullptr},
        {c, "..", firstA},
        {c, "../..", root},
        {c, "../../A/C", c},
        {b, "../../..odd", odd}, // a name merely starting with ".." is a name
        {root, "..odd", odd},
        {root, "A/", nullptr},
    };
    for (const Case& k : cases)
        EXPECT_EQ(NameOf(k.expected), NameOf(k.from->Find(k.path))) << NameOf(k.from) << " / " << k.path;
}

TEST_F(TransformFind, NestingDepthIsBounded)
{
    // Every segment is one nested call; 2000 of them are allowed.
    std::string allowed, refused;
    for (int i = 0; i < 999; ++i)
        allowed += "A/../";
    allowed += "A";
    refused = "A/../" + allowed;
    EXPECT_EQ(firstA, root->Find(allowed.c_str()));
    EXPECT_EQ(nullptr, root->Find(refused.c_str()));
    // The counter unwinds: a plain lookup afterwards still works.
    EXPECT_EQ(c, root->Find("A/C"));
}

TEST_F(TransformTest, FindGameObjectByPathMatchesWholeNamesOnly)
{
    // "Ball" comes first in the active list and has a path "ast/x" below it, so a match on a mere
    // prefix of "Ballast/x" would find the wrong object.
    Transform* ball = Make("Ball");
    Transform* ast = Make("ast", ball);
    Transform* wrongX = Make("x", ast);
    Transform* ballX = Make("x", ball);
    Transform* ballast = Make("Ballast");
    Transform* x = Make("x", ballast);

    EXPECT_EQ(x, FindGameObjectByPath("Ballast/x"));
    EXPECT_EQ(x, FindGameObjectByPath("/Ballast/x"));
    EXPECT_EQ(ball, FindGameObjectByPath("Ball"));
    EXPECT_EQ(ballX, FindGameObjectByPath("/Ball/x"));
    EXPECT_EQ(wrongX, FindGameObjectByPath("Ball/ast/x"));
    // Neither a prefix of a name nor a name run into the next segment matches.
    EXPECT_EQ(nullptr, FindGameObjectByPath("Ballx"));
    EXPECT_EQ(nullptr, FindGameObjectByPath("Bal"));

    EXPECT_EQ(nullptr, FindGameObjectByPath(""));
    EXPECT_EQ(nullptr, FindGameObjectByPath("/"));
}

TEST_F(TransformTest, FindGameObjectByPathRootsAndActivity)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    Transform* grand = Make("Grand", child);
    Transform* sleeping = Make("Sleeping", child, false, false);

    // Relative paths may start at any active object; absolute ones only at roots.
    EXPECT_EQ(grand, FindGameObjectByPath("Child/Grand"));
    EXPECT_EQ(nullptr, FindGameObjectByPath("/Child/Grand"));
    EXPECT_EQ(grand, FindGameObjectByPath("/Root/Child/Grand"));
    EXPECT_EQ(child, FindGameObjectByPath("Child"));
    // Inactive objects are found by neither route.
    EXPECT_EQ(nullptr, FindGameObjectByPath("Root/Child/Sleeping"));
    EXPECT_EQ(nullptr, FindGameObjectByPath("Sleeping"));
    // Find from a transform hands a leading '/' to the root search.
    EXPECT_EQ(grand, grand->Find("/Root/Child/Grand"));
    (void)sleeping;
}

// --- Consistency after loading

TEST_F(TransformTest, ConsistencyCheckRepairsValuesAndChildLists)
{
    Transform* father = Make("Father");
    Transform* stray = Make("Stray");
    Transform* other = Make("Other");
    Transform* child = Make("Child", father);
    Transform* listedTwice = Make("Twice", father);
    father->GetChildrenInternal().push_back(CachedRef<Transform>(listedTwice));

    // A child that names Father as its father but is missing from Father's list comes back at the end.
    stray->SetParentInternal(father);
    // A listed child whose father is another transform is dropped.
    father->GetChildrenInternal().insert(father->GetChildrenInternal().begin(), CachedRef<Transform>(other));
    // A listed child that cannot be loaded is dropped.
    CachedRef<Transform> missing;
    missing.SetInstanceID(-999998);
    father->GetChildrenInternal().push_back(missing);

    child->SetLocalPosition(Vector3f(NAN, 1, INFINITY));
    child->SetLocalTRS(Vector3f(NAN, 1, INFINITY), Quaternionf(0, 0, 0, NAN), Vector3f(2, -INFINITY, 2));

    stray->CheckConsistency();
    father->CheckConsistency();
    child->CheckConsistency();

    ASSERT_EQ(4, father->GetChildrenCount());
    EXPECT_EQ(child, &father->GetChild(0));
    EXPECT_EQ(listedTwice, &father->GetChild(1));
    EXPECT_EQ(listedTwice, &father->GetChild(2));
    EXPECT_EQ(stray, &father->GetChild(3));
    EXPECT_TRUE(LoggedContains("CheckConsistency: Transform child has another parent"));
    EXPECT_TRUE(LoggedContains("CheckConsistency: Transform child can't be loaded"));

    EXPECT_EQ(Vector3f(0, 1, 0), child->GetLocalPosition());
    EXPECT_EQ(Quaternionf::identity(), child->GetLocalRotation());
    EXPECT_EQ(Vector3f(2, 0, 2), child->GetLocalScale());
    EXPECT_EQ(kNonUniformScaleTransform | kOddNegativeScaleTransform, child->GetScaleKind());
}

TEST_F(TransformTest, ConsistencyCheckBreaksFatherLoops)
{
    // A -> B -> C -> A, as a corrupt file could link them; D hangs below the loop.
    Transform* a = Make("A");
    Transform* b = Make("B");
    Transform* c = Make("C");
    Transform* d = Make("D");
    a->SetParentInternal(b);
    b->SetParentInternal(c);
    c->SetParentInternal(a);
    d->SetParentInternal(a);
    b->GetChildrenInternal().push_back(CachedRef<Transform>(a));
    c->GetChildrenInternal().push_back(CachedRef<Transform>(b));
    a->GetChildrenInternal().push_back(CachedRef<Transform>(c));
    a->GetChildrenInternal().push_back(CachedRef<Transform>(d));

    // The first check of a transform below the loop already breaks it.
    d->CheckConsistency();
    a->CheckConsistency();
    b->CheckConsistency();
    c->CheckConsistency();
    EXPECT_TRUE(LoggedContains("loops"));

    // Exactly one link was cut, and every chain now ends at a root.
    int roots = 0;
    for (Transform* t : {a, b, c})
        roots += t->GetParent() == nullptr ? 1 : 0;
    EXPECT_EQ(1, roots);
    for (Transform* t : {a, b, c, d})
    {
        EXPECT_LT(t->GetDepth(), 4);
        (void)t->GetPosition();
        (void)t->GetLocalToWorldMatrix();
        // Father and child lists agree again.
        if (Transform* father = t->GetParent())
        {
            EXPECT_NE(father->end(), father->FindChild(t));
        }
    }

    // A transform that is its own father.
    Transform* self = Make("Self");
    self->SetParentInternal(self);
    self->GetChildrenInternal().push_back(CachedRef<Transform>(self));
    self->CheckConsistency();
    EXPECT_EQ(nullptr, self->GetParent());
    EXPECT_EQ(0, self->GetChildrenCount());
}

TEST_F(TransformTest, AwakeAfterLoadNotifiesOnlyWhenNotLoadedFromFile)
{
    Transform* t = Make("T", nullptr, true);
    t->GetLocalToWorldMatrix();
    Received().clear();
    t->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_TRUE(Received().empty());
    EXPECT_FALSE(t->HasValidCachedMatrix());

    t->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    const std::vector<std::pair<std::string, int>> expected = {{"T", 11}};
    EXPECT_EQ(expected, Received());
}

TEST_F(TransformTest, SendMessageToHierarchyVisitsFatherBeforeChildren)
{
    Transform* root = Make("Root", nullptr, true);
    Transform* a = Make("A", root, true);
    Make("A1", a, true);
    Make("B", root, true);
    Received().clear();
    root->SendMessageToHierarchy(kOnTransformChanged, MessagePayload::FromInt(7));
    const std::vector<std::pair<std::string, int>> expected = {{"Root", 7}, {"A", 7}, {"A1", 7}, {"B", 7}};
    EXPECT_EQ(expected, Received());
}
