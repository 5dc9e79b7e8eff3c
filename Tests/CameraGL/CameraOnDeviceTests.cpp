/*
 * Draws through a headless graphics device and reads the framebuffer back to check camera
 * clearing, viewport rects, per-submesh materials and skybox drawing. Every test runs once for
 * each of two contexts, named ES20 and ES11, the second with forceES1 set. SetUp starts the device
 * at 64x48 and installs a RenderManager in the manager table, and tests that draw renderers or
 * skies call AddLevelManagers first. Each test builds its cameras and objects, calls
 * RenderAllCameras, and checks RGBA bytes fetched with ReadScreen and indexed with At. TearDown
 * deletes every object and manager before it stops the device.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/HeadlessDevice.h"

namespace
{
// One device configuration: forceES1 is passed to StartHeadlessDevice and name becomes the
// test-name suffix.
struct ContextCase
{
    bool forceES1;
    const char* name;
};

// Screen size in pixels, used to start the device, for the window rect and for every readback.
const int kWidth = 64;
const int kHeight = 48;

class CameraOnDevice : public testing::TestWithParam<ContextCase>
{
protected:
    // The device must be running before anything uses GetGfxDevice; a failed start ends the test
    // through ASSERT_TRUE.
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(GetParam().forceES1, kWidth, kHeight));
        PostInitializeEngineClasses();
        manager = CreateObject<RenderManager>();
        SetManagerInTable(kRenderManager, manager);
        // The window rect covers the whole 64x48 target, so normalized viewport rects map onto
        // these pixels.
        manager->SetWindowRect(Rectf(0, 0, kWidth, kHeight));
    }
    // Objects and managers are deleted while the device still exists, and only then is the device
    // stopped.
    void TearDown() override
    {
        TestSupport::DeleteAllObjectsAndManagers();
        TestSupport::StopHeadlessDevice();
    }

    // Reset gives the camera its defaults, and it is attached to its game object before
    // AwakeAfterLoad so it wakes attached; the viewport test shows a higher depth draws later,
    // over lower ones.
    Camera& NewCamera(float depth)
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Cam");
        Camera* camera = CreateObject<Camera>();
        camera->Reset();
        go.AddComponentInternal(camera);
        camera->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        camera->SetDepth(depth);
        return *camera;
    }

    std::vector<uint8_t> ReadScreen()
    {
        // Four bytes per pixel in tightly packed rows: 64 * 48 * 4 = 12288 bytes.
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        EXPECT_TRUE(GetGfxDevice().ReadbackPixels(0, 0, kWidth, kHeight, pixels.data()));
        return pixels;
    }
    // Byte offset of pixel (x, y): e.g. (32, 24) is (24 * 64 + 32) * 4 = 6272; row 0 is the bottom
    // row.
    static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return &pixels[(size_t(y) * kWidth + x) * 4];
    }

    // What drawing renderers and skies needs besides the render manager.
    void AddLevelManagers()
    {
        SetManagerInTable(kScene, CreateDefaultManager(ClassID(Scene)));
        SetManagerInTable(kRenderSettings, CreateDefaultManager(ClassID(RenderSettings)));
        SetManagerInTable(kLightmapSettings, CreateDefaultManager(ClassID(LightmapSettings)));
    }

    // One pass per colour, each drawing its colour unlit.
    static Quarn::Material* SolidMaterial(const std::vector<const char*>& colors)
    {
        // Two colours give, e.g., Shader "Solid" { SubShader { Pass { Color (1,0,0,1) } Pass {
        // Color (0,1,0,1) } } }.
        std::string text = "Shader \"Solid\" { SubShader { ";
        for (const char* color : colors)
            text += std::string("Pass { Color (") + color + ") } ";
        Shader* shader = CreateObject<Shader>();
        shader->Reset();
        // The appended braces close SubShader and Shader; a parse failure is reported with the
        // full text.
        EXPECT_TRUE(shader->SetScript(text + "} }")) << text;
        return Quarn::Material::CreateMaterial(shader, 0);
    }

    RenderManager* manager = nullptr;
};
} // namespace

TEST_P(CameraOnDevice, ADefaultCameraClearsToItsBackgroundColour)
{
    // No clear flags are set, so the camera's defaults decide what the screen holds.
    NewCamera(0);
    UpdateChangedRenderers();
    RenderAllCameras(*manager);
    const std::vector<uint8_t> pixels = ReadScreen();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}, std::pair{kWidth / 2, kHeight / 3}})
    {
        const uint8_t* p = At(pixels, x, y);
        // The expected bytes are the default camera's background colour, checked at both corners
        // and at an inner point.
        EXPECT_EQ(p[0], 49) << x << "," << y;
        EXPECT_EQ(p[1], 77) << x << "," << y;
        EXPECT_EQ(p[2], 121) << x << "," << y;
    }
}

TEST_P(CameraOnDevice, AViewportCameraClearsOnlyItsQuadrant)
{
    Camera& background = NewCamera(0);
    background.SetClearFlags(Camera::kClearSolidColor);
    background.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Camera& corner = NewCamera(1);
    corner.SetClearFlags(Camera::kClearSolidColor);
    corner.SetBackgroundColor(ColorRGBAf(1, 1, 1, 1));
    // The rect's lower-left corner is at the screen's centre, so pixels from (32, 24) to the
    // top-right corner turn white.
    corner.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    RenderAllCameras(*manager);
    const std::vector<uint8_t> pixels = ReadScreen();
    // Rows run bottom up: the quadrant is x >= 32, y >= 24.
    struct Case
    {
        int x, y;
        uint8_t value;
    };
    // Points on both sides of each quadrant edge, such as (31, 47) just left and (63, 23) just
    // below; only red is read, since black and white differ in every channel.
    for (const Case& c : {Case{31, 47, 0}, Case{32, 24, 255}, Case{63, 47, 255}, Case{63, 23, 0}, Case{0, 0, 0}})
        EXPECT_EQ(At(pixels, c.x, c.y)[0], c.value) << c.x << "," << c.y;
}

// A mesh of two submeshes, its left and right halves, drawn with a red and a green material: each
// device shows each half in its own material's colour.
TEST_P(CameraOnDevice, ATwoSubmeshMeshDrawsEachSubmeshWithItsMaterial)
{
    AddLevelManagers();
    NewCamera(0).SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Mesh* mesh = CreateObject<Mesh>();
    mesh->Reset();
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Vertices 0 to 3 make a left square from x = -20 to 0, and 4 and 5 extend it to x = 20; both
    // halves share the middle-edge vertices 1 and 2.
    const Vector3f vertices[6] = {{-20, -20, 0}, {0, -20, 0}, {0, 20, 0}, {-20, 20, 0}, {20, -20, 0}, {20, 20, 0}};
    mesh->SetVertices(vertices, 6);
    mesh->SetSubMeshCount(2);
    // Submesh 0 holds the left square's two triangles, submesh 1 the right square's.
    const UInt32 left[6] = {0, 3, 2, 0, 2, 1}, right[6] = {1, 2, 5, 1, 5, 4};
    ASSERT_TRUE(mesh->SetTriangles(left, 6, 0, false));
    ASSERT_TRUE(mesh->SetTriangles(right, 6, 1, false));
    mesh->RecalculateBounds();

    Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Halves");
    // Moved to z = 10, in view of the camera.
    go.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 10));
    MeshFilter* filter = CreateObject<MeshFilter>();
    MeshRenderer* renderer = CreateObject<MeshRenderer>();
    // Both components get the same setup order: Reset, ResetWithContext, attach, then wake.
    for (Quarn::Component* component : {static_cast<Quarn::Component*>(filter), static_cast<Quarn::Component*>(renderer)})
    {
        component->Reset();
        component->ResetWithContext();
        go.AddComponentInternal(component);
        component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    filter->SetMesh(mesh);
    // Material slot i draws submesh i.
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(PPtr<Quarn::Material>(SolidMaterial({"1,0,0,1"})), 0);
    renderer->SetMaterial(PPtr<Quarn::Material>(SolidMaterial({"0,1,0,1"})), 1);
    UpdateChangedRenderers();
    RenderAllCameras(*manager);

    const std::vector<uint8_t> pixels = ReadScreen();
    struct Case
    {
        int x;
        uint8_t red, green;
    };
    // The middle row is sampled at a quarter and at three quarters of the width, one point inside
    // each half.
    for (const Case& c : {Case{kWidth / 4, 255, 0}, Case{3 * kWidth / 4, 0, 255}})
    {
        const uint8_t* p = At(pixels, c.x, kHeight / 2);
        EXPECT_EQ(p[0], c.red) << c.x;
        EXPECT_EQ(p[1], c.green) << c.x;
        EXPECT_EQ(p[2], 0) << c.x;
    }
}

// A six-sided sky, one colour per face, seen by a camera whose far plane (1000) lies well inside
// the sky's cube: each direction shows its face's colour, unclipped.
TEST_P(CameraOnDevice, ASixColourSkyboxIsNotClippedByTheFarPlane)
{
    AddLevelManagers();
    Camera& camera = NewCamera(0);
    camera.SetFar(1000);
    camera.SetClearFlags(Camera::kClearSkybox);
    Skybox* sky = CreateObject<Skybox>();
    sky->Reset();
    camera.GetGameObject().AddComponentInternal(sky);
    sky->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Six passes, one per face, in the order the face list below gives.
    sky->SetMaterial(SolidMaterial({"1,0,0,1", "0,1,0,1", "0,0,1,1", "1,1,0,1", "0,1,1,1", "1,0,1,1"}));
    struct Case
    {
        Vector3f axis;
        float degrees;
        uint8_t red, green, blue;
    };
    // Faces in pass order: +z, -z, +x, -x, +y, -y.
    const Case cases[] = {
        {{0, 1, 0}, 0, 255, 0, 0},    {{0, 1, 0}, 180, 0, 255, 0},  {{0, 1, 0}, 90, 0, 0, 255},
        {{0, 1, 0}, -90, 255, 255, 0}, {{1, 0, 0}, -90, 0, 255, 255}, {{1, 0, 0}, 90, 255, 0, 255},
    };
    Transform& transform = *camera.GetGameObject().QueryComponent<Transform>();
    for (const Case& c : cases)
    {
        // Degrees are turned into radians; each rotation about y or x points the view at one face,
        // whose colour must fill the centre pixel.
        transform.SetRotation(AxisAngleToQuaternion(c.axis, c.degrees * float(M_PI) / 180.0f));
        RenderAllCameras(*manager);
        const std::vector<uint8_t> pixels = ReadScreen();
        const uint8_t* p = At(pixels, kWidth / 2, kHeight / 2);
        EXPECT_EQ(p[0], c.red) << c.degrees;
        EXPECT_EQ(p[1], c.green) << c.degrees;
        EXPECT_EQ(p[2], c.blue) << c.degrees;
    }
}

// The third argument turns each parameter's name into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Contexts, CameraOnDevice,
                         testing::Values(ContextCase{false, "ES20"}, ContextCase{true, "ES11"}),
                         [](const testing::TestParamInfo<ContextCase>& info) { return info.param.name; });
