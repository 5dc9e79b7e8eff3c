// Meshes as scripts build, read and combine them.
#include <gtest/gtest.h>

#include "Tests/Scripts/ScriptTestSupport.h"

namespace
{
// Invokes a parameterless static MeshProbe method by name and returns its string, or an empty
// string if it returns null. A missing method or a thrown exception fails the test but still
// returns.
std::string MeshProbeText(const char* method)
{
    MonoMethod* m = mono_class_get_method_from_name(ProbeClass("MeshProbe"), method, 0);
    EXPECT_NE(m, nullptr) << method;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(m, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result ? MonoStringToStd(reinterpret_cast<MonoString*>(result)) : std::string();
}

class MeshApiTest : public ScriptTest
{
};
} // namespace

TEST_F(MeshApiTest, ChannelArraysRoundTripAndRefusalsLeaveTheMeshAlone)
{
    LogCapture log;
    EXPECT_EQ(MeshProbeText("ArraysRoundTrip"),
              "grey 0.502|triangles 0,1,2,1,3,2 count 4|after refusals 4 6 normals 0|null vertices raise|"
              "strip 0,1,2,2,1,3 / 0,1,2,3|destroyed raises");
    // Each refused assignment must have logged its own error.
    for (const char* line :
         {"Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
          "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.",
          "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."})
        EXPECT_TRUE(log.Contains(line)) << line;
}

TEST_F(MeshApiTest, CombineMeshesMergesAndPlacesPieces)
{
    LogCapture log;
    EXPECT_EQ(MeshProbeText("Combine"), "1 0,1,2,1,3,2,4,5,6 x 13,-6 centre 1.5|2 4,5,6|7");
    // One combine call names its output mesh among its inputs and must be refused with this logged
    // error.
    EXPECT_TRUE(log.Contains("Output mesh can't be the same as one of the input meshes!"));
}
