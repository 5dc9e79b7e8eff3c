#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Filters/Mesh/PackedBitVector.h"

TEST(PackedBitVectors, IntegerStreamsPackLeastSignificantBitFirst)
{
    struct Case
    {
        std::vector<UInt32> values;
        int width;
        std::vector<UInt8> bytes;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 2, {0xE4}},
        {{0, 0, 0}, 0, {}},
        {{0xFFFFFFFFu}, 32, {0xFF, 0xFF, 0xFF, 0xFF}},
        {{31, 1}, 5, {0x3F, 0x00}},
    };
    for (const Case& c : cases)
    {
        IntBitVector vector;
        vector.Encode(c.values.data(), c.values.size());
        EXPECT_EQ(vector.m_BitSize, c.width);
        EXPECT_EQ(vector.m_Data, c.bytes);
        std::vector<UInt32> back(c.values.size(), 99);
        ASSERT_TRUE(vector.Decode(back.data()));
        EXPECT_EQ(back, c.values);
    }
}

TEST(PackedBitVectors, FloatStreamsTruncateAndKeepTheirEnds)
{
    const float values[4] = {-1.0f, 0.0f, 0.5f, 1.0f};
    FloatBitVector vector;
    vector.Encode(values, 4, 8, false);
    ASSERT_EQ(vector.m_BitSize, 8);
    EXPECT_EQ(vector.m_Data, (std::vector<UInt8>{0x00, 0x7F, 0xBF, 0xFF}));
    float back[4];
    ASSERT_TRUE(vector.Decode(back));
    EXPECT_EQ(back[0], -1.0f);
    EXPECT_FLOAT_EQ(back[3], 1.0f);
    EXPECT_NEAR(back[2], 0.5f, 2.0f / 255);

    // Equal values have no range: width 0 decodes as the start, and widening stays finite.
    const float same[3] = {2.5f, 2.5f, 2.5f};
    FloatBitVector flat;
    flat.Encode(same, 3, 8, true);
    EXPECT_LE(flat.m_BitSize, 32);
    ASSERT_TRUE(flat.Decode(back, 0, 3));
    EXPECT_EQ(back[2], 2.5f);
    flat.m_BitSize = 0;
    flat.m_Data.clear();
    ASSERT_TRUE(flat.Decode(back, 0, 3));
    EXPECT_EQ(back[1], 2.5f);
}

TEST(PackedBitVectors, HostileRecordsAreRefused)
{
    IntBitVector wide;
    wide.m_NumItems = 1;
    wide.m_BitSize = 40;
    wide.m_Data.assign(8, 0xFF);
    UInt32 out[4] = {};
    EXPECT_FALSE(wide.Decode(out));

    IntBitVector short_;
    short_.m_NumItems = 0x7FFFFFFF;
    short_.m_BitSize = 8;
    short_.m_Data.assign(4, 1);
    EXPECT_FALSE(short_.Decode(out));

    FloatBitVector floats;
    floats.m_NumItems = 3;
    floats.m_BitSize = 16;
    floats.m_Range = 1.0f;
    floats.m_Data.assign(5, 0);
    float values[3];
    EXPECT_FALSE(floats.Decode(values));
    floats.m_Data.assign(6, 0);
    EXPECT_TRUE(floats.Decode(values));
    EXPECT_FALSE(floats.Decode(values, 2, 2));
}
