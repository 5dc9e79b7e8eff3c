#include <gtest/gtest.h>

#include <vector>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshSubsetDrawing.h"
#include "Tests/Mesh/RecordingVBO.h"
#include "Tests/Support/EngineClassesEnvironment.h"

using MeshTests::RecordingVBO;

namespace
{
// These are short names for the vertex channel bit masks. Tests combine them with | to state what
// a draw wants and compare them with the channels an upload carried.
constexpr uint32_t kPositions = kVertexChannelMaskVertex;
constexpr uint32_t kNormals = kVertexChannelMaskNormal;
constexpr uint32_t kColors = kVertexChannelMaskColor;
constexpr uint32_t kUV0 = kVertexChannelMaskUV0;
constexpr uint32_t kUV1 = kVertexChannelMaskUV1;

// A quad of two triangles with positions and one UV set; buffers start clean.
class MeshDeviceBuffer : public testing::Test
{
protected:
    void SetUp() override
    {
        mesh = NewMesh();
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const UInt16 quad[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetVertices(positions, 4);
        mesh->SetUV(uvs, 4);
        mesh->SetTriangles16(quad, 6, 0, false);
    }
    void TearDown() override
    {
        if (mesh)
            DeleteObject(mesh);
    }
    // The static cast assumes the buffer is a RecordingVBO, which holds only while the fixture's
    // device is installed.
    RecordingVBO& Buffer() { return *static_cast<RecordingVBO*>(mesh->GetVBO()); }
    // Prepares the mesh's own buffer and checks that PrepareVBO returns that same buffer. It then
    // returns the missing mask. The 0xdead seed would show up in the result if the call left the
    // mask unwritten.
    uint32_t Prepare(uint32_t wanted)
    {
        uint32_t missing = 0xdead;
        EXPECT_EQ(mesh->PrepareVBO(wanted, missing), mesh->GetVBO());
        return missing;
    }

    // The device is a fixture member, so it is installed before SetUp builds the mesh and stays
    // until after TearDown deletes it.
    MeshTests::InstallVBORecordingDevice device;
    Mesh* mesh = nullptr;
};
} // namespace

TEST_F(MeshDeviceBuffer, UploadsLazilyOncePerChangeAndKeepsTheUnionOfChannels)
{
    EXPECT_TRUE(Buffer().vertexUploads.empty()) << "nothing is uploaded before a draw asks";

    // Two changes between draws cost one upload of each kind.
    mesh->SetChannelsDirty(Mesh::kVerticesDirty);
    // Dirty flags accumulate. The second call repeats the vertex flag and adds the index flag, yet
    // the next prepare uploads each buffer only once.
    mesh->SetChannelsDirty(Mesh::kVerticesDirty | Mesh::kIndicesDirty);
    // Normals were never set, so of positions | normals only normals are reported missing. The
    // quad's six indices give a single index upload of 6.
    EXPECT_EQ(Prepare(kPositions | kNormals), kNormals);
    ASSERT_EQ(Buffer().vertexUploads.size(), 1u);
    EXPECT_EQ(Buffer().indexUploads, std::vector<int>{6});
    // An upload carries only channels the mesh holds, so the wanted normals are left out.
    EXPECT_EQ(Buffer().vertexUploads[0].channels, kPositions);

    // A channel the buffer already holds uploads nothing; the missing mask is cut to what is wanted.
    EXPECT_EQ(Prepare(kPositions), 0u);
    EXPECT_EQ(Buffer().vertexUploads.size(), 1u);

    // A new channel resends the vertices (with everything asked before) but not the indices.
    EXPECT_EQ(Prepare(kUV0), 0u);
    ASSERT_EQ(Buffer().vertexUploads.size(), 2u);
    // The resend carries positions from the earlier request together with the new UV0.
    EXPECT_EQ(Buffer().vertexUploads[1].channels, kPositions | kUV0);
    EXPECT_EQ(Buffer().indexUploads.size(), 1u);
    // The uploaded mask records every channel asked for, including normals the mesh lacks.
    EXPECT_EQ(mesh->GetUploadedChannels(), kPositions | kNormals | kUV0);

    // New triangles resend the indices only; new UVs the vertices only.
    const UInt16 one[3] = {0, 1, 2};
    mesh->SetTriangles16(one, 3, 0, false);
    // Only the upload that Prepare triggers matters here, so its missing mask is ignored.
    Prepare(kPositions);
    EXPECT_EQ(Buffer().vertexUploads.size(), 2u);
    EXPECT_EQ(Buffer().indexUploads, (std::vector<int>{6, 3}));
    const Vector2f uvs[4] = {};
    mesh->SetUV(uvs, 4);
    Prepare(kPositions);
    EXPECT_EQ(Buffer().vertexUploads.size(), 3u);
    EXPECT_EQ(Buffer().indexUploads.size(), 2u);
}

TEST_F(MeshDeviceBuffer, StandsInForMissingColoursAndSecondUVs)
{
    EXPECT_EQ(Prepare(kPositions | kColors | kUV1), 0u);
    const auto& upload = Buffer().vertexUploads.back();
    EXPECT_EQ(upload.channels, kPositions | kColors | kUV1);
    // Four vertices of four RGBA bytes give 16 bytes, all 255.
    EXPECT_EQ(upload.colors, std::vector<uint8_t>(16, 255));
    EXPECT_EQ(upload.uv1, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1})) << "the first UV set serves as the second";
    ASSERT_EQ(mesh->m_Colors.size(), 4u) << "the white colours stay with the mesh";
    EXPECT_EQ(mesh->m_Colors[3], ColorRGBA8(255, 255, 255, 255));
}

TEST_F(MeshDeviceBuffer, LostBufferIsRefilledCompletely)
{
    Prepare(kPositions | kUV0);
    // Marking the buffer lost makes the next prepare resend everything, even though only positions
    // are wanted.
    Buffer().lost = true;
    Prepare(kPositions);
    ASSERT_EQ(Buffer().vertexUploads.size(), 2u);
    // The refill restores every channel uploaded before (positions | UV0) and sends the indices a
    // second time.
    EXPECT_EQ(Buffer().vertexUploads[1].channels, kPositions | kUV0);
    EXPECT_EQ(Buffer().indexUploads.size(), 2u);
}

TEST_F(MeshDeviceBuffer, MeshWithoutIndicesHasNothingToUpload)
{
    // Zero submeshes leave no indices, so PrepareVBO returns null without uploading or writing the
    // mask.
    mesh->SetSubMeshCount(0);
    uint32_t missing = 0xdead;
    EXPECT_EQ(mesh->PrepareVBO(kPositions, missing), nullptr);
    EXPECT_EQ(missing, 0xdeadu) << "the missing mask is left alone";
    EXPECT_TRUE(Buffer().vertexUploads.empty());
}

TEST_F(MeshDeviceBuffer, CopyToAnotherBufferLeavesTheMeshBufferAlone)
{
    std::vector<std::string> events;
    {
        // The block scope destroys the target before the mesh's own buffer is checked.
        RecordingVBO target(events);
        uint32_t missing = 0;
        EXPECT_TRUE(mesh->CopyToVBO(kPositions | kNormals, missing, target));
        EXPECT_EQ(missing, kNormals);
        EXPECT_EQ(target.vertexUploads.size(), 1u);
        EXPECT_EQ(target.indexUploads, std::vector<int>{6});
    }
    // The copy does not clear the mesh's dirty state, so its own buffer still uploads on the next
    // prepare.
    EXPECT_TRUE(mesh->AreVerticesDirty());
    EXPECT_TRUE(Buffer().vertexUploads.empty());
}

TEST_F(MeshDeviceBuffer, LoadedMeshHoldsAllItsChannelsAtOnce)
{
    // A disk load uploads at once, carrying every channel the mesh holds without waiting for a
    // draw to ask.
    mesh->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(Buffer().vertexUploads.size(), 1u);
    EXPECT_EQ(Buffer().vertexUploads[0].channels, kPositions | kUV0);
    EXPECT_FALSE(mesh->AreVerticesDirty());
}

TEST_F(MeshDeviceBuffer, SubsetDrawingClampsTheIndexAndPassesTheMissingChannels)
{
    const UInt16 second[3] = {1, 2, 3};
    mesh->SetSubMeshCount(2);
    mesh->SetTriangles16(second, 3, 1, false);
    VertexChannelBindings bindings;
    bindings.Bind(kSourceChannelVertex, kShaderInputVertex);
    bindings.Bind(kSourceChannelNormal, kShaderInputNormal);

    // Submesh 0 starts at byte 0 with 6 indices. Submesh 1 follows those six 2-byte indices at
    // byte 12, with 3 indices whose lowest is vertex 1. The requests 7 and -1 are out of range,
    // and both end up drawing submesh 1.
    struct Case
    {
        int requested;
        size_t firstByte;
        int indexCount, firstVertex;
    } cases[] = {{0, 0, 6, 0}, {1, 12, 3, 1}, {7, 12, 3, 1}, {-1, 12, 3, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        DrawMeshSubset(bindings, *mesh, c.requested);
        ASSERT_FALSE(Buffer().draws.empty());
        const auto& draw = Buffer().draws.back();
        EXPECT_EQ(draw.firstByte, c.firstByte);
        EXPECT_EQ(draw.indexCount, c.indexCount);
        EXPECT_EQ(draw.firstVertex, c.firstVertex);
        // The bindings ask for normals, which the quad lacks, so every draw is told normals are
        // missing.
        EXPECT_EQ(draw.missing, kNormals);
    }
    // The four draws share the single vertex upload.
    EXPECT_EQ(Buffer().vertexUploads.size(), 1u);

    // No submesh, or no indices: nothing is drawn and nothing is said.
    const size_t drawn = Buffer().draws.size();
    // A mesh without submeshes, drawn straight into the buffer, adds no draw.
    Mesh* empty = NewMesh();
    empty->SetSubMeshCount(0);
    DrawMeshSubsetVBO(Buffer(), *empty, bindings, 0, 0);
    DeleteObject(empty);
    mesh->SetSubMeshCount(0);
    DrawMeshSubset(bindings, *mesh, 0);
    EXPECT_EQ(Buffer().draws.size(), drawn);
}
