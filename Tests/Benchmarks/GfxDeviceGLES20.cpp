// Per-draw CPU cost of the ES 2.0 device with nothing changing between draws, against the bare cost
// of the GL calls such a draw makes. Both run on a table of do-nothing GL entries after the scene
// was set up on a real headless context, so only CPU work is measured: the difference is what the
// key, the program look-up and the value checks cost per draw.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "Classes/GlesSupport.h"
#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/VertexChannelBindings.h"
#include "External/shivra/Library/properties.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/CountingGLTable.h"

namespace
{
template <typename R, typename... A>
void CallWithDefaults(R (*entry)(A...))
{
    if (entry)
        entry(A()...);
}

std::function<void()> ReplayOf(const HostGL::Functions& table, const std::string& name)
{
#define QUARN_REPLAY(ret, member, symbol, params)                                                                     \
    if (name == #member)                                                                                               \
        return [&table] { CallWithDefaults(table.member); };
#define QUARN_REPLAY_OES(ret, member, symbol, params, extension) QUARN_REPLAY(ret, member, symbol, params)
    QUARN_HOSTGL_ES20_ENTRIES(QUARN_REPLAY)
    QUARN_HOSTGL_ES20_OES_ENTRIES(QUARN_REPLAY_OES)
#define QUARN_REPLAY_BASE(member) QUARN_REPLAY(void, member, "", ())
    QUARN_REPLAY_BASE(Enable)
    QUARN_REPLAY_BASE(Disable)
    QUARN_REPLAY_BASE(Viewport)
    QUARN_REPLAY_BASE(Scissor)
    QUARN_REPLAY_BASE(ColorMask)
    QUARN_REPLAY_BASE(DepthMask)
    QUARN_REPLAY_BASE(StencilMask)
    QUARN_REPLAY_BASE(PixelStorei)
    QUARN_REPLAY_BASE(BindFramebuffer)
    return [] {};
}

struct Scene
{
    HostGL::Functions table;  // the device's table: real while setting up, then do-nothing
    HostGL::Functions noOp;
    GfxDeviceGLES20* device = nullptr;
    Quarn::Material* material = nullptr;
    VBO* vbo = nullptr;
    const VertexChannelBindings* bindings = nullptr;
    std::vector<std::string> callsPerDraw;

    Scene()
    {
        InitializeEngineClasses();
        HostOptions options;
        options.headless = true;
        options.width = options.height = 16;
        SetHostOptions(options);
        InitializeGfxDevice();
        const HostGL::Functions& real = HostGLContext::Shared()->GL();
        CountingGLTable counting(real);
        table = counting.Table();
        device = new GfxDeviceGLES20(table);
        SetGfxDevice(device);
        InitializeBuiltinTextures();
        Shader* shader = CreateObject<Shader>();
        shader->SetScript("Shader \"B\" { Properties { _Color (\"C\", Color) = (1,1,1,1) }\n"
                          "SubShader { Pass { Lighting On Material { Diffuse [_Color] }\n"
                          "SetTexture [_MainTex] { combine texture * primary } } } }");
        material = Quarn::Material::CreateMaterial(shader, 0);
        static const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
        static const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        static const float uvs[] = {0, 0, 1, 0, 1, 1};
        static const uint16_t indices[] = {0, 1, 2};
        VBOSourceData source;
        source.channels[kVertexChannelVertex] = const_cast<float*>(positions);
        source.channels[kVertexChannelNormal] = const_cast<float*>(normals);
        source.channels[kVertexChannelUV0] = const_cast<float*>(uvs);
        source.indices = const_cast<uint16_t*>(indices);
        source.vertexCount = 3;
        source.indexCount = 3;
        vbo = device->CreateVBO();
        vbo->SetVertexData(source);
        vbo->SetIndexData(source);
        Draw();
        Draw();
        counting.ResetCounts();
        Draw();
        callsPerDraw = counting.CallLog();
        noOp = MakeNoOpGLTable(real);
        table = noOp;
    }

    void Draw()
    {
        bindings = material->SetPass(0);
        vbo->DrawSubmesh(*bindings, 0, 3, false, 1, 0, 3, 0);
    }
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}
}

static void BM_DeviceDrawWithUnchangedState(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        scene.Draw();
    state.counters["gl_calls_per_draw"] = double(scene.callsPerDraw.size());
}
BENCHMARK(BM_DeviceDrawWithUnchangedState);

// The draw alone, the pass already applied: key, program look-up, uniform and matrix checks.
static void BM_DeviceDrawCallOnly(benchmark::State& state)
{
    Scene& scene = GetScene();
    scene.Draw();
    for (auto _ : state)
        scene.vbo->DrawSubmesh(*scene.bindings, 0, 3, false, 1, 0, 3, 0);
}
BENCHMARK(BM_DeviceDrawCallOnly);

static void BM_SameGLCallsOnNoOpTable(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<std::function<void()>> calls;
    for (const std::string& name : scene.callsPerDraw)
        calls.push_back(ReplayOf(scene.noOp, name));
    for (auto _ : state)
        for (const auto& call : calls)
            call();
}
BENCHMARK(BM_SameGLCallsOnNoOpTable);
