// The game's mirror drawn by the real player: a red cube stands over a mirror floor with the
// shipped mirror shader and the game's reflection camera, and the floor shows the cube mirrored
// below it, on both devices.

#include <cmath>

#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ScreenshotReading.h"

using namespace E2E;

namespace
{
// The viewing camera: at (0, 3, -6), pitched down by 20 degrees, 60 degrees of vertical view.
const float kEyeY = 3.0f, kEyeZ = -6.0f, kPitch = 20.0f * 3.14159265f / 180.0f, kTanHalfView = 0.57735f;
const int kBackground[3] = {26, 51, 128};

// The scene in the content builder's scene form: camera, an unlit red cube (1 unit, centred 1 above
// the floor) with a green half-size cube on it, an 8 x 8 mirror floor at y = 0 tinted to three
// quarters, on the layer mirrored views leave out, and the probe that asks for the screenshot.
Json MirrorScene()
{
    return Json::parse(R"({"file": "mainData", "scene": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -6], "rotation": {"euler": [20, 0, 0]},
       "components": [{"class": "Camera", "fields": {"m_ClearFlags": 2,
                        "m_BackGroundColor": {"r": 0.1, "g": 0.2, "b": 0.5, "a": 1}}}]},
      {"name": "Cube", "position": [0, 1, 1],
       "components": [{"class": "MeshFilter", "fields": {"m_Mesh": {"id": "mirrorTestCube"}}},
                      {"class": "MeshRenderer", "fields": {"m_Materials": [{"id": "mirrorTestRed"}]}}]},
      {"name": "Lid", "position": [0, 1.75, 1], "scale": [0.5, 0.5, 0.5],
       "components": [{"class": "MeshFilter", "fields": {"m_Mesh": {"id": "mirrorTestCube"}}},
                      {"class": "MeshRenderer", "fields": {"m_Materials": [{"id": "mirrorTestGreen"}]}}]},
      {"name": "Mirror", "layer": 4,
       "components": [{"class": "MeshFilter", "fields": {"m_Mesh": {"id": "mirrorTestFloor"}}},
                      {"class": "MeshRenderer", "fields": {"m_Materials": [{"id": "mirrorTestMaterial"}]}},
                      {"script": "ReflectionCamera", "assembly": "Assembly-CSharp-firstpass.dll"}]},
      {"name": "Probe", "components": [{"script": "ScreenshotProbe", "assembly": "Assembly-GameProbes.dll"}]}
    ]})");
}

Json MirrorAssets()
{
    return Json::parse(R"({"file": "mainData", "objects": [
      {"class": "Mesh", "id": "mirrorTestCube", "generator": "cube", "params": {"size": 1}},
      {"class": "Mesh", "id": "mirrorTestFloor", "generator": "tile", "params": {"size": 8}},
      {"class": "Material", "id": "mirrorTestRed", "generator": "material",
       "params": {"shader": {"id": "shaderVertexLit"}, "shaderFile": "Shaders/Normal-VertexLit.shader",
                  "colors": {"_Color": [0, 0, 0, 1], "_SpecColor": [0, 0, 0, 1], "_Emission": [1, 0, 0, 1]}}},
      {"class": "Material", "id": "mirrorTestGreen", "generator": "material",
       "params": {"shader": {"id": "shaderVertexLit"}, "shaderFile": "Shaders/Normal-VertexLit.shader",
                  "colors": {"_Color": [0, 0, 0, 1], "_SpecColor": [0, 0, 0, 1], "_Emission": [0, 1, 0, 1]}}},
      {"class": "Shader", "id": "mirrorTestShader", "generator": "shader-text", "params": {"file": "Shaders/Mirror.shader"}},
      {"class": "Material", "id": "mirrorTestMaterial", "generator": "material",
       "params": {"shader": {"id": "mirrorTestShader"}, "shaderFile": "Shaders/Mirror.shader",
                  "colors": {"_Color": [0.75, 0.75, 0.75, 1]}}}
    ]})");
}

// The bundle: the tree's project settings with the game-probe assembly loaded after the game's, the
// scene above, and the player's own game assemblies.
std::string MirrorBundle(const std::string& root)
{
    return MakePatchedBundle(
        root, Json::array(),
        [](Json& object) {
            if (object.value("class", "") == "MonoManager")
                object["fields"]["m_AssemblyNames"].push_back(kGameProbeAssembly);
        },
        nullptr, {{"(mirror scene)", MirrorScene()}, {"(mirror assets)", MirrorAssets()}},
        [](const std::string& data) { CopyGameAssemblies(data, true); });
}

// Where a world point lands in a w x h screenshot (top row 0) of the viewing camera.
void ToPixel(float x, float y, float z, int w, int h, int& px, int& py)
{
    const float dy = y - kEyeY, dz = z - kEyeZ;
    const float depth = -dy * std::sin(kPitch) + dz * std::cos(kPitch);
    const float up = dy * std::cos(kPitch) + dz * std::sin(kPitch);
    const float aspect = float(w) / float(h);
    px = int((x / (depth * kTanHalfView * aspect) + 1.0f) * 0.5f * float(w));
    py = int((1.0f - up / (depth * kTanHalfView)) * 0.5f * float(h));
}
} // namespace

TEST(ReflectionGL, ACubeOverTheMirrorShowsMirroredInItOnBothDevices)
{
    const std::string scratch = Scratch("reflection-gl");
    const std::string data = MirrorBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    for (const bool gles1 : {false, true})
    {
        const std::string device = gles1 ? "gles1" : "gles2";
        SCOPED_TRACE(device);
        std::filesystem::remove_all(scratch + "/data");
        std::vector<std::string> args = {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"};
        if (gles1)
            args.push_back("--gles1");
        const PlayerRun run = RunPlayer(scratch, args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("Exception"), std::string::npos) << run.out;
        const std::string png = FindFile(scratch + "/data", "shot.png");
        ASSERT_FALSE(png.empty()) << run.out << run.err;
        Picture shot;
        ASSERT_TRUE(ReadPNG(png, shot));
        const int w = shot.width, h = shot.height;
        const auto pixelAt = [&](float px, float py, float pz) {
            int x, y;
            ToPixel(px, py, pz, w, h, x, y);
            return shot.At(x, y);
        };
        const auto text = [](const uint8_t* p) {
            return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
        };
        // The cubes themselves, green on red.
        EXPECT_TRUE(Near(pixelAt(0, 1, 0.5f), 255, 0, 0, 12)) << text(pixelAt(0, 1, 0.5f));
        EXPECT_TRUE(Near(pixelAt(0, 1.75f, 0.75f), 0, 255, 0, 12)) << text(pixelAt(0, 1.75f, 0.75f));
        // Their mirror images, seen through the floor: a centre at height c mirrored in the plane
        // 0.07 above the floor lies at 0.14 - c, so the green one now hangs below the red one. The
        // floor's tint darkens both to three quarters.
        const uint8_t* red = pixelAt(0, 0.14f - 1.0f, 0.5f);
        EXPECT_TRUE(Near(red, 191, 0, 0, 16)) << text(red);
        const uint8_t* green = pixelAt(0, 0.14f - 1.75f, 0.75f);
        EXPECT_TRUE(Near(green, 0, 191, 0, 16)) << text(green);
        // Floor far from the cubes mirrors the camera's background, not the shader's white default.
        const uint8_t* floor = pixelAt(2.5f, 0, -2.5f);
        EXPECT_TRUE(Near(floor, kBackground[0] * 3 / 4, kBackground[1] * 3 / 4, kBackground[2] * 3 / 4, 8)) << text(floor);
        EXPECT_TRUE(MatchesReference(png, "mirror-" + device + ".png", 8, 0.005));
    }
}
