// Per-draw CPU cost of the ES 2.0 device with nothing changing between draws, and with a world
// matrix that changes every draw, against the bare cost of the GL calls such a draw makes. The
// device's calls are recorded through the counting table with their arguments and replayed through
// a table of do-nothing GL entries; the device then draws on that same table, so both sides pay the
// same entries and only the device's own CPU work differs (the replay adds one call per GL call to
// dispatch it, which favours neither side by much).
#include <benchmark/benchmark.h>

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
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/CountingGLTable.h"

namespace
{
struct Scene
{
    HostGL::Functions table;  // the device's table: real while setting up and recording, then do-nothing
    HostGL::Functions real;
    HostGL::Functions noOp;
    GfxDeviceGLES20* device = nullptr;
    Quarn::Material* material = nullptr;
    VBO* vbo = nullptr;
    const VertexChannelBindings* bindings = nullptr;
    Matrix4x4f world;

    Scene()
    {
        InitializeEngineClasses();
        HostOptions options;
        options.headless = true;
        options.width = options.height = 16;
        SetHostOptions(options);
        InitializeGfxDevice();
        real = HostGLContext::Shared()->GL();
        noOp = MakeNoOpGLTable(real);
        table = real;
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
        world.SetTranslate(Vector3f(0.25f, 0, 0));
        ApplyPass();
        DrawObject();
    }

    void ApplyPass() { bindings = material->SetPass(0); }
    // What the render loop does for each object while nothing else changes: the object's matrix, then its draw.
    void DrawObject()
    {
        device->SetWorldMatrix(world.GetPtr());
        vbo->DrawSubmesh(*bindings, 0, 3, false, 1, 0, 3, 0);
    }

    // The GL calls one run of a draw sequence makes once the device's caches hold the state (the
    // third run is recorded), after which the device is left on the do-nothing table.
    std::vector<RecordedGLCall> Record(void (*sequence)(Scene&))
    {
        table = real;
        CountingGLTable counting(real);
        table = counting.Table();
        sequence(*this);
        sequence(*this);
        counting.ResetCounts();
        sequence(*this);
        std::vector<RecordedGLCall> calls = counting.Recording();
        table = noOp;
        return calls;
    }
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

// The sequence is called directly (not through std::function) so the loop adds as little as the
// replay loop does.
template <typename Sequence>
void RunDevice(benchmark::State& state, Sequence sequence)
{
    Scene& scene = GetScene();
    const std::vector<RecordedGLCall> calls = scene.Record(sequence);
    for (auto _ : state)
        sequence(scene);
    state.counters["gl_calls_per_draw"] = double(calls.size());
}

void NothingBefore(Scene&) {}

// The caller's own work of each draw (what it does before asking for the draw, such as moving the
// object) runs on both sides, so only the device's work and the GL calls are compared.
void RunReplay(benchmark::State& state, void (*sequence)(Scene&), void (*callerWork)(Scene&) = NothingBefore)
{
    Scene& scene = GetScene();
    const std::vector<RecordedGLCall> calls = scene.Record(sequence);
    const HostGL::Functions& table = scene.noOp;
    for (auto _ : state)
    {
        callerWork(scene);
        for (const RecordedGLCall& call : calls)
            call.replay(table, call.args.data());
    }
    state.counters["gl_calls_per_draw"] = double(calls.size());
}

void ObjectDraw(Scene& scene)
{
    scene.DrawObject();
}

// Objects that move: every draw has a new world matrix, so the device derives and sends the
// matrices again, as it does for every object of a real frame.
void MoveObject(Scene& scene)
{
    static unsigned step = 0;
    scene.world.SetTranslate(Vector3f(0.25f + 0.001f * float(++step & 255), 0, 0));
}

void MovingObjectDraw(Scene& scene)
{
    MoveObject(scene);
    scene.DrawObject();
}

void PassAndObjectDraw(Scene& scene)
{
    scene.ApplyPass();
    scene.DrawObject();
}
}

// The per-draw cost: an object drawn with the pass and every other state unchanged, as the render
// loop draws consecutive objects of one material.
static void BM_DeviceDrawWithUnchangedState(benchmark::State& state)
{
    RunDevice(state, ObjectDraw);
}
BENCHMARK(BM_DeviceDrawWithUnchangedState);

static void BM_SameGLCallsOnNoOpTable(benchmark::State& state)
{
    RunReplay(state, ObjectDraw);
}
BENCHMARK(BM_SameGLCallsOnNoOpTable);

// The per-draw cost of objects that move: a new world matrix before every draw.
static void BM_DeviceDrawWithChangingMatrix(benchmark::State& state)
{
    RunDevice(state, MovingObjectDraw);
}
BENCHMARK(BM_DeviceDrawWithChangingMatrix);

static void BM_ChangingMatrixGLCallsOnNoOpTable(benchmark::State& state)
{
    RunReplay(state, MovingObjectDraw, MoveObject);
}
BENCHMARK(BM_ChangingMatrixGLCallsOnNoOpTable);

// The material's pass applied again before the draw (its values all unchanged): what a draw costs
// when the caller does not skip an unchanged pass.
static void BM_DevicePassAndDrawWithUnchangedState(benchmark::State& state)
{
    RunDevice(state, PassAndObjectDraw);
}
BENCHMARK(BM_DevicePassAndDrawWithUnchangedState);

static void BM_PassAndDrawGLCallsOnNoOpTable(benchmark::State& state)
{
    RunReplay(state, PassAndObjectDraw);
}
BENCHMARK(BM_PassAndDrawGLCallsOnNoOpTable);
