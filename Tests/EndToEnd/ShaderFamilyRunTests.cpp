// The real player drawing lit spheres with the built-in surface shaders on both devices: each
// device's picture against its reviewed reference, and the one shader that is a program on ES 2.0
// and fixed function on ES 1.1 compared between the devices by colour, with and without fog.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/ScreenshotReading.h"

using namespace E2E;

namespace ShaderFamilyRun
{
// A camera at z = -distance looking at the origin, a white directional light from the upper left
// and the textured material settings shared by every sphere.
Json LitStage(float distance)
{
    Json scene = ProbeScene();
    for (const Json& object : Json::parse(R"([
      {"class": "GameObject", "id": "cam",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "camTransform"}}, {"first": 20, "second": {"id": "camCamera"}}],
                  "m_Name": "Cam", "m_IsActive": 1}},
      {"class": "Transform", "id": "camTransform", "fields": {"m_GameObject": {"id": "cam"}}},
      {"class": "Camera", "id": "camCamera", "fields": {"m_GameObject": {"id": "cam"}, "m_Enabled": 1}},
      {"class": "GameObject", "id": "sun",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "sunTransform"}}, {"first": 108, "second": {"id": "sunLight"}}],
                  "m_Name": "Sun", "m_IsActive": 1}},
      {"class": "Transform", "id": "sunTransform",
       "fields": {"m_GameObject": {"id": "sun"}, "m_LocalRotation": {"x": 0.3535534, "y": 0.3535534, "z": -0.1464466, "w": 0.8535534}}},
      {"class": "Light", "id": "sunLight",
       "fields": {"m_GameObject": {"id": "sun"}, "m_Enabled": 1, "m_Type": 1, "m_Intensity": 0.6,
                  "m_Color": {"r": 1, "g": 1, "b": 1, "a": 1}}},
      {"class": "Mesh", "id": "ballMesh", "generator": "sphere", "params": {"radius": 1, "segments": 24, "rings": 16}},
      {"class": "Texture2D", "id": "checker", "generator": "texture2d", "params": {"image": "Textures/Checker.png"}}
    ])"))
        scene.push_back(object);
    for (Json& object : scene)
        if (object["id"] == "camTransform")
            object["fields"]["m_LocalPosition"] = {{"x", 0}, {"y", 0}, {"z", -distance}};
    return scene;
}

// A sphere of the given radius at (x, y) with a material of the built-in shader `shaderID`
// (read from `shaderFile` for its property defaults).
void AddSphere(Json& scene, const std::string& id, float x, float y, float radius, const std::string& shaderID,
               const std::string& shaderFile, const Json& colors)
{
    scene.push_back({{"class", "GameObject"}, {"id", id},
                     {"fields", {{"m_Component", Json::array({{{"first", 4}, {"second", {{"id", id + "T"}}}},
                                                              {{"first", 33}, {"second", {{"id", id + "F"}}}},
                                                              {{"first", 23}, {"second", {{"id", id + "R"}}}}})},
                                 {"m_Name", id}, {"m_IsActive", 1}}}});
    scene.push_back({{"class", "Transform"}, {"id", id + "T"},
                     {"fields", {{"m_GameObject", {{"id", id}}}, {"m_LocalPosition", {{"x", x}, {"y", y}, {"z", 0}}},
                                 {"m_LocalScale", {{"x", radius}, {"y", radius}, {"z", radius}}}}}});
    scene.push_back({{"class", "MeshFilter"}, {"id", id + "F"},
                     {"fields", {{"m_GameObject", {{"id", id}}}, {"m_Mesh", {{"id", "ballMesh"}}}}}});
    scene.push_back({{"class", "MeshRenderer"}, {"id", id + "R"},
                     {"fields", {{"m_GameObject", {{"id", id}}}, {"m_Enabled", true},
                                 {"m_Materials", Json::array({{{"id", id + "M"}}})}}}});
    scene.push_back({{"class", "Material"}, {"id", id + "M"}, {"generator", "material"},
                     {"params", {{"shader", {{"id", shaderID}}}, {"shaderFile", shaderFile},
                                 {"textures", {{"_MainTex", {{"texture", {{"id", "checker"}}}, {"scale", {2, 2}}}}}},
                                 {"colors", colors}}}});
}

// Runs the player on the scene with the device asked for and returns its screenshot's path. The
// probe asks for it at its tenth frame; under the fixed clock the quit comes at the 45th, however
// slowly a loaded machine draws them.
std::string Screenshot(const std::string& name, const Json& scene, bool gles1)
{
    const std::string scratch = Scratch(name + (gles1 ? "-gles1" : "-gles2"));
    const std::string data = MakeBundle(scratch + "/bundle", scene);
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    std::vector<std::string> args = {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"};
    if (gles1)
        args.push_back("--gles1");
    const PlayerRun run = RunPlayer(scratch, args, nullptr, {{"QUARN_E2E_ACTION", "screenshot"}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("not found"), std::string::npos) << run.out;
    return FindFile(scratch + "/data", "shot.png");
}

bool IsClearColour(const uint8_t* pixel)
{
    return Near(pixel, 49, 77, 121, 8);
}

struct ColourSummary
{
    double mean[3] = {0, 0, 0};
    size_t pixels = 0;
};

ColourSummary SummariseMesh(const Picture& picture)
{
    ColourSummary summary;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const uint8_t* pixel = picture.At(x, y);
            if (IsClearColour(pixel))
                continue;
            ++summary.pixels;
            for (int c = 0; c < 3; ++c)
                summary.mean[c] += pixel[c];
        }
    for (int c = 0; c < 3; ++c)
        summary.mean[c] /= double(summary.pixels ? summary.pixels : 1);
    return summary;
}

// The two devices' pictures of one scene: the mesh's mean colour within 2/255 per channel, and no
// pixel's channel off by more than 8 outside 0.5% of the pixels.
testing::AssertionResult SameColours(const Picture& es2, const Picture& es1)
{
    if (es2.width != es1.width || es2.height != es1.height)
        return testing::AssertionFailure() << "the pictures differ in size";
    const ColourSummary a = SummariseMesh(es2), b = SummariseMesh(es1);
    if (a.pixels == 0 || b.pixels == 0)
        return testing::AssertionFailure() << "no mesh on one of the pictures";
    size_t differing = 0;
    for (int y = 0; y < es2.height; ++y)
        for (int x = 0; x < es2.width; ++x)
            differing += Near(es2.At(x, y), es1.At(x, y)[0], es1.At(x, y)[1], es1.At(x, y)[2], 8) ? 0 : 1;
    testing::AssertionResult result = testing::AssertionSuccess();
    bool same = differing * 200 <= size_t(es2.width) * size_t(es2.height);
    for (int c = 0; c < 3; ++c)
        same = same && std::abs(a.mean[c] - b.mean[c]) <= 2.0;
    if (!same)
        result = testing::AssertionFailure();
    return result << "mean colour ES 2.0 (" << a.mean[0] << ", " << a.mean[1] << ", " << a.mean[2] << ") ES 1.1 ("
                  << b.mean[0] << ", " << b.mean[1] << ", " << b.mean[2] << "); " << differing
                  << " pixels differ by more than 8";
}

struct FogCase
{
    const char* name;
    int mode;  // 0: no fog, else the render settings' fog mode
    float density, start, end;
};

void PrintTo(const FogCase& c, std::ostream* out) { *out << c.name; }

class LitTexturedAcrossDevices : public testing::TestWithParam<FogCase>
{
};

// The lit-textured shader is a program on ES 2.0 and the vertex-lit fixed-function pass on ES 1.1:
// both must draw the same colours, fog included (the fog mixes in after the doubled texture stage
// has been clamped on both).
TEST_P(LitTexturedAcrossDevices, DrawsTheSameColours)
{
    const FogCase& c = GetParam();
    Json scene = LitStage(4);
    scene.push_back({{"class", "Shader"}, {"id", "litShader"}, {"generator", "shader-text"},
                     {"params", {{"file", "Shaders/Lit-Textured.shader"}}}});
    AddSphere(scene, "ball", 0, 0, 1, "litShader", "Shaders/Lit-Textured.shader", {{"_Color", {1, 1, 1, 1}}});
    if (c.mode != 0)
        scene.push_back(Json{{"class", "RenderSettings"}, {"id", "renderSettings"},
                             {"fields", {{"m_Fog", true}, {"m_FogMode", c.mode}, {"m_FogDensity", c.density},
                                         {"m_LinearFogStart", c.start}, {"m_LinearFogEnd", c.end},
                                         {"m_FogColor", {{"r", 0.9}, {"g", 0.3}, {"b", 0.1}, {"a", 1.0}}}}}});
    std::vector<Picture> shots(2);
    for (const bool gles1 : {false, true})
    {
        SCOPED_TRACE(gles1 ? "gles1" : "gles2");
        const std::string png = Screenshot(std::string("lit-colours-") + c.name, scene, gles1);
        ASSERT_FALSE(png.empty());
        ASSERT_TRUE(ReadPNG(png, shots[gles1 ? 1 : 0]));
    }
    EXPECT_TRUE(SameColours(shots[0], shots[1]));
}

const FogCase kFogCases[] = {
    {"NoFog", 0, 0, 0, 0},
    {"LinearFog", 1, 0, 2.5f, 6.0f},
    {"ExpFog", 2, 0.25f, 0, 0},
    {"Exp2Fog", 3, 0.2f, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Fog, LitTexturedAcrossDevices, testing::ValuesIn(kFogCases),
                         [](const testing::TestParamInfo<FogCase>& info) { return std::string(info.param.name); });

struct FamilySphere
{
    const char* shaderID;
    const char* file;
    float alpha;  // of _Color: the transparent families show what is behind them
};

// One sphere per surface family, four rows of three, each drawn on both devices and compared with
// that device's reviewed reference (every channel within 8 on all but 0.5% of the pixels).
TEST(PlayerShaderFamilies, LitSpheresMatchTheirReferencesOnBothDevices)
{
    const FamilySphere families[] = {
        {"shaderVertexLit", "Normal-VertexLit", 1},       {"shaderDiffuse", "Normal-Diffuse", 1},
        {"shaderNormalGlossy", "Normal-Glossy", 1},       {"shaderNormalBumped", "Normal-Bumped", 1},
        {"shaderNormalBumpSpec", "Normal-BumpSpec", 1},   {"shaderNormalParallax", "Normal-Parallax", 1},
        {"shaderIlluminDiffuse", "Illumin-Diffuse", 1},   {"shaderReflectVertexLit", "Reflect-VertexLit", 1},
        {"shaderNormalDiffuseDetail", "Normal-DiffuseDetail", 1}, {"shaderDecal", "Decal", 1},
        {"shaderAlphaDiffuse", "Alpha-Diffuse", 0.5f},    {"shaderAlphaTestDiffuse", "AlphaTest-Diffuse", 1},
    };
    Json scene = LitStage(9);
    for (size_t i = 0; i < std::size(families); ++i)
    {
        const float x = (float(i % 3) - 1.0f) * 1.6f, y = (1.5f - float(i / 3)) * 1.6f;
        AddSphere(scene, "ball" + std::to_string(i), x, y, 0.7f, families[i].shaderID,
                  std::string("Shaders/") + families[i].file + ".shader", {{"_Color", {0.9, 0.9, 0.9, families[i].alpha}}});
    }
    for (const bool gles1 : {false, true})
    {
        const std::string device = gles1 ? "gles1" : "gles2";
        SCOPED_TRACE(device);
        const std::string png = Screenshot("shader-families", scene, gles1);
        ASSERT_FALSE(png.empty());
        EXPECT_TRUE(MatchesReference(png, "shader-families-" + device + ".png", 8, 0.005));
    }
}
} // namespace ShaderFamilyRun
