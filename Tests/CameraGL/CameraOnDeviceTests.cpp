#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/HeadlessDevice.h"

namespace
{
struct ContextCase
{
    bool forceES1;
    const char* name;
};

const int kWidth = 64;
const int kHeight = 48;

class CameraOnDevice : public testing::TestWithParam<ContextCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(GetParam().forceES1, kWidth, kHeight));
        PostInitializeEngineClasses();
        manager = CreateObject<RenderManager>();
        SetManagerInTable(kRenderManager, manager);
        manager->SetWindowRect(Rectf(0, 0, kWidth, kHeight));
    }
    void TearDown() override
    {
        TestSupport::DeleteAllObjectsAndManagers();
        TestSupport::StopHeadlessDevice();
    }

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
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        EXPECT_TRUE(GetGfxDevice().ReadbackPixels(0, 0, kWidth, kHeight, pixels.data()));
        return pixels;
    }
    static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return &pixels[(size_t(y) * kWidth + x) * 4];
    }

    RenderManager* manager = nullptr;
};
} // namespace

TEST_P(CameraOnDevice, ADefaultCameraClearsToItsBackgroundColour)
{
    NewCamera(0);
    UpdateChangedRenderers();
    RenderAllCameras(*manager);
    const std::vector<uint8_t> pixels = ReadScreen();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}, std::pair{kWidth / 2, kHeight / 3}})
    {
        const uint8_t* p = At(pixels, x, y);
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
    corner.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    RenderAllCameras(*manager);
    const std::vector<uint8_t> pixels = ReadScreen();
    // Rows run bottom up: the quadrant is x >= 32, y >= 24.
    struct Case
    {
        int x, y;
        uint8_t value;
    };
    for (const Case& c : {Case{31, 47, 0}, Case{32, 24, 255}, Case{63, 47, 255}, Case{63, 23, 0}, Case{0, 0, 0}})
        EXPECT_EQ(At(pixels, c.x, c.y)[0], c.value) << c.x << "," << c.y;
}

INSTANTIATE_TEST_SUITE_P(Contexts, CameraOnDevice,
                         testing::Values(ContextCase{false, "ES20"}, ContextCase{true, "ES11"}),
                         [](const testing::TestParamInfo<ContextCase>& info) { return info.param.name; });
