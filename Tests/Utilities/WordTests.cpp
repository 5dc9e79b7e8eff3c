/*
 * Tests string helpers: printf-style formatting with fixed output limits, ASCII-only case changes,
 * case-insensitive comparison, splitting, repeated replacement, atol-like integer parsing that
 * saturates, and prefix and concatenation checks.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/Word.h"
#include <climits>

TEST(Format, CutsOutputAtTheBufferEnd)
{
    EXPECT_EQ(Format("%d-%s-%.2f", 12, "ab", 1.5), "12-ab-1.50");
    std::string big(20000, 'x');
    std::string cut = Format("%s", big.c_str());
    // Output is cut to at most 10239 characters; 10238 characters plus one more fits exactly.
    EXPECT_EQ(cut.size(), 10239u);
    EXPECT_EQ(cut, big.substr(0, 10239));
    EXPECT_EQ(FormatString("%s!", std::string(10238, 'y').c_str()), std::string(10238, 'y') + "!");
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(Format, IntegerStringKeepsAtMost254Characters)
{
    EXPECT_EQ(FormatIntegerString(-42, "%lld"), "-42");
    // A requested width of 300 is cut to 254 characters.
    EXPECT_EQ(FormatIntegerString(7, "%0300lld").size(), 254u);
}

TEST(Word, CaseChangesOnlyAsciiLetters)
{
    // Digits and the characters next to the letter ranges, @ [ ` {, are left unchanged.
    EXPECT_EQ(ToLowerString("AbZ@[`{09"), "abz@[`{09");
    EXPECT_EQ(ToUpperString("aBz@[`{09"), "ABZ@[`{09");
    // UTF-8 bytes pass through untouched.
    EXPECT_EQ(ToUpperString("caf\xC3\xA9"), "CAF\xC3\xA9");
    std::string text = "Mixed";
    ToUpperInPlace(text);
    EXPECT_EQ(text, "MIXED");
}

TEST(Word, StrICmpReturnsSignedDifference)
{
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {
        {"Hello", "hELLO", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1}, {"", "", 0},
        // Bytes above 0x7F compare as signed characters, so they sort before ASCII.
        {"\xC3", "a", -1},
    };
    for (const Case& c : cases)
    {
        int r = StrICmp(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // The result is the difference of the first differing characters after case folding, here 'c'
    // - 'd' = -1.
    EXPECT_EQ(StrICmp("abc", "abd"), 'c' - 'd');
}

TEST(Word, SplitStringDropsEmptyPieces)
{
    EXPECT_EQ(SplitString("a,,b,c,", ','), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitString(",,,", ','), std::vector<std::string>{});
    EXPECT_EQ(SplitString("one", ','), std::vector<std::string>{"one"});
    const char raw[] = {'x', ';', 'y', ';', 'z'};
    // The length overload reads only the first three bytes, x;y, so z is never seen.
    EXPECT_EQ(SplitString(raw, 3, ';'), (std::vector<std::string>{"x", "y"}));
}

TEST(Word, ReplaceStringScansOnAfterEachReplacement)
{
    struct Case { const char* text; const char* from; const char* to; size_t start; const char* expected; };
    // Scanning resumes after each inserted text; a start of 2 skips the first dot at index 1; an
    // empty search text changes nothing; and replacing with empty text can remove everything.
    const Case cases[] = {
        {"aaa", "a", "aa", 0, "aaaaaa"}, // the inserted text is not scanned again
        {"a.b.c", ".", "/", 2, "a.b/c"},
        {"abc", "", "x", 0, "abc"},
        {"abcabc", "abc", "", 0, ""},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        ReplaceString(text, c.from, c.to, c.start);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(Word, StringToIntReadsLikeAtol)
{
    struct Case { const char* text; int value; };
    const Case cases[] = {
        {"42", 42}, {"  -17abc", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
}

TEST(Word, PrefixAndConcat)
{
    EXPECT_TRUE(BeginsWith("Assets/Foo", "Assets/"));
    EXPECT_FALSE(BeginsWith("Ass", "Assets"));
    // An empty prefix matches any text, and a text shorter than the prefix never matches.
    EXPECT_TRUE(BeginsWith("x", ""));
    EXPECT_EQ(ConcatCStrings("ab", "cd"), "abcd");
}
