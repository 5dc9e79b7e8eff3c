// The shader-language front end plugs in here. Until the scanner, parser and builder exist, the
// only text understood is the fixed error-shader text, whose runtime form is built directly; any
// other text fails with an error entry, so its shader draws with the error shader.
#include "External/shivra/Library/ParseShader.h"

#include <climits>
#include <cstring>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/ShaderTags.h"
#include "External/shivra/Library/intshader.h"
#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace Shivra
{
const char* const kErrorShaderText =
    "Shader \"Default\" {\n"
    "  SubShader {\n"
    "    Tags { \"ForceSupported\" = \"True\" }\n"
    "    Pass {\n"
    "      Cull Off\n"
    "      SetTexture [_Dummy] { constantColor (1,0,1,1) combine constant }\n"
    "    }\n"
    "  }\n"
    "}\n";

namespace
{
bool gInitialized = false;

IntShader* BuildErrorShader()
{
    IntShader* shader = new IntShader();
    SubShader* subShader = new SubShader();
    subShader->GetTags()[GetShaderTagID("ForceSupported")] = GetShaderTagID("True");
    Pass* pass = new Pass();
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        RasterStateDesc raster;
        raster.cullMode = kCullOff;
        pass->GetState().rasterState = device.MakeRasterState(raster);
        pass->GetState().blendState = device.MakeBlendState(BlendStateDesc());
        pass->GetState().depthState = device.MakeDepthState(DepthStateDesc());
    }
    TextureStage stage;
    stage.textureName = InternShaderPropertyName("_Dummy");
    stage.colorCombiner = MakeCombinerCode(1, 2, 0, 0);  // constant colour
    stage.alphaCombiner = MakeCombinerCode(1, 6, 0, 0);  // constant alpha
    stage.constantColor = TexEnvColor(1, 0, 1, 1);
    stage.hasConstantColor = true;
    pass->GetStages().push_back(stage);
    shader->GetDefaultProperties().GetOrCreateTextureProperty(stage.textureName);
    pass->IsSupported(&shader->GetDefaultProperties());
    VertexChannelBindings bindings;
    pass->GetChannelBindings(bindings, &shader->GetDefaultProperties());
    subShader->AddPass(pass);
    shader->AddSubShader(subShader);
    return shader;
}
}

std::string& CurrentParsedShaderName()
{
    static std::string name;
    return name;
}

IntShader* ParseShaderAndBuild(const char* text, size_t length, ParserShader*& outTree, ShaderErrors& errors)
{
    errors.Clear();
    outTree = nullptr;
    if (text && length == std::strlen(kErrorShaderText) && std::memcmp(text, kErrorShaderText, length) == 0)
    {
        CurrentParsedShaderName() = "Default";
        return BuildErrorShader();
    }
    errors.Add("Parse error: shader language front end not available", 1, false);
    return nullptr;
}

void DeleteParseTree(ParserShader*)
{
}

void InitShivra()
{
    if (gInitialized)
        return;
    gInitialized = true;
    GetGlobalProperties();
    for (int dimension = 0; dimension <= 5; ++dimension)
        GetDefaultTexEnv(dimension);
    SetGlobalMaximumShaderLOD(INT_MAX);
}

void ShutdownShivra()
{
    ReleasePropertyGlobals();
    FastPropertyName::ReleaseNames();
    ClearShaderTags();
    ClearShaderKeywords();
    gInitialized = false;
}
}
