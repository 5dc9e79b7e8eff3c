/*
 * Checks the GLES 2.0 fixed-function shader generator purely as text: the vertex and fragment
 * sources built from a FixedFunctionStateGLES20 key, the one statement written for a packed
 * combiner word, the log output for unsupported combiners, and the three key orderings. Keys come
 * from OneUnit or field by field, and combiner words come from MakeCombinerCode with bytes made by
 * Arg and ThreeArg. The results are compared against exact strings or searched for fragments. The
 * orderings are checked to separate keys only on the fields that matter to their stage, and to be
 * strict weak orders over random keys.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "External/shivra/Library/TextureStage.h"
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"
#include "Tests/Support/LogCapture.h"

using Shivra::MakeCombinerCode;

namespace
{
// Combiner bytes: a source (0 previous, 1 texture, 2 constant, 3 primary) with its operand above it.
constexpr int Arg(int source, int operand = 0)
{
    // Example: Arg(2, 1) is 2 | (1 << 2) = 6, a constant source with operand 1.
    return source | (operand << 2);
}
// The operation byte of a three-argument form.
constexpr int ThreeArg(int form, int sourceC, int operandC)
{
    // The high bit marks the three-argument form, the form sits above bit 5, and the third
    // argument's operand and source are packed as in Arg; for example, ThreeArg(1, 2, 0) is 0x80 |
    // 0x20 | 2 = 0xA2.
    return 0x80 | (form << 5) | (operandC << 2) | sourceC;
}

FixedFunctionStateGLES20 OneUnit(uint32_t color, uint32_t alpha)
{
    // One active unit with the given combiner words; every other field keeps its default.
    FixedFunctionStateGLES20 key;
    key.unitCount = 1;
    key.colorCombiner[0] = color;
    key.alphaCombiner[0] = alpha;
    return key;
}

std::string Statement(uint32_t word, int kind)
{
    std::ostringstream out;
    // Writes the statement for unit 0 only. The cases show that kind 0 assigns all of color, kind
    // 1 assigns color.rgb and kind 2 assigns color.a.
    WriteCombinerStatement(out, 0, word, kind);
    return out.str();
}
}

TEST(ShaderGeneratorGLES20, EmptyKeyGivesTheMinimalPair)
{
    const FixedFunctionStateGLES20 key;
    // A default key has no units, lighting, fog or alpha test, so only the MVP transform and the
    // vertex colour pass through.
    EXPECT_EQ("uniform highp mat4 glstate_matrix_mvp;\n"
              "attribute highp vec4 _glesVertex;\n"
              "attribute mediump vec3 _glesNormal;\n"
              "attribute lowp vec4 _glesColor;\n"
              "varying lowp vec4 v_color;\n"
              "\nvoid main()\n"
              "{\n"
              "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
              "    vec4 vertexColor = _glesColor;\n"
              "    v_color = vertexColor;\n"
              "}\n",
              GenerateVertexShader(key));
    EXPECT_EQ("varying lowp vec4 v_color;\n"
              "\nvoid main()\n"
              "{\n"
              "    lowp vec4 color = v_color;\n"
              "    gl_FragColor = color;\n"
              "}\n",
              GenerateFragmentShader(key));
}

TEST(ShaderGeneratorGLES20, CombinerStatements)
{
    struct Case
    {
        const char* name;
        uint32_t word;
        int kind;
        const char* expected;
    };
    // The cases show that the first field of MakeCombinerCode is a scale that appears as a
    // trailing multiply when it is not 1. The third field picks the operation: 0 replace, 1
    // modulate, 2 add, 3 add signed, 4 subtract, 6 dot3 and 7 dot3 rgba. In mix, the second
    // argument comes first, so the result moves toward the first argument as the third grows. Dot3
    // writes the whole colour even for a colour-only kind and writes nothing for an alpha kind.
    const Case cases[] = {
        {"replace by texture", MakeCombinerCode(1, Arg(1), 0, 0), 0, "        color = (texture).rgba;\n"},
        {"modulate doubled", MakeCombinerCode(2, Arg(1), 1, Arg(3)), 1,
         "        color.rgb = (texture).rgb * (v_color).rgb * float(2.0);\n"},
        {"add of alpha operands", MakeCombinerCode(1, Arg(2, 1), 2, Arg(0, 3)), 2,
         "        color.a = ((_glesTextureEnvColor0).a + (vec4(1.0) - prev).a);\n"},
        {"add signed", MakeCombinerCode(4, Arg(1), 3, Arg(0)), 0,
         "        color = ((texture).rgba + (prev).rgba - vec4(0.5)) * float(4.0);\n"},
        {"subtract", MakeCombinerCode(1, Arg(1), 4, Arg(0, 2)), 1,
         "        color.rgb = ((texture).rgb - (vec4(1.0) - prev).rgb);\n"},
        // The third argument's operand reads alpha even when the word names colour.
        {"interpolate", MakeCombinerCode(1, Arg(1), ThreeArg(0, 1, 0), Arg(0)), 0,
         "        color = mix((prev).rgba, (texture).rgba, (texture).a);\n"},
        {"multiply-add", MakeCombinerCode(1, Arg(1), ThreeArg(1, 2, 0), Arg(0)), 1,
         "        color.rgb = ((texture).rgb * (_glesTextureEnvColor0).aaa + (prev).rgb);\n"},
        {"multiply-subtract", MakeCombinerCode(1, Arg(1), ThreeArg(3, 0, 1), Arg(3)), 2,
         "        color.a = ((texture).a * (prev).a - (v_color).a);\n"},
        {"dot3", MakeCombinerCode(1, Arg(1), 6, Arg(3)), 1,
         "        color = vec4(vec3(4.0 * dot((texture).rgb - vec3(0.5), (v_color).rgb - vec3(0.5))), (texture).a);\n"},
        {"dot3 rgba", MakeCombinerCode(1, Arg(1), 7, Arg(3)), 0,
         "        color = vec4(4.0 * dot((texture).rgb - vec3(0.5), (v_color).rgb - vec3(0.5)));\n"},
        {"dot3 writes no alpha statement", MakeCombinerCode(1, Arg(1), 6, Arg(3)), 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Statement(c.word, c.kind)) << c.name;
}

TEST(ShaderGeneratorGLES20, UnsupportedCombinersAreLoggedAndStillCompile)
{
    // The log capture holds the engine's messages, and stdout and stderr are captured too, so the
    // location lines printed with those messages can be checked.
    TestSupport::LogCapture log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Operation 9 has no statement of its own and writes constant white, and three-argument form 2
    // falls back to the same mix as form 0: both still give code that compiles.
    EXPECT_EQ("        color.rgb = vec3(1.0);\n", Statement(MakeCombinerCode(1, Arg(1), 9, 0), 1));
    EXPECT_EQ("        color = mix((prev).rgba, (texture).rgba, (texture).a);\n",
              Statement(MakeCombinerCode(1, Arg(1), ThreeArg(2, 1, 0), Arg(0)), 0));
    std::string console = testing::internal::GetCapturedStdout();
    console += testing::internal::GetCapturedStderr();
    // Both keep their line numbers whatever the source file holds.
    EXPECT_NE(std::string::npos, console.find("Line: 662")) << console;
    EXPECT_NE(std::string::npos, console.find("Line: 442")) << console;
    // Exactly two messages, in call order; only the first ends with a newline.
    ASSERT_EQ(2u, log.Messages().size());
    EXPECT_EQ("Error: Unsupported combiner operation 9\n", log.Messages()[0]);
    EXPECT_EQ("Combiner function not supported by OpenGLES, defaulting to LERP!", log.Messages()[1]);
}

TEST(ShaderGeneratorGLES20, FragmentShaderFeatures)
{
    // Replace by texture on both channels, so unit 0 samples and declares its sampler.
    const uint32_t replace = MakeCombinerCode(1, Arg(1), 0, 0);
    FixedFunctionStateGLES20 key = OneUnit(replace, replace);
    std::string text = GenerateFragmentShader(key);
    EXPECT_NE(std::string::npos, text.find("        color = (texture).rgba;\n"));
    EXPECT_NE(std::string::npos, text.find("uniform sampler2D u_sampler0;\n"));

    key.alphaTest = 8;  // Always: no test at all
    text = GenerateFragmentShader(key);
    EXPECT_EQ(std::string::npos, text.find("_glesAlphaTestReference"));
    key.alphaTest = 5;  // Greater: fails at or below the reference
    text = GenerateFragmentShader(key);
    EXPECT_NE(std::string::npos, text.find("uniform lowp float _glesAlphaTestReference;\n"));
    EXPECT_NE(std::string::npos, text.find("    if (color.a <=_glesAlphaTestReference)\n        discard;\n"));

    // Fog mode 2 blends toward the fog colour by a factor the vertex shader computes with exp2,
    // and the vertex shader then also declares the modelview matrix; the alpha test set above is
    // still on the key.
    key.fogMode = 2;
    text = GenerateFragmentShader(key);
    EXPECT_NE(std::string::npos,
              text.find("    gl_FragColor = vec4 (mix(_glesFogColor.rgb, color.rgb, _glesFogFactor), color.a);\n"));
    const std::string vertex = GenerateVertexShader(key);
    EXPECT_NE(std::string::npos, vertex.find("\t_glesFogFactor = clamp(exp2(-_fogArg), 0.0, 1.0);\n"));
    EXPECT_NE(std::string::npos, vertex.find("uniform highp mat4 glstate_matrix_modelview0;\n"));

    // Object-linear generation passes four components and divides in the fragment shader.
    FixedFunctionStateGLES20 objectLinear = OneUnit(replace, replace);
    // Generation mode 2 is the object-linear case named above.
    objectLinear.texGen[0] = 2;
    EXPECT_NE(std::string::npos, GenerateVertexShader(objectLinear).find("varying highp vec4 v_texGenObjCoord0;\n"));
    EXPECT_NE(std::string::npos, GenerateFragmentShader(objectLinear)
                                     .find("\thighp vec2 v_texCoord0 = v_texGenObjCoord0.xy / v_texGenObjCoord0.w;\n"));

    // A cube unit with reflection generation samples a cube map with a reflected vector.
    FixedFunctionStateGLES20 cube = OneUnit(replace, replace);
    cube.cubeMap[0] = 1;
    cube.texGen[0] = 4;
    EXPECT_NE(std::string::npos, GenerateFragmentShader(cube).find("textureCube(u_sampler0, v_texCoord0)"));
    EXPECT_NE(std::string::npos,
              GenerateVertexShader(cube).find("    v_texCoord0 = reflect(eyePosition.xyz * eyePosition.w, n);\n"));

    // A unit marked white reads the constant instead of its sampler and coordinates, generated
    // ones included; the other units and cube units (never marked by the device) still sample.
    FixedFunctionStateGLES20 white = OneUnit(replace, replace);
    white.unitCount = 2;
    white.colorCombiner[1] = white.alphaCombiner[1] = replace;
    white.texGen[0] = 2;
    // A value of 1 marks unit 0 only, so unit 1 still samples from its own sampler and
    // coordinates.
    white.whiteUnits = 1;
    text = GenerateFragmentShader(white);
    EXPECT_NE(std::string::npos, text.find("        lowp vec4 texture = vec4(1.0);\n"));
    EXPECT_EQ(std::string::npos, text.find("u_sampler0"));
    EXPECT_EQ(std::string::npos, text.find("v_texGenObjCoord0"));
    EXPECT_NE(std::string::npos, text.find("texture2D(u_sampler1, v_texCoord1)"));
    // The same mark on a cube unit changes nothing: it still samples its cube map.
    cube.whiteUnits = 1;
    EXPECT_NE(std::string::npos, GenerateFragmentShader(cube).find("textureCube(u_sampler0, v_texCoord0)"));
    // The mark is part of the fragment shader's key.
    FragmentStateCompareGLES20 fragmentLess;
    FixedFunctionStateGLES20 sampled = white;
    sampled.whiteUnits = 0;
    // Exactly one direction holds, so the two keys differ under the fragment ordering.
    EXPECT_TRUE(fragmentLess(sampled, white) != fragmentLess(white, sampled));
}

TEST(ShaderGeneratorGLES20, LightingUsesTheBuiltinVectorNames)
{
    FixedFunctionStateGLES20 key;
    // Four lights, not all directional, with colour material on: per-light colours come from
    // quarn_LightColorN, spot directions come from glstate_lightN_spotDirection, each light is
    // added through computeSpotLight, and the diffuse term and alpha read vertexColor.
    key.lightingEnabled = 1;
    key.lightCount = 4;
    key.onlyDirectionalLights = 0;
    key.colorMaterialAmbientDiffuse = 1;
    const std::string text = GenerateVertexShader(key);
    EXPECT_NE(std::string::npos, text.find("uniform vec4 glstate_lightmodel_ambient;\n"));
    EXPECT_NE(std::string::npos, text.find("    light3.diffuse = quarn_LightColor3;\n"));
    EXPECT_NE(std::string::npos, text.find("    light1.spotDirection = glstate_light1_spotDirection.xyz;\n"));
    EXPECT_NE(std::string::npos, text.find("    color += computeSpotLight(light2, eyePosition, eyeNormal, vertexColor);\n"));
    EXPECT_NE(std::string::npos, text.find("    vec3 color = NdotL * vertexColor.rgb * light.diffuse.rgb;\n"));
    EXPECT_NE(std::string::npos, text.find("    float alpha = vertexColor.a;\n"));
    // With specular off, the HdotN term drops out of the generated source.
    key.specularEnabled = 0;
    EXPECT_EQ(std::string::npos, GenerateVertexShader(key).find("HdotN"));
}

TEST(ShaderGeneratorGLES20, CachesShareShadersAcrossTheOtherStage)
{
    const FixedFunctionStateGLES20 a = OneUnit(MakeCombinerCode(1, Arg(1), 0, 0), MakeCombinerCode(1, Arg(1), 0, 0));
    const FixedFunctionStateGLES20 b = OneUnit(MakeCombinerCode(1, Arg(1), 1, Arg(3)), MakeCombinerCode(1, Arg(1), 0, 0));
    // These orderings key the vertex-shader, fragment-shader and program caches, so equal keys
    // under an ordering share one shader or program.
    VertexStateCompareGLES20 vertexLess;
    FragmentStateCompareGLES20 fragmentLess;
    FullStateCompareGLES20 programLess;
    // Only a combiner differs: one vertex shader, two fragment shaders and programs.
    EXPECT_FALSE(vertexLess(a, b) || vertexLess(b, a));
    EXPECT_TRUE(fragmentLess(a, b) != fragmentLess(b, a));
    EXPECT_TRUE(programLess(a, b) != programLess(b, a));
    // Only lighting differs: one fragment shader.
    FixedFunctionStateGLES20 lit = a;
    lit.lightingEnabled = 1;
    EXPECT_FALSE(fragmentLess(a, lit) || fragmentLess(lit, a));
    EXPECT_TRUE(vertexLess(a, lit));
    // Fields of units beyond the count never take part.
    FixedFunctionStateGLES20 tail = a;
    // Unit 5 lies past unitCount 1, so these values must not split the keys.
    tail.colorCombiner[5] = 7;
    tail.texGen[5] = 3;
    EXPECT_FALSE(programLess(a, tail) || programLess(tail, a));
}

TEST(ShaderGeneratorGLES20, OrderingsAreStrictWeakOrders)
{
    // A fixed seed makes any failure repeat. Fields often take -1 or 0xFFFFFFFF, and all eight
    // units are filled whatever unitCount (0 to 2) says, so the orderings meet out-of-range values
    // and tail units they must ignore.
    std::mt19937 random(12345);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::vector<FixedFunctionStateGLES20> keys;
    for (int i = 0; i < 120; ++i)
    {
        FixedFunctionStateGLES20 k;
        k.unitCount = pick(3);
        for (int u = 0; u < 8; ++u)
        {
            k.colorCombiner[u] = pick(2) ? 0xFFFFFFFFu : uint32_t(pick(3));
            k.alphaCombiner[u] = uint32_t(pick(2));
            k.cubeMap[u] = uint8_t(pick(2));
            k.texGen[u] = pick(2) ? -1 : pick(3);
        }
        k.lightingEnabled = uint8_t(pick(2));
        k.lightCount = int8_t(pick(2) ? -1 : pick(5));
        k.fogMode = int8_t(pick(2) ? -1 : pick(4));
        k.alphaTest = int8_t(pick(3) - 1);
        k.useConstantColor = uint8_t(pick(2));
        keys.push_back(k);
    }
    // For every key, pair and triple, checks irreflexivity, asymmetry, transitivity and
    // transitivity of equivalence: 120 keys give 1,728,000 triples per ordering. A failed ASSERT
    // returns from the lambda only, ending that ordering's check but not the next one's.
    auto check = [&](auto less, const char* name) {
        for (const auto& a : keys)
        {
            ASSERT_FALSE(less(a, a)) << name;
            for (const auto& b : keys)
            {
                if (less(a, b))
                    ASSERT_FALSE(less(b, a)) << name;
                for (const auto& c : keys)
                {
                    if (less(a, b) && less(b, c))
                        ASSERT_TRUE(less(a, c)) << name;
                    const bool abEquivalent = !less(a, b) && !less(b, a);
                    const bool bcEquivalent = !less(b, c) && !less(c, b);
                    if (abEquivalent && bcEquivalent)
                        ASSERT_TRUE(!less(a, c) && !less(c, a)) << name;
                }
            }
        }
    };
    check(FullStateCompareGLES20(), "program");
    check(VertexStateCompareGLES20(), "vertex");
    check(FragmentStateCompareGLES20(), "fragment");
}
