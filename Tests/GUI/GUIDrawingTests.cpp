/*
 * Checks GUI drawing against a recording device. DrawGUITexture and TextMeshGenerator2 write into
 * RecordingDynamicVBO, which keeps every chunk and every draw so the tests can compare bytes and
 * counts. The fixture saves the global graphics caps, installs the device and builds a material
 * from the texture-clip shader read from the source tree. TearDown flushes cached text meshes and
 * frees resources before removing the device, and restores the caps last. A derived fixture checks
 * that each GUI shader builds and whether it samples the clip texture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "External/shivra/Library/PassContext.h"
#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/GUI/FontFixtures.h"
#include "Tests/Support/CallRecordingGfxDevice.h"
#include "Tests/Support/EngineClassesEnvironment.h"

using Quarn::Material;

namespace
{
// The device's per-frame buffer, keeping every chunk written and every draw asked for.
class RecordingDynamicVBO : public DynamicVBO
{
public:
    // One GetChunk request: the mask, buffers sized for the caller's maximum, and, after release,
    // the vertex count used and the indices trimmed to those written.
    struct Chunk
    {
        uint32_t channelMask;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        int vertexCount = 0;
    };
    std::vector<Chunk> chunks;
    std::vector<int> drawnTriangles;

    // Vertex storage is maxVertices times the stride for the mask, so the caller may fill up to
    // the maximum it asked for.
    bool GetChunk(uint32_t mask, int maxVertices, int maxIndices, ChunkRenderMode, void** outVertices,
                  void** outIndices) override
    {
        chunks.push_back({mask, std::vector<uint8_t>(size_t(maxVertices) * GetVertexStrideForMask(mask)),
                          std::vector<uint16_t>(size_t(maxIndices)), 0});
        *outVertices = chunks.back().vertices.data();
        *outIndices = chunks.back().indices.data();
        return true;
    }
    // Applies to the latest chunk; trimming the indices lets tests compare them whole.
    void ReleaseChunk(int vertexCount, int indexCount) override
    {
        chunks.back().vertexCount = vertexCount;
        chunks.back().indices.resize(size_t(indexCount));
    }
    // Keeps only the triangle count, one entry per draw.
    void DrawChunk(const VertexChannelBindings&, int triangleCount) override { drawnTriangles.push_back(triangleCount); }
};

class DrawingDevice : public CallRecordingGfxDevice
{
public:
    DynamicVBO& GetDynamicVBO() override { return vbo; }
    RecordingDynamicVBO vbo;
};

// A missing file gives an empty string, which the shader test asserts against.
std::string ReadShaderText(const char* name)
{
    std::ifstream file(std::string(QUARN_SOURCE_DIR) + "/Content/Shaders/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class GUIDrawingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are global, so a test may change flags such as useBGRAVertexColors and TearDown
        // puts the saved copy back.
        savedCaps = gGraphicsCaps;
        device = new DrawingDevice();
        SetGfxDevice(device);
        shader = CreateObject<Shader>();
        ASSERT_TRUE(shader->SetScript(ReadShaderText("Internal-GUITextureClip.shader")));
        // The first test expects the drawn chunk to carry this same mask value.
        material = Material::CreateMaterial(shader, 13);
        texture = CreateObject<Texture2D>();
        // The 32 x 64 size reappears in the expected geometry.
        ASSERT_TRUE(texture->InitTexture(32, 64, kTexFormatRGBA32, 0, 1));
    }
    void TearDown() override
    {
        // Cached text meshes are flushed first, while the device they were drawn on is still
        // installed.
        TextMeshGenerator2::Flush();
        CleanupGUIStyleResources();
        DeleteObject(texture);
        DeleteObject(material);
        DeleteObject(shader);
        Shivra::ForgetGrabTextures();
        Shivra::SetPassContext(nullptr);
        Shivra::ReleasePropertyGlobals();
        SetGfxDevice(nullptr);
        gGraphicsCaps = savedCaps;
    }

    // Reads a chunk's raw bytes as GUI texture vertices; only meaningful for chunks written by
    // DrawGUITexture.
    const GUITextureVertex* Vertices(size_t chunk) const
    {
        return reinterpret_cast<const GUITextureVertex*>(device->vbo.chunks[chunk].vertices.data());
    }

    DrawingDevice* device = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Texture2D* texture = nullptr;
    GraphicsCapabilities savedCaps;
};

TEST_F(GUIDrawingTest, ANineCellTextureIsOneChunkDrawnOncePerPass)
{
    gGraphicsCaps.useBGRAVertexColors = true;
    ColorRGBA8 color(10, 20, 30, 40);
    // The four border sizes split the quad into a 4 x 4 vertex grid: 16 vertices and 9 cells of 2
    // triangles, 18 triangles from 54 indices.
    DrawGUITexture(Rectf(10.5f, 5, 100, 40), texture, Rectf(0, 0, 1, 1), 8, 4, 6, 2, &color, material);

    ASSERT_EQ(device->vbo.chunks.size(), 1u);
    const RecordingDynamicVBO::Chunk& chunk = device->vbo.chunks[0];
    EXPECT_EQ(chunk.channelMask, 13u);
    EXPECT_EQ(chunk.vertexCount, 16);
    EXPECT_EQ(chunk.indices, std::vector<uint16_t>(kGUITextureGridIndices, kGUITextureGridIndices + 54));
    GUITextureVertex expected[16];
    // The expected colour is already swapped to (30, 20, 10, 40) because BGRA vertex colours are
    // on.
    BuildGUITextureGeometry(Rectf(10.5f, 5, 100, 40), Rectf(0, 0, 1, 1), 32, 64, 8, 4, 6, 2, ColorRGBA8(30, 20, 10, 40),
                            expected);
    EXPECT_EQ(std::memcmp(Vertices(0), expected, sizeof expected), 0);
    // Red and blue exchanged for this device, and the colour used handed back.
    EXPECT_EQ(Vertices(0)[0].color[0], 30);
    EXPECT_EQ(color.r, 30);
    ASSERT_GT(material->GetPassCount(), 0);
    // The test expects one draw of 18 triangles for each pass of the material.
    EXPECT_EQ(device->vbo.drawnTriangles, std::vector<int>(size_t(material->GetPassCount()), 18));
    EXPECT_EQ(material->GetTexture(InternShaderPropertyName("_MainTex")), texture);
}

TEST_F(GUIDrawingTest, ATextMeshDrawsItsQuadsAndCountsAsUsed)
{
    Font* font = GUITestFonts::MakeRectangleFont();
    const std::u16string text = u"ab c";
    // The frame source is pinned to 7 so GetLastUsedFrame can be checked, then cleared right after
    // rendering so later tests do not see it.
    TextMeshGenerator2::SetFrameSource([] { return 7; });
    TextMeshGenerator2& mesh = TextMeshGenerator2::Get(
        MakeUTF16TextView(reinterpret_cast<const uint16_t*>(text.data()), int(text.size())), font, 0, 0, 16, 0, 0);
    mesh.Render(VertexChannelBindings());
    TextMeshGenerator2::SetFrameSource(nullptr);
    EXPECT_EQ(mesh.GetLastUsedFrame(), 7);
    ASSERT_EQ(device->vbo.chunks.size(), 1u);
    const RecordingDynamicVBO::Chunk& chunk = device->vbo.chunks[0];
    EXPECT_EQ(chunk.channelMask, uint32_t(kVertexChannelMaskVertex | kVertexChannelMaskUV0));
    EXPECT_EQ(chunk.vertexCount, 20);
    EXPECT_EQ(chunk.indices, mesh.GetIndices());
    // The third drawn quad ('c', after the space) starts at x 25.
    float x;
    // 'a' and 'b' advance 10 each and the space 5, so 'c' starts at 25. The byte offset skips 3 *
    // 4 vertices of 20 bytes each.
    std::memcpy(&x, chunk.vertices.data() + 3 * 4 * 20, sizeof x);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(device->vbo.drawnTriangles, std::vector<int>{6});
    TextMeshGenerator2::Flush();
    DeleteObject(font);
}
}

namespace
{
// Reuses the drawing fixture, so shaders build against the recording device and the saved caps are
// restored afterwards.
class GUIShaderTest : public GUIDrawingTest
{
};

// The GUI's shaders as packed into the built-in resources: each builds for the device, and the
// clipping ones cut by the clip mask in a second texture stage.
TEST_F(GUIShaderTest, TheGUIShadersBuildAndTheClippingOnesSampleTheMask)
{
    const struct
    {
        const char* file;
        bool clips;
    } shaders[] = {
        {"Internal-GUITextureClip.shader", true},
        {"Internal-GUITextureClipText.shader", true},
        {"Internal-GUITextureBlit.shader", false},
        {"Font.shader", false},
    };
    for (const auto& s : shaders)
    {
        SCOPED_TRACE(s.file);
        const std::string text = ReadShaderText(s.file);
        ASSERT_FALSE(text.empty());
        Shader* built = CreateObject<Shader>();
        EXPECT_TRUE(built->SetScript(text));
        EXPECT_TRUE(built->IsSupported());
        // Clipping shaders must mention the clip texture, and the others must not.
        EXPECT_EQ(text.find("_GUIClipTexture") != std::string::npos, s.clips);
        DeleteObject(built);
    }
}
}
