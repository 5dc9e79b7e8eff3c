// Building runtime shaders from texts on a recording device, pass render state, and the
// built-in shader texts under Content/Shaders on both devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ParserTree.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/intshader.h"
#include "External/shivra/Library/pass.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Shaders/ShaderTestEnvironment.h"
#include "Tests/Support/EngineClassesEnvironment.h"

using namespace Shivra;

namespace
{
// A call-recording device that reports the given renderer ID, so a build on it sees that renderer.
class RendererDevice : public CallRecordingGfxDevice
{
public:
    explicit RendererDevice(int renderer) { m_RendererId = renderer; }
};

// Shader runtime fixture that builds shaders from source text into its own errors member and can
// swap the global device for one reporting another renderer.
class ShaderBuildTest : public ShaderRuntimeTest
{
protected:
    // Parses and builds in one call, passing the tree out through the reference; the tree goes to
    // DeleteParseTree whatever the outcome, while the returned shader, null when nothing could be
    // built, is the caller's to delete.
    IntShader* Build(const std::string& text)
    {
        ParserShader* tree = nullptr;
        IntShader* shader = ParseShaderAndBuild(text.data(), text.size(), tree, errors);
        DeleteParseTree(tree);
        return shader;
    }
    void UseRenderer(int renderer)
    {
        // The current global device is cleared before the new recording device is installed and
        // kept in device, where tests read its recorded calls.
        SetGfxDevice(nullptr);
        device = new RendererDevice(renderer);
        SetGfxDevice(device);
    }

    // Receives the diagnostics of every Build call; tests turn them into strings with Entries.
    ShaderErrors errors;
};

std::vector<std::string> Entries(const ShaderErrors& errors)
{
    std::vector<std::string> entries;
    for (const ShaderError& error : errors.GetEntries())
        entries.push_back(std::to_string(error.line) + (error.warning ? " W " : " E ") + error.message);
    return entries;
}

TEST_F(ShaderBuildTest, SyntaxErrorGivesNullWithItsLine)
{
    // The invalid ZWrite value is on the third line of the text, and the single syntax error
    // reports that line.
    EXPECT_EQ(Build("Shader \"A\" {\n SubShader {\n Pass { ZWrite Maybe } } }"), nullptr);
    EXPECT_EQ(Entries(errors), (std::vector<std::string>{"3 E Parse error: syntax error"}));
}

TEST_F(ShaderBuildTest, WarningsAloneBuildAndSelfFallbackWarnsAtLineZero)
{
    IntShader* shader = Build("Shader \"Self\" {\n#warning careful\n SubShader { Pass { } }\n Fallback \"Self\" }");
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->GetFallbackName().empty());
    EXPECT_EQ(Entries(errors), (std::vector<std::string>{"0 W can't fallback to the same shader name 'Self'",
                                                         "2 W careful"}));
    delete shader;
}

TEST_F(ShaderBuildTest, NothingRunnable)
{
    // Colour blend factors on a device without them leave nothing to run.
    gGraphicsCaps.hasBlendColorFactors = false;
    EXPECT_EQ(Build("Shader \"A\" { SubShader { Pass { Blend SrcColor Zero } } }"), nullptr);
    // With no subshader able to run, null comes back with one warning whose line is -1.
    EXPECT_EQ(Entries(errors), (std::vector<std::string>{"-1 W No subshaders can run on this graphics card"}));
    EXPECT_EQ(Build("Shader \"A\" { SubShader { Pass { Blend SrcColor Zero } } Fallback Off }"), nullptr);
    // Fallback Off suppresses that warning, and the entry from the previous build must be gone as
    // well, so diagnostics do not carry over from one Build call to the next.
    EXPECT_TRUE(errors.GetEntries().empty());
}

TEST_F(ShaderBuildTest, ErrorsRecordedWhileParsingRefuseTheShader)
{
    EXPECT_EQ(Build("Shader \"A\" { SubShader { Pass { BindChannels { Bind \"vertex\", texcoord } } } }"), nullptr);
    EXPECT_EQ(Entries(errors), (std::vector<std::string>{"0 E Invalid channel binding (0 to 4)"}));
    EXPECT_EQ(Build("Shader \"A\" {\n#error stop\n SubShader { Pass { } } }"), nullptr);
}

TEST_F(ShaderBuildTest, UsePassWithoutShaderPartDropsTheSubShader)
{
    IntShader* shader = Build("Shader \"A\" { SubShader { UsePass \"NoSlash\" } SubShader { UsePass \"/X\" } "
                              "SubShader { Pass { } } }");
    ASSERT_NE(shader, nullptr);
    // Both UsePass names lacking a shader part before the slash drop their subshaders, leaving
    // only the plain one.
    EXPECT_EQ(shader->GetSubShaderCount(), 1);
    // The expected list puts '/X' before 'NoSlash', the reverse of their order in the text.
    EXPECT_EQ(Entries(errors),
              (std::vector<std::string>{"-1 E UsePass: unable to separate shader/passname part in '/X'",
                                        "-1 E UsePass: unable to separate shader/passname part in 'NoSlash'"}));
    delete shader;
}

TEST_F(ShaderBuildTest, PassesTakeStateStagesTagsAndDefaults)
{
    IntShader* shader = Build(R"(Shader "A" {
        Properties { _MainTex ("Base", 2D) = "white" {} _Shine ("S", Range (0, 1)) = 0.5 _C ("C", Color) = (1,0,0,1) }
        SubShader {
            Tags { "Queue" = "Transparent" }
            LOD 150
            Pass {
                Name "Base"
                Tags { "LightMode" = "Vertex" }
                Offset -1, -1.5
                Cull Off
                BindChannels { Bind "Vertex", vertex Bind "TexCoord", texcoord0 }
                SetTexture [_MainTex] { constantColor [_C] combine texture * constant }
            }
            GrabPass { Name "grab" "_Grabbed" }
        }
    })");
    // On failure the first diagnostic, if any, is streamed with the assertion.
    ASSERT_NE(shader, nullptr) << (Entries(errors).empty() ? "" : Entries(errors)[0]);
    const SubShader& subShader = shader->GetSubShader(0);
    EXPECT_EQ(subShader.GetLOD(), 150);
    EXPECT_EQ(FindTag(subShader.GetTags(), GetShaderTagID("Queue")), GetShaderTagID("Transparent"));
    ASSERT_EQ(subShader.GetTotalPassCount(), 2);
    Pass& pass = *subShader.GetPass(0);
    // Pass names come back upper-cased: "Base" is stored as "BASE".
    EXPECT_EQ(pass.GetName(), "BASE");
    const DeviceRasterState* raster = pass.GetState().rasterState;
    ASSERT_NE(raster, nullptr);
    // From Offset -1, -1.5 the units -1.5 end up as the integer depth bias -1, while the factor -1
    // becomes the slope-scaled bias.
    EXPECT_EQ(raster->sourceState.depthBias, -1);
    EXPECT_FLOAT_EQ(raster->sourceState.slopeScaledDepthBias, -1.0f);
    EXPECT_EQ(raster->sourceState.cullMode, 0);
    ASSERT_EQ(pass.GetStages().size(), 1u);
    EXPECT_TRUE(pass.GetStages()[0].hasConstantColor);
    EXPECT_EQ(pass.GetStages()[0].constantColor.colorPropertyID, Name("_C"));
    // Target 5 looked up in the bindings yields source 3, the same pair the parser tests expect
    // for a texcoord0 binding.
    EXPECT_EQ(pass.GetBindings().GetSource(5), 3);
    EXPECT_EQ(subShader.GetPass(1)->GetKind(), Pass::kKindGrab);
    EXPECT_EQ(subShader.GetPass(1)->GetName(), "GRAB");
    EXPECT_EQ(subShader.GetPass(1)->GetGrabTextureName(), Name("_Grabbed"));
    const PropertyStore& defaults = shader->GetDefaultProperties();
    // The Range property's default 0.5 lands among the float defaults.
    ASSERT_NE(defaults.FindFloat(Name("_Shine")), nullptr);
    EXPECT_FLOAT_EQ(*defaults.FindFloat(Name("_Shine")), 0.5f);
    EXPECT_NE(defaults.FindTextureProperty(Name("_MainTex")), nullptr);
    delete shader;
}

// One blend line, the two capability flags it is built under, and whether the shader should then
// build.
struct BlendCase
{
    const char* blend;
    bool colorFactors;
    bool separateAlpha;
    bool supported;
};

TEST_F(ShaderBuildTest, BlendSupportRules)
{
    const BlendCase cases[] = {
        // Colour factors only count on the side that needs the capability: a multiply blend
        // (DstColor Zero) runs everywhere.
        {"Blend SrcColor Zero", false, true, false},
        {"Blend One DstColor", false, true, false},
        {"Blend SrcColor Zero", true, true, true},
        {"Blend DstColor Zero", false, true, true},
        {"Blend SrcAlpha OneMinusSrcAlpha, One One", true, false, false},
        {"Blend SrcAlpha OneMinusSrcAlpha", true, false, true},
        {"Blend One One, One One", false, false, true},
    };
    // Both flags are set before each build, and with Fallback Off the result alone tells whether
    // the blend could run; the cases also show that a second factor pair equal to the first needs
    // no separate-alpha support.
    for (const BlendCase& c : cases)
    {
        gGraphicsCaps.hasBlendColorFactors = c.colorFactors;
        gGraphicsCaps.hasSeparateAlphaBlend = c.separateAlpha;
        IntShader* shader = Build(std::string("Shader \"A\" { SubShader { Pass { ") + c.blend + " } } Fallback Off }");
        EXPECT_EQ(shader != nullptr, c.supported) << c.blend;
        delete shader;
    }
}

TEST_F(ShaderBuildTest, ApplyCallOrder)
{
    IntShader* shader = Build(R"(Shader "A" { SubShader { Pass {
        Fog { Mode Linear }
        Lighting On
        Material { Diffuse (1,0,0,1) Shininess 0.5 }
        Color (0,0,1,1)
        Blend One One
        ZTest Always
        Cull Front
    } } })");
    ASSERT_NE(shader, nullptr);
    // Calls recorded while building are cleared so only those made by Apply are compared.
    device->calls.clear();
    // The shader's defaults serve as the property source for Apply.
    shader->GetSubShader(0).GetPass(0)->GetState().Apply(&shader->GetDefaultProperties());
    // Expected sequence: fog, a SetShaders call, lighting, material, colour, then the blend, depth
    // and raster states.
    EXPECT_EQ(device->calls, (std::vector<std::string>{"EnableFog 1", "SetShaders 0 0", "SetLighting 1 0 0",
                                                       "SetMaterial 1 0 0 1 0.5", "SetColor 0 0 1 1",
                                                       "ApplyBlendState 1 1 0", "ApplyDepthState 8",
                                                       "ApplyRasterState 1"}));
    delete shader;
}

TEST_F(ShaderBuildTest, ProgramsWithoutAProgramSourceLeaveThePassUnsupported)
{
    UseRenderer(kGfxRendererOpenGLES20);
    // On the ES 2.0 renderer the Program block leaves the only pass unsupported, so with Fallback
    // Off the build yields null.
    EXPECT_EQ(Build("Shader \"A\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles \" { \"x\" } } } } "
                    "Fallback Off }"),
              nullptr);
}

// Every .shader file at any depth under Content in the source tree, in directory iteration order,
// which std::filesystem leaves unspecified.
std::vector<std::filesystem::path> ContentShaders()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(QUARN_SOURCE_DIR) / "Content"))
        if (entry.is_regular_file() && entry.path().extension() == ".shader")
            files.push_back(entry.path());
    return files;
}

// Content shaders name one another (fallbacks, borrowed passes): each is built with all of them
// registered by their declared names, as the player finds them.
TEST_F(ShaderBuildTest, EveryContentShaderBuildsOnBothDevices)
{
    const std::vector<std::filesystem::path> files = ContentShaders();
    // An empty list would let the per-file checks pass without testing anything.
    ASSERT_FALSE(files.empty());
    std::vector<std::string> texts;
    for (const auto& file : files)
    {
        // Read in binary mode so the text reaches the parser byte for byte.
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    // Both capabilities stay off for both renderers, so each content shader must build under the
    // most limited caps.
    gGraphicsCaps.hasBlendColorFactors = false;
    gGraphicsCaps.hasSeparateAlphaBlend = false;
    for (int renderer : {kGfxRendererOpenGLES, kGfxRendererOpenGLES20})
    {
        UseRenderer(renderer);
        ScriptMapper* mapper = CreateObject<ScriptMapper>();
        // A fresh mapper per renderer holds only this round's assets under kScriptMapper.
        SetManagerInTable(kScriptMapper, mapper);
        std::vector<Shader*> assets;
        for (const std::string& text : texts)
        {
            assets.push_back(CreateObject<Shader>());
            assets.back()->SetScript(text);
            // Each asset is registered under the name declared in its own text.
            mapper->AddShader(assets.back(), assets.back()->GetShaderName());
        }
        // Awakening starts only after every asset is registered, so a shader naming another finds
        // it whatever the file order.
        for (Shader* asset : assets)
            asset->AwakeAfterLoadThreaded();
        Shader::ReloadAll();
        for (size_t i = 0; i < files.size(); ++i)
        {
            // Cleared per file so a failure message shows only this file's diagnostics.
            errors = ShaderErrors();
            IntShader* shader = Build(texts[i]);
            EXPECT_NE(shader, nullptr) << files[i] << " on " << renderer;
            EXPECT_TRUE(errors.GetEntries().empty())
                << files[i] << " on " << renderer << ": " << (Entries(errors).empty() ? "" : Entries(errors)[0]);
            delete shader;
        }
        for (Shader* asset : assets)
            DeleteObject(asset);
        // The table slot is cleared before the mapper is deleted, so it never refers to a deleted
        // object.
        SetManagerInTable(kScriptMapper, nullptr);
        DeleteObject(mapper);
        // The error shader's passes hold this device's objects: they go before the device does.
        Shader::DeleteErrorShader();
    }
}
}
