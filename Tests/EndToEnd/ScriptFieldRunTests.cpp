// Script fields set by the content builder reach the running player's scripts.
#include "Tests/EndToEnd/PlayerRun.h"

using namespace E2E;

namespace
{
// Two game objects running FieldsProbe. The first sets a field of every kind; the two point at each
// other, so one of them is read while the other's read is still under way on the loading thread.
Json FieldScene()
{
    return Json::parse(R"([
      {"class": "MonoScript", "id": "fieldsScript",
       "fields": {"m_Name": "FieldsProbe", "m_ClassName": "FieldsProbe", "m_Namespace": "",
                  "m_AssemblyName": "Assembly-CSharp-firstpass.dll"}},
      {"class": "GameObject", "id": "first",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "firstTransform"}}, {"first": 114, "second": {"id": "firstProbe"}}],
                  "m_Name": "First", "m_IsActive": 1}},
      {"class": "Transform", "id": "firstTransform", "fields": {"m_GameObject": {"id": "first"}}},
      {"class": "MonoBehaviour", "id": "firstProbe",
       "fields": {"m_GameObject": {"id": "first"}, "m_Enabled": 1, "m_Script": {"id": "fieldsScript"},
                  "enabledFlag": true, "small": 200, "count": 42, "speed": 2.5, "precise": 0.125, "title": "Flipper",
                  "mode": 3, "v2": {"x": 1, "y": 2}, "v3": {"x": 1, "y": 2, "z": 3}, "v4": {"x": 4, "y": 3, "z": 2, "w": 1},
                  "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "area": {"x": 1, "y": 2, "width": 3, "height": 4},
                  "tint": {"r": 1, "g": 0.5, "b": 0.25, "a": 1}, "tint32": {"rgba": 67305985}, "mask": {"m_Bits": 256},
                  "matrix": {"e01": 5, "e10": 7, "e23": 9},
                  "tuning": {"force": 9.5, "inner": {"label": "deep"}},
                  "numbers": [1, 2, 3], "weights": [0.5, 0.25], "names": ["a", "b"], "path": [{"x": 1, "y": 2, "z": 3}],
                  "target": {"id": "secondTransform"}, "partner": {"id": "secondProbe"}, "others": [{"id": "second"}, null],
                  "waypoints": [{"name": "in", "at": {"x": 1, "y": 0, "z": 0}}, {"name": "out", "at": {"x": 0, "y": 2, "z": 0}}]}},
      {"class": "GameObject", "id": "second",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "secondTransform"}}, {"first": 114, "second": {"id": "secondProbe"}}],
                  "m_Name": "Second", "m_IsActive": 1}},
      {"class": "Transform", "id": "secondTransform", "fields": {"m_GameObject": {"id": "second"}}},
      {"class": "MonoBehaviour", "id": "secondProbe",
       "fields": {"m_GameObject": {"id": "second"}, "m_Enabled": 1, "m_Script": {"id": "fieldsScript"},
                  "title": "Bumper", "partner": {"id": "firstProbe"}}}
    ])");
}

std::string Trimmed(const std::string& line)
{
    const size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}
} // namespace

TEST(ScriptFieldRun, FieldsSetByTheBuilderReachTheScriptsOfTheRunningPlayer)
{
    const std::string scratch = Scratch("script-fields");
    // The assemblies go in first: the builder reads the script classes from the bundle's own copies.
    const std::string data = scratch + "/bundle/Data";
    CopyAssemblies(data);
    const BundleTools::BuildReport report = BundleTools::BuildTestBundle(FieldScene(), data);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    WriteFile(scratch + "/replay.txt", "1.0 quit\n");
    // The probes log as they start; under the fixed clock the quit comes 30 frames later, not after a
    // second a loaded machine may spend on the first frame.
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    std::vector<std::string> lines;
    for (const std::string& line : LinesWith(run.out, "FieldsProbe "))
        lines.push_back(Trimmed(line));
    const std::vector<std::string> expected = {
        "FieldsProbe leaves True 200 42 2.5 0.125 Flipper Running",
        "FieldsProbe values (1.0, 2.0) (1.0, 2.0, 3.0) (4.0, 3.0, 2.0, 1.0) (0.0, 0.0, 0.0, 1.0) "
        "(x:1.00, y:2.00, width:3.00, height:4.00) RGBA(1.000, 0.500, 0.250, 1.000) RGBA(1, 2, 3, 4) 256 5,7,9",
        "FieldsProbe nested 9.5 default deep",
        "FieldsProbe arrays 1,2,3 | 0.5,0.25 | a,b | (1.0, 2.0, 3.0)",
        "FieldsProbe references Second Second 2 Second",
        "FieldsProbe waypoints 2 in@(1.0, 0.0, 0.0);out@(0.0, 2.0, 0.0); long 5",
        // Fields a source leaves out keep their initialisers; arrays come back empty, never null.
        "FieldsProbe leaves False 0 -1 0 0 Bumper Idle",
        "FieldsProbe values (0.0, 0.0) (0.0, 0.0, 0.0) (0.0, 0.0, 0.0, 0.0) (0.0, 0.0, 0.0, 0.0) "
        "(x:0.00, y:0.00, width:0.00, height:0.00) RGBA(0.000, 0.000, 0.000, 0.000) RGBA(0, 0, 0, 0) 0 0,0,0",
        "FieldsProbe nested 1 default inner",
        "FieldsProbe arrays  |  |  |",
        "FieldsProbe references null First 0 null",
        "FieldsProbe waypoints 0  long 5",
    };
    EXPECT_EQ(expected, lines) << run.out;
}
