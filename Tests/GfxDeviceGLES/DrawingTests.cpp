/*
 * Draws into the fixture's 128x128 black clip-space screen and checks pixels, frame statistics and
 * GL call counts. The tests cover immediate mode with its automatic flushing, the dynamic VBO's
 * chunks (growth, index areas and the shared 16-bit quad index list) and mesh VBOs (upload on
 * write unlock and reuse of recorded vertex array objects). Dynamic chunks follow GetChunk, then
 * writes to the returned area, then ReleaseChunk with the used counts, then DrawChunk, whose last
 * argument is a triangle count of two per quad.
 */
#include <cstring>
#include <vector>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"
#include "Tests/GfxDeviceGLES/GLES1TestFixture.h"

using namespace gles1_test;
using namespace HostGLES1;

namespace
{
class DrawingTest : public ScreenTest
{
protected:
    // Binds position and colour only, matching the ColoredVertex layout that the vertex-and-colour
    // chunks use.
    static VertexChannelBindings PositionAndColor()
    {
        VertexChannelBindings b;
        b.Bind(kSourceChannelVertex, kShaderInputVertex);
        b.Bind(kSourceChannelColor, kShaderInputColor);
        return b;
    }
    // Both counters come from the current frame's statistics and accumulate until ResetFrame.
    int DrawCalls() { return Device().GetFrameStats().drawCalls.values[GfxDeviceStats::kStatDrawCalls]; }
    int Triangles() { return Device().GetFrameStats().drawCalls.values[GfxDeviceStats::kStatPrimitives]; }
};

// 12 bytes of position plus 4 colour bytes give the stride of 16 that the vertex-and-colour chunks
// expect.
struct ColoredVertex
{
    float x, y, z;
    uint8_t rgba[4];
};
}

TEST_F(DrawingTest, ImmediateQuadCoversTheScreen)
{
    Device().BeginImmediateMode(kPrimitiveQuads);
    Device().EmitImmediateColor(1, 0, 0, 1);
    for (auto [x, y] : {std::pair{-1.f, -1.f}, std::pair{1.f, -1.f}, std::pair{1.f, 1.f}, std::pair{-1.f, 1.f}})
        Device().EmitImmediateVertex(x, y, 0);
    Device().EndImmediateMode();
    // (64,64) is the centre and (2,125) lies near a corner, so the quad fills the whole screen.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), Pixel(64, 64));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), Pixel(2, 125));
    // Immediate mode leaves its arrays on for the next batch; the next buffer draw turns off the
    // arrays it does not feed, in GL as in the cached mask.
    EXPECT_TRUE(GL1().IsEnabled(kNormalArray));
    DynamicGLESVBO& vbo = static_cast<DynamicGLESVBO&>(Device().GetDynamicVBO());
    void* vertices = nullptr;
    // A quad chunk takes no index area; 4 vertices form one quad.
    ASSERT_TRUE(vbo.GetChunk(kVertexChannelMaskVertex | kVertexChannelMaskColor, 4, 0, kChunkQuads, &vertices, nullptr));
    ColoredVertex* v = static_cast<ColoredVertex*>(vertices);
    for (int i = 0; i < 4; ++i)
        v[i] = {i == 1 || i == 2 ? 1.f : -1.f, i >= 2 ? 1.f : -1.f, 0, {0, 255, 0, 255}};
    vbo.ReleaseChunk(4, 0);
    // Two triangles for the one quad.
    vbo.DrawChunk(PositionAndColor(), 2);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), Pixel(64, 64));
    EXPECT_FALSE(GL1().IsEnabled(kNormalArray));
    for (int unit = 0; unit < gGraphicsCaps.maxTextureUnits; ++unit)
    {
        GL1().ClientActiveTexture(kTexture0 + unit);
        EXPECT_FALSE(GL1().IsEnabled(kTextureCoordArray)) << "unit " << unit;
    }
}

// Checks that immediate mode flushes before EndImmediateMode once its buffer limit is reached, and
// that the frame's triangle total matches the vertices given.
TEST_F(DrawingTest, ImmediateListsFlushWithoutLosingTriangles)
{
    struct Case
    {
        ImmediatePrimitive primitive;
        int vertices;
        int drawsBeforeEnd;
        int triangles;
    };
    // Triangles flush after 252 vertices; a strip flushes at an even count and carries its last two
    // vertices, so 300 strip vertices still make 298 triangles.
    const Case cases[] = {{kPrimitiveTriangles, 253, 1, 84}, {kPrimitiveTriangles, 252, 0, 84},
                          {kPrimitiveTriangleStripDeprecated, 300, 1, 298}, {kPrimitiveQuads, 260, 1, 130}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "primitive " << c.primitive << ", " << c.vertices << " vertices");
        // Resets the statistics so each case counts only its own draws.
        Device().GetFrameStats().ResetFrame();
        Device().BeginImmediateMode(c.primitive);
        for (int i = 0; i < c.vertices; ++i)
            Device().EmitImmediateVertex(float(i % 7) * 0.01f, float(i % 5) * 0.01f, 0);
        EXPECT_EQ(c.drawsBeforeEnd, DrawCalls());
        Device().EndImmediateMode();
        EXPECT_EQ(c.drawsBeforeEnd + 1, DrawCalls());
        EXPECT_EQ(c.triangles, Triangles());
    }
}

TEST_F(DrawingTest, DynamicChunkSizesAndIndexAreas)
{
    DynamicGLESVBO& vbo = static_cast<DynamicGLESVBO&>(Device().GetDynamicVBO());
    struct Case
    {
        uint32_t mask;
        int vertices;
        size_t capacityAtLeast;
    };
    // Growth goes to exactly the bytes asked for, rounded up to 8 by adding 4 when needed:
    // 2731 vertices at stride 12 are 32772 bytes and reserve 32776; at stride 16 (position and
    // colour) 2049 vertices are 32784 bytes and reserve exactly that.
    const Case cases[] = {{kVertexChannelMaskVertex, 2731, 32776}, {kVertexChannelMaskVertex | kVertexChannelMaskColor, 2049, 32784}};
    for (const Case& c : cases)
    {
        void* vertices = nullptr;
        // Starts non-null so the check below proves GetChunk writes null for a strip.
        void* indices = reinterpret_cast<void*>(1);
        ASSERT_TRUE(vbo.GetChunk(c.mask, c.vertices, 30, kChunkTriangleStrip, &vertices, &indices));
        EXPECT_NE(nullptr, vertices);
        EXPECT_EQ(nullptr, indices) << "strips take no index area";
        EXPECT_EQ(c.capacityAtLeast, vbo.GetVertexCapacity());
        // Releasing zero vertices and indices discards the chunk without drawing.
        vbo.ReleaseChunk(0, 0);
    }
    void* vertices = nullptr;
    void* indices = nullptr;
    // Triangle chunks get an index area for their 30 indices.
    ASSERT_TRUE(vbo.GetChunk(kVertexChannelMaskVertex, 10, 30, kChunkTriangles, &vertices, &indices));
    EXPECT_NE(nullptr, indices);
    vbo.ReleaseChunk(0, 0);
}

TEST_F(DrawingTest, QuadChunkDrawsFromTheQuadListBuiltOnFirstUse)
{
    DynamicGLESVBO& vbo = static_cast<DynamicGLESVBO&>(Device().GetDynamicVBO());
    // The shared quad index list does not exist until the first quad draw, and reserving or
    // releasing a chunk does not build it.
    EXPECT_FALSE(vbo.HasQuadIndices());
    void* vertices = nullptr;
    ASSERT_TRUE(vbo.GetChunk(kVertexChannelMaskVertex | kVertexChannelMaskColor, 8, 0, kChunkQuads, &vertices, nullptr));
    ColoredVertex* v = static_cast<ColoredVertex*>(vertices);
    const float corners[8][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}, {0, -1}, {1, -1}, {1, 1}, {0, 1}};
    for (int i = 0; i < 8; ++i)
    {
        // The first quad, on the left half, is green; the second, on the right half, is blue.
        v[i] = {corners[i][0], corners[i][1], 0, {0, uint8_t(i < 4 ? 255 : 0), uint8_t(i < 4 ? 0 : 255), 255}};
    }
    vbo.ReleaseChunk(8, 0);
    EXPECT_FALSE(vbo.HasQuadIndices());
    vbo.DrawChunk(PositionAndColor(), 4);
    EXPECT_TRUE(vbo.HasQuadIndices());
    // Two quads at 6 indices each give 12 elements drawn.
    EXPECT_EQ(12, Counts().elementsDrawn);
    // x = 20 falls in the left quad and x = 100 in the right one.
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), Pixel(20, 64));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), Pixel(100, 64));
}

TEST_F(DrawingTest, MeshBufferUploadsOnWriteUnlockAndReusesVertexArrays)
{
    std::vector<ColoredVertex> vertices = {{-1, -1, 0, {255, 255, 0, 255}}, {1, -1, 0, {255, 255, 0, 255}},
                                           {1, 1, 0, {255, 255, 0, 255}}, {-1, 1, 0, {255, 255, 0, 255}}};
    std::vector<float> positions;
    std::vector<uint8_t> colors;
    for (const ColoredVertex& v : vertices)
    {
        positions.insert(positions.end(), {v.x, v.y, v.z});
        colors.insert(colors.end(), v.rgba, v.rgba + 4);
    }
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    // Positions and colours come from separate arrays. The VBO stores them interleaved at a stride
    // of 16, so the 4 vertices take 64 bytes.
    VBOSourceData source;
    source.channels[kVertexChannelVertex] = positions.data();
    source.channels[kVertexChannelColor] = colors.data();
    source.vertexCount = 4;
    source.indices = indices.data();
    source.indexCount = 6;

    VBO* vbo = Device().CreateVBO();
    vbo->SetVertexData(source);
    vbo->SetIndexData(source);
    // Setting both vertex and index data makes one BufferData call in total.
    EXPECT_EQ(1, Counts().bufferData);
    EXPECT_EQ(16, vbo->GetStride());
    EXPECT_EQ(64, vbo->GetDeviceMemorySize());

    VBOSourceData locked;
    vbo->LockForRead(locked);
    vbo->Unlock();
    EXPECT_EQ(1, Counts().bufferData) << "a read lock uploads nothing";
    // The locked colour pointer addresses the interleaved copy, so each vertex is one stride
    // apart. Byte 1 is green, and clearing it turns yellow into red.
    const int lockedStride = vbo->GetStride();
    vbo->LockForWrite(locked);
    for (int v = 0; v < 4; ++v)  // yellow to red
        static_cast<uint8_t*>(locked.channels[kVertexChannelColor])[v * lockedStride + 1] = 0;
    vbo->Unlock();
    EXPECT_EQ(2, Counts().bufferData) << "a write lock uploads the whole copy";

    const VertexChannelBindings bindings = PositionAndColor();
    vbo->DrawSubmesh(bindings, 0, 6, false, 2, 0, 4, 0);
    // Taken after the first draw, so the second draw's added client-array setups and VertexPointer
    // calls can be compared.
    const int setupsAfterFirst = GLESClientArrays::GetSetupCount();
    const int pointersAfterFirst = Counts().vertexPointer;
    vbo->DrawSubmesh(bindings, 0, 6, false, 2, 0, 4, 0);
    EXPECT_EQ(std::vector<uint8_t>({255, 0, 0, 255}), Pixel(64, 64));
    EXPECT_EQ(HostGL::kNoError, GL().GetError());
    if (gGraphicsCaps.gles11HasVertexArrayObjects)
    {
        // The second draw replays the recorded set-up in one bind.
        EXPECT_EQ(1, static_cast<GLESVBO*>(vbo)->GetVertexArrayCount());
        EXPECT_EQ(setupsAfterFirst, GLESClientArrays::GetSetupCount());
        EXPECT_EQ(pointersAfterFirst, Counts().vertexPointer);
        // New vertex data drops the recorded objects: they point at the old layout.
        vbo->SetVertexData(source);
        EXPECT_EQ(0, static_cast<GLESVBO*>(vbo)->GetVertexArrayCount());
    }
    Device().DeleteVBO(vbo);
}

// The 16-bit quad list addresses 65520 vertices; larger quad chunks are drawn in pieces rather
// than wrapping their indices onto the first vertices.
TEST_F(DrawingTest, QuadChunksBeyondTheQuadListAreDrawnInPieces)
{
    DynamicVBO& vbo = Device().GetDynamicVBO();
    // 8 vertices more than the quad list addresses: 16380 quads plus 2.
    const int vertices = 65520 + 8;
    void* area = nullptr;
    ASSERT_TRUE(vbo.GetChunk(kVertexChannelMaskVertex, vertices, 0, kChunkQuads, &area, nullptr));
    // 12 bytes per position-only vertex; all zeros make degenerate quads that draw no pixels.
    std::memset(area, 0, size_t(vertices) * 12);
    vbo.ReleaseChunk(vertices, 0);
    VertexChannelBindings bindings;
    bindings.Bind(kSourceChannelVertex, kShaderInputVertex);
    vbo.DrawChunk(bindings, vertices / 2);
    EXPECT_EQ(2, Counts().drawElements);
    // One draw of 16380 quads at 6 indices each and one of the 2 left over: 98280 + 12 elements.
    EXPECT_EQ(65520 / 4 * 6 + 8 / 4 * 6, Counts().elementsDrawn);
    EXPECT_EQ(HostGL::kNoError, GL().GetError());
}
