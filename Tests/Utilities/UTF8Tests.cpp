/*
 * Checks ConvertUTF8ToUTF16 on well-formed text, including characters that need a surrogate pair,
 * and on ill-formed sequences: overlong forms, encoded surrogates, values past the Unicode range,
 * bad lead and continuation bytes, and cut-off tails.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/UTF8.h"

TEST(ConvertUTF8ToUTF16, WellFormedAndIllFormedSequences)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool ok;
        std::vector<uint16_t> units;
    };
    const Case cases[] = {
        {"ascii", "abc", true, {0x61, 0x62, 0x63}},
        {"empty", "", true, {}},
        {"two-byte", "\xC3\xA9", true, {0xE9}},
        {"three-byte", "\xE2\x82\xAC", true, {0x20AC}},
        {"largest BMP", "\xEF\xBF\xBF", true, {0xFFFF}},
        {"surrogate pair", "\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"largest code point", "\xF4\x8F\xBF\xBF", true, {0xDBFF, 0xDFFF}},
        {"embedded NUL", std::string("a\0b", 3), true, {0x61, 0, 0x62}},
        {"encoded surrogate", "\xED\xA0\x80", false, {}},
        {"overlong two-byte", "\xC0\xAF", false, {}},
        {"overlong C1", "\xC1\xBF", false, {}},
        {"overlong three-byte", "\xE0\x80\xAF", false, {}},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false, {}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, {}},
        {"lead F5", "\xF5\x80\x80\x80", false, {}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false, {}},
        {"lone continuation", "a\x80", false, {}},
        {"bad continuation", "\xC3\x28", false, {}},
        {"ill-formed after good text", "ok\xE2\x28\xA1", false, {}},
        // Cut-off tails are dropped, keeping what came before.
        {"truncated three-byte", "ab\xE2", true, {0x61, 0x62}},
        {"truncated four-byte", "\xC3\xA9\xF0\x9F\x98", true, {0xE9}},
        // A tail whose present bytes are already wrong is an error, not a truncation.
        {"ill-formed tail", "x\xE2\x41", false, {}},
        {"surrogate tail", "x\xED\xA0", false, {}},
    };
    for (const Case& c : cases)
    {
        // The output starts with a stray unit so each case shows that it is replaced; on failure
        // it is left empty, even when well-formed text came before the bad bytes.
        std::vector<uint16_t> out = {0x1234};
        EXPECT_EQ(ConvertUTF8ToUTF16(c.bytes, out), c.ok) << c.what;
        EXPECT_EQ(out, c.units) << c.what;
    }
}
