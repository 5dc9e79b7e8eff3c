/*
 * Tests of the render and lightmap settings managers, reached through the shared render test
 * fixture's `settings` and `lightmaps`. They cover consistency clamping and the
 * squared-exponential fog curve, and the lightmap keywords picked for a renderer's lightmap index.
 * They also cover the cap on appended lightmaps with its logged error, and how finishing an
 * additive level load merges the loaded level's lightmaps and renumbers its renderers. Each test
 * sets manager fields directly and reads the results back.
 */
#include <cmath>

#include "Runtime/Camera/RenderingPipeline.h"
#include "Runtime/Camera/ShaderGlobals.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Camera/RenderTestFixture.h"
#include "Tests/Support/LogCapture.h"

using RenderSettingsTest = RenderTest;

TEST_F(RenderSettingsTest, FogIsClampedOnLoadAndMeasuredWithTheSquaredExponential)
{
    // Out-of-range values: a density above 1 and a negative halo strength, which CheckConsistency
    // pulls back to 1 and 0.
    settings->m_FogDensity = 2;
    settings->m_HaloStrength = -1;
    settings->CheckConsistency();
    EXPECT_FLOAT_EQ(settings->m_FogDensity, 1);
    EXPECT_FLOAT_EQ(settings->m_HaloStrength, 0);

    // Density 0.01 at distance 100 gives (0.01 * 100)^2 = 1, so once fog is on the amount is 1 -
    // e^-1, about 0.632; while m_Fog is still off the amount is 0 and the global mode is 0
    // whatever m_FogMode holds.
    settings->m_FogDensity = 0.01f;
    settings->m_FogMode = 1;
    EXPECT_FLOAT_EQ(settings->GetFogAmountAt(100), 0);
    EXPECT_EQ(settings->GetGlobalFogMode(), 0);
    settings->m_Fog = true;
    EXPECT_NEAR(settings->GetFogAmountAt(100), 1 - std::exp(-1.0f), 1e-5f);
    EXPECT_EQ(settings->GetGlobalFogMode(), 1);
}

TEST_F(RenderSettingsTest, LightmapKeywordsFollowTheLightmapTable)
{
    // A one-entry table, so only index 0 is bound; 255 and 1 both fail and leave LIGHTMAP_OFF set.
    lightmaps->SetLightmaps({LightmapData()});
    const uint32_t on = ShaderKeywordBit("LIGHTMAP_ON"), off = ShaderKeywordBit("LIGHTMAP_OFF");
    struct Case
    {
        int index;
        bool bound;
    };
    for (const Case& c : {Case{0, true}, Case{255, false}, Case{1, false}})
    {
        // SetupLightmaps returns whether a lightmap was bound, and the keyword mask must then hold
        // exactly one of the ON and OFF bits.
        EXPECT_EQ(SetupLightmaps(lightmaps, c.index, Vector4f(1, 1, 0, 0), true), c.bound) << c.index;
        const uint32_t mask = GetCurrentShaderKeywordMask();
        EXPECT_EQ((mask & on) != 0, c.bound) << c.index;
        EXPECT_EQ((mask & off) != 0, !c.bound) << c.index;
    }
}

TEST_F(RenderSettingsTest, AppendingLightmapsStopsAtTheLimit)
{
    struct Case
    {
        size_t existing;
        size_t added;
        size_t result;
        const char* message;
    };
    // The limit is 254: 250 + 10 keeps only 4, a full table takes none, a table already past the
    // limit (260) stays at 260, and 10 + 5 fits with no error; for 260 only the closing sentence
    // of the message is given.
    const Case cases[] = {
        {250, 10, 254, "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4 lightmaps."},
        {254, 3, 254, "Can't append 3 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 lightmaps."},
        {260, 1, 260, "Appending only 0 lightmaps."},
        {10, 5, 15, nullptr},
    };
    for (const Case& c : cases)
    {
        lightmaps->SetLightmaps(std::vector<LightmapData>(c.existing));
        // Capture starts after SetLightmaps, so only AppendLightmaps's messages are counted.
        TestSupport::LogCapture log;
        lightmaps->AppendLightmaps(std::vector<LightmapData>(c.added));
        EXPECT_EQ(lightmaps->GetLightmaps().size(), c.result) << c.existing;
        if (c.message)
            EXPECT_EQ(log.Count(c.message), 1) << c.existing;
        else
            EXPECT_TRUE(log.ErrorMessages().empty());
    }
}

TEST_F(RenderSettingsTest, AnAdditiveLoadAppendsItsLightmapsAndShiftsItsRenderersPastTheCurrentOnes)
{
    RegisterRenderingPipeline();
    // The load ends by letting go of the level's file.
    PathNamePersistentManager persistent(2);
    struct Case
    {
        size_t current, added;
        int addedIndex;    // of the added level's lightmapped renderer
        int shiftedIndex;  // what it is after the load
    };
    const Case cases[] = {
        {2, 3, 1, 3},   // after the two already there
        {0, 3, 1, 1},   // nothing to move past
        {2, 0, 1, 1},   // the added level brings no lightmaps: nothing moves
    };
    // One quad mesh shared by every case's renderers.
    Mesh* mesh = NewQuadMesh();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.current << " + " << c.added);
        lightmaps->SetLightmaps(std::vector<LightmapData>(c.current));

        // What the added level brought: its own settings and two renderers, one of them lightmapped.
        LightmapSettings* added = CreateObject<LightmapSettings>();
        added->Reset();
        added->SetLightmaps(std::vector<LightmapData>(c.added));
        MeshRenderer& lit = NewMeshObject("lit", Vector3f(0, 0, 0), mesh, {});
        // Index 1 refers to the added level's own table; after the load it must point past the
        // scene's current lightmaps, e.g. 1 + 2 = 3.
        lit.SetLightmapIndexInt(c.addedIndex);
        // The unlit renderer keeps -1, checked after the load: the shift must leave it alone.
        MeshRenderer& unlit = NewMeshObject("unlit", Vector3f(1, 0, 0), mesh, {});
        const InstanceID addedID = added->GetInstanceID();
        // The loaded-object list mixes a game object, renderers and the level's LightmapSettings,
        // the set FinishAdditiveLevelLoad works through.
        const std::vector<InstanceID> loaded = {lit.GetGameObject().GetInstanceID(), lit.GetInstanceID(), addedID,
                                                unlit.GetInstanceID()};

        FinishAdditiveLevelLoad("level-in-memory", loaded);
        EXPECT_EQ(lightmaps->GetLightmaps().size(), c.current + c.added);
        EXPECT_EQ(lit.GetLightmapIndexInt(), c.shiftedIndex);
        EXPECT_EQ(unlit.GetLightmapIndexInt(), -1);
        // The added settings are gone; the scene's stay in their slot.
        EXPECT_EQ(LookupObjectByInstanceID(addedID), nullptr);
        // The manager table entry for kLightmapSettings still holds the scene's manager, not the
        // added one.
        EXPECT_EQ(ManagerFromTable(kLightmapSettings), lightmaps);
    }
}
