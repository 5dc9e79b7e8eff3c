// Track ramps and fills built from anchor poses and guide points.
#include "Runtime/BaseClasses/Tags.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
// The fixture has only the built-in tags; the shipped tag manager adds the support tag (with the
// ball's before it) from the project settings.
void RegisterSupportTag()
{
    if (TagManager::TagIndexFromName("Support") == -1)
        TagManager::RegisterTag(kFirstUserTag + 1, "Support");
}

void RunProceduralTable(const char* method)
{
    TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
    RegisterSupportTag();
    const std::string rows = runtime.RunTable("TrackMeshTable", method);
    EXPECT_TRUE(rows.empty()) << rows;
    EXPECT_EQ(runtime.RunTable("TrackMeshTable", "Collect"), "");
}
} // namespace

TEST(ProceduralMeshTable, TrackGoldens) { RunProceduralTable("TrackGoldens"); }
TEST(ProceduralMeshTable, TrackLevels) { RunProceduralTable("TrackLevels"); }
TEST(ProceduralMeshTable, TrackNames) { RunProceduralTable("TrackNames"); }
TEST(ProceduralMeshTable, TrackSupports) { RunProceduralTable("TrackSupports"); }
TEST(ProceduralMeshTable, TrackCaps) { RunProceduralTable("TrackCaps"); }
TEST(ProceduralMeshTable, TrackMends) { RunProceduralTable("TrackMends"); }
TEST(ProceduralMeshTable, Fills) { RunProceduralTable("Fills"); }
TEST(ProceduralMeshTable, FillCases) { RunProceduralTable("FillCases"); }
TEST(ProceduralMeshTable, FillHits) { RunProceduralTable("FillHits"); }
