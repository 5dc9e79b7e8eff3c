/*
 * Tests the 4x4 and 3x3 matrix code. It covers general and affine inversion with their failure
 * contract, TRS builders checked against products of their parts, orthographic and perspective
 * projection, and agreement of the vector-unit product with the scalar one. It also checks
 * multiplication order, field order when serialised, and the 3x3 inverse and normal matrix.
 * Helpers build matrices from Euler angles or from row-ordered lists.
 */
#include <gtest/gtest.h>
#include "Tests/Support/CaseNames.h"
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/VectorUnit.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
Matrix4x4f MakeTRS(const Vector3f& t, const Vector3f& euler, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(t, EulerToQuaternion(euler), s);
    return m;
}

// Values are written through Get in row order, so element i lands in row i / 4, column i % 4,
// whatever the storage layout; the sixth value (i = 5) goes to row 1, column 1.
Matrix4x4f FromRows(std::initializer_list<float> rows)
{
    Matrix4x4f m;
    int i = 0;
    for (float f : rows)
    {
        m.Get(i / 4, i % 4) = f;
        ++i;
    }
    return m;
}

// Exact comparison with zero over all stored floats, which is what a failed inversion is expected
// to leave behind.
bool AllZero(const Matrix4x4f& m)
{
    for (float f : m.m_Data)
        if (f != 0.0f)
            return false;
    return true;
}
}

struct InvertCase
{
    const char* name;
    Matrix4x4f m;
    bool invertible;
};

class MatrixInvert : public ::testing::TestWithParam<InvertCase> {};

TEST_P(MatrixInvert, GeneralInverseTimesMatrixIsIdentityOrFailsWithZeros)
{
    const InvertCase& c = GetParam();
    Matrix4x4f inv;
    inv.m_Data[0] = 42.0f; // must be overwritten either way
    const bool ok = Matrix4x4f::Invert(c.m, inv);
    ASSERT_EQ(c.invertible, ok);
    if (!ok)
    {
        EXPECT_TRUE(AllZero(inv));
        return;
    }
    EXPECT_TRUE(ApproximatelyEqual(c.m * inv, Matrix4x4f::identity, 1e-4f)) << c.name;
    EXPECT_TRUE(ApproximatelyEqual(inv * c.m, Matrix4x4f::identity, 1e-4f)) << c.name;

    // In place gives the same bits.
    Matrix4x4f inPlace = c.m;
    ASSERT_TRUE(Matrix4x4f::Invert(inPlace, inPlace));
    EXPECT_EQ(inv, inPlace);
}

// The singular cases are a zero second row, a second row that is twice the first, and the all-zero
// matrix; every other case has an inverse.
INSTANTIATE_TEST_SUITE_P(Cases, MatrixInvert,
    ::testing::Values(
        InvertCase{"identity", Matrix4x4f::identity, true},
        InvertCase{"trs", MakeTRS(Vector3f(1, -2, 3), Vector3f(0.3f, 1.1f, -0.7f), Vector3f(2, 0.5f, 3)), true},
        InvertCase{"mirrored", MakeTRS(Vector3f(5, 0, 0), Vector3f(0, 0.5f, 0), Vector3f(-1, 1, 1)), true},
        InvertCase{"perspective", Matrix4x4f().SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f), true},
        // A zero first column forces pivoting on every step.
        InvertCase{"needs pivoting", FromRows({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}), true},
        InvertCase{"zero row", FromRows({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3}), false},
        InvertCase{"dependent rows", FromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1}), false},
        InvertCase{"all zero", Matrix4x4f().SetZero(), false}),
    TestSupport::NameWithUnderscores());

TEST(MatrixInvert, PivotingPermutationIsInvertedExactly)
{
    // A permutation's inverse is its transpose, and with only 0 and 1 entries the result must
    // match exactly, not merely within a tolerance.
    const Matrix4x4f p = FromRows({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1});
    Matrix4x4f inv;
    ASSERT_TRUE(Matrix4x4f::Invert(p, inv));
    Matrix4x4f transposed = p;
    transposed.Transpose();
    EXPECT_EQ(transposed, inv);
}

struct AffineCase
{
    Matrix4x4f m;
    bool invertible;
};

class MatrixInvertAffine : public ::testing::TestWithParam<AffineCase> {};

TEST_P(MatrixInvertAffine, AgreesWithGeneralInverseOrFails)
{
    const AffineCase& c = GetParam();
    Matrix4x4f affine;
    const bool ok = Matrix4x4f::InvertAffine(c.m, affine);
    ASSERT_EQ(c.invertible, ok);
    if (!ok)
    {
        EXPECT_TRUE(AllZero(affine));
        return;
    }
    Matrix4x4f general;
    ASSERT_TRUE(Matrix4x4f::Invert(c.m, general));
    // The allowed error scales with the element's size: 1e-3 up to magnitude 1, and 0.25 for an
    // element of 250.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(general.m_Data[i], affine.m_Data[i], 1e-3f * std::max(1.0f, std::fabs(general.m_Data[i]))) << i;
    // The last row stays exactly (0, 0, 0, 1).
    EXPECT_EQ(0.0f, affine.Get(3, 0));
    EXPECT_EQ(0.0f, affine.Get(3, 1));
    EXPECT_EQ(0.0f, affine.Get(3, 2));
    EXPECT_EQ(1.0f, affine.Get(3, 3));

    Matrix4x4f inPlace = c.m;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(inPlace, inPlace));
    EXPECT_EQ(affine, inPlace);
}

// The cases cover rotation with unit scale and with mixed negative scale, plus uniform scales that
// put the determinant on either side of the failure threshold; a zero y scale is singular
// outright.
INSTANTIATE_TEST_SUITE_P(Cases, MatrixInvertAffine,
    ::testing::Values(
        AffineCase{MakeTRS(Vector3f(1, 2, 3), Vector3f(0.1f, 0.2f, 0.3f), Vector3f(1, 1, 1)), true},
        AffineCase{MakeTRS(Vector3f(-4, 0, 9), Vector3f(1.0f, -2.0f, 0.5f), Vector3f(3, -0.25f, 2)), true},
        // Determinant 1e-9: its square (1e-18) is still above the threshold.
        AffineCase{Matrix4x4f().SetScale(Vector3f(0.001f, 0.001f, 0.001f)), true},
        // Determinant 1e-15: its square (1e-30) is below it.
        AffineCase{Matrix4x4f().SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f)), false},
        AffineCase{Matrix4x4f().SetScale(Vector3f(1, 0, 1)), false}));

TEST(Matrix4x4, ConstructorsMatchProductsOfTheirParts)
{
    const Vector3f t(1, -2, 3), s(2, -0.5f, 4);
    const Quaternionf q = NormalizeQuaternion(EulerToQuaternion(Vector3f(0.4f, -1.2f, 2.0f)));
    Matrix4x4f rotation;
    QuaternionToMatrix4x4(q, rotation);
    // SetTRS must equal translation times rotation times scale built separately, and SetTRInverse
    // must undo SetTR.
    const Matrix4x4f product = Matrix4x4f().SetTranslate(t) * rotation * Matrix4x4f().SetScale(s);
    EXPECT_TRUE(ApproximatelyEqual(product, Matrix4x4f().SetTRS(t, q, s), 1e-5f));

    Matrix4x4f tr;
    tr.SetTR(t, q);
    Matrix4x4f trInverse;
    trInverse.SetTRInverse(t, q);
    EXPECT_TRUE(ApproximatelyEqual(tr * trInverse, Matrix4x4f::identity, 1e-5f));

    // Translate and Scale post-multiply.
    Matrix4x4f translated = tr;
    translated.Translate(s);
    EXPECT_TRUE(ApproximatelyEqual(tr * Matrix4x4f().SetTranslate(s), translated, 1e-5f));
    Matrix4x4f scaled = tr;
    scaled.Scale(s);
    EXPECT_TRUE(ApproximatelyEqual(tr * Matrix4x4f().SetScale(s), scaled, 1e-5f));

    // A point goes through scale, then rotation, then translation.
    const Vector3f p(0.5f, 1.5f, -2.0f);
    const Vector3f expected = RotateVectorByQuat(q, Scale(s, p)) + t;
    EXPECT_TRUE(CompareApproximately(expected, Matrix4x4f().SetTRS(t, q, s).MultiplyPoint3(p), 1e-5f));
}

TEST(Matrix4x4, ProjectionsMapTheirFrustumOntoTheUnitCube)
{
    Matrix4x4f ortho;
    // Left, bottom and z = -near map to -1, and right, top and z = -far map to +1, so the camera
    // looks down negative z.
    ortho.SetOrtho(-2, 6, -1, 3, 0.5f, 10.5f);
    EXPECT_TRUE(CompareApproximately(Vector3f(-1, -1, -1), ortho.MultiplyPoint3(Vector3f(-2, -1, -0.5f))));
    EXPECT_TRUE(CompareApproximately(Vector3f(1, 1, 1), ortho.MultiplyPoint3(Vector3f(6, 3, -10.5f))));

    Matrix4x4f persp;
    // With a 90 degree field of view and near 1, the half-height at z = -1 is tan 45° = 1, and
    // aspect 2 gives a half-width of 2, so (2, 1, -1) lands on the cube corner.
    persp.SetPerspective(90.0f, 2.0f, 1.0f, 100.0f);
    Vector3f out;
    ASSERT_TRUE(persp.PerspectiveMultiplyPoint3(Vector3f(2, 1, -1), out));
    EXPECT_TRUE(CompareApproximately(Vector3f(1, 1, -1), out));
    ASSERT_TRUE(persp.PerspectiveMultiplyPoint3(Vector3f(0, 0, -100), out));
    EXPECT_NEAR(1.0f, out.z, 1e-5f);
    // A point in the camera plane has w = 0.
    EXPECT_FALSE(persp.PerspectiveMultiplyPoint3(Vector3f(1, 1, 0), out));
    // On failure the output is set to zero rather than left holding the previous result.
    EXPECT_EQ(Vector3f::zero, out);
}

TEST(VectorUnit, ProductIsBitIdenticalToScalarForm)
{
    // A fixed seed keeps the 200 random pairs the same on every run; exact equality means both
    // forms must produce identical roundings.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        float a[16], b[16], vec[16], scalar[16];
        for (int i = 0; i < 16; ++i)
        {
            a[i] = dist(rng);
            b[i] = dist(rng);
        }
        MultiplyMatrices4x4(a, b, vec);
        MultiplyMatrices4x4_Scalar(a, b, scalar);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(scalar[i], vec[i]) << "iteration " << iteration << " element " << i;
    }
}

TEST(Matrix4x4, ProductOrderAppliesRightOperandFirst)
{
    Matrix4x4f m = Matrix4x4f().SetTranslate(Vector3f(10, 0, 0));
    m *= Matrix4x4f().SetScale(Vector3f(2, 2, 2));
    // m is translation times scale, so (1, 1, 1) scales to (2, 2, 2) and then moves to (12, 2, 2);
    // the other order would give (22, 2, 2).
    EXPECT_EQ(Vector3f(12, 2, 2), m.MultiplyPoint3(Vector3f(1, 1, 1)));
}

namespace
{
struct FieldRecorder
{
    std::vector<std::string> names;
    std::vector<float> values;
    // Records each field's name and value in call order; the int argument is ignored.
    void Transfer(float& v, const char* name, int) { names.push_back(name); values.push_back(v); }
};
}

TEST(Matrix4x4, SerializesRowByRow)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = (float)i; // element i is row i % 4, column i / 4
    FieldRecorder recorder;
    m.Transfer(recorder);
    ASSERT_EQ(16u, recorder.names.size());
    EXPECT_EQ("e00", recorder.names[0]);
    EXPECT_EQ("e01", recorder.names[1]);
    EXPECT_EQ("e10", recorder.names[4]);
    EXPECT_EQ("e33", recorder.names[15]);
    // Storage index 4 holds 4, so the second transferred value being 4 shows that storage is
    // column-major while transfer walks row by row.
    EXPECT_EQ(4.0f, recorder.values[1]);  // row 0, column 1
    EXPECT_EQ(1.0f, recorder.values[4]);  // row 1, column 0
    EXPECT_EQ(12.0f, recorder.values[3]); // row 0, column 3: translation x
}

TEST(Matrix3x3, InvertFailsToZerosAndInvertTransposeGivesNormalMatrix)
{
    Matrix3x3 singular;
    singular.SetScale(Vector3f(1, 0, 2));
    // A zero y scale makes the matrix singular; Invert must then report false and zero every
    // element.
    EXPECT_FALSE(singular.Invert());
    for (float f : singular.m_Data)
        EXPECT_EQ(0.0f, f);

    Matrix3x3 m;
    m.SetScale(Vector3f(2, 4, 8));
    Matrix3x3 rotation;
    QuaternionToMatrix3x3(EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), rotation);
    m = rotation * m;
    Matrix3x3 normal = m;
    ASSERT_TRUE(normal.InvertTranspose());
    // A normal transformed by the normal matrix stays at right angles to a transformed tangent.
    const Vector3f tangent(1, 1, 0), n(1, -1, 3);
    // The chosen tangent and normal are perpendicular to begin with, so the check measures only
    // what the transforms do.
    ASSERT_NEAR(0.0f, Dot(tangent, n), 1e-6f);
    EXPECT_NEAR(0.0f, Dot(m.MultiplyVector3(tangent), normal.MultiplyVector3(n)), 1e-4f);
}
