/*
 * RenderTest's SetUp installs a RenderTestDevice as the global device and creates the managers,
 * and its helpers then build shaders, materials, meshes, cameras and mesh objects. Drawing flows
 * from the engine into RecordingVBO, which appends a RecordedDraw holding the device's latest pass
 * colour and world x. The index-list and dynamic-chunk paths are counted separately. TearDown
 * deletes objects and managers while the device is still installed, then detaches it and restores
 * the saved graphics caps.
 */
#pragma once
// A device that records what the camera pipeline draws (pass colour, object position, submesh),
// clears and viewports, with a level's managers installed: render manager, scene database,
// render settings and lightmap settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/shivra/Library/TextureStage.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/CallRecordingGfxDevice.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"

struct RecordedDraw
{
    float passColor;   // red of the pass's Color command
    float worldX;      // translation of the world matrix the draw used
    // firstByte and indexCount come straight from DrawSubmesh, so they show which submesh range
    // was drawn.
    int firstByte;
    int indexCount;
};

class RenderTestDevice;

class RecordingVBO : public VBO
{
public:
    explicit RecordingVBO(RenderTestDevice& device) : m_Device(device) {}
    void SetVertexData(const VBOSourceData&) override {}
    // Keeps a copy of the index bytes so that GetLayout can return them. When there are no
    // indices, the copy stays empty and no arithmetic is done on a null pointer.
    void SetIndexData(const VBOSourceData& source) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source.indices);
        m_Indices.assign(bytes, bytes ? bytes + GetIndexDataSize(source) : bytes);
    }
    void DrawSubmesh(const VertexChannelBindings&, size_t firstByte, int indexCount, bool, int, int, int,
                     uint32_t) override;
    void DrawWithIndices(const VertexChannelBindings&, const void*, int indexCount, bool, int, int, int, int,
                         uint32_t) override;
    bool LockForWrite(VBOSourceData&) override { return false; }
    void Unlock() override {}
    bool NeedsRestore() const override { return false; }
    int LockForRead(VBOSourceData&) override { return 0; }
    // Returns a default layout whose only filled field is the stored index bytes, or null when
    // none were set.
    bool GetLayout(VBOSourceData& out) const override
    {
        out = VBOSourceData();
        out.indices = m_Indices.empty() ? nullptr : const_cast<uint8_t*>(m_Indices.data());
        return true;
    }
    void FinishRead() override {}
    int GetDeviceMemorySize() const override { return 0; }

private:
    RenderTestDevice& m_Device;
    std::vector<uint8_t> m_Indices;
};

class RecordingDynamicVBO : public DynamicVBO
{
public:
    // Resizes scratch storage to 64 bytes per vertex and one 16-bit slot per index, and always
    // succeeds. The index pointer is null when no indices are requested.
    bool GetChunk(uint32_t, int maxVertices, int maxIndices, ChunkRenderMode, void** vertices, void** indices) override
    {
        m_Buffer.resize(size_t(maxVertices) * 64);
        m_Indices.resize(size_t(maxIndices));
        *vertices = m_Buffer.data();
        *indices = maxIndices > 0 ? m_Indices.data() : nullptr;
        return true;
    }
    // Records the vertex count handed back, which the batching test compares with vertices times
    // objects.
    void ReleaseChunk(int vertexCount, int) override { released.push_back(vertexCount); }
    void DrawChunk(const VertexChannelBindings&, int) override { ++chunksDrawn; }
    std::vector<int> released;
    int chunksDrawn = 0;

private:
    std::vector<unsigned char> m_Buffer;
    std::vector<uint16_t> m_Indices;
};

class RenderTestDevice : public CallRecordingGfxDevice
{
public:
    std::vector<RecordedDraw> draws;
    // DrawWithIndices fills this list and never touches draws, so tests count the two paths
    // separately.
    std::vector<int> indexListDraws;  // index counts of draws through an index list of their own
    std::vector<std::vector<int>> viewports;
    std::vector<std::vector<int>> scissors;
    std::vector<uint32_t> clears;
    float lastClearColor[4] = {0, 0, 0, 0};
    // Stays at -1 until the first SetColor, and each draw takes whatever value was set last.
    float passColor = -1;
    std::vector<int> lights;        // device light indices set
    int lightsDisabledFrom = -1;
    RecordingDynamicVBO dynamic;

    void SetColor(const float c[4]) override
    {
        // Keeps the red channel for the draws, then forwards the call so it also appears in the
        // recorded call list.
        passColor = c[0];
        CallRecordingGfxDevice::SetColor(c);
    }
    void SetViewport(int x, int y, int w, int h) override
    {
        viewports.push_back({x, y, w, h});
        // Stored so that GetViewport returns the last viewport set.
        m_Viewport[0] = x, m_Viewport[1] = y, m_Viewport[2] = w, m_Viewport[3] = h;
    }
    void GetViewport(int out[4]) const override { std::copy(m_Viewport, m_Viewport + 4, out); }
    void SetScissorRect(int x, int y, int w, int h) override { scissors.push_back({x, y, w, h}); }
    void Clear(uint32_t flags, const float* color, float, int) override
    {
        clears.push_back(flags);
        // Copies four floats from color, so callers must pass a non-null colour.
        std::copy(color, color + 4, lastClearColor);
    }
    void SetLight(int index, const VertexLightDesc&) override { lights.push_back(index); }
    void DisableLights(int start) override { lightsDisabledFrom = start; }
    // Each VBO keeps a reference to this device so that its draws land in the device's lists.
    VBO* CreateVBO() override { return new RecordingVBO(*this); }
    void DeleteVBO(VBO* vbo) override { delete vbo; }
    DynamicVBO& GetDynamicVBO() override { return dynamic; }

private:
    int m_Viewport[4] = {0, 0, 0, 0};
};

inline void RecordingVBO::DrawSubmesh(const VertexChannelBindings&, size_t firstByte, int indexCount, bool, int, int,
                                      int, uint32_t)
{
    // Element 12 of the world matrix is taken as the draw's x translation, which tests compare
    // with the object positions.
    m_Device.draws.push_back({m_Device.passColor, m_Device.GetWorldMatrix()[12], int(firstByte), indexCount});
}

inline void RecordingVBO::DrawWithIndices(const VertexChannelBindings&, const void*, int indexCount, bool, int, int, int,
                                          int, uint32_t)
{
    m_Device.indexListDraws.push_back(indexCount);
}

class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved because tests write to the global gGraphicsCaps; TearDown restores it.
        m_SavedCaps = gGraphicsCaps;
        PostInitializeEngineClasses();  // message handlers
        device = new RenderTestDevice();
        // The device is installed globally before the managers are created.
        SetGfxDevice(device);
        renderManager = NewManager<RenderManager>(kRenderManager);
        scene = NewManager<Quarn::Scene>(kScene);
        settings = NewManager<RenderSettings>(kRenderSettings);
        lightmaps = NewManager<LightmapSettings>(kLightmapSettings);
        build = NewManager<BuildSettings>(kBuildSettings);
        // Each object is drawn on its own so the recorded draws tell them apart; the batching
        // tests turn merging back on.
        build->enableDynamicBatching = false;
        renderManager->SetWindowRect(Rectf(0, 0, 480, 320));
    }
    void TearDown() override
    {
        // Objects and managers are deleted before the device is detached, and the caps are
        // restored last.
        TestSupport::DeleteAllObjectsAndManagers();
        Shivra::ReleasePropertyGlobals();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // Resets and wakes a new manager, then registers it in its slot, in that order.
    template<class T>
    T* NewManager(int slot)
    {
        T* manager = CreateObject<T>();
        manager->Reset();
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        SetManagerInTable(slot, manager);
        return manager;
    }

    template<class T>
    T& AddComponent(Quarn::GameObject& go)
    {
        // The component is reset, attached to the game object and only then woken.
        T* component = CreateObject<T>();
        component->Reset();
        component->ResetWithContext();
        go.AddComponentInternal(component);
        component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *component;
    }

    Camera& NewCamera(const std::string& name, const Vector3f& position = Vector3f(0, 0, -10))
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform(name);
        go.QueryComponent<Transform>()->SetPosition(position);
        Camera& camera = AddComponent<Camera>(go);
        // Solid-colour clearing is set on every camera made here.
        camera.SetClearFlags(Camera::kClearSolidColor);
        return camera;
    }

    // A unit quad in the xy plane with `submeshes` submeshes of one triangle pair each.
    Mesh* NewQuadMesh(int submeshes = 1)
    {
        Mesh* mesh = NewMesh();
        const Vector3f vertices[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        mesh->SetVertices(vertices, 4);
        // The submesh count is set before the triangles. Each submesh gets the same 6 indices, so
        // every submesh is one 6-index range.
        mesh->SetSubMeshCount(size_t(submeshes));
        const UInt32 triangles[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < submeshes; ++i)
            mesh->SetTriangles(triangles, 6, unsigned(i), false);
        mesh->RecalculateBounds();
        return mesh;
    }

    Shader* NewShader(const std::string& text)
    {
        Shader* shader = CreateObject<Shader>();
        shader->Reset();
        // A parse failure is reported with the source text, and the shader is still returned.
        EXPECT_TRUE(shader->SetScript(text)) << text;
        return shader;
    }

    Quarn::Material* NewMaterial(Shader* shader, int queue = -1)
    {
        Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
        // A negative queue leaves the queue the shader gives.
        if (queue >= 0)
            material->SetCustomRenderQueue(queue);
        return material;
    }

    MeshRenderer& NewMeshObject(const std::string& name, const Vector3f& position, Mesh* mesh,
                                std::vector<Quarn::Material*> materials, int layer = 0)
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform(name);
        go.SetLayer(layer);
        go.QueryComponent<Transform>()->SetPosition(position);
        MeshFilter& filter = AddComponent<MeshFilter>(go);
        MeshRenderer& renderer = AddComponent<MeshRenderer>(go);
        filter.SetMesh(mesh);
        // The material count is set first so that every slot index written below exists.
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(PPtr<Quarn::Material>(materials[i]), int(i));
        return renderer;
    }

    // Updates the changed renderers, then culls and renders every camera as the player loop does.
    void RenderFrame()
    {
        // Changed renderers are updated before the cameras render, so objects created or moved
        // since the last frame are current.
        UpdateChangedRenderers();
        RenderAllCameras(*renderManager);
    }

    RenderTestDevice* device = nullptr;
    RenderManager* renderManager = nullptr;
    Quarn::Scene* scene = nullptr;
    RenderSettings* settings = nullptr;
    LightmapSettings* lightmaps = nullptr;
    BuildSettings* build = nullptr;

private:
    GraphicsCapabilities m_SavedCaps;
};
