// Parse trees: state scoping, tags, programs, properties, combiners and channel validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ParserTree.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/ShaderTags.h"
#include "External/shivra/Library/TextureStage.h"

using namespace Shivra;

namespace
{
// Owns the tree RunParser returns, null after a syntax error, together with the diagnostics.
struct Parsed
{
    std::unique_ptr<ParserShader> tree;
    ShaderErrors errors;
};

// The renderer defaults to 7; the program test compares it with 8, which keeps fewer subprograms.
Parsed Parse(const std::string& text, int renderer = 7)
{
    Parsed parsed;
    parsed.tree.reset(RunParser(text.data(), text.size(), renderer, parsed.errors));
    return parsed;
}

// Fetches a pass with bounds-checked at(), expects it to be a normal pass and returns it as a
// ParserPass.
const ParserPass& NormalPass(const Parsed& parsed, int subShader, int pass)
{
    const ParserBasePass& base = *parsed.tree->subShaders.at(subShader)->passes.at(pass);
    EXPECT_EQ(base.kind, ParserBasePass::kNormal);
    return static_cast<const ParserPass&>(base);
}

// Empty when there are no entries, so it can be streamed after any assertion.
std::string FirstMessage(const ShaderErrors& errors)
{
    return errors.GetEntries().empty() ? "" : errors.GetEntries().begin()->message;
}

TEST(ShaderParser, EmptyShaderAndSyntaxErrors)
{
    Parsed empty = Parse("Shader \"Name\" { }");
    ASSERT_TRUE(empty.tree);
    EXPECT_EQ(empty.tree->name, "Name");
    // The name of the last shader parsed stays available afterwards through
    // CurrentParsedShaderName.
    EXPECT_EQ(CurrentParsedShaderName(), "Name");
    EXPECT_TRUE(empty.tree->subShaders.empty());
    EXPECT_TRUE(empty.tree->fallback.empty());

    // Properties after a SubShader, state at shader level or after a pass, an empty SubShader, an
    // unquoted tag value and a property name with a space inside the brackets are all syntax
    // errors that leave no tree.
    const char* const bad[] = {
        "Shader \"A\" { SubShader { Pass { } } Properties { } }",
        "Shader \"A\" { ZWrite Off SubShader { Pass { } } }",
        "Shader \"A\" { SubShader { Pass { } ZWrite Off } }",
        "Shader \"A\" { SubShader { } }",
        "Shader \"A\" { SubShader { Tags { \"Queue\" = Opaque } Pass { } } }",
        "Shader \"A\" { SubShader { Pass { SetTexture [ _A] } } }",
        "Shader \"A\" { SubShader { Pass { Program \"vp\" { SubProgram { SetTexture [_A] 2D Bind \"v\" vertex } } } } }",
    };
    for (const char* text : bad)
    {
        Parsed parsed = Parse(text);
        EXPECT_FALSE(parsed.tree) << text;
        EXPECT_EQ(FirstMessage(parsed.errors), "Parse error: syntax error") << text;
    }
    // The misspelled Pas is on the third line, and the error carries that line.
    Parsed atLine = Parse("Shader \"A\" {\n\n SubShader { Pas { } } }");
    ASSERT_FALSE(atLine.errors.GetEntries().empty());
    EXPECT_EQ(atLine.errors.GetEntries().begin()->line, 3);
}

TEST(ShaderParser, StateScopingAndPassDefaults)
{
    Parsed parsed = Parse(R"(Shader "S" {
        Category {
            ZWrite Off
            SubShader {
                Pass { }
                Pass { ZWrite On Cull Front Blend SrcAlpha OneMinusSrcAlpha }
                Pass { ColorMask RGB Offset -1, -1.5 AlphaTest Greater [_Cutoff] }
            }
            SubShader { Pass { Blend SrcAlpha OneMinusSrcAlpha Blend Off } }
        }
        SubShader { Pass { } }
    })");
    ASSERT_TRUE(parsed.tree) << FirstMessage(parsed.errors);
    ASSERT_EQ(parsed.tree->subShaders.size(), 3u);

    // The category's ZWrite Off reaches the first pass; its other fields show the defaults of a
    // pass that sets nothing.
    const ParserShaderState& first = NormalPass(parsed, 0, 0).state;
    EXPECT_FALSE(first.depthWrite);
    EXPECT_EQ(first.depthFunc, 4);
    EXPECT_EQ(first.cullMode, 2);
    EXPECT_EQ(first.srcBlend, 1);
    EXPECT_EQ(first.dstBlend, 0);
    EXPECT_EQ(first.colorMask, 15);
    EXPECT_FALSE(first.lighting);
    EXPECT_EQ(first.alphaFunc, 0);
    EXPECT_EQ(first.fogMode, -1);
    // The default fog colour refers to the quarn_FogColor property rather than holding a literal.
    EXPECT_EQ(first.fogColor.colorPropertyID, InternShaderPropertyName("quarn_FogColor"));

    const ParserShaderState& second = NormalPass(parsed, 0, 1).state;
    EXPECT_TRUE(second.depthWrite);
    EXPECT_EQ(second.cullMode, 1);
    EXPECT_EQ(second.srcBlend, 5);
    EXPECT_EQ(second.dstBlend, 10);
    // A single Blend pair sets the alpha factors to the same values as the colour ones.
    EXPECT_EQ(second.srcBlendAlpha, 5);
    EXPECT_EQ(second.dstBlendAlpha, 10);

    const ParserShaderState& third = NormalPass(parsed, 0, 2).state;
    EXPECT_FALSE(third.depthWrite);  // the second pass's ZWrite On stayed in its pass
    EXPECT_EQ(third.colorMask, 14);
    EXPECT_FLOAT_EQ(third.offsetFactor, -1.0f);
    EXPECT_FLOAT_EQ(third.offsetUnits, -1.5f);
    // AlphaTest with a bracketed name stores a property reference as its reference value.
    EXPECT_EQ(third.alphaFunc, 5);
    EXPECT_EQ(third.alphaRef.propertyID, InternShaderPropertyName("_Cutoff"));

    // Blend Off after a Blend restores the default source factor 1 seen in the first pass.
    EXPECT_EQ(NormalPass(parsed, 1, 0).state.srcBlend, 1);
    EXPECT_TRUE(NormalPass(parsed, 2, 0).state.depthWrite);  // the category ended
}

TEST(ShaderParser, TagsLateInSubShaderAndPassTagsCannotOverride)
{
    // A Tags block after a pass is accepted in a subshader and reaches only later passes.
    Parsed parsed = Parse(R"(Shader "S" {
        SubShader {
            Tags { "A" = "1" }
            Pass { Tags { "A" = "2" "B" = "3" } }
            Tags { "Queue" = "Transparent" }
            Pass { Name "base" }
        }
    })");
    ASSERT_TRUE(parsed.tree) << FirstMessage(parsed.errors);
    const ParserSubShader& subShader = *parsed.tree->subShaders[0];
    EXPECT_EQ(FindTag(subShader.tags, GetShaderTagID("Queue")), GetShaderTagID("Transparent"));
    const ParserShaderState& first = NormalPass(parsed, 0, 0).state;
    // The pass's own A = 2 loses to the subshader's A = 1, while its new key B is kept.
    EXPECT_EQ(FindTag(first.tags, GetShaderTagID("A")), GetShaderTagID("1"));
    EXPECT_EQ(FindTag(first.tags, GetShaderTagID("B")), GetShaderTagID("3"));
    // Queue was declared after the first pass, so that pass lacks it and the lookup gives -1.
    EXPECT_EQ(FindTag(first.tags, GetShaderTagID("Queue")), -1);
    const ParserShaderState& second = NormalPass(parsed, 0, 1).state;
    EXPECT_EQ(FindTag(second.tags, GetShaderTagID("Queue")), GetShaderTagID("Transparent"));
    // Pass names are stored upper-cased.
    EXPECT_EQ(second.name, "BASE");
}

TEST(ShaderParser, FogAndMaterialBlocksWriteOnlyTheirFields)
{
    Parsed parsed = Parse(R"(Shader "S" { SubShader { Pass {
        Color (0,1,0,1)
        Fog { Color (1,0,0,1) Mode Linear Range 2, [_End] }
        Material { Diffuse (0.5,0.5,0.5) Shininess 0.25 }
    } } })");
    ASSERT_TRUE(parsed.tree) << FirstMessage(parsed.errors);
    const ParserShaderState& state = NormalPass(parsed, 0, 0).state;
    // The Color inside Fog sets the fog colour only; the pass colour keeps its own green.
    EXPECT_FLOAT_EQ(state.color.components[0].value, 0.0f);
    EXPECT_FLOAT_EQ(state.color.components[1].value, 1.0f);
    EXPECT_FLOAT_EQ(state.fogColor.components[0].value, 1.0f);
    // A literal colour leaves -1 as its property ID.
    EXPECT_EQ(state.fogColor.colorPropertyID, -1);
    EXPECT_EQ(state.fogMode, 1);
    // Range 2, [_End] mixes a literal start with a property end.
    EXPECT_FLOAT_EQ(state.fogStart.value, 2.0f);
    EXPECT_EQ(state.fogStart.propertyID, -1);
    EXPECT_EQ(state.fogEnd.propertyID, InternShaderPropertyName("_End"));
    // A three-component Diffuse gets alpha 1.
    EXPECT_FLOAT_EQ(state.diffuse.components[3].value, 1.0f);
    EXPECT_FLOAT_EQ(state.shininess.value, 0.25f);
}

TEST(ShaderParser, ProgramsSlotsAndSkippedSubPrograms)
{
    const char* text = R"(Shader "S" { SubShader {
        Program "vp" { SubProgram { "old" } }
        Pass {
            Program "vp" { SubProgram "opengl " { "gl" } SubProgram "gles " { "es" Keywords { "K1" }
                ConstBuffer "cb" 64 Vector 0 [_V] } SubProgram { "any" Float 3 [_F] } }
            Program "vp" { SubProgram { "second" Bind "texcoord" texcoord0 Bind "bogus" attr0 } }
            Program "xx" { }
        }
    } })";
    Parsed es2 = Parse(text, 8);
    ASSERT_TRUE(es2.tree);
    const ParserPass& pass = NormalPass(es2, 0, 0);
    // Slot 1 holds the vp programs and slot 2 stays empty; the subshader-level Program outside any
    // pass does not break the parse.
    ASSERT_TRUE(pass.programs[1]);
    EXPECT_FALSE(pass.programs[2]);
    ASSERT_EQ(pass.programs[1]->programs.size(), 1u);
    // A second vp block in one pass reports that the type already exists, and the pass ends up
    // with the second block's subprogram.
    EXPECT_EQ(pass.programs[1]->programs[0]->text, "second");
    EXPECT_EQ(pass.programs[1]->programs[0]->bindings.GetSource(5), 3);
    // Only the texcoord binding sets a target bit; the bogus name is dropped.
    EXPECT_EQ(pass.programs[1]->programs[0]->bindings.GetTargetMask(), 1u << 5);  // unknown name dropped
    std::vector<std::string> messages;
    for (const ShaderError& error : es2.errors.GetEntries())
        messages.push_back(error.message);
    // Sorted because only the set of messages is asserted, not their order.
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"Shader program had errors",
                                                  "Shader program of type 'vp' already exists"}));

    // Without the second vp block: ES 2.0 keeps the "gles " and the unnamed subprograms.
    std::string single = text;
    // Cuts from the second vp block up to the xx block, leaving the xx block in place.
    single.erase(single.find("Program \"vp\" { SubProgram { \"second\""),
                 single.find("Program \"xx\"") - single.find("Program \"vp\" { SubProgram { \"second\""));
    Parsed kept = Parse(single, 8);
    ASSERT_TRUE(kept.tree);
    const auto& programs = NormalPass(kept, 0, 0).programs[1]->programs;
    // Renderer 8 keeps the "gles " and unnamed subprograms and drops "opengl "; renderer 7 keeps
    // all three.
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0]->text, "es");
    // A Vector inside ConstBuffer is stored in that buffer, not among the top-level vectors.
    EXPECT_TRUE(programs[0]->vectors.empty());
    ASSERT_EQ(programs[0]->constantBuffers.size(), 1u);
    EXPECT_EQ(programs[0]->constantBuffers[0].vectors.size(), 1u);
    // The Keywords block sets a nonzero keyword mask.
    EXPECT_NE(programs[0]->keywordMask, 0u);
    EXPECT_EQ(programs[1]->text, "any");
    // Float 3 [_F] records index 3.
    EXPECT_EQ(programs[1]->vectors.at(0).index, 3);
    Parsed es1 = Parse(single, 7);
    EXPECT_EQ(NormalPass(es1, 0, 0).programs[1]->programs.size(), 3u);
}

TEST(ShaderParser, Properties)
{
    Parsed parsed = Parse(R"(Shader "S" {
        Properties {
            _C ("Colour", Color) = (1, 0.5, 0)
            _V ("Vec", Float) = (1, 2, 3, 4)
            _F ("Float", Float) = 2.5
            _R ("Range", Range (0.1, 4)) = 1
            _T ("Tex", 2D) = "white" { TexGen SphereMap Matrix [_M] Cube }
        }
        Fallback "Other", 3
        Fallback "Last"
    })");
    ASSERT_TRUE(parsed.tree) << FirstMessage(parsed.errors);
    const auto& p = parsed.tree->properties;
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].kind, ParserProperty::kColor);
    // A three-component colour default gets alpha 1.
    EXPECT_FLOAT_EQ(p[0].values[3], 1.0f);
    EXPECT_EQ(p[1].kind, ParserProperty::kVector);
    EXPECT_EQ(p[2].kind, ParserProperty::kFloat);
    EXPECT_FLOAT_EQ(p[2].values[0], 2.5f);
    EXPECT_EQ(p[3].kind, ParserProperty::kRange);
    EXPECT_FLOAT_EQ(p[3].values[0], 1.0f);
    // A Range keeps its default first, then the minimum and the maximum.
    EXPECT_FLOAT_EQ(p[3].values[1], 0.1f);
    EXPECT_FLOAT_EQ(p[3].values[2], 4.0f);
    EXPECT_EQ(p[4].texture.dimension, 2);  // the declared dimension wins
    EXPECT_EQ(p[4].texture.texGen, 1);
    EXPECT_EQ(p[4].texture.matrixName, "_M");
    EXPECT_EQ(p[4].texture.defaultName, "white");
    // With two Fallback lines the last wins; the number after the first name is accepted.
    EXPECT_EQ(parsed.tree->fallback, "Last");
}

// A combine expression and the colour and alpha combiner codes it should produce.
struct CombinerCase
{
    const char* combine;
    uint32_t color;
    uint32_t alpha;
};

TEST(ShaderParser, CombinerCodes)
{
    // Without a comma the alpha combiner repeats the colour code; with ", texture" the alpha code
    // equals the default alpha code checked below; Double and Quad change only the first argument,
    // from 1 to 2 and 4.
    const CombinerCase cases[] = {
        {"texture * primary Double", MakeCombinerCode(2, 1, 1, 3), MakeCombinerCode(2, 1, 1, 3)},
        {"texture * primary, texture", MakeCombinerCode(1, 1, 1, 3), MakeCombinerCode(1, 5, 0, 4)},
        {"previous lerp(texture) constant", MakeCombinerCode(1, 0, 0x81, 2), MakeCombinerCode(1, 0, 0x81, 2)},
        {"one - texture", MakeCombinerCode(1, 9, 0, 0), MakeCombinerCode(1, 9, 0, 0)},
        {"texture +- primary Quad", MakeCombinerCode(4, 1, 3, 3), MakeCombinerCode(4, 1, 3, 3)},
        {"texture * constant - previous", MakeCombinerCode(1, 1, 0xE2, 0), MakeCombinerCode(1, 1, 0xE2, 0)},
        {"texture dot3 primary", MakeCombinerCode(1, 1, 6, 3), MakeCombinerCode(1, 1, 6, 3)},
    };
    for (const CombinerCase& c : cases)
    {
        const std::string text =
            std::string("Shader \"S\" { SubShader { Pass { SetTexture [_A] { combine ") + c.combine + " } } } }";
        Parsed parsed = Parse(text);
        ASSERT_TRUE(parsed.tree) << c.combine << ": " << FirstMessage(parsed.errors);
        const ParserTextureStage& stage = NormalPass(parsed, 0, 0).stages.at(0);
        EXPECT_EQ(stage.colorCombiner, c.color) << c.combine;
        EXPECT_EQ(stage.alphaCombiner, c.alpha) << c.combine;
        // The stage's texture name is the interned property name from the brackets.
        EXPECT_EQ(stage.textureName, InternShaderPropertyName("_A"));
    }
    ParserTextureStage defaults;
    EXPECT_EQ(defaults.colorCombiner, MakeCombinerCode(1, 1, 0, 0));
    EXPECT_EQ(defaults.alphaCombiner, MakeCombinerCode(1, 5, 0, 4));
}

TEST(ShaderParser, ChannelBindingValidation)
{
    Parsed parsed = Parse(R"(Shader "S" { SubShader { Pass { BindChannels {
        Bind "vertex", texcoord
        Bind "normal", normal
        Bind "nonsense", attr2
    } } } })");
    ASSERT_TRUE(parsed.tree);
    std::vector<std::pair<std::string, int>> errors;
    for (const ShaderError& error : parsed.errors.GetEntries())
        errors.emplace_back(error.message, error.line);
    // The unknown-name message comes first although that binding is last in the text.
    EXPECT_EQ(errors, (std::vector<std::pair<std::string, int>>{{"Invalid channel binding (-1 to 15)", 0},
                                                               {"Invalid channel binding (0 to 4)", 0}}));
    const VertexChannelBindings& bindings = NormalPass(parsed, 0, 0).state.bindings;
    // A single target bit remains, the one for the normal binding.
    EXPECT_EQ(bindings.GetTargetMask(), 1u << 3);
    EXPECT_EQ(bindings.GetSource(3), 1);
}

TEST(ShaderParser, SaturatingConversions)
{
    Parsed parsed = Parse("Shader \"S\" { SubShader { LOD " + std::string(60, '9') + " Pass { } } }");
    ASSERT_TRUE(parsed.tree);
    // A LOD of sixty nines saturates to 2147483647 instead of wrapping.
    EXPECT_EQ(parsed.tree->subShaders[0]->lod, 2147483647);
    // Large negatives saturate to the minimum int, and fractions truncate toward zero, so -1.5
    // gives -1.
    EXPECT_EQ(SaturateToInt(-1e30f), -2147483647 - 1);
    EXPECT_EQ(SaturateToInt(-1.5f), -1);
}

TEST(ShaderTags, RegistryIsCaseInsensitiveAndSharedByNamesAndValues)
{
    const int id = GetShaderTagID("LightModeX");
    // Lookups ignore case and return the same ID.
    EXPECT_EQ(GetShaderTagID("LIGHTMODEX"), id);
    // The name comes back as first registered, "LightModeX".
    EXPECT_STREQ(GetShaderTagName(id), "LightModeX");
    // An unregistered ID gives a placeholder name instead of failing.
    EXPECT_STREQ(GetShaderTagName(1 << 28), "<unknown tag>");
}
}
