/*
 * Checks how the light manager chooses forward lights for one object and packs them into a block.
 * The block holds pixel lights, vertex lights, fade values, a main light and spherical harmonics.
 * NewLight makes a light with range 100. Select rebuilds a fixed unit-sized object at the origin,
 * clears the output buffer and returns the block at the offset the manager reports.
 */
#include <cmath>

#include "Runtime/Camera/LightManager.h"
#include "Tests/Camera/RenderTestFixture.h"

class LightSelectionTest : public RenderTest
{
protected:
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

    // An object at the origin, one unit across.
    const ForwardLightsBlock& Select(int pixelLightCount, bool lightmapped = false, int layer = 0)
    {
        // Node and entry point at each other and are fixture fields, so they outlive each Select
        // call. Since output is cleared on every call, each block is read before the next Select.
        node.matrix.SetIdentity();
        node.inverseScale = 1;
        node.localBounds = AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f));
        node.entry = &entry;
        entry.worldBounds = node.localBounds;
        entry.node = &node;
        entry.layer = layer;
        output.Clear();
        // The fourth argument is the pixel light budget, and the colour is the ambient term that
        // ends up in sh.
        const size_t offset = settings->GetLightManager().FindForwardLightsForObject(
            entry, lightmapped, false, pixelLightCount, false, ColorRGBAf(0.2f, 0.2f, 0.2f, 1), output, temporary);
        return *reinterpret_cast<const ForwardLightsBlock*>(output.At(offset));
    }

    static std::vector<Light*> Pixel(const ForwardLightsBlock& b)
    {
        // Pixel lights come first in the block's light array and vertex lights follow. A light
        // faded at the boundary can therefore appear in both lists.
        return std::vector<Light*>(b.GetLights(), b.GetLights() + b.pixelLightCount);
    }
    static std::vector<Light*> Vertex(const ForwardLightsBlock& b)
    {
        return std::vector<Light*>(b.GetLights() + b.pixelLightCount,
                                   b.GetLights() + b.pixelLightCount + b.vertexLightCount);
    }

    SceneNode node;
    SceneEntry entry;
    LightBuffer output;
    LightBuffer temporary;
};

TEST_F(LightSelectionTest, ThePixelLightBoundaryIsCrossFaded)
{
    // White point lights at the object: importance = intensity.
    Light& three = NewLight(kLightPoint, Vector3f::zero, 3);
    Light& two = NewLight(kLightPoint, Vector3f::zero, 2);
    Light& one = NewLight(kLightPoint, Vector3f::zero, 1);

    const ForwardLightsBlock& twoPixel = Select(2);
    // With a budget of 2, the second-ranked light is listed both as a pixel and a vertex light.
    // Its pixel fade drops below 1 while the vertex fade stays 1.
    EXPECT_EQ(Pixel(twoPixel), (std::vector<Light*>{&three, &two}));
    EXPECT_EQ(Vertex(twoPixel), (std::vector<Light*>{&two, &one}));
    EXPECT_NEAR(twoPixel.pixelFade, 1.0f / 2.001f, 1e-5f);
    EXPECT_FLOAT_EQ(twoPixel.vertexFade, 1.0f);
    EXPECT_EQ(twoPixel.mainLight, nullptr);

    const ForwardLightsBlock& onePixel = Select(1);
    // With a budget of 1 the boundary is not shared: three alone is per-pixel, the rest are
    // per-vertex, and the pixel fade is 1.
    EXPECT_EQ(Pixel(onePixel), (std::vector<Light*>{&three}));
    EXPECT_EQ(Vertex(onePixel), (std::vector<Light*>{&two, &one}));
    EXPECT_FLOAT_EQ(onePixel.pixelFade, 1.0f);
}

TEST_F(LightSelectionTest, RenderModesOverrideThePixelLightCount)
{
    Light& important = NewLight(kLightPoint, Vector3f::zero, 0.1f, kLightRenderImportant);
    Light& bright = NewLight(kLightPoint, Vector3f::zero, 5, kLightRenderNotImportant);
    Light& plain = NewLight(kLightPoint, Vector3f::zero, 1);
    const ForwardLightsBlock& block = Select(0);
    // A budget of 0 still lets the important light be a pixel light, while the not-important light
    // stays per-vertex despite being brightest, and is listed after plain.
    EXPECT_EQ(Pixel(block), (std::vector<Light*>{&important}));
    EXPECT_EQ(Vertex(block), (std::vector<Light*>{&plain, &bright}));
}

TEST_F(LightSelectionTest, MainLightAndLayersAndLightmaps)
{
    Light& sun = NewLight(kLightDirectional, Vector3f(0, 10, 0), 1);
    Light& lamp = NewLight(kLightPoint, Vector3f::zero, 1);
    EXPECT_EQ(settings->GetLightManager().GetMainLight(), &sun);
    Light& second = NewLight(kLightDirectional, Vector3f(0, 10, 0), 1);
    EXPECT_EQ(settings->GetLightManager().GetMainLight(), &sun);  // a tie keeps the first

    const ForwardLightsBlock& lit = Select(4);
    // The main directional light goes to mainLight rather than into the pixel list.
    EXPECT_EQ(lit.mainLight, &sun);
    // The other directional light is ranked like any light.
    EXPECT_EQ(Pixel(lit), (std::vector<Light*>{&lamp, &second}));

    // Masks without bit 5 drop sun and lamp for a layer-5 object, so second becomes the main light
    // and no pixel lights remain.
    lamp.m_CullingMask.m_Bits = ~(1u << 5);
    sun.m_CullingMask.m_Bits = ~(1u << 5);
    const ForwardLightsBlock& layer5 = Select(4, false, 5);
    EXPECT_EQ(layer5.mainLight, &second);
    EXPECT_TRUE(Pixel(layer5).empty());

    lamp.m_CullingMask.m_Bits = 0xFFFFFFFFu;
    lamp.m_RenderMode = kLightRenderNotImportant;
    lamp.m_ActuallyLightmapped = true;
    lamp.m_Lightmapping = 1;
    // On a lightmapped object, the lightmapped not-important lamp is left out of the vertex
    // lights, and sh[0] equals the 0.2 ambient times a fixed factor.
    const ForwardLightsBlock& baked = Select(4, true);
    EXPECT_EQ(baked.vertexLightCount, 0);
    EXPECT_NEAR(baked.sh[0], 0.2f * 3.5449078f, 1e-5f);
}

TEST_F(LightSelectionTest, DegenerateSpotLightsLightNothing)
{
    Light& spot = NewLight(kLightSpot, Vector3f(0, 0, -2), 1);
    // Range 0.0005 or spot angle 0 gives a spot that reaches nothing, so it is in neither list.
    for (auto [range, angle] : {std::pair{0.0005f, 30.0f}, std::pair{10.0f, 0.0f}})
    {
        spot.m_Range = range;
        spot.m_SpotAngle = angle;
        const ForwardLightsBlock& block = Select(4);
        EXPECT_EQ(block.pixelLightCount + block.vertexLightCount, 0) << range << " " << angle;
    }
}
