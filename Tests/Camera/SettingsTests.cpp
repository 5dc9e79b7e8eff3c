#include <cmath>

#include "Runtime/Camera/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Camera/RenderTestFixture.h"
#include "Tests/Support/LogCapture.h"

using RenderSettingsTest = RenderTest;

TEST_F(RenderSettingsTest, FogIsClampedOnLoadAndMeasuredWithTheSquaredExponential)
{
    settings->m_FogDensity = 2;
    settings->m_HaloStrength = -1;
    settings->CheckConsistency();
    EXPECT_FLOAT_EQ(settings->m_FogDensity, 1);
    EXPECT_FLOAT_EQ(settings->m_HaloStrength, 0);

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
    lightmaps->SetLightmaps({LightmapData()});
    const uint32_t on = ShaderKeywordBit("LIGHTMAP_ON"), off = ShaderKeywordBit("LIGHTMAP_OFF");
    struct Case
    {
        int index;
        bool bound;
    };
    for (const Case& c : {Case{0, true}, Case{255, false}, Case{1, false}})
    {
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
    const Case cases[] = {
        {250, 10, 254, "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4 lightmaps."},
        {254, 3, 254, "Can't append 3 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 lightmaps."},
        {260, 1, 260, "Appending only 0 lightmaps."},
        {10, 5, 15, nullptr},
    };
    for (const Case& c : cases)
    {
        lightmaps->SetLightmaps(std::vector<LightmapData>(c.existing));
        TestSupport::LogCapture log;
        lightmaps->AppendLightmaps(std::vector<LightmapData>(c.added));
        EXPECT_EQ(lightmaps->GetLightmaps().size(), c.result) << c.existing;
        if (c.message)
            EXPECT_EQ(log.Count(c.message), 1) << c.existing;
        else
            EXPECT_TRUE(log.ErrorMessages().empty());
    }
}
