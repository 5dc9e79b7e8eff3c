/*
 * Checks the shared name tables: interned property names and built-in aliases with their kind
 * bits, whole-word search in extension lists, the keyword index limit and case-insensitive tags.
 * Some tests clear a table first, because the tables keep entries from earlier tests.
 */
#include <gtest/gtest.h>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/ShaderTags.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"

TEST(FastPropertyName, RunTimeNamesCountFromZeroAndRepeatTheirID)
{
    // Releasing names first makes run-time IDs start at 0, whatever earlier tests interned.
    FastPropertyName::ReleaseNames();
    const int first = InternShaderPropertyName("_MainTex");
    const int builtin = InternShaderPropertyName("_Time");
    const int again = InternShaderPropertyName("_MainTex");
    const int second = InternShaderPropertyName("_Color");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(second, 1) << "a built-in name must not advance the counter";
    // A built-in vector ID has 0x40000000 in its top bits and its slot, here 48, below.
    // PropertyStoreTests reads _Time from that same slot.
    EXPECT_EQ(uint32_t(builtin), 0x40000000u | 48u);
    EXPECT_STREQ(GetShaderPropertyName(second), "_Color");
}

TEST(FastPropertyName, BuiltinKindsAndAliasesNameBackToTheirSlot)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        const char* namedBack;
    } cases[] = {
        {"quarn_LightColor0", 0x40000000u, "quarn_LightColor0"},
        {"glstate_light2_position", 0x40000000u | 6, "quarn_LightPosition2"},
        {"glstate_light3_attenuation", 0x40000000u | 15, "quarn_LightAtten3"},
        {"_glesFogParams", 0x40000000u | 90, "_glesFogParams"},
        {"quarn_World2Shadow0", 0x80000000u | 2, "_World2Shadow"},
        {"quarn_World2Shadow3", 0x80000000u | 5, "_World2Shadow3"},
        {"bump", 0xC0000000u | 7, "bump"},
    };
    for (const Case& c : cases)
    {
        // Each alias resolves to its built-in ID and names back in its canonical spelling. For
        // example, glstate_light2_position names back as quarn_LightPosition2.
        FastPropertyName name(c.name);
        EXPECT_EQ(uint32_t(name.index), c.id) << c.name;
        EXPECT_STREQ(name.GetName(), c.namedBack) << c.name;
    }
    // Masking the top two bits: a built-in vector would show 0x40000000, so the lower-case _time
    // must not.
    EXPECT_NE(uint32_t(InternShaderPropertyName("_time")) & 0xC0000000u, 0x40000000u) << "case matters";
}

TEST(FastPropertyName, UnknownIDsNameAsNonInit)
{
    EXPECT_STREQ(GetShaderPropertyName(-1), "<noninit>");
    EXPECT_STREQ(GetShaderPropertyName(123456), "<noninit>");
    EXPECT_STREQ(GetShaderPropertyName(int(0x40000000u | 5000)), "<noninit>");
}

TEST(ExtensionList, MatchesWholeWordsOnly)
{
    const char* list = "GL_OES_texture_npot GL_EXT_texture_lod_bias GL_OES_depth24";
    struct Case
    {
        const char* name;
        bool found;
    } cases[] = {
        {"GL_OES_texture_npot", true},
        {"GL_OES_depth24", true},
        {"GL_EXT_texture_lod", false},
        {"GL_OES_depth", false},
        {"texture_npot", false},
        {"GL_OES_texture_npot GL_EXT_texture_lod_bias", false},
        {"", false},
    };
    // A match must be a whole word bounded by spaces or the ends of the list. A prefix, a suffix,
    // two words or an empty name does not count.
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionListHasWord(list, c.name), c.found) << c.name;
    // A longer name that begins with the wanted one comes first; the later whole word still counts.
    EXPECT_TRUE(ExtensionListHasWord("GL_OES_depth24_extra GL_OES_depth24", "GL_OES_depth24"));
    // A null list matches nothing.
    EXPECT_FALSE(ExtensionListHasWord(nullptr, "GL_OES_depth24"));
}

TEST(ShaderKeywords, BuiltinsHoldTheirBitsAndNewNamesStopAt31)
{
    ClearShaderKeywords();
    // Built-in keywords hold indices 0 to 15, and new names take 16 to 30. After that, every new
    // name gets 31, while a name already indexed keeps its index.
    EXPECT_EQ(GetShaderKeywordIndex("SPOT"), 0);
    EXPECT_EQ(GetShaderKeywordIndex("SOFTPARTICLES_ON"), 15);
    EXPECT_EQ(GetShaderKeywordIndex("MY_FIRST"), 16);
    for (int i = 17; i <= 30; ++i)
        EXPECT_EQ(GetShaderKeywordIndex(("K" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(GetShaderKeywordIndex("ONE_TOO_MANY"), 31);
    EXPECT_EQ(GetShaderKeywordIndex("ANOTHER"), 31);
    EXPECT_EQ(GetShaderKeywordIndex("MY_FIRST"), 16);
    EXPECT_EQ(GetShaderKeywordIndex("spot"), 31) << "keywords are case-sensitive";
}

TEST(ShaderTags, CaseInsensitiveWithTheFirstSpellingKept)
{
    Shivra::ClearShaderTags();
    // After the clear, the first spelling registered is the one GetShaderTagName returns, and an
    // unknown ID gives a placeholder.
    const int id = Shivra::GetShaderTagID("LightMode");
    EXPECT_EQ(Shivra::GetShaderTagID("LIGHTMODE"), id);
    EXPECT_EQ(Shivra::GetShaderTagID("lightmode"), id);
    EXPECT_STREQ(Shivra::GetShaderTagName(id), "LightMode");
    EXPECT_STREQ(Shivra::GetShaderTagName(999), "<unknown tag>");
}
