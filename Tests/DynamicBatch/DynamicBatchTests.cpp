/*
 * Tests for the dynamic batching queue, run against a call-recording device whose draws, matrix
 * setups and batch draws are all written as text lines into one shared log. Each test compares
 * that log with the lines it expects. SetUp installs batch hooks that log the x translation of
 * each matrix, and TearDown removes them again. Later tests call the static index and vertex
 * helpers directly on fake submeshes and a fake mesh buffer, then check the bytes they write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "External/shivra/Library/TextureStage.h"
#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/DynamicBatch.h"
#include "Tests/Support/CallRecordingGfxDevice.h"

namespace
{
// Shared by the renderer fake and the captureless hook lambdas, which can only reach globals and
// statics; SetUp clears it so each test starts with an empty log.
std::vector<std::string> gLog;

// Lets a test switch whether the device reports that texture generation needs positions, which the
// queue checks when an entry is added.
class TexGenDevice : public CallRecordingGfxDevice
{
public:
    bool texGen = false;
    bool IsPositionRequiredForTexGen() const override { return texGen; }
};

class FakeRenderer : public BatchRenderer
{
public:
    // Any type other than the mesh renderer type, such as 2 in the second test, makes the queue
    // draw the entry at once.
    FakeRenderer(const char* name, int type = DynamicBatch::kMeshRendererType) : m_Name(name), m_Type(type) {}
    int GetBatchRendererType() const override { return m_Type; }
    void RenderSubmesh(int submesh, const VertexChannelBindings&) override
    {
        gLog.push_back("draw " + m_Name + " " + std::to_string(submesh));
    }

private:
    std::string m_Name;
    int m_Type;
};

class DynamicBatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gLog.clear();
        m_Device = new TexGenDevice;
        SetGfxDevice(m_Device);
        DynamicBatchHooks hooks;
        // Only m[12], the x translation, is logged, so each entry shows up by the number passed to
        // Translation.
        hooks.setupObjectMatrix = [](const float m[16], int flags) {
            gLog.push_back("matrix " + std::to_string(int(m[12])) + " flags " + std::to_string(flags));
        };
        hooks.renderBatch = [](const DynamicBatchEntry* entries, int count, const VertexChannelBindings&) {
            std::string line = "batch";
            for (int i = 0; i < count; ++i)
                line += " " + std::to_string(int(entries[i].matrix[12]));
            gLog.push_back(line);
            // When refuseBatches is set the batch draw reports failure, and the first test expects
            // the queue to draw each entry separately instead.
            return refuseBatches == false;
        };
        SetDynamicBatchHooks(hooks);
    }
    void TearDown() override
    {
        // Restores default hooks and clears the device so no later test reaches this fixture's
        // lambdas or deleted device.
        SetDynamicBatchHooks(DynamicBatchHooks());
        SetGfxDevice(nullptr);
    }
    static float* Translation(float x)
    {
        // The same static array is overwritten by every call, so distinct values such as batch 1 2
        // can only appear if Add keeps its own copy of the matrix.
        static float m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = i % 5 == 0 ? 1.0f : 0.0f;
        m[12] = x;
        return m;
    }
    TexGenDevice* m_Device = nullptr;
    // Static so the captureless renderBatch lambda can read it.
    static bool refuseBatches;
};
bool DynamicBatchTest::refuseBatches = false;
}

TEST_F(DynamicBatchTest, QueueBatchesRunsOfOnePass)
{
    VertexChannelBindings passA, passB;
    FakeRenderer one("one"), two("two"), three("three");
    for (bool refuse : {false, true})
    {
        SCOPED_TRACE(refuse ? "batch draw refuses" : "batch draw accepts");
        refuseBatches = refuse;
        gLog.clear();
        DynamicBatch queue;
        queue.Add(&one, 0, &passA, Translation(1), 0);
        queue.Add(&two, 1, &passA, Translation(2), 0);
        EXPECT_TRUE(gLog.empty()) << "nothing drawn while the pass stays";
        // Adding with a different pass ends the run on passA: its two entries go out as one batch,
        // and the passB entry waits in the queue.
        queue.Add(&three, 0, &passB, Translation(3), 5);
        std::vector<std::string> expected = {"batch 1 2"};
        if (refuse)
            expected.insert(expected.end(), {"matrix 1 flags 0", "draw one 0", "matrix 2 flags 0", "draw two 1"});
        EXPECT_EQ(expected, gLog);
        gLog.clear();
        // A single entry is drawn the ordinary way, without the batch draw.
        queue.Flush();
        EXPECT_EQ((std::vector<std::string>{"matrix 3 flags 5", "draw three 0"}), gLog);
        EXPECT_EQ(0, queue.GetCount());
    }
}

TEST_F(DynamicBatchTest, TexGenAndOtherRenderersDrawAtOnce)
{
    VertexChannelBindings pass;
    FakeRenderer mesh("mesh"), other("other", 2);
    DynamicBatch queue;
    // With texGen true the mesh entry bypasses the queue and is drawn right away; the flag is
    // cleared again before the next Add.
    m_Device->texGen = true;
    queue.Add(&mesh, 0, &pass, Translation(1), 0);
    m_Device->texGen = false;
    queue.Add(&other, 0, &pass, Translation(2), 0);
    EXPECT_EQ(0, queue.GetCount());
    EXPECT_EQ((std::vector<std::string>{"matrix 1 flags 0", "draw mesh 0", "matrix 2 flags 0", "draw other 0"}), gLog);
}

TEST_F(DynamicBatchTest, StripsAreJoinedAndKeepTheirWinding)
{
    DynamicBatch::IndexBuffer buffer;
    DynamicBatch::AllocateBuffer(buffer);
    ASSERT_EQ(int(DynamicBatch::kIndexBufferBytes), buffer.capacityBytes);
    const std::vector<uint16_t> indices = {0, 1, 2, 3, 10, 11, 12};
    SubMesh first, second;
    first.firstByte = 0;
    first.indexCount = 4;
    first.isTriStrip = 1;
    first.vertexCount = 4;
    // Byte 8 of 16-bit indices is index 4, so this submesh reads 10, 11, 12.
    second.firstByte = 8;
    second.indexCount = 3;
    second.isTriStrip = 1;
    second.vertexCount = 3;
    // The last argument is the index width in bytes: 2 here, 4 for the 32-bit case below.
    EXPECT_EQ(4, DynamicBatch::AppendIndices(buffer, first, indices.data(), 2));
    EXPECT_EQ(3, DynamicBatch::AppendIndices(buffer, second, indices.data(), 2));
    // 10 = 4 + 2 bridge indices (3, 10) + 3 + 1 trailing 12; the second strip starts at the even
    // position 6, as the first did at 0.
    ASSERT_EQ(10, buffer.used);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 3, 10, 10, 11, 12, 12}), std::vector<uint16_t>(buffer.indices, buffer.indices + 10));

    // A submesh that would overrun the shared buffer is refused, not written past its end.
    SubMesh huge = first;
    // These indices alone fill every byte of the buffer, so with 10 already used they cannot fit.
    huge.indexCount = DynamicBatch::kIndexBufferBytes / 2;
    std::vector<uint16_t> many(huge.indexCount, 7);
    EXPECT_EQ(0, DynamicBatch::AppendIndices(buffer, huge, many.data(), 2));
    EXPECT_EQ(10, buffer.used);
    // 32-bit indices read as pairs of 16-bit ones would draw garbage: they are never copied.
    const std::vector<uint32_t> wide = {0, 1, 2};
    SubMesh wideList = second;
    wideList.firstByte = 0;
    wideList.isTriStrip = 0;
    EXPECT_EQ(0, DynamicBatch::AppendIndices(buffer, wideList, wide.data(), 4));
    EXPECT_EQ(10, buffer.used);
    DynamicBatch::FreeBuffer(buffer);
    EXPECT_EQ(nullptr, buffer.indices);
}

namespace
{
// A mesh buffer holding interleaved position and colour (and optionally a normal).
class FakeVBO : public VBO
{
public:
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> wideIndices;  // used instead when not empty
    bool withNormal = false;
    // Counts Unlock calls; the vertex test expects exactly one per AppendVertices call.
    int unlocks = 0;
    void SetVertexData(const VBOSourceData&) override {}
    void SetIndexData(const VBOSourceData&) override {}
    void DrawSubmesh(const VertexChannelBindings&, size_t, int, bool, int, int, int, uint32_t) override {}
    void DrawWithIndices(const VertexChannelBindings&, const void*, int, bool, int, int, int, int, uint32_t) override {}
    bool LockForWrite(VBOSourceData&) override { return false; }
    void Unlock() override { ++unlocks; }
    bool NeedsRestore() const override { return false; }
    // Position sits at byte 0, the normal at 12 when present, and colour after them; the return
    // value is the vertex stride, 28 or 16.
    int LockForRead(VBOSourceData& out) override
    {
        GetLayout(out);
        out.channels[kVertexChannelVertex] = vertices.data();
        if (withNormal)
            out.channels[kVertexChannelNormal] = vertices.data() + 12;
        out.channels[kVertexChannelColor] = vertices.data() + (withNormal ? 24 : 12);
        return withNormal ? 28 : 16;
    }
    bool GetLayout(VBOSourceData& out) const override
    {
        out = VBOSourceData();
        if (wideIndices.empty())
            out.indices = const_cast<uint16_t*>(indices.data());
        else
        {
            out.indices = const_cast<uint32_t*>(wideIndices.data());
            // Marks the index data as 32-bit, which the wide variant uses to check that
            // AppendVertices still writes 16-bit chunk indices.
            out.indexSize = 4;
        }
        return true;
    }
    void FinishRead() override {}
    int GetDeviceMemorySize() const override { return 0; }
};

// Writes the interleaved layout that LockForRead describes: 12 bytes of position, an optional
// 12-byte (0,0,1) normal, then 4 bytes of colour.
void PutVertex(std::vector<uint8_t>& out, float x, float y, float z, uint32_t color, bool normal)
{
    const float p[3] = {x, y, z};
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + 12);
    if (normal)
    {
        const float n[3] = {0, 0, 1};
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(n), reinterpret_cast<const uint8_t*>(n) + 12);
    }
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&color), reinterpret_cast<const uint8_t*>(&color) + 4);
}
}

// Vertices go to world space with their colours; indices are rebased onto the chunk; a channel
// the mesh lacks is zero in the chunk (and named on the console), never left as it was.
TEST_F(DynamicBatchTest, AppendVerticesTransformsRebasesAndZeroesMissingChannels)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        const bool missingNormal = variant == 1, wide = variant == 2;
        SCOPED_TRACE(missingNormal ? "pass wants a normal the mesh lacks"
                                   : wide ? "mesh with 32-bit indices" : "mesh has every channel");
        FakeVBO vbo;
        vbo.withNormal = !missingNormal;
        for (int v = 0; v < 4; ++v)
            PutVertex(vbo.vertices, float(v), 0, 0, 0xFF000000u | uint32_t(v), vbo.withNormal);
        vbo.indices = {0, 1, 2, 1, 2, 3};
        if (wide)
            vbo.wideIndices = {0, 1, 2, 1, 2, 3};
        SubMesh submesh;
        submesh.firstByte = wide ? 12 : 6;  // the second triangle: vertices 1-3
        submesh.indexCount = 3;
        submesh.firstVertex = 1;
        submesh.vertexCount = 3;
        const uint32_t mask = kVertexChannelMaskVertex | kVertexChannelMaskNormal | kVertexChannelMaskColor;
        const int stride = GetVertexStrideForMask(mask);
        // Filled with 0xCD so that any output byte left unwritten, such as a missing normal, would
        // not read as 0.
        std::vector<uint8_t> chunk(size_t(stride) * 8, 0xCD);
        std::vector<uint16_t> chunkIndices(16, 0xCDCD);
        uint8_t* vertexOut = chunk.data() + stride;  // one vertex already in the chunk
        uint16_t* indexOut = chunkIndices.data() + 3;
        int vertexCount = 1, indexCount = 3;
        DynamicBatch::AppendVertices(vertexOut, indexOut, vertexCount, indexCount, Translation(10), vbo, submesh, mask, stride);
        EXPECT_EQ(4, vertexCount);
        EXPECT_EQ(6, indexCount);
        EXPECT_EQ(chunk.data() + 4 * stride, vertexOut);
        // Rebasing trace: source indices 1, 2, 3 minus firstVertex 1 give 0, 1, 2, and adding the
        // 1 vertex already in the chunk gives 1, 2, 3.
        EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), std::vector<uint16_t>(chunkIndices.begin() + 3, chunkIndices.begin() + 6));
        for (int v = 0; v < 3; ++v)
        {
            const uint8_t* out = chunk.data() + size_t(v + 1) * stride;
            float x, normalZ;
            uint32_t color;
            std::memcpy(&x, out, 4);
            // For this mask the normal's z lies at byte 20 and the colour at 24 of each output
            // vertex.
            std::memcpy(&normalZ, out + 20, 4);
            std::memcpy(&color, out + 24, 4);
            EXPECT_EQ(10.0f + float(v + 1), x);
            EXPECT_EQ(missingNormal ? 0.0f : 1.0f, normalZ);
            EXPECT_EQ(0xFF000000u | uint32_t(v + 1), color);
        }
        EXPECT_EQ(1, vbo.unlocks);
    }
}
