// Shader-language front end: parse-and-build cost grows linearly with the text (a text ten times
// longer should cost at most about twelve times as much), and building the Content shaders costs
// at most about four times scanning them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/ShaderLexer.h"
#include "External/shivra/Library/TextureStage.h"
#include "External/shivra/Library/intshader.h"
#include "ShaderParser.hpp"
#include "Tests/Support/CallRecordingGfxDevice.h"

namespace
{
// One SubShader block, identical on each copy, so the text grows by the same amount for every
// block appended.
const char* const kSubShader = R"(
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "Vertex" }
            Material { Diffuse [_Color] Ambient [_Color] Shininess [_Shininess] }
            Lighting On
            Blend SrcAlpha OneMinusSrcAlpha
            SetTexture [_MainTex] { constantColor [_Color] Combine texture * primary Double, texture * constant }
        }
    }
)";

// Builds a Properties header, subShaders copies of the block and a closing brace; Arg(1) and
// Arg(10) give the one- and ten-block texts.
std::string MakeShader(int subShaders)
{
    std::string text = "Shader \"Bench\" {\nProperties {\n _Color (\"C\", Color) = (1,1,1,1)\n"
                       " _Shininess (\"S\", Range (0.01, 1)) = 0.7\n _MainTex (\"T\", 2D) = \"white\" {}\n}\n";
    for (int i = 0; i < subShaders; ++i)
        text += kSubShader;
    return text + "}\n";
}

// Reads every .shader file found at any depth under the source tree's Content folder, each as one
// whole string.
std::vector<std::string> ContentShaders()
{
    std::vector<std::string> texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(QUARN_SOURCE_DIR) / "Content"))
    {
        if (entry.path().extension() != ".shader")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

// Installs a call-recording device as the global graphics device while building runs; Clear drops
// the recorded calls so they do not pile up across iterations.
class Device
{
public:
    Device()
    {
        Shivra::InitShivra();
        m_Device = new CallRecordingGfxDevice();
        SetGfxDevice(m_Device);
    }
    ~Device() { SetGfxDevice(nullptr); }
    void Clear() { m_Device->calls.clear(); }

private:
    CallRecordingGfxDevice* m_Device;
};

// Both the parse tree and the built shader are freed on every call, so iterations do not
// accumulate memory; the errors are discarded.
void ParseAndBuild(const std::string& text)
{
    Shivra::ShaderErrors errors;
    Shivra::ParserShader* tree = nullptr;
    Shivra::IntShader* shader = Shivra::ParseShaderAndBuild(text.data(), text.size(), tree, errors);
    Shivra::DeleteParseTree(tree);
    delete shader;
}

void BM_ParseAndBuildBySize(benchmark::State& state)
{
    Device device;
    const std::string text = MakeShader(int(state.range(0)));
    for (auto _ : state)
    {
        ParseAndBuild(text);
        device.Clear();
    }
    // Reported per byte, so the one- and ten-block runs can be compared directly by their rates.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseAndBuildBySize)->Arg(1)->Arg(10);

void BM_ContentShadersParseAndBuild(benchmark::State& state)
{
    Device device;
    const std::vector<std::string> texts = ContentShaders();
    for (auto _ : state)
    {
        for (const std::string& text : texts)
            ParseAndBuild(text);
        device.Clear();
    }
}
BENCHMARK(BM_ContentShadersParseAndBuild);

// Needs no device, because nothing is built; only tokens are produced.
void BM_ContentShadersScanOnly(benchmark::State& state)
{
    const std::vector<std::string> texts = ContentShaders();
    for (auto _ : state)
    {
        for (const std::string& text : texts)
        {
            Shivra::ShaderLexer lexer;
            lexer.BeginScan(text.data(), text.size(), nullptr);
            SHL_STYPE value;
            int token;
            while ((token = lexer.NextToken(value)) != 0)
            {
                // For these token kinds the lexer hands over text that the caller owns, so it is
                // deleted here; other tokens carry no text to free.
                if (token == TOK_ID || token == TOK_STRING || token == TOK_PROPERTY_NAME)
                    delete value.text;
            }
            lexer.EndScan();
        }
    }
}
BENCHMARK(BM_ContentShadersScanOnly);
}
