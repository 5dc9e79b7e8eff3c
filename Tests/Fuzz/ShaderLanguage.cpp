// Feeds arbitrary bytes to the shader-language front end on the ES 1.1 and ES 2.0 renderers:
// no text may crash, hang, read out of bounds or leak.
#include <cstddef>
#include <cstdint>

#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/TextureStage.h"
#include "External/shivra/Library/intshader.h"
#include "Tests/Support/CallRecordingGfxDevice.h"

namespace
{
class FuzzDevice : public CallRecordingGfxDevice
{
public:
    explicit FuzzDevice(int renderer) { m_RendererId = renderer; }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialized = [] {
        Shivra::InitShivra();
        return true;
    }();
    (void)initialized;
    for (int renderer : {kGfxRendererOpenGLES, kGfxRendererOpenGLES20})
    {
        // The global device owns its state caches; it is replaced (and deleted) per renderer.
        SetGfxDevice(new FuzzDevice(renderer));
        Shivra::ShaderErrors errors;
        Shivra::ParserShader* tree = nullptr;
        Shivra::IntShader* shader =
            Shivra::ParseShaderAndBuild(reinterpret_cast<const char*>(data), size, tree, errors);
        Shivra::DeleteParseTree(tree);
        delete shader;
    }
    SetGfxDevice(nullptr);
    return 0;
}
