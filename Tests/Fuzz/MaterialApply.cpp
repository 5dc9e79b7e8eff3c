// A material read from any bytes, its runtime values built against a shader with float, colour,
// texture and matrix-driven stages, then every pass applied on a recording device and the rest of
// the input applied as a renderer's property block: nothing a file or renderer hands in may crash.
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/intshader.h"
#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Support/CallRecordingGfxDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Builds a Shader once and reads a Material from each input against it. Its build function ignores
// the source text and returns a fixed IntShader with a lit pass and two texture stages. Each input
// splits its bytes: a prefix is read as the material, which is woken against the shader and has
// every pass set on the recording device. The rest fills a property block that is applied before
// pass 0 is set again. The device's recorded calls are cleared at the start of each input.
Shivra::IntShader* BuildFuzzShader(const std::string&, std::string& name, Shivra::ShaderErrors&)
{
    using namespace Shivra;
    name = "Fuzz";
    IntShader* shader = new IntShader();
    PropertyStore& defaults = shader->GetDefaultProperties();
    defaults.SetFloat(InternShaderPropertyName("_Shininess"), 0.5f);
    defaults.SetVector(InternShaderPropertyName("_Color"), Vector4f(1, 1, 1, 1));
    defaults.AddTextureProperty(InternShaderPropertyName("_MainTex"), new TexEnv(kTexDim2D, 0, "white", ""));
    // The cube texture names "_Rot" as its matrix, and the defaults set no "_Rot" value.
    defaults.AddTextureProperty(InternShaderPropertyName("_Cube"), new TexEnv(kTexDimCUBE, kTexGenCubeReflect, "", "_Rot"));
    SubShader* sub = new SubShader();
    Pass* pass = new Pass();
    pass->GetState().lighting = true;
    pass->GetState().color.colorPropertyID = InternShaderPropertyName("_Color");
    pass->GetState().shininess.propertyID = InternShaderPropertyName("_Shininess");
    TextureStage stage;
    stage.textureName = InternShaderPropertyName("_MainTex");
    pass->GetStages().push_back(stage);
    // The stage value is reused, so the second stage keeps the first one's other fields and
    // changes only its texture and matrix names.
    stage.textureName = InternShaderPropertyName("_Cube");
    stage.matrixName = InternShaderPropertyName("_Rot");
    pass->GetStages().push_back(stage);
    sub->AddPass(pass);
    shader->AddSubShader(sub);
    shader->ResolveDependencies(name);
    return shader;
}

Shader* FuzzShader()
{
    // Runs only on the first call. The device and the build function must be in place before
    // SetScript, which builds through BuildFuzzShader.
    static Shader* shader = [] {
        RecordMainThread();
        InitializeEngineClasses();
        SetGfxDevice(new CallRecordingGfxDevice());
        Shader::SetBuildFunction(&BuildFuzzShader);
        Shader* s = CreateObject<Shader>();
        s->SetScript("Fuzz");
        return s;
    }();
    return shader;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Shader* shader = FuzzShader();
    CallRecordingGfxDevice& device = static_cast<CallRecordingGfxDevice&>(GetGfxDevice());
    // Cleared on every input so the record does not grow across runs.
    device.calls.clear();
    // The first byte splits the input: material bytes, then a property block.
    if (size < 1)
        return 0;
    // data[0] scales the remaining bytes. With size 101 and data[0] 128, split is 1 + 12800 / 255
    // = 51, giving 50 material bytes and 50 block bytes. A data[0] of 0 leaves the material empty,
    // and 255 gives it every byte.
    const size_t split = 1 + (size_t(data[0]) * (size - 1)) / 255;
    std::vector<UInt8> bytes(data + 1, data + split);

    Quarn::Material* material = CreateObject<Quarn::Material>();
    {
        MemoryCacher cache(bytes, (UInt32)bytes.size());
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        material->VirtualRedirectTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    material->SetShader(shader);
    material->AwakeAfterLoad(kDidLoadFromDisk);
    // Every pass is set, so each stage and its state get applied.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        material->SetPass(pass);

    Quarn::MaterialPropertyBlock block;
    // Zeroed so record bytes past the copied input read as 0.
    std::memset(block.records, 0, sizeof block.records);
    // The copy takes whichever is smaller: the bytes left after split or the records' size.
    const size_t blockBytes = size - split < sizeof block.records ? size - split : sizeof block.records;
    std::memcpy(block.records, data + split, blockBytes);
    // With four or more block bytes, usedBytes is the first two read as little-endian minus
    // 0x4000. Bytes 0x10, 0x40 give 16, and 0x00, 0x00 give -16384, so it may be negative or
    // exceed what was copied. Otherwise it is the copied byte count.
    block.usedBytes = blockBytes >= 4 ? int32_t(data[split] | (data[split + 1] << 8)) - 0x4000 : int32_t(blockBytes);
    Quarn::ApplyPropertyBlock(block, *material);
    // Pass 0 is set again after the block has changed the material's values.
    material->SetPass(0);
    DeleteObject(material);
    return 0;
}
