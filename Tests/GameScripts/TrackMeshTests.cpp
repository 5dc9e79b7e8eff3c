// Track ramps and fills built from anchor poses and guide points.
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
// Runs one method of the script table TrackMeshTable, which returns its failing rows as text: an
// empty string means every row passed, and any other text is printed as the failure message.
void RunProceduralTable(const char* method)
{
    TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
    TestSupport::RegisterTrackSupportTag();
    const std::string rows = runtime.RunTable("TrackMeshTable", method);
    EXPECT_TRUE(rows.empty()) << rows;
    // Collect is run after every method and must also come back empty for the test to pass.
    EXPECT_EQ(runtime.RunTable("TrackMeshTable", "Collect"), "");
}
} // namespace

// Each test runs one table method by name.
TEST(ProceduralMeshTable, TrackGoldens) { RunProceduralTable("TrackGoldens"); }
TEST(ProceduralMeshTable, TrackLevels) { RunProceduralTable("TrackLevels"); }
TEST(ProceduralMeshTable, TrackNames) { RunProceduralTable("TrackNames"); }
TEST(ProceduralMeshTable, TrackSupports) { RunProceduralTable("TrackSupports"); }
TEST(ProceduralMeshTable, TrackCaps) { RunProceduralTable("TrackCaps"); }
TEST(ProceduralMeshTable, TrackMends) { RunProceduralTable("TrackMends"); }
TEST(ProceduralMeshTable, Fills) { RunProceduralTable("Fills"); }
TEST(ProceduralMeshTable, FillCases) { RunProceduralTable("FillCases"); }
TEST(ProceduralMeshTable, FillHits) { RunProceduralTable("FillHits"); }
