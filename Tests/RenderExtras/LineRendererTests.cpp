/*
 * Tests the line strip builder and the LineRenderer component. Strip sizes the output at two
 * vertices per point, points the parameters at that buffer and runs BuildLineStrip, which writes
 * one vertex on each side of every point. The strip tests then check widths, colours, texture
 * coordinates and camera-space placement. The fixture's NewLine creates, resets, attaches and
 * wakes a LineRenderer, and TearDown deletes every object and manager between tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The parameters are passed by value, so setting outputVertices here leaves the caller's copy
// untouched; swap passes straight through as the red and blue exchange.
std::vector<LineVertex> Strip(const std::vector<Vector3f>& points, LineParameters parameters, bool swap = false)
{
    std::vector<LineVertex> out(points.size() * 2);
    parameters.outputVertices = out.data();
    BuildLineStrip(points.data(), int(points.size()), parameters, swap);
    return out;
}

// A tolerance of 1e-5 absorbs float rounding in the side offsets.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}
} // namespace

TEST(LineStrip, WidthAndColourChangeLinearlyAlongTheLineAndTheStripFacesTheCamera)
{
    LineParameters parameters;
    parameters.startWidth = 1;
    parameters.endWidth = 3;
    parameters.m_StartColor = ColorRGBA8(255, 0, 0, 255);
    // Widths run from 1 to 3 over two equal segments, so the middle point gets width 2 and its
    // vertices sit 1 above and below the line. Its colour is halfway between red and blue, u is
    // 0.5, and v is 1 on the first vertex of each pair and 0 on the second.
    parameters.m_EndColor = ColorRGBA8(0, 0, 255, 255);
    // Along x in front of the camera: the strip spreads along y.
    const std::vector<LineVertex> v = Strip({Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(2, 0, 5)}, parameters);
    ExpectVector(v[0].position, Vector3f(0, 0.5f, 5), "first, lower side");
    ExpectVector(v[1].position, Vector3f(0, -0.5f, 5), "first, upper side");
    ExpectVector(v[2].position, Vector3f(1, 1, 5), "middle: width 2");
    ExpectVector(v[4].position, Vector3f(2, 1.5f, 5), "last: width 3");
    ExpectVector(v[5].position, Vector3f(2, -1.5f, 5), "last: width 3");
    EXPECT_EQ(v[2].color, ColorRGBA8(128, 0, 128, 255));
    EXPECT_EQ(v[5].color, ColorRGBA8(0, 0, 255, 255));
    EXPECT_FLOAT_EQ(v[2].u, 0.5f);
    EXPECT_FLOAT_EQ(v[2].v, 1);
    EXPECT_FLOAT_EQ(v[3].v, 0);
    // The camera matrix moves the points into camera space first.
    parameters.cameraMatrix.SetTranslate(Vector3f(0, 0, -5));
    // Translating by -5 brings points at z 10 to z 5. With swap set, the first vertex's red start
    // colour comes out as (0, 0, 255).
    const std::vector<LineVertex> moved = Strip({Vector3f(0, 0, 10), Vector3f(2, 0, 10)}, parameters, true);
    ExpectVector(moved[0].position, Vector3f(0, 0.5f, 5), "translated");
    EXPECT_EQ(moved[0].color, ColorRGBA8(0, 0, 255, 255)) << "red and blue exchanged";
}

TEST(LineStrip, ASegmentAimedAtTheCameraHasNoSideVector)
{
    LineParameters parameters;
    // A segment running straight along the line of sight has no sideways direction. Both vertices
    // of each pair must land on the same point without becoming NaN.
    const std::vector<LineVertex> v = Strip({Vector3f(0, 0, 5), Vector3f(0, 0, 10)}, parameters);
    for (int i = 0; i < 4; i += 2)
    {
        EXPECT_EQ(v[size_t(i)].position, v[size_t(i) + 1].position) << i;
        EXPECT_FALSE(std::isnan(v[size_t(i)].position.x)) << i;
    }
}

namespace
{
class LineRendererTest : public testing::Test
{
protected:
    void TearDown() override { TestSupport::DeleteAllObjectsAndManagers(); }
    LineRenderer& NewLine(Quarn::GameObject& go)
    {
        LineRenderer* line = CreateObject<LineRenderer>();
        line->Reset();
        go.AddComponentInternal(line);
        line->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *line;
    }
};
} // namespace

// A new LineRenderer holds two positions, so -1 and 2 are both out of range. Each call must log
// exactly one error and leave the points unchanged, yet the line is still queued.
TEST_F(LineRendererTest, SetPositionOutsideThePointsIsReportedAndChangesNothing)
{
    Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Line");
    LineRenderer& line = NewLine(go);
    const std::vector<Vector3f> before = line.GetPositions();
    ASSERT_EQ(before.size(), 2u);
    for (int index : {-1, 2})
    {
        TestSupport::LogCapture log;
        line.SetPosition(index, Vector3f(9, 9, 9));
        EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{"LineRenderer.SetPosition index out of bounds!"});
        EXPECT_EQ(line.GetPositions(), before);
        EXPECT_TRUE(line.IsQueued()) << "queued even when refused";
    }
    line.SetPosition(1, Vector3f(4, 0, 0));
    EXPECT_EQ(line.GetPositions()[1], Vector3f(4, 0, 0));
}

// The points span x 0 to 2 and the object moves to x 10. Used as world points, the box centre
// stays at 1; used as local points, it follows the object to 11. The local box is the world one
// shifted back by 10, and the extent stays 1 either way.
TEST_F(LineRendererTest, LocalPointsFollowTheGameObjectAndWorldPointsStayPut)
{
    Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Line");
    LineRenderer& line = NewLine(go);
    line.SetPosition(0, Vector3f(0, 0, 0));
    line.SetPosition(1, Vector3f(2, 0, 0));
    go.GetComponent<Transform>().SetPosition(Vector3f(10, 0, 0));
    struct Case
    {
        bool world;
        Vector3f center;
    };
    // The world case runs first, so the second iteration also checks that switching back to local
    // space moves the box.
    for (const Case& c : {Case{true, Vector3f(1, 0, 0)}, Case{false, Vector3f(11, 0, 0)}})
    {
        line.SetUseWorldSpace(c.world);
        AABB world;
        line.GetWorldAABB(world);
        ExpectVector(world.GetCenter(), c.center, c.world ? "world" : "local");
        ExpectVector(world.GetExtent(), Vector3f(1, 0, 0), "extent");
        AABB local;
        line.GetLocalAABB(local);
        ExpectVector(local.GetCenter(), c.center - Vector3f(10, 0, 0), "local box");
    }
}
