/*
 * Runs each suite once per DeviceKind. SetUp starts the headless device first, then the engine
 * classes and built-in textures. Next it makes each shader in kRows persistent at its path ID and
 * hands the table to the resource manager, and only then installs the RenderManager and the
 * extras. RenderFrame and the derived fixtures fill m_Pixels, which At and Near read. TearDown
 * undoes this setup and stops the device last.
 */
#pragma once
// A headless context of either device kind with a render manager, the built-in shaders the
// extras draw with (compiled from Content/Shaders and placed at their built-in resource path
// IDs) and helpers to make cameras, textures and read pixels back.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "External/shivra/Library/properties.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderExtras.h"
#include "Runtime/Camera/RenderExtrasHooks.h"
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/HeadlessDevice.h"

namespace ExtrasTest
{
// forceES1 goes to StartHeadlessDevice; name becomes the suffix of each parameterised test's name
// through DeviceName.
struct DeviceKind
{
    bool forceES1;
    const char* name;
};

// The four 8-bit channels are widened to int, so Near can subtract them without wrapping.
typedef std::array<int, 4> Pixel;

// Paths are built from QUARN_SOURCE_DIR, so shader sources come from the source tree at run time,
// and the whole file is read through rdbuf.
inline std::string ReadContentShader(const std::string& file)
{
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/Content/Shaders/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExtrasOnDevice : public testing::TestWithParam<DeviceKind>
{
protected:
    // One size serves the headless surface, the window rectangle and every readback.
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;

    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(GetParam().forceES1, kWidth, kHeight));
        PostInitializeEngineClasses();
        ResetBuiltinTexturesForTests();
        InitializeBuiltinTextures();
        m_Persistent = std::make_unique<PathNamePersistentManager>(2);
        static const BuiltinResourceRow kRows[] = {
            {9000, "Internal-GUITextureClip.shader", "Shader"},
            {9001, "Internal-GUITextureClipText.shader", "Shader"},
            {9002, "Internal-GUITexture.shader", "Shader"},
            {102, "Internal-Flare.shader", "Shader"},
            {105, "Internal-Halo.shader", "Shader"},
            {66, "Internal-BlitCopy.shader", "Shader"},
        };
        // Each shader must sit at its row's path ID before InitializeResourcesFromTable reads the
        // same rows, so that each table entry resolves to the shader just created.
        for (const BuiltinResourceRow& row : kRows)
        {
            Shader* shader = CreateObject<Shader>();
            shader->SetScript(ReadContentShader(row.name));
            ASSERT_TRUE(m_Persistent->MakeObjectPersistentAtPathID(shader->GetInstanceID(),
                                                                    BuiltinResourceManager::kResourcePath, row.pathID));
        }
        GetBuiltinResourceManager().InitializeResourcesFromTable(BuiltinResourceManager::kResourcePath, kRows,
                                                                 sizeof kRows / sizeof kRows[0]);
        manager = CreateObject<RenderManager>();
        SetManagerInTable(kRenderManager, manager);
        manager->SetWindowRect(Rectf(0, 0, kWidth, kHeight));
        RegisterRenderExtras();
        ApplyGUIElementRequests();
    }
    void TearDown() override
    {
        // Applying the queued GUI element requests both before and after deleting the objects also
        // applies any requests made during the deletion.
        ApplyGUIElementRequests();
        TestSupport::DeleteAllObjectsAndManagers();
        ApplyGUIElementRequests();
        CleanupGUITextureMaterial();
        SetRenderExtras(nullptr);
        GetBuiltinResourceManager().Clear();
        m_Persistent.reset();
        ResetBuiltinTexturesForTests();
        Shader::DeleteErrorShader();
        Shivra::ReleasePropertyGlobals();
        TestSupport::StopHeadlessDevice();
    }

    // A camera clearing to black, at the origin looking down +z.
    Camera& NewCamera()
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Cam");
        Camera* camera = CreateObject<Camera>();
        camera->Reset();
        go.AddComponentInternal(camera);
        camera->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        return *camera;
    }
    // Uses the same create, reset, attach and wake order as NewCamera.
    template<class T>
    T& AddComponent(Quarn::GameObject& go)
    {
        T* component = CreateObject<T>();
        component->Reset();
        go.AddComponentInternal(component);
        component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *component;
    }

    // A texture whose columns x < split are `left` and the others `right`.
    Texture2D* MakeTexture(int width, int height, ColorRGBAf left, ColorRGBAf right, int split)
    {
        // Pixels are stored row by row at y * width + x, starting from row 0.
        std::vector<ColorRGBAf> pixels(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] = x < split ? left : right;
        Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
        texture->SetPixels(0, 0, width, height, int(pixels.size()), pixels.data(), 0);
        // Nearest filtering keeps the split between the two colours sharp when the texture is
        // stretched; Apply then uploads the pixels.
        texture->SetFilterMode(kTexFilterNearest);
        texture->Apply(false, false);
        return texture;
    }

    // UpdateChangedRenderers runs before RenderAllCameras so that renderer changes made since the
    // last frame are in place; the readback stores 4 bytes per pixel.
    void RenderFrame()
    {
        UpdateChangedRenderers();
        RenderAllCameras(*manager);
        m_Pixels.assign(size_t(kWidth) * kHeight * 4, 0);
        ASSERT_TRUE(GetGfxDevice().ReadbackPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
    }
    // (x, y) from the lower-left corner, as GL reads.
    Pixel At(int x, int y) const
    {
        // For example, (1, 1) starts at byte (1 * 480 + 1) * 4 = 1924.
        const uint8_t* p = &m_Pixels[(size_t(y) * kWidth + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Only red, green and blue are compared, and each may differ by the tolerance; alpha is
    // printed nowhere and never checked.
    static testing::AssertionResult Near(const Pixel& actual, const Pixel& expected, int tolerance = 3)
    {
        for (int c = 0; c < 3; ++c)
            if (std::abs(actual[c] - expected[c]) > tolerance)
                return testing::AssertionFailure() << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                                   << ") expected (" << expected[0] << ", " << expected[1] << ", "
                                                   << expected[2] << ")";
        return testing::AssertionSuccess();
    }

    RenderManager* manager = nullptr;
    std::unique_ptr<PathNamePersistentManager> m_Persistent;
    std::vector<uint8_t> m_Pixels;
};

// Turns the parameter into the test-name suffix, for example ES20 or ES11.
inline std::string DeviceName(const testing::TestParamInfo<DeviceKind>& info)
{
    return info.param.name;
}
} // namespace ExtrasTest
