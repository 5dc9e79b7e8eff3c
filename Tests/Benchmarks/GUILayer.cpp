// A camera's GUI layer drawing 200 GUI texture elements, beside bare OpenGL ES 2.0 calls drawing
// the same 200 textured nine-cell quads with one program (goal: the layer at most twice the bare
// cost). Both run on a real headless context and wait for the GPU at the end of each iteration.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// kElements is both the count of GUI texture elements and the count of bare quads. kSize is the
// window size and the orthographic range in pixels.
const int kElements = 200;
const int kSize = 256;

// Built once and shared by both benchmarks. The bare GL benchmark also draws on the headless
// context this scene creates.
struct Scene
{
    // Kept alive with the scene, because the shader was made persistent through it at a path ID.
    std::unique_ptr<PathNamePersistentManager> persistent;
    GUILayer* layer = nullptr;
    Texture2D* texture = nullptr;

    // Order matters. Host options are set before the device is created, so the context is headless
    // at kSize. The shader is registered at path ID 9002 and then listed under that same ID in the
    // built-in resource table. The render manager gets its window before the camera is made
    // current.
    Scene()
    {
        InitializeEngineClasses();
        HostOptions options;
        options.headless = true;
        options.width = options.height = kSize;
        SetHostOptions(options);
        InitializeGfxDevice();
        PostInitializeEngineClasses();
        InitializeBuiltinTextures();
        persistent = std::make_unique<PathNamePersistentManager>(2);
        std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/Content/Shaders/Internal-GUITexture.shader");
        std::stringstream text;
        text << in.rdbuf();
        Shader* shader = CreateObject<Shader>();
        shader->SetScript(text.str());
        persistent->MakeObjectPersistentAtPathID(shader->GetInstanceID(), BuiltinResourceManager::kResourcePath, 9002);
        static const BuiltinResourceRow rows[] = {{9002, "Internal-GUITexture.shader", "Shader"}};
        GetBuiltinResourceManager().InitializeResourcesFromTable(BuiltinResourceManager::kResourcePath, rows, 1);
        RenderManager* manager = CreateObject<RenderManager>();
        SetManagerInTable(kRenderManager, manager);
        manager->SetWindowRect(Rectf(0, 0, kSize, kSize));

        // One 32 x 32 RGBA texture is shared by every element. Apply uploads it before any element
        // uses it.
        texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1);
        texture->Apply(false, false);

        Quarn::GameObject& cameraObject = NewObject("Camera");
        Camera* camera = Add<Camera>(cameraObject);
        layer = Add<GUILayer>(cameraObject);
        manager->SetCurrentCamera(camera);
        for (int i = 0; i < kElements; ++i)
        {
            Quarn::GameObject& go = NewObject("Element");
            // Elements form 20 columns by 10 rows in viewport units, each with its own depth. For
            // example, i = 45 gives (0.25, 0.2, 45).
            go.QueryComponent<Transform>()->SetLocalPosition(Vector3f((i % 20) / 20.0f, (i / 20) / 10.0f, float(i)));
            go.QueryComponent<Transform>()->SetLocalScale(Vector3f(0, 0, 1));
            GUITexture* element = Add<GUITexture>(go);
            element->SetTexture(texture);
            element->SetPixelInset(Rectf(0, 0, 12, 24));
            // Borders of 2 on every side produce the nine-cell grid. The bare GL case builds its
            // quads with the same 2, 2, 2, 2.
            element->SetBorders(2, 2, 2, 2);
        }
        // One render during setup, so costs of the first render fall outside the timed loop.
        layer->RenderGUILayer();
    }

    // Every object gets a reset Transform before it is activated, which the element loop relies on
    // when it queries Transform.
    static Quarn::GameObject& NewObject(const char* name)
    {
        Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
        go->SetName(name);
        Transform* transform = CreateObject<Transform>();
        transform->Reset();
        go->AddComponentInternal(transform);
        go->Activate();
        return *go;
    }
    // The component is reset, attached, then awoken with the same mode used for objects created
    // from code.
    template<class T>
    static T* Add(Quarn::GameObject& go)
    {
        T* component = CreateObject<T>();
        component->Reset();
        go.AddComponentInternal(component);
        component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return component;
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// Finish waits for the GPU inside each iteration, so queued draw work is charged to that
// iteration.
void BM_GUILayerDraws200Textures(benchmark::State& state)
{
    Scene& scene = GetScene();
    const HostGL::Functions& gl = HostGLContext::Shared()->GL();
    for (auto _ : state)
    {
        scene.layer->RenderGUILayer();
        gl.Finish();
    }
    // Items are quads drawn: 200 per iteration.
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_GUILayerDraws200Textures);

// The same quads straight through GL: one program, one texture, client-side arrays.
void BM_BareGLDraws200Textures(benchmark::State& state)
{
    Scene& scene = GetScene();
    const HostGL::Functions& gl = HostGLContext::Shared()->GL();
    const char* vertexSource = "attribute vec4 p; attribute vec4 c; attribute vec2 t; uniform mat4 m;\n"
                               "varying vec4 vc; varying vec2 vt;\n"
                               "void main() { gl_Position = m * p; vc = c; vt = t; }\n";
    // Vertex colour 128 normalises to about 0.502, and doubling it gives about 1.0. The white
    // texels therefore come out near their full value.
    const char* fragmentSource = "precision mediump float; varying vec4 vc; varying vec2 vt; uniform sampler2D s;\n"
                                 "void main() { gl_FragColor = vc * texture2D(s, vt) * 2.0; }\n";
    // Shaders, program and texture are made once, outside the timed loop, and deleted after it.
    const unsigned vs = gl.CreateShader(0x8B31), fs = gl.CreateShader(0x8B30);
    gl.ShaderSource(vs, 1, &vertexSource, nullptr);
    gl.ShaderSource(fs, 1, &fragmentSource, nullptr);
    gl.CompileShader(vs);
    gl.CompileShader(fs);
    const unsigned program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    // The locations are bound before linking, so indices 0, 1 and 2 match the VertexAttribPointer
    // calls in the loop.
    gl.BindAttribLocation(program, 0, "p");
    gl.BindAttribLocation(program, 1, "c");
    gl.BindAttribLocation(program, 2, "t");
    gl.LinkProgram(program);
    Matrix4x4f projection;
    projection.SetOrtho(0, kSize, 0, kSize, -1, 100);
    unsigned textureName = 0;
    gl.GenTextures(1, &textureName);
    gl.BindTexture(0x0DE1, textureName);
    // Every byte is 255, so each texel is opaque white.
    std::vector<uint8_t> texels(32 * 32 * 4, 255);
    gl.TexImage2D(0x0DE1, 0, 0x1908, 32, 32, 0, 0x1908, 0x1401, texels.data());
    gl.TexParameteri(0x0DE1, 0x2801, 0x2601);
    gl.TexParameteri(0x0DE1, 0x2800, 0x2601);

    // Geometry is built once. Rects use the scene's grid in pixels: 256 / 20 = 12.8 and 256 / 10 =
    // 25.6. For example, i = 45 starts at (64, 51.2).
    std::vector<GUITextureVertex> vertices(size_t(kElements) * kGUITextureGridVertexCount);
    for (int i = 0; i < kElements; ++i)
        BuildGUIElementGridGeometry(Rectf((i % 20) * 12.8f, (i / 20) * 25.6f, 12, 24), 32, 32, 2, 2, 2, 2,
                                    ColorRGBA8(128, 128, 128, 128), &vertices[size_t(i) * kGUITextureGridVertexCount]);
    // Program, uniform, texture, blend and attribute state are set again each iteration, as a
    // layer render would do.
    for (auto _ : state)
    {
        gl.UseProgram(program);
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "m"), 1, 0, projection.GetPtr());
        gl.BindTexture(0x0DE1, textureName);
        gl.Enable(0x0BE2);
        gl.BlendFuncSeparate(0x0302, 0x0303, 0x0302, 0x0303);
        for (unsigned a = 0; a < 3; ++a)
            gl.EnableVertexAttribArray(a);
        // Each quad gets its own draw. The attribute pointers move to that quad's block of
        // vertices, and all quads share one static index array.
        for (int i = 0; i < kElements; ++i)
        {
            const GUITextureVertex* quad = &vertices[size_t(i) * kGUITextureGridVertexCount];
            gl.VertexAttribPointer(0, 3, 0x1406, 0, sizeof(GUITextureVertex), &quad->x);
            gl.VertexAttribPointer(1, 4, 0x1401, 1, sizeof(GUITextureVertex), quad->color);
            gl.VertexAttribPointer(2, 2, 0x1406, 0, sizeof(GUITextureVertex), &quad->u);
            gl.DrawElements(0x0004, kGUITextureGridIndexCount, 0x1403, kGUITextureGridIndices);
        }
        gl.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
    gl.DeleteTextures(1, &textureName);
    gl.DeleteProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    (void)scene;
}
BENCHMARK(BM_BareGLDraws200Textures);
} // namespace
