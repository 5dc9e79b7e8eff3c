// The same device calls must give the same picture whichever device runs them: the ES 1.1 device
// hands fixed-function state to GL, the ES 2.0 device turns it into generated GLSL. The scene is
// drawn on one context kind, read back, the context torn down, then drawn on the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "Classes/GlesSupport.h"
#include "External/shivra/Library/ParserTree.h"
#include "External/shivra/Library/TextureStage.h"
#include "External/shivra/Library/VertexChannelBindings.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
constexpr int kSize = 64;

// Combiner words: scale << 24 | first argument << 16 | operation << 8 | second argument, an
// argument being its source (0 previous, 1 texture, 2 constant, 3 primary) and operand << 2.
constexpr uint32_t kTextureTimesPrimary = (1u << 24) | (1u << 16) | (1u << 8) | 3u;
constexpr uint32_t kTextureAlpha = (1u << 24) | ((1u | (1u << 2)) << 16);
constexpr uint32_t kPrimaryOnly = (1u << 24) | (3u << 16);
constexpr uint32_t kPrimaryAlpha = (1u << 24) | ((3u | (1u << 2)) << 16);

// A narrow perspective (cotangent of half the field of view 10, near 1, far 100): a unit quad at
// z = -10 fills the screen, and every pixel's eye distance stays within 0.5% of its depth, so the
// devices' fog distances (depth on one, length of the eye vector on the other) agree.
void NarrowPerspective(float m[16])
{
    const float n = 1, f = 100;
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m[0] = m[5] = 10;
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
}


void DrawQuad(GfxDevice& device, float x0, float y0, float x1, float y1, float z)
{
    device.BeginImmediateMode(kPrimitiveQuads);
    device.EmitImmediateNormal(0, 0, 1);
    const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    for (const auto& c : corners)
    {
        device.EmitImmediateTexCoordAll(c[2], c[3]);
        device.EmitImmediateVertex(c[0], c[1], z);
    }
    device.EndImmediateMode();
}

// Both devices light per vertex: a grid of small quads lets a point light's falloff and its
// highlight show across the surface instead of being spread between four corners.
void DrawGrid(GfxDevice& device, int cells, float z)
{
    device.BeginImmediateMode(kPrimitiveQuads);
    const float step = 1.8f / float(cells);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
        {
            const float x = -0.9f + step * float(i), y = -0.9f + step * float(j);
            const float corners[4][2] = {{x, y}, {x + step, y}, {x + step, y + step}, {x, y + step}};
            for (const auto& c : corners)
            {
                device.EmitImmediateNormal(0, 0, 1);
                device.EmitImmediateVertex(c[0], c[1], z);
            }
        }
    device.EndImmediateMode();
}

struct Scene
{
    TextureID texture;                        // 2x2, point-sampled: each quarter shows one texel
    std::vector<TextureCombinersHandle*> combiners;
    std::vector<DeviceBlendState*> blends;

    TextureCombinersHandle* Combiners(GfxDevice& device, std::initializer_list<Shivra::TextureStage> stages)
    {
        const std::vector<Shivra::TextureStage> list(stages);
        TextureCombinersHandle* handle = device.CreateTextureCombiners(int(list.size()), list.data(), nullptr, false, false);
        EXPECT_NE(nullptr, handle);
        combiners.push_back(handle);
        return handle;
    }
};

Shivra::TextureStage Stage(uint32_t color, uint32_t alpha)
{
    Shivra::TextureStage stage;
    stage.colorCombiner = color;
    stage.alphaCombiner = alpha;
    return stage;
}

void DirectionalLight(GfxDevice& device)
{
    VertexLightDesc light = {};
    light.position[2] = -1.0f;
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    light.spotAngle = -1.0f;
    light.type = kLightDirectional;
    device.SetLight(0, light);
    device.DisableLights(1);
}

// A lit quad at z = -10, fogged linearly from 5 to 15 (half way), with an unlit, unfogged
// triangle in front of it that has a colour per vertex.
void LitFoggedQuadAndTriangle(GfxDevice& device, Scene& scene, bool textured)
{
    const float diffuse[4] = {0.8f, 0.6f, 0.4f, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    const float black[4] = {0, 0, 0, 1}, ambientLight[4] = {0.25f, 0.25f, 0.25f, 1};
    device.SetLighting(true, false, kColorMatDisabled);
    device.SetMaterial(ambient, diffuse, black, black, 0.0f);
    device.SetAmbient(ambientLight);
    DirectionalLight(device);

    FogParams fog;
    fog.mode = kFogLinear;
    fog.start = 5;
    fog.end = 15;
    fog.color[0] = 0.0f;
    fog.color[1] = 0.2f;
    fog.color[2] = 0.6f;
    fog.color[3] = 1.0f;
    device.EnableFog(fog);

    device.SetTextureCombiners(textured ? scene.Combiners(device, {Stage(kTextureTimesPrimary, kTextureAlpha)})
                                        : scene.Combiners(device, {Stage(kPrimaryOnly, kPrimaryAlpha)}),
                               nullptr);
    if (textured)
        device.SetTexture(0, scene.texture, kTexDim2D);
    DrawQuad(device, -0.9f, -0.9f, 0.9f, 0.9f, -10);

    device.DisableFog();
    device.SetLighting(false, false, kColorMatDisabled);
    device.SetTextureCombiners(scene.Combiners(device, {Stage(kPrimaryOnly, kPrimaryAlpha)}), nullptr);
    device.BeginImmediateMode(kPrimitiveTriangles);
    const float triangle[3][6] = {{-0.5f, -0.2f, -5, 1, 0, 0}, {0.5f, -0.2f, -5, 0, 1, 0}, {0, 0.4f, -5, 0, 0, 1}};
    for (const auto& v : triangle)
    {
        device.EmitImmediateColor(v[3], v[4], v[5], 1);
        device.EmitImmediateVertex(v[0] * 0.5f, v[1] * 0.5f, v[2]);
    }
    device.EndImmediateMode();
}

// A point light close in front of the quad, off centre, with a specular highlight: falloff and
// highlight vary over the grid.
void PointLightWithSpecular(GfxDevice& device, Scene& scene)
{
    const float diffuse[4] = {0.7f, 0.5f, 0.3f, 1}, ambient[4] = {0.1f, 0.1f, 0.1f, 1};
    const float specular[4] = {0.6f, 0.6f, 0.6f, 1}, black[4] = {0, 0, 0, 1};
    const float ambientLight[4] = {0.2f, 0.2f, 0.2f, 1};
    // The specular switch is what makes the generated program add the highlight; fixed function
    // always adds it.
    device.SetLighting(true, true, kColorMatDisabled);
    device.SetMaterial(ambient, diffuse, specular, black, 0.2f);
    device.SetAmbient(ambientLight);
    VertexLightDesc light = {};
    light.position[0] = 0.3f;
    light.position[1] = 0.2f;
    light.position[2] = -8.5f;
    light.position[3] = 1.0f;
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    light.quadraticAttenuation = 0.3f;
    light.spotAngle = -1.0f;
    light.type = kLightPoint;
    device.SetLight(0, light);
    device.DisableLights(1);
    device.SetTextureCombiners(scene.Combiners(device, {Stage(kPrimaryOnly, kPrimaryAlpha)}), nullptr);
    DrawGrid(device, 12, -10);
}

// Three strips: two stages (texture x colour, then plus a constant colour) and one stage
// scaled by 2 and by 4, where channels saturate.
void TwoStagesAndScales(GfxDevice& device, Scene& scene)
{
    using Shivra::MakeCombinerCode;
    device.SetLighting(false, false, kColorMatDisabled);
    const float colour[4] = {0.45f, 0.3f, 0.2f, 1};
    device.SetColor(colour);

    Shivra::TextureStage addConstant = Stage(MakeCombinerCode(1, 0, Shivra::kCombineAdd, 2), kPrimaryAlpha);
    addConstant.constantColor = TexEnvColor(0.25f, 0.0f, 0.125f, 0.0f);
    addConstant.hasConstantColor = true;
    addConstant.textureName = 0;
    device.SetTextureCombiners(scene.Combiners(device, {Stage(kTextureTimesPrimary, kTextureAlpha), addConstant}), nullptr);
    device.SetTexture(0, scene.texture, kTexDim2D);
    device.SetTexture(1, scene.texture, kTexDim2D);
    DrawQuad(device, -0.9f, -0.9f, -0.3f, 0.9f, -10);

    const float x0[2] = {-0.3f, 0.3f};
    const int scales[2] = {2, 4};
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t scaled = Shivra::MakeCombinerCode(scales[i], 1, Shivra::kCombineModulate, 3);
        device.SetTextureCombiners(scene.Combiners(device, {Stage(scaled, kTextureAlpha)}), nullptr);
        device.SetTexture(0, scene.texture, kTexDim2D);
        DrawQuad(device, x0[i], -0.9f, x0[i] + 0.6f, 0.9f, -10);
    }
}

// Alpha testing drops the texels of alpha up to one half; a half-transparent quad is blended over
// the left half of the picture.
void AlphaTestAndBlending(GfxDevice& device, Scene& scene)
{
    device.SetLighting(false, false, kColorMatDisabled);
    const float white[4] = {1, 1, 1, 1};
    device.SetColor(white);

    BlendStateDesc tested;
    tested.alphaTest = kFuncGreater;
    DeviceBlendState* alphaTested = device.MakeBlendState(tested);
    device.ApplyBlendState(alphaTested, 0.5f);
    device.SetTextureCombiners(scene.Combiners(device, {Stage(kTextureTimesPrimary, kTextureAlpha)}), nullptr);
    device.SetTexture(0, scene.texture, kTexDim2D);
    DrawQuad(device, -0.9f, -0.9f, 0.9f, 0.9f, -10);

    BlendStateDesc blended;
    blended.srcBlend = kBlendSrcAlpha;
    blended.dstBlend = kBlendOneMinusSrcAlpha;
    // ES 1.1 has no separate alpha factors: it blends alpha with the colour's.
    blended.srcBlendAlpha = kBlendSrcAlpha;
    blended.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    device.ApplyBlendState(device.MakeBlendState(blended), 0.0f);
    device.SetTextureCombiners(scene.Combiners(device, {Stage(kPrimaryOnly, kPrimaryAlpha)}), nullptr);
    device.BeginImmediateMode(kPrimitiveQuads);
    const float corners[4][2] = {{-0.9f, -0.9f}, {0.0f, -0.9f}, {0.0f, 0.9f}, {-0.9f, 0.9f}};
    for (const auto& c : corners)
    {
        device.EmitImmediateColor(1.0f, 0.1f, 0.1f, 0.5f);
        device.EmitImmediateVertex(c[0], c[1], -9);
    }
    device.EndImmediateMode();
}

// Where the two devices are built on different formulas, the pictures differ; each of these
// scenes shows one such difference.

// Without the specular switch the generated program leaves the highlight out; fixed function adds
// it whenever the material has a specular colour.
void SpecularWithoutTheSwitch(GfxDevice& device, Scene& scene)
{
    PointLightWithSpecular(device, scene);
    device.SetLighting(true, false, kColorMatDisabled);
    DrawGrid(device, 12, -10);
}

// A 40-degree spot: fixed function takes a cut-off of half the angle and an exponent of
// 18 - 0.1 x angle, the generated program its own smooth cone.
void SpotConeFalloff(GfxDevice& device, Scene& scene)
{
    const float diffuse[4] = {0.9f, 0.9f, 0.9f, 1}, black[4] = {0, 0, 0, 1};
    device.SetLighting(true, false, kColorMatDisabled);
    device.SetMaterial(black, diffuse, black, black, 0.0f);
    device.SetAmbient(black);
    VertexLightDesc light = {};
    light.position[2] = -7.0f;
    light.position[3] = 1.0f;
    light.spotDirection[2] = -1.0f;
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    light.spotAngle = 40.0f;
    light.type = kLightSpot;
    device.SetLight(0, light);
    device.DisableLights(1);
    device.SetTextureCombiners(scene.Combiners(device, {Stage(kPrimaryOnly, kPrimaryAlpha)}), nullptr);
    DrawGrid(device, 16, -10);
}

// Each fixed-function stage clamps its result to 0..1; the generated program clamps only at the
// end. A colour scaled by 4 and then reduced by a half shows it.
void PerStageClamping(GfxDevice& device, Scene& scene)
{
    using Shivra::MakeCombinerCode;
    device.SetLighting(false, false, kColorMatDisabled);
    const float colour[4] = {0.4f, 0.4f, 0.4f, 1};
    device.SetColor(colour);
    Shivra::TextureStage subtract = Stage(MakeCombinerCode(1, 0, Shivra::kCombineSubtract, 2), kPrimaryAlpha);
    subtract.constantColor = TexEnvColor(0.5f, 0.5f, 0.5f, 0.0f);
    subtract.hasConstantColor = true;
    subtract.textureName = 0;
    device.SetTextureCombiners(scene.Combiners(device, {Stage(MakeCombinerCode(4, 1, Shivra::kCombineModulate, 3), kTextureAlpha), subtract}),
                               nullptr);
    device.SetTexture(0, scene.texture, kTexDim2D);
    device.SetTexture(1, scene.texture, kTexDim2D);
    DrawQuad(device, -0.9f, -0.9f, 0.9f, 0.9f, -10);
}

// A quad of two coloured triangles from a buffer with 32-bit indices. The ES 1.1 device is made to
// lack the 32-bit index extension, so it draws the indices narrowed; both pictures must agree.
void ThirtyTwoBitIndices(GfxDevice& device, Scene& scene)
{
    const bool hadExtension = gGraphicsCaps.gles11HasUintIndices;
    if (device.GetRenderer() == kGfxRendererOpenGLES)
        gGraphicsCaps.gles11HasUintIndices = false;
    static const float positions[] = {-0.9f, -0.9f, -10, 0.9f, -0.9f, -10, 0.9f, 0.9f, -10, -0.9f, 0.9f, -10};
    static const uint32_t colours[] = {0xFF2040E0u, 0xFF2040E0u, 0xFF20E040u, 0xFF20E040u};
    static const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    VBOSourceData source;
    source.channels[kVertexChannelVertex] = const_cast<float*>(positions);
    source.channels[kVertexChannelColor] = const_cast<uint32_t*>(colours);
    source.indices = const_cast<uint32_t*>(indices);
    source.indexSize = 4;
    source.vertexCount = 4;
    source.indexCount = 6;
    VBO* vbo = device.CreateVBO();
    vbo->SetVertexData(source);
    vbo->SetIndexData(source);
    device.SetLighting(false, false, kColorMatDisabled);
    device.SetTextureCombiners(scene.Combiners(device, {Stage(kPrimaryOnly, kPrimaryAlpha)}), nullptr);
    VertexChannelBindings bindings;
    bindings.Bind(kSourceChannelVertex, kShaderInputVertex);
    bindings.Bind(kSourceChannelColor, kShaderInputColor);
    vbo->DrawSubmesh(bindings, 0, 6, false, 2, 0, 4, 0);
    device.DeleteVBO(vbo);
    gGraphicsCaps.gles11HasUintIndices = hadExtension;
}

typedef void (*SceneDraw)(GfxDevice&, Scene&);

// Draws a scene on a fresh context of the asked kind and returns its RGBA pixels (empty when the
// context or device could not be made).
std::vector<uint8_t> RenderScene(bool forceES1, SceneDraw draw)
{
    HostOptions options;
    options.headless = true;
    options.forceES1 = forceES1;
    options.width = kSize;
    options.height = kSize;
    SetHostOptions(options);
    if (!InitializeGfxDevice())
        return {};
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(forceES1 ? kGfxRendererOpenGLES : kGfxRendererOpenGLES20, device.GetRenderer());

    float projection[16];
    NarrowPerspective(projection);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device.SetViewport(0, 0, kSize, kSize);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
    const float clearColor[4] = {0.1f, 0.1f, 0.1f, 1};
    device.Clear(kClearAll, clearColor, 1.0f, 0);

    // Texel alphas 255, 64, 200 and 0, so alpha testing keeps two of the four quarters.
    const uint8_t texels[16] = {255, 255, 255, 255, 128, 128, 255, 64, 255, 128, 128, 200, 128, 255, 128, 0};
    Scene scene;
    scene.texture = device.CreateTextureID();
    device.UploadTexture2D(scene.texture, kTexDim2D, texels, 2, 2, kTexFormatRGBA32, 1, 0, 0);
    device.SetTextureParams(scene.texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);

    draw(device, scene);

    std::vector<uint8_t> pixels(kSize * kSize * 4);
    EXPECT_TRUE(device.ReadbackPixels(0, 0, kSize, kSize, pixels.data()));

    for (TextureCombinersHandle*& handle : scene.combiners)
        if (handle)
            device.DeleteTextureCombiners(handle);
    device.DeleteTexture(scene.texture);
    DestroyGfxDevice();
    DestroyWindowAndContext();
    return pixels;
}

const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y)
{
    return &pixels[(size_t(y) * kSize + x) * 4];
}

// No channel may differ by more than 3/255 outside at most 0.5% of the pixels.
testing::AssertionResult SamePicture(const std::vector<uint8_t>& es2, const std::vector<uint8_t>& es1)
{
    int differing = 0, worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            int largest = 0;
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest, std::abs(int(At(es2, x, y)[c]) - int(At(es1, x, y)[c])));
            if (largest > 3)
                ++differing;
            if (largest > worst)
                worst = largest, worstX = x, worstY = y;
        }
    if (differing <= kSize * kSize / 200)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ by more than 3/255; the worst by " << worst
                                       << " at (" << worstX << ", " << worstY << ")";
}

struct SceneCase
{
    const char* name;
    SceneDraw draw;
    // A spot that must show the scene itself, not the clear colour, on both devices.
    int x, y;
    // False where the devices' formulas differ: the pictures must then differ.
    bool same = true;
};

void PrintTo(const SceneCase& c, std::ostream* out) { *out << c.name; }

class CrossDeviceScene : public testing::TestWithParam<SceneCase>
{
};

TEST_P(CrossDeviceScene, ComparedAcrossDevices)
{
    const SceneCase& c = GetParam();
    const std::vector<uint8_t> es2 = RenderScene(false, c.draw);
    const std::vector<uint8_t> es1 = RenderScene(true, c.draw);
    ASSERT_EQ(size_t(kSize * kSize * 4), es2.size()) << "no ES 2.0 device";
    ASSERT_EQ(size_t(kSize * kSize * 4), es1.size()) << "no ES 1.1 device";
    for (const std::vector<uint8_t>* frame : {&es2, &es1})
    {
        const uint8_t* spot = At(*frame, c.x, c.y);
        EXPECT_GT(std::abs(int(spot[0]) - 26) + std::abs(int(spot[1]) - 26) + std::abs(int(spot[2]) - 26), 30)
            << "the scene is missing at (" << c.x << ", " << c.y << ")";
    }
    EXPECT_EQ(bool(SamePicture(es2, es1)), c.same) << SamePicture(es2, es1).message();
}

const SceneCase kScenes[] = {
    {"LitFoggedQuadAndTriangle", [](GfxDevice& d, Scene& s) { LitFoggedQuadAndTriangle(d, s, false); }, 8, 56},
    {"LitTexturedFoggedQuadAndTriangle", [](GfxDevice& d, Scene& s) { LitFoggedQuadAndTriangle(d, s, true); }, 8, 56},
    {"PointLightWithSpecular", PointLightWithSpecular, 40, 38},
    {"TwoStagesAndScales", TwoStagesAndScales, 8, 8},
    {"AlphaTestAndBlending", AlphaTestAndBlending, 8, 8},
    {"DiffersSpecularWithoutTheSwitch", SpecularWithoutTheSwitch, 40, 38, false},
    {"DiffersSpotConeFalloff", SpotConeFalloff, 32, 32, false},
    {"DiffersPerStageClamping", PerStageClamping, 8, 8, false},
    {"ThirtyTwoBitIndices", ThirtyTwoBitIndices, 32, 48},
};

INSTANTIATE_TEST_SUITE_P(Scenes, CrossDeviceScene, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });
}
