/*
 * Checks the halo path in two steps: from records to vertices, and from lights to records. Halo
 * builds a one-record input, and the vertex tests pass such records through BuildHaloVertices with
 * an identity camera matrix, then compare the draw counts, colours and positions. The fixture
 * registers the render extras, installs a reset RenderSettings as a manager and wakes a
 * HaloManager. The manager tests reach that HaloManager both directly and through
 * GetHaloManagerPtr. TearDown deletes every object and clears the render extras, so no test sees
 * another's halos.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderExtras.h"
#include "Runtime/Camera/RenderExtrasHooks.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"

namespace
{
// Size 1 makes the radius one unit, so each z below reads directly as a distance in radii from the
// camera at the origin.
HaloRecord Halo(float z, ColorRGBA8 color = ColorRGBA8(200, 100, 50, 255), uint32_t layers = 1)
{
    HaloRecord record;
    record.position = Vector3f(0, 0, z);
    record.color = color;
    record.size = 1;
    record.layers = layers;
    return record;
}
} // namespace

TEST(HaloVertices, AHaloFadesInWhileItsDistanceGrowsFromOneToTwoRadii)
{
    struct Case
    {
        float z;
        int drawn;
        ColorRGBA8 color;
    };
    // Each case gives a depth, the count BuildHaloVertices must return and the colour every vertex
    // must then carry. At z -1.5 the halo is halfway through its fade, so each channel is scaled
    // by 128/256: 200 gives 100, 50 gives 25 and 255 gives 127.
    const Case cases[] = {
        {-0.5f, 0, ColorRGBA8()},                       // the camera is inside it
        {0.5f, 0, ColorRGBA8()},                        // behind the camera
        {-1.5f, 1, ColorRGBA8(100, 50, 25, 127)},       // k = 128: channel * 128 / 256
        {-2.0f, 1, ColorRGBA8(200, 100, 50, 255)},      // full colour from two radii on
        {-9.0f, 1, ColorRGBA8(200, 100, 50, 255)},
    };
    for (const Case& c : cases)
    {
        const HaloRecord record = Halo(c.z);
        // One halo needs kHaloVertexCount vertices, so the output is sized per record.
        std::vector<GUITextureVertex> v(kHaloVertexCount);
        // The mask ~0u lets every layer through, and false leaves the red and blue channels where
        // they are.
        ASSERT_EQ(BuildHaloVertices(&record, 1, Matrix4x4f::identity, ~0u, false, v.data()), c.drawn) << c.z;
        if (c.drawn == 0)
            continue;
        for (const GUITextureVertex& vertex : v)
            EXPECT_EQ(ColorRGBA8(vertex.color[0], vertex.color[1], vertex.color[2], vertex.color[3]), c.color) << c.z;
        // The centre sits a third of the radius towards the camera; the rim at the halo's depth.
        EXPECT_FLOAT_EQ(v[0].z, c.z + 0.333f);
        // Vertex 2 is the first rim vertex: one radius left of the centre, at the halo's own
        // depth, on the texture's left edge.
        EXPECT_FLOAT_EQ(v[2].x, -1);
        EXPECT_FLOAT_EQ(v[2].z, c.z);
        EXPECT_EQ(v[2].u, 0);
        EXPECT_EQ(v[2].v, 0.5f);
        EXPECT_EQ(v[18].x, v[2].x) << "the fan closes where it began";
        EXPECT_EQ(v[20].x, v[0].x);
    }
}

TEST(HaloVertices, OnlyLayersTheCameraSeesAndOnlyTheFirst3120RecordsAreDrawn)
{
    // Every record sits at z -5, well in front of the camera, and there are more of them than the
    // 3120 the builder draws.
    std::vector<HaloRecord> records(3200, Halo(-5));
    // Layer 8 is the one bit the first call's mask leaves out, so among the first 3120 records one
    // is skipped, and 3119 are drawn.
    records[1].layers = 1u << 8;
    std::vector<GUITextureVertex> v(records.size() * kHaloVertexCount);
    EXPECT_EQ(BuildHaloVertices(records.data(), int(records.size()), Matrix4x4f::identity, ~(1u << 8), false, v.data()),
              3119);
    // With every layer visible only the cap limits the count, and true exchanges red and blue, so
    // vertex 0's red holds the record's blue, 50.
    EXPECT_EQ(BuildHaloVertices(records.data(), int(records.size()), Matrix4x4f::identity, ~0u, true, v.data()), 3120);
    EXPECT_EQ(v[0].color[0], 50) << "red and blue exchanged";
}

namespace
{
// Gives each manager test a reset RenderSettings in the manager table and an awake HaloManager.
class HaloManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRenderExtras();
        settings = CreateObject<RenderSettings>();
        settings->Reset();
        SetManagerInTable(kRenderSettings, settings);
        halos = CreateObject<HaloManager>();
        halos->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    void TearDown() override
    {
        TestSupport::DeleteAllObjectsAndManagers();
        SetRenderExtras(nullptr);
    }
    RenderSettings* settings = nullptr;
    HaloManager* halos = nullptr;
};
} // namespace

// Each AddHalo returns one more than the handle of the last record. After 2 is deleted, 3 is still
// last, so 4 follows. Once 4 is deleted, 3 is last again and 4 comes back. Handles that match no
// record (77, 99) change nothing.
TEST_F(HaloManagerTest, HandlesFollowTheLastRecordAndDeletionKeepsTheOrder)
{
    ASSERT_EQ(GetHaloManagerPtr(), halos);
    EXPECT_EQ(halos->AddHalo(), 1);
    EXPECT_EQ(halos->AddHalo(), 2);
    EXPECT_EQ(halos->AddHalo(), 3);
    halos->DeleteHalo(2);
    halos->DeleteHalo(77);
    ASSERT_EQ(halos->GetHalos().size(), 2u);
    EXPECT_EQ(halos->GetHalos()[0].handle, 1);
    EXPECT_EQ(halos->GetHalos()[1].handle, 3);
    EXPECT_EQ(halos->AddHalo(), 4);
    // Handle 3 is found at index 1 because deleting 2 kept the remaining records in their order.
    halos->UpdateHalo(3, Vector3f(1, 2, 3), ColorRGBA8(1, 2, 3, 4), 7, 8);
    halos->UpdateHalo(99, Vector3f(9, 9, 9), ColorRGBA8(), 9, 9);
    EXPECT_EQ(halos->GetHalos()[1].position, Vector3f(1, 2, 3));
    EXPECT_EQ(halos->GetHalos()[1].size, 7);
    halos->DeleteHalo(4);
    EXPECT_EQ(halos->AddHalo(), 4) << "the last handle can come back";
}

// The light sits on layer 3 at (1, 2, 3) with range 4, so its one record should mirror those
// values.
TEST_F(HaloManagerTest, ALightDrawingAHaloKeepsOneRecordWhileItIsEnabled)
{
    Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Lamp");
    go.SetLayer(3);
    go.GetComponent<Transform>().SetPosition(Vector3f(1, 2, 3));
    Light* light = CreateObject<Light>();
    light->Reset();
    light->m_DrawHalo = true;
    light->m_Range = 4;
    light->m_Intensity = 1;
    light->m_Color = ColorRGBAf(1, 0.5f, 0, 1);
    go.AddComponentInternal(light);
    light->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ASSERT_EQ(halos->GetHalos().size(), 1u);
    const HaloRecord& record = halos->GetHalos()[0];
    // The record's size is the halo strength times the range. Its colour is the light colour
    // scaled by the strength, alpha included.
    const float strength = settings->GetHaloStrength();
    EXPECT_EQ(record.position, Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(record.size, strength * 4);
    EXPECT_EQ(record.color, ConvertToColorRGBA8(ColorRGBAf(strength, strength * 0.5f, 0, strength)));
    // Layers is a bit mask: layer 3 becomes 1 << 3 = 8.
    EXPECT_EQ(record.layers, 1u << 3);

    // Disabling the light removes its record and enabling it restores the record. Clearing
    // m_DrawHalo and calling UpdateHalo removes the record and resets the handle to 0.
    light->SetEnabled(false);
    EXPECT_TRUE(halos->GetHalos().empty());
    light->SetEnabled(true);
    EXPECT_EQ(halos->GetHalos().size(), 1u);
    light->m_DrawHalo = false;
    light->UpdateHalo();
    EXPECT_TRUE(halos->GetHalos().empty());
    EXPECT_EQ(light->m_HaloHandle, 0);
}
