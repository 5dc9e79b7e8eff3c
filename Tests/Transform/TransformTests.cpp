/*
 * Checks Transform math and its change messages. The cases cover the scale kinds reported for a
 * local scale and the mirror bit and determinant sign of a child under a negatively scaled father.
 * They compare cached world matrices in a 40-level chain against a product of local TRS matrices
 * built without any cache. Other cases cover inverse point and direction mappings, uniform and
 * non-uniform scale queries, re-parenting with and without keeping the world pose, and the
 * sequences that TransformChangeRecorder records. The helpers in the anonymous namespace return
 * gtest assertion results, so a failure prints the values that differ.
 */
#include <cmath>
#include <random>
#include <string>

#include "Runtime/Math/FloatConversion.h"
#include "Tests/Transform/TransformTestSupport.h"

namespace
{
::testing::AssertionResult Near(const Vector3f& a, const Vector3f& b, float eps = 1e-4f)
{
    if (CompareApproximately(a, b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float eps = 1e-4f)
{
    if (CompareApproximately(a, b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

Matrix4x4f ProductOfLocals(const std::vector<Transform*>& chain, size_t upTo)
{
    // Reference world matrix: starting from a default Matrix4x4f, each local TRS from chain[0]
    // down to chain[upTo] is multiplied on the right, so upTo 1 gives root local times child
    // local.
    Matrix4x4f m;
    for (size_t i = 0; i <= upTo; ++i)
    {
        Matrix4x4f local;
        local.SetTRS(chain[i]->GetLocalPosition(), chain[i]->GetLocalRotation(), chain[i]->GetLocalScale());
        m = m * local;
    }
    return m;
}

::testing::AssertionResult MatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
{
    for (int i = 0; i < 16; ++i)
    {
        // Relative for large elements and absolute below 1: an element of 250 allows 0.025, and an
        // element of 0.3 allows 1e-4.
        const float tolerance = 1e-4f * std::max(1.0f, std::fabs(expected.m_Data[i]));
        // Written as !(diff <= tolerance) so that a NaN in either matrix fails instead of passing.
        if (!(std::fabs(expected.m_Data[i] - actual.m_Data[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << expected.m_Data[i] << " vs " << actual.m_Data[i];
    }
    return ::testing::AssertionSuccess();
}
}

// --- Scale kinds and mirroring

struct ScaleKindCase
{
    Vector3f scale;
    // Expected bitmask from GetScaleKind, an OR of the kNoScale/Uniform/NonUniform/OddNegative
    // flags.
    int kind;
};

class TransformScaleKind : public TransformTest, public ::testing::WithParamInterface<ScaleKindCase> {};

TEST_P(TransformScaleKind, FromLocalScale)
{
    Transform* t = Make("T");
    t->SetLocalScale(GetParam().scale);
    EXPECT_EQ(GetParam().kind, t->GetScaleKind());
    // The local matrix reports the same bits.
    Matrix4x4f m;
    // GetLocalMatrix fills m and returns its type bits, and only the returned bits are checked.
    EXPECT_EQ(GetParam().kind, t->GetLocalMatrix(m));
}

// 1.00005 still counts as no scale, so values this close to 1 are treated as 1. Negative-uniform,
// zero and single-zero-axis scales all report non-uniform plus odd-negative rather than uniform,
// and a NaN axis reports non-uniform alone.
INSTANTIATE_TEST_SUITE_P(Cases, TransformScaleKind,
    ::testing::Values(
        ScaleKindCase{Vector3f(1, 1, 1), kNoScaleTransform},
        ScaleKindCase{Vector3f(1.00005f, 1, 1), kNoScaleTransform},
        ScaleKindCase{Vector3f(2, 2, 2), kUniformScaleTransform},
        ScaleKindCase{Vector3f(-1, -1, -1), kNonUniformScaleTransform | kOddNegativeScaleTransform},
        ScaleKindCase{Vector3f(0, 0, 0), kNonUniformScaleTransform | kOddNegativeScaleTransform},
        ScaleKindCase{Vector3f(1, 2, 1), kNonUniformScaleTransform},
        ScaleKindCase{Vector3f(1, 0, 1), kNonUniformScaleTransform | kOddNegativeScaleTransform},
        ScaleKindCase{Vector3f(1, -2, 3), kNonUniformScaleTransform | kOddNegativeScaleTransform},
        ScaleKindCase{Vector3f(NAN, 1, 1), kNonUniformScaleTransform}));

struct MirrorCase
{
    Vector3f fatherScale;
    Vector3f fatherEulerDegrees;
    // Expected odd-negative bit: true when an odd number of father axes are negative, as in
    // (-1,1,1) or (2,-3,1), and false for an even number, as in (-1,-1,1).
    bool mirrored;
};

class TransformMirroring : public TransformTest, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(TransformMirroring, ChildTypeHasMirrorBitOnlyForOddNegativeAxes)
{
    Transform* father = Make("Father");
    father->SetLocalScale(GetParam().fatherScale);
    father->SetLocalEulerAngles(GetParam().fatherEulerDegrees);
    Transform* child = Make("Child", father);
    Matrix4x4f m;
    // Returns the world matrix's type bits and writes the matrix into m.
    const int type = child->CalculateLocalToWorldMatrix(m);
    EXPECT_EQ(GetParam().mirrored, (type & kOddNegativeScaleTransform) != 0) << type;
    // The determinant's sign says the same.
    const float det = Dot(Cross(m.GetAxisX(), m.GetAxisY()), m.GetAxisZ());
    EXPECT_EQ(GetParam().mirrored, det < 0.0f);
    // Non-uniform scaling never also claims uniform scaling.
    if (type & kNonUniformScaleTransform)
    {
        EXPECT_EQ(0, type & kUniformScaleTransform);
    }
    // The renderers' uncached query simplifies the type the same way.
    Matrix4x4f unscaled;
    float uniform = 0.0f;
    // Only the returned type is compared; unscaled and uniform are outputs and are ignored here.
    EXPECT_EQ(type, child->GetLocalToWorldMatrixAndUniformScale(unscaled, uniform));
}

// Rotation doesn't affect mirroring: (2,-3,1) turned by 30/45/60 degrees still has one negative
// axis and is mirrored.
INSTANTIATE_TEST_SUITE_P(Cases, TransformMirroring,
    ::testing::Values(
        MirrorCase{Vector3f(-1, 1, 1), Vector3f(0, 0, 0), true},
        MirrorCase{Vector3f(-1, -1, 1), Vector3f(0, 0, 0), false},
        MirrorCase{Vector3f(-1, -1, -1), Vector3f(0, 0, 0), true},
        MirrorCase{Vector3f(2, -3, 1), Vector3f(30, 45, 60), true},
        MirrorCase{Vector3f(2, -3, -1), Vector3f(30, 45, 60), false},
        MirrorCase{Vector3f(2, 2, 2), Vector3f(10, 0, 0), false}));

// --- Cached world matrices

class TransformDeepHierarchy : public TransformTest, public ::testing::WithParamInterface<int> {};

TEST_P(TransformDeepHierarchy, CachedMatricesEqualProductOfLocalsAfterAnySingleChange)
{
    const int depth = 40; // deeper than the 31-entry update stack
    std::vector<Transform*> chain = MakeChain(depth);
    // A fixed seed builds the same chain on every run, so a failing level can be reproduced.
    std::mt19937 rng(1234);
    // Small angles, offsets and scales near 1 keep the values in a 40-level product moderate,
    // which lets a single relative tolerance cover every level.
    std::uniform_real_distribution<float> angle(-0.5f, 0.5f), offset(-1.0f, 1.0f), scale(0.95f, 1.05f);
    for (Transform* t : chain)
        t->SetLocalTRS(Vector3f(offset(rng), offset(rng), offset(rng)),
                       EulerToQuaternion(Vector3f(angle(rng), angle(rng), angle(rng))),
                       Vector3f(scale(rng), scale(rng), scale(rng)));

    // Warm every cache, then change one level: everything from there down must be recomputed.
    for (Transform* t : chain)
        t->GetLocalToWorldMatrix();
    const int level = GetParam();
    // level % 3 picks the setter, so the instantiated levels exercise all three: 0, 30 and 39
    // change position, 1 changes rotation, and 5, 8, 20 and 38 change scale.
    switch (level % 3)
    {
    case 0: chain[level]->SetLocalPosition(Vector3f(0.5f, -0.25f, 2.0f)); break;
    case 1: chain[level]->SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, -0.2f, 0.1f))); break;
    case 2: chain[level]->SetLocalScale(Vector3f(1.02f, 0.97f, 1.01f)); break;
    }
    // Ancestors of the changed level keep their cache, and the changed level and every descendant
    // lose it; with level 5, entries 0 to 4 are valid and 5 to 39 are not.
    for (int i = 0; i < depth; ++i)
        EXPECT_EQ(i < level, chain[i]->HasValidCachedMatrix()) << "level " << i;

    // Ask the leaf first (the deep path), then check every level.
    const Matrix4x4f leaf = chain.back()->GetLocalToWorldMatrix();
    // The leaf is queried before any invalidated ancestor has been asked again, so its matrix must
    // rebuild the whole invalid run above it.
    EXPECT_TRUE(MatrixNear(ProductOfLocals(chain, depth - 1), leaf));
    for (int i = 0; i < depth; ++i)
    {
        EXPECT_TRUE(MatrixNear(ProductOfLocals(chain, i), chain[i]->GetLocalToWorldMatrix())) << "level " << i;
        // The position query is compared with the matrix translation at a looser 1e-3 tolerance.
        EXPECT_TRUE(Near(chain[i]->GetLocalToWorldMatrix().GetPosition(), chain[i]->GetPosition(), 1e-3f)) << "level " << i;
    }
}

// Covers the root (0), the leaf (39) and levels from 30 on, which lie beyond the first 31 entries.
INSTANTIATE_TEST_SUITE_P(Levels, TransformDeepHierarchy, ::testing::Values(0, 1, 5, 8, 20, 30, 38, 39));

TEST_F(TransformTest, WorldToLocalAndPointTransformsInvertEachOther)
{
    Transform* a = Make("A");
    a->SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, 0.5f, -0.2f)), Vector3f(2, 0.5f, 1.5f));
    Transform* b = Make("B", a);
    b->SetLocalTRS(Vector3f(-2, 0, 1), EulerToQuaternion(Vector3f(-0.7f, 0.1f, 0.9f)), Vector3f(3, 3, 3));

    const Vector3f p(0.25f, -1.5f, 4.0f);
    const Vector3f world = b->TransformPoint(p);
    EXPECT_TRUE(Near(b->GetLocalToWorldMatrix().MultiplyPoint3(p), world));
    EXPECT_TRUE(Near(p, b->InverseTransformPoint(world)));
    EXPECT_TRUE(Near(p, b->GetWorldToLocalMatrix().MultiplyPoint3(world)));
    // World-to-local times local-to-world must give the identity within MatrixNear's tolerance.
    EXPECT_TRUE(MatrixNear(Matrix4x4f::identity, b->GetWorldToLocalMatrix() * b->GetLocalToWorldMatrix()));

    const Vector3f d = Normalize(Vector3f(1, 2, 3));
    EXPECT_TRUE(Near(d, b->InverseTransformDirection(b->TransformDirection(d))));

    // A zero scale axis maps back to 0 instead of infinity.
    b->SetLocalScale(Vector3f(1, 0, 1));
    const Vector3f back = b->InverseTransformPoint(b->TransformPoint(Vector3f(1, 5, 1)));
    EXPECT_TRUE(IsFinite(back));
    // Exactly zero: the y of 5 is lost through the zero axis and comes back as 0, not as a NaN or
    // a huge value.
    EXPECT_EQ(0.0f, back.y);
    EXPECT_TRUE(Near(Vector3f(1, 0, 1), back));
}

TEST_F(TransformTest, ScaleQueriesOfTheChain)
{
    Transform* a = Make("A");
    a->SetLocalScale(Vector3f(2, 2, 2));
    Transform* b = Make("B", a);
    b->SetLocalScale(Vector3f(3, 3, 3));
    b->SetLocalPosition(Vector3f(1, 0, 0));

    Matrix4x4f m;
    float uniform = 0.0f;
    // Both scales are uniform, so 2 times 3 gives uniform 6, and m equals the full world matrix.
    int type = b->GetLocalToWorldMatrixAndUniformScale(m, uniform);
    EXPECT_EQ(kUniformScaleTransform, type);
    EXPECT_EQ(6.0f, uniform);
    EXPECT_TRUE(MatrixNear(b->GetLocalToWorldMatrix(), m));
    EXPECT_TRUE(Near(Vector3f(6, 6, 6), b->GetLossyScale()));

    // Non-uniform: rotation and position only, the scale is handed out as a separate matrix.
    a->SetLocalScale(Vector3f(2, 1, 1));
    type = b->GetLocalToWorldMatrixAndUniformScale(m, uniform);
    EXPECT_NE(0, type & kNonUniformScaleTransform);
    // With a non-uniform father, uniform is reported as 1 and m carries no scale.
    EXPECT_EQ(1.0f, uniform);
    EXPECT_TRUE(MatrixNear(b->GetPositionAndRotationMatrixTR(), m));
    Matrix4x4f scaleMatrix;
    EXPECT_NE(0, b->GetWorldScaleMatrixIfNonUniform(scaleMatrix) & kNonUniformScaleTransform);
    // The world scale is the product per axis: (2,1,1) times (3,3,3) gives (6,3,3).
    EXPECT_TRUE(MatrixNear(Matrix4x4f().SetScale(Vector3f(6, 3, 3)), scaleMatrix));
    // TR times the scale matrix rebuilds the world matrix, with the scale applied first.
    EXPECT_TRUE(MatrixNear(b->GetLocalToWorldMatrix(), b->GetPositionAndRotationMatrixTR() * scaleMatrix));

    a->SetLocalScale(Vector3f(1, 1, 1));
    b->SetLocalScale(Vector3f(1, 1, 1));
    // With every scale at 1 the matrix handed back is the identity; the return value isn't checked
    // here.
    b->GetWorldScaleMatrixIfScaled(scaleMatrix);
    EXPECT_EQ(Matrix4x4f::identity, scaleMatrix);
}

// --- Re-parenting

struct ReparentCase
{
    const char* name;
    Vector3f fatherPosition, fatherEuler, fatherScale;
    Vector3f childEuler;
};

class TransformReparent : public TransformTest, public ::testing::WithParamInterface<ReparentCase> {};

TEST_P(TransformReparent, KeepingWorldPoseLeavesWorldValuesAndChildrenInPlace)
{
    const ReparentCase& c = GetParam();
    Transform* father = Make("Father");
    // Case angles are in degrees and are converted to radians before EulerToQuaternion.
    father->SetLocalTRS(c.fatherPosition, EulerToQuaternion(c.fatherEuler * kDeg2Rad), c.fatherScale);
    Transform* child = Make("Child");
    child->SetLocalTRS(Vector3f(3, -1, 2), EulerToQuaternion(c.childEuler * kDeg2Rad), Vector3f(1, 2, 1));
    Transform* grandChild = Make("GrandChild", child);
    grandChild->SetLocalPosition(Vector3f(0, 1, 0.5f));

    // World values are captured before the move, and with kWorldPositionStays they must survive
    // both re-parentings, down to the grandchild.
    const Vector3f position = child->GetPosition();
    const Quaternionf rotation = child->GetRotation();
    const Vector3f grandPosition = grandChild->GetPosition();

    ASSERT_TRUE(child->SetParent(father, kWorldPositionStays));
    EXPECT_EQ(father, child->GetParent());
    EXPECT_TRUE(Near(position, child->GetPosition(), 1e-3f)) << c.name;
    EXPECT_TRUE(SameRotation(rotation, child->GetRotation())) << c.name;
    EXPECT_TRUE(Near(grandPosition, grandChild->GetPosition(), 1e-3f)) << c.name;

    // And back to the root.
    ASSERT_TRUE(child->SetParent(nullptr, kWorldPositionStays));
    EXPECT_TRUE(Near(position, child->GetPosition(), 1e-3f)) << c.name;
    // The child started as a root, so returning to the root must restore its original local scale
    // (1,2,1).
    EXPECT_TRUE(Near(Vector3f(1, 2, 1), child->GetLocalScale(), 1e-3f)) << c.name;
    EXPECT_TRUE(Near(grandPosition, grandChild->GetPosition(), 1e-3f)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TransformReparent,
    ::testing::Values(
        ReparentCase{"translated", Vector3f(5, 0, -2), Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(10, 20, 30)},
        ReparentCase{"rotated", Vector3f(0, 1, 0), Vector3f(30, -60, 90), Vector3f(1, 1, 1), Vector3f(10, 20, 30)},
        ReparentCase{"uniformly scaled", Vector3f(1, 2, 3), Vector3f(15, 25, 35), Vector3f(4, 4, 4), Vector3f(-40, 5, 70)},
        // Axis-aligned rotations keep a non-uniform father's scale representable.
        ReparentCase{"non-uniformly scaled", Vector3f(1, 2, 3), Vector3f(0, 90, 0), Vector3f(2, 3, 0.5f), Vector3f(0, 180, 0)}));

TEST_F(TransformTest, ReparentingWithoutKeepingKeepsLocalValues)
{
    Transform* father = Make("Father");
    father->SetLocalPosition(Vector3f(10, 0, 0));
    Transform* child = Make("Child");
    child->SetLocalPosition(Vector3f(1, 2, 3));
    ASSERT_TRUE(child->SetParent(father, kSetParentNoOptions));
    EXPECT_EQ(Vector3f(1, 2, 3), child->GetLocalPosition());
    // With no father rotation or scale, the local (1,2,3) plus the father's (10,0,0) gives
    // (11,2,3).
    EXPECT_EQ(Vector3f(11, 2, 3), child->GetPosition());
    // A child directly under a root has depth 1.
    EXPECT_EQ(0, child->GetDepth() - 1);
    EXPECT_EQ(father, &child->GetRoot());
    EXPECT_TRUE(child->IsChildOf(*father));
    EXPECT_FALSE(father->IsChildOf(*child));

    // Re-parenting to the same father moves the child to the end of the list.
    Transform* second = Make("Second", father);
    ASSERT_EQ(2, father->GetChildrenCount());
    ASSERT_TRUE(child->SetParent(father, kSetParentNoOptions));
    EXPECT_EQ(second, &father->GetChild(0));
    EXPECT_EQ(child, &father->GetChild(1));
}

TEST_F(TransformTest, ReparentingIntoOwnSubtreeIsRefused)
{
    std::vector<Transform*> chain = MakeChain(3);
    chain[1]->SetLocalPosition(Vector3f(1, 0, 0));
    const Vector3f position = chain[0]->GetPosition();
    // Targets are the transform itself, its child and its grandchild; each refusal must leave its
    // father, position and child lists unchanged.
    for (Transform* target : {chain[0], chain[1], chain[2]})
    {
        EXPECT_FALSE(chain[0]->SetParent(target));
        EXPECT_EQ(nullptr, chain[0]->GetParent());
        EXPECT_EQ(position, chain[0]->GetPosition());
    }
    // The refused calls left the chain intact: chain[0] and chain[1] each still have one child.
    EXPECT_EQ(1, chain[0]->GetChildrenCount());
    EXPECT_EQ(1, chain[1]->GetChildrenCount());
    // A middle transform can't move under its own child either.
    EXPECT_FALSE(chain[1]->SetParent(chain[2]));
    EXPECT_EQ(chain[0], chain[1]->GetParent());
}

// --- Notifications

TEST_F(TransformTest, ChangesNotifyInterestedObjectsWithFlagsForDescendants)
{
    Transform* root = Make("Root", nullptr, true);
    Transform* quiet = Make("Quiet", root, false);
    Transform* leaf = Make("Leaf", quiet, true);
    Received().clear();

    root->SetLocalRotation(EulerToQuaternion(Vector3f(0.1f, 0, 0)));
    // Received holds name and payload in send order; Quiet is absent because it has no recorder,
    // yet Leaf below it is still reached.
    const std::vector<std::pair<std::string, int>> rotation = {{"Root", 2}, {"Leaf", 3}};
    EXPECT_EQ(rotation, Received());

    Received().clear();
    quiet->SetLocalScale(Vector3f(2, 2, 2));
    // Only Leaf records: Quiet itself changed, but it has no recorder.
    const std::vector<std::pair<std::string, int>> scale = {{"Leaf", 11}};
    EXPECT_EQ(scale, Received());

    Received().clear();
    leaf->SetPositionAndRotation(Vector3f(1, 1, 1), Quaternionf::identity());
    // Setting position and rotation together produces one message, not one for each.
    const std::vector<std::pair<std::string, int>> both = {{"Leaf", 3}};
    EXPECT_EQ(both, Received());

    // Without notification: nothing sent and the cache stays as it was.
    root->GetLocalToWorldMatrix();
    Received().clear();
    root->SetPositionAndRotationWithoutNotification(Vector3f(5, 5, 5), Quaternionf::identity());
    EXPECT_TRUE(Received().empty());
    // The cache still reports valid after this call, so the call doesn't clear it.
    EXPECT_TRUE(root->HasValidCachedMatrix());
    EXPECT_EQ(Vector3f(5, 5, 5), root->GetLocalPosition());
}

TEST_F(TransformTest, ReparentingSendsItsNotificationSequence)
{
    Transform* father = Make("Father");
    Transform* child = Make("Child", nullptr, true);
    Transform* grandChild = Make("Grand", child, true);
    Received().clear();

    ASSERT_TRUE(child->SetParent(father, kWorldPositionStays));
    const std::vector<std::pair<std::string, int>> keep = {
        {"Child", 2}, {"Grand", 3}, {"Child", 1}, {"Grand", 1}, {"Child", 11}, {"Grand", 11}, {"Child", 32}, {"Grand", 33}};
    EXPECT_EQ(keep, Received());

    Received().clear();
    ASSERT_TRUE(child->SetParent(nullptr, kSetParentNoOptions));
    // Without kWorldPositionStays, each object records a single message.
    const std::vector<std::pair<std::string, int>> plain = {{"Child", 43}, {"Grand", 43}};
    EXPECT_EQ(plain, Received());
    (void)grandChild;
}

TEST_F(TransformTest, RotateAroundIgnoresTooShortAxes)
{
    Transform* father = Make("Father");
    father->SetLocalRotation(AxisAngleToQuaternion(Vector3f::xAxis, kPI * 0.5f));
    Transform* t = Make("T", father, true);
    Received().clear();

    const Quaternionf before = t->GetLocalRotation();
    // An axis of length 0.001 counts as too short, so neither the rotation nor the messages
    // change.
    t->RotateAround(Vector3f(0, 0.001f, 0), 1.0f);
    EXPECT_EQ(before, t->GetLocalRotation());
    EXPECT_TRUE(Received().empty());

    // A world axis is turned into the transform's own frame.
    t->RotateAround(Vector3f(0, 5, 0), kPI * 0.5f);
    // The father turns only about x, so the child's x axis starts at world x; a 90-degree turn
    // about world y sends it to (0,0,-1), and the axis length of 5 doesn't change the angle.
    EXPECT_TRUE(Near(Vector3f(0, 0, -1), t->TransformDirection(Vector3f::xAxis)));
    // One message per turn, with the same payload 2 that a rotation change sent earlier.
    ASSERT_EQ(1u, Received().size());
    EXPECT_EQ(2, Received()[0].second);

    t->SetLocalRotation(Quaternionf::identity());
    // The axis is taken in the transform's own frame: 90 degrees about local z sends x to y.
    t->RotateAroundLocal(Vector3f(0, 0, 2), kPI * 0.5f);
    EXPECT_TRUE(Near(Vector3f(0, 1, 0), RotateVectorByQuat(t->GetLocalRotation(), Vector3f::xAxis)));
}

TEST_F(TransformTest, EulerAnglesInDegrees)
{
    Transform* t = Make("T");
    t->SetLocalEulerAngles(Vector3f(10, 20, 30));
    EXPECT_TRUE(Near(Vector3f(10, 20, 30), t->GetLocalEulerAngles(), 1e-3f));
    t->SetLocalEulerAngles(Vector3f(0, -90, 0));
    // Angles read back are non-negative, so -90 comes back as 270.
    EXPECT_TRUE(Near(Vector3f(0, 270, 0), t->GetLocalEulerAngles(), 1e-3f));
    // A rotation set as garbage becomes the identity rather than NaN.
    t->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Quaternionf::identity(), t->GetLocalRotation());
}
