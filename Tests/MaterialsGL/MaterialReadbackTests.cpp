// Materials drawn through parsed shaders on a real headless context and read back, once on each
// device kind, so the pass set-up, the texture combiners and the property look-ups are checked
// against what the GPU actually draws.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Classes/GlesSupport.h"
#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/properties.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/HeadlessDevice.h"

namespace
{
// Read-back RGBA is held as 0-255 ints, so channel differences can go negative in PixelNear
// without wrapping.
typedef std::array<int, 4> Pixel;

// Describes one headless device to run the suite on. forceES1 selects the ES 1.1 device, and name
// becomes the test-name suffix.
struct DeviceKind
{
    bool forceES1;
    const char* name;
};

// Allows 2 levels per channel for GPU rounding, so an expected 128 accepts 126 to 130. It returns
// an AssertionResult so that EXPECT_TRUE prints both colours on failure.
testing::AssertionResult PixelNear(const Pixel& actual, const Pixel& expected)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(actual[c] - expected[c]) > 2)
            return testing::AssertionFailure() << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                               << ", " << actual[3] << ") expected (" << expected[0] << ", "
                                               << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
    return testing::AssertionSuccess();
}

// The colour of a material's "_Color" through a combiner; culling stays on (the default), so a
// back-facing quad drawn with it must vanish.
const char* const kColorShader = "Shader \"Test/Colored\" {\n"
                                 "  Properties { _Color (\"Main Color\", Color) = (1,1,1,1) }\n"
                                 "  SubShader { Pass { SetTexture [_Dummy] { constantColor [_Color] combine constant } } }\n"
                                 "}\n";

class MaterialOnDevice : public testing::TestWithParam<DeviceKind>
{
protected:
    // The viewport is 32 x 32, so clip-space x from -1 to 0 covers pixels 0 to 15. Pixel 8 is
    // therefore in the left half and pixel 24 in the right half.
    static constexpr int kSize = 32;

    // Identity projection, view and world matrices make vertex positions clip-space positions
    // directly, which DrawQuad and every pixel check depend on.
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(GetParam().forceES1, kSize, kSize));
        device = &GetGfxDevice();
        // The built-in textures are reset before they are initialised, so each test gets fresh
        // ones made on its own new device.
        ResetBuiltinTexturesForTests();
        InitializeBuiltinTextures();
        device->SetViewport(0, 0, kSize, kSize);
        const float* identity = Matrix4x4f::identity.GetPtr();
        device->SetProjectionMatrix(identity);
        device->SetViewMatrix(identity);
        device->SetWorldMatrix(identity);
        const float black[4] = {0, 0, 0, 1};
        // The target is cleared to opaque black, so any pixel left undrawn reads as kBlack.
        device->Clear(kClearAll, black, 1.0f, 0);
    }
    void TearDown() override
    {
        // Objects are deleted newest first, so instances go before the materials and shaders they
        // were made from. The device and context are destroyed last.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DeleteObject(*it);
        created.clear();
        ResetBuiltinTexturesForTests();
        Shader::DeleteErrorShader();
        Shivra::ReleasePropertyGlobals();
        DestroyGfxDevice();
        DestroyWindowAndContext();
    }

    Shader* MakeShader(const char* text)
    {
        // Every created object goes into created, so TearDown frees it even when the test stops at
        // an assertion.
        Shader* shader = CreateObject<Shader>();
        created.push_back(shader);
        shader->SetScript(text);
        return shader;
    }
    Quarn::Material* MakeMaterial(Shader* shader)
    {
        Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
        created.push_back(material);
        return material;
    }
    Texture2D* MakeTexture(int width, int height, const std::vector<ColorRGBAf>& pixels)
    {
        Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        created.push_back(texture);
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
        texture->SetPixels(0, 0, width, height, int(pixels.size()), pixels.data(), 0);
        // Nearest filtering keeps each texel a flat block, so every sampled pixel carries one
        // texel's exact colour.
        texture->SetFilterMode(kTexFilterNearest);
        texture->Apply(false, false);
        return texture;
    }

    // A quad over the clip-space rectangle, texture coordinates 0-1 over it. The devices take
    // clockwise triangles as front faces; `backFacing` winds the quad the other way.
    void DrawQuad(float x0, float y0, float x1, float y1, bool backFacing = false)
    {
        device->BeginImmediateMode(kPrimitiveQuads);
        // Each corner is x, y, u, v, running counter-clockwise from the bottom-left.
        float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
        // Swapping the second and fourth corners gives bottom-left, top-left, top-right,
        // bottom-right, which is clockwise and front-facing. backFacing keeps the
        // counter-clockwise order.
        if (!backFacing)
            std::swap(corners[1], corners[3]);
        for (const auto& c : corners)
        {
            device->EmitImmediateTexCoordAll(c[2], c[3]);
            device->EmitImmediateNormal(0, 0, -1);
            device->EmitImmediateVertex(c[0], c[1], 0);
        }
        device->EndImmediateMode();
    }
    void DrawWith(Quarn::Material& material, float x0, float y0, float x1, float y1, bool backFacing = false)
    {
        // A null pass fails the ASSERT, which returns only from this helper. The test then carries
        // on, and its pixel checks fail too.
        ASSERT_NE(nullptr, material.SetPass(0));
        DrawQuad(x0, y0, x1, y1, backFacing);
    }

    Pixel ReadPixel(int x, int y)
    {
        // The buffer is zero-initialised, so a failed read-back gives zeros instead of stack
        // contents.
        uint8_t rgba[4] = {};
        EXPECT_TRUE(device->ReadbackPixels(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    GfxDevice* device = nullptr;
    // Holds the objects this test owns, in creation order. TearDown deletes them in reverse order.
    std::vector<Object*> created;
};

const Pixel kMagenta = {255, 0, 255, 255};
const Pixel kBlack = {0, 0, 0, 255};
}

TEST_P(MaterialOnDevice, ShaderWithBrokenTextDrawsMagentaWithCullingOffUntilValidTextArrives)
{
    // The text has unbalanced braces and an unknown command, so the shader must come out
    // unsupported.
    Shader* shader = MakeShader("Shader \"Test/Broken\" { SubShader { Pass { NoSuchCommand 3 } }");
    EXPECT_FALSE(shader->IsSupported());
    Quarn::Material* material = MakeMaterial(shader);
    // The colour is set, but the error output ignores it, so both halves must still read magenta.
    material->SetColor(InternShaderPropertyName("_Color"), ColorRGBAf(0, 1, 0, 1));

    // Left half front-facing, right half back-facing: the error shader draws both.
    DrawWith(*material, -1, -1, 0, 1);
    DrawWith(*material, 0, -1, 1, 1, true);
    EXPECT_TRUE(PixelNear(ReadPixel(8, 16), kMagenta));
    EXPECT_TRUE(PixelNear(ReadPixel(24, 16), kMagenta));

    // Valid text makes the same asset supported; its users draw with the new passes and their colour.
    ASSERT_TRUE(shader->SetScript(kColorShader));
    EXPECT_TRUE(shader->IsSupported());
    material->SetColor(InternShaderPropertyName("_Color"), ColorRGBAf(0, 1, 0, 1));
    const float black[4] = {0, 0, 0, 1};
    // The target is cleared first, so the earlier magenta cannot satisfy the checks that follow.
    device->Clear(kClearAll, black, 1.0f, 0);
    DrawWith(*material, -1, -1, 0, 1);
    DrawWith(*material, 0, -1, 1, 1, true);
    EXPECT_TRUE(PixelNear(ReadPixel(8, 16), {0, 255, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(24, 16), kBlack)) << "culled as the parsed pass asks";
}

TEST_P(MaterialOnDevice, TexturedQuadThroughFixedFunctionCombinersReadsBackTextureTimesColour)
{
    Shader* shader = MakeShader("Shader \"Test/Textured\" {\n"
                                "  Properties { _Color (\"Tint\", Color) = (1,1,1,1)\n"
                                "               _MainTex (\"Base\", 2D) = \"white\" {} }\n"
                                "  SubShader { Pass {\n"
                                "    SetTexture [_MainTex] { constantColor [_Color] combine texture * constant }\n"
                                "  } }\n"
                                "}\n");
    // The shader must parse before anything is drawn, or the checks would only see the magenta
    // error output.
    ASSERT_TRUE(shader->IsSupported());
    Quarn::Material* material = MakeMaterial(shader);
    // 2 x 2, bottom row first: red, green / blue, white.
    Texture2D* texture = MakeTexture(2, 2, {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                            ColorRGBAf(1, 1, 1, 1)});
    material->SetTexture(InternShaderPropertyName("_MainTex"), texture);
    material->SetColor(InternShaderPropertyName("_Color"), ColorRGBAf(1, 0.5f, 1, 1));

    DrawWith(*material, -1, -1, 1, 1);
    // Pixel (4, 4) samples the bottom-left texel, which is red. Red has no green, so the tint's
    // 0.5 green does not show.
    EXPECT_TRUE(PixelNear(ReadPixel(4, 4), {255, 0, 0, 255}));
    // The green texel times the tint's 0.5 green gives 128.
    EXPECT_TRUE(PixelNear(ReadPixel(28, 4), {0, 128, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(4, 28), {0, 0, 255, 255}));
    // The white texel times the tint (1, 0.5, 1) gives (255, 128, 255).
    EXPECT_TRUE(PixelNear(ReadPixel(28, 28), {255, 128, 255, 255}));

    // The texture placement moves with the material: an offset of half a texture swaps the columns.
    material->SetTextureScaleOffsetComponent(InternShaderPropertyName("_MainTex"), 2, 0.5f);
    // This draw goes over the previous quad without a clear, and the new quad covers every pixel
    // that is checked.
    DrawWith(*material, -1, -1, 1, 1);
    EXPECT_TRUE(PixelNear(ReadPixel(4, 4), {0, 128, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(28, 4), {255, 0, 0, 255}));
}

TEST_P(MaterialOnDevice, InstanceAndPropertyBlockDrawTheirOwnColourAndLeaveTheSharedMaterialAlone)
{
    const int colorName = InternShaderPropertyName("_Color");
    Quarn::Material* shared = MakeMaterial(MakeShader(kColorShader));
    shared->SetColor(colorName, ColorRGBAf(1, 0, 0, 1));

    // Any objects stand in for the two owning renderers.
    Object* firstRenderer = CreateObject<Shader>();
    Object* secondRenderer = CreateObject<Shader>();
    created.push_back(firstRenderer);
    created.push_back(secondRenderer);
    // The first request for an owner makes a copy of the shared material, so the result must not
    // be shared.
    Quarn::Material* instance = Quarn::Material::GetInstantiatedMaterial(shared, firstRenderer);
    ASSERT_NE(instance, shared);
    created.push_back(instance);
    instance->SetColor(colorName, ColorRGBAf(0, 1, 0, 1));

    // Asking again with the instance and the same owner must return the same instance rather than
    // a second copy.
    EXPECT_EQ(instance, Quarn::Material::GetInstantiatedMaterial(instance, firstRenderer)) << "made once per owner";

    // A per-object block over a second instance: one vector record giving blue.
    Quarn::Material* blocked = Quarn::Material::GetInstantiatedMaterial(shared, secondRenderer);
    ASSERT_NE(blocked, shared);
    created.push_back(blocked);
    // The record is laid out as a 4-byte property name, then a 4-byte kind (1 meaning a vector),
    // then 16 bytes of float4, making 24 bytes. usedBytes tells ApplyPropertyBlock how much of
    // records to read.
    Quarn::MaterialPropertyBlock block;
    const int32_t kindVector = 1;
    const float blue[4] = {0, 0, 1, 1};
    std::memcpy(block.records, &colorName, 4);
    std::memcpy(block.records + 4, &kindVector, 4);
    std::memcpy(block.records + 8, blue, 16);
    block.usedBytes = 24;
    // The block is applied to the second instance only, so neither the first instance nor the
    // shared material sees blue.
    Quarn::ApplyPropertyBlock(block, *blocked);

    // The three strips cover pixels 4, 16 and 28 across the 32-pixel width. For example, pixel
    // 16's centre is at clip x 0.03, which falls inside -0.33 to 0.33.
    DrawWith(*instance, -1, -1, -0.34f, 1);
    DrawWith(*blocked, -0.33f, -1, 0.33f, 1);
    DrawWith(*shared, 0.34f, -1, 1, 1);
    EXPECT_TRUE(PixelNear(ReadPixel(4, 16), {0, 255, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {0, 0, 255, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(28, 16), {255, 0, 0, 255})) << "the shared material kept its colour";
}

// Only the ES 2.0 device builds parsed passes on this headless context so far; the ES 1.1 entry
// belongs in this list once its device does.
INSTANTIATE_TEST_SUITE_P(Devices, MaterialOnDevice, testing::Values(DeviceKind{false, "ES20"}),
                         [](const testing::TestParamInfo<DeviceKind>& info) { return info.param.name; });
