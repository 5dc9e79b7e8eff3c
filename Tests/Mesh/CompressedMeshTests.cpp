/*
 * Tests that CompressedMesh packs a mesh's channels into bit streams and unpacks them. Encode
 * turns a Mesh into streams that each carry an item count, a bit width and packed bytes; Decode
 * rebuilds a Mesh from them or refuses with an error text. The skin test traces weights through
 * codes in thirty-firsts and back. The layout test pins stream counts, widths and exact bytes for
 * one triangle. The last test spoils one stream field at a time and expects Decode to fail without
 * touching the target mesh.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Fixture that builds small meshes and deletes every one it records in `created` after each test.
class CompressedMeshTest : public testing::Test
{
protected:
    // Three vertices, one triangle, normals, tangents and UV0.
    Mesh* MakeTriangle()
    {
        Mesh* mesh = NewMesh();
        // Recorded at once so TearDown deletes it even when an assertion ends the test early.
        created.push_back(mesh);
        mesh->SetName("triangle");
        mesh->m_Vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->m_Normals.assign(3, Vector3f(0, 0, -1));
        mesh->m_Tangents.assign(3, Vector4f(1, 0, 0, 1));
        mesh->m_UV = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
        const UInt16 indices[3] = {0, 1, 2};
        // Six bytes are the three 16-bit indices, copied in host byte order.
        mesh->m_IndexBuffer.assign((const UInt8*)indices, (const UInt8*)indices + 6);
        return mesh;
    }
    void TearDown() override
    {
        // Deletes fixture meshes and any mesh a test pushed, decode targets included.
        for (Mesh* mesh : created)
            DeleteObject(mesh);
    }

    TestSupport::InstallRecordingGfxDevice device;
    std::vector<Mesh*> created;
};
} // namespace

TEST_F(CompressedMeshTest, SkinWeightsBecomeCodesOfOneThirtyFirst)
{
    // One skin case: input weights, the weight codes and bone indices expected in the streams, and
    // the fourth weight Decode should derive.
    struct Case
    {
        float weights[4];
        std::vector<UInt32> codes;
        std::vector<UInt32> bones;
        float implicitFourth;
    };
    // Codes are weight times 31 truncated, with the remainder added to the last stored code so the
    // codes sum to 31: 0.5 gives 15 and 15, total 30, so the last becomes 16. With four bones,
    // 0.4, 0.3 and 0.2 give 12, 9 and 6, total 27, so the implied fourth is 4/31. Four 0.25 give 7
    // each, total 21, so the fourth is 10/31.
    const Case cases[] = {
        // Two bones: the leftover step goes to the last stored code.
        {{0.5f, 0.5f, 0, 0}, {15, 16}, {10, 11}, 0},
        // Four bones: the fourth weight is implied by the other three, its bone still stored.
        {{0.4f, 0.3f, 0.2f, 0.1f}, {12, 9, 6}, {10, 11, 12, 13}, 4.0f / 31},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {7, 7, 7}, {10, 11, 12, 13}, 10.0f / 31},
        // One bone carrying everything.
        {{1, 0, 0, 0}, {31}, {10}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.codes.size());
        Mesh* mesh = NewMesh();
        created.push_back(mesh);
        mesh->m_Vertices.assign(1, Vector3f(0, 0, 0));
        BoneInfluence influence;
        for (int j = 0; j < 4; ++j)
        {
            influence.weight[j] = c.weights[j];
            // Bones start at 10 so a stored bone cannot be mistaken for its slot number.
            influence.boneIndex[j] = 10 + j;
        }
        mesh->m_Skin.assign(1, influence);
        CompressedMesh record;
        record.Encode(*mesh, 1);
        // The vectors are sized from each stream's own count, so the comparisons below also check
        // how many codes and bones were stored.
        std::vector<UInt32> codes(record.m_Weights.m_NumItems), bones(record.m_BoneIndices.m_NumItems);
        record.m_Weights.Decode(codes.data());
        record.m_BoneIndices.Decode(bones.data());
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(bones, c.bones);

        Mesh* back = NewMesh();
        created.push_back(back);
        std::string error;
        ASSERT_TRUE(record.Decode(*back, error)) << error;
        ASSERT_EQ(back->m_Skin.size(), 1u);
        // Only the stored slots have a code to compare against; the fourth slot is checked
        // separately below.
        for (size_t j = 0; j < c.codes.size(); ++j)
        {
            EXPECT_FLOAT_EQ(back->m_Skin[0].weight[j], c.codes[j] / 31.0f);
            EXPECT_EQ(back->m_Skin[0].boneIndex[j], (SInt32)c.bones[j]);
        }
        // With fewer than four stored codes the fourth weight must come back as 0.
        EXPECT_FLOAT_EQ(back->m_Skin[0].weight[3], c.implicitFourth);
    }
}

TEST_F(CompressedMeshTest, EncodingFollowsTheStreamLayout)
{
    TestSupport::LogCapture log;
    Mesh* mesh = MakeTriangle();
    CompressedMesh record;
    record.Encode(*mesh, 3);
    // Three vertices of three floats give 9 items; three UV pairs give 6.
    EXPECT_EQ(record.m_Vertices.m_NumItems, 9u);
    EXPECT_EQ(record.m_Vertices.m_BitSize, 20);
    EXPECT_EQ(record.m_UV.m_NumItems, 6u);
    EXPECT_EQ(record.m_UV.m_BitSize, 16); // range 1 widens by nothing
    EXPECT_EQ(record.m_Normals.m_BitSize, 8);
    EXPECT_EQ(record.m_NormalSigns.m_Data, std::vector<UInt8>{}); // all z below 0: width 0
    EXPECT_EQ(record.m_TangentSigns.m_NumItems, 6u);
    // Sign bits are packed from the lowest bit up: each pair (0, 1) sets bit 1 of its pair, so 2 +
    // 8 + 32 = 0x2A.
    EXPECT_EQ(record.m_TangentSigns.m_Data, std::vector<UInt8>{0x2A}); // (z > 0, w > 0) = (0, 1) thrice
    // Packed from the lowest bit at width 2: 0, then 1 shifted by 2 (0x04), then 2 shifted by 4
    // (0x20), giving 0x24.
    EXPECT_EQ(record.m_Triangles.m_Data, std::vector<UInt8>{0x24}); // 0, 1, 2 at 2 bits
    EXPECT_EQ(record.m_BindPoses.m_NumItems, 0u);
    EXPECT_TRUE(log.ErrorMessages().empty());

    // A second UV set without the first cannot be stored.
    mesh->m_UV1 = mesh->m_UV;
    // Leaves m_UV1 as the only UV channel.
    mesh->m_UV.clear();
    CompressedMesh dropped;
    dropped.Encode(*mesh, 1);
    EXPECT_EQ(dropped.m_UV.m_NumItems, 0u);
    // Exactly one error is expected, logged by Encode.
    ASSERT_EQ(log.ErrorMessages().size(), 1u);
    EXPECT_EQ(log.ErrorMessages()[0], "Mesh compression doesn't work on Meshes wich only have a UV1 channel but no "
                                      "UV0 channel. UVs will be dropped.");
}

// Each case encodes the valid triangle and spoils one field. The target is prefilled with a marker
// vertex and six index bytes, which must survive the refusal.
TEST_F(CompressedMeshTest, InconsistentRecordsAreRefusedAndTheMeshKept)
{
    struct Case
    {
        const char* what;
        std::function<void(CompressedMesh&)> spoil;
    };
    const Case cases[] = {
        {"positions not in threes", [](CompressedMesh& r) { r.m_Vertices.m_NumItems = 8; }},
        {"width above 32", [](CompressedMesh& r) { r.m_Triangles.m_BitSize = 40; }},
        {"data shorter than claimed", [](CompressedMesh& r) { r.m_Normals.m_Data.pop_back(); }},
        {"normal signs short", [](CompressedMesh& r) { r.m_NormalSigns.m_NumItems = 2; }},
        {"tangents for another vertex count", [](CompressedMesh& r) {
             r.m_Tangents.m_NumItems = 4;
             r.m_Tangents.m_Data.resize(4);
         }},
        {"UV neither one nor two sets", [](CompressedMesh& r) {
             // Three floats fit neither one UV pair per vertex (6) nor two (12).
             r.m_UV.m_NumItems = 3;
         }},
        {"bind poses not whole matrices", [](CompressedMesh& r) { r.m_BindPoses.m_NumItems = 15; }},
        {"more vertices than any mesh, no data", [](CompressedMesh& r) {
             // At width 0 no data bytes are needed, so the data length alone cannot expose the
             // claimed count.
             r.m_Vertices.m_NumItems = 0xFFFFFFFFu - 2;
             r.m_Vertices.m_BitSize = 0;
         }},
        {"billions of zero-width indices", [](CompressedMesh& r) {
             // Width 0 again: the count alone must be refused, since no byte of data would
             // contradict it.
             r.m_Triangles.m_NumItems = 0xF0000000u;
             r.m_Triangles.m_BitSize = 0;
         }},
        {"weights for one vertex of three", [](CompressedMesh& r) {
             const UInt32 codes[1] = {31};
             // One code of 31 completes one vertex's weights while the record has three vertices.
             r.m_Weights.Encode(codes, 1);
             const UInt32 bones[1] = {0};
             r.m_BoneIndices.Encode(bones, 1);
         }},
        {"weights ending inside a vertex", [](CompressedMesh& r) {
             // 31 and 31 each complete a vertex, but 5 leaves the third vertex's weights open.
             const UInt32 codes[3] = {31, 31, 5};
             r.m_Weights.Encode(codes, 3);
             const UInt32 bones[3] = {0, 0, 0};
             r.m_BoneIndices.Encode(bones, 3);
         }},
        {"bone indices missing", [](CompressedMesh& r) {
             const UInt32 codes[3] = {31, 31, 31};
             r.m_Weights.Encode(codes, 3);
             const UInt32 bones[2] = {0, 0};
             r.m_BoneIndices.Encode(bones, 2);
         }},
    };
    // Each case re-encodes this source, so every spoil starts from a valid record.
    Mesh* source = MakeTriangle();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CompressedMesh record;
        record.Encode(*source, 2);
        c.spoil(record);
        Mesh* target = MakeTriangle();
        // Marker: a refused Decode must leave this vertex as it is.
        target->m_Vertices[1] = Vector3f(7, 7, 7);
        std::string error;
        EXPECT_FALSE(record.Decode(*target, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(target->m_Vertices[1], Vector3f(7, 7, 7));
        // Six bytes are the target's own three indices, so the index buffer was not replaced
        // either.
        EXPECT_EQ(target->m_IndexBuffer.size(), 6u);
    }

    // The untouched record decodes, so the refusals above come from the spoiled counts.
    CompressedMesh record;
    // Same source and settings as in the loop, only unspoiled.
    record.Encode(*source, 2);
    Mesh* target = MakeTriangle();
    std::string error;
    EXPECT_TRUE(record.Decode(*target, error)) << error;
}
