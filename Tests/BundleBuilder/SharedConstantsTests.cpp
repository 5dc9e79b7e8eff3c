/*
 * Checks the reader of C# constant declarations and the lookup that swaps a whole ${Name}
 * reference for its text. ParseSharedConstants fills a name-to-text map and appends "file:line:
 * message" strings to an error list. The tests expect it to return false whenever an error was
 * reported. SubstituteConstant is then given such a map to resolve a value.
 */
#include <gtest/gtest.h>

#include "Tools/BundleBuilder/SharedConstants.h"

using namespace BundleTools;

// One table row: a trace label, the C# source text, and the exact name-to-text map the parse must
// produce.
struct ConstantCase
{
    const char* name;
    const char* source;
    std::map<std::string, std::string> expected;
};

TEST(SharedConstants, ReadsConstStringDeclarations)
{
    const ConstantCase cases[] = {
        {"plain", "public static class N { public const string A = \"Main Camera\"; }", {{"A", "Main Camera"}}},
        {"escapes", R"(const string E = "a\"b\\c\n\u00e9";)", {{"E", "a\"b\\c\n\xC3\xA9"}}},
        {"verbatim", R"(internal const string V = @"C:\x ""q""";)", {{"V", "C:\\x \"q\""}}},
        {"surrogate pair", R"(const string S = "a\uD83D\uDE00b";)", {{"S", "a\xF0\x9F\x98\x80" "b"}}},
        {"several, other members ignored",
         "const string A = \"1\";\n  public const int N = 3;\n  static readonly string R = \"no\";\n  const string B=\"2\";",
         {{"A", "1"}, {"B", "2"}}},
    };
    for (const ConstantCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh map and error list for each case, so one case's output cannot leak into the next
        // comparison.
        std::map<std::string, std::string> constants;
        std::vector<std::string> errors;
        EXPECT_TRUE(ParseSharedConstants(c.source, constants, errors, "N.cs"));
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(constants, c.expected);
    }
}

TEST(SharedConstants, RefusesDuplicatesAndBrokenLiterals)
{
    std::map<std::string, std::string> constants;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseSharedConstants("const string A = \"1\";\nconst string A = \"2\";\nconst string B = \"open\n", constants,
                                      errors, "N.cs"));
    // ASSERT rather than EXPECT, so the indexing below is never reached with a wrong count.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "N.cs:2: constant A is defined twice");
    EXPECT_EQ(errors[1], "N.cs:3: the text of constant B cannot be read");
    EXPECT_EQ(constants.at("A"), "1");
}

// Texts that have no UTF-8 form would make the builder's JSON unprintable: they are refused.
TEST(SharedConstants, RefusesTextsThatAreNotUtf8)
{
    // Each source holds one constant whose text has no UTF-8 form. The last one puts byte \xE9
    // straight into the C++ literal, so the parser sees the raw byte rather than an escape.
    const char* const sources[] = {
        R"(const string L = "\uD83D";)",          // high surrogate alone
        R"(const string L = "\uD83Dx";)",         // high surrogate before a plain character
        R"(const string L = "\uD83D\u0041";)",    // high surrogate before a non-surrogate
        R"(const string L = "\uDE00";)",          // low surrogate alone
        "const string L = \"caf\xE9\";",         // a Latin-1 byte in the file
    };
    for (const char* source : sources)
    {
        SCOPED_TRACE(source);
        std::map<std::string, std::string> constants;
        std::vector<std::string> errors;
        EXPECT_FALSE(ParseSharedConstants(source, constants, errors, "N.cs"));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "N.cs:1: the text of constant L cannot be read");
        // A refused text adds nothing to the map.
        EXPECT_TRUE(constants.empty());
    }
}

TEST(SharedConstants, SubstitutesWholeReferencesOnly)
{
    const std::map<std::string, std::string> constants = {{"Level", "Main"}};
    std::string result, error;
    // Only a value that is exactly ${Name} is replaced. Text around a reference leaves the value
    // unchanged and still succeeds, and an unknown name fails with a message that quotes it.
    EXPECT_TRUE(SubstituteConstant("${Level}", constants, result, &error));
    EXPECT_EQ(result, "Main");
    EXPECT_TRUE(SubstituteConstant("x${Level}", constants, result, &error));
    EXPECT_EQ(result, "x${Level}");
    EXPECT_FALSE(SubstituteConstant("${Nope}", constants, result, &error));
    EXPECT_EQ(error, "unknown shared constant \"Nope\"");
}
