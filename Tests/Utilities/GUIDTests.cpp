/*
 * Checks how a GUID's four 32-bit words become 32 lowercase hex characters and back, that
 * generated GUIDs carry the random version-4 markers, and that malformed text is refused.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/GUID.h"
#include <cstring>

TEST(GUID, TextWritesEachWordFromItsLowestDigitUp)
{
    struct Case { uint32_t words[4]; const char* text; };
    // Each word is written from its lowest nibble up, so 0x12345678 becomes 87654321, and
    // StringToGUID reads the same order back.
    const Case cases[] = {
        {{0x12345678, 0, 0, 0}, "87654321000000000000000000000000"},
        {{0, 0xABCDEF01, 0x0000000F, 0xF0000000}, "0000000010fedcbaf00000000000000f"},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, "ffffffffffffffffffffffffffffffff"},
    };
    for (const Case& c : cases)
    {
        GUID guid;
        for (int i = 0; i < 4; ++i)
            guid.data[i] = c.words[i];
        EXPECT_EQ(GUIDToString(guid), c.text);
        GUID back;
        ASSERT_TRUE(StringToGUID(c.text, back));
        EXPECT_EQ(back, guid);
    }
}

TEST(GUID, BytesInMemoryOrderAreWrittenLowNibbleFirst)
{
    GUID guid;
    const uint8_t bytes[16] = {0x1F, 0x2E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5};
    memcpy(guid.data, bytes, 16);
    // Taken byte by byte in memory, each byte also comes out low nibble first: 0x1F gives f1, and
    // the last byte 0xA5 gives 5a.
    EXPECT_EQ(GUIDToString(guid), "f1e2" + std::string(26, '0') + "5a");
}

TEST(GUID, GeneratedGuidsAreRandomVersion4)
{
    GUID a = GenerateGUID(), b = GenerateGUID();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.IsValid());
    uint8_t bytes[16];
    memcpy(bytes, a.data, 16);
    // The high nibble of byte 6 holds version 4, and the top two bits of byte 8 hold the variant
    // bits 10.
    EXPECT_EQ(bytes[6] >> 4, 4);
    EXPECT_EQ(bytes[8] >> 6, 2);
}

TEST(GUID, MalformedTextIsRefused)
{
    GUID guid = GenerateGUID();
    // The texts are empty, too short, holding a non-hex character, and one character too long;
    // after each refusal the output is no longer valid, so the generated value is not kept.
    for (const char* text : {"", "1234", "g0000000000000000000000000000000", "000000000000000000000000000000000"})
    {
        EXPECT_FALSE(StringToGUID(text, guid)) << text;
        EXPECT_FALSE(guid.IsValid());
    }
}
