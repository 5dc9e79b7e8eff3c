// GLSL programs on Mesa: generated programs for a matrix of fixed-function keys, and shader-language
// programs with their uniforms, attribute bindings and fog variants.
#include "Tests/GfxDeviceGLES20/DeviceFixture.h"

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/TextureStage.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"

using Shivra::MakeCombinerCode;

namespace
{
// Shader object names from one compile of a generated vertex and fragment shader, and whether each
// compiled; the caller deletes both objects.
struct CompiledPair
{
    unsigned vs = 0, fs = 0;
    bool vsOk = false, fsOk = false;
};

// Creates both shader objects on the current ES 2.0 function table and compiles the sources
// generated for key; a failed compile still returns the object name, with its flag false.
CompiledPair Compile(const FixedFunctionStateGLES20& key)
{
    const HostGL::Functions& gl = GLES20();
    CompiledPair pair;
    pair.vs = gl.CreateShader(HostGL::GLES2::kVertexShader);
    pair.fs = gl.CreateShader(HostGL::GLES2::kFragmentShader);
    pair.vsOk = CompileGLSLShader(pair.vs, GenerateVertexShader(key));
    pair.fsOk = CompileGLSLShader(pair.fs, GenerateFragmentShader(key));
    return pair;
}

// Builds 11 combiner words: eight that step op from 0 to 7 and vary the other arguments with it,
// so several combinations appear, and three that set the 0x80 bit of the third argument with form
// values 0, 1 and 3 placed from bit 5 up.
std::vector<uint32_t> EveryCombinerForm()
{
    std::vector<uint32_t> words;
    const int tex = 1, prev = 0, constant = 2, primary = 3;
    for (int op = 0; op <= 7; ++op)
        words.push_back(MakeCombinerCode(op % 3 == 0 ? 2 : 1, tex | (op % 4) << 2, op, (op & 1 ? primary : prev)));
    for (int form : {0, 1, 3})
        words.push_back(MakeCombinerCode(4, tex, 0x80 | (form << 5) | constant, prev | (1 << 2)));
    return words;
}

const char* const kProgram =
    "!!GLES\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "uniform lowp vec4 _Color;\n"
    "uniform lowp vec4 arr[3];\n"
    "uniform sampler2D _MainTex;\n"
    "uniform sampler2D _Detail;\n"
    "#ifdef VERTEX\n"
    "attribute vec4 _glesVertex;\n"
    "attribute vec4 _glesMultiTexCoord0;\n"
    "attribute vec4 _glesMultiTexCoord1;\n"
    "attribute vec4 _glesTANGENT;\n"
    "varying highp vec2 uv;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "  uv = _glesMultiTexCoord0.xy + _glesMultiTexCoord1.xy + _glesTANGENT.xy * 0.001;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "varying highp vec2 uv;\n"
    "void main() {\n"
    "  gl_FragColor = _Color * arr[0] * arr[1] * arr[2] * texture2D(_MainTex, uv) * texture2D(_Detail, uv);\n"
    "}\n"
    "#endif\n";
}

// Builds 36 keys (three lighting setups, four fog modes, unit counts 1, 4 and 7), then one key per
// combiner form, and compiles and links each. variant drives the remaining flags bit by bit, so
// consecutive keys differ in specular, emission and constant colour.
TEST_F(GLES20DeviceTest, GeneratedKeyMatrixCompilesAndLinks)
{
    const std::vector<uint32_t> forms = EveryCombinerForm();
    std::vector<FixedFunctionStateGLES20> keys;
    int variant = 0;
    for (int lights : {0, 1, 2})
        for (int fog = 0; fog <= 3; ++fog)
            for (int units = 1; units <= 8; units += 3)
            {
                FixedFunctionStateGLES20 key;
                key.lightingEnabled = lights > 0;
                // lights == 2 asks for four lights, none directional-only; lights == 1 is a single
                // directional light; 0 leaves lighting off.
                key.lightCount = int8_t(lights == 2 ? 4 : lights);
                key.onlyDirectionalLights = lights == 1;
                key.specularEnabled = uint8_t(variant & 1);
                key.colorMaterialEmission = uint8_t((variant >> 1) & 1);
                key.useConstantColor = uint8_t((variant >> 2) & 1);
                key.fogMode = int8_t(fog);
                key.alphaTest = int8_t(variant % 3 == 0 ? 0 : 2 + variant % 6);
                key.unitCount = units;
                for (int u = 0; u < units; ++u)
                {
                    // Colour and alpha words use different strides, so one unit's two channels
                    // usually get different forms; the modulo wraps past the 11 words.
                    key.colorCombiner[u] = forms[(variant + u) % forms.size()];
                    key.alphaCombiner[u] = forms[(variant + 3 * u + 1) % forms.size()];
                    key.cubeMap[u] = uint8_t((variant + u) % 4 == 0);
                    key.texGen[u] = (variant + u) % 6;
                }
                keys.push_back(key);
                ++variant;
            }
    // Every combiner form alone on one unit, colour and alpha words equal (one statement).
    for (uint32_t word : forms)
    {
        FixedFunctionStateGLES20 key;
        key.unitCount = 1;
        key.colorCombiner[0] = key.alphaCombiner[0] = word;
        keys.push_back(key);
    }
    // ASSERT stops at the first failing key and prints its generated source, so one failure hides
    // any later failing keys.
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const CompiledPair pair = Compile(keys[i]);
        ASSERT_TRUE(pair.vsOk) << "key " << i << ":\n" << GenerateVertexShader(keys[i]);
        ASSERT_TRUE(pair.fsOk) << "key " << i << ":\n" << GenerateFragmentShader(keys[i]);
        // Linking happens in the constructor, and a zero program name means the link failed. GL
        // keeps attached shader objects alive while a program holds them, so deleting them
        // afterwards only releases the test's names.
        GeneratedProgramGLES20 program(pair.vs, pair.fs);
        EXPECT_NE(0u, program.program) << "key " << i;
        GLES20().DeleteShader(pair.vs);
        GLES20().DeleteShader(pair.fs);
    }
}

TEST_F(GLES20DeviceTest, ShaderLanguageProgramGathersItsUniforms)
{
    // substr(6) drops the six characters of the !!GLES tag and keeps the newline after it, leaving
    // only the VERTEX and FRAGMENT sections.
    GlslGpuProgramGLES20 program(std::string(kProgram).substr(6));
    ASSERT_TRUE(program.IsSupported());
    GpuProgramParameters& params = *program.GetParams();
    std::vector<std::string> vectors;
    // Property IDs are turned back into names and sorted, because parameter order is not under
    // test; the three-element array arr appears as one vector parameter per element, arr0 to arr2.
    for (const auto& p : params.GetVectorParams())
        vectors.push_back(FastPropertyName::FromID(p.nameId).GetName());
    std::sort(vectors.begin(), vectors.end());
    EXPECT_EQ((std::vector<std::string>{"_Color", "arr0", "arr1", "arr2"}), vectors);
    // The model-view-projection matrix is the device's: a binding, not a parameter.
    EXPECT_TRUE(params.GetMatrixParams().empty());
    EXPECT_GE(params.GetBuiltinMatrices().entries[0].location, 0);
    EXPECT_EQ(4 * 16 + 2 * 80, params.GetValuesSize());
    // One texture parameter each for _MainTex and _Detail.
    ASSERT_EQ(2u, params.GetTextureParams().size());
    // Texture coordinates 0 and 1 are bound, so the tangent takes the next free input: location 5.
    const VertexChannelBindings& channels = *program.GetChannelBindings();
    EXPECT_EQ(kSourceChannelTexCoord0, channels.GetSource(kShaderInputTexCoord0));
    EXPECT_EQ(kSourceChannelTangent, channels.GetSource(kShaderInputTexCoord0 + 2));
    EXPECT_EQ(5, GLES20().GetAttribLocation(program.GetGLProgram(0), "_glesTANGENT"));
    EXPECT_EQ(0, GLES20().GetAttribLocation(program.GetGLProgram(0), "_glesVertex"));
}

TEST_F(GLES20DeviceTest, FogVariantIsBuiltOncePerMode)
{
    GlslGpuProgramGLES20 program(std::string(kProgram).substr(6));
    ASSERT_TRUE(program.IsSupported());
    FogParams fog;
    fog.mode = kFogLinear;
    fog.start = 0;
    fog.end = 10;
    device->EnableFog(fog);
    // Apply returns the variant index it set up: 1 while linear fog is enabled, 0 with fog
    // disabled.
    EXPECT_EQ(1, program.Apply(nullptr));
    const unsigned linear = program.GetGLProgram(1);
    EXPECT_NE(0u, linear);
    // A second Apply under the same fog mode must return the same GL program name, which shows the
    // fog variant is built once and then reused.
    EXPECT_EQ(1, program.Apply(nullptr));
    EXPECT_EQ(linear, program.GetGLProgram(1));
    device->DisableFog();
    EXPECT_EQ(0, program.Apply(nullptr));
}

TEST_F(GLES20DeviceTest, BrokenProgramIsUnsupportedAndReportsItsLog)
{
    // Compile errors are printed rather than returned, so both streams are captured around the
    // constructor and searched afterwards.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // undefined is an undeclared identifier, so only the vertex shader fails to compile; the
    // fragment shader is valid.
    GlslGpuProgramGLES20 program("\n#ifdef VERTEX\nvoid main() { gl_Position = undefined; }\n#endif\n"
                                 "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n");
    const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_FALSE(program.IsSupported());
    EXPECT_NE(std::string::npos, output.find("-------- GLSL info log: ")) << output;
    EXPECT_NE(std::string::npos, output.find("GLES20: failed to compile vertex shader:\n")) << output;
}

TEST_F(GLES20DeviceTest, ProgramBlocksOfParsedShadersBecomePrograms)
{
    // kProgram is embedded in a quoted Program block; it contains no double quotes of its own, so
    // the enclosing shader text still parses.
    const std::string text = std::string("Shader \"P\" { SubShader { Pass { Cull Off\n Program \"vp\" { SubProgram \"gles \" { \"") +
                             kProgram + "\" } } } } Fallback Off }";
    Shader* shader = MakeShader(text.c_str());
    EXPECT_TRUE(shader->IsSupported());

    // A program that draws its colour property: the device feeds it the matrix and the value.
    const char* drawing = "Shader \"Q\" { Properties { _Color (\"C\", Color) = (1,1,1,1) }\n"
                          "SubShader { Pass { Cull Off\n Program \"vp\" { SubProgram \"gles \" { \"!!GLES\n"
                          "uniform highp mat4 glstate_matrix_mvp;\nuniform lowp vec4 _Color;\n"
                          "#ifdef VERTEX\nattribute vec4 _glesVertex;\n"
                          "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n"
                          "#ifdef FRAGMENT\nvoid main() { gl_FragColor = _Color; }\n#endif\n"
                          "\" } } } } Fallback Off }";
    Quarn::Material* material = MakeMaterial(MakeShader(drawing));
    material->SetColor(InternShaderPropertyName("_Color"), ColorRGBAf(0, 1, 0, 1));
    ClearTo(0, 0, 0);
    Matrix4x4f half;
    // Scaling x and y by 0.5 maps the -1 to 1 quad onto -0.5 to 0.5 in clip space, which is pixels
    // 8 to 24 of the 32 x 32 target, so (16, 16) is covered and (2, 2) keeps the clear colour.
    half.SetScale(Vector3f(0.5f, 0.5f, 1));
    device->SetProjectionMatrix(half.GetPtr());
    ASSERT_NE(nullptr, material->SetPass(0));
    // A pass with a Program block leaves both stages marked active on the device.
    EXPECT_TRUE(device->IsShaderActive(kShaderVertex));
    EXPECT_TRUE(device->IsShaderActive(kShaderFragment));
    DrawFullQuad();
    EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {0, 255, 0, 255}));
    // The projection reaches the program: the quad covers only the middle half.
    EXPECT_TRUE(PixelNear(ReadPixel(2, 2), {0, 0, 0, 255}));

    // A fixed-function pass afterwards runs a generated program: no program of either kind is set.
    Quarn::Material* fixed = MakeMaterial(MakeShader("Shader \"F\" { SubShader { Pass { Color (1,0,0,1) } } }"));
    ASSERT_NE(nullptr, fixed->SetPass(0));
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex));
    EXPECT_FALSE(device->IsShaderActive(kShaderFragment));
}
