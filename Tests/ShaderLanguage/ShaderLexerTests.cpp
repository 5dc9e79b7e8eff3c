// Token streams of the scanner: conditions, keyword priority, numbers, comments and directives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/ShaderLexer.h"
#include "ShaderParser.hpp"

namespace
{
// Prints the keyword tokens used below by bare name through the NAME macro; any other code prints
// as "token" and its number, so an unexpected token is visible in a failed comparison.
std::string TokenName(int token)
{
    switch (token)
    {
#define NAME(t) case TOK_##t: return #t;
        NAME(SHADER) NAME(SUBSHADER) NAME(PASS) NAME(ZTEST) NAME(ALPHATEST) NAME(OFF) NAME(ON) NAME(COLORMASK)
        NAME(BLEND) NAME(FOG) NAME(MODE) NAME(DENSITY) NAME(BIND) NAME(COMBINE) NAME(DOUBLE) NAME(SETTEXTURE)
        NAME(COLOR) NAME(COLORMATERIAL) NAME(LIGHTING) NAME(TEXGEN) NAME(ONE) NAME(CONSTANTCOLOR)
#undef NAME
        default: return "token" + std::to_string(token);
    }
}

// What one scan produced: printed tokens, scanner diagnostics and the line the lexer stood on at
// the end.
struct Scan
{
    std::vector<std::string> tokens;
    Shivra::ShaderErrors errors;
    int finalLine = 0;
};

// Scans until the lexer returns token 0 and prints each token together with its value.
Scan ScanAll(const std::string& text)
{
    Scan scan;
    Shivra::ShaderLexer lexer;
    lexer.BeginScan(text.data(), text.size(), &scan.errors);
    // Capping at 1000 tokens keeps a lexer that never reaches 0 from hanging the test.
    for (int guard = 0; guard < 1000; ++guard)
    {
        SHL_STYPE value;
        const int token = lexer.NextToken(value);
        if (token == 0)
            break;
        std::string entry;
        switch (token)
        {
            case TOK_ID:
            case TOK_STRING:
            case TOK_PROPERTY_NAME:
                // Text-carrying tokens hand over a heap string, which is copied into the entry and
                // then deleted here.
                entry = std::string(token == TOK_ID ? "ID " : token == TOK_STRING ? "STRING " : "PROP ") + *value.text;
                delete value.text;
                break;
            case TOK_NUMBER:
            {
                char number[32];
                // %g prints 0.5 as "0.5" and 1.0 as "1", the forms the expected strings use.
                std::snprintf(number, sizeof number, "NUMBER %g", value.floatValue);
                entry = number;
                break;
            }
            case TOK_COMPARE_FUNC: entry = "COMPARE_FUNC " + std::to_string(value.intValue); break;
            case TOK_MASK_BITS: entry = "MASK_BITS " + std::to_string(value.intValue); break;
            case TOK_BLEND_FACTOR: entry = "BLEND_FACTOR " + std::to_string(value.intValue); break;
            case TOK_FOG_MODE: entry = "FOG_MODE " + std::to_string(value.intValue); break;
            case TOK_CHANNEL: entry = "CHANNEL " + std::to_string(value.intValue); break;
            case TOK_COMBINER_SOURCE: entry = "SOURCE " + std::to_string(value.intValue); break;
            case TOK_TEXTURE_DIM: entry = "DIM " + std::to_string(value.intValue); break;
            case TOK_COLOR_MATERIAL_MODE: entry = "CM " + std::to_string(value.intValue); break;
            default:
                // Codes below 256 are single characters and print quoted, so the opening brace
                // token appears as '{'; higher codes go through TokenName.
                entry = token < 256 ? std::string("'") + char(token) + "'" : TokenName(token);
        }
        scan.tokens.push_back(entry);
    }
    // Taken before EndScan ends the scan.
    scan.finalLine = lexer.GetLine();
    lexer.EndScan();
    return scan;
}

// Separates parts with " | " and no leading separator; no parts give the empty string the
// directive test expects.
std::string Join(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : " | ") + part;
    return joined;
}

struct TokenCase
{
    const char* text;
    const char* expected;
};

// Keywords match in any case but only as whole words, so "Subshaders" is an ID; a minus touching a
// number joins it while a detached one is a character, and an exponent is not part of a number;
// block comments nest, "[ _A]" with a space is not a property name, a texture dimension splits
// from letters after it, words after ColorMaterial are skipped across lines until a mode, and an
// unterminated quote comes back as the character itself.
const TokenCase kTokenCases[] = {
    {"SubShader subshader SUBSHADER Subshaders", "SUBSHADER | SUBSHADER | SUBSHADER | ID Subshaders"},
    {"ZTest LEqual", "ZTEST | COMPARE_FUNC 4"},
    {"ZTest True", "ZTEST | COMPARE_FUNC 4"},
    {"ZTest Off", "ZTEST | OFF"},
    {"ColorMask RGB", "COLORMASK | MASK_BITS 14"},
    {"ColorMask 0", "COLORMASK | MASK_BITS 0"},
    {"ColorMask A", "COLORMASK | MASK_BITS 1"},
    {"ColorMask RGBX", "COLORMASK | ID RGBX"},
    {"ColorMask Off", "COLORMASK | OFF"},
    {"Blend One One", "BLEND | BLEND_FACTOR 1 | BLEND_FACTOR 1"},
    {"Blend ConstantColor Zero", "BLEND | BLEND_FACTOR 1 | BLEND_FACTOR 0"},
    {"Blender", "ID Blender"},
    {"Fog { Mode Exp2 Density 0.5 } Color",
     "FOG | '{' | MODE | FOG_MODE 3 | DENSITY | NUMBER 0.5 | '}' | COLOR"},
    {"Bind \"Vertex\", vertex", "BIND | STRING Vertex | ',' | CHANNEL 1"},
    {"Bind \"Color\", color", "BIND | STRING Color | ',' | CHANNEL 2"},
    {"Bind \"x\", attr15", "BIND | STRING x | ',' | CHANNEL 28"},
    {"SetTexture [_A] { combine texture * primary double }",
     "SETTEXTURE | PROP _A | '{' | COMBINE | SOURCE 1 | '*' | SOURCE 3 | DOUBLE | '}'"},
    {"SetTexture [_A] { previous alpha constant alpha texture  alpha }",
     "SETTEXTURE | PROP _A | '{' | SOURCE 4 | SOURCE 6 | SOURCE 1 | ID alpha | '}'"},
    {"SetTexture [_A] { one constantcolor }", "SETTEXTURE | PROP _A | '{' | ONE | CONSTANTCOLOR | '}'"},
    {"2dx", "DIM 2 | ID x"},
    {"-.5 1. - 1 1e5", "NUMBER -0.5 | NUMBER 1 | '-' | NUMBER 1 | NUMBER 1 | ID e5"},
    {"/* a /* nested */ still comment */ X", "ID X"},
    {"[ _A]", "'[' | ID _A | ']'"},
    {"ColorMaterial x\n y \n AmbientAndDiffuse Lighting", "COLORMATERIAL | CM 2 | LIGHTING"},
    {"\"open", "'\"' | ID open"},
};

TEST(ShaderLexer, TokenStreams)
{
    for (const TokenCase& c : kTokenCases)
    {
        EXPECT_EQ(Join(ScanAll(c.text).tokens), c.expected) << c.text;
    }
    // A NUL byte inside the text ends the input.
    EXPECT_EQ(Join(ScanAll(std::string("a\0b", 3)).tokens), "ID a");
}

// A text and the line the lexer should report after scanning it.
struct LineCase
{
    const char* text;
    int line;
};

TEST(ShaderLexer, LineCounting)
{
    const LineCase cases[] = {
        {"a\r\nb\n\rc\rd\ne", 5},
        {"#line 100\nx", 100},
        {"#line 99999999999999999999999999\n", 2147483647},
        // The highest line number stays where it is, whatever ends a line after it.
        {"#line 2147483647\nx\ny", 2147483647},
        {"#line 2147483647\n\"a\nb\"", 2147483647},
        {"#line 2147483647\n/* a\r\n b\r */", 2147483647},
        {"\"a\nb\r\"", 2},
        {"/* a\r\n b\r c\n */", 4},
        {"ColorMaterial\n\n\nEmission", 1},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(ScanAll(c.text).finalLine, c.line) << c.text;
}

TEST(ShaderLexer, DirectivesAndScannerErrors)
{
    Scan warning = ScanAll("a\n#warning look here\nb");
    EXPECT_EQ(Join(warning.tokens), "ID a | ID b");
    ASSERT_EQ(warning.errors.GetEntries().size(), 1u);
    EXPECT_EQ(warning.errors.GetEntries().begin()->message, "look here");
    EXPECT_EQ(warning.errors.GetEntries().begin()->line, 2);
    EXPECT_TRUE(warning.errors.GetEntries().begin()->warning);
    EXPECT_FALSE(warning.errors.HasErrors());

    EXPECT_TRUE(ScanAll("#error broken\n").errors.HasErrors());

    // Each unterminated construct yields exactly one entry, an error rather than a warning, with a
    // "Parse error:" prefix.
    const struct
    {
        const char* text;
        const char* message;
    } failures[] = {
        {"x /* never closed", "Parse error: Block comment not closed (EOF in comment)"},
        {"#warning\nx", "Parse error: #warning not terminated"},
        {"#error no end", "Parse error: #error not terminated"},
        {"#line 12", "Parse error: EOF in #LINE directive"},
    };
    for (const auto& failure : failures)
    {
        Scan scan = ScanAll(failure.text);
        ASSERT_EQ(scan.errors.GetEntries().size(), 1u) << failure.text;
        EXPECT_EQ(scan.errors.GetEntries().begin()->message, failure.message);
        EXPECT_FALSE(scan.errors.GetEntries().begin()->warning);
    }
    // After a #warning with nothing on its line, the following x is not scanned either.
    EXPECT_EQ(Join(ScanAll("#warning\nx").tokens), "");
}

TEST(ShaderLexer, OwnNumberConversion)
{
    // Accepts a leading sign and a leading dot; 400 nines overflow to infinity rather than
    // failing.
    EXPECT_FLOAT_EQ(Shivra::ConvertShaderNumber("-.5"), -0.5f);
    EXPECT_FLOAT_EQ(Shivra::ConvertShaderNumber("12.25"), 12.25f);
    EXPECT_FLOAT_EQ(Shivra::ConvertShaderNumber("+3"), 3.0f);
    EXPECT_TRUE(std::isinf(Shivra::ConvertShaderNumber(std::string(400, '9').c_str())));
}
}
