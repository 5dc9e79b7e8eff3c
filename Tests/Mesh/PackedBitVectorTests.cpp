/*
 * Checks the packed bit streams used for mesh data: integer streams sized to their largest value,
 * float streams quantised over their min to max span, and quaternions kept as three components
 * plus a dropped-component index and sign. Each test encodes, inspects the public fields
 * m_NumItems, m_BitSize, m_Start, m_Range and m_Data, and decodes back. Records forged by hand
 * check that Decode returns false instead of reading past m_Data. Items sit least significant bit
 * first and back to back across byte boundaries, so an IntBitVector given a FloatBitVector's
 * fields reads its raw codes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Filters/Mesh/PackedBitVector.h"

TEST(PackedBitVectors, IntegerStreamsPackLeastSignificantBitFirst)
{
    // One integer stream: its input values, the width Encode is expected to choose and the exact
    // packed bytes.
    struct Case
    {
        std::vector<UInt32> values;
        int width;
        std::vector<UInt8> bytes;
    };
    // The width is the bit count of the largest value, and items pack low bits first. For example
    // {0,1,2,3} at 2 bits is 0 | 1<<2 | 2<<4 | 3<<6 = 0xE4, and {31,1} at 5 bits is 31 | 1<<5 =
    // 0x3F followed by a zero byte, because 10 bits take two bytes. All zeros need no bits and no
    // bytes at all.
    const Case cases[] = {
        {{0, 1, 2, 3}, 2, {0xE4}},
        {{0, 0, 0}, 0, {}},
        {{0xFFFFFFFFu}, 32, {0xFF, 0xFF, 0xFF, 0xFF}},
        {{31, 1}, 5, {0x3F, 0x00}},
        {{0, 1, 2, 3, 4, 5}, 3, {0x88, 0xC6, 0x02}},
    };
    for (const Case& c : cases)
    {
        IntBitVector vector;
        vector.Encode(c.values.data(), c.values.size());
        EXPECT_EQ(vector.m_BitSize, c.width);
        EXPECT_EQ(vector.m_Data, c.bytes);
        // Prefilled with 99 so the comparison proves Decode wrote every item, even the width-0
        // ones.
        std::vector<UInt32> back(c.values.size(), 99);
        ASSERT_TRUE(vector.Decode(back.data()));
        EXPECT_EQ(back, c.values);
    }
}

TEST(PackedBitVectors, FloatStreamsTruncateAndKeepTheirEnds)
{
    // The span runs from -1 to 1, so m_Start is -1 and the range is 2. Each code is (v - start) /
    // range x 255, truncated: 0 gives 127.5, so 0x7F, and 0.5 gives 191.25, so 0xBF.
    const float values[4] = {-1.0f, 0.0f, 0.5f, 1.0f};
    FloatBitVector vector;
    vector.Encode(values, 4, 8, false);
    ASSERT_EQ(vector.m_BitSize, 8);
    EXPECT_EQ(vector.m_Data, (std::vector<UInt8>{0x00, 0x7F, 0xBF, 0xFF}));
    float back[4];
    ASSERT_TRUE(vector.Decode(back));
    // The ends decode exactly. The middle values are off by up to one step, for example 191/255 x
    // 2 - 1 = 0.498 for 0.5.
    EXPECT_EQ(back[0], -1.0f);
    EXPECT_FLOAT_EQ(back[3], 1.0f);
    EXPECT_NEAR(back[2], 0.5f, 2.0f / 255);

    // Equal values have no range: width 0 decodes as the start, and widening stays finite.
    const float same[3] = {2.5f, 2.5f, 2.5f};
    FloatBitVector flat;
    // The last argument lets Encode pick another width, yet it must stay within 32 bits even
    // though the range is zero.
    flat.Encode(same, 3, 8, true);
    EXPECT_LE(flat.m_BitSize, 32);
    ASSERT_TRUE(flat.Decode(back, 0, 3));
    EXPECT_EQ(back[2], 2.5f);
    // With the width and data cleared by hand, decoding must still produce m_Start for every item.
    flat.m_BitSize = 0;
    flat.m_Data.clear();
    ASSERT_TRUE(flat.Decode(back, 0, 3));
    EXPECT_EQ(back[1], 2.5f);
}

TEST(PackedBitVectors, FloatCodesTruncateTowardZero)
{
    // The span is 0 to 1, so the codes are v x 255 truncated: 0.1 gives 25.5, so 25 = 0x19, and
    // 0.25 gives 63.75, so 63 = 0x3F.
    const float values[4] = {0.0f, 0.1f, 0.25f, 1.0f};
    FloatBitVector vector;
    vector.Encode(values, 4, 8, false);
    EXPECT_EQ(vector.m_Data, (std::vector<UInt8>{0x00, 0x19, 0x3F, 0xFF}));
    float back[4];
    ASSERT_TRUE(vector.Decode(back));
    // 25/255 and 63/255: truncation makes the decoded values fall below the inputs, not around
    // them.
    EXPECT_NEAR(back[1], 0.0980392f, 1e-6f);
    EXPECT_NEAR(back[2], 0.2470588f, 1e-6f);
    EXPECT_EQ(back[3], 1.0f);
}

TEST(PackedBitVectors, HostileRecordsAreRefused)
{
    IntBitVector wide;
    wide.m_NumItems = 1;
    // Items wider than 32 bits are refused, however much data there is.
    wide.m_BitSize = 40;
    wide.m_Data.assign(8, 0xFF);
    UInt32 out[4] = {};
    EXPECT_FALSE(wide.Decode(out));

    IntBitVector short_;
    // The claimed item count needs far more bytes than the 4 present, so Decode must return false
    // instead of reading past them.
    short_.m_NumItems = 0x7FFFFFFF;
    short_.m_BitSize = 8;
    short_.m_Data.assign(4, 1);
    EXPECT_FALSE(short_.Decode(out));

    FloatBitVector floats;
    floats.m_NumItems = 3;
    floats.m_BitSize = 16;
    floats.m_Range = 1.0f;
    // 3 items of 16 bits need 6 bytes: 5 are refused and 6 accepted.
    floats.m_Data.assign(5, 0);
    float values[3];
    EXPECT_FALSE(floats.Decode(values));
    floats.m_Data.assign(6, 0);
    EXPECT_TRUE(floats.Decode(values));
    // Items 2 and 3 would run past the 3 stored items, so the start and count form is refused too.
    EXPECT_FALSE(floats.Decode(values, 2, 2));
}

TEST(PackedBitVectors, QuaternionsKeepThreeComponentsAndASign)
{
    struct Case
    {
        Quaternionf q;
        std::vector<UInt8> bytes;
    };
    // q and -q encode to different bytes, yet the decode below gives back w with the input's sign.
    const Case cases[] = {
        {Quaternionf(0, 0, 0, 1), {0xFB, 0xF7, 0xDF, 0x7F}},
        {Quaternionf(0, 0, 0, -1), {0xFF, 0xF7, 0xDF, 0x7F}},
    };
    for (const Case& c : cases)
    {
        QuatBitVector vector;
        vector.Encode(&c.q, 1);
        EXPECT_EQ(vector.m_Data, c.bytes);
        Quaternionf back;
        ASSERT_TRUE(vector.Decode(&back));
        // The three kept components decode a little below zero, so zero is not exactly
        // representable in them.
        EXPECT_NEAR(back.x, -0.0019569f, 1e-6f);
        EXPECT_NEAR(back.y, -0.0009775f, 1e-6f);
        EXPECT_NEAR(back.z, -0.0009775f, 1e-6f);
        EXPECT_NEAR(back.w, c.q.w * 0.9999971f, 1e-6f);
    }

    // Equal largest magnitudes keep the earlier component as the dropped one.
    const Quaternionf tie(-0.7071068f, 0.7071068f, 0, 0);
    QuatBitVector vector;
    vector.Encode(&tie, 1);
    EXPECT_EQ(vector.m_Data[0] & 7, 4); // index 0 (x), negative
    Quaternionf back;
    ASSERT_TRUE(vector.Decode(&back));
    EXPECT_NEAR(back.x, tie.x, 5e-3f);
    EXPECT_NEAR(back.y, tie.y, 5e-3f);

    // Items claimed beyond the data are refused.
    vector.m_NumItems = 2;
    Quaternionf two[2];
    EXPECT_FALSE(vector.Decode(two));
}

TEST(PackedBitVectors, FloatStreamsOfEveryWidthPackBackToBack)
{
    struct Case
    {
        int width;
        std::vector<float> values;
        // Width 1 truncates 0.99 to 0. Width 5 spans -2 to 2, so 0 becomes 0.5 x 31 = 15.5, giving
        // 15. Width 13 gives 0.25 x 8191 = 2047.75, giving 2047.
        std::vector<UInt32> codes;   // the items as they sit in the stream
    };
    const Case cases[] = {
        {1, {0.0f, 1.0f, 0.99f, 1.0f, 0.0f}, {0, 1, 0, 1, 0}},
        {3, {0.0f, 0.5f, 1.0f}, {0, 3, 7}},
        {5, {-2.0f, 0.0f, 2.0f}, {0, 15, 31}},
        {13, {0.0f, 0.25f, 1.0f}, {0, 2047, 8191}},
        // (2^23 - 1) x 0.50000006 is 4194303.99...: rounded to single precision before it is
        // truncated, it is 4194304.
        {23, {0.0f, 0.50000006f, 1.0f}, {0, 4194304, 8388607}},
        {32, {0.0f, 0.5f, 1.0f}, {0, 2147483648u, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        FloatBitVector vector;
        vector.Encode(c.values.data(), c.values.size(), c.width, false);
        ASSERT_EQ(vector.m_BitSize, c.width);
        // Bytes are the bits of all items rounded up to whole bytes, with no padding per item: 5
        // items of 1 bit take one byte.
        ASSERT_EQ(vector.m_Data.size(), (c.values.size() * c.width + 7) / 8);
        // The same stream read as integers of that width.
        IntBitVector raw;
        raw.m_NumItems = vector.m_NumItems;
        raw.m_BitSize = vector.m_BitSize;
        raw.m_Data = vector.m_Data;
        std::vector<UInt32> codes(c.values.size());
        ASSERT_TRUE(raw.Decode(codes.data()));
        EXPECT_EQ(codes, c.codes);

        // Decoding from a middle item lands on its bits, wherever in a byte they start.
        const float step = vector.m_Range / (float)(c.width >= 32 ? 4294967295.0 : (double)((1ull << c.width) - 1));
        std::vector<float> back(c.values.size() - 1);
        ASSERT_TRUE(vector.Decode(back.data(), 1, (long long)back.size()));
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_NEAR(back[i], c.values[i + 1], step * 1.01f + 1e-6f) << i;
    }
}

TEST(PackedBitVectors, AnEmptyFloatStreamKeepsItsUntouchedExtremes)
{
    FloatBitVector vector;
    vector.Encode(nullptr, 0, 12, false);
    // With no items the min and max scan never runs, so start stays +infinity and range stays
    // -infinity. The requested width is still stored.
    EXPECT_EQ(vector.m_Start, std::numeric_limits<float>::infinity());
    EXPECT_EQ(vector.m_Range, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(vector.m_BitSize, 12);
    EXPECT_TRUE(vector.m_Data.empty());
    float out[1] = {7.0f};
    // Nothing is decoded, so the sentinel 7 survives.
    ASSERT_TRUE(vector.Decode(out));
    EXPECT_EQ(out[0], 7.0f);
}
