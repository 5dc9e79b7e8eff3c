/*
 * Exercises camera ordering, setup and clearing on the RenderTest fixture, whose fake device
 * records clears, draws, scissors and viewports. Each test makes cameras with NewCamera and
 * changes their settings. It then either queries the camera or runs RenderFrame and inspects what
 * the device recorded. The expectations imply a 480 by 320 pixel window.
 */
#include <cmath>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Camera/RenderTestFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Turns the manager's PPtr handles into plain pointers so whole camera lists can be compared with
// EXPECT_EQ.
std::vector<Camera*> Resolved(const RenderManager::CameraList& list)
{
    std::vector<Camera*> out;
    for (const PPtr<Camera>& camera : list)
        out.push_back(camera);
    return out;
}
} // namespace

using CameraOrder = RenderTest;

TEST_F(CameraOrder, CamerasRenderByDepthAndEqualDepthsKeepTheirOrder)
{
    Camera& a = NewCamera("A");
    Camera& b = NewCamera("B");
    Camera& first = NewCamera("First");
    first.SetDepth(-1);
    // A and B share the default depth and keep their creation order. First was created last, but
    // its depth of -1 puts it ahead.
    EXPECT_EQ(Resolved(renderManager->GetOnscreenCameras()), (std::vector<Camera*>{&first, &a, &b}));
}

TEST_F(CameraOrder, ChangesDuringAPassWaitForItsEnd)
{
    Camera& a = NewCamera("A");
    Camera& late = NewCamera("Late");
    late.SetDepth(-5);
    late.SetEnabled(false);
    // Something drawn in A's transparent queue enables "Late" (ahead of A by depth) and disables A.
    struct Toggle : RenderQueueCallback
    {
        Camera* enable;
        Camera* disable;
        int calls = 0;
        void RenderQueue() override
        {
            ++calls;
            enable->SetEnabled(true);
            disable->SetEnabled(false);
        }
    } toggle;
    toggle.enable = &late;
    toggle.disable = &a;
    // The callback is registered at queue 3000 so it runs while A draws, changing the camera set
    // in the middle of the pass.
    renderManager->AddQueueCallback(&toggle, 3000);
    RenderFrame();
    EXPECT_EQ(toggle.calls, 1);
    // Late was enabled mid-pass yet did not draw, so the pass kept the camera list it started
    // with. Only afterwards does the list hold Late alone.
    EXPECT_EQ(device->clears.size(), 1u);  // only A drew in that pass
    EXPECT_EQ(Resolved(renderManager->GetOnscreenCameras()), (std::vector<Camera*>{&late}));
    renderManager->RemoveQueueCallback(&toggle);
}

TEST_F(CameraOrder, RemovingTheCurrentCameraMakesTheFirstScreenCameraCurrent)
{
    Camera& a = NewCamera("A");
    Camera& b = NewCamera("B");
    renderManager->SetCurrentCamera(&b);
    // Disabling the current camera makes the first remaining onscreen camera current. Disabling
    // the last one leaves null.
    b.SetEnabled(false);
    EXPECT_EQ(renderManager->GetCurrentCamera(), &a);
    renderManager->SetCurrentCamera(&a);
    a.SetEnabled(false);
    EXPECT_EQ(renderManager->GetCurrentCamera(), nullptr);
}

TEST_F(CameraOrder, NoCameraRendersNothing)
{
    RenderFrame();
    // Render-texture cameras are rendered too, so neither path may clear or draw when no camera
    // exists.
    RenderTextureTargetCameras(*renderManager);
    EXPECT_TRUE(device->clears.empty());
    EXPECT_TRUE(device->draws.empty());
}

using CameraSetup = RenderTest;

TEST_F(CameraSetup, PixelRectFollowsTheWindowAndIsClamped)
{
    Camera& camera = NewCamera("Cam");
    struct Case
    {
        Rectf viewport;
        Rectf pixels;
    };
    // Pixel rects are the normalized rect times 480x320, clipped to the window. (0.5,0.5,1,1)
    // starts at 240,160 and is cut to 240x160. x -0.5 with width 1 spans -240..240, and only
    // 0..240 survives.
    const Case cases[] = {
        {Rectf(0, 0, 1, 1), Rectf(0, 0, 480, 320)},
        {Rectf(0.5f, 0.5f, 1, 1), Rectf(240, 160, 240, 160)},
        {Rectf(-0.5f, 0, 1, 0.5f), Rectf(0, 0, 240, 160)},
    };
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(camera.GetPixelRect(), c.pixels) << c.viewport.x << "," << c.viewport.y;
    }
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    // Aspect comes from the clipped pixel rect: 240/160 = 1.5.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.5f);
}

TEST_F(CameraSetup, AZeroHeightWindowKeepsThePreviousAspect)
{
    Camera& camera = NewCamera("Cam");
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.5f);
    // A window 0 pixels high would divide by zero. The aspect stays 1.5 from the earlier 480x320
    // window, and the projection stays finite.
    renderManager->SetWindowRect(Rectf(0, 0, 480, 0));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.5f);
    EXPECT_TRUE(std::isfinite(camera.GetProjectionMatrix()[0]));
}

TEST_F(CameraSetup, LoadedValuesAreMadeConsistent)
{
    Camera& camera = NewCamera("Cam");
    // Bad loaded data is written straight into the fields. CheckConsistency raises near to 0.01,
    // pushes far to at least 0.02 and clamps the rendering path to 2.
    camera.m_NearClip = 0;
    camera.m_FarClip = 0;
    camera.m_RenderingPath = 7;
    camera.CheckConsistency();
    EXPECT_FLOAT_EQ(camera.GetNear(), 0.01f);
    EXPECT_GE(camera.GetFar(), 0.02f);
    EXPECT_EQ(camera.GetRenderingPathSetting(), 2);

    struct Case
    {
        unsigned stored;
        unsigned loaded;
    };
    // Each pair is a raw stored value and the clear flags AwakeAfterLoad must produce after a disk
    // load. 3 passes through unchanged, and 99 falls back to 1.
    for (const Case& c : {Case{16640, 2}, Case{16384, 2}, Case{256, 3}, Case{0, 4}, Case{99, 1}, Case{3, 3}})
    {
        camera.m_ClearFlags = c.stored;
        camera.AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(camera.GetClearFlags(), (int)c.loaded) << c.stored;
    }
}

TEST_F(CameraSetup, ProjectionFollowsSettingsUntilSetExplicitly)
{
    Camera& camera = NewCamera("Cam");
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5);
    camera.SetAspect(1.5f);
    Matrix4x4f inverse;
    Matrix4x4f::Invert(camera.GetProjectionMatrix(), inverse);
    // Orthographic size 5 is the half height, so at aspect 1.5 the half width is 7.5. The inverse
    // projection maps clip x of +1 and -1 back to +7.5 and -7.5.
    EXPECT_NEAR(inverse.MultiplyPoint3(Vector3f(1, 0, 0)).x, 7.5f, 1e-4f);
    EXPECT_NEAR(inverse.MultiplyPoint3(Vector3f(-1, 0, 0)).x, -7.5f, 1e-4f);

    Matrix4x4f custom;
    custom.SetScale(Vector3f(2, 3, 4));
    // Once a projection matrix is set explicitly, later changes to fov, near, orthographic size or
    // aspect no longer rebuild it.
    camera.SetProjectionMatrix(custom);
    camera.SetFov(10);
    camera.SetNear(2);
    camera.SetOrthographicSize(1);
    camera.SetAspect(3);
    EXPECT_EQ(camera.GetProjectionMatrix(), custom);
}

TEST_F(CameraSetup, WorldPointsRoundTripThroughTheScreen)
{
    Camera& camera = NewCamera("Cam", Vector3f(0, 0, -10));
    const Vector3f world(1, 2, 3);
    const Vector3f screen = camera.WorldToScreenPoint(world);
    // The camera sits at z -10, so the point at z 3 is 13 units ahead. Screen z carries that
    // distance, which ScreenToWorldPoint needs to return the same point.
    EXPECT_NEAR(screen.z, 13, 1e-3f);
    const Vector3f back = camera.ScreenToWorldPoint(screen);
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
    EXPECT_NEAR(back.z, world.z, 1e-3f);
    // (240,160) is the centre of the 480x320 screen, so the ray points straight along +z.
    const Ray ray = camera.ScreenPointToRay(Vector2f(240, 160));
    EXPECT_NEAR(ray.direction.z, 1, 1e-4f);
}

using CameraClear = RenderTest;

TEST_F(CameraClear, ClearFlagsPickWhatIsCleared)
{
    Camera& camera = NewCamera("Cam");
    camera.SetBackgroundColor(ColorRGBAf(ColorRGBA8(49, 77, 121, 5)));
    struct Case
    {
        int clearFlags;
        std::vector<uint32_t> clears;
    };
    // With no skybox material, skybox clearing falls back to a full clear. Depth-only clears depth
    // and stencil, and clearing nothing records no clear at all.
    const Case cases[] = {
        {Camera::kClearSkybox, {kClearAll}},  // no skybox material: everything
        {Camera::kClearSolidColor, {kClearAll}},
        {Camera::kClearDepthOnly, {kClearDepth | kClearStencil}},
        {Camera::kClearNothing, {}},
    };
    for (const Case& c : cases)
    {
        device->clears.clear();
        camera.SetClearFlags(c.clearFlags);
        RenderFrame();
        EXPECT_EQ(device->clears, c.clears) << c.clearFlags;
    }
    // The background was given as 8-bit values, and the last clear colour scaled by 255 gives back
    // red 49 and blue 121.
    EXPECT_NEAR(device->lastClearColor[0] * 255, 49, 0.01);
    EXPECT_NEAR(device->lastClearColor[2] * 255, 121, 0.01);
}

TEST_F(CameraClear, AViewportCameraClearsOnlyItsRectangle)
{
    Camera& camera = NewCamera("Cam");
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    RenderFrame();
    ASSERT_FALSE(device->scissors.empty());
    // Scissor and viewport both equal the pixel rect 240,160,240,160, so the camera clears only
    // its quarter of the screen.
    EXPECT_EQ(device->scissors.back(), (std::vector<int>{240, 160, 240, 160}));
    EXPECT_EQ(device->viewports.back(), (std::vector<int>{240, 160, 240, 160}));
    const int* viewport = renderManager->GetCurrentViewport();
    EXPECT_EQ(viewport[0], 240);
    EXPECT_EQ(viewport[3], 160);
}

TEST_F(CameraClear, ADisabledCameraRenderedFromAScriptIsCulledAndDrawn)
{
    Shader* shader = NewShader("Shader \"S\" { SubShader { Pass { Color (0.5,0,0,1) } } }");
    NewMeshObject("Quad", Vector3f(0, 0, 0), NewQuadMesh(), {NewMaterial(shader)});
    Camera& camera = NewCamera("Cam");
    camera.SetEnabled(false);
    // RenderFrame skips a disabled camera, yet StandaloneRender still culls and draws the quad
    // once, with the pass colour's red of 0.5.
    RenderFrame();
    EXPECT_TRUE(device->draws.empty());
    camera.StandaloneRender(Camera::kRenderFlagSetRenderTarget);
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_FLOAT_EQ(device->draws[0].passColor, 0.5f);
}
