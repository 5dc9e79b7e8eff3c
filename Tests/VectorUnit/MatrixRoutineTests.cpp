/*
 * Checks the 4x4 matrix routines against a double-precision model and against their scalar twins.
 * Copy and transpose must move raw bits, and products must lie within Near's bound of
 * ModelProduct. The NEON, VFP and Scalar forms of one operation must agree bit for bit. Array
 * products write into GuardedOutput buffers, so any byte written past the counted results shows
 * up. The last test feeds in a value that only an unfused multiply-add rounds to zero, and runs it
 * through the matrix product, the strided vertex transform and the skinning routine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/SkinningRoutines.h"
#include "Runtime/GfxDevice/VectorUnit.h"
#include "Runtime/GfxDevice/VertexTransformRoutines.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/VectorUnit/VectorUnitTestSupport.h"

using namespace vector_unit_test;

namespace
{
// Fills count column-major matrices of 16 floats each, uniform in [-4, 4). A count of 0 gives an
// empty vector. The size is computed in size_t, not int.
std::vector<float> RandomMatrices(std::mt19937& rng, int count)
{
    std::vector<float> m(16 * static_cast<size_t>(count));
    for (float& f : m)
        f = RandomFloat(rng, -4.0f, 4.0f);
    return m;
}

// res = lhs * rhs in double precision, column-major.
void ModelProduct(const float* lhs, const float* rhs, Model* res)
{
    // Element (r, c) sits at r + 4c and is the sum over k of lhs(r, k) * rhs(k, c). Each term goes
    // into a Model, so Near can bound the float result by the summed magnitudes. A float times a
    // float is exact in double, so only the sums round.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            res[r + 4 * c] = Model();
            for (int k = 0; k < 4; ++k)
                res[r + 4 * c].Add(static_cast<double>(lhs[r + 4 * k]) * rhs[k + 4 * c]);
        }
}

// Compares bytes, not values: identical NaNs match and -0 differs from +0, which is the reverse of
// what == does.
bool SameBits(const float* a, const float* b, size_t floats) { return std::memcmp(a, b, floats * sizeof(float)) == 0; }
}

TEST(MatrixRoutines, CopyAndDoubleTransposeKeepEveryBitPattern)
{
    // Every element is a different pattern, NaNs with payloads among them. A routine that moves
    // values through float arithmetic, or puts an element in the wrong place, changes the bytes.
    const uint32_t patterns[16] = {kQuietNaN, kSignallingNaN, 0x00000001u /*denormal*/, 0x80000000u /*-0*/,
                                   0x7F800000u, 0xFF800000u, 0x3F800000u, 0x807FFFFFu,
                                   1, 2, 3, 4, 5, 6, 7, 8};
    float src[16], copy[16], once[16], twice[16];
    // memcpy carries the integer patterns into the float array without reading a uint32_t object
    // as a float.
    std::memcpy(src, patterns, sizeof(src));
    CopyMatrix_NEON(src, copy);
    EXPECT_TRUE(SameBits(src, copy, 16));
    TransposeMatrix4x4_NEON(src, once);
    // Element (r, c) of the transpose must hold the four bytes of element (c, r) of the source.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(0, std::memcmp(&once[r + 4 * c], &src[c + 4 * r], 4)) << r << "," << c;
    // Transposing twice must give back the source exactly.
    TransposeMatrix4x4_NEON(once, twice);
    EXPECT_TRUE(SameBits(src, twice, 16));
}

TEST(MatrixRoutines, ProductAppliesRightOperandFirstAndMatchesModel)
{
    Matrix4x4f translate, rotate;
    translate.SetTranslate(Vector3f(10, 0, 0));
    rotate.SetTR(Vector3f(0, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707963f));
    float tr[16], rt[16];
    // In a column-major product, tr applies rotate to a point first and then translate; rt does
    // the reverse.
    MultiplyMatrices4x4_NEON(translate.m_Data, rotate.m_Data, tr);
    MultiplyMatrices4x4_NEON(rotate.m_Data, translate.m_Data, rt);
    // Rotate (1,0,0) to (0,1,0), then move by 10 along x; the reverse order moves first.
    const Vector3f p1 = Matrix4x4f(tr).MultiplyPoint3(Vector3f(1, 0, 0));
    const Vector3f p2 = Matrix4x4f(rt).MultiplyPoint3(Vector3f(1, 0, 0));
    EXPECT_NEAR(10.0f, p1.x, 1e-5f);
    EXPECT_NEAR(1.0f, p1.y, 1e-5f);
    EXPECT_NEAR(0.0f, p2.x, 1e-4f);
    EXPECT_NEAR(11.0f, p2.y, 1e-4f);

    // The fixed seed gives the same 50 random pairs on every run, and each result element must lie
    // within Near's bound of the double model.
    std::mt19937 rng(11);
    for (int i = 0; i < 50; ++i)
    {
        const std::vector<float> a = RandomMatrices(rng, 1), b = RandomMatrices(rng, 1);
        float res[16];
        Model model[16];
        MultiplyMatrices4x4_NEON(a.data(), b.data(), res);
        ModelProduct(a.data(), b.data(), model);
        for (int e = 0; e < 16; ++e)
            ASSERT_TRUE(Near(model[e], res[e])) << "element " << e << ": " << model[e].value << " vs " << res[e];
    }
}

TEST(MatrixRoutines, IdentityTimesMatrixGivesTheMatrix)
{
    std::mt19937 rng(3);
    const std::vector<float> m = RandomMatrices(rng, 1);
    const Matrix4x4f identity;
    float left[16], right[16];
    // Both orders must give m exactly. Every term but one multiplies by zero, so each sum is one
    // element times one, with no rounding.
    MultiplyMatrices4x4_NEON(identity.m_Data, m.data(), left);
    MultiplyMatrices4x4_NEON(m.data(), identity.m_Data, right);
    for (int e = 0; e < 16; ++e)
    {
        EXPECT_EQ(m[e], left[e]);
        EXPECT_EQ(m[e], right[e]);
    }
}

// Every array routine over counts 0, 1, 3 and 17: exactly count results, each the model's value,
// and the vector forms bit-equal to their scalar twins.
TEST(MatrixRoutines, ArrayProductsWriteExactlyCountResults)
{
    std::mt19937 rng(5);
    // The base stays the same for every count, while lhs and rhs are drawn fresh per count.
    const std::vector<float> base = RandomMatrices(rng, 1);
    for (int count : {0, 1, 3, 17})
    {
        SCOPED_TRACE(count);
        // Drawing count + 1 matrices keeps the vectors non-empty, so data() points at storage even
        // for count 0. Each result is 64 bytes (16 floats), so for count 3 the routines may write
        // 192 bytes, and GuardIntact fails on any byte beyond that.
        const std::vector<float> lhs = RandomMatrices(rng, count + 1), rhs = RandomMatrices(rng, count + 1);
        const size_t bytes = 64 * static_cast<size_t>(count);
        GuardedOutput neon(bytes), vfp(bytes), withBase(bytes), withBaseScalar(bytes);
        MultiplyMatrixArray4x4_NEON(lhs.data(), rhs.data(), reinterpret_cast<float*>(neon.data()), count);
        MultiplyMatrixArray4x4_VFP(lhs.data(), rhs.data(), reinterpret_cast<float*>(vfp.data()), count);
        MultiplyMatrixArrayWithBase4x4_NEON(base.data(), lhs.data(), rhs.data(), reinterpret_cast<float*>(withBase.data()), count);
        MultiplyMatrixArrayWithBase4x4_Scalar(base.data(), lhs.data(), rhs.data(), reinterpret_cast<float*>(withBaseScalar.data()), count);
        for (GuardedOutput* out : {&neon, &vfp, &withBase, &withBaseScalar})
            EXPECT_TRUE(out->GuardIntact());
        // The vector and scalar forms are compared as raw bytes over the whole output.
        EXPECT_EQ(0, std::memcmp(neon.data(), vfp.data(), bytes));
        EXPECT_EQ(0, std::memcmp(withBase.data(), withBaseScalar.data(), bytes));
        for (int i = 0; i < count; ++i)
        {
            const float* got = reinterpret_cast<const float*>(neon.data()) + 16 * i;
            const float* gotWithBase = reinterpret_cast<const float*>(withBase.data()) + 16 * i;
            Model inner[16];
            ModelProduct(&lhs[16 * i], &rhs[16 * i], inner);
            for (int e = 0; e < 16; ++e)
                ASSERT_TRUE(Near(inner[e], got[e])) << "matrix " << i << " element " << e;
            // base * (lhs * rhs) with the inner product rounded first: the other grouping differs
            // in the last bits.
            float innerRounded[16], outer[16];
            // Both steps use the VFP product, so outer carries exactly the roundings the with-base
            // routine must reproduce.
            MultiplyMatrices4x4_VFP(&lhs[16 * i], &rhs[16 * i], innerRounded);
            MultiplyMatrices4x4_VFP(base.data(), innerRounded, outer);
            EXPECT_TRUE(SameBits(outer, gotWithBase, 16)) << "matrix " << i;
        }
    }
}

TEST(MatrixRoutines, WithIdentityBaseEqualsPlainArrayProduct)
{
    std::mt19937 rng(9);
    const std::vector<float> lhs = RandomMatrices(rng, 3), rhs = RandomMatrices(rng, 3);
    const Matrix4x4f identity;
    std::vector<float> plain(48), withBase(48);
    MultiplyMatrixArray4x4_NEON(lhs.data(), rhs.data(), plain.data(), 3);
    // With an identity base the outer product only multiplies by ones and adds zeros, so each
    // result must equal the plain array product exactly.
    MultiplyMatrixArrayWithBase4x4_NEON(identity.m_Data, lhs.data(), rhs.data(), withBase.data(), 3);
    for (int e = 0; e < 48; ++e)
        EXPECT_EQ(plain[e], withBase[e]) << e;
}

TEST(MatrixRoutines, VectorProductIsBitEqualToScalarTwin)
{
    std::mt19937 rng(13);
    for (int i = 0; i < 200; ++i)
    {
        const std::vector<float> a = RandomMatrices(rng, 1), b = RandomMatrices(rng, 1);
        float v[16], s[16];
        // 200 random pairs from seed 13; the NEON and VFP products must match in every bit.
        MultiplyMatrices4x4_NEON(a.data(), b.data(), v);
        MultiplyMatrices4x4_VFP(a.data(), b.data(), s);
        ASSERT_TRUE(SameBits(v, s, 16)) << "iteration " << i;
    }
}

// a = 1 + 2^-12: a*a = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11 (a tie to even), so
// a*a - (1 + 2^-11) is 0 when the product is rounded and 2^-24 when it is fused into one step.
// The routines must round: otherwise the vector and scalar builds of one program could differ.
TEST(MatrixRoutines, NoRoutineFusesMultiplyAndAdd)
{
    const float a = 1.0f + std::ldexp(1.0f, -12);
    const float c = -(1.0f + std::ldexp(1.0f, -11));
    const float fused = std::fma(a, a, c);
    // If std::fma itself rounded the product, fused would be 0, and the checks below could not
    // tell a fusing routine from a rounding one.
    ASSERT_NE(0.0f, fused) << "the fixture itself must tell the two apart";

    // Matrix product: res[0] = lhs[0]*rhs[0] + lhs[4]*rhs[1].
    float lhs[16] = {}, rhs[16] = {}, res[16];
    // lhs[4] = c with rhs[1] = 1 makes the second term exactly c, and every other term is zero.
    lhs[0] = a;
    lhs[4] = c;
    rhs[0] = a;
    rhs[1] = 1.0f;
    // Both the vector and the scalar product must give exactly 0.
    for (auto product : {MultiplyMatrices4x4_NEON, MultiplyMatrices4x4_VFP})
    {
        product(lhs, rhs, res);
        EXPECT_EQ(0.0f, res[0]);
    }
    float base[16] = {};
    // Only base[0] is set in base's first row, so res[0] of the with-base product is the inner
    // product's element 0, unchanged.
    base[0] = 1.0f;
    MultiplyMatrixArrayWithBase4x4_NEON(base, lhs, rhs, res, 1);
    EXPECT_EQ(0.0f, res[0]);

    // Strided transform: x' = ((c3 + c0*x) + c1*y) + c2*z with c3.x = c, c0.x = a, x = a.
    float m[16] = {};
    m[0] = a;
    m[12] = c;
    float vertex[3] = {a, 0.0f, 0.0f};
    float out[3];
    // Unit 0 takes the vector table, unit 1 the VFP table, both at zero copied words.
    for (int unit = 0; unit < 2; ++unit)
    {
        const auto routine = unit == 0 ? kTransformVerticesStridedRoutines[kStridedXYZ][0] : kTransformVerticesStridedRoutinesVFP[kStridedXYZ][0];
        // The call covers one 12-byte vertex: end is vertex + 3, with no word or tangent pointer
        // and a source stride of 12.
        routine(vertex, vertex + 3, nullptr, m, out, 12, nullptr);
        EXPECT_EQ(0.0f, out[0]) << "unit " << unit;
    }

    // Skinning, one bone: x' = ((c0*x + c1*y) + c2*z) + c3 with c0.x = a, c3.x = c, x = a.
    uint8_t skinVertex[32] = {}, skinned[32];
    // This is a 32-byte vertex: position x = a, everything else zero. The single influence is bone
    // index 0, so m acts as palette entry 0.
    PutFloat(skinVertex, a);
    const int32_t bone = 0;
    s_SkinVertices_NEON(m, skinVertex, skinVertex + 32, &bone, skinned);
    EXPECT_EQ(0.0f, GetFloat(skinned));
}
