// A whole camera frame of 1,000 small mesh renderers under one material (dynamic batching off) into
// a small headless surface, beside the bare GL calls that make the same draws: one shared vertex and
// index buffer, a program, and per object its matrix uniform and one indexed draw. Both wait for the
// GPU at the end of the frame, so the ratio is what culling, sorting, pass set-up and the device's
// state handling add to the same work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostGLES20.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// 40 columns by 25 rows make the 1,000 objects that both benchmarks draw.
constexpr int kColumns = 40, kRows = 25;
const Vector3f kCameraPosition(0, 0, -40);

Vector3f GridPosition(int i)
{
    // Centres the grid on the origin with a spacing of 1: i = 0 gives (-20, -12.5, 0), and i = 999
    // gives column 39, row 24, so (19, 11.5, 0).
    return Vector3f(float(i % kColumns) - kColumns / 2.0f, float(i / kColumns) - kRows / 2.0f, 0);
}

template<class T>
T* NewManager(int slot)
{
    // Creates the manager from its class ID and puts it in the table slot, where later lookups by
    // slot find it.
    T* manager = static_cast<T*>(CreateDefaultManager(T::GetClassIDStatic()));
    SetManagerInTable(slot, manager);
    return manager;
}

// Holds what both benchmarks share: the render manager, the camera and the one quad mesh.
struct RenderingScene
{
    RenderManager* manager = nullptr;
    Camera* camera = nullptr;
    Mesh* quad = nullptr;

    RenderingScene()
    {
        InitializeEngineClasses();
        // The host options are set before InitializeGfxDevice, so the device is made on a headless
        // 64 x 64 surface.
        HostOptions options;
        options.headless = true;
        options.width = 64;
        options.height = 64;
        SetHostOptions(options);
        InitializeGfxDevice();
        PostInitializeEngineClasses();
        manager = NewManager<RenderManager>(kRenderManager);
        NewManager<Quarn::Scene>(kScene);
        NewManager<RenderSettings>(kRenderSettings);
        NewManager<LightmapSettings>(kLightmapSettings);
        // With dynamic batching off, each renderer stays its own draw, to match the bare path's
        // one draw per object.
        NewManager<BuildSettings>(kBuildSettings)->enableDynamicBatching = false;
        // The window rect matches the 64 x 64 surface.
        manager->SetWindowRect(Rectf(0, 0, 64, 64));

        Quarn::GameObject& eye = CreateGameObjectWithComponents("Cam", "Transform", "Camera", nullptr);
        // The camera sits 40 units back from the grid plane at z = 0.
        eye.QueryComponent<Transform>()->SetPosition(kCameraPosition);
        camera = eye.QueryComponent<Camera>();

        quad = CreateObject<Mesh>();
        quad->Reset();
        quad->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // The quad is 0.8 wide, so neighbours set 1 apart leave a gap of 0.2.
        const Vector3f vertices[4] = {{-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0.4f, 0.4f, 0}, {-0.4f, 0.4f, 0}};
        // Two triangles over the four corners; BareDraws uses the same indices as 16-bit values.
        const UInt32 triangles[6] = {0, 2, 1, 0, 3, 2};
        quad->SetVertices(vertices, 4);
        quad->SetTriangles(triangles, 6, 0, false);
        // Bounds are recomputed once the vertices are set, so the mesh has the quad's true extent.
        quad->RecalculateBounds();

        Shader* shader = CreateObject<Shader>();
        shader->Reset();
        // One pass with a fixed colour, the same colour the bare fragment shader is given.
        shader->SetScript("Shader \"Flat\" { SubShader { Pass { Color (1,0.5,0,1) } } }");
        // One material shared by all 1,000 renderers.
        Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            Quarn::GameObject& go = CreateGameObjectWithComponents("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            go.QueryComponent<Transform>()->SetPosition(GridPosition(i));
            go.QueryComponent<MeshFilter>()->SetMesh(quad);
            go.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Quarn::Material>(material), 0);
        }
        // Flushes the set-up changes once, so the first measured frame does not carry them.
        UpdateChangedRenderers();
    }
};

RenderingScene& GetScene()
{
    // Built on the first call and kept for the whole process, so both benchmarks use one scene and
    // one device.
    static RenderingScene* scene = new RenderingScene();
    return *scene;
}

// The same draws made straight on GL: one program, one buffer pair, per object its matrix.
struct BareDraws
{
    // GL object names, zero until they are created.
    HostGL::Uint program = 0, vertexBuffer = 0, indexBuffer = 0;
    HostGL::Int mvpLocation = -1, colorLocation = -1;
    std::vector<Matrix4x4f> worlds;
    Matrix4x4f viewProjection;

    explicit BareDraws(RenderingScene& scene)
    {
        const HostGL::Functions& gl = HostGLContext::Shared()->GL();
        const char* vertexText = "attribute vec4 position; uniform highp mat4 mvp;\n"
                                 "void main() { gl_Position = mvp * position; }\n";
        const char* fragmentText = "uniform lowp vec4 color; void main() { gl_FragColor = color; }\n";
        program = gl.CreateProgram();
        for (auto [kind, text] : {std::pair{HostGL::GLES2::kVertexShader, vertexText}, std::pair{HostGL::GLES2::kFragmentShader, fragmentText}})
        {
            const HostGL::Uint shader = gl.CreateShader(kind);
            gl.ShaderSource(shader, 1, &text, nullptr);
            gl.CompileShader(shader);
            gl.AttachShader(program, shader);
        }
        // The attribute is bound to location 0 before linking, which is when the binding takes
        // hold; Frame enables and points location 0.
        gl.BindAttribLocation(program, 0, "position");
        gl.LinkProgram(program);
        mvpLocation = gl.GetUniformLocation(program, "mvp");
        colorLocation = gl.GetUniformLocation(program, "color");

        // The vertices are read from the engine's own mesh, so both paths upload the same four
        // points.
        const Vector3f* vertices = scene.quad->m_Vertices.data();
        gl.GenBuffers(1, &vertexBuffer);
        gl.BindBuffer(HostGL::GLES2::kArrayBuffer, vertexBuffer);
        gl.BufferData(HostGL::GLES2::kArrayBuffer, long(sizeof(Vector3f) * 4), vertices, HostGL::GLES2::kStaticDraw);
        const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        gl.GenBuffers(1, &indexBuffer);
        gl.BindBuffer(HostGL::GLES2::kElementArrayBuffer, indexBuffer);
        gl.BufferData(HostGL::GLES2::kElementArrayBuffer, long(sizeof indices), indices, HostGL::GLES2::kStaticDraw);

        // One translation per grid cell, in the same order as the engine objects.
        for (int i = 0; i < kColumns * kRows; ++i)
            worlds.emplace_back().SetTranslate(GridPosition(i));
        // The view-projection matrix is taken from the camera once, since the camera never moves.
        viewProjection = scene.camera->GetWorldToClipMatrix();
    }

    void Frame()
    {
        const HostGL::Functions& gl = HostGLContext::Shared()->GL();
        gl.ClearColor(0.19f, 0.3f, 0.47f, 1);
        gl.Clear(0x4100);
        gl.UseProgram(program);
        gl.BindBuffer(HostGL::GLES2::kArrayBuffer, vertexBuffer);
        gl.BindBuffer(HostGL::GLES2::kElementArrayBuffer, indexBuffer);
        gl.EnableVertexAttribArray(0);
        // Three floats per vertex at a 12-byte stride, starting at offset 0 in the bound buffer.
        gl.VertexAttribPointer(0, 3, HostGL::GLES2::kFloat, 0, 12, nullptr);
        const float color[4] = {1, 0.5f, 0, 1};
        for (const Matrix4x4f& world : worlds)
        {
            // The matrix is multiplied on the CPU and sent for each object, the per-object uniform
            // work the engine path also does.
            const Matrix4x4f mvp = viewProjection * world;
            gl.UniformMatrix4fv(mvpLocation, 1, 0, mvp.GetPtr());
            gl.Uniform4fv(colorLocation, 1, color);
            gl.DrawElements(HostGL::GLES2::kTriangles, 6, HostGL::GLES2::kUnsignedShort, nullptr);
        }
        // Waits for the GPU, so the measured time covers the GPU's work, as in the engine
        // benchmark.
        gl.Finish();
    }
};
} // namespace

static void BM_EngineFrameOf1000MeshRenderers(benchmark::State& state)
{
    RenderingScene& scene = GetScene();
    for (auto _ : state)
    {
        // Renderer changes are flushed every frame, as the engine does before drawing.
        UpdateChangedRenderers();
        RenderAllCameras(*scene.manager);
        // Ends the engine frame with the same GPU wait as the bare path, so the two timings
        // compare.
        HostGLContext::Shared()->GL().Finish();
    }
    // Draw calls of one frame: 1,000 when nothing was merged.
    GetGfxDevice().GetFrameStats().ResetFrame();
    // An extra, unmeasured frame after the stats are reset, so the counter reads the draw calls of
    // exactly one frame.
    RenderAllCameras(*scene.manager);
    state.counters["draw_calls_per_frame"] = double(GetGfxDevice().GetFrameStats().drawCalls.values[0]);
}
BENCHMARK(BM_EngineFrameOf1000MeshRenderers)->Unit(benchmark::kMillisecond);

static void BM_BareGLFrameOfTheSameDraws(benchmark::State& state)
{
    RenderingScene& scene = GetScene();
    // Made once, on the first run and after the scene, so it draws with the scene's shared GL
    // context.
    static BareDraws* bare = new BareDraws(scene);
    for (auto _ : state)
        bare->Frame();
}
BENCHMARK(BM_BareGLFrameOfTheSameDraws)->Unit(benchmark::kMillisecond);
