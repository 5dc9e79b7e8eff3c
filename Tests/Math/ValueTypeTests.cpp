/*
 * Tests small value types and helpers: rectangle intersection and half-open containment,
 * byte/float colour conversion, growing boxes from empty, and transforming boxes. It also covers
 * the string and curve-binding hashes, and layered animation blend weights with their helper
 * functions.
 */
#include <gtest/gtest.h>
#include "Tests/Support/CaseNames.h"
#include <cmath>
#include <vector>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationBlend.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

TEST(Rectf, IntersectClampsAndContainsIsHalfOpen)
{
    Rectf a(0, 0, 10, 10);
    a.Intersect(Rectf(5, -5, 10, 10));
    // x overlaps over [5, 10] and y over [0, 5], giving a 5 by 5 rectangle at (5, 0).
    EXPECT_EQ(Rectf(5, 0, 5, 5), a);

    Rectf disjoint(0, 0, 1, 1);
    disjoint.Intersect(Rectf(5, 5, 1, 1));
    EXPECT_EQ(0.0f, disjoint.width);
    EXPECT_EQ(0.0f, disjoint.height);

    const Rectf r(1, 2, 3, 4);
    // The rectangle covers x in [1, 4) and y in [2, 6): the minimum edges are inside and the
    // maximum edges are not.
    EXPECT_TRUE(r.Contains(1, 2));
    EXPECT_TRUE(r.Contains(3.999f, 5.999f));
    EXPECT_FALSE(r.Contains(4, 3));
    EXPECT_FALSE(r.Contains(2, 6));
    EXPECT_FALSE(r.Contains(0.999f, 3));
}

TEST(Color, ByteAndFloatConversions)
{
    const ColorRGBAf f(ColorRGBA8(255, 0, 51, 128));
    EXPECT_EQ(1.0f, f.r);
    EXPECT_EQ(0.0f, f.g);
    EXPECT_FLOAT_EQ(0.2f, f.b);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, f.a);

    // Round to nearest, clamped.
    EXPECT_EQ(ColorRGBA8(255, 0, 128, 51), ConvertToColorRGBA8(ColorRGBAf(1.5f, -0.2f, 0.5f, 0.2f)));
    // Every byte value must survive the trip to float and back unchanged.
    for (int v = 0; v < 256; ++v)
    {
        const ColorRGBA8 c((uint8_t)v, (uint8_t)v, (uint8_t)v, (uint8_t)v);
        EXPECT_EQ(c, ConvertToColorRGBA8(ColorRGBAf(c)));
    }

    ColorRGBA8 word;
    word.SetUInt32(0x44332211u);
    // The lowest byte of the word becomes r and the highest becomes a.
    EXPECT_EQ(ColorRGBA8(0x11, 0x22, 0x33, 0x44), word);
}

TEST(MinMaxAABB, GrowsFromEmpty)
{
    MinMaxAABB box;
    EXPECT_FALSE(box.IsValid());
    box.Encapsulate(Vector3f(1, 2, 3));
    EXPECT_TRUE(box.IsValid());
    AABB aabb(box);
    EXPECT_EQ(Vector3f(1, 2, 3), aabb.m_Center);
    // A single point gives a zero-size box at that point.
    EXPECT_EQ(Vector3f(0, 0, 0), aabb.m_Extent);

    box.Encapsulate(Vector3f(-1, 4, 3));
    box.EncapsulateAABB(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
    // The points set x from -1 to 1 and y up to 4; the box centred at z = 10 with extent 1 takes y
    // down to -1 and z up to 11.
    EXPECT_EQ(Vector3f(-1, -1, 3), box.m_Min);
    EXPECT_EQ(Vector3f(1, 4, 11), box.m_Max);

    // Only a box untouched on all three axes of a corner counts as empty.
    MinMaxAABB partial;
    partial.m_Min.x = 0.0f;
    EXPECT_FALSE(partial.IsValid()); // max is still untouched
    partial.m_Max.y = 0.0f;
    EXPECT_TRUE(partial.IsValid());

    AABB grown(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    grown.Encapsulate(Vector3f(3, 0, 0));
    // The x range grows from [-1, 1] to [-1, 3], so the centre moves to 1 and the extent becomes
    // 2.
    EXPECT_EQ(Vector3f(1, 0, 0), grown.m_Center);
    EXPECT_EQ(Vector3f(2, 1, 1), grown.m_Extent);
}

TEST(AABB, TransformEnclosesTheTransformedCorners)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    Matrix4x4f m;
    m.SetTRS(Vector3f(5, -1, 2), EulerToQuaternion(Vector3f(0.3f, 0.9f, -0.4f)), Vector3f(2, -1, 0.5f));
    AABB out = box;
    TransformAABB(out, m, out); // in place
    MinMaxAABB expected;
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i pick the sign on x, y and z, so the loop visits all eight corners.
        const Vector3f sign(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
        const Vector3f corner = box.m_Center + Scale(box.m_Extent, sign);
        expected.Encapsulate(m.MultiplyPoint3(corner));
    }
    EXPECT_TRUE(CompareApproximately(expected.GetCenter(), out.m_Center, 1e-4f));
    EXPECT_TRUE(CompareApproximately(expected.GetExtent(), out.m_Extent, 1e-4f));

    AABB rotated;
    TransformAABBByMatrix3x3(box, Matrix3x3(m), rotated);
    // Without the translation only the centre shifts, by the matrix's position; the extent stays
    // the same.
    EXPECT_TRUE(CompareApproximately(out.m_Center - m.GetPosition(), rotated.m_Center, 1e-4f));
    EXPECT_TRUE(CompareApproximately(out.m_Extent, rotated.m_Extent, 1e-4f));
}

TEST(HashString, ElfHashOfSignedBytes)
{
    EXPECT_EQ(0u, HashString(""));
    EXPECT_EQ(0x61u, HashString("a"));
    // 'a' is 0x61; for "ab" the hash becomes 0x61 · 16 + 0x62 = 0x672.
    EXPECT_EQ(0x672u, HashString("ab"));
    // Long enough for the top nibble to fold back in.
    uint32_t h = 0;
    for (const char* s = "Root/Spine1/Spine2/LeftArm"; *s; ++s)
    {
        uint32_t t = h * 16 + (uint32_t)(unsigned char)*s;
        uint32_t g = t & 0xF0000000u;
        h = t ^ g ^ (g >> 24);
    }
    EXPECT_EQ(h, HashString("Root/Spine1/Spine2/LeftArm"));
    // A byte above 127 is added as a negative number, whose top nibble then folds back in.
    EXPECT_EQ(0x0FFFFF19u, HashString("\xE9"));

    EXPECT_EQ(2u, CalculateCurveBindingHash("", 0, ""));
    EXPECT_EQ(2u, CalculateCurveBindingHash("", 1, ""));
    // A non-empty binding hash is the XOR of the two string hashes and the type number.
    EXPECT_EQ(HashString("Arm") ^ HashString("m_LocalPosition") ^ 4u, CalculateCurveBindingHash("Arm", 4, "m_LocalPosition"));
}

struct BlendState
{
    int layer;
    float weight;
    bool enabled;
};

struct BlendCase
{
    const char* name;
    std::vector<BlendState> states; // already in blend order
    std::vector<float> expected;
};

class BlendWeights : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendWeights, NormaliseByLayer)
{
    const BlendCase& c = GetParam();
    // Filled with -1 so that any weight the function fails to write shows up.
    std::vector<float> out(c.states.size(), -1.0f);
    CalculateLayeredBlendWeights(
        (int)c.states.size(), [&](int j) { return c.states[j].layer; }, [&](int j) { return c.states[j].weight; },
        [&](int j) { return c.states[j].enabled; }, out.data());
    for (size_t j = 0; j < out.size(); ++j)
        EXPECT_NEAR(c.expected[j], out[j], 1e-6f) << c.name << " state " << j;
}

// A partial upper layer leaves the rest to the one below: 0.25 above leaves 0.75. With three
// layers, 0.5 leaves 0.5, of which layer 1 takes half (0.25) and layer 0 the remaining 0.25.
INSTANTIATE_TEST_SUITE_P(Cases, BlendWeights,
    ::testing::Values(
        BlendCase{"single", {{0, 0.5f, true}}, {1.0f}},
        BlendCase{"one layer shares", {{0, 1, true}, {0, 1, true}}, {0.5f, 0.5f}},
        BlendCase{"higher full layer takes all", {{1, 1, true}, {0, 1, true}, {0, 0.3f, true}}, {1, 0, 0}},
        BlendCase{"higher partial layer", {{1, 0.25f, true}, {0, 1, true}}, {0.25f, 0.75f}},
        BlendCase{"all zero", {{0, 0, true}, {0, 0, true}}, {0, 0}},
        BlendCase{"disabled ends at zero", {{0, 1, true}, {0, 5, false}, {0, 1, true}}, {0.5f, 0, 0.5f}},
        // A disabled state between layers must not merge the lower layer into the higher one.
        BlendCase{"disabled between layers", {{2, 1, true}, {1, 1, false}, {1, 1, true}}, {1, 0, 0}},
        BlendCase{"three layers", {{2, 0.5f, true}, {1, 0.5f, true}, {0, 1, true}}, {0.5f, 0.25f, 0.25f}}),
    TestSupport::NameWithUnderscores());

TEST(BlendWeights, ManyStatesUseHeapScratchAndStillNormalise)
{
    const int count = 1200;
    std::vector<float> out(count);
    CalculateLayeredBlendWeights(
        count, [](int j) { return j < 600 ? 1 : 0; }, [](int) { return 0.001f; }, [](int) { return true; }, out.data());
    float sum = 0.0f;
    for (float w : out)
        sum += w;
    EXPECT_NEAR(1.0f, sum, 1e-3f);
    // The first and last states of the upper layer must get the same weight.
    EXPECT_NEAR(out[0], out[599], 1e-9f);
    // The upper layer sums to 0.6 and leaves 0.4 of the weight to the lower one.
    EXPECT_NEAR(0.001f / 0.84f, out[0], 1e-6f);
    EXPECT_GT(out[0], out[600]);
}

TEST(BlendWeights, MaskBitsBeyondTheWordAreOff)
{
    // Bit 31 is the top bit of the 32-bit mask; indices 32 and -1 fall outside it and read as off.
    EXPECT_TRUE(BlendMaskBit(0x80000000u, 31));
    EXPECT_FALSE(BlendMaskBit(0xFFFFFFFFu, 32));
    EXPECT_FALSE(BlendMaskBit(0xFFFFFFFFu, -1));
    // A divisor as small as 0.0001 gives 0 instead of a reciprocal.
    EXPECT_EQ(0.0f, GuardedReciprocal(0.0001f));
    EXPECT_EQ(0.5f, GuardedReciprocal(2.0f));
    EXPECT_EQ(0.0f, NormalizedTime(3.0, 0.0f));
    // NormalizedTime divides the time by the length, so 3 / 2 = 1.5, and it returns 0 for a zero
    // length.
    EXPECT_EQ(1.5f, NormalizedTime(3.0, 2.0f));
}
