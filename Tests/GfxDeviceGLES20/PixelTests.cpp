// What the device draws, read back from a small headless target (within 2/255).
#include "Tests/GfxDeviceGLES20/DeviceFixture.h"

#include <cmath>

#include "Kits/Host/HostGLContext.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/CountingGLTable.h"

namespace
{
// Wraps pass state (blend, alpha test, depth, fog and so on) into a one-pass shader whose only
// texture stage outputs the constant colour, so the quad's colour comes from the constant and not
// from any texture on _Dummy.
std::string SolidShader(const char* state, const char* color)
{
    return std::string("Shader \"S\" { SubShader { Pass { Cull Off ") + state + " SetTexture [_Dummy] { constantColor " +
           color + " combine constant } } } }";
}

// Rounds a 0-1 factor to the nearest byte for use as an expected channel: 0.646 gives 165.
int ToByte(float v)
{
    return int(std::lround(v * 255.0f));
}
}

TEST_F(GLES20DeviceTest, BlendPairs)
{
    struct Case
    {
        const char* blend;
        const char* source;
        Pixel expected;  // over a (0, 0, 1, 1) background
    };
    // Expected values come from src * srcFactor + dst * dstFactor with dst (0, 0, 1, 1). For
    // SrcAlpha OneMinusSrcAlpha, rgb = 0.5 * (1, 0, 0) + 0.5 * (0, 0, 1) and alpha = 0.5 * 0.5 +
    // 0.5 * 1 = 0.75, giving (128, 0, 127, 191) within tolerance. One One saturates blue and alpha
    // at 255. DstColor Zero gives src * dst = (0, 0, 0.5, 0.5). OneMinusDstColor One gives (1, 1,
    // 0, 0) + (0, 0, 1, 1).
    const Case cases[] = {
        {"Blend SrcAlpha OneMinusSrcAlpha", "(1,0,0,0.5)", {128, 0, 127, 191}},
        {"Blend One One", "(1,0.5,0,0.25)", {255, 128, 255, 255}},
        {"Blend DstColor Zero", "(0.5,0.5,0.5,0.5)", {0, 0, 128, 128}},
        {"Blend Zero One", "(1,1,1,1)", {0, 0, 255, 255}},
        {"Blend OneMinusDstColor One", "(1,1,1,1)", {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        // Each case clears first, so blending always starts from the same blue background.
        ClearTo(0, 0, 1, 1);
        Quarn::Material* material = MakeMaterial(MakeShader(SolidShader(c.blend, c.source).c_str()));
        ASSERT_NE(nullptr, material->SetPass(0));
        DrawFullQuad();
        EXPECT_TRUE(PixelNear(ReadPixel(16, 16), c.expected)) << c.blend;
    }
}

TEST_F(GLES20DeviceTest, AlphaTestDiscardsFailingFragments)
{
    struct Case
    {
        const char* test;
        float alpha;
        bool drawn;
    };
    // Alphas of 0.6 and 0.4 sit on either side of the 0.5 reference; Always passes even at alpha
    // 0, and NotEqual 1 at alpha 1 discards.
    const Case cases[] = {
        {"AlphaTest Greater 0.5", 0.6f, true},  {"AlphaTest Greater 0.5", 0.4f, false},
        {"AlphaTest Less 0.5", 0.4f, true},     {"AlphaTest LEqual 0.5", 0.6f, false},
        {"AlphaTest Always 0", 0.0f, true},       {"AlphaTest Equal 1", 1.0f, true},
        {"AlphaTest NotEqual 1", 1.0f, false},  {"AlphaTest GEqual 0.5", 0.4f, false},
    };
    for (const Case& c : cases)
    {
        ClearTo(0, 0, 0, 1);
        const std::string color = "(1,1,1," + std::to_string(c.alpha) + ")";
        Quarn::Material* material = MakeMaterial(MakeShader(SolidShader(c.test, color.c_str()).c_str()));
        ASSERT_NE(nullptr, material->SetPass(0));
        DrawFullQuad();
        // Drawn fragments are white and the clear is black, so a red value above 128 shows whether
        // the fragment survived the test.
        EXPECT_EQ(c.drawn, ReadPixel(16, 16)[0] > 128) << c.test << " alpha " << c.alpha;
    }
}

TEST_F(GLES20DeviceTest, DepthTestAndWrites)
{
    struct Case
    {
        const char* secondState;
        Pixel expected;
    };
    // A red quad near the viewer first, then a green one behind it.
    const Case cases[] = {
        {"ZTest LEqual", {255, 0, 0, 255}},
        {"ZTest Always", {0, 255, 0, 255}},
        {"ZTest Greater", {0, 255, 0, 255}},
    };
    // With identity matrices, depth is (z + 1) / 2. The red quad at z = -0.5 writes 0.25, and the
    // green quad at 0.5 tests 0.75 against it after the clear to 1.0: LEqual fails and red stays,
    // while Always and Greater pass and draw green.
    for (const Case& c : cases)
    {
        ClearTo(0, 0, 0, 1);
        // ZWrite On on the first quad is what puts 0.25 into the depth buffer; the second pass
        // only tests against it.
        Quarn::Material* nearMaterial = MakeMaterial(MakeShader(SolidShader("ZWrite On", "(1,0,0,1)").c_str()));
        Quarn::Material* farMaterial = MakeMaterial(MakeShader(SolidShader(c.secondState, "(0,1,0,1)").c_str()));
        ASSERT_NE(nullptr, nearMaterial->SetPass(0));
        DrawFullQuad(-0.5f);
        ASSERT_NE(nullptr, farMaterial->SetPass(0));
        DrawFullQuad(0.5f);
        EXPECT_TRUE(PixelNear(ReadPixel(16, 16), c.expected)) << c.secondState;
    }
}

TEST_F(GLES20DeviceTest, StencilMasksLaterDraws)
{
    StencilStateDesc write;
    write.stencilEnable = true;
    write.stencilFuncFront = write.stencilFuncBack = kFuncAlways;
    write.stencilPassOpFront = write.stencilPassOpBack = kStencilOpReplace;
    StencilStateDesc test;
    test.stencilEnable = true;
    test.stencilFuncFront = test.stencilFuncBack = kFuncEqual;
    // Into a render texture with a packed depth-stencil buffer.
    RenderTexture* target = CreateObject<RenderTexture>();
    created.push_back(target);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetDepthFormat(kDepthFormat24);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    // kClearAll with stencil value 0 also resets every stencil value, so only the marking pass
    // below writes 1s.
    ClearTo(0, 0, 0, 1);
    // ColorMask 0 lets the first quad write stencil without changing colour, so the left half
    // stays black until the yellow pass.
    Quarn::Material* material = MakeMaterial(MakeShader(SolidShader("ColorMask 0", "(1,1,1,1)").c_str()));
    Quarn::Material* visible = MakeMaterial(MakeShader(SolidShader("", "(1,1,0,1)").c_str()));
    ASSERT_NE(nullptr, material->SetPass(0));
    // Write state: every fragment passes and replaces the stencil value with the reference 1.
    device->ApplyStencilState(device->MakeStencilState(write), 1);
    DrawQuad(-1, -1, 0, 1);  // left half marked
    ASSERT_NE(nullptr, visible->SetPass(0));
    // Equal with reference 1 passes only where the marking pass wrote 1, which is the left half.
    device->ApplyStencilState(device->MakeStencilState(test), 1);
    DrawFullQuad();
    // A default description with reference 0 turns stencil testing off again before read-back and
    // teardown.
    device->ApplyStencilState(device->MakeStencilState(StencilStateDesc()), 0);
    EXPECT_TRUE(PixelNear(ReadPixel(4, 16), {255, 255, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(28, 16), {0, 0, 0, 255}));
    // The screen is made active again before teardown deletes the target.
    RenderTexture::SetActive(nullptr);
}

TEST_F(GLES20DeviceTest, CullingFollowsProjectionFlipAndMirroring)
{
    // The quad is wound counter-clockwise on screen; front faces are clockwise unless exactly one of
    // the projection flip and the mirror flip is set.
    for (const char* cull : {"Off", "Back", "Front"})
        for (bool flip : {false, true})
            for (bool mirror : {false, true})
            {
                ClearTo(0, 0, 0, 1);
                const std::string shader = std::string("Shader \"C\" { SubShader { Pass { Cull ") + cull +
                                           " SetTexture [_D] { constantColor (1,1,1,1) combine constant } } } }";
                Quarn::Material* material = MakeMaterial(MakeShader(shader.c_str()));
                ASSERT_NE(nullptr, material->SetPass(0));
                device->SetProjectionFlip(flip);
                device->SetNormalScalingAndWinding(kNormalizationDisabled, mirror);
                DrawFullQuad();
                // front is true when exactly one flip is set, meaning the on-screen
                // counter-clockwise quad counts as front-facing. Back culling then keeps it and
                // Front culling drops it; with no flip or both flips, the reverse holds.
                const bool front = flip != mirror;
                const bool expected = std::string(cull) == "Off" || (std::string(cull) == "Back") == front;
                EXPECT_EQ(expected, ReadPixel(16, 16)[0] > 128) << cull << " flip " << flip << " mirror " << mirror;
            }
    // Both flips go back to unflipped, so any draw after the loop sees the default winding.
    device->SetProjectionFlip(false);
    device->SetNormalScalingAndWinding(kNormalizationDisabled, false);
}

TEST_F(GLES20DeviceTest, DirectionalAndPointLights)
{
    const char* lit = "Shader \"L\" { SubShader { Pass { Cull Off Lighting On\n"
                      "Material { Diffuse (1,0.5,0,1) Ambient (0,0,1,1) }\n"
                      "SetTexture [_D] { combine primary } } } }";
    Quarn::Material* material = MakeMaterial(MakeShader(lit));
    // Global ambient multiplies the material's ambient (0, 0, 1), which gives the blue 0.5 (128)
    // found in every case.
    const float ambient[4] = {0.0f, 0.0f, 0.5f, 1};
    struct Case
    {
        const char* name;
        int type;
        float position[4];
        float intensity;
        Pixel expected;
    };
    // Point case numbers: the normalised direction from a corner (±1, ±1, 0) to (0, 0, 1) has z =
    // 1/sqrt(3) ≈ 0.577. That gives red 255 * 0.577 ≈ 147 and green 0.5 * 147 ≈ 74 at every
    // corner, and so at the centre.
    const Case cases[] = {
        // Towards the viewer: full diffuse plus the ambient term.
        {"directional", kLightDirectional, {0, 0, -1, 0}, 1.0f, {255, 128, 128, 255}},
        {"directional half", kLightDirectional, {0, 0, -1, 0}, 0.5f, {128, 64, 128, 255}},
        // Behind the surface: ambient only.
        {"directional behind", kLightDirectional, {0, 0, 1, 0}, 1.0f, {0, 0, 128, 255}},
        // A point light one unit in front of the centre, lit per vertex: each corner sees it at
        // cos = 1/sqrt(3).
        {"point", kLightPoint, {0, 0, 1, 1}, 1.0f, {147, 74, 128, 255}},
    };
    for (const Case& c : cases)
    {
        ClearTo(0, 0, 0, 1);
        ASSERT_NE(nullptr, material->SetPass(0));
        VertexLightDesc light = {};
        std::memcpy(light.position, c.position, sizeof light.position);
        light.color[0] = light.color[1] = light.color[2] = c.intensity;
        light.color[3] = 1;
        light.spotAngle = -1;
        light.type = c.type;
        device->SetLight(0, light);
        // Only light 0 is meant to contribute to these cases.
        device->DisableLights(1);
        device->SetAmbient(ambient);
        device->BeginImmediateMode(kPrimitiveQuads);
        // One normal emitted before the vertices applies to all four, so lighting is equal at
        // every corner and the centre pixel shows it without interpolation.
        device->EmitImmediateNormal(0, 0, 1);
        for (auto [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
            device->EmitImmediateVertex(float(x), float(y), 0);
        device->EndImmediateMode();
        // Alpha is ignored; only the lit colour is checked.
        EXPECT_TRUE(PixelNear(ReadPixel(16, 16), c.expected, true)) << c.name;
    }
    // Two point lights: the key evaluates four lights, the two unused ones dark.
    VertexLightDesc point = {};
    point.type = kLightPoint;
    point.spotAngle = -1;
    device->SetLight(0, point);
    device->SetLight(1, point);
    device->DisableLights(2);
    // The key is built after lighting is switched on, so it reflects two point lights with
    // lighting enabled.
    device->SetLighting(true, false, kColorMatDisabled);
    EXPECT_EQ(4, device->BuildFixedFunctionKey().lightCount);
    // Any point light sets onlyDirectionalLights to 0.
    EXPECT_EQ(0, device->BuildFixedFunctionKey().onlyDirectionalLights);
}

TEST_F(GLES20DeviceTest, FogModes)
{
    // A white quad whose corners all lie sqrt(2) from the eye, so the fog factor is the same everywhere.
    const float d = std::sqrt(2.0f);
    struct Case
    {
        const char* fog;
        float factor;
    };
    // With a black fog colour, the white quad reads back as the fog factor itself. Linear gives (4
    // - 1.414) / 4 ≈ 0.646, which is 165; Exp gives e^-0.707 ≈ 0.493, which is 126; Exp2 gives
    // e^-0.5 ≈ 0.607, which is 155; Off leaves 255.
    const Case cases[] = {
        {"Fog { Mode Linear Color (0,0,0,1) Range 0, 4 }", (4 - d) / 4},
        {"Fog { Mode Exp Color (0,0,0,1) Density 0.5 }", std::exp(-0.5f * d)},
        {"Fog { Mode Exp2 Color (0,0,0,1) Density 0.5 }", std::exp(-(0.5f * d) * (0.5f * d))},
        {"Fog { Mode Off }", 1.0f},
    };
    for (const Case& c : cases)
    {
        // The full-screen quad covers the blue clear, so blue never shows in the result.
        ClearTo(0, 0, 1, 1);
        Quarn::Material* material = MakeMaterial(MakeShader(SolidShader(c.fog, "(1,1,1,1)").c_str()));
        ASSERT_NE(nullptr, material->SetPass(0));
        DrawFullQuad();
        const int v = ToByte(c.factor);
        EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {v, v, v, 255})) << c.fog;
    }
}

TEST_F(GLES20DeviceTest, EveryUploadFormatSamplesItsTexel)
{
    const char* sampling = "Shader \"T\" { Properties { _MainTex (\"B\", 2D) = \"white\" {} }\n"
                           "SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } }";
    struct Case
    {
        const char* name;
        int format;
        std::vector<uint8_t> texel;  // the raw bytes of one texel, repeated over a 4 x 4 level
        Pixel expected;
    };
    const std::vector<uint8_t> argb4444 = {0x23, 0xF1};  // 0xF123: alpha F, red 1, green 2, blue 3
    // Each expected pixel is how a texel in that layout samples. Alpha 8 gives colour 0 plus its
    // alpha, 4-bit channels expand by 17 (0x1 becomes 0x11), and ARGB 32 stores alpha first, so
    // the bytes (40, 10, 20, 30) read as (10, 20, 30, 40).
    const Case cases[] = {
        {"alpha 8", kTexFormatAlpha8, {200}, {0, 0, 0, 200}},
        {"ARGB 4444", kTexFormatARGB4444, argb4444, {0x11, 0x22, 0x33, 0xFF}},
        {"RGB 24", kTexFormatRGB24, {10, 20, 30}, {10, 20, 30, 255}},
        {"RGBA 32", kTexFormatRGBA32, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"ARGB 32", kTexFormatARGB32, {40, 10, 20, 30}, {10, 20, 30, 40}},
        {"RGB 565", kTexFormatRGB565, {0x00, 0xF8}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        ClearTo(0, 0, 0, 0);
        Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        created.push_back(texture);
        // InitTexture allocates the 4 x 4 level that GetRawImageData points to; the loop copies
        // the case's bytes into all 16 texels.
        ASSERT_TRUE(texture->InitTexture(4, 4, c.format, 0, 1)) << c.name;
        uint8_t* data = texture->GetRawImageData();
        for (int i = 0; i < 16; ++i)
            std::memcpy(data + i * c.texel.size(), c.texel.data(), c.texel.size());
        texture->SetFilterMode(kTexFilterNearest);
        // The raw bytes are written before the upload, so they reach GL in the format's own
        // layout.
        texture->UploadTexture(true);
        Quarn::Material* material = MakeMaterial(MakeShader(sampling));
        material->SetTexture(InternShaderPropertyName("_MainTex"), texture);
        ASSERT_NE(nullptr, material->SetPass(0));
        DrawFullQuad();
        EXPECT_TRUE(PixelNear(ReadPixel(16, 16), c.expected)) << c.name;
    }
}

TEST_F(GLES20DeviceTest, NonPowerOfTwoTextureAndBuiltinTextures)
{
    const char* sampling = "Shader \"T\" { Properties { _MainTex (\"B\", 2D) = \"white\" {} _Black (\"K\", 2D) = \"black\" {}"
                           " _Bump (\"N\", 2D) = \"bump\" {} }\n"
                           "SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } }\n"
                           "SubShader { Pass { Cull Off SetTexture [_Black] { combine texture } } } }";
    Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    created.push_back(texture);
    // 3 x 5 is not a power of two in either dimension.
    ASSERT_TRUE(texture->InitTexture(3, 5, kTexFormatRGBA32, 0, 1));
    std::vector<ColorRGBAf> pixels(15, ColorRGBAf(0, 0, 1, 1));
    pixels[14] = ColorRGBAf(1, 0, 0, 1);  // top-right texel
    texture->SetPixels(0, 0, 3, 5, 15, pixels.data(), 0);
    texture->SetFilterMode(kTexFilterNearest);
    texture->Apply(false, false);
    ClearTo(0, 0, 0, 0);
    Quarn::Material* material = MakeMaterial(MakeShader(sampling));
    material->SetTexture(InternShaderPropertyName("_MainTex"), texture);
    ASSERT_NE(nullptr, material->SetPass(0));
    DrawFullQuad();
    // With nearest sampling over the 32 x 32 quad, (30, 30) falls in the top-right texel and (2,
    // 2) in the bottom-left.
    EXPECT_TRUE(PixelNear(ReadPixel(30, 30), {255, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(2, 2), {0, 0, 255, 255}));

    // The built-in "black" and "bump" textures as defaults of texture properties.
    for (auto [property, expected] : {std::pair<const char*, Pixel>{"_Black", {0, 0, 0, 0}},
                                      std::pair<const char*, Pixel>{"_Bump", {127, 127, 255, 127}}})
    {
        // Builds a one-property shader whose default is the built-in texture matching the
        // property: black for _Black, bump for _Bump.
        const std::string text = std::string("Shader \"D\" { Properties { ") + property + " (\"x\", 2D) = \"" +
                                 (std::string(property) == "_Black" ? "black" : "bump") +
                                 "\" {} }\nSubShader { Pass { Cull Off SetTexture [" + property +
                                 "] { combine texture } } } }";
        // Clearing to white makes black, or bump's values, stand out from the background.
        ClearTo(1, 1, 1, 1);
        Quarn::Material* builtin = MakeMaterial(MakeShader(text.c_str()));
        ASSERT_NE(nullptr, builtin->SetPass(0));
        DrawFullQuad();
        EXPECT_TRUE(PixelNear(ReadPixel(16, 16), expected)) << property;
    }
}

TEST_F(GLES20DeviceTest, CubeMapSampledByNormal)
{
    Cubemap* cube = CreateObject<Cubemap>();
    created.push_back(cube);
    // Each face is filled with one solid colour through its raw data, then all six are uploaded
    // once.
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0));
    const uint8_t faceColors[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},
                                      {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    for (int face = 0; face < 6; ++face)
    {
        uint8_t* data = cube->GetRawImageData(face);
        for (int i = 0; i < 16; ++i)
            std::memcpy(data + i * 4, faceColors[face], 4);
    }
    cube->UploadTexture(true);
    Quarn::Material* material = MakeMaterial(MakeShader(
        "Shader \"Cube\" { Properties { _Cube (\"C\", Cube) = \"\" { TexGen CubeNormal } }\n"
        "SubShader { Pass { Cull Off SetTexture [_Cube] { combine texture } } } }"));
    material->SetTexture(InternShaderPropertyName("_Cube"), cube);
    struct Case
    {
        float normal[3];
        int face;
    };
    // CubeNormal uses the vertex normal as the lookup direction. In the usual +X, -X, +Y, -Y, +Z,
    // -Z face order, +Z is face 4, +X is face 0 and -Y is face 3.
    for (const Case& c : {Case{{0, 0, 1}, 4}, Case{{1, 0, 0}, 0}, Case{{0, -1, 0}, 3}})
    {
        ClearTo(0, 0, 0, 0);
        ASSERT_NE(nullptr, material->SetPass(0));
        device->BeginImmediateMode(kPrimitiveQuads);
        // One normal for the whole quad, so every pixel samples the same face.
        device->EmitImmediateNormal(c.normal[0], c.normal[1], c.normal[2]);
        for (auto [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
            device->EmitImmediateVertex(float(x), float(y), 0);
        device->EndImmediateMode();
        const uint8_t* e = faceColors[c.face];
        EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {e[0], e[1], e[2], e[3]})) << "face " << c.face;
    }
}

TEST_F(GLES20DeviceTest, RenderTextureDrawnIntoGrabbedAndReadBack)
{
    RenderTexture* target = CreateObject<RenderTexture>();
    created.push_back(target);
    target->SetWidth(16);
    target->SetHeight(16);
    target->SetDepthFormat(kDepthFormat16);
    ASSERT_TRUE(target->Create());
    ASSERT_TRUE(RenderTexture::SetActive(target));
    // The viewport must match the 16 x 16 target; the fixture's 32 x 32 viewport would reach past
    // its edges.
    device->SetViewport(0, 0, 16, 16);
    ClearTo(0, 1, 0, 1);
    Quarn::Material* red = MakeMaterial(MakeShader(SolidShader("", "(1,0,0,1)").c_str()));
    ASSERT_NE(nullptr, red->SetPass(0));
    DrawQuad(-1, -1, 0, 0);  // bottom-left quarter red
    EXPECT_TRUE(PixelNear(ReadPixel(2, 2), {255, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(12, 12), {0, 255, 0, 255}));

    // Read back into other formats.
    Image rgb(16, 16, kTexFormatRGB24), alpha(16, 16, kTexFormatAlpha8), argb(16, 16, kTexFormatARGB32);
    ASSERT_TRUE(device->ReadbackImage(rgb, 0, 0, 16, 16, 0, 0));
    ASSERT_TRUE(device->ReadbackImage(alpha, 0, 0, 16, 16, 0, 0));
    ASSERT_TRUE(device->ReadbackImage(argb, 0, 0, 16, 16, 0, 0));
    // At row 2, pixel 2 is red, so byte 0 of the 3-byte texel is 255; at row 12, pixel 12 is
    // green, so byte 1 is 255.
    EXPECT_EQ(255, rgb.GetRowPtr(2)[2 * 3 + 0]);
    EXPECT_EQ(255, rgb.GetRowPtr(12)[12 * 3 + 1]);
    // Alpha 8 keeps only alpha, which is 255 for the opaque red.
    EXPECT_EQ(255, alpha.GetRowPtr(2)[2]);
    const uint8_t* p = argb.GetRowPtr(2) + 2 * 4;
    // ARGB 32 puts alpha first, so opaque red reads as 255, 255, 0, 0.
    EXPECT_EQ((std::vector<int>{255, 255, 0, 0}), (std::vector<int>{p[0], p[1], p[2], p[3]}));
    Image unsupported(16, 16, kTexFormatRGB565);
    // RGB 565 is not accepted as a read-back format, so the call returns false.
    EXPECT_FALSE(device->ReadbackImage(unsupported, 0, 0, 16, 16, 0, 0));

    // Back to the screen, sample the texture.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    // The screen viewport is restored after leaving the 16 x 16 target.
    device->SetViewport(0, 0, kSize, kSize);
    ClearTo(0, 0, 0, 1);
    Quarn::Material* sample = MakeMaterial(MakeShader(
        "Shader \"T\" { Properties { _MainTex (\"B\", 2D) = \"white\" {} }\n"
        "SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } }"));
    sample->SetTexture(InternShaderPropertyName("_MainTex"), target);
    ASSERT_NE(nullptr, sample->SetPass(0));
    DrawFullQuad();
    // The 16 x 16 texture is stretched over 32 x 32: (4, 4) samples the red bottom-left quarter
    // and (28, 28) samples the green remainder.
    EXPECT_TRUE(PixelNear(ReadPixel(4, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(28, 28), {0, 255, 0, 255}));

    // Grab a blue screen rectangle into the texture and sample it again.
    ClearTo(0, 0, 1, 1);
    // One grab is one copy, however many GL steps the device takes for it.
    const int copies = device->GetFrameStats().renderTextureCopies;
    // Copies the lower-left 16 x 16 of the blue screen into the texture, replacing both the red
    // and the green.
    target->GrabPixels(0, 0, 16, 16);
    EXPECT_EQ(copies + 1, device->GetFrameStats().renderTextureCopies);
    ClearTo(0, 0, 0, 1);
    ASSERT_NE(nullptr, sample->SetPass(0));
    DrawFullQuad();
    EXPECT_TRUE(PixelNear(ReadPixel(4, 4), {0, 0, 255, 255}));
}

TEST_F(GLES20DeviceTest, ImmediateBatchesSplitWithoutASeam)
{
    // Every GL call goes through a counting table, so the number of draw calls in a batch can be
    // read.
    CountingGLTable counting(HostGLContext::Shared()->GL());
    InstallDeviceOnTable(counting.Table());
    Quarn::Material* white = MakeMaterial(MakeShader(SolidShader("", "(1,1,1,1)").c_str()));

    // 100 triangles: 252 + 48 vertices.
    ClearTo(0, 0, 0, 1);
    ASSERT_NE(nullptr, white->SetPass(0));
    // Counts are reset after SetPass, so only the immediate batch's own calls are counted.
    counting.ResetCounts();
    device->BeginImmediateMode(kPrimitiveTriangles);
    for (int t = 0; t < 100; ++t)
    {
        const float x0 = -1 + 2.0f * t / 100, x1 = -1 + 2.0f * (t + 1) / 100;
        device->EmitImmediateVertex(x0, -1, 0);
        device->EmitImmediateVertex(x1, -1, 0);
        device->EmitImmediateVertex(x1, 1, 0);
    }
    device->EndImmediateMode();
    // Two calls mean the 300 vertices were split once, and on a whole-triangle boundary.
    EXPECT_EQ(2, counting.Count("DrawArrays"));

    // A strip of 300 vertices across the screen: the cut leaves no gap.
    ClearTo(0, 0, 0, 1);
    ASSERT_NE(nullptr, white->SetPass(0));
    device->BeginImmediateMode(kPrimitiveTriangleStripDeprecated);
    for (int i = 0; i < 300; ++i)
    {
        // i / 2 runs from 0 to 149, so each pair of vertices steps from x = -1 to 1, alternating
        // between the bottom and top edges.
        const float x = -1 + 2.0f * (i / 2) / 149;
        device->EmitImmediateVertex(x, (i % 2) ? 1.0f : -1.0f, 0);
    }
    device->EndImmediateMode();
    // Every column of the middle row must be white; a cut that dropped the triangles bridging the
    // two batches would leave a black column.
    for (int x = 0; x < kSize; ++x)
        ASSERT_TRUE(PixelNear(ReadPixel(x, 16), {255, 255, 255, 255})) << "column " << x;
    ReleaseDeviceOnTable();
}

TEST_F(GLES20DeviceTest, MipMapsRegeneratedWhenLeavingTheTarget)
{
    // ES 2.0 reports no render-texture mip maps by default; the switch-back rule applies where it does.
    const bool saved = gGraphicsCaps.hasRenderTextureMipMaps;
    // Forced on so the target gets a mip chain; the saved value is put back at the end.
    gGraphicsCaps.hasRenderTextureMipMaps = true;
    RenderTexture* target = CreateObject<RenderTexture>();
    created.push_back(target);
    target->SetWidth(16);
    target->SetHeight(16);
    target->SetMipMap(true);
    target->SetFilterMode(kTexFilterTrilinear);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Capture surrounds SetActive because creating the mip-mapped target is what prints the
    // warning.
    ASSERT_TRUE(RenderTexture::SetActive(target));
    const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              output.find("WARNING: Render target created with mip-map chain - potential performance penalty!\n"));
    device->SetViewport(0, 0, 16, 16);
    // Only level 0 is cleared red; the smaller levels are red only if they are regenerated when
    // the target is left.
    ClearTo(1, 0, 0, 1);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    device->SetViewport(0, 0, kSize, kSize);
    ClearTo(0, 0, 0, 1);
    Quarn::Material* sample = MakeMaterial(MakeShader(
        "Shader \"T\" { Properties { _MainTex (\"B\", 2D) = \"white\" {} }\n"
        "SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } }"));
    sample->SetTexture(InternShaderPropertyName("_MainTex"), target);
    ASSERT_NE(nullptr, sample->SetPass(0));
    // The whole texture on one pixel: only the smallest levels are sampled.
    const float pixel = 2.0f / kSize;
    // The span from 0 to 2/32 in clip space is one pixel of the 32 x 32 screen, at (16, 16). The
    // 16 x 16 texture minified that far is sampled from its smallest levels under trilinear
    // filtering.
    DrawQuad(0, 0, pixel, pixel);
    EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {255, 0, 0, 255}));
    gGraphicsCaps.hasRenderTextureMipMaps = saved;
}

// A texture whose texels are all opaque white is drawn without a fetch; anything GL would sample
// differently (another format, an incomplete mip chain, texels written since) still samples.
TEST_F(GLES20DeviceTest, OnlyTexturesSampledAsOpaqueWhiteSkipTheFetch)
{
    Quarn::Material* material = MakeMaterial(MakeShader(
        "Shader \"T\" { Properties { _MainTex (\"B\", 2D) = \"white\" {} }\n"
        "SubShader { Pass { Cull Off SetTexture [_MainTex] { constantColor (0.2, 0.4, 0.6, 0.8) "
        "combine texture * constant } } } }"));
    // The pass's constant colour times 255. An opaque white texel multiplied by the constant
    // leaves it unchanged.
    const Pixel constant = {51, 102, 153, 204};
    enum After
    {
        kNothing,
        kNoMaxLevel,
        kRedSubImage,
        kRenderedInto
    };
    struct Case
    {
        const char* name;
        int format;
        int texelBytes;
        uint8_t fill;
        uint8_t lastByte;  // of the base level
        int mipCount;      // levels uploaded from 4 x 4 down
        bool mipmapped;    // sampled with mipmaps
        After after;
        bool white;
        Pixel expected;
    };
    // Worked cases: grey 0x80 (about 0.502) times the constant gives (26, 51, 77, 102). Alpha 8
    // samples as (0, 0, 0, 1), leaving only the constant's alpha, 204. Red texels give (51, 0, 0,
    // 204).
    const Case cases[] = {
        {"RGBA 32", kTexFormatRGBA32, 4, 0xFF, 0xFF, 1, false, kNothing, true, constant},
        {"RGB 24", kTexFormatRGB24, 3, 0xFF, 0xFF, 1, false, kNothing, true, constant},
        {"full mip chain", kTexFormatRGBA32, 4, 0xFF, 0xFF, 3, true, kNothing, true, constant},
        // One level sampled with mipmaps is complete where the upload sets the maximum level;
        // without that GL samples the incomplete texture opaque black.
        {"one level, maximum level set", kTexFormatRGBA32, 4, 0xFF, 0xFF, 1, true, kNothing, true, constant},
        {"one level, no maximum level", kTexFormatRGBA32, 4, 0xFF, 0xFF, 1, true, kNoMaxLevel, false, {0, 0, 0, 204}},
        {"one texel's alpha", kTexFormatRGBA32, 4, 0xFF, 0x00, 1, false, kNothing, false, constant},
        {"alpha 8", kTexFormatAlpha8, 1, 0xFF, 0xFF, 1, false, kNothing, false, {0, 0, 0, 204}},
        {"grey", kTexFormatRGBA32, 4, 0x80, 0x80, 1, false, kNothing, false, {26, 51, 77, 102}},
        {"sub-image written", kTexFormatRGBA32, 4, 0xFF, 0xFF, 1, false, kRedSubImage, false, {51, 0, 0, 204}},
        {"rendered into", kTexFormatRGBA32, 4, 0xFF, 0xFF, 1, false, kRenderedInto, false, {51, 0, 0, 204}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TextureID id = device->CreateTextureID();
        std::vector<uint8_t> texels;
        // Levels of 4 x 4, 2 x 2 and 1 x 1 are packed back to back with one byte value throughout;
        // mipCount 3 gives 16 + 4 + 1 texels.
        for (int level = 0, size = 4; level < c.mipCount; ++level, size /= 2)
            texels.insert(texels.end(), size_t(size * size * c.texelBytes), c.fill);
        // Sets the last byte of the base level: the alpha of the top-right texel for RGBA 32, its
        // blue for RGB 24, and the only byte of the last texel for Alpha 8.
        texels[size_t(16 * c.texelBytes - 1)] = c.lastByte;
        const bool maxLevel = gGraphicsCaps.hasTextureMaxLevel;
        // The cap is cleared only for the upload, so the device does not set the maximum level; it
        // is restored right after, so later cases keep it.
        if (c.after == kNoMaxLevel)
            gGraphicsCaps.hasTextureMaxLevel = false;
        device->UploadTexture2D(id, kTexDim2D, texels.data(), 4, 4, TextureFormat(c.format), c.mipCount, 0, 0);
        gGraphicsCaps.hasTextureMaxLevel = maxLevel;
        // Nearest filtering, with the last argument choosing mipmapped sampling for the case.
        device->SetTextureParams(id, kTexDim2D, kTexFilterNearest, kTexWrapRepeat, 1, c.mipmapped);
        int memory = 0, depthMemory = 0;
        RenderSurfaceHandle surface = nullptr, depth = nullptr;
        if (c.after == kRedSubImage)
        {
            const std::vector<uint8_t> red = {0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF};
            // Four one-row writes cover the whole 4 x 4 base level in red after the white upload.
            for (int y = 0; y < 4; ++y)
                device->UploadTextureSubData2D(id, red.data(), 0, 0, y, 4, 1, kTexFormatRGBA32);
        }
        else if (c.after == kRenderedInto)
        {
            // The texture becomes a render target of the same size, cleared to red.
            surface = device->CreateRenderColorSurface(id, 4, 4, 0, true, false, false, memory);
            depth = device->CreateRenderDepthSurface(0, 4, 4, kDepthFormat16, true, false, depthMemory);
            ASSERT_NE(nullptr, surface);
            ASSERT_NE(nullptr, depth);
            // Renders into the texture, then returns to the default target and the screen viewport
            // before the texture is drawn with.
            device->SetRenderTargets(surface, depth, 0);
            device->SetViewport(0, 0, 4, 4);
            ClearTo(1, 0, 0, 1);
            device->SetRenderTargets(nullptr, nullptr, 0);
            device->SetViewport(0, 0, kSize, kSize);
        }
        ClearTo(0, 0, 0, 0);
        ASSERT_NE(nullptr, material->SetPass(0));
        // Bound after SetPass, so this texture replaces whatever the pass put on unit 0.
        device->SetTexture(0, id, kTexDim2D);
        // The lower-left texel of the texture, away from the one whose last byte differs.
        DrawQuad(-1, -1, 1, 1);
        // Bit 0 of whiteUnits records whether unit 0 was treated as opaque white in the last draw.
        EXPECT_EQ(c.white, (GfxDeviceGLES20::GetLastDrawnKey().whiteUnits & 1) != 0);
        EXPECT_TRUE(PixelNear(ReadPixel(2, 2), c.expected));
        // The surfaces and the texture ID are freed every case, using the memory sizes reported
        // when they were created.
        if (surface != nullptr)
            device->DestroyRenderSurface(surface, memory);
        if (depth != nullptr)
            device->DestroyRenderSurface(depth, depthMemory);
        device->DeleteTexture(id);
    }
}
