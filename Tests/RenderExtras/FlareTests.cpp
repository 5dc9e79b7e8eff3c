/*
 * Tests for the flare manager's per-camera brightness, the cutting of a flare texture into images,
 * and the building of flare quads. FlareManagerTest registers a RenderManager with a 480 x 320
 * window and adds one camera to the FlareManager. TearDown removes that camera, deletes every
 * flare record and then all objects. PointFlare adds and places a flare, Frames calls
 * UpdateBrightness with a step, and Brightness reads that camera's value for a handle.
 * BlockingPhysics replaces the physics manager so that a test can make occlusion rays hit and
 * check the distance and layer mask they were cast with.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"

namespace
{
// Stands in for physics: every ray hits while `blocking` is set.
class BlockingPhysics : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS_WITH_ID(BlockingPhysics, GlobalGameManager, 194)
public:
    BlockingPhysics(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    ~BlockingPhysics() override = default;
    // Records the ray's length and mask and answers with blocking. The ray's data pointers are not
    // read.
    bool Raycast(const void*, float distance, void*, int layerMask) override
    {
        lastDistance = distance;
        lastMask = layerMask;
        return blocking;
    }
    bool blocking = false;
    float lastDistance = 0;
    int lastMask = 0;
};
IMPLEMENT_CLASS(BlockingPhysics)

class FlareManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RenderManager* manager = CreateObject<RenderManager>();
        SetManagerInTable(kRenderManager, manager);
        manager->SetWindowRect(Rectf(0, 0, 480, 320));
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Cam");
        camera = CreateObject<Camera>();
        camera->Reset();
        go.AddComponentInternal(camera);
        camera->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        FlareManager::Get().AddCamera(*camera);
    }
    void TearDown() override
    {
        FlareManager& flares = FlareManager::Get();
        flares.RemoveCamera(*camera);
        for (size_t i = 0; i < flares.GetRecords().size(); ++i)
            flares.DeleteFlare(int(i));
        TestSupport::DeleteAllObjectsAndManagers();
    }
    // A point source in front of the camera (which looks down +z from the origin).
    int PointFlare(const Vector3f& position, uint32_t ignoreLayers = 0)
    {
        FlareManager& flares = FlareManager::Get();
        const int handle = flares.AddFlare();
        flares.UpdateFlare(handle, nullptr, position, false, 1, ColorRGBAf(1, 1, 1, 1), 1, ignoreLayers);
        return handle;
    }
    // Brightness values are kept per camera in a list indexed by flare handle.
    float Brightness(int handle) { return (*FlareManager::Get().GetCameraBrightness(*camera))[size_t(handle)]; }
    // Frames of 0.1 s by default; without running time the step is 3.
    void Frames(int count, float step = 0.3f)
    {
        // Each frame moves the brightness by step. At 0.3, one frame gives 0.3 and four frames
        // give 1.2, which is clamped to 1.
        for (int i = 0; i < count; ++i)
            FlareManager::Get().UpdateBrightness(*camera, step);
    }

    Camera* camera = nullptr;
};
} // namespace

TEST_F(FlareManagerTest, FlaresFadeInOverAThirdOfASecondAndOutOverTwoThirds)
{
    // With no running time the step is 3, so a single frame takes any flare fully up or fully
    // down.
    EXPECT_EQ(FlareManager::GetFadeStep(), 3) << "no running time";
    BlockingPhysics* physics = CreateObject<BlockingPhysics>();
    SetManagerInTable(kPhysicsManager, physics);
    const int handle = PointFlare(Vector3f(0, 0, 10));
    Frames(1);
    EXPECT_NEAR(Brightness(handle), 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(physics->lastDistance, 10);
    // The first frame rises from 0 to 0.3. The ray runs the 10 units to the source, and with
    // ignoreLayers 0 the mask has every bit set (-1).
    EXPECT_EQ(physics->lastMask, -1) << "nothing ignored";
    Frames(3);
    EXPECT_FLOAT_EQ(Brightness(handle), 1);
    physics->blocking = true;
    Frames(1);
    // Once blocked, the fall per frame is half the step: 1 - 0.3 / 2 = 0.85.
    EXPECT_NEAR(Brightness(handle), 0.85f, 1e-5f);
    Frames(6);
    // Six more falls of 0.15 would reach -0.05, but brightness stops at 0.
    EXPECT_FLOAT_EQ(Brightness(handle), 0) << "down in steps of 0.15, never below 0";
}

TEST_F(FlareManagerTest, WithoutRunningTimeSourcesOffScreenOrBeyondTheFarPlaneGoDark)
{
    struct Case
    {
        Vector3f position;
        float brightness;
    };
    const float far = camera->GetFar();
    const Case cases[] = {
        {Vector3f(0, 0, 10), 1},
        {Vector3f(0, 0, -10), 0},          // behind the camera
        {Vector3f(1000, 0, 10), 0},        // off to the side
        {Vector3f(0, 0, far + 1), 0},      // beyond the far plane, though nothing blocks it
    };
    for (const Case& c : cases)
    {
        const int handle = PointFlare(c.position);
        // With the step from GetFadeStep, one frame settles each source at 1 or 0. No physics
        // manager is registered in this test.
        Frames(1, FlareManager::GetFadeStep());
        EXPECT_EQ(Brightness(handle), c.brightness) << c.position.z;
        // Deleting each flare keeps the cases apart.
        FlareManager::Get().DeleteFlare(handle);
    }
}

TEST_F(FlareManagerTest, ASourceOnlyOnIgnoredLayersKeepsItsBrightnessAndHandlesAreReused)
{
    FlareManager& flares = FlareManager::Get();
    const int ignored = PointFlare(Vector3f(0, 0, 10), 1);
    const int seen = PointFlare(Vector3f(0, 0, 10));
    Frames(1, 3);
    // The source whose ignore mask is 1 stays at its starting 0, while the unignored one reaches
    // 1.
    EXPECT_EQ(Brightness(ignored), 0);
    EXPECT_EQ(Brightness(seen), 1);
    flares.DeleteFlare(seen);
    // The handle just deleted is handed out again by the next AddFlare.
    EXPECT_EQ(PointFlare(Vector3f(0, 0, 10)), seen);
    EXPECT_EQ(Brightness(seen), 0) << "a reused handle starts dark for every camera";
}

TEST(FlareImages, LayoutsCutTheTextureIntoTheirImages)
{
    struct Case
    {
        int layout;
        unsigned index;
        FlareImageRect rect;
    };
    // Each rect is u0, u1, v0, v1. For example, layout 4, index 4 is the middle third on both
    // axes.
    const Case cases[] = {
        {0, 0, {0, 1, 0, 0.5f}},      {0, 4, {0.5f, 1, 0.75f, 1}},   {1, 2, {0, 0.5f, 0.75f, 1}},
        {1, 10, {0.75f, 1, 0.875f, 1}}, {3, 3, {0.5f, 1, 0.5f, 1}}, {4, 4, {1 / 3.0f, 2 / 3.0f, 1 / 3.0f, 2 / 3.0f}},
    };
    for (const Case& c : cases)
    {
        const FlareImageRect r = GetFlareImageRect(c.layout, c.index, 0, 0);
        EXPECT_FLOAT_EQ(r.u0, c.rect.u0) << c.layout << "/" << c.index;
        EXPECT_FLOAT_EQ(r.u1, c.rect.u1) << c.layout << "/" << c.index;
        EXPECT_FLOAT_EQ(r.v0, c.rect.v0) << c.layout << "/" << c.index;
        EXPECT_FLOAT_EQ(r.v1, c.rect.v1) << c.layout << "/" << c.index;
    }
    // The last two arguments inset the rect: u0 moves in by 0.01 from 0, and v1 by 0.02 from 0.75.
    const FlareImageRect inset = GetFlareImageRect(0, 1, 0.01f, 0.02f);
    EXPECT_FLOAT_EQ(inset.u0, 0.01f);
    EXPECT_FLOAT_EQ(inset.v1, 0.75f - 0.02f);
}

TEST(FlareQuads, ElementsLieOnTheLineThroughTheScreenCentre)
{
    // m_Position places an element on the line from the source through the screen centre: 0 at the
    // source, 1 at the centre, 2 mirrored past it.
    FlareElement elements[3];
    elements[0].m_Position = 0;
    elements[1].m_Position = 1;
    elements[2].m_Position = 2;
    elements[2].m_Rotate = true;
    elements[2].m_UseLightColor = false;
    elements[2].m_Color = ColorRGBAf(1, 1, 1, 1);
    FlareDescription flare;
    flare.elements = elements;
    flare.elementCount = 3;
    // Four vertices per element. Vertices 4e and 4e+2 are opposite corners, so their mean is
    // element e's centre.
    GUITextureVertex v[12];
    const Vector3f p(4, 0, -10);
    BuildFlareQuads(flare, p, 0.5f, ColorRGBAf(1, 0, 0, 1), false, v);
    auto centre = [&v](int element) {
        return Vector3f((v[4 * element].x + v[4 * element + 2].x) / 2, (v[4 * element].y + v[4 * element + 2].y) / 2,
                        v[4 * element].z);
    };
    EXPECT_EQ(centre(0), Vector3f(4, 0, -10)) << "at the source";
    EXPECT_EQ(centre(1), Vector3f(0, 0, -10)) << "at the centre";
    EXPECT_EQ(centre(2), Vector3f(-4, 0, -10)) << "mirrored past the centre";
    // Half size 0.01 x 0.5 x depth, zoomed by the brightness.
    EXPECT_NEAR(v[0].x - 4, -0.01f * 0.5f * -10 * 0.5f, 1e-5f);
    // Light colour times the element's (1, 1, 1, 0), faded; without it, brightness times the colour.
    EXPECT_EQ(v[0].color[0], 128);
    // Element 0 takes the red light colour faded by the 0.5 brightness, giving red 128 and green
    // 0. Its alpha is 0 from the element's colour.
    EXPECT_EQ(v[0].color[1], 0);
    EXPECT_EQ(v[0].color[3], 0);
    // Element 2 ignores the light colour, so its own white is scaled by 0.5, giving green and
    // alpha of 128.
    EXPECT_EQ(v[8].color[1], 128);
    EXPECT_EQ(v[8].color[3], 128);
}
