/*
 * Device tests, run once for each GL device kind, that draw a single halo-bearing light in front
 * of a camera and read the rendered pixels back. SetUp installs fresh render settings and a halo
 * manager before each test. NewHaloLight builds a lamp object with halo drawing on and a chosen
 * colour. Each test then renders one frame and checks pixel values.
 */
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Tests/RenderExtrasGL/ExtrasOnDevice.h"

using namespace ExtrasTest;

namespace
{
class HaloOnDevice : public ExtrasOnDevice
{
protected:
    void SetUp() override
    {
        ExtrasOnDevice::SetUp();
        RenderSettings* settings = CreateObject<RenderSettings>();
        settings->Reset();
        SetManagerInTable(kRenderSettings, settings);
        settings->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // The halo manager is created and woken here, but the fixture keeps no pointer to it.
        HaloManager* halos = CreateObject<HaloManager>();
        halos->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    Light& NewHaloLight(const Vector3f& position, ColorRGBAf color)
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Lamp");
        go.GetComponent<Transform>().SetPosition(position);
        Light* light = CreateObject<Light>();
        light->Reset();
        // Only the colour and position vary between tests. Halo drawing, range 4 and intensity 1
        // are fixed here, so the pixel thresholds in the tests stay valid.
        light->m_DrawHalo = true;
        light->m_Range = 4;
        light->m_Intensity = 1;
        light->m_Color = color;
        go.AddComponentInternal(light);
        // The light is attached to the positioned object before AwakeAfterLoad, so waking sees it
        // on its transform.
        light->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *light;
    }
};
} // namespace

TEST_P(HaloOnDevice, AHaloGlowsAroundItsLightAndFadesToTheRim)
{
    NewCamera();
    NewHaloLight(Vector3f(0, 0, 10), ColorRGBAf(1, 0.5f, 0, 1));
    RenderFrame();
    // The light is orange (1, 0.5, 0). So the centre should be strongly red, less green and almost
    // without blue, while a corner pixel stays black.
    const Pixel centre = At(kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[0], 60);
    EXPECT_GT(centre[0], centre[1]) << "the light's colour: more red than green";
    EXPECT_LE(centre[2], 3);
    EXPECT_TRUE(Near(At(2, 2), {0, 0, 0, 255}));
    // Further from the centre the glow is weaker.
    EXPECT_LT(At(kWidth / 2 + 20, kHeight / 2)[0], centre[0]);
}

TEST_P(HaloOnDevice, AHaloOnALayerTheCameraDoesNotSeeIsNotDrawn)
{
    Camera& camera = NewCamera();
    // Every layer except 5 is visible to this camera.
    camera.SetCullingMask(~(1u << 5));
    Light& light = NewHaloLight(Vector3f(0, 0, 10), ColorRGBAf(1, 1, 1, 1));
    light.GetGameObject().SetLayer(5);
    // The layer changes after the light was woken, so UpdateHalo is called to let the halo pick up
    // the new layer before the frame is drawn.
    light.UpdateHalo();
    RenderFrame();
    EXPECT_TRUE(Near(At(kWidth / 2, kHeight / 2), {0, 0, 0, 255}));
}

// Each test runs on both device kinds, and DeviceName names the instances.
INSTANTIATE_TEST_SUITE_P(Devices, HaloOnDevice, testing::Values(DeviceKind{false, "ES20"}, DeviceKind{true, "ES11"}),
                         DeviceName);
