// The real player drawing built scenes through its camera pipeline, checked on the screenshot a
// script asks for.
#include <png.h>

#include <cstdlib>

#include "Tests/EndToEnd/PlayerRun.h"

using namespace E2E;

namespace
{
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool ReadPNG(const std::string& path, Picture& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

std::string FindFile(const std::string& folder, const std::string& name)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename() == name)
            return entry.path().string();
    return "";
}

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

namespace
{
// A 4 x 4 texture, its left half red and its right half blue.
Json HalfRedHalfBlueTexture(const std::string& id)
{
    std::string hex;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            hex += x < 2 ? "ff0000ff" : "0000ffff";
    return {{"class", "Texture2D"}, {"id", id},
            {"fields", {{"m_Name", "HalfAndHalf"}, {"m_Width", 4}, {"m_Height", 4}, {"m_CompleteImageSize", 64},
                        {"m_TextureFormat", 4}, {"m_MipMap", false}, {"m_IsReadable", true}, {"m_ImageCount", 1},
                        {"m_TextureDimension", 2},
                        {"m_TextureSettings", {{"m_FilterMode", 0}, {"m_Aniso", 1}, {"m_MipBias", 0.0}, {"m_WrapMode", 1}}},
                        {"image data", hex}}}};
}

// An object with a transform at `position` and one more component.
Json ObjectWith(const std::string& id, const Json& position, const char* className, int classID,
                const Json& componentFields, int layer = 0)
{
    Json fields = componentFields;
    fields["m_GameObject"] = {{"id", id}};
    fields["m_Enabled"] = 1;
    return Json::array({
        {{"class", "GameObject"}, {"id", id},
         {"fields", {{"m_Component", Json::array({{{"first", 4}, {"second", {{"id", id + "Transform"}}}},
                                                  {{"first", classID}, {"second", {{"id", id + "Component"}}}}})},
                     {"m_Name", id}, {"m_IsActive", 1}, {"m_Layer", layer}}}},
        {{"class", "Transform"}, {"id", id + "Transform"},
         {"fields", {{"m_GameObject", {{"id", id}}}, {"m_LocalPosition", position}}}},
        {{"class", className}, {"id", id + "Component"}, {"fields", fields}},
    });
}

// Compares with the stored reference picture: per channel within `tolerance`, at most `share` of
// the pixels differing. QUARN_E2E_WRITE_REFERENCES=1 stores the picture as the new reference
// instead (look at it before committing it).
testing::AssertionResult MatchesReference(const std::string& png, const std::string& name, int tolerance, double share)
{
    const std::string reference = std::string(QUARN_SOURCE_DIR) + "/Tests/EndToEnd/References/" + name;
    if (const char* write = std::getenv("QUARN_E2E_WRITE_REFERENCES"); write && std::string(write) == "1")
    {
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        std::filesystem::copy_file(png, reference, std::filesystem::copy_options::overwrite_existing);
        return testing::AssertionSuccess() << "reference written";
    }
    Picture expected, actual;
    if (!ReadPNG(reference, expected))
        return testing::AssertionFailure() << "no reference " << reference;
    if (!ReadPNG(png, actual))
        return testing::AssertionFailure() << "unreadable " << png;
    if (expected.width != actual.width || expected.height != actual.height)
        return testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", reference "
                                           << expected.width << "x" << expected.height;
    size_t differing = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (!Near(actual.At(x, y), expected.At(x, y)[0], expected.At(x, y)[1], expected.At(x, y)[2], tolerance))
                ++differing;
    const double allowed = share * actual.width * actual.height;
    if (double(differing) > allowed)
        return testing::AssertionFailure() << differing << " pixels differ from " << reference;
    return testing::AssertionSuccess();
}

struct DeviceRun
{
    const char* name;
    std::vector<std::string> switches;
};
} // namespace

// A camera with a GUI layer draws a GUI texture over its scene, and a light's halo glows in the
// scene; both devices draw the same picture.
TEST(PlayerRendering, GUITexturesAndHalosMatchTheirReferences)
{
    Json scene = ProbeScene();
    Json camera = CameraObject("mainCam", 0, {{"m_ClearFlags", 2},
                                              {"m_BackGroundColor", {{"r", 0.0}, {"g", 0.0}, {"b", 0.0}, {"a", 1.0}}}});
    camera[0]["fields"]["m_Component"].push_back({{"first", 92}, {"second", {{"id", "mainCamLayer"}}}});
    camera.push_back({{"class", "GUILayer"}, {"id", "mainCamLayer"},
                      {"fields", {{"m_GameObject", {{"id", "mainCam"}}}, {"m_Enabled", 1}}}});
    for (const Json& object : camera)
        scene.push_back(object);
    scene.push_back(HalfRedHalfBlueTexture("halfTexture"));
    const Json guiTexture = {{"m_Texture", {{"id", "halfTexture"}}},
                             {"m_PixelInset", {{"x", -32.0}, {"y", -16.0}, {"width", 64.0}, {"height", 32.0}}}};
    Json element = ObjectWith("panel", {{"x", 0.5}, {"y", 0.75}, {"z", 0.0}}, "GUITexture", 131, guiTexture);
    element[1]["fields"]["m_LocalScale"] = {{"x", 0.0}, {"y", 0.0}, {"z", 1.0}};
    for (const Json& object : element)
        scene.push_back(object);
    const Json light = {{"m_Type", 2}, {"m_DrawHalo", true}, {"m_Range", 4.0}, {"m_Intensity", 1.0},
                        {"m_Color", {{"r", 1.0}, {"g", 0.75}, {"b", 0.25}, {"a", 1.0}}}};
    for (const Json& object : ObjectWith("lamp", {{"x", 0.0}, {"y", -2.0}, {"z", 10.0}}, "Light", 108, light))
        scene.push_back(object);

    const std::string scratch = Scratch("render-extras");
    const std::string data = MakeBundle(scratch + "/bundle", scene);
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    for (const DeviceRun& device : {DeviceRun{"ES20", {}}, DeviceRun{"ES11", {"--gles1"}}})
    {
        std::filesystem::remove_all(scratch + "/data");
        std::vector<std::string> args = device.switches;
        for (const std::string& arg : {std::string("--data"), data, std::string("--replay"), scratch + "/replay.txt"})
            args.push_back(arg);
        const PlayerRun run = RunPlayer(scratch, args, nullptr, {{"QUARN_E2E_ACTION", "screenshot"}});
        ASSERT_EQ(run.status, 0) << device.name << run.out << run.err;
        const std::string png = FindFile(scratch + "/data", "shot.png");
        ASSERT_FALSE(png.empty()) << device.name << run.out << run.err;
        Picture picture;
        ASSERT_TRUE(ReadPNG(png, picture));
        const int w = picture.width, h = picture.height;
        // The GUI texture: 64 x 32 pixels centred at (w / 2, h / 4 from the top), red then blue.
        EXPECT_TRUE(Near(picture.At(w / 2 - 20, h / 4), 255, 0, 0)) << device.name;
        EXPECT_TRUE(Near(picture.At(w / 2 + 20, h / 4), 0, 0, 255)) << device.name;
        EXPECT_TRUE(Near(picture.At(w / 2 - 40, h / 4), 0, 0, 0)) << device.name;
        // The halo glows below the centre in the light's warm colour; the corners stay black.
        const uint8_t* glow = picture.At(w / 2, h / 2 + h / 10);
        EXPECT_GT(glow[0], 40) << device.name;
        EXPECT_GT(glow[0], glow[2]) << device.name;
        EXPECT_TRUE(Near(picture.At(2, 2), 0, 0, 0)) << device.name;
        EXPECT_TRUE(MatchesReference(png, std::string("RenderExtras-") + device.name + ".png", 6, 0.005)) << device.name;
    }
}
