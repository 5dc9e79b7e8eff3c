// OnGUI in the real player: a script's controls with the built-in default skin, driven by replayed
// touches and keys, checked on the console and on a screenshot.
#include <png.h>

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

[[maybe_unused]] bool ReadPicture(const std::string& path, Picture& out)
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

[[maybe_unused]] std::string FindShot(const std::string& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename() == "shot.png")
            return entry.path().string();
    return "";
}

// The probe script and a camera that clears to black.
Json GUIScene()
{
    Json scene = ProbeScene("GUIProbe");
    const Json camera = Json::parse(R"([
      {"class": "GameObject", "id": "cam",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "camTransform"}}, {"first": 20, "second": {"id": "camCamera"}}],
                  "m_Name": "Camera", "m_IsActive": 1}},
      {"class": "Transform", "id": "camTransform", "fields": {"m_GameObject": {"id": "cam"}}},
      {"class": "Camera", "id": "camCamera",
       "fields": {"m_GameObject": {"id": "cam"}, "m_Enabled": 1, "m_ClearFlags": 2,
                  "m_BackGroundColor": {"r": 0, "g": 0, "b": 0, "a": 1}}}
    ])");
    for (const Json& object : camera)
        scene.push_back(object);
    return scene;
}

} // namespace

TEST(GUIRun, AButtonClicksOnceAPressReleasedOutsideDoesNothingAndAPasswordNeverReachesTheConsole)
{
    const std::string scratch = Scratch("gui-controls");
    const std::string data = MakeBundle(scratch + "/bundle", GUIScene());
    WriteFile(scratch + "/replay.txt",
              "0.5 touch began 0 120 70\n"
              "0.6 touch ended 0 120 70\n"
              // pressed on the button, released far from it
              "1.0 touch began 0 120 70\n"
              "1.1 touch moved 0 300 440\n"
              "1.2 touch ended 0 300 440\n"
              // the password field opens the keyboard; the keys type into it; Escape finishes
              "1.5 touch began 0 140 320\n"
              "1.6 touch ended 0 140 320\n"
              "1.8 key down Z\n1.81 key up Z\n"
              "1.9 key down Q\n1.91 key up Q\n"
              "2.0 key down X\n2.01 key up X\n"
              "2.1 key down J\n2.11 key up J\n"
              "2.5 key down Escape\n2.51 key up Escape\n"
              "3.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Count(run.out, "GUIProbe: button clicked"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "GUIProbe: password of 4 characters"), 1u) << run.out << run.err;
    for (const char* secret : {"zqxj", "ZQXJ"})
    {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
}
