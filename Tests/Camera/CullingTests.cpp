/*
 * Checks how culling picks renderers for a camera and keeps their visibility state across frames.
 * Renderers join the scene through UpdateChangedRenderers. CullVisibleObjects fills a list of
 * visible scene nodes for one camera and frame number. scene->EndFrame(n) then marks renderers
 * that went unseen in frame n as invisible. A listener counts the visibility notices a renderer
 * sends.
 */
#include "Runtime/Camera/Culler.h"
#include "Tests/Camera/RenderTestFixture.h"
#include "Tests/Camera/PVSEncoder.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Counts only becoming-visible notices and visibility updates; removal notices are accepted and
// ignored.
struct VisibilityCounter : RendererVisibilityListener
{
    int becameVisible = 0;
    int updates = 0;
    void SetVisibleByRenderers(bool visible) override { becameVisible += visible ? 1 : 0; }
    void UpdateVisibilityFromRenderers() override { ++updates; }
    void RemoveCullingRenderer(Renderer&) override {}
};
} // namespace

class CullingTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        shader = NewShader("Shader \"S\" { SubShader { Pass { Color (0.5,0,0,1) } } }");
        material = NewMaterial(shader);
    }

    // Culls into a fresh node list with visibility data off. results is shared fixture state whose
    // inUse flag refuses a nested cull.
    VisibleNodes Cull(Camera& camera, uint16_t frame, uint32_t mask)
    {
        VisibleNodes visible;
        CullVisibleObjects(results, camera.GetPosition(), camera.GetWorldToClipMatrix(), mask, nullptr, visible, false,
                           frame);
        return visible;
    }

    Shader* shader = nullptr;
    Quarn::Material* material = nullptr;
    CullResults results;
};

TEST_F(CullingTest, LayerAndFrustumDecideWhoGetsANode)
{
    Camera& camera = NewCamera("Cam");
    struct Case
    {
        int layer;
        uint32_t mask;
        float z;
        bool visible;
    };
    // A renderer gets a node only if its layer bit is in the mask and it lies in the frustum. A
    // mask without bit 8 hides layer 8, mask 0 hides even layer 0, and z 2000 is past the far
    // plane.
    const Case cases[] = {
        {0, 0xFFFFFFFFu, 0, true},
        {8, ~(1u << 8), 0, false},
        {8, 1u << 8, 0, true},
        {8, 0xFFFFFFFFu, 2000, false},  // beyond the far plane whatever the layer
        {0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        MeshRenderer& renderer = NewMeshObject("R", Vector3f(0, 0, c.z), NewQuadMesh(), {material}, c.layer);
        UpdateChangedRenderers();
        const VisibleNodes visible = Cull(camera, 1, c.mask);
        EXPECT_EQ(renderer.IsVisibleInScene(), c.visible) << c.layer << " " << c.mask << " " << c.z;
        EXPECT_EQ(visible.size(), c.visible ? 1u : 0u);
        // Each case destroys its renderer, so the next case culls a scene holding one object.
        TestSupport::DestroyGameObjectAndComponents(&renderer.GetGameObject());
    }
}

TEST_F(CullingTest, TwoCamerasShareOneNodeAndUnseenRenderersGoInvisibleTwoFramesLater)
{
    Camera& a = NewCamera("A");
    Camera& b = NewCamera("B");
    MeshRenderer& renderer = NewMeshObject("R", Vector3f(0, 0, 0), NewQuadMesh(), {material});
    VisibilityCounter counter;
    renderer.SetVisibilityListener(&counter);
    UpdateChangedRenderers();

    // Frame 1: both cameras see it.
    scene->EndFrame(0);
    const VisibleNodes seenByA = Cull(a, 1, 0xFFFFFFFFu);
    const VisibleNodes seenByB = Cull(b, 1, 0xFFFFFFFFu);
    ASSERT_EQ(seenByA.size(), 1u);
    ASSERT_EQ(seenByB.size(), 1u);
    // Two cameras in the same frame share one node, and the renderer reports becoming visible
    // once, not once per camera.
    EXPECT_EQ(seenByA[0], seenByB[0]);
    EXPECT_EQ(counter.becameVisible, 1);

    // Frame 2: nobody sees it; its node survives the start of frame 2.
    scene->EndFrame(1);
    renderer.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 5000));
    UpdateChangedRenderers();
    // Culled out of sight in frame 2, the renderer still counts as visible and sends no update.
    // The check for frame 2 runs only when EndFrame(2) starts frame 3.
    Cull(a, 2, 0xFFFFFFFFu);
    EXPECT_TRUE(renderer.IsVisibleInScene());
    EXPECT_EQ(counter.updates, 0);

    // Frame 3 starts: the frame-2 check finds it unseen.
    scene->EndFrame(2);
    EXPECT_FALSE(renderer.IsVisibleInScene());
    EXPECT_EQ(counter.updates, 1);
    // The listener is a local, so it is detached before it goes out of scope.
    renderer.SetVisibilityListener(nullptr);
}

TEST_F(CullingTest, DisablingAVisibleRendererTakesItOutAtOnce)
{
    Camera& camera = NewCamera("Cam");
    MeshRenderer& renderer = NewMeshObject("R", Vector3f(0, 0, 0), NewQuadMesh(), {material});
    VisibilityCounter counter;
    renderer.SetVisibilityListener(&counter);
    UpdateChangedRenderers();
    Cull(camera, 1, 0xFFFFFFFFu);
    ASSERT_TRUE(renderer.IsVisibleInScene());
    // Disabling takes the renderer out of the scene at once. Re-enabling only queues it until the
    // next UpdateChangedRenderers.
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_EQ(counter.updates, 2);  // became invisible, then the renderer left
    renderer.SetEnabled(true);
    EXPECT_FALSE(renderer.IsInScene());  // waits for the next update pass
    UpdateChangedRenderers();
    EXPECT_TRUE(renderer.IsInScene());
    renderer.SetVisibilityListener(nullptr);
}

TEST_F(CullingTest, RecursiveCullingOfOneCameraIsRefused)
{
    Camera& camera = NewCamera("Cam");
    NewMeshObject("R", Vector3f(0, 0, 0), NewQuadMesh(), {material});
    UpdateChangedRenderers();
    TestSupport::LogCapture log;
    // Marking the results in use makes this cull look like a nested one on the same camera. It
    // returns no nodes, logs the message once and leaves the rendering section depth at 0.
    results.inUse = true;
    const VisibleNodes visible = Cull(camera, 1, 0xFFFFFFFFu);
    results.inUse = false;
    EXPECT_TRUE(visible.empty());
    EXPECT_EQ(log.Count("Recursive culling with the same camera is not possible"), 1);
    EXPECT_EQ(GetRenderingSectionDepth(), 0);
}

TEST_F(CullingTest, VisibilityDataHidesWhatTheCameraCellCannotSee)
{
    Camera& camera = NewCamera("Cam", Vector3f(-5, 0, -8));
    MeshRenderer& seen = NewMeshObject("Seen", Vector3f(-4, 0, 0), NewQuadMesh(), {material});
    MeshRenderer& hidden = NewMeshObject("Hidden", Vector3f(-3, 0, 0), NewQuadMesh(), {material});
    UpdateChangedRenderers();
    // Cell 0 (x <= 0) sees object 0 only.
    PVSDescription d;
    // Two object-class columns and one cell-class row with only bit (0,0) set. Seen's class 0 is
    // therefore visible from the cell, and Hidden's class 1 is not.
    d.width = 2;
    d.height = 1;
    d.cellClasses = {0};
    d.objectClasses = {0, 1};
    d.objects = {0, 1};
    d.visible = {{0, 0}};
    PVSNode leaf;
    d.cellTree = {leaf};
    // The renderer list matches object indices in order: Seen is object 0 and Hidden is object 1.
    scene->SetVisibilityData(EncodePVS(d), {PPtr<Renderer>(&seen), PPtr<Renderer>(&hidden)});
    ASSERT_NE(scene->GetPVSData(), nullptr);
    VisibleNodes visible;
    // Unlike the Cull helper, this call passes true so the visibility data is used.
    CullVisibleObjects(results, camera.GetPosition(), camera.GetWorldToClipMatrix(), 0xFFFFFFFFu, nullptr, visible,
                       true, 1);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0]->entry->renderer, static_cast<BaseRenderer*>(&seen));
}

TEST_F(CullingTest, RenderersKeptAcrossALevelSwitchJoinTheNextScene)
{
    MeshRenderer& renderer = NewMeshObject("Kept", Vector3f(0, 0, 0), NewQuadMesh(), {material});
    UpdateChangedRenderers();
    ASSERT_TRUE(renderer.IsInScene());
    // Deleting the scene manager takes the renderer out of every scene. A new scene picks up the
    // surviving renderer on its next update pass.
    DeleteObject(scene);
    EXPECT_FALSE(renderer.IsInScene());
    scene = NewManager<Quarn::Scene>(kScene);
    UpdateChangedRenderers();
    EXPECT_TRUE(renderer.IsInScene());
}
