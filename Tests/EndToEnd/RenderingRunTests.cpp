// The real player drawing built scenes through its camera pipeline, checked on the screenshot a
// script asks for. Every run is under the fixed clock, where replay time follows frames: a slow
// (sanitized, busy) player still draws the frames a screenshot or a probe's line is asked for before
// the quit.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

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
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"}, nullptr,
                                    {{"QUARN_E2E_ACTION", "screenshot"}});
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
        for (const std::string& arg :
             {std::string("--data"), data, std::string("--replay"), scratch + "/replay.txt", std::string("--fixed-clock")})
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

namespace
{
// A cylinder two units tall skinned to two bones, "Lower" at its foot and "Upper" at its top, drawn
// red by a skinned mesh renderer in front of the camera. Its animation slides "Upper" 1.5 units to
// the right over one second and keeps it there, bending the top of the cylinder after it.
Json SkinnedScene()
{
    Json scene = ProbeScene("SkinnedProbe");
    for (const Json& object : CameraObject("mainCam", 0, Json::object()))
        scene.push_back(object);
    for (Json& object : scene)
        if (object["id"] == "mainCamTransform")
            object["fields"]["m_LocalPosition"] = {{"x", 0}, {"y", 0}, {"z", -6}};
    scene[1]["fields"]["m_Component"].push_back(Json{{"first", 137}, {"second", {{"id", "skin"}}}});
    scene[1]["fields"]["m_Component"].push_back(Json{{"first", 111}, {"second", {{"id", "bend"}}}});
    scene[2]["fields"]["m_Children"] = Json::array({{{"id", "lowerTransform"}}, {{"id", "upperTransform"}}});
    for (const Json& object : Json::parse(R"([
      {"class": "GameObject", "id": "lower",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "lowerTransform"}}], "m_Name": "Lower", "m_IsActive": 1}},
      {"class": "Transform", "id": "lowerTransform",
       "fields": {"m_GameObject": {"id": "lower"}, "m_LocalPosition": {"x": 0, "y": -1, "z": 0}, "m_Father": {"id": "probeTransform"}}},
      {"class": "GameObject", "id": "upper",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "upperTransform"}}], "m_Name": "Upper", "m_IsActive": 1}},
      {"class": "Transform", "id": "upperTransform",
       "fields": {"m_GameObject": {"id": "upper"}, "m_LocalPosition": {"x": 0, "y": 1, "z": 0}, "m_Father": {"id": "probeTransform"}}},
      {"class": "Mesh", "id": "bendMesh", "generator": "cylinder",
       "params": {"radius": 0.5, "height": 2, "segments": 16, "bones": [-1, 1], "name": "Bendy"}},
      {"class": "Material", "id": "red", "generator": "material",
       "params": {"shader": {"id": "shaderVertexLit"}, "shaderFile": "Shaders/Normal-VertexLit.shader",
                  "colors": {"_Color": [0, 0, 0, 1], "_SpecColor": [0, 0, 0, 1], "_Emission": [1, 0, 0, 1]}}},
      {"class": "SkinnedMeshRenderer", "id": "skin",
       "fields": {"m_GameObject": {"id": "probe"}, "m_Enabled": true, "m_Materials": [{"id": "red"}], "m_Quality": 2,
                  "m_UpdateWhenOffscreen": true, "m_Mesh": {"id": "bendMesh"},
                  "m_Bones": [{"id": "lowerTransform"}, {"id": "upperTransform"}]}},
      {"class": "Animation", "id": "bend",
       "fields": {"m_GameObject": {"id": "probe"}, "m_Enabled": 1, "m_Animation": {"id": "bendClip"},
                  "m_Animations": [{"id": "bendClip"}], "m_PlayAutomatically": true}},
      {"class": "AnimationClip", "id": "bendClip", "generator": "animation-clip",
       "params": {"wrapMode": 1, "positions": [{"path": "Upper", "keys": [[0, 0, 1, 0], [1, 1.5, 1, 0]]}]},
       "fields": {"m_Name": "Bend"}}
    ])"))
        scene.push_back(object);
    return scene;
}

// Where a point of the plane z = 0 lands on a 320 x 480 screenshot (rows top down) from the
// default camera six units back: 60 degrees vertical field of view.
std::pair<int, int> ScreenOf(const Picture& picture, float x, float y)
{
    const float halfHeight = 6.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    const float halfWidth = halfHeight * float(picture.width) / float(picture.height);
    const int column = int((x / halfWidth * 0.5f + 0.5f) * float(picture.width));
    const int row = int((0.5f - y / halfHeight * 0.5f) * float(picture.height));
    return {column, row};
}
} // namespace

// The real player skins the mesh every frame after its animation moved a bone: the screenshot
// shows the cylinder's top following "Upper" to the right while its foot stays in place, and the
// script side reads the renderer's bones, mesh and deformed bounds.
TEST(PlayerRendering, AnAnimatedBoneBendsASkinnedMesh)
{
    const RealDrawing drawing;  // the probe's screenshot is read
    const std::string scratch = Scratch("render-skinned");
    const std::string data = MakeBundle(scratch + "/bundle", SkinnedScene());
    WriteFile(scratch + "/replay.txt", "2.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string all = run.out + run.err;
    EXPECT_EQ(Count(all, "SkinnedProbe bones 2 first Lower mesh Bendy quality 2"), 1u) << all;
    // Deformed: the box reaches from the foot's left side (-0.5) to the top's right side (2.0).
    EXPECT_EQ(Count(all, "SkinnedProbe bounds centre x 0.75 extent x 1.25"), 1u) << all;
    EXPECT_EQ(Count(all, "Number of bind poses"), 0u) << all;

    const std::string png = FindFile(scratch + "/data", "shot.png");
    ASSERT_FALSE(png.empty()) << all;
    Picture picture;
    ASSERT_TRUE(ReadPNG(png, picture));
    auto isMesh = [&](float x, float y) {
        const auto [column, row] = ScreenOf(picture, x, y);
        return !Near(picture.At(column, row), 49, 77, 121, 8);
    };
    EXPECT_TRUE(isMesh(0, -0.9f)) << "the foot stays on its bone";
    EXPECT_TRUE(isMesh(1.5f, 0.9f)) << "the top followed the moved bone";
    EXPECT_FALSE(isMesh(0, 0.9f)) << "nothing is left where the top was";
    EXPECT_FALSE(isMesh(-0.9f, -0.9f)) << "outside the foot";
}

namespace
{
// Runs the player on a scene of the probe script alone and expects each line once in its output.
void ExpectProbeLines(const std::string& probe, const std::vector<std::string>& lines)
{
    const std::string scratch = Scratch("render-" + probe);
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene(probe));
    WriteFile(scratch + "/replay.txt", "1 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string all = run.out + run.err;
    for (const std::string& line : lines)
        EXPECT_EQ(Count(all, line), 1u) << line << "\n" << all;
}
} // namespace

// Scripts make primitives in the real player: each comes with its built-in mesh, a collider fitted
// to that mesh and the default material; types outside the five give null.
TEST(PlayerRendering, ScriptsCreatePrimitivesWithMeshColliderAndMaterial)
{
    ExpectProbeLines("PrimitiveProbe", {"PrimitiveProbe Cylinder capsule True mesh Cylinder vertices ", "material Default-Diffuse",
                                        "PrimitiveProbe Cube box size 1.00 1.00 1.00", "PrimitiveProbe out of range True True"});
}

namespace
{
// A checker-textured sphere lit by a directional light from the upper left, in front of the default
// camera. Its shader has a forward subshader and a vertex-lit one; the ES 1.1 device always draws
// through the second.
Json LitMeshScene()
{
    Json scene = ProbeScene();
    for (const Json& object : CameraObject("mainCam", 0, Json::object()))
        scene.push_back(object);
    for (Json& object : scene)
        if (object["id"] == "mainCamTransform")
            object["fields"]["m_LocalPosition"] = {{"x", 0}, {"y", 0}, {"z", -4}};
    for (const Json& object : Json::parse(R"([
      {"class": "GameObject", "id": "ball",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "ballTransform"}}, {"first": 33, "second": {"id": "ballFilter"}},
                                  {"first": 23, "second": {"id": "ballRenderer"}}],
                  "m_Name": "Ball", "m_IsActive": 1}},
      {"class": "Transform", "id": "ballTransform", "fields": {"m_GameObject": {"id": "ball"}}},
      {"class": "MeshFilter", "id": "ballFilter", "fields": {"m_GameObject": {"id": "ball"}, "m_Mesh": {"id": "ballMesh"}}},
      {"class": "MeshRenderer", "id": "ballRenderer",
       "fields": {"m_GameObject": {"id": "ball"}, "m_Enabled": true, "m_Materials": [{"id": "checkerMaterial"}]}},
      {"class": "Mesh", "id": "ballMesh", "generator": "sphere", "params": {"radius": 1, "segments": 24, "rings": 16}},
      {"class": "Texture2D", "id": "checker", "generator": "texture2d", "params": {"image": "Textures/Checker.png"}},
      {"class": "Shader", "id": "litShader", "generator": "shader-text", "params": {"file": "Shaders/Lit-Textured.shader"}},
      {"class": "Material", "id": "checkerMaterial", "generator": "material",
       "params": {"shader": {"id": "litShader"}, "shaderFile": "Shaders/Lit-Textured.shader",
                  "textures": {"_MainTex": {"texture": {"id": "checker"}, "scale": [2, 2]}},
                  "colors": {"_Color": [0.8, 0.8, 0.8, 1]}}},
      {"class": "GameObject", "id": "sun",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "sunTransform"}}, {"first": 108, "second": {"id": "sunLight"}}],
                  "m_Name": "Sun", "m_IsActive": 1}},
      {"class": "Transform", "id": "sunTransform",
       "fields": {"m_GameObject": {"id": "sun"}, "m_LocalRotation": {"x": 0.3535534, "y": 0.3535534, "z": -0.1464466, "w": 0.8535534}}},
      {"class": "Light", "id": "sunLight",
       "fields": {"m_GameObject": {"id": "sun"}, "m_Enabled": 1, "m_Type": 1, "m_Intensity": 0.6,
                  "m_Color": {"r": 1, "g": 1, "b": 1, "a": 1}}}
    ])"))
        scene.push_back(object);
    return scene;
}

bool IsBackground(const uint8_t* pixel)
{
    return Near(pixel, 49, 77, 121, 8);
}

} // namespace

// The real player draws the lit, textured sphere on each device; each screenshot matches its stored
// reference (every channel within 8 on all but 0.5% of the pixels) and both devices cover the same
// pixels with the mesh.
TEST(PlayerRendering, ALitTexturedMeshMatchesItsReferenceOnBothDevices)
{
    std::vector<Picture> shots;
    for (const bool gles1 : {false, true})
    {
        const std::string device = gles1 ? "gles1" : "gles2";
        SCOPED_TRACE(device);
        const std::string scratch = Scratch("render-lit-" + device);
        const std::string data = MakeBundle(scratch + "/bundle", LitMeshScene());
        WriteFile(scratch + "/replay.txt", "1.5 quit\n");
        std::vector<std::string> args = {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"};
        if (gles1)
            args.push_back("--gles1");
        const PlayerRun run = RunPlayer(scratch, args, nullptr, {{"QUARN_E2E_ACTION", "screenshot"}});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string png = FindFile(scratch + "/data", "shot.png");
        ASSERT_FALSE(png.empty()) << run.out << run.err;
        EXPECT_TRUE(MatchesReference(png, "lit-textured-sphere-" + device + ".png", 8, 0.005));
        Picture shot;
        ASSERT_TRUE(ReadPNG(png, shot));
        size_t meshPixels = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                meshPixels += IsBackground(shot.At(x, y)) ? 0 : 1;
        const size_t pixels = size_t(shot.width) * size_t(shot.height);
        EXPECT_GT(meshPixels * 20, pixels) << "the sphere covers at least 5% of the screen";
        shots.push_back(std::move(shot));
    }
    ASSERT_EQ(shots.size(), 2u);
    size_t coverageDiffers = 0;
    for (int y = 0; y < shots[0].height; ++y)
        for (int x = 0; x < shots[0].width; ++x)
            coverageDiffers += IsBackground(shots[0].At(x, y)) != IsBackground(shots[1].At(x, y)) ? 1 : 0;
    EXPECT_LE(coverageDiffers * 200, size_t(shots[0].width) * size_t(shots[0].height))
        << coverageDiffers << " pixels are covered by the mesh on one device only";
}

// Scripts create, fill and read textures and render textures in the real player; pixels of an
// unreadable texture and impossible sizes are refused.
TEST(PlayerRendering, ScriptsCreateAndReadTextures)
{
    ExpectProbeLines("TextureProbe",
                     {"TextureProbe size 4x64 level 3 8", "TextureProbe pixel 0.50 empty 0 overflow True",
                      "TextureProbe unreadable: Texture '' is not readable, the texture memory can not be accessed from "
                      "scripts. You can make the texture readable in the Texture Import Settings.",
                      "TextureProbe bad format: Failed to create texture because of invalid parameters.",
                      "TextureProbe width is fixed", "TextureProbe render texture 128x32"});
}

namespace
{
// Adds a box mesh renderer (mesh "boxMesh", which the scene must hold) at the given place.
void AddBox(Json& scene, const std::string& id, float x, float y, float z, const std::array<float, 3>& scale,
            const std::string& material)
{
    Json box = ObjectWith(id, {{"x", x}, {"y", y}, {"z", z}}, "MeshRenderer", 23,
                          {{"m_Materials", Json::array({{{"id", material}}})}});
    box[0]["fields"]["m_Component"].push_back({{"first", 33}, {"second", {{"id", id + "Filter"}}}});
    box[2]["fields"]["m_Enabled"] = true;  // a renderer's switch is a bool
    box.push_back({{"class", "MeshFilter"}, {"id", id + "Filter"},
                   {"fields", {{"m_GameObject", {{"id", id}}}, {"m_Mesh", {{"id", "boxMesh"}}}}}});
    box[1]["fields"]["m_LocalScale"] = {{"x", scale[0]}, {"y", scale[1]}, {"z", scale[2]}};
    for (const Json& object : box)
        scene.push_back(object);
}

// A red box on the left half behind a quad whose shader grabs the screen and draws it inverted.
Json GrabScene()
{
    Json scene = ProbeScene();
    for (const Json& object : CameraObject("mainCam", 0, Json::object()))
        scene.push_back(object);
    for (Json& object : scene)
        if (object["id"] == "mainCamTransform")
            object["fields"]["m_LocalPosition"] = {{"x", 0}, {"y", 0}, {"z", -5}};
    const char* shader = R"(Shader "Test/GrabInverted" {
SubShader {
    Tags { "Queue" = "Transparent" }
    GrabPass { }
    Pass {
        Lighting Off
        ZWrite Off
        Fog { Mode Off }
        SetTexture [_GrabTexture] { combine one - texture }
    }
}
})";
    scene.push_back({{"class", "Shader"}, {"id", "grabShader"}, {"fields", {{"m_Script", shader}, {"m_PathName", "GrabInverted.shader"}}}});
    scene.push_back({{"class", "Material"}, {"id", "grabMaterial"}, {"fields", {{"m_Name", "Grab"}, {"m_Shader", {{"id", "grabShader"}}}}}});
    for (const Json& object : Json::parse(R"([
      {"class": "Mesh", "id": "boxMesh", "generator": "cube", "params": {"size": 1}},
      {"class": "Material", "id": "red", "generator": "material",
       "params": {"shader": {"id": "shaderVertexLit"}, "shaderFile": "Shaders/Normal-VertexLit.shader",
                  "colors": {"_Color": [0, 0, 0, 1], "_SpecColor": [0, 0, 0, 1], "_Emission": [1, 0, 0, 1]}}}
    ])"))
        scene.push_back(object);
    const struct
    {
        const char* id;
        float x, z, scale;
        const char* material;
    } boxes[] = {{"redBox", -1.0f, 2.0f, 2.0f, "red"}, {"glass", 0.0f, 0.0f, 1.5f, "grabMaterial"}};
    for (const auto& b : boxes)
        // The red box is flattened in depth: a non-uniformly scaled renderer takes the device's
        // full normalisation path (whose mode must be a valid one).
        AddBox(scene, b.id, b.x, 0.0f, b.z, {b.scale, b.scale, std::string(b.id) == "redBox" ? b.scale / 2 : b.scale},
               b.material);
    return scene;
}

// Grey vertex-lit spheres with a specular highlight under a directional light: unscaled, uniformly
// scaled, flattened (non-uniform) and flattened and mirrored, each turned the same way.
Json LitSpheresScene()
{
    Json scene = ProbeScene();
    for (const Json& object : CameraObject("mainCam", 0, {{"m_ClearFlags", 2},
                                                          {"m_BackGroundColor", {{"r", 0.0}, {"g", 0.0}, {"b", 0.0}, {"a", 1.0}}}}))
        scene.push_back(object);
    for (Json& object : scene)
        if (object["id"] == "mainCamTransform")
            object["fields"]["m_LocalPosition"] = {{"x", 0}, {"y", 0}, {"z", -5}};
    for (const Json& object : Json::parse(R"([
      {"class": "Mesh", "id": "boxMesh", "generator": "sphere", "params": {"radius": 0.6, "segments": 24, "rings": 16}},
      {"class": "Material", "id": "grey", "generator": "material",
       "params": {"shader": {"id": "shaderVertexLit"}, "shaderFile": "Shaders/Normal-VertexLit.shader",
                  "colors": {"_Color": [0.5, 0.5, 0.5, 1], "_SpecColor": [1, 1, 1, 1], "_Emission": [0, 0, 0, 1]},
                  "floats": {"_Shininess": 0.2}}},
      {"class": "GameObject", "id": "sun",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "sunTransform"}}, {"first": 108, "second": {"id": "sunLight"}}],
                  "m_Name": "Sun", "m_IsActive": 1}},
      {"class": "Transform", "id": "sunTransform",
       "fields": {"m_GameObject": {"id": "sun"}, "m_LocalRotation": {"x": 0.3535534, "y": 0.3535534, "z": -0.1464466, "w": 0.8535534}}},
      {"class": "Light", "id": "sunLight",
       "fields": {"m_GameObject": {"id": "sun"}, "m_Enabled": 1, "m_Type": 1, "m_Intensity": 0.4,
                  "m_Color": {"r": 1, "g": 1, "b": 1, "a": 1}}}
    ])"))
        scene.push_back(object);
    const struct
    {
        const char* id;
        float x, y;
        std::array<float, 3> scale;
    } spheres[] = {{"plain", -1.2f, 1.4f, {1, 1, 1}},
                   {"uniform", 1.2f, 1.4f, {1.5f, 1.5f, 1.5f}},
                   {"flattened", 0.0f, 0.0f, {2.5f, 0.8f, 1.5f}},
                   {"mirrored", 0.0f, -1.6f, {-2.0f, 0.6f, 1.0f}}};
    for (const auto& sphere : spheres)
    {
        AddBox(scene, sphere.id, sphere.x, sphere.y, 0.0f, sphere.scale, "grey");
        for (Json& object : scene)
            if (object["id"] == std::string(sphere.id) + "Transform")
                object["fields"]["m_LocalRotation"] = {{"x", 0.2468401}, {"y", 0.2904595}, {"z", -0.0778284}, {"w", 0.9212198}};
    }
    return scene;
}

// Runs the scene on one device and returns its screenshot (empty on failure, with the reason
// reported).
std::string ShotOf(const std::string& name, const Json& scene, bool gles1)
{
    const std::string scratch = Scratch(name + (gles1 ? "-gles1" : "-gles2"));
    const std::string data = MakeBundle(scratch + "/bundle", scene);
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    std::vector<std::string> args = {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"};
    if (gles1)
        args.push_back("--gles1");
    const PlayerRun run = RunPlayer(scratch, args, nullptr, {{"QUARN_E2E_ACTION", "screenshot"}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string png = FindFile(scratch + "/data", "shot.png");
    EXPECT_FALSE(png.empty()) << run.out << run.err;
    return png;
}
} // namespace

// A grab pass copies what the camera drew so far and the next pass draws it inverted: over the
// red box the quad shows cyan, over the background its complement; both devices match their
// reviewed pictures.
TEST(PlayerRendering, AGrabPassDrawsTheScreenBehindItOnBothDevices)
{
    for (const bool gles1 : {false, true})
    {
        const std::string device = gles1 ? "gles1" : "gles2";
        SCOPED_TRACE(device);
        const std::string png = ShotOf("render-grab", GrabScene(), gles1);
        ASSERT_FALSE(png.empty());
        Picture shot;
        ASSERT_TRUE(ReadPNG(png, shot));
        const int cx = shot.width / 2, cy = shot.height / 2;
        // Left of the centre the quad covers the red box, right of it the background.
        EXPECT_TRUE(Near(shot.At(cx - shot.width / 20, cy), 0, 255, 255, 12)) << device;
        EXPECT_TRUE(Near(shot.At(cx + shot.width / 8, cy), 255 - 49, 255 - 77, 255 - 121, 12)) << device;
        EXPECT_TRUE(MatchesReference(png, "grab-pass-" + device + ".png", 8, 0.005));
    }
}

// A GUI text without a font of its own draws the built-in font's letters on both devices: within
// the bright pixels' bounding box a good share stays dark (solid boxes would fill it).
TEST(PlayerRendering, AGUITextWithoutAFontDrawsLettersOnBothDevices)
{
    Json scene = ProbeScene();
    Json camera = CameraObject("mainCam", 0, {{"m_ClearFlags", 2},
                                              {"m_BackGroundColor", {{"r", 0.0}, {"g", 0.0}, {"b", 0.0}, {"a", 1.0}}}});
    camera[0]["fields"]["m_Component"].push_back({{"first", 92}, {"second", {{"id", "mainCamLayer"}}}});
    camera.push_back({{"class", "GUILayer"}, {"id", "mainCamLayer"},
                      {"fields", {{"m_GameObject", {{"id", "mainCam"}}}, {"m_Enabled", 1}}}});
    for (const Json& object : camera)
        scene.push_back(object);
    for (const Json& object :
         ObjectWith("label", {{"x", 0.5}, {"y", 0.5}, {"z", 0.0}}, "GUIText", 132, {{"m_Text", "HAH HAH"}, {"m_Anchor", 4}}))
        scene.push_back(object);
    for (const bool gles1 : {false, true})
    {
        const std::string device = gles1 ? "gles1" : "gles2";
        SCOPED_TRACE(device);
        const std::string png = ShotOf("render-guitext", scene, gles1);
        ASSERT_FALSE(png.empty());
        Picture shot;
        ASSERT_TRUE(ReadPNG(png, shot));
        int left = shot.width, right = -1, top = shot.height, bottom = -1;
        size_t bright = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (shot.At(x, y)[0] > 128)
                {
                    ++bright;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GT(bright, 20u) << "no text drawn";
        const size_t box = size_t(right - left + 1) * size_t(bottom - top + 1);
        EXPECT_LT(bright * 10, box * 6) << bright << " of " << box << " pixels lit: boxes, not letters";
    }
}

namespace
{
// Four red boxes facing the camera (which looks along +z from z = -5 over a black background),
// 5, 10, 15 and 20 units from it, from the bottom of the screen up; each is scaled with its
// distance so all look the same size. The level's render settings fog them blue.
const float kFogBoxDistances[] = {5, 10, 15, 20};
const float kFogBoxRows[] = {-0.6f, -0.2f, 0.2f, 0.6f};  // their centres' heights on screen, -1 to 1
const float kTanHalfFieldOfView = 0.57735f;               // the camera's default 60 degrees

Json FogScene(int mode, float density, float start, float end)
{
    Json scene = ProbeScene();
    for (const Json& object : CameraObject("mainCam", 0, {{"m_ClearFlags", 2},
                                                          {"m_BackGroundColor", {{"r", 0.0}, {"g", 0.0}, {"b", 0.0}, {"a", 1.0}}}}))
        scene.push_back(object);
    for (Json& object : scene)
        if (object["id"] == "mainCamTransform")
            object["fields"]["m_LocalPosition"] = {{"x", 0}, {"y", 0}, {"z", -5}};
    for (const Json& object : Json::parse(R"([
      {"class": "Mesh", "id": "boxMesh", "generator": "cube", "params": {"size": 1}},
      {"class": "Material", "id": "red", "generator": "material",
       "params": {"shader": {"id": "shaderVertexLit"}, "shaderFile": "Shaders/Normal-VertexLit.shader",
                  "colors": {"_Color": [0, 0, 0, 1], "_SpecColor": [0, 0, 0, 1], "_Emission": [0.5, 0, 0, 1]}}}
    ])"))
        scene.push_back(object);
    for (int i = 0; i < 4; ++i)
    {
        const float d = kFogBoxDistances[i];
        AddBox(scene, "box" + std::to_string(i), 0.0f, d * kTanHalfFieldOfView * kFogBoxRows[i], d - 5.0f,
               {0.16f * d, 0.16f * d, 0.16f * d}, "red");
    }
    // The render settings follow the level's objects: the loader takes a level's managers from
    // anywhere in its file, not only from its head.
    scene.push_back(Json{{"class", "RenderSettings"}, {"id", "renderSettings"},
                         {"fields", {{"m_Fog", true}, {"m_FogMode", mode}, {"m_FogDensity", density},
                                     {"m_LinearFogStart", start}, {"m_LinearFogEnd", end},
                                     {"m_FogColor", {{"r", 0.0}, {"g", 0.0}, {"b", 1.0}, {"a", 1.0}}}}}});
    return scene;
}
} // namespace

// The level's fog (linear, exponential, squared exponential) reaches shaders that leave the fog
// to the render settings, on both devices: the boxes turn from red to the fog's blue with their
// distance, at the rate of the mode, and the pictures match their reviewed references. Density
// 0.1 over depths 5 to 20 keeps exp(-x) and exp(-x^2) well apart.
TEST(PlayerRendering, SceneFogTintsDistantObjectsInEachModeOnBothDevices)
{
    const struct
    {
        const char* name;
        int mode;
        float density, start, end;
    } cases[] = {{"linear", 1, 0.1f, 4.0f, 22.0f}, {"exp", 2, 0.1f, 0, 0}, {"exp2", 3, 0.1f, 0, 0}};
    for (const auto& c : cases)
        for (const bool gles1 : {false, true})
        {
            const std::string device = gles1 ? "gles1" : "gles2";
            SCOPED_TRACE(std::string(c.name) + " " + device);
            const std::string png = ShotOf(std::string("render-fog-") + c.name, FogScene(c.mode, c.density, c.start, c.end), gles1);
            ASSERT_FALSE(png.empty());
            Picture shot;
            ASSERT_TRUE(ReadPNG(png, shot));
            for (int i = 0; i < 4; ++i)
            {
                const uint8_t* pixel = shot.At(shot.width / 2, int((1.0f - kFogBoxRows[i]) / 2 * shot.height));
                // The front face's depth, where the fog is taken.
                const float depth = 0.92f * kFogBoxDistances[i];
                const float x = c.density * depth;
                const float visible = c.mode == 1 ? std::clamp((c.end - depth) / (c.end - c.start), 0.0f, 1.0f)
                                      : c.mode == 2 ? std::exp(-x)
                                                    : std::exp(-x * x);
                // The boxes' lit colour is full red (half the emission, doubled by the texture stage).
                // The fixed-function device fogs by eye depth; the ES 2.0 device's generated fog
                // runs about 6% deeper, which the wider bound takes in.
                EXPECT_TRUE(Near(pixel, int(255 * visible), 0, int(255 * (1 - visible)), gles1 ? 6 : 20))
                    << "box " << i << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]) << ", "
                    << int(255 * visible) << " red expected";
            }
            EXPECT_TRUE(MatchesReference(png, std::string("fog-") + c.name + "-" + device + ".png", 8, 0.005));
        }
}

// Spheres under a directional light with a specular highlight, one unscaled, one uniformly scaled,
// one flattened (a non-uniform scale: the scaled-mesh path with full normalising) and one mirrored
// as well: both devices light them alike (pixel for pixel within 8) and match their references.
TEST(PlayerRendering, ScaledRenderersAreLitAlikeOnBothDevices)
{
    Json scene = LitSpheresScene();
    Picture shots[2];
    for (const bool gles1 : {false, true})
    {
        const std::string device = gles1 ? "gles1" : "gles2";
        SCOPED_TRACE(device);
        const std::string png = ShotOf("render-scaled-lit", scene, gles1);
        ASSERT_FALSE(png.empty());
        ASSERT_TRUE(ReadPNG(png, shots[gles1]));
        EXPECT_TRUE(MatchesReference(png, "scaled-lit-" + device + ".png", 8, 0.005));
    }
    ASSERT_EQ(shots[0].width, shots[1].width);
    ASSERT_EQ(shots[0].height, shots[1].height);
    size_t lit = 0, differing = 0;
    for (int y = 0; y < shots[0].height; ++y)
        for (int x = 0; x < shots[0].width; ++x)
        {
            const uint8_t* a = shots[0].At(x, y);
            const uint8_t* b = shots[1].At(x, y);
            lit += a[0] > 16;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > 8)
                {
                    ++differing;
                    break;
                }
        }
    EXPECT_GT(lit, size_t(shots[0].width) * size_t(shots[0].height) / 10) << "the spheres are missing";
    EXPECT_LE(differing, size_t(shots[0].width) * size_t(shots[0].height) / 200) << differing << " pixels differ between the devices";
}
