/*
 * Pins down the quaternion and rotation conventions: product order and agreement with matrices,
 * Euler order, and extraction back to angles in [0, 2π) with gimbal-lock handling. It also covers
 * from-to rotations with opposite and degenerate inputs, slerp, safe normalisation,
 * matrix-to-quaternion conversion, LookRotation, and the vector helpers OrthoNormalize and
 * PerpendicularVector. SameRotation wraps the approximate quaternion comparison so that a failure
 * prints both quaternions.
 */
#include <gtest/gtest.h>
#include "Tests/Support/CaseNames.h"
#include <cmath>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
const float kHalfPi = kPI * 0.5f;

Matrix3x3 RotationOf(const Quaternionf& q)
{
    Matrix3x3 m;
    QuaternionToMatrix3x3(q, m);
    return m;
}

::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float eps = 1e-5f)
{
    if (CompareApproximately(a, b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}
}

TEST(Quaternion, ProductAppliesRightOperandFirstAndMatchesMatrices)
{
    const Quaternionf p = AxisAngleToQuaternion(Vector3f::yAxis, kHalfPi);
    const Quaternionf q = AxisAngleToQuaternion(Vector3f::xAxis, kHalfPi);
    // x-rotation takes z to -y; the y-rotation then leaves -y alone.
    EXPECT_TRUE(CompareApproximately(Vector3f(0, -1, 0), RotateVectorByQuat(p * q, Vector3f::zAxis)));
    // The product of the matrices must match the matrix of the quaternion product; below, a
    // quarter turn about y takes the x axis to -z.
    const Matrix3x3 product = RotationOf(p) * RotationOf(q);
    const Matrix3x3 direct = RotationOf(p * q);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product.m_Data[i], direct.m_Data[i], 1e-6f);
    // The rotation matrix maps its first column to where the x axis goes.
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, -1), RotationOf(p).GetColumn(0)));
}

TEST(Quaternion, EulerOrderIsZThenXThenY)
{
    const Vector3f euler(0.3f, -0.8f, 1.3f);
    // Written y · x · z because the right operand is applied first.
    const Quaternionf expected = AxisAngleToQuaternion(Vector3f::yAxis, euler.y) *
                                 AxisAngleToQuaternion(Vector3f::xAxis, euler.x) *
                                 AxisAngleToQuaternion(Vector3f::zAxis, euler.z);
    EXPECT_TRUE(SameRotation(expected, EulerToQuaternion(euler)));
}

struct EulerCase
{
    Vector3f euler;    // input, radians
    Vector3f expected; // what ToEulerAngles gives back
    bool separable;    // MatrixToEuler's result
};

class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerRoundTrip, QuaternionBackToEuler)
{
    const EulerCase& c = GetParam();
    const Quaternionf q = EulerToQuaternion(c.euler);
    Vector3f back;
    // Extraction goes through the rotation matrix; separable is false only for the pole cases in
    // the table.
    EXPECT_EQ(c.separable, MatrixToEuler(RotationOf(q), back));
    EXPECT_NEAR(c.expected.x, back.x, 2e-4f);
    EXPECT_NEAR(c.expected.y, back.y, 2e-4f);
    EXPECT_NEAR(c.expected.z, back.z, 2e-4f);
    // Even where the angles differ from the input, they must rebuild the same rotation.
    EXPECT_TRUE(SameRotation(q, EulerToQuaternion(back), 1e-4f));
    // Angles come back in [0, 2π) give or take the snapping band.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GE(back[i], -0.0001f);
        EXPECT_LE(back[i], 2.0f * kPI - 0.0001f);
    }
}

// At x = π/2 only y - z survives, so (π/2, 0.3, 0.4) comes back with y = 0.3 - 0.4 = -0.1, wrapped
// to 2π - 0.1, and z = 0; at x = -π/2 it is y + z instead, so 0.5 + 0.2 = 0.7.
INSTANTIATE_TEST_SUITE_P(Cases, EulerRoundTrip,
    ::testing::Values(
        EulerCase{Vector3f(0, 0, 0), Vector3f(0, 0, 0), true},
        EulerCase{Vector3f(0.1f, 0.2f, 0.3f), Vector3f(0.1f, 0.2f, 0.3f), true},
        EulerCase{Vector3f(1.0f, 2.5f, 3.0f), Vector3f(1.0f, 2.5f, 3.0f), true},
        // Negative angles come back shifted by a full turn.
        EulerCase{Vector3f(-0.5f, -1.0f, -2.0f), Vector3f(2 * kPI - 0.5f, 2 * kPI - 1.0f, 2 * kPI - 2.0f), true},
        // At the poles y and z cannot be told apart: all of it lands in y.
        EulerCase{Vector3f(kHalfPi, 0.0f, 0.0f), Vector3f(kHalfPi, 0.0f, 0.0f), false},
        EulerCase{Vector3f(kHalfPi, 0.3f, 0.4f), Vector3f(kHalfPi, 2 * kPI - 0.1f, 0.0f), false},
        EulerCase{Vector3f(-kHalfPi, 0.5f, 0.2f), Vector3f(2 * kPI - kHalfPi, 0.7f, 0.0f), false}));

TEST(Quaternion, EulerSnappingBandAroundZero)
{
    // A tiny negative angle stays as it is; a larger one wraps to just under a full turn.
    const Vector3f small = Quaternionf::ToEulerAngles(AxisAngleToQuaternion(Vector3f::zAxis, -0.00005f));
    EXPECT_NEAR(-0.00005f, small.z, 1e-6f);
    // The edge of the band therefore lies between 0.00005 and 0.001 rad.
    const Vector3f wrapped = Quaternionf::ToEulerAngles(AxisAngleToQuaternion(Vector3f::zAxis, -0.001f));
    EXPECT_NEAR(2.0f * kPI - 0.001f, wrapped.z, 1e-5f);
    EXPECT_EQ(Vector3f(0, 0, 0), Quaternionf::ToEulerAngles(Quaternionf::identity()));
}

struct FromToCase
{
    Vector3f from, to;
};

class FromToRotation : public ::testing::TestWithParam<FromToCase> {};

TEST_P(FromToRotation, TurnsFromOntoTo)
{
    const FromToCase& c = GetParam();
    const Quaternionf q = Quaternionf::FromToRotation(c.from, c.to);
    // The result must be a unit quaternion whatever the input lengths.
    EXPECT_NEAR(1.0f, Magnitude(q), 1e-5f);
    EXPECT_TRUE(CompareApproximately(Normalize(c.to), RotateVectorByQuat(q, Normalize(c.from)), 1e-4f));
}

// The last pair misses being exactly opposite by only 1e-5 in y.
INSTANTIATE_TEST_SUITE_P(Cases, FromToRotation,
    ::testing::Values(
        FromToCase{Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        FromToCase{Vector3f(3, 0, 0), Vector3f(0, 0, 0.5f)}, // lengths do not matter
        FromToCase{Vector3f(1, 2, 3), Vector3f(-3, 1, 0.5f)},
        FromToCase{Vector3f(0, 0, 1), Vector3f(0, 0, -1)},   // opposite, cross with x works
        FromToCase{Vector3f(1, 0, 0), Vector3f(-1, 0, 0)},   // opposite along x: needs the y axis
        FromToCase{Vector3f(1, 1, 0), Vector3f(-1, -1.00001f, 0)}));

TEST(FromToRotation, SpecialCases)
{
    Matrix3x3 m;
    m.SetFromToRotation(Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(1, 2, 3)));
    // i % 4 == 0 picks indices 0, 4 and 8, the diagonal of a 3x3, so identical inputs must give
    // the identity exactly.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ((i % 4 == 0) ? 1.0f : 0.0f, m.m_Data[i]);

    // Opposite along x: a half turn about y.
    m.SetFromToRotation(Vector3f::xAxis, -Vector3f::xAxis);
    const float expected[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(expected[i], m.m_Data[i], 1e-6f) << i;

    // A zero from vector, or a to vector as short as 1e-6, gives the identity.
    EXPECT_EQ(Quaternionf::identity(), Quaternionf::FromToRotation(Vector3f(0, 0, 0), Vector3f::xAxis));
    EXPECT_EQ(Quaternionf::identity(), Quaternionf::FromToRotation(Vector3f::xAxis, Vector3f(0, 1e-6f, 0)));
}

struct SlerpCase
{
    const char* name;
    Quaternionf from, to;
    float t;
    Quaternionf expected;
};

class Slerp : public ::testing::TestWithParam<SlerpCase> {};

TEST_P(Slerp, Interpolates)
{
    const SlerpCase& c = GetParam();
    EXPECT_TRUE(SameRotation(c.expected, Quaternionf::Slerp(c.from, c.to, c.t))) << c.name;
}

namespace
{
Quaternionf AboutY(float angle) { return AxisAngleToQuaternion(Vector3f::yAxis, angle); }
}

// At constant speed, a quarter of the way from 0.2 to 2.2 is 0.2 + 0.25 · 2 = 0.7. A turn of 2π -
// 0.5 about y is the same as a turn of -0.5, so halfway is -0.25.
INSTANTIATE_TEST_SUITE_P(Cases, Slerp,
    ::testing::Values(
        SlerpCase{"start", AboutY(0), AboutY(2.0f), 0.0f, AboutY(0)},
        SlerpCase{"end", AboutY(0), AboutY(2.0f), 1.0f, AboutY(2.0f)},
        SlerpCase{"halfway", AboutY(0), AboutY(2.0f), 0.5f, AboutY(1.0f)},
        SlerpCase{"constant speed", AboutY(0.2f), AboutY(2.2f), 0.25f, AboutY(0.7f)},
        // The negated end is the same rotation; the short way round is taken.
        SlerpCase{"negated end", AboutY(0), -AboutY(1.0f), 0.5f, AboutY(0.5f)},
        SlerpCase{"long way becomes short", AboutY(0), AboutY(2 * kPI - 0.5f), 0.5f, AboutY(-0.25f)}),
    TestSupport::NameWithUnderscores());

TEST(Slerp, CloseRotationsGiveTheNormalisedLinearBlend)
{
    const Quaternionf from = AboutY(0.1f), to = AboutY(0.3f);
    // Guards the premise: two rotations 0.2 rad apart have a dot product of at least 0.95, and for
    // such a pair Slerp must equal LerpQuaternion bit for bit.
    ASSERT_GE(Dot(from, to), 0.95f);
    const Quaternionf s = Quaternionf::Slerp(from, to, 0.3f);
    EXPECT_EQ(LerpQuaternion(from, to, 0.3f), s);
    EXPECT_NEAR(1.0f, Magnitude(s), 1e-6f);
    // Far apart: t = 1 gives the negated end exactly when the dot product is negative.
    const Quaternionf far = -AboutY(2.5f);
    EXPECT_TRUE(SameRotation(far, Quaternionf::Slerp(AboutY(0), far, 1.0f)));
    EXPECT_GT(Dot(Quaternionf::Slerp(AboutY(0), far, 1.0f), AboutY(0)), 0.0f);
}

TEST(Quaternion, NormalizeSafeAndMatrixRoundTrip)
{
    // An all-zero quaternion and one of length 1e-6 both come back as the identity.
    EXPECT_EQ(Quaternionf::identity(), NormalizeQuaternionSafe(Quaternionf(0, 0, 0, 0)));
    EXPECT_EQ(Quaternionf::identity(), NormalizeQuaternionSafe(Quaternionf(1e-6f, 0, 0, 0)));
    EXPECT_NEAR(1.0f, Magnitude(NormalizeQuaternionSafe(Quaternionf(1, 2, 3, 4))), 1e-6f);

    // Matrix to quaternion through each branch (positive trace and each largest diagonal).
    const Quaternionf cases[] = {AboutY(0.3f), AxisAngleToQuaternion(Vector3f::xAxis, 3.0f), AboutY(3.0f),
                                 AxisAngleToQuaternion(Vector3f::zAxis, 3.0f),
                                 AxisAngleToQuaternion(Normalize(Vector3f(1, 1, 1)), 2.9f)};
    // Three radians about one axis gives a trace of 1 + 2 cos 3 ≈ -0.98, with that axis's diagonal
    // entry the largest; 0.3 about y gives a positive trace of about 2.91.
    for (const Quaternionf& q : cases)
    {
        Quaternionf back;
        back.SetFromMatrix3x3(RotationOf(q));
        EXPECT_TRUE(SameRotation(q, back));
    }
}

TEST(Quaternion, LookRotation)
{
    Quaternionf out(1, 2, 3, 4);
    const Quaternionf untouched = out;
    // A zero forward fails, and so does a forward parallel to up; on failure out keeps its old
    // value.
    EXPECT_FALSE(Quaternionf::LookRotation(Vector3f::zero, Vector3f::yAxis, &out));
    EXPECT_EQ(untouched, out);
    EXPECT_FALSE(Quaternionf::LookRotation(Vector3f(0, 3, 0), Vector3f::yAxis, &out));
    EXPECT_EQ(untouched, out);

    // Looking along x with y up must send z to x and keep y as y.
    ASSERT_TRUE(Quaternionf::LookRotation(Vector3f(1, 0, 0), Vector3f::yAxis, &out));
    EXPECT_TRUE(CompareApproximately(Vector3f(1, 0, 0), RotateVectorByQuat(out, Vector3f::zAxis)));
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 1, 0), RotateVectorByQuat(out, Vector3f::yAxis)));
}

TEST(Vector3, OrthoNormalizeAndPerpendicular)
{
    Vector3f u(0, 0, 3), v(1, 0, 5);
    // u is normalised to (0, 0, 1), and v loses its z part of 5 along u, leaving (1, 0, 0).
    OrthoNormalize(&u, &v);
    EXPECT_EQ(Vector3f(0, 0, 1), u);
    EXPECT_TRUE(CompareApproximately(Vector3f(1, 0, 0), v));

    // Parallel v is replaced by a perpendicular; a zero u becomes the x axis.
    Vector3f a(2, 0, 0), b(4, 0, 0);
    OrthoNormalize(&a, &b);
    EXPECT_NEAR(0.0f, Dot(a, b), 1e-6f);
    EXPECT_NEAR(1.0f, Magnitude(b), 1e-6f);
    Vector3f zero(0, 0, 0), c(0, 1, 0);
    OrthoNormalize(&zero, &c);
    EXPECT_EQ(Vector3f(1, 0, 0), zero);

    for (const Vector3f& n : {Vector3f(0, 0, 1), Vector3f(1, 2, 0.1f), Vector3f(0.2f, -0.1f, -5)})
    {
        // Each result must be a unit vector at right angles to n.
        const Vector3f p = PerpendicularVector(n);
        EXPECT_NEAR(0.0f, Dot(p, n), 1e-5f);
        EXPECT_NEAR(1.0f, Magnitude(p), 1e-5f);
    }
}
