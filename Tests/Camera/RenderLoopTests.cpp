/*
 * Each test builds a scene through the RenderTest fixture, renders one or more frames and checks
 * what the recording device captured. PassShader gives every pass a distinct red value, so a
 * recorded passColor tells which pass drew, and object x positions tell which object. SetPath sets
 * both the camera's rendering path and the global graphics caps, so tests call it before
 * rendering. Covered here: queue split and sort order, queue callbacks, forward base and add
 * passes, vertex-lit lightmap passes, soft-vegetation passes, repeatable call streams, dynamic
 * batching and combined-mesh index lists.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Tests/Camera/RenderTestFixture.h"

namespace
{
// Builds shader source with one SubShader: subShaderTags is pasted in verbatim, then one Pass per
// entry with an optional Tags block and a Color whose red is the float. For example {{"", 0.5f}}
// with name "S" gives Shader "S" { SubShader { Pass { Color (0.500000,0,0,1) } } }, since
// std::to_string prints six decimals.
std::string PassShader(const std::string& name, const std::vector<std::pair<std::string, float>>& passes,
                       const std::string& subShaderTags = "")
{
    std::string text = "Shader \"" + name + "\" { SubShader { " + subShaderTags;
    for (const auto& [tags, color] : passes)
        text += "Pass { " + (tags.empty() ? std::string() : "Tags { " + tags + " } ") + "Color (" +
                std::to_string(color) + ",0,0,1) } ";
    return text + "} }";
}

} // namespace

// On top of the base fixture it installs a QualitySettings manager and one camera at z = -10,
// which every test here renders through.
class RenderLoopTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        quality = NewManager<QualitySettings>(kQualitySettings);
        camera = &NewCamera("Cam", Vector3f(0, 0, -10));
    }

    void SetPath(int path)
    {
        camera->SetRenderingPath(path);
        // The forward loop gets shader level 30 and hasShaders true; any other path gets level 5
        // and no shaders. TearDown restores the caps saved in the base SetUp.
        gGraphicsCaps.shaderLevel = path == kRenderPathForwardLoop ? 30 : 5;
        gGraphicsCaps.hasShaders = path == kRenderPathForwardLoop;
    }

    // Range is fixed at 100 so lights placed a few units from the test objects reach them.
    // Intensity and render mode are written straight into the members.
    Light& NewLight(int type, const Vector3f& position, float intensity, int renderMode = kLightRenderAuto)
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Light");
        go.QueryComponent<Transform>()->SetPosition(position);
        Light& light = AddComponent<Light>(go);
        light.SetType(type);
        light.m_Intensity = intensity;
        light.m_RenderMode = renderMode;
        light.m_Range = 100;
        return light;
    }

    QualitySettings* quality = nullptr;
    Camera* camera = nullptr;
};

// Distances from the camera at z = -10: NearOpaque is 10 and FarOpaque 15, so the opaques draw
// near first, giving x = 2 then 1. FarTransparent is 18 and NearTransparent 5, so the transparents
// draw far first, giving x = 4 then 3.
TEST_F(RenderLoopTest, QueuesSplitAt2500AndSortNearFirstThenFarFirst)
{
    SetPath(kRenderPathVertexLitLoop);
    Shader* shader = NewShader(PassShader("S", {{"", 0.5f}}));
    Quarn::Material* opaque = NewMaterial(shader, 2500);
    Quarn::Material* transparent = NewMaterial(shader, 2501);
    // Positions along x tell the draws apart; z sets the distance from the camera at z = -10.
    NewMeshObject("FarOpaque", Vector3f(1, 0, 5), NewQuadMesh(), {opaque});
    NewMeshObject("NearOpaque", Vector3f(2, 0, 0), NewQuadMesh(), {opaque});
    NewMeshObject("NearTransparent", Vector3f(3, 0, -5), NewQuadMesh(), {transparent});
    NewMeshObject("FarTransparent", Vector3f(4, 0, 8), NewQuadMesh(), {transparent});
    struct Probe : RenderQueueCallback
    {
        RenderTestDevice* device;
        size_t drawsBefore = 0;
        // Records how many draws had been recorded when the callback fired.
        void RenderQueue() override { drawsBefore = device->draws.size(); }
    } halo;
    halo.device = device;
    renderManager->AddQueueCallback(&halo, 3000);
    RenderFrame();
    std::vector<float> xs;
    for (const RecordedDraw& draw : device->draws)
        xs.push_back(draw.worldX);
    EXPECT_EQ(xs, (std::vector<float>{2, 1, 4, 3}));
    // No object of queue 3000 or later: the callback runs at the end of the transparent pass.
    EXPECT_EQ(halo.drawsBefore, 4u);
    renderManager->RemoveQueueCallback(&halo);
}

// Early (queue 2600) is drawn before the callback fires, and Late (queue 3000) after it. So the
// callback fires exactly once, and it sees one recorded draw.
TEST_F(RenderLoopTest, AQueueCallbackRunsBeforeTheFirstObjectOfItsQueue)
{
    SetPath(kRenderPathVertexLitLoop);
    Shader* shader = NewShader(PassShader("S", {{"", 0.5f}}));
    NewMeshObject("Early", Vector3f(1, 0, 0), NewQuadMesh(), {NewMaterial(shader, 2600)});
    NewMeshObject("Late", Vector3f(2, 0, 0), NewQuadMesh(), {NewMaterial(shader, 3000)});
    struct Probe : RenderQueueCallback
    {
        RenderTestDevice* device;
        std::vector<size_t> calls;
        void RenderQueue() override { calls.push_back(device->draws.size()); }
    } halo;
    halo.device = device;
    renderManager->AddQueueCallback(&halo, 3000);
    RenderFrame();
    EXPECT_EQ(halo.calls, (std::vector<size_t>{1}));
    renderManager->RemoveQueueCallback(&halo);
}

// With two pixel lights allowed and three lights in the scene, the expected stream is the
// ForwardBase pass (0.25) once, then the ForwardAdd pass (0.75) twice.
TEST_F(RenderLoopTest, ForwardBaseOnceAndForwardAddPerExtraPixelLight)
{
    SetPath(kRenderPathForwardLoop);
    quality->SetPixelLightCount(2);
    Shader* shader = NewShader(PassShader("Fwd", {{"\"LightMode\" = \"ForwardBase\"", 0.25f},
                                                  {"\"LightMode\" = \"ForwardAdd\"", 0.75f}}));
    NewMeshObject("Lit", Vector3f(0, 0, 0), NewQuadMesh(), {NewMaterial(shader)});
    NewLight(kLightDirectional, Vector3f(0, 5, 0), 1);
    NewLight(kLightPoint, Vector3f(1, 0, 0), 1);
    NewLight(kLightPoint, Vector3f(-1, 0, 0), 1);
    RenderFrame();
    std::vector<float> passes;
    for (const RecordedDraw& draw : device->draws)
        passes.push_back(draw.passColor);
    EXPECT_EQ(passes, (std::vector<float>{0.25f, 0.75f, 0.75f}));
}

TEST_F(RenderLoopTest, VertexLitPassesFollowTheLightmap)
{
    SetPath(kRenderPathVertexLitLoop);
    // Installs one lightmap entry so that Baked can be given index 0, while Plain keeps its
    // default index.
    lightmaps->SetLightmaps({LightmapData()});
    const std::string text = "Shader \"VL\" { SubShader { "
                             "Pass { Tags { \"LightMode\" = \"Vertex\" } Color (0.25,0,0,1) } "
                             "Pass { Tags { \"LightMode\" = \"VertexLM\" } Color (0.75,0,0,1) } } }";
    Shader* shader = NewShader(text);
    MeshRenderer& plain = NewMeshObject("Plain", Vector3f(1, 0, 0), NewQuadMesh(), {NewMaterial(shader)});
    MeshRenderer& baked = NewMeshObject("Baked", Vector3f(2, 0, 0), NewQuadMesh(), {NewMaterial(shader)});
    baked.SetLightmapIndexInt(0);
    (void)plain;
    RenderFrame();
    std::set<std::pair<float, float>> drawn;
    for (const RecordedDraw& draw : device->draws)
        drawn.insert({draw.passColor, draw.worldX});
    // A set is used because only the pairing matters: Plain (x = 1) must use the Vertex pass
    // (0.25) and Baked (x = 2) the VertexLM pass (0.75).
    EXPECT_EQ(drawn, (std::set<std::pair<float, float>>{{0.25f, 1.0f}, {0.75f, 2.0f}}));
    // After the frame, the vertex-lit loop must have left its in-loop state.
    EXPECT_FALSE(IsInsideVertexLitLoop());
}

TEST_F(RenderLoopTest, PassesRequiringSoftVegetationFollowTheQualityLevel)
{
    SetPath(kRenderPathVertexLitLoop);
    // The second pass carries the RequireOptions tag. It should draw only when the current quality
    // level has softVegetation on.
    Shader* shader = NewShader(PassShader("SV", {{"", 0.25f}, {"\"RequireOptions\" = \"SoftVegetation\"", 0.75f}}));
    NewMeshObject("Plant", Vector3f(0, 0, 0), NewQuadMesh(), {NewMaterial(shader)});
    for (bool soft : {false, true})
    {
        // Draws are cleared each round so that each frame is checked on its own.
        device->draws.clear();
        quality->GetLevelMutable(quality->GetCurrentIndex()).softVegetation = soft;
        RenderFrame();
        std::vector<float> passes;
        for (const RecordedDraw& draw : device->draws)
            passes.push_back(draw.passColor);
        const std::vector<float> expected = soft ? std::vector<float>{0.25f, 0.75f} : std::vector<float>{0.25f};
        EXPECT_EQ(passes, expected) << soft;
    }
}

TEST_F(RenderLoopTest, ARepeatedFrameMakesTheSameCalls)
{
    SetPath(kRenderPathVertexLitLoop);
    Shader* shader = NewShader(PassShader("S", {{"", 0.5f}}));
    Quarn::Material* material = NewMaterial(shader);
    for (int i = 0; i < 4; ++i)
        NewMeshObject("Q", Vector3f(float(i), 0, 0), NewQuadMesh(), {material});
    // The first frame is a warm-up and its calls are discarded. The second frame is the reference
    // that the third must match exactly.
    RenderFrame();
    device->calls.clear();
    device->draws.clear();
    RenderFrame();
    const std::vector<std::string> first = device->calls;
    device->calls.clear();
    RenderFrame();
    EXPECT_EQ(device->calls, first);
    // One material and one pass: the pass is set once per frame, not once per object.
    int colorSets = 0;
    for (const std::string& call : first)
        colorSets += call.rfind("SetColor", 0) == 0 ? 1 : 0;
    EXPECT_EQ(colorSets, 1);
}

namespace
{
// A fan of `vertices` vertices in the xy plane: small enough meshes are merged by dynamic batching.
Mesh* NewFanMesh(Mesh* mesh, int vertices)
{
    // Vertices are laid out in rows of 50 at a spacing of 0.01. For example, vertex 51 sits at
    // (0.01, 0.01, 0).
    std::vector<Vector3f> positions;
    for (int i = 0; i < vertices; ++i)
        positions.emplace_back(0.01f * float(i % 50), 0.01f * float(i / 50), 0);
    std::vector<UInt32> triangles;
    // Fans around vertex 0, giving vertices - 2 triangles. For example, 4 vertices give (0,1,2)
    // and (0,2,3).
    for (int i = 1; i + 1 < vertices; ++i)
        triangles.insert(triangles.end(), {0, UInt32(i), UInt32(i + 1)});
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetTriangles(triangles.data(), triangles.size(), 0, false);
    mesh->RecalculateBounds();
    return mesh;
}
} // namespace

// Consecutive draws under one pass go through one chunk of the dynamic buffer when the meshes are
// small enough (channels times vertices at most 900) and the build allows it; the rest draw alone.
TEST_F(RenderLoopTest, SmallMeshesUnderOnePassAreDrawnAsOneBatch)
{
    // chunks is the expected number of DrawChunk calls, and separateDraws the expected number of
    // DrawSubmesh draws.
    struct Case
    {
        int vertices;
        int objects;
        bool batching;
        int chunks;
        int separateDraws;
    };
    // The 900 and 901 cases sit at and just above the limit for these fan meshes. The single
    // object shows that one mesh alone is never sent through the chunk path.
    const Case cases[] = {
        {4, 3, true, 1, 0},
        {4, 3, false, 0, 3},
        {900, 2, true, 1, 0},
        {901, 2, true, 0, 2},
        {4, 1, true, 0, 1},  // nothing to merge with
    };
    SetPath(kRenderPathVertexLitLoop);
    Shader* shader = NewShader(PassShader("S", {{"", 0.5f}}));
    Quarn::Material* material = NewMaterial(shader, 2000);
    for (const Case& c : cases)
    {
        std::vector<MeshRenderer*> renderers;
        for (int i = 0; i < c.objects; ++i)
            renderers.push_back(&NewMeshObject("M", Vector3f(float(i), 0, 0), NewFanMesh(NewMesh(), c.vertices), {material}));
        // The flag is read at render time, so setting it after the objects exist is enough.
        build->enableDynamicBatching = c.batching;
        device->draws.clear();
        // The dynamic buffer's counters persist across cases, so they are reset before each frame.
        device->dynamic.released.clear();
        device->dynamic.chunksDrawn = 0;
        RenderFrame();
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices x " << c.objects);
        EXPECT_EQ(device->dynamic.chunksDrawn, c.chunks);
        EXPECT_EQ(int(device->draws.size()), c.separateDraws);
        if (c.chunks == 1)
            EXPECT_EQ(device->dynamic.released, std::vector<int>{c.vertices * c.objects});
        // Each case's objects are destroyed so that the next case renders only its own.
        for (MeshRenderer* renderer : renderers)
            TestSupport::DestroyGameObjectAndComponents(&renderer->GetGameObject());
    }
}

// Renderers drawing ranges of one combined mesh go through one index list even with dynamic
// batching off; a renderer of another combined mesh starts its own.
TEST_F(RenderLoopTest, RangesOfOneCombinedMeshAreDrawnThroughOneIndexList)
{
    SetPath(kRenderPathVertexLitLoop);
    Shader* shader = NewShader(PassShader("S", {{"", 0.5f}}));
    Quarn::Material* material = NewMaterial(shader, 2000);
    Mesh* combined = NewQuadMesh(3);
    Mesh* other = NewQuadMesh(1);
    // Two renderers take submeshes 0 and 2 of the three-submesh mesh; the third takes the only
    // submesh of the other mesh.
    for (auto [mesh, subset] : {std::pair{combined, 0u}, std::pair{combined, 2u}, std::pair{other, 0u}})
        NewMeshObject("Part", Vector3f::zero, mesh, {material}).SetSubsetIndices({subset});
    RenderFrame();
    // Each quad submesh holds 6 indices, so the two ranges of the combined mesh make a single
    // index-list draw of 12.
    EXPECT_EQ(device->indexListDraws, std::vector<int>{12});
    // The other mesh's renderer goes through DrawSubmesh, which is why it shows up in draws rather
    // than in indexListDraws.
    EXPECT_EQ(device->draws.size(), 1u) << "the other mesh's range alone";
}
