#pragma once
// A headless ES 2.0 context with the device installed, built-in textures generated and helpers to
// draw screen-space quads and read pixels back.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Classes/GlesSupport.h"
#include "External/shivra/Library/properties.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EngineClassesEnvironment.h"

typedef std::array<int, 4> Pixel;

class GLES20DeviceTest : public testing::Test
{
protected:
    static constexpr int kSize = 32;

    void SetUp() override
    {
        HostOptions options;
        options.headless = true;
        options.width = kSize;
        options.height = kSize;
        SetHostOptions(options);
        ASSERT_TRUE(InitializeGfxDevice());
        ASSERT_EQ(kGfxRendererOpenGLES20, GetGfxDevice().GetRenderer());
        device = static_cast<GfxDeviceGLES20*>(&GetGfxDevice());
        ResetBuiltinTexturesForTests();
        InitializeBuiltinTextures();
        device->SetViewport(0, 0, kSize, kSize);
        ResetMatrices();
    }
    void TearDown() override
    {
        DeleteCreatedObjects();
        ResetBuiltinTexturesForTests();
        Shivra::ReleasePropertyGlobals();
        DestroyGfxDevice();
        DestroyWindowAndContext();
    }

    // Shaders and materials give their device resources back to the device they find: a test that
    // destroys its own device calls this first, or those resources are lost.
    void DeleteCreatedObjects()
    {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DeleteObject(*it);
        created.clear();
    }

    // Replaces the device with one that calls through `table` (a counting wrapper, say). The device
    // reads the table to its last call: the test ends with ReleaseDeviceOnTable while it lives.
    void InstallDeviceOnTable(const HostGL::Functions& table)
    {
        SetGfxDevice(new GfxDeviceGLES20(table));
        device = static_cast<GfxDeviceGLES20*>(&GetGfxDevice());
        ResetBuiltinTexturesForTests();
        InitializeBuiltinTextures();
        device->SetViewport(0, 0, kSize, kSize);
        ResetMatrices();
    }
    void ReleaseDeviceOnTable()
    {
        DeleteCreatedObjects();
        device = nullptr;
        DestroyGfxDevice();
    }

    void ResetMatrices()
    {
        const float* identity = Matrix4x4f::identity.GetPtr();
        device->SetProjectionMatrix(identity);
        device->SetViewMatrix(identity);
        device->SetWorldMatrix(identity);
    }

    void ClearTo(float r, float g, float b, float a = 1)
    {
        const float color[4] = {r, g, b, a};
        device->Clear(kClearAll, color, 1.0f, 0);
    }

    Shader* MakeShader(const char* text)
    {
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

    // A quad in clip space from (x0, y0) to (x1, y1) at depth z, texture coordinates 0-1 over it.
    void DrawQuad(float x0, float y0, float x1, float y1, float z = 0, const float* color = nullptr)
    {
        device->BeginImmediateMode(kPrimitiveQuads);
        if (color)
            device->EmitImmediateColor(color[0], color[1], color[2], color[3]);
        const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
        for (const auto& c : corners)
        {
            device->EmitImmediateTexCoordAll(c[2], c[3]);
            device->EmitImmediateNormal(0, 0, -1);
            device->EmitImmediateVertex(c[0], c[1], z);
        }
        device->EndImmediateMode();
    }
    void DrawFullQuad(float z = 0) { DrawQuad(-1, -1, 1, 1, z); }

    Pixel ReadPixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(device->ReadbackPixels(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    GfxDeviceGLES20* device = nullptr;
    std::vector<Object*> created;
};

// Within 2/255 per channel (alpha included unless ignored).
inline testing::AssertionResult PixelNear(const Pixel& actual, const Pixel& expected, bool ignoreAlpha = false)
{
    for (int c = 0; c < (ignoreAlpha ? 3 : 4); ++c)
        if (std::abs(actual[c] - expected[c]) > 2)
            return testing::AssertionFailure() << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                               << ", " << actual[3] << ") expected (" << expected[0] << ", "
                                               << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
    return testing::AssertionSuccess();
}
