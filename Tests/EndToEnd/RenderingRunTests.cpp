// The real player drawing built scenes through its camera pipeline, checked on the screenshot a
// script asks for.

#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/ScreenshotReading.h"

using namespace E2E;

namespace
{
Json CameraObject(const std::string& id, float depth, const Json& cameraFields)
{
    Json fields = cameraFields;
    fields["m_GameObject"] = {{"id", id}};
    fields["m_Enabled"] = 1;
    fields["m_Depth"] = depth;
    return Json::array({
        {{"class", "GameObject"}, {"id", id},
         {"fields", {{"m_Component", Json::array({{{"first", 4}, {"second", {{"id", id + "Transform"}}}},
                                                  {{"first", 20}, {"second", {{"id", id + "Camera"}}}}})},
                     {"m_Name", id}, {"m_IsActive", 1}}}},
        {{"class", "Transform"}, {"id", id + "Transform"}, {"fields", {{"m_GameObject", {{"id", id}}}}}},
        {{"class", "Camera"}, {"id", id + "Camera"}, {"fields", fields}},
    });
}

bool Near(const uint8_t* pixel, int r, int g, int b, int tolerance = 2)
{
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance && std::abs(pixel[2] - b) <= tolerance;
}
} // namespace

// A default camera clears the screen to its background colour; a second camera with viewport
// (0.5, 0.5, 1, 1) clears only the top-right quarter, after the first by depth.
TEST(PlayerRendering, CamerasClearTheirViewportsInDepthOrder)
{
    Json scene = ProbeScene();
    for (const Json& object : CameraObject("mainCam", 0, Json::object()))
        scene.push_back(object);
    const Json corner = {{"m_ClearFlags", 2},
                         {"m_BackGroundColor", {{"r", 1.0}, {"g", 0.0}, {"b", 0.0}, {"a", 1.0}}},
                         {"m_NormalizedViewPortRect", {{"x", 0.5}, {"y", 0.5}, {"width", 1.0}, {"height", 1.0}}}};
    for (const Json& object : CameraObject("cornerCam", 1, corner))
        scene.push_back(object);
    const std::string scratch = Scratch("render-clear");
    const std::string data = MakeBundle(scratch + "/bundle", scene);
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    const PlayerRun run =
        RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"}, nullptr, {{"QUARN_E2E_ACTION", "screenshot"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string png = FindFile(scratch + "/data", "shot.png");
    ASSERT_FALSE(png.empty()) << run.out << run.err;
    Picture picture;
    ASSERT_TRUE(ReadPNG(png, picture));
    ASSERT_GT(picture.width, 4);
    ASSERT_GT(picture.height, 4);
    const int w = picture.width, h = picture.height;
    // PNG rows run top down: the top-right quarter is the second camera's.
    EXPECT_TRUE(Near(picture.At(w / 4, 3 * h / 4), 49, 77, 121)) << int(picture.At(w / 4, 3 * h / 4)[0]);
    EXPECT_TRUE(Near(picture.At(3 * w / 4, 3 * h / 4), 49, 77, 121));
    EXPECT_TRUE(Near(picture.At(w / 4, h / 4), 49, 77, 121));
    EXPECT_TRUE(Near(picture.At(3 * w / 4, h / 4), 255, 0, 0)) << int(picture.At(3 * w / 4, h / 4)[0]) << ","
                                                               << int(picture.At(3 * w / 4, h / 4)[2]);
}
